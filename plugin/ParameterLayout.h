// The plug-in's one list of host parameters (19 global, 12 per target, in host order) and the
// name lists and number conversions that belong to its choice parameters.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstdint>

namespace ravelstrike {

inline constexpr int kParameterCount = 67;     ///< parameters the host sees
inline constexpr int kParameterVersionHint = 1; ///< version hint of every parameter id
inline constexpr int kTargetSlots = 4;          ///< targets "z1_" .. "z4_"
inline constexpr int kTargetTypeChoiceCount = 19; ///< choices of a target's "source"

/// One row of the per-target type numbering: a choice of a target's "source", the type it
/// selects (-1 for "Same as main"), the stage type a target of that type runs (-1 for none) and
/// the stored code of missions and the old target format (stage type + 1; 0 for "Same as main").
struct TargetTypeNumbering
{
    int choice;
    int type;
    int stageType;
    int storedCode;
};

/// The whole per-target type mapping, in choice order 0..18. Type 4 ("Fold") is a main type only.
inline constexpr std::array<TargetTypeNumbering, kTargetTypeChoiceCount> kTargetTypeNumbering { {
    { 0, -1, -1, 0 },
    { 1, 0, 0, 1 },     { 2, 1, 84, 85 },   { 3, 2, 3, 4 },     { 4, 3, 85, 86 },
    { 5, 5, 86, 87 },   { 6, 6, 87, 88 },   { 7, 7, 88, 89 },   { 8, 8, 89, 90 },
    { 9, 9, 80, 81 },   { 10, 10, 81, 82 }, { 11, 11, 82, 83 }, { 12, 12, 83, 84 },
    { 13, 13, 90, 91 }, { 14, 14, 91, 92 }, { 15, 15, 92, 93 }, { 16, 16, 93, 94 },
    { 17, 17, 94, 95 }, { 18, 18, 95, 96 },
} };

/// A new layout of the 67 parameters in host order; each call makes new parameter objects for
/// the caller to hand to one parameter tree. Message thread (allocates).
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

/// Adds one automatable float parameter (version hint 1) with a copy of `range`, a default in
/// plain units and a unit label; value texts are the framework's default for the range.
void makeFloatParameter (juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& id,
                         const juce::String& name, const juce::NormalisableRange<float>& range,
                         float defaultValue, const juce::String& label);

/// Sets `parameter` to a plain value, snapped to a legal value and normalised, notifying the host;
/// inside a change gesture of its own when `withGesture`. Message thread (or the thread the
/// caller changes parameters on).
void setPlainNotifying (juce::RangedAudioParameter& parameter, float plain, bool withGesture);

/// Plain value of `parameter` as the front end reads it: its normalised value clamped to 0..1,
/// converted and snapped to a legal value. Any thread.
float readPlainValue (const juce::RangedAudioParameter& parameter);

/// "z" + (targetIndex + 1) + "_" + suffix. An index outside 0..3 gives an id no tree holds, so
/// a lookup with it finds nothing rather than another target's parameter.
juce::String targetParameterId (int targetIndex, const juce::String& suffix);

/// The 19 type names "Warm" .. "Quake" in type order (the choices of "source"). Built once on
/// first use (thread-safe), kept until the module unloads.
const juce::StringArray& typeNames();

/// "Gentle", "Normal" or "Brutal"; the index is clamped to 0..2.
juce::String characterNames (int index);

/// The 19 choices of a target's "source": "Same as main", then the type names without "Fold".
juce::StringArray targetTypeChoices();

/// Type of a target choice 1..18; -1 for a choice below 1 ("Same as main"), -2 above 18.
int targetChoiceToType (int choice) noexcept;

/// Choice of a type 0..3 or 5..18; -1 for type 4 and for any value outside 0..18.
int targetTypeToChoice (int type) noexcept;

/// Type of an index into the per-target list without "Same as main" (clamped to 0..17).
int targetListIndexToType (int index) noexcept;

/// Stage type a target of `type` runs; -1 for type 4 and outside 0..18.
int targetStageTypeOf (int type) noexcept;

/// The 18 target stage types in choice order 1..18.
const std::array<int, kTargetTypeChoiceCount - 1>& targetStageTypes() noexcept;

/// The choice 1..18 whose stored code equals `code` (first match); 0 when none does.
int choiceForTargetCode (int code) noexcept;

/// Stored code of a choice 1..18; 0 for any other value.
int targetCodeForChoice (int choice) noexcept;

/// The zone code of each target choice 0..18 as the snapshot hands it to the engine: 0 for
/// "Same as main", else the choice's target stage type + 1. Any thread; constant.
const std::array<std::int32_t, kTargetTypeChoiceCount>& targetZoneCodes() noexcept;

/// A range from `start` to `end` (both above 0) with the log mapping v = start·(end/start)^x;
/// snapping clamps to the range. Single precision throughout.
juce::NormalisableRange<float> makeLogRange (float start, float end);

} // namespace ravelstrike
