// The state reader: migration of old states, missing values, the current mission and its
// reference, the demo notice, the loading flag, and hostile states (refused whole, or loaded with
// each bad value at its default).
#include "FactoryMissions.h"
#include "LegacyTargetTypes.h"
#include "ParameterLayout.h"
#include "PluginState.h"
#include "StateTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <thread>

namespace
{
using namespace statetest;

// Reads the value in the parameter's own units, not 0 to 1. The pointer is used unchecked, so the
// id must belong to an existing parameter.
float plainOf (RavelStrikeProcessor& p, const juce::String& id)
{
    return p.parameters.getRawParameterValue (id)->load();
}

// Converts the stored default from 0 to 1 into the parameter's own units, so that it can be
// compared with plainOf.
float defaultOf (RavelStrikeProcessor& p, const juce::String& id)
{
    auto* parameter = p.parameters.getParameter (id);
    return parameter->convertFrom0to1 (parameter->getDefaultValue());
}

/// A state of the fresh processor with its root attributes replaced by `attributes` (name, value
/// pairs; none for a root without attributes) and `values` (id, value text) put into its PARAMs.
std::unique_ptr<juce::XmlElement> stateWith (std::initializer_list<std::pair<const char*, juce::String>> attributes,
                                             std::initializer_list<std::pair<const char*, juce::String>> values = {})
{
    RavelStrikeProcessor fresh;
    auto xml = stateXml (fresh);
    // This also drops zoneList, so a caller that does not pass it gets a state that is read as
    // version 1.
    xml->removeAllAttributes();
    for (const auto& [name, value] : attributes)
        xml->setAttribute (name, value);
    for (const auto& [id, value] : values)
    {
        // Overwrites the PARAM that is there, because a second child with the same id would leave
        // two values for one parameter. A new child is added just for an id the state lacks.
        auto* child = xml->getChildByAttribute ("id", id);
        if (child == nullptr)
            child = xml->createNewChildElement ("PARAM");
        child->setAttribute ("id", id);
        child->setAttribute ("value", value);
    }
    return xml;
}

void removeParams (juce::XmlElement& xml, std::initializer_list<juce::String> ids)
{
    // Looks up each id again until none is found, so repeated children go too. The `true` deletes
    // the removed element, which nothing else owns by then.
    for (const auto& id : ids)
        while (auto* child = xml.getChildByAttribute ("id", id))
            xml.removeChildElement (child, true);
}

TEST (StateRead, AnEmptyRootRestoresTheDefaultsWithoutAMission)
{
    RavelStrikeProcessor p;
    // Starts from a filled processor, so that defaults and an empty mission afterwards must be the
    // work of the load.
    makeFullState (p);
    load (p, wrapState ("<RavelStrike/>"));
    // Both sides are in the 0 to 1 form here, so no range conversion can blur the comparison.
    for (auto* parameter : p.getParameters())
        EXPECT_EQ (parameter->getValue(), parameter->getDefaultValue()) << parameter->getName (20);
    const auto m = p.currentMission();
    EXPECT_EQ (m.missionName, "");
    EXPECT_FALSE (m.missionIsUser);
    EXPECT_FALSE (m.reference.valid);
    // Every parameter is written with its value, also those the restore added at their defaults.
    const auto xml = stateXml (p);
    // A parameter added to or taken from the layout changes this number.
    EXPECT_EQ (xml->getNumChildElements(), 67);
    for (const auto* child : xml->getChildIterator())
        EXPECT_TRUE (child->hasAttribute ("value")) << child->getStringAttribute ("id");
}

// The state carries shapes 2 and 1 for two targets and is marked as current by zoneList 2, yet
// each target must come back with shape 0.
TEST (StateRead, ShapesComeBackAsBells)
{
    RavelStrikeProcessor p;
    load (p, *stateWith ({ { "zoneList", "2" } }, { { "z2_shape", "2" }, { "z4_shape", "1" } }));
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ (plainOf (p, ravelstrike::targetParameterId (t, "shape")), 0.0f) << t;
}

TEST (StateRead, Version1TargetTypesAreMigratedAndTheMainTypeIsNot)
{
    // The index has to move in the migration; if 3 mapped to itself, migrated and untouched values
    // would look the same.
    const int migrated = ravelstrike::legacyTypeIndexToChoice (3);
    ASSERT_NE (migrated, 3);
    // Old index 3 is stage type k of the old list; its code is k + 1.
    const int oldCode = ravelstrike::legacyTargetTypes()[2] + 1;
    const int newCode = ravelstrike::targetCodeForChoice (migrated);
    // The ninth number is the first target's zone code: five general numbers come first, then four
    // per target, with the code as the last of the four.
    const juce::String reference = "12 0 1 0 0 1000 2 6 " + juce::String (oldCode) + " 120 1.5 0 0 3000 1.5 0 0 8000 1.5 0 0";

    struct Case { const char* what; std::initializer_list<std::pair<const char*, juce::String>> attributes; int z2, code; };
    // A missing zoneList counts as version 1. With version 2 both the parameter and the code in
    // the reference stay as they are, since migrating them again would turn them into other types.
    const Case cases[] = {
        { "no zoneList", { { "mission", "OLD" }, { "missionRef", reference } }, migrated, newCode },
        { "zoneList 1", { { "mission", "OLD" }, { "zoneList", "1" }, { "missionRef", reference } }, migrated, newCode },
        { "zoneList 2", { { "mission", "OLD" }, { "zoneList", "2" }, { "missionRef", reference } }, 3, oldCode },
    };
    for (const auto& c : cases)
    {
        RavelStrikeProcessor p;
        // Both parameters get the same index 3, so the load must tell a target's type from the
        // main one and convert just the former.
        load (p, *stateWith (c.attributes, { { "z2_source", "3" }, { "source", "3" } }));
        EXPECT_EQ (plainOf (p, "z2_source"), (float) c.z2) << c.what;
        EXPECT_EQ (plainOf (p, "source"), 3.0f) << c.what;
        EXPECT_EQ (p.currentMission().reference.settings.targets[0].zoneCode, c.code) << c.what;
        // The state is written back as version 2 whatever it was read as, which keeps the next
        // load from migrating it a second time.
        EXPECT_EQ (stateXml (p)->getStringAttribute ("zoneList"), "2") << c.what;
    }
}

TEST (StateRead, MissingSwitchesAndLevelsTakeTheirDefaultsNotTheCurrentValues)
{
    const juce::String ids[] = { "autolevel", "output", "mix", "stereo", "cabauto", "cab", "nothrow", "z1_on", "z2_on", "z3_on", "z4_on" };
    RavelStrikeProcessor p;
    for (const auto& id : ids)
    {
        auto* parameter = p.parameters.getParameter (id);
        // Moves each parameter to the far side of its default: a default below 0.5 gets 0.9,
        // another gets 0.1. The assertion below confirms the move, as otherwise a kept value could
        // pass for a restored default.
        parameter->setValueNotifyingHost (parameter->getDefaultValue() < 0.5f ? 0.9f : 0.1f);
        ASSERT_NE (plainOf (p, id), defaultOf (p, id)) << id;
    }
    auto xml = stateWith ({ { "zoneList", "2" } });
    // With its PARAM gone, the parameter has nothing in the state to load from.
    for (const auto& id : ids)
        removeParams (*xml, { id });
    load (p, *xml);
    for (const auto& id : ids)
        EXPECT_EQ (plainOf (p, id), defaultOf (p, id)) << id;
}

TEST (StateRead, MissingMoveControlsComeFromTheLegacyMotion)
{
    // Per target the legacy rate and depth of the motion text, and the controls they give:
    // depth 25/50/100 %, rate 0.4 Hz, sync off only for the free rate, the nearest note at 120 BPM.
    struct Case { int rate, depth; float movedepth, movesync, movenote; };
    // One row per target. For the first, rate 7 with depth 2 gives 100 %, sync off and note 6; for
    // the second, rate 0 with depth 0 gives 25 %, sync on and note 19.
    const Case withMotion[] = { { 7, 2, 100.0f, 0.0f, 6.0f }, { 0, 0, 25.0f, 1.0f, 19.0f },
                                { 6, 1, 50.0f, 1.0f, 1.0f },  { 3, 1, 50.0f, 1.0f, 10.0f } };
    // Five general numbers, then eight per target: six zeros that do not matter here, the rate and
    // the depth.
    juce::String motion = "1 0 120 1 1";
    for (const auto& c : withMotion)
        motion << " 0 0 0 0 0 0 " << c.rate << " " << c.depth;
    // Without a motion text each target is treated as rate 4 and depth 1, which gives 50 %, sync
    // on and note 7.
    const Case withoutMotion[] = { { 4, 1, 50.0f, 1.0f, 7.0f }, { 4, 1, 50.0f, 1.0f, 7.0f },
                                   { 4, 1, 50.0f, 1.0f, 7.0f }, { 4, 1, 50.0f, 1.0f, 7.0f } };

    for (const bool hasMotion : { true, false })
    {
        RavelStrikeProcessor p;
        // Puts the controls at 0 first, so the expected depths, rates and notes, none of them 0,
        // have to come from the load.
        for (int t = 0; t < 4; ++t)
            for (const char* suffix : { "movedepth", "moverate", "movesync", "movenote" })
                setPlainValue (p, ravelstrike::targetParameterId (t, suffix), 0.0f);
        auto xml = hasMotion ? stateWith ({ { "motion", motion } }) : stateWith ({});
        for (int t = 0; t < 4; ++t)
            for (const char* suffix : { "movedepth", "moverate", "movesync", "movenote" })
                removeParams (*xml, { ravelstrike::targetParameterId (t, suffix) });
        load (p, *xml);
        const auto& cases = hasMotion ? withMotion : withoutMotion;
        for (int t = 0; t < 4; ++t)
        {
            const auto& c = cases[t];
            EXPECT_EQ (plainOf (p, ravelstrike::targetParameterId (t, "movedepth")), c.movedepth) << t << hasMotion;
            // The rate is compared with a tolerance because 0.4 has no exact binary form and
            // passes through the parameter's range.
            EXPECT_FLOAT_EQ (plainOf (p, ravelstrike::targetParameterId (t, "moverate")), 0.4f) << t << hasMotion;
            EXPECT_EQ (plainOf (p, ravelstrike::targetParameterId (t, "movesync")), c.movesync) << t << hasMotion;
            EXPECT_EQ (plainOf (p, ravelstrike::targetParameterId (t, "movenote")), c.movenote) << t << hasMotion;
        }
    }
}

// Each row sets the four mission attributes and gives the name, program and file expected back.
// The program supplies the name when it stands for a built-in mission and the state has a name at
// all; otherwise the stored name is shortened to a label.
TEST (StateRead, MissionNamesComeBackAsLabels)
{
    struct Case { const char* mission; const char* program; const char* user; const char* file; const char* name; int programNumber; const char* storedFile; };
    // Program 15 gives SUB GUARD, which is entry 14 of the built-in list: program 0 stands for no
    // built-in mission, so the list is shifted by one. A program of 99, -5 or 2x is not usable and
    // becomes 0. A stored file comes back for the user mission and is dropped for the built-in
    // ones.
    const Case cases[] = {
        { "whatever", "3", "0", "", "SUPER HOT", 3, "" },        // a built-in mission named by its program
        { "", "3", "0", "", "", 3, "" },                         // no name, no mission name
        { "Sub guard old", "15", "0", "", "SUB GUARD", 15, "" },
        { "ODD", "0", "0", "f", "ODD", 0, "" },                  // another program keeps its name; no file
        { "my cool tone", "0", "1", "My Cool Tone", "MY COOL", 0, "My Cool Tone" },
        { "my cool tone", "0", "7", "", "MY COOL", 0, "" },      // any value but 0 is a user mission
        { "NAME", "99", "0", "", "NAME", 0, "" },                // the host has 16 programs
        { "NAME", "-5", "0", "", "NAME", 0, "" },
        { "NAME", "2x", "0", "", "NAME", 0, "" },
    };
    for (const auto& c : cases)
    {
        RavelStrikeProcessor p;
        load (p, *stateWith ({ { "mission", c.mission }, { "program", c.program }, { "missionUser", c.user }, { "missionFile", c.file } }));
        const auto m = p.currentMission();
        EXPECT_EQ (m.missionName, c.name) << c.mission << " " << c.program;
        EXPECT_EQ (m.currentProgram, c.programNumber) << c.mission << " " << c.program;
        // The host asks through this call, so it has to agree with the program kept in the
        // mission.
        EXPECT_EQ (p.getCurrentProgram(), c.programNumber) << c.mission << " " << c.program;
        EXPECT_EQ (m.missionFile, c.storedFile) << c.mission << " " << c.program;
        EXPECT_EQ (m.missionIsUser, juce::String (c.user) != "0") << c.mission;
        EXPECT_EQ (m.reference.valid, juce::String (c.name).isNotEmpty()) << "a named mission gets a reference";
    }
    EXPECT_EQ (ravelstrike::factoryMissionDisplayName (0), "FATBIT");
    EXPECT_EQ (ravelstrike::factoryMissionDisplayName (14), "SUB GUARD");
    // The list ends at entry 14; the index after it gives an empty name.
    EXPECT_EQ (ravelstrike::factoryMissionDisplayName (15), "");
}

// Words are joined by single blanks, in capitals, while the label stays within 9 characters. MY
// COOL has 7, and TONE with its blank would make 12. A first word that is too long is cut to 8
// characters and a full stop, which makes 9 again.
TEST (StateRead, NormalisedMissionNames)
{
    const std::pair<const char*, const char*> cases[] = {
        { "my cool tone", "MY COOL" },      // the third word would pass 9 characters
        { "  abcd   efgh  ", "ABCD EFGH" }, // exactly 9, blanks collapsed
        { "lead guitar", "LEAD" },
        { "superlongname", "SUPERLON." },   // not even the first word fits
        { "abcdefghi", "ABCDEFGHI" },
        { "ÜBERLÄNGE", "ÜBERLÄNGE" },       // 9 characters, 11 bytes
        { "ÜBERLÄNGEN", "ÜBERLÄNG." },
        { "", "" },
        { "   ", "" },
    };
    // Both texts are decoded as UTF-8, because the limit counts characters: the nine-letter word
    // with umlauts has 11 bytes and must stay whole.
    for (const auto& [name, label] : cases)
        EXPECT_EQ (ravelstrike::normaliseMissionName (juce::String::fromUTF8 (name)), juce::String::fromUTF8 (label)) << name;
}

// Two loads into one processor. The second reference has 21 numbers, just the general and target
// part. Auto level, output, mix and side then stay as the first reference had them, while cab,
// shapes, EQs, target switches and motion go back to their defaults.
TEST (StateRead, AShortReferenceKeepsTheEarlierFieldsAndTakesTheDefaultsOfTheRest)
{
    RavelStrikeProcessor p;
    // An earlier reference with auto level off, output 3 dB, mix 0.5, side, cab 0.75, EQs on,
    // targets off and a motion.
    load (p, *stateWith ({ { "mission", "EARLIER" }, { "zoneList", "2" },
                           { "missionRef", "20 5 2 0 1 500 1 6 0 120 1.5 0 0 3000 1.5 0 0 8000 1.5 0 0 "
                                           "0 3 0.5 2 0 0.75 0 0 0 0 1 1 1 1 0 0 0 0 1 2 1 2 4 1 3 5 2 4 7 1" } }));
    // The first reference must really have a motion, or its absence after the second load would
    // prove nothing.
    ASSERT_TRUE (p.currentMission().reference.motionValid);

    load (p, *stateWith ({ { "mission", "SHORT" }, { "zoneList", "2" },
                           { "missionRef", "18 6 0 0 0 600 2 -6 5 120 1.5 0 0 3000 1.5 0 0 8000 1.5 0 0" } }));
    const auto r = p.currentMission().reference;
    EXPECT_TRUE (r.valid);
    EXPECT_FALSE (r.motionValid);
    EXPECT_EQ (r.settings.drive, 18.0f);
    EXPECT_EQ (r.settings.type, 6);
    EXPECT_EQ (r.settings.character, 0);
    EXPECT_EQ (r.settings.targets[0].focus, 600.0f);
    EXPECT_EQ (r.settings.targets[0].amount, -6.0f);
    // Code 5 comes back unchanged, since zoneList 2 rules out the migration of target types.
    EXPECT_EQ (r.settings.targets[0].zoneCode, 5);
    EXPECT_FALSE (r.settings.autoLevel);
    // Output 3, mix 0.5 and stereo 2 come from the earlier reference, as the short text ends
    // before them.
    EXPECT_EQ (r.settings.output, 3.0f);
    EXPECT_EQ (r.settings.mix, 0.5f);
    EXPECT_EQ (r.settings.stereo, 2);
    // From here on the earlier values must be gone: it had cab auto off, cab 0.75, the EQs on and
    // the targets off.
    EXPECT_TRUE (r.settings.cabAuto);
    EXPECT_FLOAT_EQ (r.settings.cab, 0.3f);
    for (const auto& target : r.settings.targets)
    {
        EXPECT_EQ (target.shape, 0);
        EXPECT_FALSE (target.eq);
        EXPECT_TRUE (target.on);
    }
}

TEST (StateRead, MoveControlsAndCollideOfTheReference)
{
    // Four numbers per target, 16 in all: depth, rate, sync and note. Rate and note differ by
    // target, so a mix-up between targets would show.
    juce::String controls;
    for (int t = 0; t < 4; ++t)
        controls << "25.000000000 " << (2.0 + t) << " 0 " << (10 + t) << " ";
    // A reference of 39 numbers: 21 for the general and target part and 18 for the later settings,
    // without a motion behind them.
    const juce::String full = "12 0 1 0 0 1000 2 0 0 120 1.5 0 0 3000 1.5 0 0 8000 1.5 0 0 1 0 1 0 1 1 0 0 0 0 0 0 0 0 1 1 1 1";

    RavelStrikeProcessor p;
    load (p, *stateWith ({ { "mission", "M" }, { "missionRef", full }, { "missionMoveControls", controls }, { "missionRefCollide", "0" } }));
    auto r = p.currentMission().reference;
    EXPECT_EQ (r.collide, 0);
    // For the third target, t = 2, the expected row is 25, 4, 0 and 12.
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ (r.moveControls[(size_t) t], (std::array<float, 4> { 25.0f, 2.0f + (float) t, 0.0f, 10.0f + (float) t }));

    // Fewer than 16 controls, or one out of range, leave the loaded values; a collide that is not
    // a choice is the loaded one.
    for (const auto& bad : { juce::String ("25 1 0 7"), controls.replace ("25.000000000", "250") })
    {
        load (p, *stateWith ({ { "mission", "M" }, { "missionRef", full }, { "missionMoveControls", bad }, { "missionRefCollide", "7" } }));
        r = p.currentMission().reference;
        EXPECT_EQ (r.collide, 1);
        // The expected row comes from the parameters just loaded, 50 % with sync on and note 7,
        // and not from the reference of the load before. The rate of the first target serves for
        // the four of them, since the state leaves them equal.
        for (int t = 0; t < 4; ++t)
            EXPECT_EQ (r.moveControls[(size_t) t], (std::array<float, 4> { 50.0f, plainOf (p, "z1_moverate"), 1.0f, 7.0f }));
    }
}

TEST (StateRead, AStateStopsTheDemoPlaybackAndRaisesTheNoticeOnce)
{
    RavelStrikeProcessor p;
    const auto state = stateOf (p);
    // Set directly, because the test needs just the flag that a demo is playing and not the
    // playback itself.
    p.demoActive = true;
    load (p, state);
    EXPECT_FALSE (p.demoActive);
    // Reads the notice and clears it in one step, so the check after the second load sees a notice
    // raised by that load and not this one.
    EXPECT_TRUE (p.demoStopped.exchange (false));
    load (p, state);
    EXPECT_FALSE (p.demoStopped.exchange (false)) << "no demo played";
}

// The home of a target follows its controls while a user moves them. A restore moves them too, but
// must not count as such a move, so the record has to be the same before and after it.
TEST (StateRead, TheHomeFollowerIgnoresTheRestoreAndLoadingEndsWithIt)
{
    RavelStrikeProcessor source;
    setPlainValue (source, "z1_focus", 500.0f);
    setPlainValue (source, "z1_db", 6.0f);
    const auto state = stateOf (source);

    RavelStrikeProcessor p;
    // Moves the level away from the 6 dB in the state, so that the restore really changes a value
    // the follower watches.
    setPlainValue (p, "z1_db", -3.0f);
    // Copies the first target's home record. A failed read is reported here, because the
    // comparison would otherwise run on the zeroed record.
    const auto homeOf = [&p] {
        HomeRecord::Home h {};
        EXPECT_TRUE (p.mainSet.motion.homes[0].load (h));
        return h;
    };
    const auto before = homeOf();
    load (p, state);
    EXPECT_EQ (plainOf (p, "z1_db"), 6.0f);
    const auto after = homeOf();
    EXPECT_EQ (after.count, before.count);
    EXPECT_EQ (after.y, before.y);
    // A flag left set would keep the follower from seeing later moves; the change to 9 dB below
    // must raise the count by exactly one.
    EXPECT_FALSE (p.loading);
    setPlainValue (p, "z1_db", 9.0f);
    EXPECT_EQ (homeOf().count, before.count + 1) << "followed again after the restore";
}

// --- Hostile states -----------------------------------------------------------------------------

juce::MemoryBlock bytes (std::initializer_list<unsigned char> b)
{
    return juce::MemoryBlock (std::data (b), b.size());
}

// Replaces the length in bytes 4 to 7, behind the four magic bytes, lowest byte first. 0xfffffff0
// becomes F0 FF FF FF, which reads as -16 when taken as signed. The block comes in by value, so
// the caller's state stays as it was.
juce::MemoryBlock withLength (juce::MemoryBlock state, juce::uint32 length)
{
    auto* b = static_cast<unsigned char*> (state.getData());
    for (int i = 0; i < 4; ++i)
        b[4 + i] = (unsigned char) (length >> (8 * i));
    return state;
}

// Drive is set to 40, away from its default of 12, so a load that takes effect can be seen in one
// parameter.
juce::String validStateText()
{
    RavelStrikeProcessor fresh;
    setPlainValue (fresh, "drive", 40.0f);
    return stateText (stateOf (fresh));
}

/// The valid state with `insert` put just before its first PARAM, and `prolog` after the XML
/// declaration.
juce::String craftedState (const juce::String& prolog, const juce::String& insert = {})
{
    auto text = validStateText();
    // Both searches must succeed: a tag that is not found gives -1, and the pieces would then be
    // cut in the wrong places.
    const int body = text.indexOf ("<RavelStrike");
    const int firstParam = text.indexOf ("<PARAM");
    return text.substring (0, body) + prolog + text.substring (body, firstParam) + insert + text.substring (firstParam);
}

TEST (StateRead, StatesThatAreNotOursOrDamagedChangeNothing)
{
    // The processor lives just to the end of this statement; the state is a copy of its own and
    // outlasts it.
    const auto good = stateOf (*std::make_unique<RavelStrikeProcessor>());
    // A real file with a real entity, so the case with the SYSTEM path is refused for its
    // declaration and not because the path leads nowhere.
    juce::TemporaryFile dtd (".dtd");
    ASSERT_TRUE (dtd.getFile().replaceWithText ("<!ENTITY x \"30\">"));
    // Each entity names the one before it ten times, so l9 would expand to 10 to the power of 9
    // copies of three letters, about 3 GB from a text of a few hundred bytes.
    juce::String lol = "<!ENTITY l0 \"lol\">";
    for (int i = 1; i < 10; ++i)
        lol << "<!ENTITY l" << i << " \"" << juce::String::repeatedString ("&l" + juce::String (i - 1) + ";", 10) << "\">";
    juce::String deep;
    for (int i = 0; i < 100000; ++i)
        deep << "<a>";
    // Halving the block leaves the header alone, so its length now promises about twice the text
    // that follows.
    auto cut = wrapState (validStateText());
    cut.setSize (cut.getSize() / 2);
    // A lead byte without its continuation, in place of the first letter of "Cinderhollow".
    auto badUtf8 = wrapState (validStateText());
    {
        auto* b = static_cast<char*> (badUtf8.getData());
        const std::string_view name = "Cinderhollow";
        auto* at = std::search (b, b + badUtf8.getSize(), name.begin(), name.end());
        // Without this the byte would be written past the end of the block if the name were not in
        // the text.
        ASSERT_NE (at, b + badUtf8.getSize());
        *at = '\xC3';
    }

    struct Case { const char* what; juce::MemoryBlock state; };
    // The first cases damage the envelope, that is size, magic and length; the later ones keep it
    // right and damage the XML inside, so that they get as far as the check of the text. The block
    // of 8 bytes is a header alone, promising 4 bytes that do not follow.
    const Case cases[] = {
        { "empty", {} },
        { "8 bytes", bytes ({ 'V', 'C', '2', '!', 4, 0, 0, 0 }) },
        { "wrong magic", [&] { auto s = wrapState (validStateText()); static_cast<char*> (s.getData())[3] = '?'; return s; }() },
        { "length 0", withLength (wrapState (validStateText()), 0) },
        { "negative length", withLength (wrapState (validStateText()), 0xfffffff0u) },
        { "length beyond the data over a cut text", cut },
        { "not XML", wrapState ("this is not XML at all") },
        { "another root", wrapState ("<?xml version=\"1.0\"?><RavelStrikeDemo><PARAM id=\"drive\" value=\"40\"/></RavelStrikeDemo>") },
        { "DOCTYPE with a SYSTEM path", wrapState (craftedState ("<!DOCTYPE RavelStrike SYSTEM \"" + dtd.getFile().getFullPathName() + "\">",
                                                                 "<PARAM id=\"mix\" value=\"&x;\"/>")) },
        { "self-referencing entity", wrapState (craftedState ("<!DOCTYPE RavelStrike [<!ENTITY a \"&a;\">]>", "<PARAM id=\"mix\" value=\"&a;\"/>")) },
        { "entity bomb", wrapState (craftedState ("<!DOCTYPE RavelStrike [" + lol + "]>", "<PARAM id=\"mission\" value=\"&l9;\"/>")) },
        { "ENTITY without DOCTYPE", wrapState (craftedState ({}, "<!ENTITY a \"b\">")) },
        { "an instruction between texts (the parser would loop for ever)", wrapState (craftedState ({}, "a<?pi x?>b")) },
        { "nesting 100 000 deep", wrapState (craftedState ({}, deep)) },
        { "an element with thousands of attributes", wrapState (craftedState ({}, [] {
              juce::String many = "<PARAM";
              for (int i = 0; i < 5000; ++i)
                  many << " a" << i << "=\"\"";
              return many + "/>";
          }())) },
        { "a root crowded beyond what the writer can add to", wrapState (craftedState ({}).replace ("<RavelStrike ", [] {
              juce::String crowded = "<RavelStrike";
              for (int i = 0; i < 50; ++i)
                  crowded << " a" << i << "=\"\"";
              return crowded + " ";
          }())) },
        { "binary data in place of an attribute", wrapState (craftedState ({}, "<PARAM id=\"x\" base64:value=\"AAAA\"/>")) },
        { "a repeated attribute", wrapState (craftedState ({}, "<PARAM id=\"drive\" value=\"12\" value=\"40\"/>")) },
        { "more than 1 MiB", wrapState (craftedState ({}, "<!-- " + juce::String::repeatedString ("x", 1 << 20) + " -->")) },
        { "invalid UTF-8", badUtf8 },
    };

    RavelStrikeProcessor p;
    // A filled processor and a playing demo give a refused state something to disturb. The two
    // snapshots below cover the parameter values and the whole written state.
    makeFullState (p);
    p.demoActive = true;
    const auto before = stateOf (p);
    const auto values = valuesOf (p);
    for (const auto& c : cases)
    {
        // One processor serves the whole table, so a change made by one case would also show up in
        // those after it.
        p.setStateInformation (c.state.getData(), (int) c.state.getSize());
        EXPECT_EQ (valuesOf (p), values) << c.what;
        EXPECT_EQ (stateOf (p), before) << c.what;
        // Stopping the demo belongs to a state that loads; a refused one must not reach that step.
        EXPECT_TRUE (p.demoActive) << c.what << ": the demo plays on";
        EXPECT_FALSE (p.loading) << c.what;
    }
    // The two ways the arguments themselves can be unusable: no data with a positive size, and
    // good data with a negative size.
    p.setStateInformation (nullptr, 100);
    p.setStateInformation (good.getData(), -1);
    EXPECT_EQ (stateOf (p), before);

    // The same crafted states without their declarations or depth load: the refusal is theirs.
    RavelStrikeProcessor q;
    load (q, wrapState (craftedState ({}, "<PARAM id=\"unknown\" value=\"&amp;&#65;\"/>")));
    // The 40 comes from the crafted text, which shows that inserting elements does not make a
    // state unreadable in itself.
    EXPECT_EQ (plainOf (q, "drive"), 40.0f);
}

TEST (StateRead, BadValuesLoadAsTheirParametersDefaults)
{
    // The id of a parameter and a text that is no usable value for it: not finite, out of range,
    // not a whole number in plain decimal form, or empty.
    struct Case { const char* id; const char* text; };
    const Case cases[] = {
        { "drive", "nan" }, { "drive", "inf" }, { "output", "-inf" }, { "mix", "1e39" }, { "z1_focus", "30" },
        { "z2_width", "6.5" }, { "z3_db", "-31" }, { "source", "19" }, { "z1_source", "junk" }, { "cab", "" },
        { "z2_movenote", "12abc" }, { "stereo", "-1" }, { "drive", "--3" }, { "drive", "0x10" },
    };
    // The framework binds a parameter to a child of any tag that carries its id.
    {
        RavelStrikeProcessor p;
        auto xml = stateWith ({ { "zoneList", "2" } });
        // The usual children have to go, or the parameters would have a good value beside the one
        // under the other tag.
        removeParams (*xml, { "z2_eq", "drive" });
        auto* other = xml->createNewChildElement ("PARAMETER");
        other->setAttribute ("id", "z2_eq");
        other->setAttribute ("value", "2.0");
        auto* shape = xml->createNewChildElement ("P");
        shape->setAttribute ("id", "drive");
        shape->setAttribute ("value", "junk");
        load (p, *xml);
        // A 2 is outside the range of a switch, so it falls back to the default, off, instead of
        // being clamped to on.
        EXPECT_EQ (plainOf (p, "z2_eq"), 0.0f);
        EXPECT_EQ (plainOf (p, "drive"), 12.0f);
        // The repaired values must reach the tree as well; otherwise the bad text would be saved
        // again with the next state.
        const auto written = stateXml (p);
        EXPECT_EQ (written->getChildByAttribute ("id", "z2_eq")->getStringAttribute ("value"), "0.0");
        EXPECT_EQ (written->getChildByAttribute ("id", "drive")->getStringAttribute ("value"), "12.0");
    }
    for (const auto& c : cases)
    {
        RavelStrikeProcessor p;
        auto* parameter = p.parameters.getParameter (c.id);
        // Puts the parameter away from its default before the load, so a bad value that is simply
        // skipped would leave 0.75 or 0.25 and fail.
        parameter->setValueNotifyingHost (parameter->getDefaultValue() < 0.5f ? 0.75f : 0.25f);
        // A good value travels with each bad one, to show that the fallback is per parameter and
        // does not refuse the state.
        auto xml = stateWith ({ { "zoneList", "2" } }, { { "z4_db", "-12.5" }, { c.id, c.text } });
        load (p, *xml);
        EXPECT_EQ (plainOf (p, c.id), defaultOf (p, c.id)) << c.id << " = '" << c.text << "'";
        EXPECT_EQ (plainOf (p, "z4_db"), -12.5f) << "the good values load";
    }
    // Values within 1e-6 of the range are in it.
    RavelStrikeProcessor p;
    // 24.0000005 is over the limit by 5e-7, less than the tolerance, and gives 24. A leading plus
    // sign is accepted, whereas the doubled minus above is not.
    load (p, *stateWith ({ { "zoneList", "2" } }, { { "output", "24.0000005" }, { "drive", "+12.25" } }));
    EXPECT_EQ (plainOf (p, "output"), 24.0f);
    EXPECT_EQ (plainOf (p, "drive"), 12.25f);
}

// Values between off and on are rounded at one half, with the half itself going up: 0.1 gives off,
// 0.5 and 0.7 give on. The exact 0 or 1 must stand in the parameter and in the written state.
TEST (StateRead, SwitchesStandExactlyOnOrOffAndAreWrittenSo)
{
    RavelStrikeProcessor p;
    load (p, *stateWith ({ { "zoneList", "2" } }, { { "z4_nofollow", "0.1" }, { "limit", "0.7" }, { "follow", "0.5" } }));
    const auto xml = stateXml (p);
    const std::pair<const char*, float> cases[] = { { "z4_nofollow", 0.0f }, { "limit", 1.0f }, { "follow", 1.0f } };
    for (const auto& [id, exact] : cases)
    {
        EXPECT_EQ (p.parameters.getParameter (id)->getValue(), exact) << id;
        EXPECT_EQ (xml->getChildByAttribute ("id", id)->getDoubleAttribute ("value"), exact) << id;
    }
}

TEST (StateRead, AnUnusableReferenceIsTakenFromTheLoadedSettings)
{
    // A usable reference of 39 numbers. Each text below differs from it in one place or is cut
    // short, so the one difference has to be what rules it out.
    const juce::String good = "12 0 1 0 0 1000 2 6 0 120 1.5 0 0 3000 1.5 0 0 8000 1.5 0 0 1 0 1 0 1 1 0 0 0 0 0 0 0 0 1 1 1 1";
    // The text ending in 1.5 puts it in place of the last target switch, which must be 0 or 1. The
    // one starting its extra numbers with 9 has a sound main part, but its bad motion makes the
    // whole reference unusable.
    const juce::String unusable[] = {
        good.replace ("1000", "0"),              // focus 0: the modified test would take the log of 0
        good.replace ("1000", "-1000"),
        good.replace ("1000", "nan"),
        good.replace ("1000", "1e999"),
        good.replace ("12 0 1 0 0", "12 0 1 1e39 0"), // an engagement shift beyond single precision
        good.replace ("1000", "abc"),
        good.replace (" 6 0 120", " 6 97 120"),  // zone code beyond the stage types
        good.replace ("12 0 1", "12 0 3"),       // character
        good + " 9 4 1 0 4 1 0 4 1 0 4 1",       // move 9
        good.substring (0, good.length() - 2) + " 1.5",
        "12 0 1 0 0 1000 2 6 0 120 1.5 0 0 3000 1.5 0 0 8000 1.5 0",  // 20 tokens
    };
    for (const auto& text : unusable)
    {
        RavelStrikeProcessor p;
        setPlainValue (p, "z1_focus", 700.0f);
        setPlainValue (p, "collide", 0.0f);
        // The stored collide is 2 and the parameter is 0, so the result tells which of them was
        // used.
        load (p, *stateWith ({ { "mission", "M" }, { "missionRef", text }, { "missionRefCollide", "2" } },
                             { { "z1_focus", "700" }, { "collide", "0" } }));
        const auto loaded = p.currentMission().reference;
        // Takes the reference anew from the settings now in force, which gives the expected result
        // without listing its fields here.
        p.captureMissionReference();
        auto captured = p.currentMission().reference;
        // The reference made during the load has no motion, so a motion in the new capture must
        // not count as a difference.
        captured.motionValid = false;
        EXPECT_TRUE (loaded.valid) << text;
        EXPECT_FALSE (loaded.motionValid) << text;
        EXPECT_EQ (loaded.settings.targets[0].focus, 700.0f) << text;
        // Comparing the written texts covers the fields they hold in one check; collide is
        // compared on its own below.
        EXPECT_EQ (ravelstrike::writeMissionReferenceText (loaded), ravelstrike::writeMissionReferenceText (captured)) << text;
        EXPECT_EQ (loaded.collide, 0) << text;
    }
}

// One thread loads states while this one reads the mission. The name and the file of one copy must
// belong to the same state, however the two threads interleave.
TEST (StateRead, MissionFieldsAreReadWholeWhileStatesLoad)
{
    RavelStrikeProcessor a, b;
    makeFullState (a);
    // The change is made inside the callback, so the three fields are set as one step and not one
    // by one.
    b.changeMission ([] (ravelstrike::CurrentMission& m) {
        m.missionName = "OTHER NAME";
        m.missionFile = "Other name of a longer file";
        m.missionIsUser = true;
    });
    const auto first = stateOf (a), second = stateOf (b);

    RavelStrikeProcessor p;
    std::atomic<bool> done { false };
    // Alternates between two states, so that nearly each load replaces the mission's fields with
    // different ones while the reader is at work.
    std::thread loader ([&] {
        for (int i = 0; i < 200; ++i)
            load (p, i % 2 == 0 ? first : second);
        // Set after the last load, which ends the reading loop; it is atomic because both threads
        // use it.
        done = true;
    });
    int reads = 0;
    while (!done)
    {
        // Both fields are taken from this one copy. Two separate calls could fall on either side
        // of a load and differ without any fault.
        const auto m = p.currentMission();
        if (m.missionName == "MY TONE")
        {
            EXPECT_EQ (m.missionFile, "My Tone");
        }
        else if (m.missionName == "OTHER NAME")
        {
            EXPECT_EQ (m.missionFile, "Other name of a longer file");
        }
        ++reads;
    }
    // The loader uses p and the two states by reference, so it has to end before they are
    // destroyed.
    loader.join();
    EXPECT_GT (reads, 0);
}
} // namespace
