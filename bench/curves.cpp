// The shared curve helpers and the two-channel biquad, per second of stereo audio at 48 kHz.
#include "BenchAudio.h"
#include "stages/Stage.h"
#include "stages/VectorMath.h"

#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

// One block of a 440 Hz sine with a peak of 2.0, about 4.7 cycles, so the curves are measured over
// inputs from -2 to 2 and not just near zero.
std::vector<double> testBlock()
{
    std::vector<double> x(block);
    for (int i = 0; i < block; ++i)
        x[size_t(i)] = 2.0 * std::sin(2.0 * 3.141592653589793 * 440.0 * i / rate);
    return x;
}

// Each iteration evaluates 2 × 512 values. The report is given 512, because it counts samples per
// channel.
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
    // An iteration stands for 512 / 48000 s, about 10.7 ms of stereo audio.
    bench::reportPerSecondOfAudio(state, block, rate);
}
BENCHMARK(BM_TanhPade);

// The coefficients are set once, outside the timing. The filter is not reset between iterations,
// so its state carries over from one pass of the block to the next.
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
// asinh of every value: the library's, value by value, and the vector math's, eight at a time (as a
// stage's frame hands them over).
void BM_AsinhLibrary(benchmark::State& state)
{
    // Takes the same 2 × 512 values as the vector version below, so the two figures compare
    // directly.
    const auto x = testBlock();
    for (auto _ : state)
    {
        double sum = 0.0;
        for (int channel = 0; channel < 2; ++channel)
            for (double v : x)
                sum += std::asinh(v);
        benchmark::DoNotOptimize(sum);
    }
    bench::reportPerSecondOfAudio(state, block, rate);
}
BENCHMARK(BM_AsinhLibrary);

void BM_AsinhVector(benchmark::State& state)
{
    auto x = testBlock();
    std::vector<double> y(x.size());
    for (auto _ : state)
    {
        // Steps by eight with no handling of a remainder, so the block length must stay a multiple
        // of 8; 512 gives 64 groups per channel.
        for (int channel = 0; channel < 2; ++channel)
            for (std::size_t i = 0; i < x.size(); i += 8)
            {
                // asinh overwrites the values it is given, so each group is copied from x first.
                // Without the copy, later passes would take the asinh of earlier results; its cost
                // is part of the figure.
                std::copy(x.begin() + static_cast<std::ptrdiff_t>(i), x.begin() + static_cast<std::ptrdiff_t>(i) + 8,
                          y.begin() + static_cast<std::ptrdiff_t>(i));
                kerv::vesk::vmath::asinh(y.data() + i, 8);
            }
        benchmark::DoNotOptimize(y.data());
    }
    bench::reportPerSecondOfAudio(state, block, rate);
}
BENCHMARK(BM_AsinhVector);
} // namespace

BENCHMARK_MAIN();
