// Peak limiter gain law: instant attack, hold, one-pole release, hard ceiling.
#include "engine/PeakLimiter.h"

#include <algorithm>
#include <cmath>

namespace ravelstrike {

void PeakLimiter::prepare(double newSampleRate, double lookaheadMs, double holdMs, double releaseMs) noexcept
{
    sampleRate = newSampleRate;
    const double releaseSamples = std::max(0.0, releaseMs) * 0.001 * sampleRate;
    // A release of no length snaps back at once.
    releaseCoefficient = releaseSamples > 0.0 ? 1.0 - std::exp(-1.0 / releaseSamples) : 1.0;
    ceiling = std::pow(10.0, -0.015);
    // The extra sample makes a 0 ms look-ahead a window of 1, which means no delay.
    window = std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(std::max(0.0, lookaheadMs) * 0.001 * sampleRate)) + 1);
    holdSamples = std::max<std::int32_t>(0, static_cast<std::int32_t>(std::lround(std::max(0.0, holdMs) * 0.001 * sampleRate)));
    reset();
}

void PeakLimiter::reset() noexcept
{
    gain = 1.0;
    holdCount = 0;
}

void PeakLimiter::process(float* left, float* right, std::int32_t n) noexcept
{
    const float c = static_cast<float>(ceiling);
    for (std::int32_t i = 0; i < n; ++i)
    {
        double l = left[i], r = right[i];
        const double p = std::max(std::fabs(l), std::fabs(r));
        // A peak of 2.0 gives about 0.966 / 2 = 0.483. Silence takes the first branch, so there is
        // no division by zero.
        const double target = p <= ceiling ? 1.0 : ceiling / p;
        // A lower or equal target applies at once and restarts the hold. A target up to 0.05 %
        // above the gain restarts it too, so the gain does not start to rise.
        if (target <= gain)
        {
            gain = target;
            holdCount = holdSamples;
        }
        else if (target >= 1.0 || target > gain * 1.0005)
        {
            if (holdCount >= 1)
                --holdCount;
            else
            {
                // Capping at target keeps a rising gain from lifting this sample over the ceiling.
                // The approach to 1 is exponential, so the snap below ends it and lets later
                // samples skip the multiplication.
                gain = std::min(gain + (1.0 - gain) * releaseCoefficient, target);
                if (gain > 0.999999999)
                    gain = 1.0;
            }
        }
        else
            holdCount = holdSamples;

        if (gain != 1.0)
        {
            l *= gain;
            r *= gain;
        }
        float lf = static_cast<float>(l), rf = static_cast<float>(r);
        // Rounding the product to float can land just above the ceiling, so the check is made on
        // the final float values.
        if (std::fabs(lf) > c || std::fabs(rf) > c)
        {
            lf = std::clamp(lf, -c, c);
            rf = std::clamp(rf, -c, c);
        }
        left[i] = lf;
        right[i] = rf;
    }
}

} // namespace ravelstrike
