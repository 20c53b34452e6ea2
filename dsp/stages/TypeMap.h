// The map from the 19 user-facing types ("Warm" .. "Quake") to the stage type that represents
// each; the numbering is shared by the chain, the lane bank, the level tables and saved states.
#pragma once

namespace kerv::ravelstrike {

/// Number of user-facing types.
inline constexpr int kTypeCount = 19;

/// The stage type (0..95) of a type; the type is clamped to 0..18. "Diode" (5) is the measured
/// curve named "Half 2". Any thread; never allocates (the table is built while the program loads).
int characterStageType(int type) noexcept;

} // namespace kerv::ravelstrike
