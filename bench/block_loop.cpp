// Cost of the motion-aware block loop: one second of stereo 48 kHz in 512-sample blocks with four
// placed targets, through the plain engine, through the loop while nothing moves, and through the
// loop with four thrown targets flying for ever (steps, points and glides in every block).
#include "BenchAudio.h"

#include "blockloop/MotionBlockLoop.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr double kRate = 48000.0;
constexpr int kSamples = 48000;
// One second is not a whole number of blocks: 48000 / 512 is 93.75, so a pass makes 94 calls and
// the last has 384 samples.
constexpr int kBlock = 512;

ravelstrike::EngineSettings fourTargets()
{
    ravelstrike::EngineSettings s;
    s.drive = 18.0f;
    s.targets[0] = { 150.0f, 1.5f, 9.0f, 0, 0, true, true, false };
    s.targets[1] = { 2500.0f, 1.0f, 9.0f, 0, 0, true, true, false };
    s.targets[2] = { 600.0f, 1.0f, -9.0f, 0, 0, true, true, false };
    s.targets[3] = { 8000.0f, 2.0f, -9.0f, 0, 0, true, true, false };
    return s;
}

struct Programme
{
    std::vector<float> l, r;
};

// Two partials per channel and a little noise, near −10 dBFS.
const Programme& programme()
{
    // Built once, on the first call, and shared from then on, so all three paths process identical
    // samples.
    static const Programme p = [] {
        constexpr double pi = 3.14159265358979323846;
        Programme q;
        q.l.resize(kSamples);
        q.r.resize(kSamples);
        std::uint32_t seed = 1u;
        for (std::size_t i = 0; i < q.l.size(); ++i)
        {
            // The unsigned product wraps modulo 2^32, which is well defined, and the fixed start
            // value makes the noise the same in every run.
            seed = seed * 1664525u + 1013904223u;
            // The upper 24 bits divided by 2^24 give 0 up to just under 1; centred and scaled, the
            // noise lies within ±0.015. It is added on the left and subtracted on the right, so it
            // cancels in the sum of the channels.
            const double noise = (static_cast<double>(seed >> 8) / 16777216.0 - 0.5) * 0.03;
            const double t = static_cast<double>(i) / kRate;
            q.l[i] = static_cast<float>(0.2 * std::sin(2.0 * pi * 110.0 * t) + 0.1 * std::sin(2.0 * pi * 1400.0 * t) + noise);
            q.r[i] = static_cast<float>(0.2 * std::sin(2.0 * pi * 165.0 * t) + 0.1 * std::sin(2.0 * pi * 2900.0 * t) - noise);
        }
        return q;
    }();
    return p;
}

/// The four targets thrown in different directions with "Forever" friction: they never rest.
void throwAll(TargetMotion& m, const ravelstrike::EngineSettings& s)
{
    for (int i = 0; i < 4; ++i)
    {
        const auto k = static_cast<std::size_t>(i);
        MotionCommand c;
        c.kind = MotionCommand::throwTarget;
        c.target = i;
        // The horizontal position is the base-2 logarithm of the focus, so one unit is a doubling:
        // 150 becomes about 7.23.
        c.x = std::log2(static_cast<double>(s.targets[k].focus));
        c.y = std::fabs(static_cast<double>(s.targets[k].amount));
        // Each target gets its own velocity: vx is 4, -5, 6, -7 and vy is 6, 8, -10, -12 for
        // targets 0 to 3.
        c.vx = (i % 2 == 0 ? 1.0 : -1.0) * (4.0 + i);
        c.vy = (i < 2 ? 1.0 : -1.0) * (6.0 + 2.0 * i);
        m.pushCommand(c);
    }
}

// loopStill and loopMoving run the same code and differ only in whether throwAll was called
// beforehand; plain bypasses the motion object in the timed loop.
enum class Path { plain, loopStill, loopMoving };

// Builds and prepares the engine and the motion object for every path, so the paths differ only in
// what the timed loop does with them.
void BM_BlockLoop(benchmark::State& state, Path path)
{
    const ravelstrike::EngineSettings s = fourTargets();
    auto engine = std::make_unique<ravelstrike::DriveEngine>();
    engine->prepare(kRate, kBlock, s);
    auto motion = std::make_unique<TargetMotion>();
    motion->prepare(kRate);
    motion->stepBudget = 576;
    if (path == Path::loopMoving)
        throwAll(*motion, s);
    std::vector<float> l, r;
    // Kept outside the timed loop, so the song position runs on from one iteration to the next
    // although the audio starts again.
    std::int64_t songSample = 0;
    for (auto _ : state)
    {
        // Processing overwrites the buffers, so each iteration starts from a fresh copy. The copy
        // is timed, but equally in all three paths.
        l = programme().l;
        r = programme().r;
        for (int pos = 0; pos < kSamples; pos += kBlock)
        {
            const int n = std::min(kBlock, kSamples - pos);
            const auto i = static_cast<std::size_t>(pos);
            if (path == Path::plain)
            {
                engine->processInGridPieces(l.data() + i, r.data() + i, n, s, nullptr);
                continue;
            }
            HostTransport t;
            t.playing = t.songPositionValid = true;
            // 2 beats per 48,000 samples is 120 beats per minute: sample 24,000 lies at beat 1.0.
            t.songPositionBeats = static_cast<double>(songSample) * (2.0 / kRate);
            // The motion is updated for this block before the engine processes it, with the same
            // settings passed to both.
            motion->update(t, s, 2);
            ravelstrike::processEngineBlock(*motion, *engine, l.data() + i, r.data() + i, n, s, nullptr);
            songSample += n;
        }
        benchmark::DoNotOptimize(l.data());
        benchmark::DoNotOptimize(r.data());
    }
    // A run in which nothing moved would measure the still loop under the wrong name, so it is
    // reported as an error instead of a figure.
    if (path == Path::loopMoving && motion->lastEngineStep <= 0)
        state.SkipWithError("the targets did not move");
    bench::reportPerSecondOfAudio(state, kSamples, kRate);
}

BENCHMARK_CAPTURE(BM_BlockLoop, plain_engine, Path::plain)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BlockLoop, loop_nothing_moves, Path::loopStill)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BlockLoop, loop_four_flying, Path::loopMoving)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
