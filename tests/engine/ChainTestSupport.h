// Helpers of the drive chain tests: a chain with hand-made stages, and biquad magnitude responses.
#pragma once

#include "engine/DriveChain.h"
#include "stages/LibraryStages.h"

#include <cmath>
#include <complex>
#include <memory>

namespace chaintest {

/// Gain in dB of a biquad at f Hz.
inline double gainDb(const ravelstrike::EqBiquad& c, double f, double rate)
{
    const std::complex<double> z1 = std::polar(1.0, -2.0 * 3.14159265358979323846 * f / rate);
    const std::complex<double> z2 = z1 * z1;
    const auto h = (c.b0 + c.b1 * z1 + c.b2 * z2) / (1.0 + c.a1 * z1 + c.a2 * z2);
    return 20.0 * std::log10(std::abs(h));
}

/// A chain at 48 kHz whose stage 0 is a characterised Tube stage, with the product's limits.
inline std::unique_ptr<ravelstrike::DriveChain> chainWithTube(int character = 1)
{
    auto chain = std::make_unique<ravelstrike::DriveChain>();
    auto tube = std::make_unique<kerv::vesk::TubeStage>();
    tube->prepare(48000.0);
    tube->characteriseStage();
    tube->setSmallSignalMode(true);
    chain->stages.push_back(std::move(tube));
    chain->character = character;
    chain->targetGainLimitDb = 30.0;
    chain->eqBoostCapDb = 12.0;
    chain->specialStageTypes = { 32, 86 };
    for (auto& g : chain->glided)
        g = { std::log(1000.0), 1.5, 0.0 };
    return chain;
}

/// Sets target k's glided values (what every design reads).
inline void glide(ravelstrike::DriveChain& chain, int k, double hz, double width, double gainDb)
{
    chain.glided[static_cast<size_t>(k)] = { std::log(hz), width, gainDb };
}

} // namespace chaintest
