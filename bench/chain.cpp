// Cost of one drive chain per second of stereo 48 kHz audio for every type at every character
// (GENTLE, NORMAL, BRUTAL) with four placed targets (two attacking at +9 dB, two defending at −9 dB) and four-times oversampling.
#include "BenchAudio.h"

#include "engine/DriveChain.h"
#include "engine/EngineConfig.h"
#include "engine/LaneBank.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kSecond = 48000;
constexpr int kPiece = 512; // a typical host block

void chainPerSecond(benchmark::State& state)
{
    const int type = static_cast<int>(state.range(0));
    const int character = static_cast<int>(state.range(1));
    auto bank = std::make_unique<ravelstrike::LaneBank>();
    auto chain = std::make_unique<ravelstrike::DriveChain>();
    ravelstrike::buildLaneBank(*chain, *bank);
    chain->prepare(48000.0);
    chain->applyEngineDefaults();

    ravelstrike::EngineSettings s;
    s.type = type;
    s.character = character;
    s.oversample = 0;
    s.drive = 24.0f;
    s.targets[0] = { 150.0f, 1.5f, 9.0f };
    s.targets[1] = { 700.0f, 1.0f, -9.0f };
    s.targets[2] = { 2500.0f, 1.5f, 9.0f };
    s.targets[3] = { 7000.0f, 2.0f, -9.0f };
    chain->applyConfig(ravelstrike::EngineConfig::fromSettings(s));
    chain->applyTargetSettings(s, type, true, 1);
    chain->reset();

    std::vector<float> in(kSecond);
    for (int i = 0; i < kSecond; ++i)
        in[static_cast<std::size_t>(i)] = static_cast<float>(0.4 * std::sin(i * 0.031) + 0.15 * std::sin(i * 0.47));
    std::vector<float> l(kSecond), r(kSecond);

    state.SetLabel("stage type " + std::to_string(chain->stageType));
    for (auto _ : state)
    {
        l = in;
        r = in;
        for (int i = 0; i < kSecond; i += kPiece)
            chain->process(l.data() + i, r.data() + i, std::min(kPiece, kSecond - i));
        benchmark::DoNotOptimize(l.data());
        benchmark::DoNotOptimize(r.data());
    }
    bench::reportPerSecondOfAudio(state, kSecond, 48000.0);
    chain.reset(); // the chain first: it points into the bank
}
BENCHMARK(chainPerSecond)
    ->ArgsProduct({ benchmark::CreateDenseRange(0, 18, 1), { 0, 1, 2 } })
    ->ArgNames({ "type", "character" })
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
