// The drive chain's target gains and its level estimation: how much the main shaping's output
// rises for a rise of its input, cached per slot, and the correction table look-up it reads.
#include "engine/DriveChain.h"

#include <algorithm>
#include <cmath>

namespace ravelstrike {

// Converts target settings and the present drive into dB figures for the drive chain. An estimate
// first checks its cache slot; on a miss it takes the difference between two points of the main
// path's compensation curve, extended in straight lines past both ends. That curve is the level of
// the selected lane, or else of the stage, plus the interpolated correction. Defending targets
// then pull the estimate towards the full rise. The glided targets, drive and lane selection must
// be current beforehand.
Stage* DriveChain::stageAt(int type) const noexcept
{
    if (type < 0 || static_cast<std::size_t>(type) >= stages.size())
        return nullptr;
    return stages[static_cast<std::size_t>(type)].get();
}

bool DriveChain::isSpecialStageType(int type) const noexcept
{
    return type == specialStageTypes[0] || type == specialStageTypes[1];
}

double DriveChain::effectiveTargetDb(int k) const noexcept
{
    const auto i = static_cast<std::size_t>(k & 3);
    if (muted[i])
        return 0.0;
    const double g = targets[i].gainDb;
    if (character != 2)
        return g;
    // The DIODE types keep an attacking main-chain target unexpanded.
    if (g > 0.0 && zoneType[i] < 0 && isSpecialStageType(stageType))
        return g;
    const double a = std::fabs(g);
    // Both pieces meet at 24 dB for a 12 dB gain, so there is no jump; 18 dB becomes 24 + 4 = 28
    // dB.
    const double expanded = a <= 12.0 ? 2.0 * a : 24.0 + (a - 12.0) * 2.0 / 3.0;
    return g < 0.0 ? -expanded : expanded;
}

double DriveChain::correctionAt(double driveDb) const noexcept
{
    if (correctionTable == nullptr || correctionCount < 1)
        return 0.0;
    if (correctionCount == 1)
        return correctionTable[0];
    double i = correctionStep > 0.0 ? driveDb / correctionStep : 0.0;
    i = i >= 0.0 ? std::min(i, static_cast<double>(correctionCount - 1)) : 0.0; // NaN reads point 0
    // Stopping at the second-to-last point keeps j + 1 inside the table; with 17 points, a drive
    // of 48 dB gives i = 16, j = 15 and returns the last entry.
    const int j = std::min(correctionCount - 2, static_cast<int>(std::floor(i)));
    const double t0 = correctionTable[j], t1 = correctionTable[j + 1];
    return t0 + (t1 - t0) * (i - j);
}

double DriveChain::levelOfMainPath(double d) noexcept
{
    double level = 0.0;
    if (mainLane != nullptr)
        level = mainLane->levelAtDriveFor(d, 4);
    else if (const Stage* stage = stageAt(stageType))
        level = stage->levelAtDriveFor(d, 4);
    return level + correctionAt(d);
}

double DriveChain::levelAtDriveExtended(double x) noexcept
{
    const double s = mainLane != nullptr ? std::max(0.1, mainLane->driveScale()) : 1.0;
    const double m = mainLane != nullptr ? mainLane->maxDriveDb() : 84.0;
    if (x < 0.0)
        return levelOfMainPath(0.0) - s * x;
    if (x <= m)
        return levelOfMainPath(x);
    const double top = levelOfMainPath(m);
    // Continues with the slope of the last 6 dB below the maximum.
    return top + (top - levelOfMainPath(m - 6.0)) * (x - m) / 6.0;
}

double DriveChain::levelDelta(double riseDb) noexcept
{
    const double s = mainLane != nullptr ? std::max(0.1, mainLane->driveScale()) : 1.0;
    // Trim is in input dB, so dividing by the scale turns it into drive units.
    const double d = trimDb / s + driveDb;
    // Compensation falls as output rises, hence the lower drive minus the higher one.
    return levelAtDriveExtended(d) - levelAtDriveExtended(d + riseDb / s);
}

double DriveChain::defendWeight() const noexcept
{
    double w = 0.0;
    for (std::size_t k = 0; k < 4; ++k)
    {
        const double g = glided[k].glideGainDb;
        if (!(g < 0.0))
            continue;
        double a = -g;
        // 28 dB goes back to 4 / (2/3) + 12 = 18 dB.
        if (character == 2) // undo the BRUTAL expansion
            a = a <= 24.0 ? a * 0.5 : (a - 24.0) / (2.0 / 3.0) + 12.0;
        w += std::min(1.0, a / 12.0) * std::min(1.0, glided[k].glideWidth / 1.5);
    }
    return std::min(1.0, w);
}

double DriveChain::estimateLevelChange(double riseDb, int slot) noexcept
{
    if (!(riseDb > 0.0))
        return riseDb;
    const std::int32_t key = stageType * 32 + 16 + character * 4 + 2;
    const bool special = isSpecialStageType(stageType);
    LevelEstimateSlot& e = levelEstimateSlots[static_cast<std::size_t>(std::clamp(slot, 0, 4))];
    const double w = defendWeight();
    // The comparison is exact; an empty slot's rise of −1 cannot match, because only positive
    // rises get here.
    if (e.riseDb == riseDb && e.driveDb == driveDb && e.trimDb == trimDb && e.key == key
        && e.lane == mainLane && e.special == special && e.weight == w)
        return e.result;
    const double c = std::clamp(levelDelta(riseDb), 0.0, riseDb);
    e.riseDb = riseDb;
    e.driveDb = driveDb;
    e.trimDb = trimDb;
    e.key = key;
    e.lane = mainLane;
    e.special = special;
    e.weight = w;
    // With a rise of 6 dB, c = 2 and w = 0.5, the result is 4 dB.
    e.result = c + (riseDb - c) * w;
    return e.result;
}

} // namespace ravelstrike
