// Helpers of the drive engine tests: prepared engines shared between tests (a first preparation
// builds two lane banks and 192 stages), test signals and a sample-by-sample runner.
#pragma once

#include "engine/DriveEngine.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace enginetest {

/// Stereo samples.
struct Stereo
{
    std::vector<float> l, r;
    explicit Stereo(std::size_t n = 0) : l(n, 0.0f), r(n, 0.0f) {}
    std::size_t size() const { return l.size(); }
};

/// A deterministic programme-like signal: two partials per channel, different on each side, plus
/// a little noise, peaking near `peak`.
inline Stereo testSignal(std::size_t n, float peak = 0.3f, std::uint32_t seed = 1)
{
    Stereo s(n);
    std::uint32_t x = seed * 2654435761u + 12345u;
    for (std::size_t i = 0; i < n; ++i)
    {
        x = x * 1664525u + 1013904223u;
        const double noise = (static_cast<double>(x >> 8) / 16777216.0 - 0.5) * 0.1;
        const double t = static_cast<double>(i) / 48000.0;
        const double a = 0.55 * std::sin(2.0 * 3.14159265358979 * 220.0 * t) + 0.35 * std::sin(2.0 * 3.14159265358979 * 1375.0 * t);
        const double b = 0.5 * std::sin(2.0 * 3.14159265358979 * 330.0 * t + 0.7) + 0.4 * std::sin(2.0 * 3.14159265358979 * 2900.0 * t);
        s.l[i] = static_cast<float>(peak * (a + noise));
        s.r[i] = static_cast<float>(peak * (b - noise));
    }
    return s;
}

/// Settings with no target placed, the limiter off and everything else at its defaults.
inline ravelstrike::EngineSettings plainSettings(int type = 0, int character = 1)
{
    ravelstrike::EngineSettings s;
    s.type = type;
    s.character = character;
    s.limit = false;
    return s;
}

/// One of three engines kept for the whole program, prepared afresh with the settings at 48 kHz
/// (a re-preparation restores every state a fresh engine has; a test checks that).
inline ravelstrike::DriveEngine& engine(int slot, const ravelstrike::EngineSettings& settings,
                                        double rate = 48000.0, int maxBlock = 512)
{
    static std::unique_ptr<ravelstrike::DriveEngine> pool[3];
    auto& e = pool[slot];
    if (!e)
        e = std::make_unique<ravelstrike::DriveEngine>();
    e->prepare(rate, maxBlock, settings);
    return *e;
}

/// Runs the signal through the engine on the grid, in host blocks of the given length.
inline Stereo run(ravelstrike::DriveEngine& e, const Stereo& in, const ravelstrike::EngineSettings& s,
                  int block = 64, ravelstrike::ScopeFeed* feed = nullptr)
{
    Stereo out = in;
    for (std::size_t pos = 0; pos < out.size(); pos += static_cast<std::size_t>(block))
    {
        const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), out.size() - pos));
        e.processInGridPieces(out.l.data() + pos, out.r.data() + pos, n, s, feed);
    }
    return out;
}

} // namespace enginetest
