// Cost of the follow analysis per second of 48 kHz audio with four following targets and their
// pitch trackers running, beside a plain reference of one 4096-point FFT per long hop.
#include "BenchAudio.h"
#include "motion/RealFft.h"
#include "motion/SpectrumAnalysis.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr double kTwoPi = 6.28318530717958647692;

// One second (seamless when repeated) of a harmonic voice at 110 Hz with a slow vibrato, a voice at 415 Hz and a tone at
// 1500 Hz: three tracks for four targets to follow (two share the lowest).
std::vector<float> makeInput()
{
    std::vector<float> x(static_cast<size_t>(kRate));
    double p1 = 0.0, p2 = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double t = static_cast<double>(i) / kRate;
        p1 += kTwoPi * 110.0 * (1.0 + 0.01 * std::sin(kTwoPi * 5.0 * t)) / kRate;
        p2 += kTwoPi * 415.0 / kRate;
        double v = 0.0;
        for (int h = 1; h <= 5; ++h)
            v += 0.25 / (h * h) * std::sin(h * p1) + 0.12 / (h * h) * std::sin(h * p2);
        v += 0.1 * std::sin(kTwoPi * 1500.0 * t);
        x[i] = static_cast<float>(v);
    }
    return x;
}

void BM_FollowAnalysisOneSecond(benchmark::State& state)
{
    const std::vector<float> input = makeInput();
    ravelstrike::SpectrumAnalysis analysis;
    analysis.prepare(kRate);
    const std::array<float, 4> focus { 110.0f, 125.0f, 415.0f, 1500.0f };
    const std::array<float, 4> width { 1.0f, 1.0f, 1.0f, 1.0f };
    const std::array<float, 4> db { 6.0f, 6.0f, -6.0f, 6.0f };
    const std::array<bool, 4> none {};
    const auto second = [&] {
        for (size_t pos = 0; pos < input.size(); pos += kBlock)
        {
            analysis.setTargets(focus, width, db, none, none, true, 120.0);
            analysis.process(input.data() + pos, nullptr, static_cast<int>(std::min<size_t>(kBlock, input.size() - pos)));
        }
    };
    // Warm up until every target is bound and its pitch tracker runs.
    for (int i = 0; i < 4; ++i)
        second();
    for (auto _ : state)
    {
        second();
        benchmark::DoNotOptimize(analysis.followShift(0));
    }
    int tracking = 0; // trackers still running at the end: should stay 4
    for (int t = 0; t < 4; ++t)
        tracking += analysis.pitchTracker(t).active() ? 1 : 0;
    state.counters["trackers"] = tracking;
    bench::reportPerSecondOfAudio(state, static_cast<int64_t>(input.size()), kRate);
}
BENCHMARK(BM_FollowAnalysisOneSecond)->Unit(benchmark::kMillisecond);

void BM_ReferenceLongFftOneSecond(benchmark::State& state)
{
    ravelstrike::RealFft fft;
    fft.prepare(4096);
    std::vector<double> frame(4096), power(2049);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = std::sin(0.01 * static_cast<double>(i));
    for (auto _ : state)
    {
        for (int f = 0; f < 94; ++f) // long frames per second at 48 kHz
            fft.powerSpectrum(frame.data(), power.data());
        benchmark::DoNotOptimize(power.data());
    }
    bench::reportPerSecondOfAudio(state, static_cast<int64_t>(kRate), kRate);
}
BENCHMARK(BM_ReferenceLongFftOneSecond)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
