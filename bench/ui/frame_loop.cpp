// One frame of the editor offscreen: a whole tick with sound on the scope and a changed frame
// (the poll, both transforms, the render and the picture's conversion) at 1050 × 700 and at
// 2400 × 1600 with scale 1.5, an idle tick (nothing changed, no sound) and the spectrum poll
// alone, each beside the two bare transforms of the same run (the reference); and the screen's
// render and conversion alone at 1050 × 700, the part of a changed tick that is the renderer's.
#include "../BenchTable.h"
#include "EditorBenchFixture.h"
#include "editor/juce/MachineEditor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

struct Fixture : benchui::EditorFixture
{
    juce::AudioBuffer<float> block { 2, 512 };
    juce::MidiBuffer midi;
    double phase = 0.0;

    // A frame's worth of a 220 Hz tone with a little of its octave through the processor.
    void sound(int blocks = 3)
    {
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < block.getNumSamples(); ++i, phase += 2.0 * M_PI * 220.0 / 48000.0)
            {
                const float v = static_cast<float>(0.3 * std::sin(phase) + 0.05 * std::sin(2.0 * phase));
                block.setSample(0, i, v);
                block.setSample(1, i, v);
            }
            processor.processBlock(block, midi);
        }
    }
};
std::unique_ptr<Fixture> shared;

std::unique_ptr<vantle::MachineEditor> openEditor(int width, float scale)
{
    auto editor = std::make_unique<vantle::MachineEditor>(shared->machine);
    editor->setSize(width, vantle::editorHeightForWidth(width));
    editor->screen.rebuildImages(scale);
    return editor;
}

void tickWithSound(benchmark::State& state, int width, float scale)
{
    auto editor = openEditor(width, scale);
    for (int i = 0; i < 20; ++i)
    {
        shared->sound();
        editor->timerCallback();
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        shared->sound();
        editor->screen.forceRender = true;
        state.ResumeTiming();
        editor->timerCallback();
    }
    state.counters["period_ms"] = editor->frameTimerInterval();
    state.counters["shaded_share"] = static_cast<double>(editor->screen.crt.shadedPixels)
                                     / static_cast<double>(std::max<std::size_t>(editor->screen.crt.screenPixels, 1));
}

void BM_TickWithSound1050(benchmark::State& state)
{
    tickWithSound(state, 1050, 1.0f);
}

void BM_TickWithSound2400x15(benchmark::State& state)
{
    tickWithSound(state, 2400, 1.5f);
}

void BM_IdleTick(benchmark::State& state)
{
    auto editor = openEditor(1050, 1.0f);
    for (int i = 0; i < 80; ++i)
        editor->timerCallback();
    for (auto _ : state)
        editor->timerCallback();
    state.counters["unchanged"] = editor->screen.frameUnchanged ? 1 : 0;
    state.counters["period_ms"] = editor->frameTimerInterval();
}

void BM_PollSpectrum(benchmark::State& state)
{
    auto editor = openEditor(1050, 1.0f);
    vantle::ScreenState frame;
    for (int i = 0; i < 10; ++i)
    {
        shared->sound();
        editor->timerCallback();
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        shared->machine.requestAnalysis();
        shared->sound();
        state.ResumeTiming();
        editor->pollSpectrum(frame);
    }
    state.counters["silent_polls"] = editor->spectrum.silentPolls;
}

// The screen's render and conversion alone of a frame like the tick's (the renderer's share),
// every screen pixel shaded (the most a frame converts).
void BM_RenderFrame1050(benchmark::State& state)
{
    auto editor = openEditor(1050, 1.0f);
    for (int i = 0; i < 20; ++i)
    {
        shared->sound();
        editor->timerCallback();
    }
    const vantle::ScreenState frame = editor->pollHost();
    for (auto _ : state)
    {
        editor->screen.forceRender = true;
        editor->screen.crt.pictureHoldsLastFrame = false;
        editor->screen.renderFrame(frame);
    }
}

// The reference: the two transforms alone on the same history.
void BM_BareTransforms(benchmark::State& state)
{
    vantle::ScopeSpectrum s;
    for (std::size_t i = 0; i < s.scopeHistory.size(); ++i)
        s.scopeHistory[i] = static_cast<float>(std::sin(0.03 * static_cast<double>(i)));
    for (auto _ : state)
    {
        vantle::windowedMagnitudes(s.scopeHistory.data(), 0, s.longTransform);
        vantle::windowedMagnitudes(s.scopeHistory.data(), 0, s.shortTransform);
        benchmark::DoNotOptimize(s.shortTransform.magnitudes.data());
    }
}

} // namespace

BENCHMARK(BM_BareTransforms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickWithSound1050)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickWithSound2400x15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderFrame1050)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleTick)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PollSpectrum)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    shared = std::make_unique<Fixture>();
    bench::TableReporter table;
    benchmark::RunSpecifiedBenchmarks(&table);
    const double reference = table.timeOf("BM_BareTransforms");
    std::printf("\n%-28s %10s %14s\n", "frame work", "ms", "x transforms");
    for (const char* name : { "BM_TickWithSound1050", "BM_RenderFrame1050", "BM_TickWithSound2400x15", "BM_IdleTick", "BM_PollSpectrum" })
        if (table.timeOf(name) > 0.0 && reference > 0.0)
            std::printf("%-28s %10.3f %14.2f\n", name, table.timeOf(name), table.timeOf(name) / reference);
    shared.reset();
    benchmark::Shutdown();
    return 0;
}
