// Cost of the tour on the real editor at 1050 × 700, each beside a same-run reference: its tick
// plus the current step's anchor rectangles (a step the scene answers, "scene:attack", and a header
// part, "part:mission"), one frame's dimming, caption layout and caption drawing with three screen
// anchors, the caption layout of the longest step and of a step placed by the targets (reference:
// one scaling pass over the 256 × 184 dot levels, the least a frame of the tour's screen work can
// cost), the spotlight's pictures built for a size and power state and one spotlight paint with
// them cached (reference: a plain copy of the face picture into an image of the editor's size).
// Prints a table against the bounds after the benchmark lines.
#include "../BenchTable.h"
#include "EditorBenchFixture.h"

#include "editor/juce/MachineEditor.h"
#include "screen/ScreenScheme.h"
#include "support/ForwardingMachineHost.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// A first run on a host without a demo script: the tour's branch.
struct Fixture : benchui::EditorFixture
{
    testsupport::ForwardingMachineHost host { processor };
    std::unique_ptr<vantle::MachineEditor> editor;

    Fixture() : EditorFixture(false)
    {
        host.demoScriptEmpty = true;
        editor = std::make_unique<vantle::MachineEditor>(host);
        editor->setSize(1050, 700);
        editor->timerCallback(); // the first run opens the tour
    }
    ~Fixture() { editor.reset(); }

    vantle::TutorialMode& tour() { return *editor->tutorial; }
};
std::unique_ptr<Fixture> shared;

// The face picture at the editor's size, as the face paint hands it to the spotlight.
vantle::SpotlightFace face()
{
    vantle::MachineEditor& e = *shared->editor;
    return shared->tour().spotlightFace(e.faceBackground(true, 1.0f));
}

const std::vector<float>& sourceLevels()
{
    static const std::vector<float> levels(256 * 184, 0.5f);
    return levels;
}

void tourFrame(benchmark::State& state, int step)
{
    vantle::TutorialMode& tour = shared->tour();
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
    const std::vector<float>& source = sourceLevels();
    std::vector<float> levels(source.size());
    for (auto _ : state)
    {
        for (std::size_t i = 0; i < levels.size(); ++i)
            levels[i] = source[i] * 0.12f;
        benchmark::DoNotOptimize(levels.data());
        benchmark::ClobberMemory();
    }
}

void BM_FrameThreeAnchors(benchmark::State& state)
{
    vantle::TutorialMode& tour = shared->tour();
    tour.start();
    tour.steps[0].anchors = { "field", "part:mission", "part:type" };
    tour.goToStep(0);
    vantle::ScreenRaster& raster = shared->editor->screen.raster;
    const float* phosphor = vantle::screenScheme(0).phosphor;
    auto body = [&](int x, int y, float level, int mode) { vantle::plotDot(raster, phosphor, x, y, level, mode); };
    const vantle::DotPlotter plot(body);
    const std::vector<float>& source = sourceLevels();
    if (tour.stepAnchorRects().size() != 3)
        state.SkipWithError("the step does not resolve to three anchors");
    for (auto _ : state)
    {
        // Fresh levels each frame as the chrome draws them, so that the dimming never reaches denormals.
        std::memcpy(raster.levels.data(), source.data(), source.size() * sizeof(float));
        tour.drawIntoRaster(raster.levels.data(), plot);
        benchmark::ClobberMemory();
    }
}

void layout(benchmark::State& state, int step)
{
    vantle::TutorialMode& tour = shared->tour();
    tour.start();
    tour.goToStep(step);
    const std::vector<vantle::AnchorRect> anchors = tour.stepAnchorRects();
    for (auto _ : state)
    {
        tour.cachedStep = -1; // placed anew, as when the step becomes current
        vantle::CaptionBox box = tour.layoutCaption(step, anchors);
        benchmark::DoNotOptimize(box.lines.data());
        benchmark::ClobberMemory();
    }
}

void BM_LayoutLongestStep(benchmark::State& state)
{
    layout(state, 8);
}

void BM_LayoutByTargets(benchmark::State& state)
{
    layout(state, 0);
}

void BM_ReferenceCopy(benchmark::State& state)
{
    const vantle::SpotlightFace f = face();
    juce::Image out(juce::Image::RGB, 1050, 700, false);
    for (auto _ : state)
    {
        juce::Graphics g(out);
        g.drawImageAt(f.background, 0, 0);
        benchmark::ClobberMemory();
    }
}

void BM_SpotlightBuild(benchmark::State& state)
{
    vantle::SpotlightFace f = face();
    vantle::SpotlightImages images;
    for (auto _ : state)
    {
        images.keyWidth = -1;
        images.update(f);
        benchmark::ClobberMemory();
    }
    if (!images.dim.isValid())
        state.SkipWithError("no face picture");
}

void BM_SpotlightPaint(benchmark::State& state)
{
    vantle::SpotlightFace f = face();
    vantle::SpotlightImages images;
    images.update(f);
    const std::vector<vantle::AnchorRect> anchors { { 1, false, 795, 262, 45, 60, -1 } };
    juce::Image out(juce::Image::RGB, 1050, 700, false);
    for (auto _ : state)
    {
        juce::Graphics g(out);
        vantle::paintTutorialSpotlight(g, images, f, anchors);
        benchmark::ClobberMemory();
    }
}

void row(const bench::TableReporter& r, const char* name, const char* ref, double bound, double scale, const char* unit)
{
    if (!r.cpuTime.count(name))
        return;
    const double t = r.timeOf(name) * scale, base = r.timeOf(ref) * scale;
    std::printf("%-20s %10.3f %-3s %8.2f x %-16s bound %6.3f %s%s\n", name, t, unit, base > 0.0 ? t / base : 0.0, ref, bound,
                unit, t > bound ? "  MISSES" : "");
}

} // namespace

int main(int argc, char** argv)
{
    shared = std::make_unique<Fixture>();
    for (const auto& [name, fn] : std::vector<std::pair<const char*, void (*)(benchmark::State&)>> {
             { "ReferenceDimPass", BM_ReferenceDimPass }, { "TourSceneAnchor", BM_TourSceneAnchor },
             { "TourHeaderPart", BM_TourHeaderPart }, { "FrameThreeAnchors", BM_FrameThreeAnchors },
             { "LayoutLongestStep", BM_LayoutLongestStep }, { "LayoutByTargets", BM_LayoutByTargets },
             { "ReferenceCopy", BM_ReferenceCopy }, { "SpotlightBuild", BM_SpotlightBuild }, { "SpotlightPaint", BM_SpotlightPaint } })
        benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMicrosecond)->MinTime(0.2);
    benchmark::Initialize(&argc, argv);
    bench::TableReporter reporter; // times in us
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nThe tour at 1050 x 700, one core\n");
    row(reporter, "TourSceneAnchor", "ReferenceDimPass", 50.0, 1.0, "us");
    row(reporter, "TourHeaderPart", "ReferenceDimPass", 50.0, 1.0, "us");
    row(reporter, "FrameThreeAnchors", "ReferenceDimPass", 0.3, 1e-3, "ms");
    row(reporter, "LayoutLongestStep", "ReferenceDimPass", 50.0, 1.0, "us");
    row(reporter, "LayoutByTargets", "ReferenceDimPass", 50.0, 1.0, "us");
    row(reporter, "SpotlightBuild", "ReferenceCopy", 100.0, 1e-3, "ms");
    row(reporter, "SpotlightPaint", "ReferenceCopy", 4.0, 1e-3, "ms");
    benchmark::Shutdown();
    shared.reset();
    return 0;
}
