// The target menu: opening it on a target (the list, the build, the layout, the controls and the
// first frame drawn into the screen), one RATE drag step (value, text, set and the parameter
// write), and how long SYNC holds the motion lock (one copy of the motion state), each beside a
// same-run reference. Prints them against their bounds (2 ms, 100 µs; the lock copy is reported).
#include "../BenchTable.h"

#include "EditorBenchFixture.h"

#include "RavelStrikeProcessor.h"
#include "editor/juce/MachineEditor.h"
#include "field/juce/DriveScene.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>

namespace {

constexpr double kOpenBoundUs = 2000.0;
constexpr double kRateStepBoundUs = 100.0;

struct Rig : benchui::SceneFixture
{
    Rig() : SceneFixture(870)
    {
        for (int i = 0; i < 2; ++i)
        {
            const double hz = i == 0 ? 1000.0 : 3000.0;
            scene->writeTargetParameter(i, "focus", hz);
            scene->writeTargetParameter(i, "db", 9.0);
            scene->model().target[static_cast<std::size_t>(i)] = rsface::ZoneTarget { hz, 1.5, 9.0, 0 };
        }
        editor->timerCallback(); // the screen's pictures exist before the first menu
    }
};

std::unique_ptr<Rig> shared;

// The first frame with the menu follows a frame without it, as on screen.
void BM_OpenTargetMenu(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        vantle::dismissMachineMenu(shared->editor->menu.getComponent());
        shared->editor->screen.renderFrame(shared->editor->pollHost());
        state.ResumeTiming();
        shared->scene->openTargetMenu(0, true);
        shared->editor->screen.renderFrame(shared->editor->pollHost());
    }
    state.counters["shaded_share"] = static_cast<double>(shared->editor->screen.crt.shadedPixels)
                                     / static_cast<double>(std::max<std::size_t>(shared->editor->screen.crt.screenPixels, 1));
    vantle::dismissMachineMenu(shared->editor->menu.getComponent());
}

// The menu's own part: the list, the build, the layout and the controls, no frame.
void BM_OpenTargetMenuOnly(benchmark::State& state)
{
    for (auto _ : state)
        shared->scene->openTargetMenu(0, true);
    vantle::dismissMachineMenu(shared->editor->menu.getComponent());
}

// Reference: one whole frame (every screen pixel shaded) drawn with no menu open.
void BM_PlainFrame(benchmark::State& state)
{
    for (auto _ : state)
    {
        shared->editor->screen.forceRender = true;
        shared->editor->screen.crt.pictureHoldsLastFrame = false;
        shared->editor->screen.renderFrame(shared->editor->pollHost());
    }
}

void BM_RateDragStep(benchmark::State& state)
{
    shared->scene->writeTargetSwitch(0, "movesync", false);
    auto controls = shared->scene->targetMenuControls({ 0 });
    vantle::MenuItemControls& rate = controls[4100];
    rate.gesture(true);
    int k = 0;
    for (auto _ : state)
    {
        const double v = rate.value();
        rate.set((k & 1) != 0 ? v + 0.02 : v - 0.02);
        benchmark::DoNotOptimize(rate.text());
        ++k;
    }
    rate.gesture(false);
}

void BM_OneParameterWrite(benchmark::State& state)
{
    auto* p = shared->processor.parameters.getParameter("z1_moverate");
    benchui::parameterWrites(state, p);
}

// What SYNC does under the motion lock: one copy of the motion state.
void BM_SyncLockedCopy(benchmark::State& state)
{
    const auto& motion = shared->processor.mainSet.motion;
    for (auto _ : state)
        benchmark::DoNotOptimize(motion.stateToSave());
}

// Reference: the same record written as text (what a copy through the text form would hold).
void BM_StateTextWrite(benchmark::State& state)
{
    const MotionState s = shared->processor.mainSet.motion.stateToSave();
    for (auto _ : state)
        benchmark::DoNotOptimize(s.write());
}

} // namespace

int main(int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    shared = std::make_unique<Rig>();
    for (auto* b : { benchmark::RegisterBenchmark("OpenTargetMenu", BM_OpenTargetMenu),
                     benchmark::RegisterBenchmark("OpenTargetMenuOnly", BM_OpenTargetMenuOnly),
                     benchmark::RegisterBenchmark("PlainFrame", BM_PlainFrame),
                     benchmark::RegisterBenchmark("RateDragStep", BM_RateDragStep),
                     benchmark::RegisterBenchmark("OneParameterWrite", BM_OneParameterWrite),
                     benchmark::RegisterBenchmark("SyncLockedCopy", BM_SyncLockedCopy),
                     benchmark::RegisterBenchmark("StateTextWrite", BM_StateTextWrite) })
        b->Unit(benchmark::kMicrosecond)->MinTime(0.2);

    benchmark::Initialize(&argc, argv);
    bench::TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    bench::ratioHeader("Target menu, one core (us)");
    bench::ratioRow("open menu + frame", reporter.timeOf("OpenTargetMenu"), "plain frame", reporter.timeOf("PlainFrame"), kOpenBoundUs);
    bench::ratioRow("open menu, no frame", reporter.timeOf("OpenTargetMenuOnly"), "plain frame", reporter.timeOf("PlainFrame"), kOpenBoundUs);
    bench::ratioRow("RATE drag step", reporter.timeOf("RateDragStep"), "one parameter write", reporter.timeOf("OneParameterWrite"),
        kRateStepBoundUs);
    bench::ratioRow("SYNC lock held", reporter.timeOf("SyncLockedCopy"), "state text write", reporter.timeOf("StateTextWrite"), 0.0);
    benchmark::Shutdown();
    shared.reset();
    return 0;
}
