// The state writer: the wire wrapper, the root attributes and their conditions, the motion text,
// whole move notes, the reference's texts, and write → read → write.
#include "PluginState.h"
#include "StateTestSupport.h"

#include <gtest/gtest.h>

#include <locale>
#include <stdexcept>

namespace
{
using namespace statetest;

// Checks the bytes, attributes and texts that a processor writes as its state, and that they
// survive being loaded again. Most tests bring a processor into a known condition, often with
// makeFullState, write it through stateOf or stateXml, and compare the result with literal texts
// or with a second processor. Some call the writer's free functions directly, to pin down rounding
// and number formats. Attribute order is part of what is checked, which is why attributeNames
// lists the names as they stand in the element. The locale test changes the process-wide locale
// and puts it back before its checks.
juce::StringArray attributeNames (const juce::XmlElement& xml)
{
    juce::StringArray names;
    for (int i = 0; i < xml.getNumAttributes(); ++i)
        names.add (xml.getAttributeName (i));
    return names;
}

TEST (StateWrite, WrapsOneLineOfXmlInTheBinaryWrapper)
{
    RavelStrikeProcessor p;
    makeFullState (p);
    const auto state = stateOf (p);
    // The wrapper takes 8 header bytes and a final NUL. ASSERT stops a shorter block here, before
    // the header is read and before size - 9 could wrap around.
    ASSERT_GT (state.getSize(), 9u);
    const auto* bytes = static_cast<const unsigned char*> (state.getData());
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    // The length is little-endian: 300 would be stored as 2C 01 00 00, which is 44 + (1 << 8). The
    // top byte is cast first because shifting it by 24 as an int could run into the sign bit.
    const juce::uint32 length = bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | ((juce::uint32) bytes[7] << 24);
    EXPECT_EQ (length, state.getSize() - 9);
    EXPECT_EQ (bytes[state.getSize() - 1], 0);
    const auto text = stateText (state);
    EXPECT_EQ ((size_t) text.getNumBytesAsUTF8(), (size_t) length) << "no NUL inside the text";
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    EXPECT_LT (state.getSize(), 16u * 1024u);
}

TEST (StateWrite, AFreshInstanceWritesTheMissionlessAttributesInOrder)
{
    RavelStrikeProcessor p;
    const auto xml = stateXml (p);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("RavelStrike"));
    // These six are written even with no mission and no active target. The comparison is of the
    // whole list, so an added, missing or reordered name fails.
    EXPECT_EQ (attributeNames (*xml), juce::StringArray ({ "product", "version", "mission", "program", "zoneList", "missionUser" }));
    EXPECT_EQ (xml->getStringAttribute ("product"), "Cinderhollow");
    EXPECT_EQ (xml->getStringAttribute ("version"), "1.0.1");
    EXPECT_EQ (xml->getStringAttribute ("mission"), "");
    EXPECT_EQ (xml->getStringAttribute ("program"), "0");
    EXPECT_EQ (xml->getStringAttribute ("zoneList"), "2");
    EXPECT_EQ (xml->getStringAttribute ("missionUser"), "0");
    EXPECT_EQ (xml->getNumChildElements(), 67);
    for (const auto* child : xml->getChildIterator())
    {
        EXPECT_TRUE (child->hasTagName ("PARAM"));
        EXPECT_NE (p.parameters.getParameter (child->getStringAttribute ("id")), nullptr) << child->getStringAttribute ("id");
    }
}

TEST (StateWrite, AFullStateWritesEveryAttributeInOrder)
{
    RavelStrikeProcessor p;
    makeFullState (p);
    const auto xml = stateXml (p);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (attributeNames (*xml), juce::StringArray ({ "product", "version", "mission", "program", "zoneList", "missionUser",
                                                           "missionFile", "motion", "missionRef", "missionMoveControls",
                                                           "missionRefCollide" }));
    EXPECT_EQ (xml->getStringAttribute ("mission"), "MY TONE");
    EXPECT_EQ (xml->getStringAttribute ("missionUser"), "1");
    EXPECT_EQ (xml->getStringAttribute ("missionFile"), "My Tone");
    // No audio block has run since makeFullState, so the text comes back exactly as it was loaded.
    EXPECT_EQ (xml->getStringAttribute ("motion"), juce::String (fourMovingTargets()));
    EXPECT_EQ (xml->getStringAttribute ("missionRefCollide"), "2");
    // 39 numbers for the settings and 12 for the motion, three for each of the four targets.
    EXPECT_EQ (juce::StringArray::fromTokens (xml->getStringAttribute ("missionRef"), " ", "").size(), 51);
}

TEST (StateWrite, MotionIsWrittenOnceATargetIsActiveFromTheStateNotYetTaken)
{
    auto p = std::make_unique<RavelStrikeProcessor>();
    p->setRateAndBufferSizeDetails (48000.0, 256);
    // The processor is prepared because processBlock runs further down, and that call is what
    // takes the loaded motion over.
    p->prepareToPlay (48000.0, 256);
    EXPECT_FALSE (stateXml (*p)->hasAttribute ("motion")) << "no target is active";

    // A loaded state is saved as loaded while the audio thread has not taken it.
    const auto moving = fourMovingTargets();
    p->mainSet.motion.loadStateText (moving);
    EXPECT_EQ (stateXml (*p)->getStringAttribute ("motion"), juce::String (moving));

    // Taken by a block, the motion is saved from the published state: still the four targets.
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    p->processBlock (buffer, midi);
    MotionState published;
    // Only the active flags are compared from here on; the exact text was compared above, while
    // the motion was still unread.
    ASSERT_TRUE (MotionState::parse (stateXml (*p)->getStringAttribute ("motion").toStdString(), published));
    for (const auto& target : published.targets)
        EXPECT_TRUE (target.active);

    // Unread again: a state without an active target wins over the published one.
    p->mainSet.motion.loadStateText (MotionState().write());
    EXPECT_FALSE (stateXml (*p)->hasAttribute ("motion"));
}

TEST (StateWrite, MoveNotesAreWholeNumbers)
{
    const auto xml = juce::parseXML ("<RavelStrike><PARAM id=\"z1_movenote\" value=\"6.5\"/><PARAM id=\"z2_movenote\" value=\"-2.5\"/>"
                                     "<PARAM id=\"z3_movenote\"/><PARAM id=\"z4_movenote\" value=\"12.0\"/>"
                                     "<PARAM id=\"z1_moverate\" value=\"6.5\"/></RavelStrike>");
    ASSERT_NE (xml, nullptr);
    ravelstrike::writeMoveNotesAsIntegers (*xml);
    // In the order of the children above. Halves round away from zero (6.5 to 7, -2.5 to -3), a
    // missing value becomes 0, and a moverate keeps its fraction because only move notes are
    // converted.
    const char* expected[] = { "7", "-3", "0", "12", "6.5" };
    int i = 0;
    for (const auto* child : xml->getChildIterator())
        EXPECT_EQ (child->getStringAttribute ("value"), expected[i++]) << child->getStringAttribute ("id");

    RavelStrikeProcessor p;
    const auto written = stateXml (p);
    for (const auto* child : written->getChildIterator())
        if (child->getStringAttribute ("id").endsWith ("_movenote"))
        {
            // 7 is the default note, written without a decimal part by the full state writer as
            // well as by the function called directly above.
            EXPECT_EQ (child->getStringAttribute ("value"), "7");
        }
}

TEST (StateWrite, ReferenceTextsAreTheStoredForms)
{
    RavelStrikeProcessor p;
    p.captureMissionReference();
    const auto reference = p.currentMission().reference;
    // Move controls: 9 decimals and a blank after each; the rate's default is the single-precision 0.4.
    juce::String controls;
    // Four numbers for each target, sixteen in all, with the default note 7 as the last of each
    // group.
    for (int t = 0; t < 4; ++t)
        controls += "50.000000000 0.400000036 1.000000000 7.000000000 ";
    EXPECT_EQ (ravelstrike::writeMoveControlsText (reference.moveControls), controls);
    // The default settings and motion (focus 1000.0001 and width 1.9999999 are the singles the
    // log and skew ranges give for 1000 Hz and 2 octaves).
    EXPECT_EQ (ravelstrike::writeMissionReferenceText (reference),
               "12 0 1 0 0 1000.0001 1.9999999 0 0 120 1.5 0 0 3000 1.5 0 0 8000 1.5 0 0 "
               "1 0 1 0 1 1 0 0 0 0 0 0 0 0 1 1 1 1 0 4 1 0 4 1 0 4 1 0 4 1");
    // Without motion the last twelve numbers, "0 4 1" for each target, are left out: 51 - 12 = 39.
    auto withoutMotion = reference;
    withoutMotion.motionValid = false;
    EXPECT_EQ (juce::StringArray::fromTokens (ravelstrike::writeMissionReferenceText (withoutMotion), " ", "").size(), 39);

    // Every single-precision value reads back exactly, in every locale.
    ravelstrike::MissionReference odd;
    odd.settings.drive = 0.1f;
    odd.settings.targets[0].focus = 1757.5361f;
    odd.settings.targets[1].width = 0.25f + 1.0e-6f;
    odd.settings.mix = 1.0f / 3.0f;
    odd.settings.output = -23.999998f;
    // The positions used below follow from the layout: five numbers come first, then four for each
    // target. Target 1's focus is therefore token 5, and target 2's width is 5 + 4 + 1 = 10. The
    // targets end at token 20, and output (22) stands before mix (23).
    const auto tokens = juce::StringArray::fromTokens (ravelstrike::writeMissionReferenceText (odd), " ", "");
    EXPECT_EQ ((float) tokens[0].getDoubleValue(), 0.1f);
    EXPECT_EQ ((float) tokens[5].getDoubleValue(), 1757.5361f);
    EXPECT_EQ ((float) tokens[10].getDoubleValue(), 0.25f + 1.0e-6f);
    EXPECT_EQ ((float) tokens[22].getDoubleValue(), -23.999998f);
    // The text is read as a double and then narrowed. 1/3 has no finite decimal form, so too few
    // written digits would give a neighbouring float here.
    EXPECT_EQ ((float) tokens[23].getDoubleValue(), 1.0f / 3.0f);
}

TEST (StateWrite, ConditionalAttributesFromAnEarlierLoadDoNotComeBack)
{
    RavelStrikeProcessor full;
    makeFullState (full);
    auto xml = stateXml (full);
    // Added after all the known attributes, so it is the last one in the loaded root.
    xml->setAttribute ("unknownToThisVersion", "kept");

    RavelStrikeProcessor p;
    load (p, *xml);
    // Makes sure that the load brought in a conditional attribute; otherwise its absence further
    // down would prove nothing.
    ASSERT_TRUE (stateXml (p)->hasAttribute ("missionFile"));
    // The mission becomes the empty one, with no reference and no motion.
    p.changeMission ([] (ravelstrike::CurrentMission& m) { m = ravelstrike::CurrentMission(); });
    p.mainSet.motion.loadStateText ("");
    const auto after = stateXml (p);
    for (const char* gone : { "missionFile", "motion", "missionRef", "missionMoveControls", "missionRefCollide" })
        EXPECT_FALSE (after->hasAttribute (gone)) << gone;
    EXPECT_EQ (after->getStringAttribute ("unknownToThisVersion"), "kept");
    // An attribute the loaded root carried keeps its place.
    EXPECT_EQ (after->getAttributeName (0), "product");
    // The five removed attributes stood between the first six and this one, so it is still last
    // once they are gone.
    EXPECT_EQ (after->getAttributeName (after->getNumAttributes() - 1), "unknownToThisVersion");
}

TEST (StateWrite, NumbersAreReadableInADecimalCommaLocale)
{
    RavelStrikeProcessor p;
    makeFullState (p);
    // Written before the locale changes, so that it can be read under the comma locale below.
    const auto inC = stateOf (p);

    const auto before = std::locale();
    bool found = false;
    for (const char* name : { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8" })
    {
        // std::locale throws runtime_error for a name the system doesn't have, and the loop then
        // tries the next spelling. The global locale changes only when construction succeeds.
        try
        {
            std::locale::global (std::locale (name));
            found = true;
            break;
        }
        catch (const std::runtime_error&)
        {
        }
    }
    // Nothing has to be restored on this path, since no locale was set.
    if (!found)
        GTEST_SKIP() << "no decimal-comma locale installed";
    const auto inComma = stateOf (p);
    RavelStrikeProcessor readInComma;
    load (readInComma, inC);
    // Restored before the first ASSERT below, which would leave the test at once and let the comma
    // locale leak into later tests in the same process.
    std::locale::global (before);

    // Every number of the state reads back in the C locale, and a state reads in any locale.
    const auto xml = juce::parseXML (stateText (inComma));
    ASSERT_NE (xml, nullptr);
    for (int i = 0; i < xml->getNumAttributes(); ++i)
        if (xml->getAttributeName (i) != "mission" && xml->getAttributeName (i) != "missionFile")
        {
            EXPECT_FALSE (xml->getAttributeValue (i).containsChar (',')) << xml->getAttributeName (i);
        }
    for (const auto* child : xml->getChildIterator())
        EXPECT_FALSE (child->getStringAttribute ("value").containsChar (',')) << child->getStringAttribute ("id");
    RavelStrikeProcessor readInC;
    load (readInC, inComma);
    // Written under the comma locale and read under the restored one; the next line checks the
    // opposite direction.
    EXPECT_EQ (plainValuesDiffer (p, readInC), "");
    EXPECT_EQ (plainValuesDiffer (p, readInComma), "");
}

TEST (StateWrite, WriteReadWriteKeepsValuesMissionAndReference)
{
    RavelStrikeProcessor first;
    makeFullState (first);
    const auto written = stateOf (first);

    RavelStrikeProcessor second;
    load (second, written);
    // Compared with a tolerance, because the first trip through a state may move the last bit of a
    // value.
    EXPECT_EQ (plainValuesDiffer (first, second), "");
    const auto a = first.currentMission(), b = second.currentMission();
    EXPECT_EQ (b.missionName, a.missionName);
    EXPECT_EQ (b.missionFile, a.missionFile);
    EXPECT_EQ (b.missionIsUser, a.missionIsUser);
    EXPECT_EQ (b.currentProgram, a.currentProgram);
    EXPECT_TRUE (b.reference.valid && b.reference.motionValid);
    // Comparing the texts covers all the settings in the reference at once, at the precision in
    // which they are stored.
    EXPECT_EQ (ravelstrike::writeMissionReferenceText (b.reference), ravelstrike::writeMissionReferenceText (a.reference));
    EXPECT_EQ (b.reference.moveControls, a.reference.moveControls);
    EXPECT_EQ (b.reference.collide, a.reference.collide);
    EXPECT_EQ (b.reference.motion, a.reference.motion);
    // The attributes keep their order ("motion", which the reader takes out, too), and a state
    // read back is written again byte for byte.
    EXPECT_EQ (attributeNames (*juce::parseXML (stateText (stateOf (second)))), attributeNames (*juce::parseXML (stateText (written))));
    // Starts from second, not first: its values have already been through a state and are stable,
    // so the comparisons with third can be exact, down to the bytes.
    const auto rewritten = stateOf (second);
    RavelStrikeProcessor third;
    load (third, rewritten);
    EXPECT_EQ (valuesOf (third), valuesOf (second));
    EXPECT_EQ (stateOf (third), rewritten);
}
} // namespace
