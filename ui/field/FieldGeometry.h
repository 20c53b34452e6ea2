// The field's axes, the checks a value passes before it becomes a whole dot, and the small line
// and sign helpers that the field's drawing files share.
#pragma once

#include "motion/TargetBox.h"
#include "screen/ScreenRaster.h"

#include <cmath>

namespace rsface {

/// Largest distance from the raster, in dots, that a drawn coordinate may have: far enough for any
/// real box or particle, small enough that a whole-dot conversion and a walk along it stay cheap.
constexpr double kCoordinateLimit = 1.0e4;

/// True when v is finite and within kCoordinateLimit of the origin.
inline bool isCoordinate(double v) noexcept
{
    return std::isfinite(v) && std::fabs(v) <= kCoordinateLimit;
}

/// Dot column of a frequency on the field's axis (the target box's own axis).
inline double fieldX(double frequencyHz) noexcept
{
    return targetBox(0, frequencyHz, 1.0, 0.0).centreX;
}

/// Dot row of a width or gain on the field's gain axis (the sign is ignored).
inline double fieldY(double gainDb) noexcept
{
    return targetBox(0, 1000.0, 1.0, gainDb).centreY;
}

/// v clamped to 0..1, 0 when v is not finite.
inline double unitClamp(double v) noexcept
{
    return std::isfinite(v) ? (v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v)) : 0.0;
}

/// floor(v) as a dot (saturating far outside the raster for a wild value).
inline int floorDot(double v) noexcept
{
    return vantle::floorToDot(v);
}

/// v rounded to the nearest dot, halves away from zero (saturating as floorDot).
inline int roundDot(double v) noexcept
{
    return vantle::roundToDot(v);
}

/// v truncated toward zero as a dot; a value that is not a coordinate lands far outside.
inline int truncDot(double v) noexcept
{
    return isCoordinate(v) ? static_cast<int>(v) : vantle::floorToDot(-2.0 * kCoordinateLimit);
}

/// One dot: the coloured rule with colour (three floats), the max rule without.
inline void plotIn(vantle::ScreenRaster& r, int x, int y, float level, const float* colour) noexcept
{
    if (colour != nullptr)
        r.plotColoured(x, y, level, colour);
    else
        r.plot(x, y, level);
}

/// A solid line: the coloured rule with colour (three floats), the max rule without.
inline void solidLine(vantle::ScreenRaster& r, int x0, int y0, int x1, int y1, float level,
                      const float* colour = nullptr) noexcept
{
    r.drawDashedLine(x0, y0, x1, y1, level, 0, colour);
}

/// A plus sign with arms of arm dots around (x, y), coloured or max rule as solidLine.
inline void plusSign(vantle::ScreenRaster& r, int x, int y, int arm, float level, const float* colour = nullptr) noexcept
{
    solidLine(r, x - arm, y, x + arm, y, level, colour);
    solidLine(r, x, y - arm, x, y + arm, level, colour);
}

} // namespace rsface
