// Index conversion for the analysis: band and bin positions arrive as doubles that may be huge or
// NaN, so they are clamped before the cast.
#pragma once

namespace ravelstrike {

/// v clamped to lo..hi and truncated; NaN gives lo.
inline int clampedIndex(double v, int lo, int hi) noexcept
{
    if (!(v >= lo))
        return lo;
    if (v > hi)
        return hi;
    return static_cast<int>(v);
}

} // namespace ravelstrike
