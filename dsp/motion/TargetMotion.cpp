// TargetMotion's table lookups; the moves live in TargetMotionMoves.cpp.
#include "motion/TargetMotion.h"

#include <algorithm>
#include <cmath>

double TargetMotion::legacyMovePeriodBeats(int legacyRate, double tempoBpm) noexcept
{
    if (legacyRate >= MotionTables::legacyRateCount - 1)
        return tempoBpm * 2.5 / 60.0;
    return MotionTables::legacyRatePeriods[static_cast<std::size_t>(std::max(legacyRate, 0))];
}

double TargetMotion::legacyDepthValue(int legacyDepth) noexcept
{
    const int i = std::clamp(legacyDepth, 0, 2);
    return i == 0 ? 0.25 : (i == 1 ? 0.5 : 1.0);
}

int TargetMotion::nearestNoteDivision(double beats) noexcept
{
    int best = 0;
    double bestDistance = std::fabs(beats - MotionTables::noteBeats[0]);
    for (int i = 1; i < MotionTables::noteCount; ++i)
    {
        const double d = std::fabs(beats - MotionTables::noteBeats[static_cast<std::size_t>(i)]);
        if (d < bestDistance)
        {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}
