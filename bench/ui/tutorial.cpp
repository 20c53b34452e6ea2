// Cost of the tutorial's frame work on the real editor: its tick plus the current step's anchor
// rectangles, for a step whose anchor the scene answers ("scene:attack") and for a header part
// ("part:mission"), beside a plain reference from the same run: one pass that scales each of the
// screen's 256 × 184 dot levels, the least a frame of the tour's screen work can cost. Prints a
// table against the bound of 50 us per frame after the benchmark lines.
#include "../BenchTable.h"

#include "editor/juce/EditorEnvironment.h"
#include "EditorBenchFixture.h"
#include "editor/juce/MachineEditor.h"
#include "RavelStrikeProcessor.h"
#include "support/ForwardingMachineHost.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr double kBoundUs = 50.0;

// A first run on a host without a demo script: the tour's branch.
struct Fixture : benchui::EditorFixture
{
    testsupport::ForwardingMachineHost host { processor };
    std::unique_ptr<vantle::MachineEditor> editor;

    Fixture() : EditorFixture(false)
    {
        host.demoScriptEmpty = true;
        editor = std::make_unique<vantle::MachineEditor>(host);
        editor->timerCallback(); // the first run opens the tour
    }
    ~Fixture() { editor.reset(); }
};
std::unique_ptr<Fixture> shared;

void tourFrame(benchmark::State& state, int step)
{
    vantle::TutorialMode& tour = *shared->editor->tutorial;
    tour.start();
    tour.goToStep(step);
    for (auto _ : state)
    {
        tour.tick();
        auto rects = tour.stepAnchorRects();
        benchmark::DoNotOptimize(rects.data());
        benchmark::ClobberMemory();
    }
    if (!tour.active)
        state.SkipWithError("the tour is not open");
}

void BM_TourSceneAnchor(benchmark::State& state)
{
    tourFrame(state, 1);
}

void BM_TourHeaderPart(benchmark::State& state)
{
    tourFrame(state, 5);
}

void BM_ReferenceDimPass(benchmark::State& state)
{
    // From a source plane into the raster's, so that the levels never decay into denormals.
    const std::vector<float> source(256 * 184, 0.5f);
    std::vector<float> levels(source.size());
    for (auto _ : state)
    {
        for (std::size_t i = 0; i < levels.size(); ++i)
            levels[i] = source[i] * 0.12f;
        benchmark::DoNotOptimize(levels.data());
        benchmark::ClobberMemory();
    }
}

} // namespace

int main(int argc, char** argv)
{
    shared = std::make_unique<Fixture>();
    benchmark::RegisterBenchmark("ReferenceDimPass", BM_ReferenceDimPass)->Unit(benchmark::kMicrosecond)->MinTime(0.2);
    benchmark::RegisterBenchmark("TourSceneAnchor", BM_TourSceneAnchor)->Unit(benchmark::kMicrosecond)->MinTime(0.2);
    benchmark::RegisterBenchmark("TourHeaderPart", BM_TourHeaderPart)->Unit(benchmark::kMicrosecond)->MinTime(0.2);
    benchmark::Initialize(&argc, argv);
    bench::TableReporter reporter; // times in us per frame
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double ref = reporter.timeOf("ReferenceDimPass");
    std::printf("\nTutorial tick + step anchors per frame, one core (bound %.0f us)\n", kBoundUs);
    std::printf("%-18s %10s %8s\n", "case", "us", "x ref");
    for (const char* name : { "TourSceneAnchor", "TourHeaderPart" })
        if (reporter.cpuTime.count(name))
        {
            const double t = reporter.timeOf(name);
            std::printf("%-18s %10.2f %8.2f%s\n", name, t, ref > 0.0 ? t / ref : 0.0, t > kBoundUs ? "  MISSES" : "");
        }
    if (ref > 0.0)
        std::printf("reference (one scaling pass over the 256 x 184 dot levels): %.2f us\n", ref);
    benchmark::Shutdown();
    shared.reset();
    return 0;
}
