// The state fuzzer's committed seeds are what their names say, read the way a host hands them over.
#include "LegacyTargetTypes.h"
#include "StateTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace statetest;

// Loads the state files committed for the fuzzer into a processor and checks what comes out of it.
// seed() finds a file in the fuzz corpus relative to this source file, load() hands its bytes to
// setStateInformation, and the checks then read the parameters, the current mission and the state
// as written back. Two of the tests run makeFullState first, so that a value the load fails to
// reset shows up. The seeds are read from disk at run time, so the source tree must be there.
juce::MemoryBlock seed (const char* name)
{
    // __FILE__ is absolute, or relative to the build tree the tests run in.
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (__FILE__).getParentDirectory()
                          .getSiblingFile ("fuzz/corpus/state_fuzzer").getChildFile (name);
    juce::MemoryBlock data;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and can't be
    // used in a function that returns one. A missing seed is reported with its path and the test
    // goes on.
    EXPECT_TRUE (file.loadFileAsData (data)) << file.getFullPathName();
    return data;
}

float plainOf (RavelStrikeProcessor& p, const juce::String& id)
{
    return p.parameters.getRawParameterValue (id)->load();
}

TEST (StateSeeds, AFreshState)
{
    RavelStrikeProcessor p;
    makeFullState (p);
    load (p, seed ("fresh.state"));
    for (auto* parameter : p.getParameters())
        EXPECT_EQ (parameter->getValue(), parameter->getDefaultValue()) << parameter->getName (20);
    EXPECT_EQ (p.currentMission().missionName, "");
    EXPECT_FALSE (p.currentMission().reference.valid);
    // The attribute is written only while a target is active, so its absence shows that the four
    // moving targets from makeFullState are gone.
    EXPECT_FALSE (stateXml (p)->hasAttribute ("motion"));
}

TEST (StateSeeds, AUserMissionWithMovingTargets)
{
    RavelStrikeProcessor p;
    load (p, seed ("user-mission-moving-targets.state"));
    const auto m = p.currentMission();
    EXPECT_EQ (m.missionName, "MY TONE");
    EXPECT_EQ (m.missionFile, "My Tone");
    EXPECT_TRUE (m.missionIsUser);
    EXPECT_TRUE (m.reference.valid && m.reference.motionValid);
    MotionState motion;
    ASSERT_TRUE (MotionState::parse (stateXml (p)->getStringAttribute ("motion").toStdString(), motion));
    for (int t = 0; t < 4; ++t)
    {
        EXPECT_TRUE (motion.targets[(size_t) t].active);
        // Target 1 has move 1 and target 4 has move 4, so swapped or repeated targets would be
        // noticed.
        EXPECT_EQ (motion.targets[(size_t) t].move, t + 1);
    }
}

TEST (StateSeeds, ABuiltInMissionWithItsProgram)
{
    RavelStrikeProcessor p;
    makeFullState (p);
    load (p, seed ("built-in-mission-chaos.state"));
    const auto m = p.currentMission();
    EXPECT_EQ (m.currentProgram, 6);
    EXPECT_EQ (p.getCurrentProgram(), 6);
    EXPECT_EQ (m.missionName, "CHAOS");
    // makeFullState left a user mission current, so false can only come from the load.
    EXPECT_FALSE (m.missionIsUser);
    EXPECT_TRUE (m.reference.valid && m.reference.motionValid);
    // A second processor that selects the program directly supplies the expected values, so the
    // mission's numbers aren't repeated here.
    RavelStrikeProcessor direct;
    direct.setCurrentProgram (6);
    EXPECT_EQ (plainValuesDiffer (p, direct), "") << "the seed holds the mission's values";
    MotionState motion;
    ASSERT_TRUE (MotionState::parse (stateXml (p)->getStringAttribute ("motion").toStdString(), motion));
    for (const auto& target : motion.targets)
        EXPECT_TRUE (target.active && target.move == 3) << "every target wanders";
}

TEST (StateSeeds, AVersion1StateIsMigrated)
{
    RavelStrikeProcessor p;
    load (p, seed ("version-1.state"));
    EXPECT_EQ (plainOf (p, "z1_source"), (float) ravelstrike::legacyTypeIndexToChoice (12));
    EXPECT_EQ (plainOf (p, "z2_source"), (float) ravelstrike::legacyTypeIndexToChoice (3));
    EXPECT_EQ (plainOf (p, "source"), 3.0f);
    EXPECT_EQ (plainOf (p, "z1_shape"), 0.0f);
    EXPECT_EQ (plainOf (p, "cabauto"), 1.0f);
    EXPECT_EQ (plainOf (p, "z3_on"), 1.0f);
    // Target 1 moved at the legacy rate 1/4 (1 beat) and depth DEEP, target 2 freely at SHALLOW.
    EXPECT_EQ (plainOf (p, "z1_movedepth"), 100.0f);
    EXPECT_EQ (plainOf (p, "z1_movesync"), 1.0f);
    EXPECT_EQ (plainOf (p, "z1_movenote"), 13.0f);
    EXPECT_EQ (plainOf (p, "z2_movedepth"), 25.0f);
    EXPECT_EQ (plainOf (p, "z2_movesync"), 0.0f);
    EXPECT_EQ (plainOf (p, "z2_movenote"), 6.0f);
    const auto m = p.currentMission();
    EXPECT_EQ (m.missionName, "OLD");
    EXPECT_TRUE (m.reference.valid);
    // The two flags are separate: this reference holds settings to compare with but no motion.
    EXPECT_FALSE (m.reference.motionValid);
    EXPECT_EQ (stateXml (p)->getStringAttribute ("zoneList"), "2");
}
} // namespace
