// Cost of the 4x halfband round trip per base-rate sample, alone and around a tanh shaper
// (the plain reference for what a shaping stage adds).
#include "engine/HalfbandOversampler.h"
#include "stages/Stage.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>

namespace {

constexpr int kBlock = 512;

std::array<double, kBlock> makeInput()
{
    std::array<double, kBlock> x {};
    for (int i = 0; i < kBlock; ++i)
        x[static_cast<size_t>(i)] = 0.8 * std::sin(0.05 * i);
    return x;
}

void BM_RoundTrip(benchmark::State& state)
{
    ravelstrike::HalfbandOversampler os;
    os.design();
    const auto input = makeInput();
    for (auto _ : state)
    {
        double sum = 0.0;
        for (double x : input)
        {
            double sub[4];
            os.upsample(x, sub);
            sum += os.downsample(sub);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.counters["ns/sample"] = benchmark::Counter(static_cast<double>(state.iterations() * kBlock),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RoundTrip);

void BM_RoundTripAroundTanh(benchmark::State& state)
{
    ravelstrike::HalfbandOversampler os;
    os.design();
    const auto input = makeInput();
    for (auto _ : state)
    {
        double sum = 0.0;
        for (double x : input)
        {
            double sub[4];
            os.upsample(x * 4.0, sub);
            for (double& s : sub)
                s = kerv::vesk::tanhPade(s);
            sum += os.downsample(sub);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.counters["ns/sample"] = benchmark::Counter(static_cast<double>(state.iterations() * kBlock),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RoundTripAroundTanh);

} // namespace

BENCHMARK_MAIN();
