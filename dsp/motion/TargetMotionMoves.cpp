// The periodic moves (SWEEP, PUMP, WANDER, KICK): phase, depth to amount, offsets, the noise
// that shapes WANDER, and the entry glide. Pure functions of a record and a song time.
#include "motion/TargetMotion.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double twoPi = 6.283185307179586;
constexpr double pi = 3.141592653589793;

enum Move { off = 0, sweep = 1, pump = 2, wander = 3, kick = 4 };

/// The depth 0..1 that the amounts are made from: the record's own, or its legacy depth.
double depthOf(const MotionTarget& t) noexcept
{
    return t.depth < 0.0 ? TargetMotion::legacyDepthValue(t.legacyDepth) : t.depth;
}

double sweepAmplitude(double d) noexcept
{
    constexpr double limit = (MotionField::maxX - MotionField::minX) / 2.0 - 1.0 / MotionField::dotsPerOctave;
    return std::clamp(2.0 * d, 0.0, limit);
}

double pumpAmountUnlimited(double d) noexcept { return d < 0.5 ? 16.0 * d : 12.0 * d + 2.0; }

constexpr double halfVerticalSpan = 988.0 / 68.0;

double pumpAmplitude(double d) noexcept { return std::clamp(pumpAmountUnlimited(d), 0.0, halfVerticalSpan); }

double wanderAmplitude(double d) noexcept
{
    return std::clamp(0.75 * pumpAmountUnlimited(d), 0.0, halfVerticalSpan);
}

double kickAmount(double d) noexcept
{
    return std::clamp(d < 0.5 ? 24.0 * d : 16.0 * d + 4.0, 0.0, 2.0 * halfVerticalSpan);
}

/// The base pushed just far enough inside the move limits that a swing of ±a fits.
double centreX(double x, double a) noexcept
{
    return std::min(std::max(x, MotionField::moveMinX + a), MotionField::moveMaxX - a);
}

double centreY(double y, double b) noexcept
{
    return std::min(std::max(y, b + MotionField::moveMinY), MotionField::moveMaxY - b);
}

double smoothStep(double u) noexcept { return (3.0 - 2.0 * u) * u * u; }

/// sin(2π p) for a phase p in cycles. Beyond 2^20 cycles the angle 2π p would lose the phase's
/// fraction (and far beyond, overflow), so only the fraction p − floor(p) goes in, which is exact
/// for every finite double. Nearer phases go in whole: the simulation is chaotic, and a last-bit
/// change there could send saved motion along another path at its next collision.
double cycleSine(double p) noexcept
{
    constexpr double wholeAngleLimit = 1048576.0; // 2^20 cycles: the angle still holds 1e-10 cycle
    if (std::fabs(p) < wholeAngleLimit)
        return std::sin(twoPi * p);
    const double fraction = p - std::floor(p);
    return std::sin(twoPi * (std::isfinite(fraction) ? fraction : 0.0));
}

/// floor(p) as a noise cell; phases beyond 2^62 cycles (or not numbers) saturate instead of
/// overflowing the conversion.
std::int64_t cellOf(double flooredPhase) noexcept
{
    constexpr double limit = 4.611686018427387904e18; // 2^62
    if (!(flooredPhase > -limit))
        return flooredPhase < 0.0 ? -static_cast<std::int64_t>(limit) : 0;
    if (flooredPhase >= limit)
        return static_cast<std::int64_t>(limit);
    return static_cast<std::int64_t>(flooredPhase);
}

/// Value noise along one axis at phase q: the smooth path between the cells' random points.
/// A phase too large to hold a fraction stands on its (saturated) cell.
double wanderPath(int index, int channel, double q) noexcept
{
    const double c = std::floor(q);
    const double u = std::isfinite(q) ? q - c : 0.0;
    const std::int64_t k = cellOf(c);
    const double a = TargetMotion::motionNoise(index, channel, k);
    const double b = TargetMotion::motionNoise(index, channel, k + 1);
    return a + (b - a) * smoothStep(u);
}

} // namespace

double TargetMotion::movePhase(const MotionState& state, const MotionTarget& target, double songBeat) noexcept
{
    if (target.depth >= 0.0)
    {
        if (!target.sync)
            return ((songBeat - state.originBeat) * 60.0 / state.tempoBpm) * target.rateHz + target.phase;
        return (songBeat - state.syncAnchorBeat) / target.noteBeats;
    }
    return (songBeat - state.syncAnchorBeat) / legacyMovePeriodBeats(target.legacyRate, state.tempoBpm);
}

double TargetMotion::moveDepthAmount(const MotionTarget& target) noexcept
{
    return kickAmount(depthOf(target));
}

MotionOffset TargetMotion::moveOffset(const MotionState& state, const MotionTarget& target, int index,
                                      double songBeat) noexcept
{
    if (!target.active)
        return {};
    const double d = depthOf(target);
    switch (target.move)
    {
        case kick:
        {
            const double k = kickAmount(d);
            return { 0.0, std::max(MotionField::minY, std::min(MotionField::moveMaxY - k, target.y)) - target.y };
        }
        case sweep:
        {
            const double a = sweepAmplitude(d);
            const double p = movePhase(state, target, songBeat);
            return { cycleSine(p) * a + (centreX(target.x, a) - target.x), 0.0 };
        }
        case pump:
        {
            const double b = pumpAmplitude(d);
            const double p = movePhase(state, target, songBeat);
            return { 0.0, cycleSine(p) * b + (centreY(target.y, b) - target.y) };
        }
        case wander:
        {
            const double a = sweepAmplitude(d);
            const double b = wanderAmplitude(d);
            const double p = movePhase(state, target, songBeat);
            return { wanderPath(index, 0, p) * a + (centreX(target.x, a) - target.x),
                     wanderPath(index, 1, 1.13 * p + 0.37) * b + (centreY(target.y, b) - target.y) };
        }
        default:
            return {};
    }
}

double TargetMotion::motionNoise(int index, int channel, std::int64_t cell) noexcept
{
    // (2i + 1) + c wraps as a signed 32-bit value; the sign carries into the 64-bit seed.
    const auto seed32 = static_cast<std::int32_t>(2u * static_cast<std::uint32_t>(index) + 1u
                                                  + static_cast<std::uint32_t>(channel));
    std::uint64_t h = static_cast<std::uint64_t>(static_cast<std::int64_t>(seed32)) * 0xc2b2ae3d27d4eb4full;
    h ^= static_cast<std::uint64_t>(cell) * 0x9e3779b97f4a7c15ull;
    h ^= h >> 31;
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 27;
    h *= 0x94d049bb133111ebull;
    h ^= h >> 31;
    return static_cast<double>(h >> 11) * 0x1.0p-52 - 1.0;
}

double TargetMotion::cosineFade(double x, double length) noexcept
{
    if (x <= 0.0)
        return 1.0;
    if (x >= length)
        return 0.0;
    return (std::cos(pi * x / length) + 1.0) / 2.0;
}

MotionOffset TargetMotion::positionAt(const MotionState& state, int index, double songBeat) noexcept
{
    if (index < 0 || index >= MotionState::targetCount)
        return {};
    const MotionTarget& t = state.targets[static_cast<std::size_t>(index)];
    const MotionOffset move = moveOffset(state, t, index, songBeat);
    if (!t.active || !(t.entryBeats > 0.0))
        return move;
    const double e = state.paused ? 0.0 : songBeat - state.originBeat;
    const double f = cosineFade(e, t.entryBeats);
    const MotionOffset start = moveOffset(state, t, index, state.originBeat);
    return { f * (start.dx + t.entryX) + (1.0 - f) * move.dx,
             f * (start.dy + t.entryY) + (1.0 - f) * move.dy };
}
