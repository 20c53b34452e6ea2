// The engine's output limiter: stereo-linked, sample by sample, no look-ahead; an instant drop to
// the ceiling (−0.3 dBFS), a hold, a one-pole release and a hard clamp for what is left above.
#pragma once

#include <cmath>
#include <cstdint>

namespace ravelstrike {

/// Audio thread only after prepare; allocates nothing. Adds window − 1 samples of delay (0 with
/// the engine's 0 ms look-ahead).
class PeakLimiter
{
public:
    /// Sets the constants for the rate and times in ms (negative times count as 0), then resets.
    void prepare(double sampleRate, double lookaheadMs, double holdMs, double releaseMs) noexcept;
    /// Gain back to 1, no hold left.
    void reset() noexcept;
    /// Limits n samples of both channels in place; the output never exceeds the ceiling.
    void process(float* left, float* right, std::int32_t n) noexcept;

    /// The gain being applied, 1 at rest.
    double currentGain() const noexcept { return gain; }
    /// Samples of look-ahead window, at least 1.
    std::int32_t windowSamples() const noexcept { return window; }
    /// The ceiling as a linear amplitude, 10^(−0.3/20).
    double ceilingLevel() const noexcept { return ceiling; }

private:
    double sampleRate = 48000.0;
    double releaseCoefficient = 1.0 - std::exp(-1.0 / 960.0); // 20 ms at 48 kHz
    double ceiling = std::pow(10.0, -0.015);
    double gain = 1.0;
    std::int32_t window = 1;
    std::int32_t holdSamples = 720;
    std::int32_t holdCount = 0;
};

} // namespace ravelstrike
