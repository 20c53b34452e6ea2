// Per-type level correction over drive, 17 points at 0, 3, ..., 48 dB, for the types whose stages
// run in target bands and chains: constant data compiled into the program.
#pragma once

namespace ravelstrike {

/// Number of points of a character level correction table (drive 0..48 dB in 3 dB steps).
constexpr int kCharacterCorrectionPoints = 17;

/// The level correction table in dB of a type (0..18), or nullptr for a type without one (only
/// HOT, PUNCH, FOLD, DIODE, CRUSH, BLOWN and OCTAVE have one). Read-only; any thread.
const float* characterLevelCorrectionTable(int type) noexcept;

} // namespace ravelstrike
