// Signals and a block-by-block driver for the follow analysis tests.
#pragma once

#include "motion/SpectrumAnalysis.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace followtest {

constexpr double kTwoPi = 6.28318530717958647692;

/// Target inputs handed to setTargets once per block.
struct Targets
{
    std::array<float, 4> focus { 1000.0f, 1000.0f, 1000.0f, 1000.0f };
    std::array<float, 4> width { 1.0f, 1.0f, 1.0f, 1.0f };
    std::array<float, 4> db { 0.0f, 0.0f, 0.0f, 0.0f };
    std::array<bool, 4> noFollow {};
    std::array<bool, 4> held {};
    bool follow = true;
    double bpm = 120.0;
};

/// Sum of sines of the given frequencies and amplitudes at sample index n.
inline double tones(const std::vector<std::pair<double, double>>& parts, int64_t n, double rate)
{
    double v = 0.0;
    for (const auto& p : parts)
        v += p.second * std::sin(kTwoPi * p.first * static_cast<double>(n) / rate);
    return v;
}

/// Feeds an analysis block by block from a signal of the absolute sample index.
struct Driver
{
    ravelstrike::SpectrumAnalysis& analysis;
    Targets targets {};
    int blockSize = 512;
    int64_t sample = 0;
    std::vector<float> buffer = std::vector<float>(4096);

    /// Runs `seconds` of the signal; `perBlock` (if given) is called after every block.
    void run(const std::function<double(int64_t)>& signal, double seconds,
             const std::function<void()>& perBlock = {})
    {
        const int64_t end = sample + static_cast<int64_t>(seconds * analysis.sampleRate());
        while (sample < end)
        {
            const int n = static_cast<int>(std::min<int64_t>(blockSize, end - sample));
            for (int i = 0; i < n; ++i)
                buffer[static_cast<size_t>(i)] = static_cast<float>(signal(sample + i));
            analysis.setTargets(targets.focus, targets.width, targets.db, targets.noFollow, targets.held,
                                targets.follow, targets.bpm);
            analysis.process(buffer.data(), nullptr, n);
            sample += n;
            if (perBlock)
                perBlock();
        }
    }
};

inline ravelstrike::FollowReport report(const ravelstrike::SpectrumAnalysis& analysis)
{
    ravelstrike::FollowReport r;
    analysis.readReport(r);
    return r;
}

} // namespace followtest
