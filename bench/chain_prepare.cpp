// Cost of preparing one drive chain as the engine does: the first preparation (lane bank, 96
// stages, lanes), a re-preparation at the same rate, a reset; and, for comparison, what measuring
// the 96 stages' characterisation at every preparation would cost (the chain copies it instead).
#include "engine/DriveChain.h"
#include "engine/LaneBank.h"
#include "stages/StageFactory.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

void BM_FirstPrepare(benchmark::State& state)
{
    for (auto _ : state)
    {
        auto bank = std::make_unique<ravelstrike::LaneBank>();
        auto chain = std::make_unique<ravelstrike::DriveChain>();
        ravelstrike::buildLaneBank(*chain, *bank);
        chain->prepare(48000.0);
        chain->applyEngineDefaults();
        benchmark::DoNotOptimize(chain->stages.size());
        chain.reset(); // the chain first: it points into the bank
    }
}
BENCHMARK(BM_FirstPrepare)->Unit(benchmark::kMillisecond);

void BM_RePrepare(benchmark::State& state)
{
    auto bank = std::make_unique<ravelstrike::LaneBank>();
    auto chain = std::make_unique<ravelstrike::DriveChain>();
    ravelstrike::buildLaneBank(*chain, *bank);
    chain->prepare(48000.0);
    for (auto _ : state)
    {
        ravelstrike::buildLaneBank(*chain, *bank);
        chain->prepare(48000.0);
        benchmark::DoNotOptimize(chain->stages.size());
    }
}
BENCHMARK(BM_RePrepare)->Unit(benchmark::kMillisecond);

void BM_Reset(benchmark::State& state)
{
    auto bank = std::make_unique<ravelstrike::LaneBank>();
    auto chain = std::make_unique<ravelstrike::DriveChain>();
    ravelstrike::buildLaneBank(*chain, *bank);
    chain->prepare(48000.0);
    for (auto _ : state)
    {
        chain->reset();
        benchmark::DoNotOptimize(chain->sampleCounter);
    }
}
BENCHMARK(BM_Reset)->Unit(benchmark::kMicrosecond);

void BM_CharacteriseAllStageTypes(benchmark::State& state)
{
    std::vector<std::unique_ptr<kerv::vesk::Stage>> stages;
    for (int t = 0; t < 96; ++t)
        stages.push_back(t < 75 ? kerv::vesk::makeStage(t) : kerv::ravelstrike::makeProductStage(t - 75));
    for (auto& s : stages)
        s->prepare(48000.0);
    for (auto _ : state)
        for (auto& s : stages)
        {
            s->characteriseStage();
            benchmark::DoNotOptimize(s->smallSignalGain);
        }
}
BENCHMARK(BM_CharacteriseAllStageTypes)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
