// One frame of the demo's scene verbs on the demo's tree and engine: a fling in progress (its
// synthetic mouse event, the scene's drag through the model and the sink to the parameter writes)
// and a raise, beside one notified parameter write. Prints the frame against its bound (50 µs).
#include "../BenchTable.h"

#include "EditorBenchFixture.h"
#include "editor/juce/MachineEditor.h"
#include "field/juce/DriveScene.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

constexpr double kFrameBoundUs = 50.0;

vantle::DemoAction action(const char* verb, std::vector<double> args)
{
    vantle::DemoAction a;
    a.verb = verb;
    a.args = std::move(args);
    return a;
}

struct Rig : benchui::SceneFixture
{
    const vantle::DemoAction fling = action("fling", { 0, 20, 0, 0.2 });
    const vantle::DemoAction raise = action("raise", { 1, 18, 1.0 });

    Rig()
    {
        if (scene == nullptr || processor.startDemo() != 0)
            return;
        scene->resetInteraction();
        scene->applyDemoAction(action("spawn", { 0, 1000, 9 }), 1.0);
        scene->applyDemoAction(action("spawn", { 1, 300, -6 }), 1.0);
    }
    ~Rig()
    {
        if (scene != nullptr)
            scene->releaseHeldTargets();
        processor.stopDemo();
        editor.reset();
    }
};

std::unique_ptr<Rig> shared;

void BM_DemoVerbFrame(benchmark::State& state)
{
    Rig& rig = *shared;
    if (rig.scene == nullptr || !rig.processor.isDemoRunning())
    {
        state.SkipWithError("no demo on the scene");
        return;
    }
    rig.scene->applyDemoAction(rig.fling, 0.0); // the press
    int k = 0;
    for (auto _ : state)
    {
        // Mid-fling and mid-raise, the pointer back and forth beyond the dead zone.
        const double p = (k & 1) != 0 ? 0.3 : 0.7;
        rig.scene->applyDemoAction(rig.fling, p);
        rig.scene->applyDemoAction(rig.raise, p);
        ++k;
    }
    if (rig.scene->model().drag.index != 0)
        state.SkipWithError("the fling did not hold its target");
    rig.scene->releaseHeldTargets();
}

void BM_OneParameterWrite(benchmark::State& state)
{
    auto* p = shared->processor.demoTree() != nullptr ? shared->processor.demoTree()->getParameter("z1_focus") : nullptr;
    if (p == nullptr)
    {
        state.SkipWithError("no demo tree");
        return;
    }
    benchui::parameterWrites(state, p);
}

} // namespace

int main(int argc, char** argv)
{
    shared = std::make_unique<Rig>();
    for (auto* b : { benchmark::RegisterBenchmark("DemoVerbFrame", BM_DemoVerbFrame),
                     benchmark::RegisterBenchmark("OneParameterWrite", BM_OneParameterWrite) })
        b->Unit(benchmark::kMicrosecond)->MinTime(0.2);

    benchmark::Initialize(&argc, argv);
    bench::TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double us = reporter.timeOf("DemoVerbFrame"), refUs = reporter.timeOf("OneParameterWrite");
    bench::ratioHeader("Demo verbs, one frame, one core (us)");
    bench::ratioRow("fling frame + raise frame", us, "one parameter write", refUs, kFrameBoundUs);
    benchmark::Shutdown();
    shared.reset();
    return 0;
}
