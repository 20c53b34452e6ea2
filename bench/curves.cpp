// The shared curve helpers and the two-channel biquad, per second of stereo audio at 48 kHz.
#include "BenchAudio.h"
#include "stages/Stage.h"

#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

std::vector<double> testBlock()
{
    std::vector<double> x(block);
    for (int i = 0; i < block; ++i)
        x[size_t(i)] = 2.0 * std::sin(2.0 * 3.141592653589793 * 440.0 * i / rate);
    return x;
}

void BM_TanhPade(benchmark::State& state)
{
    const auto x = testBlock();
    for (auto _ : state)
    {
        double sum = 0.0;
        for (int channel = 0; channel < 2; ++channel)
            for (double v : x)
                sum += kerv::vesk::tanhPade(v);
        benchmark::DoNotOptimize(sum);
    }
    bench::reportPerSecondOfAudio(state, block, rate);
}
BENCHMARK(BM_TanhPade);

void BM_StereoBiquadLowPass(benchmark::State& state)
{
    const auto x = testBlock();
    kerv::vesk::StereoBiquad filter;
    filter.setLowPass(2000.0, 0.707, rate);
    for (auto _ : state)
    {
        double sum = 0.0;
        for (int channel = 0; channel < 2; ++channel)
            for (double v : x)
                sum += filter.process(channel, v);
        benchmark::DoNotOptimize(sum);
    }
    bench::reportPerSecondOfAudio(state, block, rate);
}
BENCHMARK(BM_StereoBiquadLowPass);
} // namespace

BENCHMARK_MAIN();
