// What the drive engine plays per target and motion step: the simulated position with the KICK
// rise from the input's transients, the flash of a hit attacker, the burst of a knocked-out
// target, and the glide in log frequency that keeps the engine's filters from clicking on jumps.
#include "motion/TargetMotion.h"

#include <algorithm>
#include <cmath>

namespace {

// Has to stay equal to kick in the Move enum of TargetMotionMoves.cpp. That enum is local to its
// file, so the compiler won't notice if the two drift apart.
constexpr int kickMove = 4;

std::size_t at(int i) noexcept { return static_cast<std::size_t>(i); }

// The floor of 1 Hz keeps the logarithm finite for zero or negative input, which both give 0
// octaves.
double focusOctaves(float focusHz) noexcept { return std::log2(std::max(static_cast<double>(focusHz), 1.0)); }

/// trunc(v) as a noise cell, saturated instead of overflowing.
std::int64_t cellOf(double v) noexcept
{
    constexpr double limit = 4.611686018427387904e18; // 2^62
    // Written as a negated comparison so that NaN lands here too and gives 0, while minus infinity
    // gives -2^62. Stopping at 2^62 leaves room to add a small grain number to the result without
    // overflow.
    if (!(v > -limit))
        return v < 0.0 ? -static_cast<std::int64_t>(limit) : 0;
    if (v >= limit)
        return static_cast<std::int64_t>(limit);
    return static_cast<std::int64_t>(v);
}

bool isFinite(const MotionEnginePoint& p) noexcept
{
    return std::isfinite(p.focusHz) && std::isfinite(p.engineDb) && std::isfinite(p.widthOct)
           && std::isfinite(p.displayDb) && std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.baseY);
}

} // namespace

// Builds each point in a fixed order: position, KICK rise, displayed level, hit flash, knock-out
// burst. For step >= 0 it reads the positions held in sim, so the simulation must already stand at
// this step.
void TargetMotion::computeTargetsAtStep(std::int64_t step, const ravelstrike::EngineSettings& blockSettings) noexcept
{
    const double t = static_cast<double>(step) / stepsPerBeat;
    const double bps = current.tempoBpm / 60.0;
    for (int i = 0; i < MotionState::targetCount; ++i)
    {
        const ravelstrike::TargetSettings& ts = blockSettings.targets[at(i)];
        const MotionTarget& target = current.targets[at(i)];
        // Starts from the previous point because an inactive target doesn't set baseY and so keeps
        // its old one.
        MotionEnginePoint p = points[at(i)];
        const double dB = ts.amount;
        double width = ts.width;
        double x = 0.0;
        double y = 0.0;
        if (!target.active)
        {
            x = static_cast<double>(std::log2(std::max(ts.focus, 1.0f)));
            y = std::fabs(dB);
        }
        else
        {
            if (step >= 0)
            {
                x = sim.curX[at(i)];
                y = sim.curY[at(i)];
            }
            else
            {
                // Before step 0 there is no simulated position, so it comes directly from the move
                // formulas; t is negative here and counts beats from originBeat.
                const MotionOffset o = positionAt(current, i, current.originBeat + t);
                x = MotionField::clampX(target.x + o.dx);
                y = MotionField::clampY(target.y + o.dy);
            }
            // Taken before the KICK rise, so baseY stays still while the target jumps.
            p.baseY = MotionField::clampY(y);
            // A depth of 0.25 gives an amount of 6, so an envelope of 0.5 lifts the target by 3.
            if (target.move == kickMove)
                y += moveDepthAmount(target) * kickDetector.kickEnv[at(i)];
        }
        x = MotionField::clampX(x);
        y = MotionField::clampY(y);
        // Captured before the flash and burst are added, so those change what the engine plays but
        // not displayDb.
        const double display = y;
        p.x = x;
        p.y = y;

        const bool attacking = attacksWith(i, dB);
        const bool knocked = knockedOutBy(i, t);
        if (dB != 0.0 && attacking && step >= 0 && !knocked)
        {
            // Beats divided by beats per second: at 120 BPM, a hit 0.1 beats ago is 0.05 s old.
            const double s = (t - sim.lastHit[at(i)]) / bps;
            if (s >= 0.0 && s < 0.25)
            {
                // Climbs linearly for 12 ms, then decays with a 55 ms time constant, and the last
                // 50 ms fade to exactly zero so the cut-off at 0.25 s makes no step. At 0.05 s, g
                // is about 0.5.
                const double g = s < 0.012 ? s / 0.012 : std::exp(-(s - 0.012) / 0.055) * std::min(1.0, (0.25 - s) / 0.05);
                const double intensity = sim.hitIntensity[at(i)];
                y += intensity * g;
                width *= 1.0 + (intensity / speedShaping.referenceIntensity) * 0.35 * g;
            }
        }
        y = MotionField::clampY(y);

        double shown = display;
        if (dB != 0.0 && knocked)
        {
            shown = 0.0;
            const double knockTime = sim.knockTime[at(i)];
            const double s = (t - knockTime) / bps;
            if (s >= 0.0 && s < 0.32)
            {
                // Grains of 12 ms, decaying with 70 ms, faded out over the last 40 ms.
                const std::int64_t grain = static_cast<std::int64_t>(std::floor(s / 0.012));
                // The cell stays the same within a grain, so the level holds for 12 ms. Adding the
                // scaled knock time gives knock-outs at different times different grain patterns,
                // yet the same one repeats on replay.
                const double r = motionNoise(i, 7, grain + cellOf(977.0 * knockTime));
                // Maps noise from -1..1 to a grain level of 0.35..1, so no grain is silent before
                // the decay and fade apply.
                y = ((r * 0.5 + 0.5) * 0.65 + 0.35) * std::exp(-s / 0.07) * y * std::min(1.0, (0.32 - s) / 0.04);
            }
            else
            {
                y = 0.0;
            }
        }

        const bool defending = !attacking;
        p.focusHz = static_cast<float>(std::exp2(x));
        // y is a magnitude up to here, and the sign is set only now: negative for a defender. The
        // zero test avoids handing out negative zero.
        p.engineDb = y == 0.0 ? 0.0f : static_cast<float>(defending ? -y : y);
        p.widthOct = static_cast<float>(std::min(width, 6.0));
        p.displayDb = static_cast<float>(defending ? -shown : shown);
        // The last guard before the engine's filters: a point that is not finite is never
        // played; the target keeps its last finite one until the simulation is rebuilt.
        if (isFinite(p))
            points[at(i)] = p;
    }
}

// Works out one decay factor per KICK target, then runs a single shared detector over the block.
// The envelopes left after the last sample are what computeTargetsAtStep reads. Without samples,
// detector and envelopes stand still.
void TargetMotion::prepareKickDecay(const float* left, const float* right, int count) noexcept
{
    if (left == nullptr || count <= 0)
        return;
    if (right == nullptr)
        right = left;
    std::array<double, 4> decay {};
    std::array<bool, 4> kicking {};
    for (int i = 0; i < MotionState::targetCount; ++i)
    {
        const MotionTarget& t = current.targets[at(i)];
        if (!t.active || t.move != kickMove)
            continue;
        double period = legacyMovePeriodBeats(t.legacyRate, current.tempoBpm);
        // A depth of zero or more means the record has its own rate, the same test movePhase uses.
        // Free rates become beats: 2 Hz at 120 BPM is 1 beat.
        if (t.depth >= 0.0)
            period = t.sync ? t.noteBeats : current.tempoBpm / (t.rateHz * 60.0);
        // The rise falls to e^−3 over one move period.
        decay[at(i)] = std::exp(-3.0 / ((period * 60.0 / current.tempoBpm) * sampleRate));
        kicking[at(i)] = true;
    }
    KickDetector& k = kickDetector;
    for (int n = 0; n < count; ++n)
    {
        const double m = (static_cast<double>(left[n]) + static_cast<double>(right[n])) * 0.5;
        k.low1 += (m - k.low1) * k.c150;
        k.low2 += (k.low1 - k.low2) * k.c150;
        const double lo = std::fabs(k.low2);
        const double broad = std::fabs(m);
        k.lowFast += (lo - k.lowFast) * (lo > k.lowFast ? k.attack : k.release);
        k.lowSlow += (lo - k.lowSlow) * k.slow;
        k.broadFast += (broad - k.broadFast) * (broad > k.broadFast ? k.attack : k.release);
        k.broadSlow += (broad - k.broadSlow) * k.slow;
        bool trigger = false;
        // Followers keep running during the hold-off, only the trigger test is skipped, so one hit
        // can't fire again on its own tail.
        if (k.holdOffCounter > 0)
            --k.holdOffCounter;
        else if ((k.lowFast > 0.01 && k.lowFast > 2.0 * k.lowSlow)
                 || (k.broadFast > 0.02 && k.broadFast > 2.8 * k.broadSlow && k.lowSlow < 0.004))
        {
            trigger = true;
            k.holdOffCounter = k.holdOffLength;
        }
        for (int i = 0; i < MotionState::targetCount; ++i)
            if (kicking[at(i)])
                k.kickEnv[at(i)] = trigger ? 1.0 : k.kickEnv[at(i)] * decay[at(i)];
    }
}

// Call after the points are computed and before glideTargets, which overwrites the lastHanded
// values compared here.
void TargetMotion::detectJumps(const ravelstrike::EngineSettings& blockSettings, std::int64_t samplePosition) noexcept
{
    jumpSample = samplePosition;
    for (int i = 0; i < MotionState::targetCount; ++i)
    {
        const MotionEnginePoint& p = points[at(i)];
        const GlideValue& last = lastHanded[at(i)];
        const double x = focusOctaves(p.focusHz);
        const double db = p.engineDb;
        // Gliding from +6 to -6 dB would pass through 0, so changes of sign, or to and from zero,
        // are taken at once.
        const bool sameSide = db != 0.0 && last.db != 0.0 && ((db > 0.0) == (last.db > 0.0));
        const bool differs = x != last.x || db != last.db || static_cast<double>(p.widthOct) != last.width;
        const bool jump = glideOn && current.targets[at(i)].active && blockSettings.targets[at(i)].amount != 0.0f
                          && last.flag && sameSide && differs;
        // Starts from what was last handed out, not from the old destination, so a jump during a
        // glide continues without a step.
        glideFrom[at(i)] = { last.x, last.db, last.width, jump };
    }
}

// Returns true only if some target got in-between values. Otherwise engineCopy keeps the focus,
// amount and width the caller put there, though fastGlide may be set.
bool TargetMotion::glideTargets(ravelstrike::EngineSettings& engineCopy, const ravelstrike::EngineSettings& blockSettings,
                                double fraction) noexcept
{
    bool glided = false;
    for (int i = 0; i < MotionState::targetCount; ++i)
    {
        GlideValue& last = lastHanded[at(i)];
        if (!current.targets[at(i)].active || blockSettings.targets[at(i)].amount == 0.0f)
        {
            // Forgets the history, so a target that comes back starts at its point instead of
            // gliding from an outdated one.
            last.flag = false;
            continue;
        }
        ravelstrike::TargetSettings& out = engineCopy.targets[at(i)];
        out.fastGlide = true;
        const MotionEnginePoint& p = points[at(i)];
        const double x = focusOctaves(p.focusHz);
        const GlideValue& from = glideFrom[at(i)];
        if (!from.flag || fraction >= 1.0)
        {
            last = { x, static_cast<double>(p.engineDb), static_cast<double>(p.widthOct), true };
            continue;
        }
        // Linear in octaves: halfway between 1 and 2 kHz is their geometric mean.
        const double gx = from.x + (x - from.x) * fraction;
        const double gdb = from.db + (static_cast<double>(p.engineDb) - from.db) * fraction;
        const double gw = from.width + (static_cast<double>(p.widthOct) - from.width) * fraction;
        out.focus = static_cast<float>(std::exp2(gx));
        out.amount = static_cast<float>(gdb);
        out.width = static_cast<float>(gw);
        last = { gx, gdb, gw, true };
        glided = true;
    }
    return glided;
}
