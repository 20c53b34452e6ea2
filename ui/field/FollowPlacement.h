// Where follow puts new targets when it is switched on: the present peaks of the follow report,
// widest first, each on the lowest free slot unless a target or an earlier placement already
// covers it. Pure arithmetic; the scene writes the placements out.
#pragma once

#include "field/ZoneModel.h"
#include "motion/FollowReport.h"

#include <array>
#include <cstdint>

namespace rsface {

/// One new target.
struct FollowPlacement
{
    int slot = -1;
    double frequencyHz = 1000.0; ///< 40..12000
    double gainDb = 0.0;         ///< ±4..18, the sign of the attack sign
    std::uint32_t trackId = 0;   ///< the peak's track, to bind the target to
};

/// The placements of one switch-on.
struct FollowPlan
{
    std::array<FollowPlacement, 4> placements {};
    int count = 0;
    bool full = false; ///< an uncovered peak found no free slot
};

/// The peaks of `report` that count: of its first min(track count, 4) tracks those with presence
/// ≥ 0.3, a frequency above 0, the seen flag, and finite values.
int followCandidateCount(const ravelstrike::FollowReport& report) noexcept;

/// The plan for `report` with the field's `targets` (present when their gain is not 0) and the
/// sign (+1 attack, −1 defend): candidates widest first (ties keep report order); a candidate is
/// skipped within half an octave of a present target or an earlier placement, or when a present
/// target is bound to its track (the report's bound ids); otherwise it takes the lowest free slot
/// at its frequency held to 40..12000 Hz with the gain clamp(width, 4, 18) · sign. The plan stops
/// with `full` at the first candidate without a free slot.
FollowPlan planFollowPlacement(const ravelstrike::FollowReport& report,
                               const std::array<ZoneTarget, ZoneModel::kZones>& targets, int sign) noexcept;

} // namespace rsface
