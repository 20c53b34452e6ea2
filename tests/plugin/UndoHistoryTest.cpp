// The undo history on the message thread with a clock the test moves: steps from gestures and
// their labels, the 300 ms of quiet, the byte-for-byte no-change rule, the 51-entry bound, holds,
// other threads, and restores of the whole state (mission, reference, motion).
#include "StateTestSupport.h"
#include "UndoTestSupport.h"
#include "support/TreeHost.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using undotest::plainOf;
using undotest::UndoRig;

// The drag lasts 2000 ms, so a commit timed from its first change would split it. With checks
// every 50 ms from 10000 and the end at 12000 plus the phase, phase 0 commits at 12300, exactly
// 300 ms later. Phase 1 finds only 299 ms at 12300 and waits until 12350, where phase 49 also
// commits after 301 ms.
TEST (UndoHistory, ALongDragIsOneStepCommittedAfterTheQuietTime)
{
    // The timer's phase against the gesture's end varies; the commit comes at the first check at
    // least 300 ms after the end, so between 300 and 350 ms.
    for (const double phase : { 0.0, 1.0, 25.0, 49.0 })
    {
        UndoRig rig;
        auto* drive = rig.p.parameters.getParameter ("drive");
        const double start = rig.now;
        rig.timerStart = start;
        drive->beginChangeGesture();
        for (int step = 1; step <= 40; ++step)
        {
            rig.tickUntil (start + 50.0 * step - 1.0);
            drive->setValueNotifyingHost (drive->convertTo0to1 (12.0f + 0.5f * (float) step));
            EXPECT_TRUE (rig.undo.isPending()) << "an open gesture never commits";
        }
        rig.tickUntil (start + 2000.0 + phase);
        drive->endChangeGesture();
        const double end = rig.now;
        const double committedAt = rig.tickUntil (end + 1000.0);
        ASSERT_GE (committedAt, 0.0) << "phase " << phase;
        EXPECT_GE (committedAt - end, 300.0) << "phase " << phase;
        EXPECT_LT (committedAt - end, 350.0) << "phase " << phase;
        EXPECT_FALSE (rig.undo.isWaiting()) << "the timer stops with the commit";
        // The history is empty until its first step, which adds two entries: the state before the
        // gesture and the state after it.
        EXPECT_EQ (rig.undo.getNumEntries(), 2);
        EXPECT_EQ (rig.undo.getUndoLabel(), "DRIVE");
    }
}

// The quiet time restarts with each edit. They fall at 10000, 10280 and 10560, so the check at
// 10550 is 550 ms after the first but only 270 ms after the second and commits nothing. The last
// edit is 290 ms old at 10850, so the commit comes at 10900.
TEST (UndoHistory, EditsWithinTheQuietTimeFormOneStepNamedAfterTheFirst)
{
    UndoRig rig;
    rig.edit ("drive", 20.0f);
    rig.tickUntil (rig.now + 280.0);
    rig.edit ("source", 6.0f);
    rig.tickUntil (rig.now + 280.0);
    rig.edit ("z2_db", -9.0f);
    EXPECT_EQ (rig.undo.getUndoLabel(), "DRIVE");
    rig.settle();
    EXPECT_EQ (rig.undo.getNumEntries(), 2) << "the first entry and one step";
    EXPECT_EQ (rig.undo.undo(), "DRIVE");
    EXPECT_EQ (plainOf (rig.p, "drive"), 12.0f);
    EXPECT_EQ (plainOf (rig.p, "source"), 0.0f);
    EXPECT_EQ (plainOf (rig.p, "z2_db"), 0.0f);
}

// A gesture alone makes a pending step; the comparison of states waits for the commit. Here mix is
// back at its default before the gesture ends, so the step is dropped and leaves neither an entry
// nor a redo.
TEST (UndoHistory, AnEditThatEndsWhereItBeganRecordsNothing)
{
    UndoRig rig;
    rig.edit ("drive", 20.0f);
    rig.settle();
    ASSERT_EQ (rig.undo.getNumEntries(), 2);

    auto* mix = rig.p.parameters.getParameter ("mix");
    mix->beginChangeGesture();
    mix->setValueNotifyingHost (0.3f);
    mix->setValueNotifyingHost (mix->getDefaultValue());
    mix->endChangeGesture();
    EXPECT_EQ (rig.undo.getUndoLabel(), "MIX") << "pending, named after its parameter";
    rig.settle();
    EXPECT_EQ (rig.undo.getNumEntries(), 2);
    EXPECT_EQ (rig.undo.getUndoLabel(), "DRIVE") << "the label of the entry at the index";
    EXPECT_FALSE (rig.undo.canRedo());
}

// Each case has a fresh rig, so the label can only come from its own edit. Each value must differ
// from the parameter's starting value, or the commit would drop the step and undo would return an
// empty label. The label is read first from the pending step and then from the entry it became.
TEST (UndoHistory, StepsAreLabelledByTheParameterThatBeganThem)
{
    struct Case { const char* id; float plain; const char* label; };
    const Case cases[] = {
        { "z3_movenote", 3.0f, "RATE" },         { "z1_moverate", 2.0f, "RATE" },
        { "z1_source", 5.0f, "TARGET TYPE" },    { "z2_eq", 1.0f, "TARGET EQ" },
        { "z4_focus", 500.0f, "TARGET" },        { "z2_movedepth", 10.0f, "DEPTH" },
        { "z3_movesync", 0.0f, "SYNC" },         { "source", 7.0f, "TYPE" },
        { "output", -3.0f, "OUT" },              { "bypass", 1.0f, "POWER" },
        { "stereo", 2.0f, "PROCESS" },           { "cabauto", 0.0f, "CAB" },
        { "motionpause", 1.0f, "PAUSE" },        { "drive", 20.0f, "DRIVE" },
        { "nothrow", 1.0f, "THROWING OFF" },     { "autolevel", 0.0f, "AUTO LEVEL" },
    };
    for (const auto& c : cases)
    {
        UndoRig rig;
        rig.edit (c.id, c.plain);
        EXPECT_EQ (rig.undo.getUndoLabel(), c.label) << c.id;
        rig.settle();
        EXPECT_EQ (rig.undo.undo(), c.label) << c.id;
    }
}

// A processor with one parameter that is not a ranged parameter: its steps are a CHANGE.
struct PlainParameterProcessor : testsupport::QuietProcessor
{
    struct Plain : juce::AudioProcessorParameter
    {
        float value = 0.0f;
        float getValue() const override { return value; }
        void setValue (float v) override { value = v; }
        float getDefaultValue() const override { return 0.0f; }
        juce::String getName (int) const override { return "Plain"; }
        juce::String getLabel() const override { return {}; }
        float getValueForText (const juce::String&) const override { return 0.0f; }
    };

    PlainParameterProcessor() { addParameter (plain = new Plain()); }
    const juce::String getName() const override { return "plain"; }
    void getStateInformation (juce::MemoryBlock& block) override { block.replaceAll (&plain->value, sizeof (float)); }
    // Writing the value directly sends no parameter notifications, so a restore cannot look like a
    // new edit. Data of another size leaves the value as it was.
    void setStateInformation (const void* data, int size) override
    {
        if (size == (int) sizeof (float))
            std::memcpy (&plain->value, data, sizeof (float));
    }

    Plain* plain = nullptr;
};

TEST (UndoHistory, AParameterThatIsNotRangedGivesTheLabelChange)
{
    juce::MessageManager::getInstance();
    PlainParameterProcessor processor;
    vantle::MachineUndo undo (processor, "TARGET");
    double now = 0.0;
    undo.setClock ([&] { return now; });
    processor.plain->beginChangeGesture();
    processor.plain->setValueNotifyingHost (0.75f);
    processor.plain->endChangeGesture();
    EXPECT_EQ (undo.getUndoLabel(), "CHANGE");
    // The gesture ended at 0, so this single check sees 400 ms of quiet and commits.
    now = 400.0;
    undo.timerStep();
    EXPECT_EQ (undo.undo(), "CHANGE");
    EXPECT_EQ (processor.plain->value, 0.0f);
    EXPECT_EQ (undo.redo(), "CHANGE");
    EXPECT_EQ (processor.plain->value, 0.75f);
}

// After 120 ms no check has committed the edit. canUndo already counts the pending step, and undo
// first turns it into an entry and then steps back from it, which is why redo can bring 9.0 back.
TEST (UndoHistory, UndoBeforeTheQuietTimeCommitsAndUndoesAtOnce)
{
    UndoRig rig;
    rig.edit ("z1_db", 9.0f);
    rig.tickUntil (rig.now + 120.0);
    ASSERT_TRUE (rig.undo.isPending());
    EXPECT_TRUE (rig.undo.canUndo());
    EXPECT_EQ (rig.undo.undo(), "TARGET");
    EXPECT_EQ (plainOf (rig.p, "z1_db"), 0.0f);
    EXPECT_FALSE (rig.undo.isPending());
    EXPECT_TRUE (rig.undo.canRedo());
    EXPECT_EQ (rig.undo.redo(), "TARGET");
    EXPECT_EQ (plainOf (rig.p, "z1_db"), 9.0f);
    EXPECT_EQ (rig.undo.redo(), "") << "at the newest entry";
}

// Step n leaves drive at n × 0.5, so 60 steps make 61 states with the starting one. The 51 kept
// are those after steps 10 to 60, with values 5.0 to 30.0, and the newest has index 50.
TEST (UndoHistory, KeepsTheNewest51EntriesAndDropsTheRedoTailOnANewStep)
{
    UndoRig rig;
    for (int step = 1; step <= 60; ++step)
    {
        rig.edit ("drive", (float) step * 0.5f);
        rig.settle();
    }
    EXPECT_EQ (rig.undo.getNumEntries(), vantle::MachineUndo::kMaxEntries);
    EXPECT_EQ (rig.undo.getIndex(), 50);
    for (int back = 1; back <= 50; ++back)
        ASSERT_EQ (rig.undo.undo(), "DRIVE") << back;
    EXPECT_EQ (plainOf (rig.p, "drive"), 5.0f) << "the state after the 10th step is the oldest kept";
    EXPECT_FALSE (rig.undo.canUndo());
    EXPECT_EQ (rig.undo.undo(), "") << "at the oldest entry";
    EXPECT_EQ (plainOf (rig.p, "drive"), 5.0f);

    EXPECT_EQ (rig.undo.redo(), "DRIVE");
    EXPECT_EQ (plainOf (rig.p, "drive"), 5.5f);
    // After 50 undos and one redo the index is 1, so the new step keeps entries 0 and 1, drops the
    // 49 after them and becomes entry 2.
    rig.edit ("mix", 50.0f);
    rig.settle();
    EXPECT_EQ (rig.undo.getNumEntries(), 3) << "a new step after undoing drops the steps after it";
    EXPECT_FALSE (rig.undo.canRedo());
    EXPECT_EQ (rig.undo.undo(), "MIX");
    EXPECT_EQ (rig.undo.undo(), "DRIVE");
    EXPECT_EQ (plainOf (rig.p, "drive"), 5.0f);
    EXPECT_LT (rig.undo.memoryBytes(), (std::size_t) 1 << 20);
}

// The edit made before the hold stays a step of its own. Gestures and named steps inside the hold
// are ignored, not put off: the change of mix to 40 adds no entry later, and the edit to 60 adds
// the third.
TEST (UndoHistory, AHoldBlocksRecordingUntilItsEnd)
{
    UndoRig rig;
    rig.edit ("drive", 20.0f);
    rig.undo.beginHold();
    EXPECT_FALSE (rig.undo.isPending()) << "a hold commits the pending step";
    EXPECT_EQ (rig.undo.getNumEntries(), 2);
    rig.edit ("mix", 40.0f);
    rig.undo.beginNamedStep ("TARGET");
    rig.settle();
    EXPECT_EQ (rig.undo.getNumEntries(), 2) << "nothing recorded while held";
    rig.undo.endHold();
    rig.edit ("mix", 60.0f);
    rig.settle();
    EXPECT_EQ (rig.undo.getNumEntries(), 3) << "recording resumes";

    // A second end without a hold changes nothing: one new hold still holds.
    rig.undo.endHold();
    // If the extra end had taken a count of holds to −1, this begin would only bring it back to 0,
    // and the edit to 80 would become a fourth entry.
    rig.undo.beginHold();
    rig.edit ("mix", 80.0f);
    rig.settle();
    EXPECT_EQ (rig.undo.getNumEntries(), 3);
    rig.undo.endHold();
}

TEST (UndoHistory, GesturesFromAnotherThreadAndChangesWithoutGesturesRecordNothing)
{
    UndoRig rig;
    // The thread is joined before anything is checked, so the history is not used from two threads
    // at once. Zero entries afterwards shows that not even a starting state was captured.
    std::thread other ([&] {
        auto* drive = rig.p.parameters.getParameter ("drive");
        drive->beginChangeGesture();
        drive->setValueNotifyingHost (0.9f);
        drive->endChangeGesture();
        rig.undo.beginNamedStep ("TARGET");
    });
    other.join();
    EXPECT_FALSE (rig.undo.isPending());
    EXPECT_FALSE (rig.undo.isWaiting());
    EXPECT_EQ (rig.undo.getNumEntries(), 0);

    // Automation (no gesture) is taken into the current entry by the next step.
    processortest::setPlain (rig.p, "mix", 30.0f);
    EXPECT_FALSE (rig.undo.isPending());
    // The state this step returns to must already hold mix at 30. Undoing to a state from before
    // the automation would take mix back as well.
    rig.edit ("output", 6.0f);
    rig.settle();
    EXPECT_EQ (rig.undo.undo(), "OUT");
    EXPECT_NEAR (plainOf (rig.p, "mix"), 30.0f, 1.0e-4f) << "the step undoes only its own edit";
    EXPECT_EQ (plainOf (rig.p, "output"), 0.0f);
}

TEST (UndoHistory, UndoRestoresTheMissionTheReferenceAndTheMotion)
{
    UndoRig rig;
    auto& p = rig.p;
    p.setRateAndBufferSizeDetails (processortest::kRate, 512);
    p.prepareToPlay (processortest::kRate, 512);
    statetest::makeFullState (p);
    processortest::run (p, 4);
    ASSERT_EQ (p.mainSet.motion.outputs.move[2].load(), 3) << "the full state's third target moves";
    const auto before = p.currentMission();

    // One named step: the targets stop, the drive changes, another mission becomes current.
    rig.undo.beginNamedStep ("NEW MISSION");
    // A named step starts the history's timer without a gesture, so the rig's record of the start
    // time is set by hand; edit does this itself.
    rig.timerStart = rig.now;
    MotionCommand clearAll;
    clearAll.kind = MotionCommand::clearAll;
    // The command shows in the outputs only once blocks are processed, hence the run before the
    // check. Processing does not move the rig's clock, so the step stays pending until settle.
    p.mainSet.motion.pushCommand (clearAll);
    processortest::setPlain (p, "drive", 30.0f);
    p.changeMission ([] (ravelstrike::CurrentMission& m) {
        m.missionName = "OTHER";
        m.missionIsUser = false;
        m.missionFile = {};
        m.reference.valid = false;
    });
    processortest::run (p, 4);
    ASSERT_EQ (p.mainSet.motion.outputs.move[2].load(), 0);
    rig.settle();
    ASSERT_EQ (rig.undo.getNumEntries(), 2);

    EXPECT_EQ (rig.undo.undo(), "NEW MISSION");
    const auto after = p.currentMission();
    EXPECT_EQ (after.missionName, before.missionName);
    EXPECT_EQ (after.missionFile, before.missionFile);
    EXPECT_TRUE (after.missionIsUser);
    ASSERT_TRUE (after.reference.valid);
    EXPECT_EQ (ravelstrike::writeMissionReferenceText (after.reference), ravelstrike::writeMissionReferenceText (before.reference));
    EXPECT_EQ (plainOf (p, "drive"), 23.5f);
    // The restored motion also needs processed blocks before it shows. Each target has its own
    // value, 1 to 4, so targets restored in the wrong order would fail too.
    processortest::run (p, 4);
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ (p.mainSet.motion.outputs.move[(std::size_t) t].load(), t + 1) << "target " << t << " moves again";

    EXPECT_EQ (rig.undo.redo(), "NEW MISSION");
    EXPECT_EQ (p.currentMission().missionName, "OTHER");
    EXPECT_EQ (plainOf (p, "drive"), 30.0f);
}
} // namespace
