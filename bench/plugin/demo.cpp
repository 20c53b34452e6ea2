// Cost of the demo: the block callback while the demo plays (two engines on one input) and with
// an idle record beside a processor that never started it, all on the same input in the same run,
// and the audio thread's capture and restore of a motion engine that holds 2048 checkpoints. The
// program's main (processor.cpp) prints the ratios and the record's size.
#include "RavelStrikeProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

void setPlain(juce::AudioProcessorValueTreeState& tree, const char* id, float plain)
{
    auto* parameter = tree.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(plain));
}

std::unique_ptr<RavelStrikeProcessor> prepared()
{
    auto p = std::make_unique<RavelStrikeProcessor>();
    p->setNonRealtime(false);
    p->setRateAndBufferSizeDetails(kRate, kBlock);
    p->prepareToPlay(kRate, kBlock);
    return p;
}

/// Two partials per channel near −10 dBFS, continued block after block.
void fill(juce::AudioBuffer<float>& buffer, long& position)
{
    constexpr double twoPi = 6.283185307179586;
    for (int i = 0; i < buffer.getNumSamples(); ++i, ++position)
    {
        const double t = static_cast<double>(position) / kRate;
        buffer.setSample(0, i, static_cast<float>(0.2 * std::sin(twoPi * 110.0 * t) + 0.1 * std::sin(twoPi * 1400.0 * t)));
        buffer.setSample(1, i, static_cast<float>(0.2 * std::sin(twoPi * 165.0 * t) + 0.1 * std::sin(twoPi * 2900.0 * t)));
    }
}

void blocks(benchmark::State& state, RavelStrikeProcessor& p)
{
    juce::AudioBuffer<float> buffer(2, kBlock);
    juce::MidiBuffer midi;
    long position = 0;
    for (auto _ : state)
    {
        fill(buffer, position);
        p.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
}

void runBlocks(RavelStrikeProcessor& p, int count)
{
    juce::AudioBuffer<float> buffer(2, kBlock);
    juce::MidiBuffer midi;
    long position = 0;
    for (int b = 0; b < count; ++b)
    {
        fill(buffer, position);
        p.processBlock(buffer, midi);
    }
}

/// Reference: a processor that never started the demo.
void BM_DemoReferenceBlock512(benchmark::State& state)
{
    auto p = prepared();
    blocks(state, *p);
}

/// The demo plays (the cross-fade at 1), with the same default settings in both trees.
void BM_DemoPlaysBlock512(benchmark::State& state)
{
    auto p = prepared();
    p->startDemo();
    runBlocks(*p, 40);
    blocks(state, *p);
    p->stopDemo();
}

/// The demo played and faded out: the record is kept, idle.
void BM_DemoIdleBlock512(benchmark::State& state)
{
    auto p = prepared();
    p->startDemo();
    runBlocks(*p, 40);
    p->stopDemo();
    runBlocks(*p, 40);
    blocks(state, *p);
}

/// A demo whose motion engine holds all 2048 checkpoints (its simulation run far ahead).
std::unique_ptr<RavelStrikeProcessor> demoWithFullCheckpoints()
{
    auto p = prepared();
    p->startDemo();
    // A throw that never slows down keeps the simulation stepping (and checkpointing).
    setPlain(*p->demoTree(), "z1_db", 12.0f);
    setPlain(*p->demoTree(), "friction", 2.0f);
    MotionCommand kick;
    kick.kind = MotionCommand::throwTarget;
    kick.x = 9.0;
    kick.y = 12.0;
    kick.vx = 2.0;
    kick.vy = 15.0;
    p->pushMotionCommand(kick, false);
    runBlocks(*p, 2);
    TargetMotion& motion = p->demoRecord()->set.motion;
    motion.budgetLeft = std::numeric_limits<std::int64_t>::max();
    motion.advanceTo(static_cast<std::int64_t>(TargetMotion::maxCheckpoints) * TargetMotion::checkpointSpacing, false);
    return p;
}

/// The audio thread's capture: a whole copy of the demo motion with 2048 checkpoints.
void BM_DemoCapture2048(benchmark::State& state)
{
    auto p = demoWithFullCheckpoints();
    auto& demo = *p->demoRecord();
    state.counters["checkpoints"] = demo.set.motion.checkpointCount;
    for (auto _ : state)
    {
        demo.captureRequest.fetch_add(1);
        demo.serveHandshake();
    }
    p->stopDemo();
}

/// The audio thread's restore of that capture.
void BM_DemoRestore2048(benchmark::State& state)
{
    auto p = demoWithFullCheckpoints();
    auto& demo = *p->demoRecord();
    demo.captureRequest.fetch_add(1);
    demo.serveHandshake();
    for (auto _ : state)
    {
        demo.restoreRequest.fetch_add(1);
        demo.serveHandshake();
    }
    p->stopDemo();
}

} // namespace

BENCHMARK(BM_DemoReferenceBlock512)->Unit(benchmark::kMicrosecond)->MinTime(0.5)->Repetitions(5);
BENCHMARK(BM_DemoPlaysBlock512)->Unit(benchmark::kMicrosecond)->MinTime(0.5)->Repetitions(5);
BENCHMARK(BM_DemoIdleBlock512)->Unit(benchmark::kMicrosecond)->MinTime(0.5)->Repetitions(5);
BENCHMARK(BM_DemoCapture2048)->Unit(benchmark::kMicrosecond)->Repetitions(3);
BENCHMARK(BM_DemoRestore2048)->Unit(benchmark::kMicrosecond)->Repetitions(3);

namespace benchdemo {
/// Bytes of the demo record (allocated once, at the first start) with its capture's checkpoint storage.
std::size_t recordBytes()
{
    return sizeof(ravelstrike::DemoEngine) + TargetMotion::maxCheckpoints * sizeof(MotionSimState);
}
}
