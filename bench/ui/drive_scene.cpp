// The scene's per-pointer-move work (the field test and the model's hit test over four present,
// overlapping targets, at points that walk over the field) beside one target box computed alone,
// and building and destroying a scene on a real processor and window beside allocating and
// freeing its storage. Prints both against their bounds (1 µs, 1 ms).
#include "../BenchTable.h"

#include "EditorBenchFixture.h"

#include "RavelStrikeProcessor.h"
#include "editor/juce/MachineEditor.h"
#include "field/juce/DriveScene.h"
#include "motion/TargetBox.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <new>

namespace {

constexpr double kPointerBoundUs = 1.0;
constexpr double kBuildBoundUs = 1000.0;

struct Rig : benchui::SceneFixture
{
    Rig()
    {
        auto& zones = scene->model();
        zones.target = { rsface::ZoneTarget { 120.0, 2.0, 9.0, 0 }, rsface::ZoneTarget { 400.0, 3.0, -12.0, 1 },
                         rsface::ZoneTarget { 1500.0, 1.0, 18.0, 0 }, rsface::ZoneTarget { 6000.0, 2.5, -6.0, 2 } };
    }
};

std::unique_ptr<Rig> shared;

// 64 points spread over the field and a little beyond it.
double pointX(int k) { return 8.0 + (k % 16) * 15.7; }
double pointY(int k) { return 18.0 + (k / 16) * 40.1; }

void BM_PointerMove(benchmark::State& state)
{
    vantle::MachineScene& scene = *shared->scene;
    const rsface::ZoneModel& zones = shared->scene->model();
    int k = 0;
    for (auto _ : state)
    {
        const double x = pointX(k), y = pointY(k);
        const bool on = scene.hitTestField(x, y);
        const rsface::ZoneModel::Hit hit = zones.hitTest(x, y);
        benchmark::DoNotOptimize(on);
        benchmark::DoNotOptimize(hit);
        k = (k + 1) & 63;
    }
}

void BM_OneTargetBox(benchmark::State& state)
{
    int k = 0;
    for (auto _ : state)
    {
        const rsface::TargetBox b = rsface::targetBox(k & 1, 100.0 + 50.0 * (k & 63), 1.5, 12.0);
        benchmark::DoNotOptimize(b);
        k = (k + 1) & 63;
    }
}

void BM_BuildScene(benchmark::State& state)
{
    for (auto _ : state)
    {
        auto scene = std::make_unique<DriveScene>(*shared->editor, shared->processor);
        benchmark::DoNotOptimize(scene.get());
    }
}

void BM_AllocateSceneStorage(benchmark::State& state)
{
    for (auto _ : state)
    {
        void* storage = ::operator new(sizeof(DriveScene));
        benchmark::DoNotOptimize(storage);
        ::operator delete(storage);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI gui; // the window's classes, for this program's run
    shared = std::make_unique<Rig>();
    for (auto* b : { benchmark::RegisterBenchmark("PointerMove", BM_PointerMove),
                     benchmark::RegisterBenchmark("OneTargetBox", BM_OneTargetBox),
                     benchmark::RegisterBenchmark("BuildScene", BM_BuildScene),
                     benchmark::RegisterBenchmark("AllocateSceneStorage", BM_AllocateSceneStorage) })
        b->Unit(benchmark::kMicrosecond)->MinTime(0.2);

    benchmark::Initialize(&argc, argv);
    bench::TableReporter reporter; // times in µs
    benchmark::RunSpecifiedBenchmarks(&reporter);

    bench::ratioHeader("Drive scene, one core (us)");
    bench::ratioRow("pointer move", reporter.timeOf("PointerMove"), "one target box", reporter.timeOf("OneTargetBox"),
        kPointerBoundUs);
    bench::ratioRow("build+destroy", reporter.timeOf("BuildScene"), "allocate+free", reporter.timeOf("AllocateSceneStorage"),
        kBuildBoundUs);
    benchmark::Shutdown();
    shared.reset();
    return 0;
}
