// The host's 16 programs: their names, the built-in missions' tables and records, what a program
// sets and leaves alone, the motion commands it sends, its undo step, a program set from another
// thread, and the host told of program changes it did not make.
#include "FactoryMissions.h"
#include "StateTestSupport.h"
#include "UndoTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>
#include <vector>

namespace
{
using processortest::defaultOf;
using processortest::drainCommands;
using processortest::plainOf;
using processortest::setPlain;
using undotest::UndoRig;

/// Every parameter away from its default: switches flipped, other values moved a good way.
void awayFromDefaults (RavelStrikeProcessor& p)
{
    // The values are normalised. A default of 0 goes to 0.81 and a default of 1 to 0.19, so every
    // value moves by more than 0.3 and a switch lands on its other side. A parameter that a
    // program forgets to reset then stands out.
    for (auto* parameter : p.getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue() < 0.5f ? 0.81f : 0.19f);
}

/// The plain value a parameter holds once `plain` is set as a host sets it.
float afterSetting (RavelStrikeProcessor& p, const juce::String& id, float plain)
{
    // The trip to 0..1 and back clamps, snaps and rounds as the host path does, without changing
    // the parameter. Expected values taken through it can be compared closely with what the
    // parameter really holds.
    auto* parameter = p.parameters.getParameter (id);
    return parameter->convertFrom0to1 (parameter->convertTo0to1 (plain));
}

juce::String targetId (int t, const char* suffix)
{
    return ravelstrike::targetParameterId (t, suffix);
}

using Moves = std::array<ravelstrike::MissionMove, 4>;
// A target with this record stands still: the tests below expect no set-move for a move of 0.
constexpr ravelstrike::MissionMove kNone {};

/// The built-in missions' motion, program 1..15, as the product's documentation lists it.
const std::array<Moves, 15> kDocumentedMotion { {
    { { { 4, 1, 1 }, { 4, 1, 1 }, { 3, 5, 1 }, kNone } }, { { kNone, { 1, 4, 1 }, kNone, kNone } },
    { { kNone, kNone, kNone, kNone } },                    { { { 1, 4, 1 }, { 1, 4, 1 }, kNone, kNone } },
    { { kNone, kNone, kNone, kNone } },                    { { { 3, 5, 1 }, { 3, 5, 1 }, { 3, 5, 1 }, { 3, 5, 1 } } },
    { { { 1, 4, 2 }, { 1, 5, 1 }, kNone, kNone } },        { { { 2, 2, 1 }, { 2, 2, 1 }, kNone, kNone } },
    { { { 1, 4, 1 }, { 1, 4, 1 }, kNone, kNone } },        { { kNone, kNone, kNone, kNone } },
    { { { 3, 5, 1 }, { 3, 4, 1 }, { 3, 4, 1 }, { 3, 4, 1 } } }, { { kNone, kNone, kNone, kNone } },
    { { { 4, 1, 1 }, kNone, kNone, kNone } },              { { kNone, kNone, kNone, kNone } },
    { { kNone, kNone, kNone, kNone } },
} };

TEST (Programs, NamesTheSixteenProgramsAndNothingElse)
{
    RavelStrikeProcessor p;
    ASSERT_EQ (p.getNumPrograms(), 16);
    const char* names[] = { "New Mission (no targets)", "FATBIT", "DIRTROAD", "SUPER HOT", "WOW", "DRIVER", "CHAOS",
                            "PHASER", "TREMOCAB", "ROBBOWUB", "KEYWARMER", "GHOSTGTR", "PICKGTR", "BASSDRIVE",
                            "DRUMCRAFT", "Sub Guard" };
    for (int program = 0; program < 16; ++program)
        EXPECT_EQ (p.getProgramName (program), names[program]) << program;
    // The indices just outside 0 to 15 give an empty name instead of a wrapped or clamped one.
    EXPECT_EQ (p.getProgramName (-1), "");
    EXPECT_EQ (p.getProgramName (16), "");
    // Mission indices run one behind program numbers because program 0 is the empty mission: index
    // 14 is program 15. The display name is a separate, upper-case form of the name the host sees.
    EXPECT_EQ (ravelstrike::factoryMissionDisplayName (14), "SUB GUARD");
}

TEST (Programs, AProgramOutsideTheListChangesNothing)
{
    UndoRig rig;
    awayFromDefaults (rig.p);
    // The state is taken after the parameters were moved, so a wrong program that quietly resets
    // to defaults would change it.
    const auto before = statetest::stateOf (rig.p);
    for (const int program : { -1, 16, 1000 })
    {
        rig.p.setCurrentProgram (program);
        EXPECT_EQ (statetest::stateOf (rig.p), before) << program;
        EXPECT_EQ (rig.p.getCurrentProgram(), 0) << program;
        // Both undo checks are needed: a step may be waiting to be recorded without having become
        // an entry yet.
        EXPECT_FALSE (rig.undo.isPending()) << program;
        EXPECT_EQ (rig.undo.getNumEntries(), 0) << program;
        EXPECT_TRUE (drainCommands (rig.p).empty()) << program;
    }
}

TEST (Programs, BuiltInMissionRecords)
{
    ravelstrike::FactoryMission none;
    for (const int index : { -1, 15 })
    {
        // Valid indices are 0 to 14, and these are the neighbours on either side. The record must
        // still be usable: no name, no table, a collide of -1, and targets at the layout's default
        // positions.
        ravelstrike::makeFactoryMission (none, index);
        EXPECT_TRUE (none.name.isEmpty() && none.displayName.isEmpty()) << index;
        EXPECT_EQ (none.table, nullptr);
        EXPECT_EQ (none.collide, -1);
        EXPECT_EQ (none.settings.targets[0].width, 2.0f) << "the layout's default position";
        EXPECT_EQ (none.settings.targets[3].focus, 8000.0f);
    }

    ravelstrike::FactoryMission sub;
    ravelstrike::makeFactoryMission (sub, 14);
    EXPECT_EQ (sub.name, "Sub Guard");
    EXPECT_EQ (sub.displayName, "SUB GUARD");
    // Sub Guard is the built-in mission without a table, so its sound comes from the settings, the
    // collide value and the move controls derived from its motion records.
    EXPECT_EQ (sub.table, nullptr);
    EXPECT_EQ (sub.collide, 1);
    EXPECT_TRUE (sub.deriveMoveControls);
    EXPECT_EQ (sub.settings.drive, 15.0f);
    // Only the first target has an amount. The other three have a focus and a width but 0 dB,
    // which leaves them unplaced.
    const float focus[] = { 60.0f, 120.0f, 3000.0f, 8000.0f }, width[] = { 2.0f, 1.5f, 1.5f, 1.5f }, amount[] = { -15.0f, 0, 0, 0 };
    for (std::size_t t = 0; t < 4; ++t)
    {
        EXPECT_EQ (sub.settings.targets[t].focus, focus[t]) << t;
        EXPECT_EQ (sub.settings.targets[t].width, width[t]) << t;
        EXPECT_EQ (sub.settings.targets[t].amount, amount[t]) << t;
    }

    // The mapping is not a plain offset: choice 1 keeps its number, 2 jumps to 85, and 17 and 18
    // give 95 and 96. Choices outside the list, here 19 and -1, fall back to code 0.
    struct Code { int choice, code; };
    for (const auto c : { Code { 0, 0 }, Code { 1, 1 }, Code { 2, 85 }, Code { 17, 95 }, Code { 18, 96 }, Code { 19, 0 }, Code { -1, 0 } })
        EXPECT_EQ (ravelstrike::legacyTypeCode (c.choice), c.code) << c.choice;
}

// The tables list the layout's parameters in host order without "bypass" and "limit" (DRUMCRAFT
// the first 45 of them); the 66-entry tables end with "lawMode" 2; every table holds the common
// values; each record's collide is its table's.
TEST (Programs, TheTablesFollowTheHostOrder)
{
    RavelStrikeProcessor p;
    juce::StringArray order;
    for (auto* parameter : p.getParameters())
    {
        // The cast result is used unchecked, so each parameter of the processor must be a ranged
        // one with an id; another kind would crash the test here.
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (parameter)->paramID;
        if (id != "bypass" && id != "limit")
            order.add (id);
    }
    // The layout has 67 parameters, and leaving out two makes 65. This must hold before the loop
    // below uses order by index.
    ASSERT_EQ (order.size(), 65);
    // One count for each mission index 0 to 13; index 14 has no table and is left out of the loop.
    // 65 is the full order, 66 the full order plus one closing entry, and 45 a table that stops
    // early.
    const int counts[] = { 65, 66, 66, 66, 66, 66, 66, 66, 66, 66, 66, 65, 65, 45 };
    const std::pair<const char*, float> common[] = {
        { "oversample", 0.0f }, { "autolevel", 1.0f }, { "stereo", 0.0f }, { "cabauto", 1.0f }, { "cab", 100.0f },
        { "z1_shape", 0.0f }, { "z4_shape", 0.0f }, { "friction", 1.0f }, { "motionpause", 0.0f }, { "songlock", 0.0f },
        { "follow", 0.0f }, { "z2_nofollow", 0.0f }, { "nothrow", 0.0f }, { "followatk", 0.0f } };
    for (int index = 0; index < 14; ++index)
    {
        SCOPED_TRACE ("program " + std::to_string (index + 1));
        ravelstrike::FactoryMission m;
        ravelstrike::makeFactoryMission (m, index);
        ASSERT_EQ (m.tableCount, counts[index]);
        // The flag must be true for index 13 and false elsewhere. At index 13 the comparison is
        // true == false, at index 0 it is false == true, and both give the false that is expected.
        EXPECT_FALSE (m.deriveMoveControls == (index != 13));
        std::map<juce::String, float> values;
        for (int i = 0; i < m.tableCount; ++i)
        {
            values[m.table[i].id] = m.table[i].value;
            // Entry 65 of the longer tables has no partner in the 65 names, so it is left to the
            // check after the loop.
            if (i < 65)
            {
                EXPECT_EQ (juce::String (m.table[i].id), order[i]) << i;
            }
        }
        if (m.tableCount == 66)
        {
            EXPECT_EQ (juce::String (m.table[65].id), "lawMode");
            EXPECT_EQ (m.table[65].value, 2.0f);
        }
        // at() throws when an id is missing. The [] operator would add a 0 instead, and since many
        // of the common values are 0, a missing entry would pass unseen.
        for (const auto& [id, value] : common)
            EXPECT_EQ (values.at (id), value) << id;
        // The short table at index 13 ends before the on switches. Target 3's switch is not in the
        // list because one mission, WOW, turns it off.
        if (index != 13)
        {
            for (const char* id : { "z1_on", "z2_on", "z4_on" })
                EXPECT_EQ (values.at (id), 1.0f) << id;
        }
        EXPECT_EQ ((float) m.collide, values.at ("collide"));
        EXPECT_EQ (m.motion, kDocumentedMotion[(std::size_t) index]);
    }
}

// For every built-in mission: each table entry's parameter holds the table's value (snapped),
// every other parameter its default, "bypass" and "limit" stay; the motion ring gets one clear-all,
// then a set-move for each moving target from the mission's records.
TEST (Programs, EveryBuiltInMissionAppliesItsTableAndItsMotion)
{
    for (int program = 1; program <= 15; ++program)
    {
        SCOPED_TRACE ("program " + std::to_string (program));
        // A new processor for each program, moved away from its defaults, so neither an earlier
        // mission nor an untouched default can make a check pass by luck.
        RavelStrikeProcessor p;
        awayFromDefaults (p);
        // Read after the move and before the program, these are the values the mission must leave
        // alone.
        const float bypass = plainOf (p, "bypass"), limit = plainOf (p, "limit");
        p.setCurrentProgram (program);

        ravelstrike::FactoryMission m;
        ravelstrike::makeFactoryMission (m, program - 1);
        for (auto* parameter : p.getParameters())
        {
            const auto id = dynamic_cast<juce::RangedAudioParameter*> (parameter)->paramID;
            // A mission without a table, program 15, skips the value comparison here but still
            // goes through the motion and mission checks below.
            if (id == "bypass" || id == "limit" || m.table == nullptr)
                continue;
            // The default stands unless the table names the id, so a parameter the table leaves
            // out must be reset and not just left where it was.
            float want = defaultOf (p, id);
            for (int i = 0; i < m.tableCount; ++i)
                if (id == m.table[i].id)
                {
                    // Table values need not lie on a parameter's steps, so the expected value is
                    // snapped first, as the parameter itself can hold only legal values.
                    want = p.parameters.getParameter (id)->getNormalisableRange().snapToLegalValue (m.table[i].value);
                    break;
                }
            const auto& range = p.parameters.getParameter (id)->getNormalisableRange();
            // The tolerance grows with the range: a parameter spanning 100 units may differ by
            // 1.0e-4, one spanning 1 by 1.0e-6.
            EXPECT_NEAR (plainOf (p, id), afterSetting (p, id, want), 1.0e-6f * (range.end - range.start)) << id;
        }
        EXPECT_EQ (plainOf (p, "bypass"), bypass);
        EXPECT_EQ (plainOf (p, "limit"), limit);

        const auto commands = drainCommands (p);
        ASSERT_FALSE (commands.empty());
        // The ring is first in, first out, so the clear-all must be the first entry: the old
        // motion goes before the new moves arrive.
        EXPECT_EQ (commands[0].kind, MotionCommand::clearAll);
        EXPECT_EQ (commands[0].legacyRate, 4);
        // Walks the commands after the clear-all while t walks the targets. For program 1, targets
        // 0, 1 and 2 move and target 3 does not, so next goes from 1 to 4 and the ring must have
        // held exactly four commands.
        std::size_t next = 1;
        const auto& moves = kDocumentedMotion[(std::size_t) program - 1];
        for (int t = 0; t < 4; ++t)
        {
            if (moves[(std::size_t) t].move == 0)
                continue;
            // Stops the test before the index below runs past the end when a set-move is missing.
            ASSERT_LT (next, commands.size()) << "target " << t;
            const auto& c = commands[next++];
            EXPECT_EQ (c.kind, MotionCommand::setMove);
            EXPECT_EQ (c.target, t);
            EXPECT_EQ (c.move, moves[(std::size_t) t].move);
            EXPECT_EQ (c.legacyRate, moves[(std::size_t) t].rate);
            EXPECT_EQ (c.legacyDepth, moves[(std::size_t) t].depth);
            EXPECT_FALSE (c.keepParameters);
        }
        EXPECT_EQ (next, commands.size()) << "nothing more";

        const auto mission = p.currentMission();
        EXPECT_EQ (mission.currentProgram, program);
        EXPECT_EQ (p.getCurrentProgram(), program);
        EXPECT_EQ (mission.missionName, ravelstrike::factoryMissionDisplayName (program - 1));
        EXPECT_FALSE (mission.missionIsUser);
        EXPECT_EQ (mission.missionMotion, moves);
        // The reference is what later changes are measured against. It must be valid for both the
        // values and the motion right after the program, with the same moves as the mission
        // itself.
        EXPECT_TRUE (mission.reference.valid && mission.reference.motionValid);
        EXPECT_EQ (mission.reference.motion, moves);
    }
}

TEST (Programs, TheEmptyMissionResetsTheDriveAndTheTargetsAndKeepsTheRest)
{
    UndoRig rig;
    auto& p = rig.p;
    awayFromDefaults (p);
    statetest::makeFullState (p); // a user mission with its reference
    // Whatever setting up the full state put in the ring is thrown away, so the count at the end
    // covers program 0 alone.
    drainCommands (p);
    const juce::StringArray kept { "collide", "limit", "friction", "motionpause", "songlock", "bypass", "z1_nofollow",
                                   "z2_nofollow", "z3_nofollow", "z4_nofollow", "nothrow", "followatk" };
    std::vector<float> keptValues;
    // The values are stored in the order of the names, and the loop further down pairs the two
    // lists by index.
    for (const auto& id : kept)
        keptValues.push_back (plainOf (p, id));

    p.setCurrentProgram (0);
    const std::pair<const char*, float> globals[] = { { "drive", 12.0f }, { "source", 0.0f }, { "character", 1.0f },
                                                      { "oversample", 0.0f }, { "follow", 0.0f }, { "autolevel", 1.0f },
                                                      { "output", 0.0f }, { "mix", 100.0f }, { "stereo", 0.0f },
                                                      { "cabauto", 1.0f }, { "cab", 100.0f } };
    // These are compared exactly, while focus and width below get a tolerance because their trip
    // through the 0..1 scale may round.
    for (const auto& [id, value] : globals)
        EXPECT_EQ (plainOf (p, id), value) << id;
    for (int t = 0; t < 4; ++t)
    {
        SCOPED_TRACE ("target " + std::to_string (t + 1));
        EXPECT_NEAR (plainOf (p, targetId (t, "focus")), defaultOf (p, targetId (t, "focus")), 1.0e-2f);
        EXPECT_NEAR (plainOf (p, targetId (t, "width")), defaultOf (p, targetId (t, "width")), 1.0e-5f);
        EXPECT_EQ (plainOf (p, targetId (t, "db")), 0.0f);
        EXPECT_EQ (plainOf (p, targetId (t, "source")), 0.0f) << "Same as main";
        EXPECT_EQ (plainOf (p, targetId (t, "shape")), 0.0f);
        EXPECT_EQ (plainOf (p, targetId (t, "eq")), 0.0f);
        EXPECT_EQ (plainOf (p, targetId (t, "on")), 1.0f);
        EXPECT_EQ (plainOf (p, targetId (t, "movedepth")), 50.0f);
        EXPECT_NEAR (plainOf (p, targetId (t, "moverate")), 0.4f, 1.0e-6f);
        EXPECT_EQ (plainOf (p, targetId (t, "movesync")), 1.0f);
        EXPECT_EQ (plainOf (p, targetId (t, "movenote")), 7.0f) << "1 BAR";
    }
    // All of these were moved off their defaults first, so a program that reset them would be
    // noticed.
    for (int i = 0; i < kept.size(); ++i)
        EXPECT_EQ (plainOf (p, kept[i]), keptValues[(std::size_t) i]) << kept[i];

    const auto mission = p.currentMission();
    EXPECT_EQ (mission.currentProgram, 0);
    EXPECT_TRUE (mission.missionName.isEmpty());
    EXPECT_TRUE (mission.missionFile.isEmpty());
    EXPECT_FALSE (mission.missionIsUser);
    EXPECT_FALSE (mission.reference.valid) << "not modified until a reference is taken again";

    const auto commands = drainCommands (p);
    // No target moves in the empty mission, so the clear-all is the whole message.
    ASSERT_EQ (commands.size(), 1u);
    EXPECT_EQ (commands[0].kind, MotionCommand::clearAll);
    EXPECT_EQ (rig.undo.getUndoLabel(), "NEW MISSION");
}

TEST (Programs, MissionsAsTheirDocumentationDescribesThem)
{
    // One processor goes through four missions in turn, so each one also has to replace what the
    // one before it left behind. Reordering the blocks changes what they prove.
    RavelStrikeProcessor p;
    awayFromDefaults (p);
    setPlain (p, "bypass", 1.0f);
    setPlain (p, "limit", 1.0f);

    p.setCurrentProgram (1);
    EXPECT_EQ (plainOf (p, "bypass"), 1.0f);
    EXPECT_EQ (plainOf (p, "limit"), 1.0f);
    EXPECT_EQ (p.parameters.getParameter ("source")->getCurrentValueAsText(), "Crush");
    EXPECT_EQ (p.parameters.getParameter ("z3_source")->getCurrentValueAsText(), "Swarm");
    EXPECT_EQ (p.parameters.getParameter ("z4_source")->getCurrentValueAsText(), "Quake");
    // The rates derived from legacy codes come out as 0.4 in these tests, so 0.3885 shows that the
    // set-moves sent along with the mission did not overwrite the table's value.
    EXPECT_NEAR (plainOf (p, "z1_moverate"), 0.38849193f, 1.0e-6f) << "the table's own move rate, not a legacy one";
    EXPECT_EQ (p.currentMission().missionName, "FATBIT");

    p.setCurrentProgram (4); // WOW: collide off, target 3 off, a third of the signal wet
    EXPECT_EQ (p.parameters.getParameter ("collide")->getCurrentValueAsText(), "Off");
    EXPECT_EQ (plainOf (p, "z3_on"), 0.0f);
    EXPECT_NEAR (plainOf (p, "mix"), 32.94815f, 1.0e-4f);
    EXPECT_EQ (p.parameters.getParameter ("source")->getCurrentValueAsText(), "Quake");

    // DRUMCRAFT has no "on" and no move-control entries: the switches return to on, the move
    // controls are derived from its (default) motion records.
    for (int t = 0; t < 4; ++t)
    {
        // Each of the four values differs from the one expected after the program: on 0 against 1,
        // depth 90 against 50, sync 0 against 1 and note 20 against 7. The rate is already off
        // 0.4, as the missions before this one set it from their tables.
        setPlain (p, targetId (t, "on"), 0.0f);
        setPlain (p, targetId (t, "movedepth"), 90.0f);
        setPlain (p, targetId (t, "movesync"), 0.0f);
        setPlain (p, targetId (t, "movenote"), 20.0f);
    }
    p.setCurrentProgram (14);
    for (int t = 0; t < 4; ++t)
    {
        EXPECT_EQ (plainOf (p, targetId (t, "on")), 1.0f) << t;
        EXPECT_EQ (plainOf (p, targetId (t, "movedepth")), 50.0f) << t;
        EXPECT_NEAR (plainOf (p, targetId (t, "moverate")), 0.4f, 1.0e-6f) << t;
        EXPECT_EQ (plainOf (p, targetId (t, "movesync")), 1.0f) << t;
        EXPECT_EQ (plainOf (p, targetId (t, "movenote")), 7.0f) << t;
    }
    EXPECT_EQ (p.parameters.getParameter ("source")->getCurrentValueAsText(), "Hot");

    // Sub Guard: one defending target low down, the others at their places and not placed.
    setPlain (p, "collide", 2.0f);
    setPlain (p, "friction", 2.0f);
    p.setCurrentProgram (15);
    EXPECT_NEAR (plainOf (p, "z1_focus"), 60.0f, 1.0e-3f);
    EXPECT_NEAR (plainOf (p, "z1_width"), 2.0f, 1.0e-5f);
    EXPECT_EQ (plainOf (p, "z1_db"), -15.0f);
    EXPECT_EQ (plainOf (p, "z1_source"), 0.0f);
    const float focus[] = { 120.0f, 3000.0f, 8000.0f };
    // The loop starts at the second target, so focus is read at t - 1: t = 1 expects 120 Hz and t
    // = 3 expects 8000 Hz.
    for (int t = 1; t < 4; ++t)
    {
        EXPECT_NEAR (plainOf (p, targetId (t, "focus")), focus[t - 1], 1.0e-2f) << t;
        EXPECT_NEAR (plainOf (p, targetId (t, "width")), 1.5f, 1.0e-5f) << t;
        EXPECT_EQ (plainOf (p, targetId (t, "db")), 0.0f) << t;
    }
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ (plainOf (p, targetId (t, "eq")), 0.0f) << "no EQ boost: " << t;
    EXPECT_EQ (plainOf (p, "drive"), 15.0f);
    EXPECT_EQ (plainOf (p, "collide"), 1.0f);
    EXPECT_EQ (plainOf (p, "friction"), 2.0f) << "kept on the path without a table";
    EXPECT_EQ (p.currentMission().missionName, "SUB GUARD");
    EXPECT_EQ (p.getProgramName (15), "Sub Guard");
}

TEST (Programs, AProgramIsOneUndoStep)
{
    UndoRig rig;
    auto& p = rig.p;
    rig.timerStart = rig.now;
    p.setCurrentProgram (5);
    EXPECT_EQ (rig.undo.getUndoLabel(), "MISSION");
    rig.settle();
    // The first recorded step leaves two entries, the state before it and the state after it,
    // where an untouched history has none.
    ASSERT_EQ (rig.undo.getNumEntries(), 2) << "67 gestures, one step";
    rig.timerStart = rig.now;
    p.setCurrentProgram (0);
    EXPECT_EQ (rig.undo.getUndoLabel(), "NEW MISSION");
    rig.settle();
    // Steps come back in reverse. The first undo leaves the empty mission and restores DRIVER with
    // its program number; the second returns to the state at the start, program 0 with a drive of
    // 12.
    EXPECT_EQ (rig.undo.undo(), "NEW MISSION");
    EXPECT_EQ (p.currentMission().missionName, "DRIVER");
    EXPECT_EQ (p.getCurrentProgram(), 5);
    EXPECT_EQ (rig.undo.undo(), "MISSION");
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (plainOf (p, "drive"), 12.0f);
    EXPECT_TRUE (p.currentMission().missionName.isEmpty());
}

/// Counts the program changes the processor tells its host of.
struct ProgramDisplay : juce::AudioProcessorListener
{
    int programChanges = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        // The host notification covers several kinds of change at once, so only those flagged as a
        // program change are counted.
        programChanges += details.programChanged ? 1 : 0;
    }
};

TEST (Programs, AProgramSetOnAnotherThreadIsAppliedByTheMessageThread)
{
    UndoRig rig;
    auto& p = rig.p;
    ProgramDisplay display;
    p.addListener (&display);
    // The call comes from a thread that is not the message thread, so only the program number may
    // change at once. Joining straight away makes sure that the call has returned before the
    // checks below.
    std::thread host ([&] { p.setCurrentProgram (4); });
    host.join();
    // The host may ask for the number right after setting it, so the new one is reported at once.
    // Parameters, mission, undo history and motion ring stay as they were until the message thread
    // applies the request.
    EXPECT_EQ (p.getCurrentProgram(), 4) << "reported from the call on";
    EXPECT_EQ (plainOf (p, "source"), 0.0f) << "not applied yet";
    EXPECT_TRUE (p.currentMission().missionName.isEmpty());
    EXPECT_EQ (rig.undo.getNumEntries(), 0);
    EXPECT_TRUE (drainCommands (p).empty());

    // Runs the waiting work now, on the test's own thread, in place of a message loop.
    p.handlePendingUpdates();
    EXPECT_EQ (p.parameters.getParameter ("source")->getCurrentValueAsText(), "Quake");
    EXPECT_EQ (p.currentMission().missionName, "WOW");
    EXPECT_EQ (p.getCurrentProgram(), 4);
    EXPECT_EQ (rig.undo.getUndoLabel(), "MISSION");
    // WOW moves two of its four targets, so the clear-all is followed by two set-moves.
    EXPECT_EQ (drainCommands (p).size(), 3u) << "the clear-all and two set-moves";
    EXPECT_EQ (display.programChanges, 1);

    // A state restored after the request is the later word.
    const auto fresh = statetest::stateOf (*std::make_unique<RavelStrikeProcessor>());
    std::thread again ([&] { p.setCurrentProgram (6); });
    again.join();
    // The load comes while program 6 is still waiting. It must cancel that request, or the pending
    // update below would replace the restored state with the older choice.
    statetest::load (p, fresh);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    p.handlePendingUpdates();
    EXPECT_TRUE (p.currentMission().missionName.isEmpty());
    EXPECT_EQ (plainOf (p, "source"), 0.0f);
    // The display is declared after the rig and is destroyed before it, so it has to be
    // unregistered while both exist.
    p.removeListener (&display);
}

TEST (Programs, TheHostHearsOfProgramChangesItDidNotMake)
{
    UndoRig rig;
    auto& p = rig.p;
    ProgramDisplay display;
    p.addListener (&display);
    p.setCurrentProgram (2);
    rig.settle();
    p.handlePendingUpdates();
    // Setting program 2 gives one notification. It is asserted because the checks below count on
    // from it.
    ASSERT_EQ (display.programChanges, 1);

    // The undo takes the program from 2 back to 0 without the host asking, so the host must be
    // told and the count goes to 2.
    rig.undo.undo(); // back to program 0
    p.handlePendingUpdates();
    EXPECT_EQ (display.programChanges, 2);

    // A mission made current by other means (here a state) that keeps the program: nothing.
    statetest::load (p, statetest::stateOf (p));
    p.handlePendingUpdates();
    EXPECT_EQ (display.programChanges, 2);
    p.removeListener (&display);
}
} // namespace
