// Cost of the motion engine: one simulation step of four flying, colliding targets (what bounds
// the per-block catch-up), and a block update with the engine points and the kick detector.
#include "motion/TargetMotion.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

ravelstrike::EngineSettings fourTargets()
{
    ravelstrike::EngineSettings s;
    const float hz[4] = { 200.0f, 800.0f, 2500.0f, 6000.0f };
    const float dB[4] = { 12.0f, -9.0f, 18.0f, 6.0f };
    for (int i = 0; i < 4; ++i)
    {
        s.targets[static_cast<std::size_t>(i)].focus = hz[i];
        s.targets[static_cast<std::size_t>(i)].amount = dB[i];
    }
    return s;
}

/// Four targets thrown in different directions with "Forever" friction: they never rest.
void start(TargetMotion& m, const ravelstrike::EngineSettings& s)
{
    m.prepare(48000.0);
    for (int i = 0; i < 4; ++i)
    {
        MotionCommand c;
        c.kind = MotionCommand::throwTarget;
        c.target = i;
        c.x = std::log2(static_cast<double>(s.targets[static_cast<std::size_t>(i)].focus));
        c.y = std::fabs(static_cast<double>(s.targets[static_cast<std::size_t>(i)].amount));
        c.vx = (i % 2 == 0 ? 1.0 : -1.0) * (4.0 + i);
        c.vy = (i < 2 ? 1.0 : -1.0) * (6.0 + 2.0 * i);
        m.pushCommand(c);
    }
    HostTransport t;
    m.update(t, s, 2);
}

void BM_SimulationStep(benchmark::State& state)
{
    const auto s = fourTargets();
    TargetMotion m;
    start(m, s);
    for (auto _ : state)
    {
        m.simulateStep(false);
        benchmark::DoNotOptimize(m.sim.curX[0]);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SimulationStep);

/// A 512-sample block at 120 BPM: update, three steps with their points, the kick detector.
void BM_BlockUpdate(benchmark::State& state)
{
    const auto s = fourTargets();
    TargetMotion m;
    start(m, s);
    m.songLock = false;
    m.current.targets[2].move = 4; // a KICK target keeps the detector busy
    m.updateKickFlag();
    std::vector<float> input(512);
    for (std::size_t n = 0; n < input.size(); ++n)
        input[n] = static_cast<float>(0.3 * std::sin(0.01 * static_cast<double>(n)));
    HostTransport t;
    for (auto _ : state)
    {
        m.update(t, s, 2);
        for (int pos = 0; pos < 512;)
        {
            const std::int64_t step = m.stepAtSample(pos);
            m.advanceTo(step, true);
            m.computeTargetsAtStep(m.sim.step, s);
            m.detectJumps(s, m.sampleCounter + pos);
            const int end = m.stretchEnd(pos, step, 512);
            m.prepareKickDecay(input.data() + pos, input.data() + pos, end - pos);
            ravelstrike::EngineSettings copy = s;
            benchmark::DoNotOptimize(m.glideTargets(copy, s, 0.5));
            pos = end;
        }
        m.advanceClock(512);
        m.publishMoving();
    }
    state.SetItemsProcessed(state.iterations() * 512);
}
BENCHMARK(BM_BlockUpdate);

} // namespace

BENCHMARK_MAIN();
