// The target menu against the real processor and editor: how it opens (the list, the title's
// band word, the keyboard anchor), what each pick writes into the parameters, the motion command
// ring and the undo history, the screen's messages, the RATE and DEPTH controls inside the open
// menu, and that the sound changes with a picked type and a picked move.
#include "field/juce/DriveScene.h"

#include "field/TargetMenu.h"
#include "motion/TargetBox.h"
#include "field/juce/TargetMenuFixture.h"
#include "support/EditorRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using editortest::EditorRig;
using processortest::drainCommands;

TEST_F (TargetMenuScene, OpensOnThePresentTargetWithItsSelectionAndBandWord)
{
    EXPECT_FALSE (scene.openTargetMenu (0, false)); // nothing there
    // A number outside the four slots is refused just like an empty slot, before any menu is made.
    EXPECT_FALSE (scene.openTargetMenu (7, false));
    EXPECT_EQ (menu(), nullptr);

    place (0, 1000.0, 9.0);
    place (1, 300.0, -6.0);
    place (2, 5000.0, 6.0);
    scene.setSelectionMask (0b111);
    ASSERT_TRUE (scene.openTargetMenu (1, false));
    // The target the menu was opened on leads the list, and the rest of the selection follows in
    // slot order.
    EXPECT_EQ (scene.targetMenuTargets(), (std::vector<int> { 1, 0, 2 }));
    EXPECT_EQ (rowText (0), "3 TARGETS");
    EXPECT_EQ (rowText (rowOf (3000)), "DELETE 3 TARGETS");

    // Target 0 is present but not in this selection, so the menu must not touch the two that are.
    scene.setSelectionMask (0b110);
    ASSERT_TRUE (scene.openTargetMenu (0, false)); // unselected: its own menu
    EXPECT_EQ (scene.targetMenuTargets(), (std::vector<int> { 0 }));
    EXPECT_EQ (rowText (0), "TARGET 1: MIDS");
    // The title keeps its word while the target moves into another band.
    scene.model().target[0].frequencyHz = 5000.0;
    menu()->model.refreshItems();
    EXPECT_EQ (rowText (0), "TARGET 1: MIDS");
    // Closing drops the kept word, which is why the next opening takes it anew from 5000 Hz.
    vantle::dismissMachineMenu (menu());
    EXPECT_TRUE (scene.targetMenuBand().isEmpty());
    ASSERT_TRUE (scene.openTargetMenu (0, false));
    EXPECT_EQ (rowText (0), "TARGET 1: EDGE");
}

TEST_F (TargetMenuScene, ReturnOpensTheSelectionMenuAtTheTarget)
{
    place (2, 120.0, 28.0); // top left: the menu fits below and right of the anchor
    // Return takes no pointer position, so the menu has to find its anchor from the selected
    // target.
    scene.setSelectionMask (0b100);
    ASSERT_TRUE (scene.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    ASSERT_TRUE (menuShows());
    const rsface::ZoneTarget& t = scene.model().target[2];
    const rsface::TargetBox box = rsface::targetBox (t.shape, t.frequencyHz, t.widthOctaves, t.gainDb);
    const juce::Point<float> atTarget = rig.editor().screen.dotToScreen (box.centreX, box.centreY);
    // Used only as text for a failure, to show where the anchor lies in the editor's own
    // coordinates.
    const juce::Point<float> want = rig.editor().getLocalPoint (&rig.editor().screen, atTarget);
    // The root page opens at the anchor (menu units are half dots), unless it must move to fit.
    const auto& page = menu()->model.pages.at (0);
    double dx = 0.0, dy = 0.0;
    // Turns the screen point back into dots, so the expected place passes through the same scaling
    // as the real one.
    ASSERT_TRUE (rig.editor().screen.screenToDot (atTarget, dx, dy));
    const auto& model = menu()->model;
    // A precondition for the next check: there must be room to the right of the anchor, or the
    // page would be pushed left and its x would say nothing about the target.
    EXPECT_LT (2.0 * dx + page.w, model.spaceWidth - 6.0);
    // A page keeps 6 units from each edge. At 120 Hz the centre is at 14 + 76 * log10 (6), about
    // 73.1 dots, so the page is expected near 146.3 units; the tolerance leaves room for rounding.
    EXPECT_NEAR (page.x, std::max (6.0, std::min (2.0 * dx, model.spaceWidth - 6.0 - page.w)), 1.5) << want.toString();
    EXPECT_NEAR (page.y, std::max (6.0, std::min (2.0 * dy, model.spaceHeight - 6.0 - page.h)), 1.5);
}

TEST_F (TargetMenuScene, SwitchesTypesAndDeleteFlashTheirMessages)
{
    place (0, 1000.0, 9.0);
    place (1, 3000.0, 9.0);
    ASSERT_TRUE (scene.openTargetMenu (0, false));

    pick (4600);
    EXPECT_EQ (flash(), "TARGET OFF");
    EXPECT_LT (param (0, "on"), 0.5);
    // The switches leave the menu open, so the second pick goes to the same menu and must undo the
    // first.
    pick (4600);
    EXPECT_EQ (flash(), "TARGET ON");
    pick (4500);
    EXPECT_EQ (flash(), "EQ ON");
    pick (4500);
    EXPECT_EQ (flash(), "EQ OFF FOR THIS TARGET");
    // The type rows count up from 2000 by source value here: 2002 writes source 2, and 2000 writes
    // 0, which is MAIN.
    pickType (2002);
    EXPECT_EQ (flash(), "TARGET TYPE: HOT");
    EXPECT_EQ (param (0, "source"), 2.0);
    EXPECT_EQ (rowText (1), "TYPE: HOT"); // the live menu follows the value
    pickType (2000);
    EXPECT_EQ (flash(), "TARGET TYPE: MAIN");
    EXPECT_EQ (param (0, "source"), 0.0);

    // With two targets in the list the same rows change both, and the messages turn to the plural.
    scene.setSelectionMask (0b11);
    ASSERT_TRUE (scene.openTargetMenu (1, false));
    pick (4600);
    EXPECT_EQ (flash(), "TARGETS OFF");
    pick (4600);
    EXPECT_EQ (flash(), "TARGETS ON");
    // The first pick switches the EQ on for both targets, so only the second one brings the
    // message under test.
    pick (4500);
    pick (4500);
    EXPECT_EQ (flash(), "EQ OFF FOR THESE TARGETS");
    // One depth from each target is enough to show that a switch over a list leaves no gesture
    // open.
    EXPECT_EQ (scene.openGestureDepth (0, "on") + scene.openGestureDepth (1, "eq"), 0);

    pick (3000);
    EXPECT_EQ (flash(), "TARGETS DELETED");
    // Deleting closes the menu, unlike the switches, since nothing is left for it to act on.
    EXPECT_FALSE (menuShows());
    EXPECT_EQ (param (0, "db"), 0.0);
    EXPECT_EQ (param (1, "db"), 0.0);

    place (3, 800.0, 9.0);
    ASSERT_TRUE (scene.openTargetMenu (3, false));
    pick (3000);
    EXPECT_EQ (flash(), "TARGET DELETED");
    EXPECT_FALSE (scene.model().target[3].isPresent());
}

TEST_F (TargetMenuScene, AttackDefendSwitchesOnlyTheAttackTargetsOfAMixedList)
{
    place (0, 1000.0, 9.0);
    place (1, 3000.0, -6.0);
    scene.setSelectionMask (0b11);
    ASSERT_TRUE (scene.openTargetMenu (0, false));
    // One attacking target is enough for the row to offer DEFEND.
    EXPECT_EQ (rowText (rowOf (3001)), "MAKE DEFEND");
    // Only target 0 has its sign turned. Flipping each gain blindly would have made target 1
    // attack, and the list would have stayed mixed.
    pick (3001);
    EXPECT_LT (param (0, "db"), 0.0);
    EXPECT_LT (param (1, "db"), 0.0); // stayed defend
    EXPECT_EQ (rowText (rowOf (3001)), "MAKE ATTACK");
    EXPECT_FALSE (menu()->model.pages.at (0).rows.at (1).enabled); // TYPE while all defend
    // Now that both defend, the row works the other way and turns both, also the one that began as
    // a defender.
    pick (3001);
    EXPECT_GT (param (0, "db"), 0.0);
    EXPECT_GT (param (1, "db"), 0.0);
}

TEST_F (TargetMenuScene, AGoneTargetIsLeftOutAndTheOthersChange)
{
    place (0, 1000.0, 9.0);
    place (1, 3000.0, 9.0);
    scene.setSelectionMask (0b11);
    ASSERT_TRUE (scene.openTargetMenu (0, false));
    // The menu keeps its list of two targets, so each pick has to check again which of them are
    // still present. The message counts those really changed, hence the singular.
    place (1, 3000.0, 0.0); // removed while the menu was open
    pick (4600);
    EXPECT_LT (param (0, "on"), 0.5);
    EXPECT_GE (param (1, "on"), 0.5);
    EXPECT_EQ (flash(), "TARGET OFF");
}

TEST_F (TargetMenuScene, FollowSwitchIsOneNamedStepAndDotLockNeedsADot)
{
    place (0, 1000.0, 9.0);
    // Ends the undo step that placing the target belongs to, so the pick below gets a step and a
    // label of its own.
    closeStep();
    ASSERT_TRUE (scene.openTargetMenu (0, false));
    pick (4400);
    EXPECT_EQ (flash(), "THIS TARGET DOESN'T FOLLOW");
    EXPECT_EQ (undoLabel(), "DON'T FOLLOW");
    // The parameter is stored the other way round: a high value means that the target does not
    // follow.
    EXPECT_GE (param (0, "nofollow"), 0.5);
    closeStep();
    pick (4400);
    EXPECT_EQ (flash(), "THIS TARGET FOLLOWS");
    EXPECT_EQ (undoLabel(), "FOLLOW");
    closeStep();

    EXPECT_EQ (rowOf (4401), -1); // follow is off: no dots, no dot item
    scene.writeTargetSwitch (0, "nofollow", false);
    rig.editor().setParameterValue ("follow", 1.0f);
    // The follow parameter was changed outside the menu, so the rows must be rebuilt before the
    // dot item can appear.
    menu()->model.refreshItems();
    ASSERT_GE (rowOf (4401), 0);
    EXPECT_EQ (rowText (rowOf (4401)), "LOCK ON NEAREST DOT");
    pick (4401); // silence: no dot is shown
    EXPECT_EQ (flash(), "NO DOT");
    // The direct call fails like the menu's pick: no audio has run, so there is no dot to lock on.
    EXPECT_FALSE (scene.lockToNearestDot (0));
}

TEST_F (TargetMenuScene, MoveCyclesAndSendsTheSetMoveCommand)
{
    place (0, 1000.0, 9.0);
    place (1, 3000.0, 9.0);
    // Done before closeStep(), so this edit stays out of the MOVE step. It also marks target 1 as
    // edited, which decides keepParameters further down.
    scene.writeTargetParameter (1, "moverate", 0.7); // edited before: kept
    scene.setSelectionMask (0b11);
    closeStep();
    drainCommands (processor);
    ASSERT_TRUE (scene.openTargetMenu (0, false));
    EXPECT_EQ (rowText (rowOf (4090)), "MOVE: OFF");
    EXPECT_EQ (rowOf (4100), -1);
    pick (4090);
    EXPECT_EQ (flash(), "MOVE: SWEEP");
    EXPECT_EQ (undoLabel(), "MOVE");
    std::vector<MotionCommand> sent = drainCommands (processor);
    // One pick sends one command for each target in the list.
    ASSERT_EQ (sent.size(), 2u);
    for (const MotionCommand& c : sent)
    {
        EXPECT_EQ (c.kind, MotionCommand::setMove);
        EXPECT_EQ (c.move, 1);
        EXPECT_EQ (c.legacyRate, 4);
        EXPECT_EQ (c.legacyDepth, 1);
        EXPECT_EQ (c.x, 0.0);
        EXPECT_EQ (c.vy, 0.0);
        EXPECT_EQ (c.sign, 1);
    }
    EXPECT_EQ (sent[0].target, 0);
    EXPECT_FALSE (sent[0].keepParameters); // untouched: the legacy preset
    // Target 1 had its rate edited, so the command tells the engine to keep the parameters, and
    // the rate is still 0.7 afterwards.
    EXPECT_TRUE (sent[1].keepParameters);
    EXPECT_NEAR (param (1, "moverate"), 0.7, 1e-3);
    EXPECT_EQ (rsface::rateText (true, 0, param (0, "movenote")), "1 BAR");
    EXPECT_TRUE (scene.model().moving[0] && scene.model().trailing[1]);
    for (const char* s : { "movedepth", "moverate", "movesync", "movenote" })
        EXPECT_EQ (scene.openGestureDepth (0, s), 0) << s;

    // With Shift, back from OFF to KICK at 1/8.
    place (2, 500.0, 9.0);
    // Target 2 is not part of the selection, so this menu and its commands concern it alone.
    ASSERT_TRUE (scene.openTargetMenu (2, false));
    // Shift walks the cycle backwards, and from OFF that wraps round to the last move, number 4.
    pick (4090, true);
    sent = drainCommands (processor);
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (sent[0].move, 4);
    EXPECT_EQ (sent[0].legacyRate, 1);
    EXPECT_EQ (flash(), "MOVE: KICK");

    // From KICK, forward is OFF: the target stops and no move is sent.
    runEngine (sent[0]);
    ASSERT_EQ (processor.mainSet.motion.outputs.move[2].load(), 4);
    menu()->model.refreshItems();
    EXPECT_EQ (rowText (rowOf (4090)), "MOVE: KICK");
    ASSERT_GE (rowOf (4100), 0); // a move brings RATE, SYNC and DEPTH in
    // Going forward from the last move wraps round to OFF. That is sent as a stop, not as a
    // setMove with number 0.
    pick (4090);
    sent = drainCommands (processor);
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (sent[0].kind, MotionCommand::stop);
    EXPECT_FALSE (scene.model().moving[2]);
    EXPECT_EQ (flash(), "MOVE: OFF");
}

TEST_F (TargetMenuScene, RateAndDepthControlsAndSync)
{
    place (0, 1000.0, 9.0);
    ASSERT_TRUE (scene.openTargetMenu (0, false));
    pick (4090);
    // The RATE and DEPTH rows exist only once the engine reports a move, so the command is run
    // before the refresh.
    runEngine (drainCommands (processor).at (0));
    menu()->model.refreshItems();
    auto& controls = menu()->model.itemControls;
    ASSERT_EQ (controls.count (4100), 1u);
    ASSERT_EQ (controls.count (4200), 1u);
    vantle::MenuItemControls& rate = controls[4100];
    vantle::MenuItemControls& depth = controls[4200];

    // Synced (the preset): note steps.
    EXPECT_NEAR (rate.step(), 1.0 / 23.0, 1e-12);
    EXPECT_EQ (rate.text(), "1 BAR");
    // The grab opens a gesture on the note, not on the free rate, because SYNC is on.
    rate.gesture (true);
    EXPECT_EQ (scene.openGestureDepth (0, "movenote"), 1);
    // Lies halfway between notes 11 and 12 and rounds up to 12, which reads 1/2T.
    rate.set (11.5 / 23.0);
    rate.gesture (false);
    EXPECT_EQ (scene.openGestureDepth (0, "movenote"), 0);
    EXPECT_EQ (param (0, "movenote"), 12.0);
    EXPECT_EQ (rate.text(), "1/2T");

    depth.gesture (true);
    depth.set (0.8);
    depth.gesture (false);
    EXPECT_NEAR (param (0, "movedepth"), 80.0, 0.05);
    EXPECT_NEAR (depth.value(), 0.8, 1e-3);
    EXPECT_EQ (depth.text(), "80 %");

    // SYNC off and on: free at the note's rate, then back to the nearest note.
    scene.writeTargetParameter (0, "movenote", 7);
    closeStep();
    pick (4700);
    EXPECT_EQ (undoLabel(), "SYNC");
    EXPECT_LT (param (0, "movesync"), 0.5);
    EXPECT_NEAR (param (0, "moverate"), 0.5, 1e-4);
    EXPECT_EQ (flash(), "RATE: 0.50 HZ");
    EXPECT_NEAR (rate.step(), 0.02, 1e-12);
    rate.gesture (true);
    // The free rate is logarithmic from 0.05 to 20 Hz, so the middle is sqrt (0.05 * 20) = 1 Hz.
    rate.set (0.5);
    rate.gesture (false);
    EXPECT_NEAR (param (0, "moverate"), 1.0, 1e-3);
    EXPECT_EQ (rate.text(), "1.0 HZ");
    rate.set (0.0); // a key's step, without a grab: one edit of its own
    EXPECT_EQ (rate.text(), "0.05 HZ");
    scene.writeTargetParameter (0, "moverate", 0.4);
    // The same scale read backwards: log (0.4 / 0.05) / log (400) = 2.079 / 5.991 = 0.3471.
    EXPECT_NEAR (rate.value(), 0.3471, 1e-3);
    // Back to 0.5 Hz, so that switching SYNC on finds one bar as the nearest note again.
    scene.writeTargetParameter (0, "moverate", 0.5);
    pick (4700);
    EXPECT_GE (param (0, "movesync"), 0.5);
    EXPECT_EQ (param (0, "movenote"), 7.0);
    EXPECT_EQ (flash(), "RATE: 1 BAR");
    EXPECT_DOUBLE_EQ (scene.motionTempo(), 120.0);
}

TEST_F (TargetMenuScene, APickedTypeAndAPickedMoveReachTheSound)
{
    place (0, 220.0, 12.0);
    scene.writeTargetParameter (0, "width", 2.0);
    long position = 0;
    // A first pass whose output is dropped, so smoothing and filter states have settled before the
    // reference is taken.
    processortest::run (processor, 30, 512, &position);
    // Winding back the position gives the reference and the later recording the same stretch of
    // input, so a difference comes from the type and not from the signal.
    position = 0;
    const juce::AudioBuffer<float> onMain = processortest::run (processor, 30, 512, &position);

    ASSERT_TRUE (scene.openTargetMenu (0, false));
    pickType (2002);
    EXPECT_EQ (processor.parameters.getRawParameterValue ("z1_source")->load(), 2.0f);
    position = 0;
    const juce::AudioBuffer<float> onHot = processortest::run (processor, 30, 512, &position);
    double difference = 0.0, level = 0.0;
    for (int i = 0; i < onMain.getNumSamples(); ++i)
    {
        difference += std::pow (onHot.getSample (0, i) - onMain.getSample (0, i), 2.0);
        level += std::pow (onMain.getSample (0, i), 2.0);
    }
    // The difference must exceed a ten-thousandth of the reference's energy, that is -40 dB.
    // Silence in both recordings would fail too, since 0 is not greater than 0.
    EXPECT_GT (difference, 1e-4 * level);

    // A sweep at 120 BPM moves the target in the published outputs.
    processortest::TestPlayHead head;
    head.playing = true;
    head.bpm = 120.0;
    head.ppq = 0.0;
    processor.setPlayHead (&head);
    pick (4090);
    const MotionOutputs& out = processor.mainSet.motion.outputs;
    // The extremes start the wrong way round, so the first block's values replace them.
    float lowHz = 1e9f, highHz = 0.0f, lowDb = 1e9f, highDb = -1e9f;
    for (int b = 0; b < 200; ++b) // about two seconds: half a bar's sweep
    {
        // The block's start in seconds times two beats per second: block 100 begins at 1.067 s,
        // which is beat 2.133. The position has to be advanced by hand, since the play head does
        // not move itself.
        head.ppq = b * 512.0 / 48000.0 * 2.0;
        processortest::run (processor, 1);
        lowHz = std::min (lowHz, out.focusHz[0].load());
        highHz = std::max (highHz, out.focusHz[0].load());
        lowDb = std::min (lowDb, out.gainDb[0].load());
        highDb = std::max (highDb, out.gainDb[0].load());
    }
    // The play head lives on this function's stack and the processor keeps only a pointer to it,
    // so it must be detached before the test returns.
    processor.setPlayHead (nullptr);
    EXPECT_EQ (out.move[0].load(), 1);
    // A sweep may show in frequency or in gain, so a tenth of an octave or 1 dB is enough.
    EXPECT_TRUE (std::log2 (highHz / lowHz) > 0.1 || highDb - lowDb > 1.0) << lowHz << ".." << highHz << " Hz, " << lowDb << ".." << highDb << " dB";
}

TEST_F (TargetMenuScene, TheTickTakesTheMenuDownWhenItsSubjectGoes)
{
    // The subject goes: 0 a listed target removed, 1 another program, 2 another mission.
    for (int c = 0; c < 3; ++c)
    {
        place (0, 1000.0, 9.0);
        // Lets the editor take in the placed target first, so that the opening and the next tick
        // see the same subject.
        rig.tick();
        ASSERT_TRUE (scene.openTargetMenu (0, false)) << c;
        rig.tick();
        EXPECT_TRUE (menuShows()) << "an unchanged subject keeps its menu " << c;
        if (c == 0)
            place (0, 1000.0, 0.0); // no gain: no target
        else if (c == 1)
            processor.setCurrentProgram ((processor.getCurrentProgram() + 1) % processor.getNumPrograms());
        else
            static_cast<vantle::MachineHost&> (processor).saveMission ("ELSEWHERE");
        rig.tick();
        EXPECT_FALSE (menuShows()) << c;
        // Drops the editor's own hold on the closed menu, so the next round starts without one.
        rig.editor().menu = nullptr;
    }
}
