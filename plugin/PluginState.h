// The saved state's records and texts: the current mission with its reference, the mission label,
// plain values made safe, the reference's two token texts and the unwrapping of a saved state.
// The processor's state reader and writer (PluginState.cpp) are built from these.
#pragma once

#include "engine/EngineSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstdint>
#include <memory>

namespace ravelstrike {

inline constexpr int kProgramCount = 16;     ///< the empty mission and the 15 built-in ones
inline constexpr int kTargetListVersion = 2; ///< the target list version this system writes

/// One target's motion settings as missions store them.
struct MissionMove
{
    std::int32_t move = 0;  ///< 0 none, 1..4 the move types
    std::int32_t rate = 4;  ///< legacy rate index 0..7, 7 free
    std::int32_t depth = 1; ///< legacy depth index 0..2

    bool operator== (const MissionMove& o) const noexcept { return move == o.move && rate == o.rate && depth == o.depth; }
    bool operator!= (const MissionMove& o) const noexcept { return !(*this == o); }
};

/// Per target 1..4 the plain values of "movedepth", "moverate", "movesync" and "movenote".
using MoveControls = std::array<std::array<float, 4>, 4>;

/// The settings as they were when the current mission was opened, saved or restored; the
/// mission-modified test compares against it.
struct MissionReference
{
    bool valid = false;              ///< a reference exists
    EngineSettings settings {};      ///< as `snapshotParameters` gives it
    MoveControls moveControls {};    ///< the 16 move-control plain values, target-major
    std::int32_t collide = 1;        ///< "collide" rounded
    std::array<MissionMove, 4> motion {};
    bool motionValid = false;        ///< `motion` holds a reference
    bool motionMatched = false;      ///< the reference motion has been seen running since it was taken
};

/// The current mission: what a state, a program or a mission file last made current.
struct CurrentMission
{
    std::int32_t currentProgram = 0;  ///< 1..15 a built-in mission; 0 the empty mission or a user mission
    juce::String missionName;         ///< display label (upper case, at most 9 characters); empty for none
    juce::String missionFile;         ///< a user mission's file base name; empty otherwise
    bool missionIsUser = false;       ///< the mission is a user mission file
    std::array<MissionMove, 4> missionMotion {}; ///< the motion settings the mission applied
    MissionReference reference;
};

/// The display label of a mission name: upper-cased and trimmed, its words (split at blanks)
/// joined by single blanks while the label stays within 9 characters; when not even the first word
/// fits, its first 8 characters and ".". Any thread.
juce::String normaliseMissionName (const juce::String& name);

/// A parameter's default in plain units, snapped to a legal value. Any thread.
float defaultPlainValue (const juce::RangedAudioParameter& parameter);

/// A plain value read from outside, made safe for `parameter`: the value itself (not snapped) when
/// it is finite and within the parameter's range widened by 1e-6 at both ends, else the parameter's
/// default in plain units. Any thread.
float sanitisePlainValue (const juce::RangedAudioParameter& parameter, double plain);

/// Sets `attribute` of `element` to a plain value as the framework writes a double, or, where the
/// host's locale makes that text unreadable (the framework writes "0,5" under a decimal-comma
/// locale), as the shortest text that reads back to the same single-precision value. Any thread.
void setPlainValueAttribute (juce::XmlElement& element, const juce::Identifier& attribute, float plain);

/// Reads a whole text as a decimal number: blanks around it, an optional sign, the C locale's
/// decimal forms ("12.5", "1e-05", "inf", "nan"). False when the text is anything else, or a
/// magnitude beyond the doubles.
bool readDecimal (const juce::String& text, double& out) noexcept;

/// Reads a whole text as a decimal integer (blanks around it, an optional sign) that fits in 32
/// bits. False when the text is anything else.
bool readInteger (const juce::String& text, std::int32_t& out) noexcept;

/// The "missionRef" text of a reference: 39 tokens, or 51 when `motionValid`, separated by single
/// blanks; decimals read back to the same single-precision value, in every locale.
juce::String writeMissionReferenceText (const MissionReference& reference);

/// Reads a "missionRef" text into `reference` (fields the text does not reach keep their values;
/// a state of target list version below 2 has its zone codes migrated) and returns true. False,
/// leaving `reference` untouched, for fewer than 21 tokens or a token that is not a number, not
/// finite, or outside its field's range (the ranges of `tree`'s parameters). Message or state
/// thread (may build the legacy target list).
bool readMissionReferenceText (const juce::String& text, int targetListVersion,
                               const juce::AudioProcessorValueTreeState& tree, MissionReference& reference);

/// The "missionMoveControls" text: the 16 values, each with exactly 9 decimals and a blank after it.
juce::String writeMoveControlsText (const MoveControls& controls);

/// Reads the first 16 tokens of a "missionMoveControls" text into `controls` and returns true.
/// False, leaving `controls` untouched, for fewer than 16 tokens or one that is not a finite number
/// within its parameter's range in `tree`.
bool readMoveControlsText (const juce::String& text, const juce::AudioProcessorValueTreeState& tree,
                           MoveControls& controls);

/// Rewrites the "value" of each "z<N>_movenote" child of a state as a whole number
/// (rounded, halves away from zero; "0" where it has none), as states store the note choice.
void writeMoveNotesAsIntegers (juce::XmlElement& state);

/// The XML of a saved state: more than 8 bytes, the magic "VC2!", a length above 0 (a signed 32-bit
/// field); the text is that many bytes after the first 8 (at most the bytes present, up to a NUL),
/// must pass `isSafeOutsideXml`, parse and have the root `rootTag`, with no element of more than 53
/// attributes (room for the 11 the writer sets) and no "base64:" attribute name. Null otherwise.
/// Any thread.
std::unique_ptr<juce::XmlElement> unwrapSavedState (const void* data, int sizeInBytes, const juce::Identifier& rootTag);

} // namespace ravelstrike
