// Deterministic test signals shared by the test programs, and the run of a stereo lane over them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace testsupport {

/// Deterministic white noise in −1..1 (a 32-bit linear congruential generator).
struct Noise
{
    std::uint32_t state = 12345u;
    double next() noexcept
    {
        state = state * 1664525u + 1013904223u;
        return state / 2147483648.0 - 1.0;
    }
};

/// Runs `samples` stereo frames of noise at `amplitude` through a lane's processSample, channel 0
/// first; returns the interleaved output.
template <class Lane>
std::vector<double> runLaneOnNoise(Lane& lane, int samples, double amplitude, std::uint32_t seed)
{
    Noise noise { seed };
    std::vector<double> out;
    out.reserve(static_cast<std::size_t>(samples) * 2);
    for (int i = 0; i < samples; ++i)
        for (int ch = 0; ch < 2; ++ch)
            out.push_back(lane.processSample(ch, amplitude * noise.next()));
    return out;
}

/// The largest output magnitude of a lane fed `samples` stereo frames of silence.
template <class Lane>
double largestOutputOnSilence(Lane& lane, int samples)
{
    double largest = 0.0;
    for (int i = 0; i < samples; ++i)
        for (int ch = 0; ch < 2; ++ch)
            largest = std::max(largest, std::fabs(lane.processSample(ch, 0.0)));
    return largest;
}

} // namespace testsupport
