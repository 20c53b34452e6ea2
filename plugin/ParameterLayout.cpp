// The parameter layout in host order, its range mappings and the per-target type conversions.
#include "ParameterLayout.h"

#include "motion/MotionState.h"
#include "motion/TargetMotion.h"

#include <algorithm>
#include <cmath>

namespace ravelstrike {

namespace {

using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

/// v clamped to start..end the way every custom mapping snaps: below start gives start, any other
/// value the smaller of v and end.
float snapToRange (float start, float end, float v) noexcept
{
    return v < start ? start : (end < v ? end : v);
}

/// Linear with plain values on a 0.0001 grid (halves away from zero), as "drive" needs them.
juce::NormalisableRange<float> quantisedLinearRange (float start, float end)
{
    // Only the way from normalised to plain rounds to the grid; the way back is purely linear, and
    // snapping clamps without rounding. For "drive" (-30 to 48), 0.5 gives 78 × 0.5 - 30 = 9 dB.
    return { start, end,
             [] (float s, float e, float x) {
                 return static_cast<float> (std::lround (((e - s) * x + s) * 10000.0f)) / 10000.0f;
             },
             [] (float s, float e, float v) { return (v - s) / (e - s); },
             snapToRange };
}

/// The framework's skewed range whose plain value at normalised 0.5 is `centre`.
juce::NormalisableRange<float> centreSkewRange (float start, float end, float centre)
{
    juce::NormalisableRange<float> range (start, end);
    // The skew follows from where the centre lies in the range: for 0.05 to 20 with centre 1 it is
    // log (0.5) / log (0.95 / 19.95), about 0.23, which gives the low rates more of the control's
    // travel.
    range.setSkewForCentre (centre);
    return range;
}

juce::ParameterID parameterId (const juce::String& id)
{
    return { id, kParameterVersionHint };
}

void addChoice (Layout& layout, const juce::String& id, const juce::String& name, const juce::StringArray& choices, int defaultIndex)
{
    layout.add (std::make_unique<juce::AudioParameterChoice> (parameterId (id), name, choices, defaultIndex));
}

// Parameters are automatable unless the caller says otherwise; "nothrow", "followatk" and the
// targets' "on" switches pass false.
void addBool (Layout& layout, const juce::String& id, const juce::String& name, bool defaultValue, bool automatable = true)
{
    layout.add (std::make_unique<juce::AudioParameterBool> (parameterId (id), name, defaultValue,
                                                            juce::AudioParameterBoolAttributes().withAutomatable (automatable)));
}

juce::String targetName (int target, const juce::String& what)
{
    return "Target " + juce::String (target + 1) + " " + what;
}

// The position in this list is the value of "movenote", which updateTargetMotion uses as an index
// into noteBeats, so both tables must keep the same order.
juce::StringArray moveNoteNames()
{
    juce::StringArray names;
    for (const char* name : MotionTables::noteNames)
        names.add (name);
    return names;
}

} // namespace

void makeFloatParameter (Layout& layout, const juce::String& id, const juce::String& name,
                         const juce::NormalisableRange<float>& range, float defaultValue, const juce::String& label)
{
    layout.add (std::make_unique<juce::AudioParameterFloat> (parameterId (id), name, range, defaultValue,
                                                             juce::AudioParameterFloatAttributes().withLabel (label)));
}

// The order of the add calls is the order the host sees, so moving a line renumbers parameters for
// hosts that address them by index. Ids, ranges and choice orders matter likewise, as saved values
// and the bindings depend on them.
Layout createParameterLayout()
{
    static constexpr std::array<float, kTargetSlots> focusDefaults { 1000.0f, 120.0f, 3000.0f, 8000.0f };
    static constexpr std::array<float, kTargetSlots> widthDefaults { 2.0f, 1.5f, 1.5f, 1.5f };
    const auto focusRange = makeLogRange (40.0f, 12000.0f);
    const auto widthRange = centreSkewRange (0.25f, 6.0f, 1.5f);
    const auto rateRange = centreSkewRange (0.05f, 20.0f, 1.0f);
    const juce::NormalisableRange<float> targetDbRange (-30.0f, 30.0f), percentRange (0.0f, 100.0f);
    const auto targetTypes = targetTypeChoices();
    const auto noteNames = moveNoteNames();
    const auto id = [] (int t, const char* suffix) { return targetParameterId (t, suffix); };

    Layout layout;
    makeFloatParameter (layout, "drive", "Drive", quantisedLinearRange (-30.0f, 48.0f), 12.0f, "dB");
    addChoice (layout, "source", "Type", typeNames(), 0);
    addChoice (layout, "character", "Character", { characterNames (0), characterNames (1), characterNames (2) }, 1);
    addChoice (layout, "oversample", "Oversample", { "4x", "Off" }, 0);
    addBool (layout, "bypass", "Power", false);
    for (int t = 0; t < kTargetSlots; ++t)
    {
        const auto k = static_cast<std::size_t> (t);
        makeFloatParameter (layout, id (t, "focus"), targetName (t, "Focus"), focusRange, focusDefaults[k], "Hz");
        makeFloatParameter (layout, id (t, "width"), targetName (t, "Width"), widthRange, widthDefaults[k], "oct");
        makeFloatParameter (layout, id (t, "db"), targetName (t, "Attack / Defend"), targetDbRange, 0.0f, "dB");
        // This list lacks "Fold", so the same number means a different type here than in the
        // global "source" from choice 5 on, shifted by one below that.
        addChoice (layout, id (t, "source"), targetName (t, "Type"), targetTypes, 0);
    }
    addBool (layout, "autolevel", "Auto Level", true);
    makeFloatParameter (layout, "output", "Output", juce::NormalisableRange<float> (-24.0f, 24.0f), 0.0f, "dB");
    makeFloatParameter (layout, "mix", "Mix", percentRange, 100.0f, "%");
    addChoice (layout, "stereo", "Stereo", { "Stereo", "Mid", "Side" }, 0);
    addBool (layout, "cabauto", "Cab Auto", true);
    makeFloatParameter (layout, "cab", "Cab", percentRange, 100.0f, "%");
    // The per-target switches have loops of their own so that one suffix's four parameters stand
    // together in host order; merging the loops would change that order.
    for (int t = 0; t < kTargetSlots; ++t)
        addChoice (layout, id (t, "shape"), targetName (t, "Shape"), { "Bell", "Low Shelf", "High Shelf" }, 0);
    addBool (layout, "limit", "Limit", false);
    addChoice (layout, "friction", "Friction", { "Sticky", "Floaty", "Forever" }, 1);
    addBool (layout, "motionpause", "Motion Paused", false);
    addBool (layout, "songlock", "Song Lock", false);
    addChoice (layout, "collide", "Collide", { "Off", "Bounce", "Explode" }, 1);
    addBool (layout, "follow", "Follow", false);
    for (int t = 0; t < kTargetSlots; ++t)
        addBool (layout, id (t, "nofollow"), targetName (t, "Don't Follow"), false);
    for (int t = 0; t < kTargetSlots; ++t)
        addBool (layout, id (t, "eq"), targetName (t, "EQ"), false);
    addBool (layout, "nothrow", "Throwing Off", false, false);
    addBool (layout, "followatk", "Follow Adds Attack", false, false);
    for (int t = 0; t < kTargetSlots; ++t)
        addBool (layout, id (t, "on"), targetName (t, "On"), true, false);
    for (int t = 0; t < kTargetSlots; ++t)
    {
        makeFloatParameter (layout, id (t, "movedepth"), targetName (t, "Move Depth"), percentRange, 50.0f, "%");
        makeFloatParameter (layout, id (t, "moverate"), targetName (t, "Move Rate"), rateRange, 0.4f, "Hz");
        addBool (layout, id (t, "movesync"), targetName (t, "Move Sync"), true);
        // The default is searched for by its length of 4 beats, so it follows the note table if
        // entries move.
        addChoice (layout, id (t, "movenote"), targetName (t, "Move Note"), noteNames, TargetMotion::nearestNoteDivision (4.0));
    }
    return layout;
}

// The gesture calls must enclose the change as a pair, so a caller with a gesture already open
// passes false.
void setPlainNotifying (juce::RangedAudioParameter& parameter, float plain, bool withGesture)
{
    const auto& range = parameter.getNormalisableRange();
    if (withGesture)
        parameter.beginChangeGesture();
    // Snapping comes before normalising because the log range cannot convert 0 or a negative
    // value. A focus of 0 Hz first becomes 40 and then normalises to 0; a target gain of 40 dB
    // becomes 30 and then 1.
    parameter.setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (plain)));
    if (withGesture)
        parameter.endChangeGesture();
}

float readPlainValue (const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    // The clamp keeps the custom mappings within their ends, and the final snap catches what
    // rounding in the power function may push just past them.
    return range.snapToLegalValue (range.convertFrom0to1 (std::clamp (parameter.getValue(), 0.0f, 1.0f)));
}

juce::String targetParameterId (int targetIndex, const juce::String& suffix)
{
    return "z" + juce::String (targetIndex + 1) + "_" + suffix;
}

const juce::StringArray& typeNames()
{
    // A name's position is its type number, so kTargetTypeNumbering and the conversions below rely
    // on this order, above all on "Fold" standing at 4.
    static const juce::StringArray names { "Warm", "Hot", "Fuzz", "Punch", "Fold", "Diode", "Crush",
                                           "Blown", "Octave", "Clean", "Chime", "Stack", "Lead", "Smash",
                                           "Smear", "Choke", "Ghost", "Swarm", "Quake" };
    return names;
}

juce::String characterNames (int index)
{
    static constexpr std::array<const char*, 3> names { "Gentle", "Normal", "Brutal" };
    return names[static_cast<std::size_t> (juce::jlimit (0, 2, index))];
}

juce::StringArray targetTypeChoices()
{
    juce::StringArray choices { "Same as main" };
    // Skips "Fold" at index 4: choice 4 takes name 3, "Punch", and choice 5 takes name 5, "Diode".
    // From there on choice and type number are equal.
    for (int p = 1; p < kTargetTypeChoiceCount; ++p)
        choices.add (typeNames()[p <= 4 ? p - 1 : p]);
    return choices;
}

int targetChoiceToType (int choice) noexcept
{
    // Two different negatives let a caller tell "Same as main" from a number beyond the list; both
    // are caught before the table is indexed.
    if (choice < 1)
        return -1;
    if (choice >= kTargetTypeChoiceCount)
        return -2;
    return kTargetTypeNumbering[static_cast<std::size_t> (choice)].type;
}

int targetTypeToChoice (int type) noexcept
{
    if (type < 0 || type > 18 || type == 4)
        return -1;
    // Inverse of targetChoiceToType for the types a target can have: type 3 gives choice 4 and
    // type 5 gives choice 5, so no type maps onto another's choice.
    return type < 4 ? type + 1 : type;
}

int targetListIndexToType (int index) noexcept
{
    // The index counts from 0 without "Same as main", so it is one less than the choice: index 3
    // is type 3, index 4 is type 5 and index 17 is type 18.
    const int i = juce::jlimit (0, kTargetTypeChoiceCount - 2, index);
    return i < 4 ? i : i + 1;
}

int targetStageTypeOf (int type) noexcept
{
    const int choice = targetTypeToChoice (type);
    // The -1 must be caught before the cast, or it would become a huge index. Type 1 goes by way
    // of choice 2 to stage type 84.
    return choice < 0 ? -1 : kTargetTypeNumbering[static_cast<std::size_t> (choice)].stageType;
}

const std::array<int, kTargetTypeChoiceCount - 1>& targetStageTypes() noexcept
{
    // Built at compile time from the numbering table, so a call does no work beyond returning a
    // reference. Entry i belongs to choice i + 1, as the row of "Same as main" is left out.
    static constexpr auto stageTypes = [] {
        std::array<int, kTargetTypeChoiceCount - 1> list {};
        for (std::size_t i = 0; i < list.size(); ++i)
            list[i] = kTargetTypeNumbering[i + 1].stageType;
        return list;
    }();
    return stageTypes;
}

int choiceForTargetCode (int code) noexcept
{
    // Row 0 is skipped because its code 0 gives the same result as no match. A caller therefore
    // cannot tell an unknown code from "Same as main"; code 85 gives choice 2.
    for (int choice = 1; choice < kTargetTypeChoiceCount; ++choice)
        if (kTargetTypeNumbering[static_cast<std::size_t> (choice)].storedCode == code)
            return choice;
    return 0;
}

int targetCodeForChoice (int choice) noexcept
{
    if (choice < 1 || choice >= kTargetTypeChoiceCount)
        return 0;
    return kTargetTypeNumbering[static_cast<std::size_t> (choice)].storedCode;
}

const std::array<std::int32_t, kTargetTypeChoiceCount>& targetZoneCodes() noexcept
{
    // Also a compile-time constant, so the audio thread's snapshot can read it without a first-use
    // lock.
    static constexpr auto codes = [] {
        std::array<std::int32_t, kTargetTypeChoiceCount> list {};
        // Entry 0 keeps the 0 it was initialised with. The added 1 keeps choice 1, whose stage
        // type is 0, distinct from it. The results equal the table's stored codes, which must stay
        // true if a row is added.
        for (std::size_t i = 1; i < list.size(); ++i)
            list[i] = kTargetTypeNumbering[i].stageType + 1;
        return list;
    }();
    return codes;
}

juce::NormalisableRange<float> makeLogRange (float start, float end)
{
    // Equal steps of x multiply the value by equal factors: for 40 to 12000, x = 0.5 gives 40 ×
    // √300, about 693 Hz. The second function is the exact inverse, and both divide by start, so
    // it must not be 0.
    return { start, end,
             [] (float s, float e, float x) { return s * std::pow (e / s, x); },
             [] (float s, float e, float v) { return std::log (v / s) / std::log (e / s); },
             snapToRange };
}

} // namespace ravelstrike
