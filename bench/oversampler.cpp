// Cost of the 4x halfband round trip per base-rate sample, alone and around a tanh shaper
// (the plain reference for what a shaping stage adds), and of the stereo form per channel.
#include "engine/HalfbandOversampler.h"
#include "stages/Stage.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>

namespace {

// Base-rate samples per iteration; the item counts and the per-sample counters multiply by it, so
// it has to stay equal to the length of the input each loop walks.
constexpr int kBlock = 512;

// A sine of peak 0.8 at 0.05 rad per sample: about 126 samples a period, so roughly four periods
// in a block.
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
    // Designed ahead of the loop, so that only the round trip is timed.
    os.design();
    const auto input = makeInput();
    for (auto _ : state)
    {
        // Summing the outputs and handing the sum to DoNotOptimize keeps the compiler from
        // dropping the filter work.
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
    // kIsRate divides the count by the elapsed time and kInvert flips it to seconds per sample:
    // 512000 samples in 10.24 ms give 2e-8, which is 20 ns.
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
            // The gain lifts the 0.8 peak to 3.2, where tanh is nearly flat, so the shaper sees
            // both its straight and its saturated range.
            os.upsample(x * 4.0, sub);
            // Four shaper calls per base-rate sample, 2048 per iteration.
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

// Both channels at once through the stereo form; ns/sample is per base-rate sample of one channel,
// comparable with BM_RoundTrip.
void BM_StereoRoundTrip(benchmark::State& state)
{
    ravelstrike::StereoHalfbandOversampler os;
    os.design();
    const auto input = makeInput();
    for (auto _ : state)
    {
        double sum = 0.0;
        for (double x : input)
        {
            double frame[2][4], y0 = 0.0, y1 = 0.0;
            os.upsample(x, -x, frame);
            os.downsample(frame, y0, y1);
            // Both outputs enter the sum, so neither channel's work can be discarded.
            sum += y0 + y1;
        }
        benchmark::DoNotOptimize(sum);
    }
    // Doubled because each input value feeds two channels: 1024 channel samples per iteration.
    state.SetItemsProcessed(state.iterations() * kBlock * 2);
    state.counters["ns/sample"] = benchmark::Counter(static_cast<double>(state.iterations() * kBlock * 2),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StereoRoundTrip);

} // namespace

BENCHMARK_MAIN();
