// Helpers of the drive chain processing tests: a chain prepared as the engine does with its lane
// bank, runs of test signals through it, and a split of a tone from everything else.
#pragma once

#include "engine/DriveChain.h"
#include "engine/EngineConfig.h"
#include "engine/LaneBank.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace chainrig {

using namespace ravelstrike;


inline constexpr double kRate = 48000.0;
inline constexpr double kPi = 3.14159265358979323846;
inline constexpr int kWire = 84; // a target type's main stage type: its lane passes the signal unchanged

// A bank and a chain prepared at a rate as the engine does; the chain points into the bank.
struct Rig
{
    std::unique_ptr<LaneBank> bank = std::make_unique<LaneBank>();
    std::unique_ptr<DriveChain> chain = std::make_unique<DriveChain>();

    explicit Rig(double rate = kRate)
    {
        buildLaneBank(*chain, *bank);
        chain->prepare(rate);
        chain->applyEngineDefaults();
    }
    ~Rig() { chain.reset(); }

    // Stage type, character, oversampling and zone types; drive and level correction 0, targets
    // not placed; then a reset.
    DriveChain& configure(int stageType, int character = 1, bool oversamplingOff = false,
                          std::array<int, 4> zones = { -1, -1, -1, -1 })
    {
        EngineConfig c;
        c.stageType = stageType;
        c.character = character;
        c.oversample = oversamplingOff ? 1 : 0;
        c.zoneType = zones;
        chain->applyConfig(c);
        chain->correctionTable = nullptr;
        chain->driveTargetDb = 0.0;
        chain->levelCorrectionDb = 0.0;
        chain->levelCorrectionTargetGain = 1.0;
        for (auto& t : chain->targets)
            t = { 1000.0, 1.0, 0.0 };
        chain->reset();
        return *chain;
    }
};

// One channel's signal on both channels, processed in pieces of `piece` samples; the left output.
inline std::vector<float> run(DriveChain& chain, const std::vector<float>& in, int piece = 256)
{
    std::vector<float> l = in, r = in;
    for (std::size_t i = 0; i < in.size(); i += static_cast<std::size_t>(piece))
    {
        const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(piece), in.size() - i));
        chain.process(l.data() + i, r.data() + i, n);
    }
    return l;
}

inline std::vector<float> impulse(int length, float height, int at = 0)
{
    std::vector<float> x(static_cast<std::size_t>(length), 0.0f);
    x[static_cast<std::size_t>(at)] = height;
    return x;
}

inline std::vector<float> sine(int length, double hz, double amplitude)
{
    std::vector<float> x(static_cast<std::size_t>(length));
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float>(amplitude * std::sin(2.0 * kPi * hz * static_cast<double>(i) / kRate));
    return x;
}

inline int peakIndex(const std::vector<float>& y)
{
    return static_cast<int>(std::max_element(y.begin(), y.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); })
                            - y.begin());
}

// Of y[from, from + n), n holding whole periods of hz: the fundamental's energy and everything
// else (harmonics, intermodulation, noise) with the mean removed.
struct Split
{
    double fundamental = 0.0, rest = 0.0;
    double restDb() const { return 10.0 * std::log10((rest + 1e-30) / (fundamental + 1e-30)); }
};
inline Split split(const std::vector<float>& y, std::size_t from, std::size_t n, double hz)
{
    double mean = 0.0;
    for (std::size_t i = from; i < from + n; ++i)
        mean += y[i];
    mean /= static_cast<double>(n);
    double s = 0.0, c = 0.0, total = 0.0;
    for (std::size_t i = from; i < from + n; ++i)
    {
        const double v = y[i] - mean, w = 2.0 * kPi * hz * static_cast<double>(i) / kRate;
        s += v * std::sin(w);
        c += v * std::cos(w);
        total += v * v;
    }
    Split out;
    out.fundamental = 2.0 * (s * s + c * c) / static_cast<double>(n);
    out.rest = std::max(0.0, total - out.fundamental);
    return out;
}

} // namespace chainrig
