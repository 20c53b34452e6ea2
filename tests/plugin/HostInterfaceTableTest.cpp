// The processor's answers through its host interface, as the front end calls them: one table of
// every fixed answer with its clamps, then the answers that depend on the machine's state (the
// switches and their gestures, the analysis request, the live values of the block callback, the
// mission names, the parameter tree in use).
#include "ProcessorTestSupport.h"

#include "host/MachineHost.h"

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <functional>
#include <set>
#include <string>

namespace
{
using Host = vantle::MachineHost;

// A null pointer turns into "<null>", since building a std::string from null is undefined; the
// table can then expect a null answer and tell it apart from an empty one.
std::string text (const char* s)
{
    return s == nullptr ? "<null>" : s;
}

// Joins with commas, writing one before a value only once something is already in the text, so {
// 0, 18, 18 } gives "0,18,18" and an empty vector gives "".
std::string list (const std::vector<std::int32_t>& values)
{
    std::string out;
    for (const auto v : values)
        out += (out.empty() ? "" : ",") + std::to_string (v);
    return out;
}

// One row of the table. The answer is flattened to text, so calls with very different return types
// share one exact comparison.
struct Answer
{
    // Used both in the failure message and, with its punctuation replaced, in the name of the
    // generated test.
    const char* call;
    std::function<std::string (Host&)> ask;
    std::string expected;
};

// Walks the menu by position and collects the type at each. The menu has 18 positions for 19
// types: the expected order skips type 4, FOLD, which still has a name and a blurb.
std::string menuOrder (Host& h)
{
    std::vector<std::int32_t> order;
    for (int position = 0; position < h.getTypeMenuSize(); ++position)
        order.push_back (h.getTypeAtMenuPosition (position));
    return list (order);
}

// Headings belong to types, so each position is first translated to its type. Type 2 has a heading
// and sits at position 3, and type 6 sits at position 8, hence "0,3,8,9,13" here against
// "0,2,6,9,13" by type.
std::string headingPositions (Host& h)
{
    std::vector<std::int32_t> positions;
    for (int position = 0; position < h.getTypeMenuSize(); ++position)
        if (h.getTypeMenuHeading (h.getTypeAtMenuPosition (position)) != nullptr)
            positions.push_back (position);
    return list (positions);
}

// Asks about types -3 to 24, although the valid ones are 0 to 18, so the result also pins what
// happens out of range. A heading lookup that clamped, as the name lookup does, would list -3, -2
// and -1 along with type 0.
std::string typesWhere (const std::function<bool (int)>& has)
{
    std::vector<std::int32_t> types;
    for (int type = -3; type < 25; ++type)
        if (has (type))
            types.push_back (type);
    return list (types);
}

// The rows don't depend on each other or on their order, because each one is asked of a processor
// made for it alone. The separators and trailing spaces in the expected texts come from the
// lambdas and have to match exactly.
const Answer kAnswers[] = {
    { "getMachineInfo", [] (Host& h) {
          // The colour parts go through juce::String because std::to_string writes a
          // floating-point number with six decimals, and 0.639 would come out as "0.639000".
          const auto& i = h.getMachineInfo();
          return text (i.productName) + "|" + text (i.appName) + "|" + std::to_string (i.defaultScheme) + "|"
                 + juce::String (i.phosphor[0]).toStdString() + "," + juce::String (i.phosphor[1]).toStdString() + ","
                 + juce::String (i.phosphor[2]).toStdString() + "|" + text (i.mainKnobLabel); },
      "CinderHollow|CinderHollow|0|1,0.639,0.141|DRIVE" },
    { "getNumTypes", [] (Host& h) { return std::to_string (h.getNumTypes()); }, "19" },
    { "getTypeName 0..18", [] (Host& h) {
          std::string out;
          // The count is written out here and has to agree with the getNumTypes row; a new type
          // needs both rows changed, as well as the clamp rows that expect QUAKE as the last one.
          for (int t = 0; t < 19; ++t)
              out += text (h.getTypeName (t)) + " ";
          return out; },
      "WARM HOT FUZZ PUNCH FOLD DIODE CRUSH BLOWN OCTAVE CLEAN CHIME STACK LEAD SMASH SMEAR CHOKE GHOST SWARM QUAKE " },
    { "getTypeName clamps", [] (Host& h) { return text (h.getTypeName (25)) + text (h.getTypeName (-1)) + text (h.getTypeName (INT_MIN)); },
      "QUAKEWARMWARM" },
    { "getTypeBlurb 0, 4, 13, 18", [] (Host& h) {
          return text (h.getTypeBlurb (0)) + "|" + text (h.getTypeBlurb (4)) + "|" + text (h.getTypeBlurb (13)) + "|" + text (h.getTypeBlurb (18)); },
      "ROUND TUBE GLOW|FOLDS WHEN PUSHED|PUMPS WITH THE GROOVE|EVERY KICK CHOKES THE TOP" },
    { "getTypeBlurb clamps", [] (Host& h) { return text (h.getTypeBlurb (-7)) + "|" + text (h.getTypeBlurb (99)); },
      "ROUND TUBE GLOW|EVERY KICK CHOKES THE TOP" },
    { "getTypeMenuSize", [] (Host& h) { return std::to_string (h.getTypeMenuSize()); }, "18" },
    { "menu order", menuOrder, "0,1,3,2,5,7,8,15,6,9,10,11,12,13,14,16,17,18" },
    { "menu position clamps", [] (Host& h) {
          // Positions clamp to 0 and 17, not to the type numbers; position 17 holds type 18, so
          // both 40 and INT_MAX answer 18.
          return std::to_string (h.getTypeAtMenuPosition (-5)) + "," + std::to_string (h.getTypeAtMenuPosition (40)) + ","
                 + std::to_string (h.getTypeAtMenuPosition (INT_MAX)); },
      "0,18,18" },
    { "headings", [] (Host& h) {
          std::string out;
          for (int t : { 0, 2, 6, 9, 13 })
              out += text (h.getTypeMenuHeading (t)) + "|";
          return out; },
      "TUBE & TAPE|FUZZ|LO-FI|AMPS|VESK|" },
    { "types with a heading", [] (Host& h) { return typesWhere ([&h] (int t) { return h.getTypeMenuHeading (t) != nullptr; }); },
      "0,2,6,9,13" },
    { "menu positions with a heading", headingPositions, "0,3,8,9,13" },
    { "typeHasCab", [] (Host& h) { return typesWhere ([&h] (int t) { return h.typeHasCab (t); }); }, "9,10,11,12" },
    { "getTypeCabPercent", [] (Host& h) { return typesWhere ([&h] (int t) { return h.getTypeCabPercent (t) == 100; })
                                               + "/" + typesWhere ([&h] (int t) { return h.getTypeCabPercent (t) != 0; }); },
      "9,10,11,12/9,10,11,12" },
    { "hasAutoLevel", [] (Host& h) { return std::to_string (h.hasAutoLevel()); }, "1" },
    { "formatDriveValue", [] (Host& h) {
          juce::String s ("untouched");
          return std::to_string (h.formatDriveValue (3.0f, s)) + s.toStdString(); },
      "0untouched" },
    { "getCharacterName", [] (Host& h) {
          std::string out;
          // Only 0 to 2 are real characters; -1 falls back to the first and 3 to the last.
          for (int i : { -1, 0, 1, 2, 3 })
              out += text (h.getCharacterName (i)) + " ";
          return out; },
      "GENTLE GENTLE NORMAL BRUTAL BRUTAL " },
    { "getNumCharacters", [] (Host& h) { return std::to_string (h.getNumCharacters()); }, "3" },
    { "getCharacterLabel", [] (Host& h) { return text (h.getCharacterLabel()); }, "CHARACTER" },
    { "ids", [] (Host& h) {
          // The host answers null for the auxiliary parameter, which the expected text shows as
          // "<null>".
          return text (h.getCharacterParameterId()) + " " + text (h.getDriveParameterId()) + " " + text (h.getEqParameterId()) + " "
                 + text (h.getAuxParameterId()) + " " + text (h.getFollowParameterId()) + " " + text (h.getOutputParameterId()); },
      "character drive eq <null> follow output" },
    { "EQ texts", [] (Host& h) {
          // The state texts clamp like the type names: -1 reads as state 0 and 7 as state 1, the
          // last of the two.
          return text (h.getEqStatusText (true)) + "|" + text (h.getEqStatusText (false)) + "|" + std::to_string (h.getNumEqStates()) + "|"
                 + text (h.getEqStateText (-1)) + "|" + text (h.getEqStateText (0)) + "|" + text (h.getEqStateText (1)) + "|"
                 + text (h.getEqStateText (7)); },
      "EQ: ATTACK ZONES BOOST|EQ OFF|2|EQ OFF|EQ OFF|EQ: ATTACK ZONES BOOST|EQ: ATTACK ZONES BOOST" },
    { "getFaceFlags", [] (Host& h) {
          std::string out;
          for (const bool b : h.getFaceFlags())
              out += b ? "1" : "0";
          return out; },
      "11111" },
    { "formatOutputValue", [] (Host& h) { return h.formatOutputValue (-3.0f).toStdString(); }, "" },
    { "getFaceInsetImage", [] (Host& h) {
          const auto inset = h.getFaceInsetImage();
          // Gives 1 only when the image is null and the whole box is zero, which is how this
          // machine answers that it has no inset.
          return std::to_string (inset.image == nullptr && inset.x == 0 && inset.y == 0 && inset.w == 0 && inset.h == 0); },
      "1" },
    { "getNumSwitches", [] (Host& h) { return std::to_string (h.getNumSwitches()); }, "4" },
    { "getSwitchOrder", [] (Host& h) { return list (h.getSwitchOrder()); }, "1,-1,2,3,0" },
    { "switch texts at the defaults", [] (Host& h) {
          std::string out;
          // Runs one step past each end. Switches -1 and 4 give empty texts, which leave the
          // leading "|" and the doubled one at the end.
          for (int n = -1; n <= 4; ++n)
              out += h.getSwitchText (n).toStdString() + "|";
          return out; },
      "|SONG LOCK: OFF|COLLIDE: BOUNCE|THROWING: ON|FOLLOW ADDS: DEFEND||" },
    { "getTutorialSteps", [] (Host& h) { return std::to_string (h.getTutorialSteps().size()); }, "9" },
    { "getDemoScript", [] (Host& h) {
          const auto script = h.getDemoScript();
          return std::to_string (script.steps.size()) + "|" + script.endTitle + "|" + script.endText; },
      "13|YOUR TURN|DOUBLE-CLICK TO DROP A TARGET." },
    { "getSampleRate before the first preparation", [] (Host& h) { return juce::String (h.getSampleRate()).toStdString(); }, "48000" },
    { "getTargetParameter", [] (Host& h) {
          // Targets count from 0 but the parameter ids count from 1, so target 1 with "db" is
          // "z2_db" and target 3 with "movenote" is "z4_movenote".
          auto* p = h.getTargetParameter (1, "db");
          return (p != nullptr ? p->paramID.toStdString() : "<null>") + " " + h.getTargetParameter (3, "movenote")->paramID.toStdString(); },
      "z2_db z4_movenote" },
    { "getTargetParameter without such a parameter", [] (Host& h) {
          // Seven pairs that have to give null: an unknown, an empty and an incomplete suffix on a
          // valid target, then target numbers outside 0 to 3. INT_MAX matters because adding one
          // to it for the id would overflow if the range were not checked first.
          std::string out;
          for (const auto& [target, suffix] : std::vector<std::pair<int, const char*>> {
                   { 0, "nope" }, { 0, "" }, { 4, "db" }, { -1, "db" }, { INT_MAX, "db" }, { INT_MIN, "focus" }, { 0, "eq_" } })
              out += h.getTargetParameter (target, suffix) == nullptr ? "0" : "1";
          return out; },
      "0000000" },
    { "getEqParameterId names no global parameter", [] (Host& h) {
          // The EQ id is a suffix that exists once per target: the tree has no parameter called
          // just "eq", while target 0 does have one.
          return std::to_string (h.getValueTreeState().getParameter (h.getEqParameterId()) == nullptr)
                 + std::to_string (h.getTargetParameter (0, h.getEqParameterId()) != nullptr); },
      "11" },
    { "missions of a new state", [] (Host& h) {
          // Mission indices run from 0 to 14 while their program numbers run from 1 to 15, so 15
          // is the first index that cannot be opened. A user mission would print "u" and break the
          // expected text. The -1 says that no listed mission is current.
          const auto missions = h.listMissions();
          std::string out = std::to_string (missions.size()) + "|";
          for (const auto& m : missions)
              out += m.isUser ? "u" : std::to_string (m.program) + " ";
          return out + "|" + std::to_string (h.getCurrentMissionIndex()) + "|" + std::to_string (h.isMissionModified()) + "|"
                 + std::to_string (h.openMission (-1)) + std::to_string (h.openMission (15)) + std::to_string (h.openMission (INT_MAX)); },
      "15|1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 |-1|0|000" },
};

// Carries no state of its own; the parameter is the table row.
class HostAnswers : public testing::TestWithParam<Answer>
{
};

TEST_P (HostAnswers, AreTheMachinesOwn)
{
    // JUCE's message manager is created before the processor, which makes this thread the message
    // thread.
    juce::MessageManager::getInstance();
    RavelStrikeProcessor processor;
    processor.setMissionsBase (juce::File()); // no user missions: a system without a folder
    EXPECT_EQ (GetParam().ask (processor), GetParam().expected) << GetParam().call;
}

// GoogleTest accepts only letters, digits and underscores in these names and requires each to be
// unique. Other characters become underscores and the row index is appended, so "getTypeName
// 0..18" in row 2 becomes "getTypeName_0__18_2".
INSTANTIATE_TEST_SUITE_P (EveryFixedAnswer, HostAnswers, testing::ValuesIn (kAnswers),
                          [] (const testing::TestParamInfo<Answer>& info) {
                              std::string name;
                              // The cast in the loop is needed because std::isalnum is undefined
                              // for a negative char.
                              for (const char* c = info.param.call; *c != 0; ++c)
                                  name += std::isalnum ((unsigned char) *c) ? *c : '_';
                              return name + "_" + std::to_string (info.index);
                          });

// Checks the sprite table from both sides: the entries in use against their exact image and box,
// then the number of entries that are completely blank.
TEST (HostFace, HoldsTheNineOverlaysInUseAndNothingElse)
{
    RavelStrikeProcessor processor;
    const auto* face = static_cast<Host&> (processor).getFaceLayout();
    ASSERT_NE (face, nullptr);
    EXPECT_EQ (face, static_cast<Host&> (processor).getFaceLayout()) << "one record, never changing";
    EXPECT_STREQ (face->caseImages[0], "qk_case_on_2x_jpg");
    EXPECT_STREQ (face->caseImages[1], "qk_case_on_1x_jpg");
    EXPECT_STREQ (face->caseImages[2], "qk_case_off_2x_jpg");
    EXPECT_STREQ (face->caseImages[3], "qk_case_off_1x_jpg");

    struct Sprite
    {
        // Index into the face's sprite table; the entries in use are scattered, not consecutive.
        int entry;
        const char* image;
        float x, y, w, h;
    };
    const Sprite used[] = { { 1, "qk_down_eq0_fol1_2x_png", 792, 253, 55, 74 },    { 9, "qk_fol_down_off_2x_png", 795, 251, 68, 67 },
                            { 40, "qk_fpress02_eq0_fol0_2x_png", 793, 253, 54, 45 }, { 41, "qk_fpress02_eq0_fol1_2x_png", 792, 253, 55, 74 },
                            { 48, "qk_fpress08_eq0_fol0_2x_png", 793, 253, 54, 45 }, { 49, "qk_fpress08_eq0_fol1_2x_png", 792, 253, 55, 74 },
                            { 56, "qk_fpress15_eq0_fol0_2x_png", 793, 253, 54, 45 }, { 57, "qk_fpress15_eq0_fol1_2x_png", 792, 253, 55, 74 },
                            { 68, "qk_burst_g_2x_png", 778, 260, 80, 80 } };
    std::set<int> inUse;
    for (const auto& s : used)
    {
        inUse.insert (s.entry);
        const auto& sprite = face->sprites[(std::size_t) s.entry];
        EXPECT_STREQ (sprite.image, s.image) << "entry " << s.entry;
        // Comparing the boxes as arrays checks all four numbers at once and prints both boxes on a
        // failure.
        const std::array<float, 4> box { sprite.x, sprite.y, sprite.w, sprite.h }, expected { s.x, s.y, s.w, s.h };
        EXPECT_EQ (box, expected) << "entry " << s.entry;
    }
    // An entry outside the used set counts as blank only with no image and an all-zero box, so a
    // stray image or a leftover coordinate lowers the count. Sixty blanks and nine used entries
    // make 69, which fits 68 being the highest entry used.
    int empty = 0;
    for (int entry = 0; entry < vantle::FaceLayout::spriteCount; ++entry)
    {
        const auto& sprite = face->sprites[(std::size_t) entry];
        if (inUse.count (entry) == 0 && sprite.image == nullptr && sprite.x == 0 && sprite.y == 0 && sprite.w == 0 && sprite.h == 0)
            ++empty;
    }
    EXPECT_EQ (empty, 60);
    // An all-zero area goes with the table above, where the EQ has no parameter of its own outside
    // the targets.
    EXPECT_EQ (face->eqButtonArea, (std::array<float, 4> { 0, 0, 0, 0 }));
    EXPECT_EQ (face->followButtonArea, (std::array<float, 4> { 797.5f, 263.75f, 40.0f, 42.5f }));
    EXPECT_EQ (face->frameMs, 24);
    EXPECT_EQ (face->burstHoldMs, 40);
    EXPECT_EQ (face->burstFadeMs, 260);
    EXPECT_FLOAT_EQ (face->burstPeak, 1.6f);
}

/// Counts the change gestures of one parameter and the value each one ended on.
struct GestureLog : juce::AudioProcessorParameter::Listener
{
    // Registers itself here and unregisters in the destructor, so the parameter has to outlive the
    // log. The tests ensure this by declaring the processor first.
    explicit GestureLog (juce::RangedAudioParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureLog() override { parameter.removeListener (this); }
    // A change counts as inside a gesture only between its start and its end. Comparing the two
    // counters shows whether any change was made without a gesture around it.
    void parameterValueChanged (int, float) override { changesInsideGestures += open ? 1 : 0; changes++; }
    void parameterGestureChanged (int, bool starting) override
    {
        open = starting;
        // The value is read when the gesture ends, so each entry is what the gesture settled on
        // and not a value passed on the way.
        if (!starting)
            endValues.push_back (readPlainValue());
    }
    float readPlainValue() const { return ravelstrike::readPlainValue (parameter); }

    juce::RangedAudioParameter& parameter;
    bool open = false;
    int changes = 0, changesInsideGestures = 0;
    std::vector<float> endValues;
};

// The collide switch has three states and wraps round: from the default 1 it goes to 2, then 0,
// then back to 1. Three changes, all inside gestures, with three end values mean one change per
// gesture.
TEST (HostSwitches, ToggleInsideOneGestureEachOnTheProcessorsOwnTree)
{
    juce::MessageManager::getInstance();
    RavelStrikeProcessor processor;
    Host& host = processor;

    GestureLog collide (*processor.parameters.getParameter ("collide"));
    ASSERT_EQ (collide.readPlainValue(), 1.0f) << "BOUNCE by default";
    for (int i = 0; i < 3; ++i)
        host.toggleSwitch (1);
    EXPECT_EQ (collide.endValues, (std::vector<float> { 2.0f, 0.0f, 1.0f }));
    EXPECT_EQ (collide.changes, 3);
    EXPECT_EQ (collide.changesInsideGestures, 3);

    // Describes a two-state switch; the off text belongs to the parameter value 0, whatever the
    // text itself says.
    struct Flip
    {
        int n;
        const char* id;
        const char* offText;
        const char* onText;
    };
    // "nothrow" is a negative, so its value 0 reads "THROWING: ON" and its value 1 reads
    // "THROWING: OFF".
    for (const auto& f : { Flip { 0, "songlock", "SONG LOCK: OFF", "SONG LOCK: ON" }, Flip { 2, "nothrow", "THROWING: ON", "THROWING: OFF" },
                           Flip { 3, "followatk", "FOLLOW ADDS: DEFEND", "FOLLOW ADDS: ATTACK" } })
    {
        GestureLog log (*processor.parameters.getParameter (f.id));
        EXPECT_EQ (host.getSwitchText (f.n), f.offText);
        host.toggleSwitch (f.n);
        EXPECT_EQ (host.getSwitchText (f.n), f.onText);
        host.toggleSwitch (f.n);
        EXPECT_EQ (host.getSwitchText (f.n), f.offText);
        // Two toggles return the parameter to 0, so each switch is back at its default before the
        // next one is tried.
        EXPECT_EQ (log.endValues, (std::vector<float> { 1.0f, 0.0f })) << f.id;
        EXPECT_EQ (log.changesInsideGestures, 2) << f.id;
    }

    // The whole tree is compared as XML, so a change to any parameter would show, not just to
    // those behind the switches. The numbers tried are the nearest ones outside 0 to 3 and the two
    // extremes of int.
    const auto before = processor.parameters.copyState().toXmlString();
    for (const int n : { -1, 4, INT_MIN, INT_MAX })
        host.toggleSwitch (n);
    EXPECT_EQ (processor.parameters.copyState().toXmlString(), before) << "a switch out of range changes nothing";
}

TEST (HostSwitches, TextsFollowTheirParameters)
{
    RavelStrikeProcessor processor;
    Host& host = processor;
    using processortest::setPlain;
    setPlain (processor, "collide", 2.0f);
    EXPECT_EQ (host.getSwitchText (1), "COLLIDE: EXPLODE");
    setPlain (processor, "collide", 0.0f);
    EXPECT_EQ (host.getSwitchText (1), "COLLIDE: OFF");
    setPlain (processor, "songlock", 1.0f);
    EXPECT_EQ (host.getSwitchText (0), "SONG LOCK: ON");

    // Follow takes throwing over, whatever "nothrow" says.
    setPlain (processor, "follow", 1.0f);
    // The loop ends with "nothrow" at 1, and the check after follow is switched off relies on
    // that: the text returns to the parameter's own "THROWING: OFF".
    for (const float nothrow : { 0.0f, 1.0f })
    {
        setPlain (processor, "nothrow", nothrow);
        EXPECT_EQ (host.getSwitchText (2), "THROWING: OFF (FOLLOW)");
    }
    setPlain (processor, "follow", 0.0f);
    EXPECT_EQ (host.getSwitchText (2), "THROWING: OFF");
}

// The request covers 0.3 seconds of samples at the current rate: 48000 gives 14400 and 44100 gives
// 13230. The odd rate 1234.5678 gives 370.37, which has to come out as the whole number 370.
TEST (HostAnalysis, RequestKeepsTheScopeFeedRunningForAThirdOfASecond)
{
    struct Case
    {
        double rate;
        std::int32_t samples;
    };
    for (const auto& c : { Case { 48000.0, 14400 }, Case { 44100.0, 13230 }, Case { 8000.0, 2400 }, Case { 1234.5678, 370 } })
    {
        auto processor = processortest::preparedProcessor (2, 512, c.rate);
        Host& host = *processor;
        EXPECT_EQ (host.getSampleRate(), c.rate);
        EXPECT_EQ (host.requestAnalysis(), c.samples) << c.rate;
        // The number returned is also the countdown stored in the scope feed, so the caller and
        // the audio side work from the same figure.
        EXPECT_EQ (processor->scopeFeed.activeSamples.load(), c.samples) << c.rate;
    }
    // With no rate set yet the host assumes 48000, the same value that getSampleRate gives in the
    // table.
    RavelStrikeProcessor unprepared;
    EXPECT_EQ (static_cast<Host&> (unprepared).requestAnalysis(), 14400) << "48 kHz before the first preparation";
}

// The view holds pointers into the processor's own feed, not copies. Whoever keeps a view sees new
// data without asking again, but must not use it after the processor is gone.
TEST (HostAnalysis, SpectrumViewPointsAtTheScopeFeed)
{
    auto processor = processortest::preparedProcessor();
    const auto view = static_cast<Host&> (*processor).getSpectrumView();
    auto& feed = processor->scopeFeed;
    EXPECT_EQ (view.ring, feed.ring.data());
    EXPECT_EQ (view.ringSize, 2048);
    EXPECT_EQ (view.writeIndex, &feed.writeIndex);
    EXPECT_EQ (view.written, &feed.written);
    EXPECT_EQ (view.residualDb, feed.residualDb.data());
    EXPECT_EQ (view.bandLevelDb, feed.bandLevelDb.data());
    EXPECT_EQ (view.targetAmountDb, feed.targetAmountDb.data());
    EXPECT_EQ (view.targetCount, 4);

    // With the analysis requested, blocks of audio reach the ring the view reads.
    static_cast<Host&> (*processor).requestAnalysis();
    processortest::run (*processor, 4);
    // The count equals the ring size, so the four blocks fill the ring exactly once. That is well
    // within the 14400 samples a request covers at 48 kHz.
    EXPECT_EQ (view.written->load(), 2048u);
    float largest = 0.0f;
    for (int i = 0; i < view.ringSize; ++i)
        largest = std::max (largest, std::abs (view.ring[i].load()));
    // The counters alone would also advance on silence; a clear peak shows that real signal was
    // written.
    EXPECT_GT (largest, 0.1f);
}

TEST (HostLiveValues, InputPeakAndDemoStoppedAreTakenOnce)
{
    auto processor = processortest::preparedProcessor (2, 64);
    Host& host = *processor;
    juce::AudioBuffer<float> block (2, 64);
    juce::MidiBuffer midi;
    block.clear();
    // The largest sample is negative and on the second channel, so the peak is right only if it
    // uses absolute values and looks at both channels. The smaller 0.5 on the first channel must
    // not win.
    block.setSample (1, 17, -0.75f);
    block.setSample (0, 3, 0.5f);
    processor->processBlock (block, midi);
    EXPECT_EQ (host.takeInputPeak(), 0.75f) << "the largest |sample| of the block";
    // Taking the peak resets it, so a second call with no block in between reads 0.
    EXPECT_EQ (host.takeInputPeak(), 0.0f);

    EXPECT_FALSE (host.takeDemoStopped());
    // The flag is set by hand so that the cancel has a playback to stop, without starting the
    // whole demo. The notice it raises is cleared by the first call that takes it.
    processor->demoActive = true;
    processor->cancelDemoPlayback();
    EXPECT_TRUE (host.takeDemoStopped());
    EXPECT_FALSE (host.takeDemoStopped());
}

// The three answers are -1 when the play head gives no position, 1 when playing and 0 when
// stopped. Each case runs a block first, because the state is picked up during processing and not
// when it is asked for.
TEST (HostLiveValues, TransportStateAsTheLastBlockSawIt)
{
    auto processor = processortest::preparedProcessor (2, 64);
    Host& host = *processor;
    processortest::TestPlayHead head;
    processor->setPlayHead (&head);
    for (const auto& [hasPosition, playing, expected] : std::vector<std::tuple<bool, bool, int>> {
             { false, false, -1 }, { true, true, 1 }, { true, false, 0 } })
    {
        head.hasPosition = hasPosition;
        head.playing = playing;
        head.ppq = 1.0;
        processortest::run (*processor, 1, 64);
        EXPECT_EQ (host.getTransportState(), expected) << hasPosition << playing;
    }
    // The processor keeps only a pointer to the play head, and the local head is destroyed before
    // the processor, so the pointer is cleared first.
    processor->setPlayHead (nullptr);
}

TEST (HostPower, BypassedReadsTheProcessorsOwnPower)
{
    RavelStrikeProcessor processor;
    Host& host = processor;
    EXPECT_FALSE (host.isBypassed());
    processortest::setPlain (processor, "bypass", 1.0f);
    EXPECT_TRUE (host.isBypassed());
    // The cast makes both sides the same base pointer type, so this checks that the host hands
    // back this very processor.
    EXPECT_EQ (&host.getProcessor(), static_cast<juce::AudioProcessor*> (&processor));
}

// The file name is preferred only for a user mission that has one. "My Song (2)" therefore wins
// over "MY SONG", "LOST" has no file and falls back to its name, and the "stale" file of a mission
// that is not the user's is ignored.
TEST (HostMissions, NamesOfTheCurrentMission)
{
    RavelStrikeProcessor processor;
    Host& host = processor;
    EXPECT_EQ (host.getMissionName(), "") << "a new, unnamed state";

    struct Case
    {
        const char* name;
        const char* file;
        bool user;
        const char* fileOrName;
    };
    for (const auto& c : { Case { "FATBIT", "", false, "FATBIT" }, Case { "MY SONG", "My Song (2)", true, "My Song (2)" },
                           Case { "LOST", "", true, "LOST" }, Case { "BUILT", "stale", false, "BUILT" } })
    {
        // Each case sets all three fields, so nothing from the previous case can affect the next.
        processor.changeMission ([&c] (ravelstrike::CurrentMission& m) {
            m.missionName = c.name;
            m.missionFile = c.file;
            m.missionIsUser = c.user;
        });
        EXPECT_EQ (host.getMissionName(), c.name);
        EXPECT_EQ (host.getMissionFileOrName(), c.fileOrName) << c.name;
    }
}
} // namespace
