// Follow placement's plan (see FollowPlacement.h).
#include "field/FollowPlacement.h"

#include <algorithm>
#include <cmath>

namespace rsface {
namespace {

// Turns a follow report into at most four new targets. Usable peaks are copied into a fixed array
// and sorted by width, then each is tested against the present targets and the placements already
// planned before it claims a slot. The plan is only returned; neither the report nor the targets
// are changed, so the caller has to apply it.
struct Candidate
{
    std::uint32_t id = 0;
    double hz = 0.0;
    double width = 0.0;
};

int shownTracks(const ravelstrike::FollowReport& report) noexcept
{
    // The clamp keeps every track index inside the plan's and the candidates' four entries,
    // whatever count the report carries.
    return std::clamp(static_cast<int>(report.trackCount), 0, 4);
}

bool isCandidate(const ravelstrike::FollowReport& report, int t) noexcept
{
    const auto k = static_cast<std::size_t>(t);
    const float hz = report.trackHz[k], width = report.trackWidth[k], presence = report.trackPresence[k];
    return std::isfinite(hz) && std::isfinite(width) && std::isfinite(presence) && presence >= 0.3f && hz > 0.0f
           && report.trackSeen[k];
}

bool withinHalfOctave(double a, double b) noexcept
{
    // The absolute log ratio makes the order of a and b irrelevant: 1000 and 1400 Hz are 0.485
    // octaves apart and match, 1000 and 1420 Hz are 0.506 apart and do not. Both must be above 0.
    return std::fabs(std::log2(a / b)) < 0.5;
}

} // namespace

int followCandidateCount(const ravelstrike::FollowReport& report) noexcept
{
    int n = 0;
    for (int t = 0; t < shownTracks(report); ++t)
        n += isCandidate(report, t) ? 1 : 0;
    return n;
}

FollowPlan planFollowPlacement(const ravelstrike::FollowReport& report,
                               const std::array<ZoneTarget, ZoneModel::kZones>& targets, int sign) noexcept
{
    std::array<Candidate, 4> candidates {};
    int n = 0;
    for (int t = 0; t < shownTracks(report); ++t)
        if (isCandidate(report, t))
        {
            const auto k = static_cast<std::size_t>(t);
            candidates[static_cast<std::size_t>(n++)] = { static_cast<std::uint32_t>(report.trackId[k]), report.trackHz[k],
                                                          report.trackWidth[k] };
        }
    // Width order decides who gets the slots when they run short.
    std::stable_sort(candidates.begin(), candidates.begin() + n,
                     [](const Candidate& a, const Candidate& b) { return a.width > b.width; });

    std::array<bool, ZoneModel::kZones> taken {};
    for (std::size_t i = 0; i < taken.size(); ++i)
        taken[i] = targets[i].isPresent();

    FollowPlan plan;
    const double s = sign < 0 ? -1.0 : 1.0;
    for (int c = 0; c < n; ++c)
    {
        const Candidate& cand = candidates[static_cast<std::size_t>(c)];
        bool covered = false;
        for (std::size_t i = 0; i < targets.size() && !covered; ++i)
        {
            if (!targets[i].isPresent())
                continue;
            const double f = targets[i].frequencyHz;
            // Id 0 never matches a binding, so such a peak is covered by frequency alone.
            covered = (std::isfinite(f) && f > 0.0 && withinHalfOctave(f, cand.hz))
                      || (cand.id != 0 && static_cast<std::uint32_t>(report.boundTrackId[i]) == cand.id);
        }
        // Earlier placements are compared at their clamped frequency: a 20 Hz peak placed at 40 Hz
        // also covers one at 30 Hz.
        for (int p = 0; p < plan.count && !covered; ++p)
            covered = withinHalfOctave(plan.placements[static_cast<std::size_t>(p)].frequencyHz, cand.hz);
        if (covered)
            continue;
        int slot = 0;
        while (slot < ZoneModel::kZones && taken[static_cast<std::size_t>(slot)])
            ++slot;
        if (slot == ZoneModel::kZones)
        {
            // Reached only by an uncovered peak, so full slots alone do not set this.
            plan.full = true;
            break;
        }
        taken[static_cast<std::size_t>(slot)] = true;
        FollowPlacement& out = plan.placements[static_cast<std::size_t>(plan.count++)];
        out.slot = slot;
        out.frequencyHz = std::clamp(cand.hz, 40.0, 12000.0);
        // The floor of 4 keeps the gain away from 0, which would mean an absent target: width 2.5
        // with sign -1 gives -4 dB.
        out.gainDb = std::clamp(cand.width, 4.0, 18.0) * s;
        out.trackId = cand.id;
    }
    return plan;
}

} // namespace rsface
