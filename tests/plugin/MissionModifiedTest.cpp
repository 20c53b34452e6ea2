// The header's "*": each setting's tolerance just below and just above, the unplaced-target rule,
// no mission or no reference, and the moves, which count only once the audio thread has been seen
// running the mission's.
#include "MissionTestSupport.h"
#include "ParameterLayout.h"

#include <gtest/gtest.h>

namespace
{
using missiontest::MissionRig;
using processortest::plainOf;
using processortest::setPlain;

/// A rig with a user mission saved: target 2 placed (attacking at 700 Hz, moving), target 4 not.
struct SavedMission : MissionRig
{
    SavedMission()
    {
        setPlain (*p, "z2_db", 9.0f);
        setPlain (*p, "z2_focus", 700.0f);
        setPlain (*p, "cabauto", 0.0f);
        setPlain (*p, "cab", 50.0f);
        setPlain (*p, "drive", 20.0f);
        setPlain (*p, "output", 3.0f);
        setPlain (*p, "mix", 60.0f);
        EXPECT_TRUE (p->saveMission ("Base"));
        EXPECT_FALSE (p->isMissionModified());
    }

    /// Sets `id` to its saved plain value + `delta` (× `delta` for a focus) and tells the result.
    bool modifiedAfter (const juce::String& id, float delta, bool factor = false)
    {
        const float saved = plainOf (*p, id);
        setPlain (*p, id, factor ? saved * delta : saved + delta);
        const bool modified = p->isMissionModified();
        setPlain (*p, id, saved);
        EXPECT_FALSE (p->isMissionModified()) << id << " back";
        return modified;
    }
};

TEST (MissionModified, EachSettingsToleranceFromJustBelowToJustAbove)
{
    struct Case
    {
        const char* id;
        float below, above; ///< changes of the plain value that do not and that do count
        bool factor = false;
    };
    const Case cases[] = {
        { "drive", 0.008f, 0.02f },         { "output", 0.008f, 0.02f },
        { "mix", 0.08f, 0.12f },            { "cab", 0.08f, 0.12f }, // percent: 0.001 of the fraction
        { "z2_db", 0.008f, 0.02f },         { "z2_width", 0.004f, 0.007f },
        { "z2_focus", 1.001f, 1.003f, true }, { "z2_movedepth", 0.0f, 0.01f },
        { "z2_moverate", 0.00005f, 0.0003f }, { "source", 0.0f, 1.0f },
        { "character", 0.0f, 1.0f },        { "oversample", 0.0f, 1.0f },
        { "autolevel", 0.0f, -1.0f },       { "stereo", 0.0f, 1.0f },
        { "collide", 0.0f, 1.0f },          { "z2_source", 0.0f, 3.0f },
        { "z2_eq", 0.0f, 1.0f },            { "z2_on", 0.0f, -1.0f },
        { "z2_movesync", 0.0f, -1.0f },     { "z2_movenote", 0.0f, 1.0f },
    };
    SavedMission rig;
    for (const auto& c : cases)
    {
        EXPECT_FALSE (rig.modifiedAfter (c.id, c.below, c.factor)) << c.id << " by " << c.below;
        EXPECT_TRUE (rig.modifiedAfter (c.id, c.above, c.factor)) << c.id << " by " << c.above;
    }
    // With the cabinet following the type, its amount does not count; a shape never counts.
    setPlain (*rig.p, "cabauto", 1.0f);
    EXPECT_TRUE (rig.p->isMissionModified());
    ASSERT_TRUE (rig.p->saveMission ("Base"));
    EXPECT_FALSE (rig.modifiedAfter ("cab", 30.0f));
    EXPECT_FALSE (rig.modifiedAfter ("z2_shape", 2.0f));
}

TEST (MissionModified, ATargetPlacedNeitherNowNorThenNeverCounts)
{
    SavedMission rig;
    for (const char* suffix : { "focus", "width", "source", "eq", "on", "movedepth", "movesync" })
    {
        const auto id = ravelstrike::targetParameterId (3, suffix);
        const float saved = plainOf (*rig.p, id);
        setPlain (*rig.p, id, juce::String (suffix) == "focus" ? saved * 2.0f : (saved < 0.5f ? 1.0f : 0.0f));
    }
    EXPECT_FALSE (rig.p->isMissionModified());
    setPlain (*rig.p, "z4_db", -0.5f); // placed now: its fields count
    EXPECT_TRUE (rig.p->isMissionModified());
}

TEST (MissionModified, NeverWithoutAMissionOrAReference)
{
    SavedMission rig;
    rig.p->changeMission ([] (ravelstrike::CurrentMission& m) { m.reference.valid = false; });
    setPlain (*rig.p, "drive", 40.0f);
    EXPECT_FALSE (rig.p->isMissionModified());

    rig.p->setCurrentProgram (0); // the new, empty mission has no name
    setPlain (*rig.p, "drive", 30.0f);
    EXPECT_EQ (rig.p->currentMission().missionName, "");
    EXPECT_FALSE (rig.p->isMissionModified());
}

TEST (MissionModified, NeverWhileTheDemoPlaysAndAgainAfterIt)
{
    SavedMission rig;
    setPlain (*rig.p, "drive", 40.0f);
    ASSERT_TRUE (rig.p->isMissionModified());
    ASSERT_EQ (rig.p->startDemo(), 0);
    EXPECT_FALSE (rig.p->isMissionModified());
    rig.p->stopDemo();
    EXPECT_TRUE (rig.p->isMissionModified());
}

TEST (MissionModified, TheMovesCountOnceTheAudioThreadRanThem)
{
    MissionRig rig;
    rig.writeMission ("moving", missiontest::missionText ("zoneList=\"2\"", missiontest::param ("z1_db", "6")
                                                                                 + "<M z=\"0\" move=\"1\" rate=\"4\" depth=\"1\"/>"));
    ASSERT_TRUE (rig.open ("moving"));
    // Not yet running the move: not modified, and not latched.
    EXPECT_FALSE (rig.p->isMissionModified());
    EXPECT_FALSE (rig.p->currentMission().reference.motionMatched);

    processortest::run (*rig.p, 4);
    ASSERT_EQ (rig.p->mainSet.motion.outputs.move[0].load(), 1);
    EXPECT_FALSE (rig.p->isMissionModified());
    EXPECT_TRUE (rig.p->currentMission().reference.motionMatched);

    // The field changes the move's rate, keeping the move controls: now it counts.
    MotionCommand change;
    change.kind = MotionCommand::setMove;
    change.target = 0;
    change.move = 1;
    change.legacyRate = 2;
    change.legacyDepth = 1;
    change.keepParameters = true;
    rig.p->mainSet.motion.pushCommand (change);
    processortest::run (*rig.p, 4);
    ASSERT_EQ (rig.p->mainSet.motion.outputs.legacyRate[0].load(), 2);
    EXPECT_TRUE (rig.p->isMissionModified());

    // A stopped move counts as well.
    ASSERT_TRUE (rig.open ("moving"));
    processortest::run (*rig.p, 4);
    EXPECT_FALSE (rig.p->isMissionModified());
    MotionCommand stop;
    stop.kind = MotionCommand::stop;
    rig.p->mainSet.motion.pushCommand (stop);
    processortest::run (*rig.p, 4);
    EXPECT_TRUE (rig.p->isMissionModified());
}
} // namespace
