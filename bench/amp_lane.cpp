// Cost of the amp lane per second of stereo audio at 48 kHz with four-times oversampling, beside a
// plain four-times oversampled tanh waveshaper, and of the cabinet filter.
#include "stages/AmpLane.h"
#include "stages/CabFilter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kBlock = 48000; // one second at the base rate

// Sums two sines, about 237 Hz and 3.6 kHz at the base rate, with peaks of 0.5 and 0.1, so no
// sample exceeds 0.6 in size.
std::vector<double> input()
{
    std::vector<double> v(kBlock);
    for (int i = 0; i < kBlock; ++i)
        v[static_cast<size_t>(i)] = 0.5 * std::sin(i * 0.031) + 0.1 * std::sin(i * 0.47);
    return v;
}

// For each input sample, pre runs once per channel and its result is held across that channel's
// four oversampled slots. processFrame then takes both channels together, so both must be filled
// first, and post gets the fourth slot alone.
void ampLaneFrames(benchmark::State& state)
{
    ravelstrike::AmpLane lane(static_cast<int>(state.range(0)));
    lane.setVariant(static_cast<int>(state.range(1)));
    // The second rate is 4 × 48000, to match the four slots per channel in a frame.
    lane.prepare(48000.0, 192000.0);
    lane.setDrive(24.0);
    const std::vector<double> in = input();
    for (auto _ : state)
    {
        double sum = 0.0;
        for (double x : in)
        {
            double frame[2][4];
            for (int ch = 0; ch < 2; ++ch)
            {
                const double p = lane.pre(ch, x);
                for (double& v : frame[ch])
                    v = p;
            }
            lane.processFrame(frame);
            sum += lane.post(0, frame[0][3]) + lane.post(1, frame[1][3]);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetLabel("per second of stereo audio");
}
BENCHMARK(ampLaneFrames)->ArgsProduct({ { 0, 1, 2, 3 }, { 0, 1, 2 } })->Unit(benchmark::kMillisecond);

// Adds 2 × 4 tanh values for each of the 48,000 inputs, 384,000 in all, as many as the lane has
// slots to process.
void tanhReference(benchmark::State& state)
{
    const std::vector<double> in = input();
    for (auto _ : state)
    {
        double sum = 0.0;
        for (double x : in)
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 4; ++i)
                    sum += std::tanh(4.0 * x);
        benchmark::DoNotOptimize(sum);
    }
    state.SetLabel("per second of stereo audio");
}
BENCHMARK(tanhReference)->Unit(benchmark::kMillisecond);

void cabinet(benchmark::State& state)
{
    ravelstrike::CabFilter cab;
    cab.ampType = 2;
    cab.targetAmount = 1.0;
    cab.reset();
    std::vector<float> left(512), right(512);
    for (auto _ : state)
    {
        // Whole blocks only: 48000 / 512 gives 93, so an iteration covers 47,616 samples.
        for (int block = 0; block < kBlock / 512; ++block)
        {
            // Refilled before each call because processBlock is handed these same buffers to work
            // on; the sines are therefore part of the timed cost.
            for (size_t i = 0; i < left.size(); ++i)
                left[i] = right[i] = static_cast<float>(std::sin(static_cast<double>(i) * 0.1));
            cab.processBlock(left.data(), right.data(), 512);
        }
        benchmark::DoNotOptimize(left.data());
    }
    state.SetLabel("per second of stereo audio");
}
BENCHMARK(cabinet)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
