// The screen component's frame at the default window (646 × 496 pixels, framed by the case, glass
// and mask pictures; this machine's chrome on an empty field): renderFrame of an unchanged frame beside the chrome alone on the same state
// (what the frame must compose before it can tell), and of a changed frame beside the CRT
// renderer alone on the same raster (what a conversion costs). Prints both against their bounds.
#include "../BenchTable.h"

#include "../../tools/crtpreview/ScreenPreview.h"
#include "screen/ScreenChrome.h"
#include "screen/ScreenScheme.h"
#include "screen/juce/MachineScreen.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

constexpr double kUnchangedBoundUs = 100.0;
constexpr double kChangedBoundUs = 2000.0;

// The screen of the default window with this machine's header, status line and footer over an
// empty field (the field's own drawing is the scene's cost, not the screen's).
struct Screen
{
    crtpreview::PreviewOwner owner;
    std::unique_ptr<vantle::MachineScreen> screen;

    Screen()
    {
        screen = std::make_unique<vantle::MachineScreen>(owner);
        screen->setSize(646, 496);
        screen->rebuildImages(1.0f);
    }
};

// Made once by main (the pictures and the preparation take longer than a benchmark's run).
std::unique_ptr<Screen> shared;

void BM_UnchangedFrame(benchmark::State& state)
{
    Screen& s = *shared;
    const vantle::ScreenState frame = crtpreview::previewState(0);
    for (int i = 0; i < 3; ++i) // the afterglow settles
        s.screen->renderFrame(frame);
    for (auto _ : state)
        benchmark::DoNotOptimize(s.screen->renderFrame(frame));
    if (!s.screen->frameUnchanged)
        state.SkipWithError("the frame did not repeat");
}

void BM_ChromeAlone(benchmark::State& state)
{
    Screen& s = *shared;
    const vantle::ScreenState frame = crtpreview::previewState(0);
    for (auto _ : state)
    {
        vantle::drawScreenChrome(s.screen->raster, frame, vantle::screenScheme(0));
        benchmark::ClobberMemory();
    }
}

// Every frame differs from the last: the status line changes.
void BM_ChangedFrame(benchmark::State& state)
{
    Screen& s = *shared;
    vantle::ScreenState frames[2] { crtpreview::previewState(0), crtpreview::previewState(0) };
    frames[1].statusText = "DRAG A TARGET TO MOVE IT";
    int n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(s.screen->renderFrame(frames[++n % 2]));
    if (s.screen->frameUnchanged)
        state.SkipWithError("a frame repeated");
}

void BM_RendererAlone(benchmark::State& state)
{
    Screen& s = *shared;
    s.screen->renderFrame(crtpreview::previewState(0));
    juce::Image picture = s.screen->backImage;
    const juce::Image::BitmapData pixels(picture, juce::Image::BitmapData::writeOnly);
    for (auto _ : state)
    {
        s.screen->crt.pictureHoldsLastFrame = false; // a whole frame: every screen pixel shaded
        vantle::renderCrtImage(s.screen->crt, s.screen->raster, vantle::screenScheme(0),
                               reinterpret_cast<std::uint32_t*>(pixels.data), pixels.lineStride / 4);
        benchmark::ClobberMemory();
    }
}

} // namespace

int main(int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI gui; // JUCE's GUI classes, for this program's run
    shared = std::make_unique<Screen>();
    for (auto* b : { benchmark::RegisterBenchmark("UnchangedFrame", BM_UnchangedFrame),
                     benchmark::RegisterBenchmark("ChromeAlone", BM_ChromeAlone),
                     benchmark::RegisterBenchmark("ChangedFrame", BM_ChangedFrame),
                     benchmark::RegisterBenchmark("RendererAlone", BM_RendererAlone) })
        b->Unit(benchmark::kMicrosecond)->MinTime(0.3);

    benchmark::Initialize(&argc, argv);
    bench::TableReporter reporter; // times in µs per frame
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double unchanged = reporter.timeOf("UnchangedFrame"), chrome = reporter.timeOf("ChromeAlone");
    const double changed = reporter.timeOf("ChangedFrame"), renderer = reporter.timeOf("RendererAlone");
    std::printf("\nScreen component frame at 646x496, framed, one core (us)\n");
    std::printf("%-16s %9s %-14s %9s %9s %9s\n", "frame", "us", "reference", "ref us", "own us", "bound");
    if (unchanged > 0.0 && chrome > 0.0)
        std::printf("%-16s %9.1f %-14s %9.1f %9.1f %9.0f%s\n", "unchanged", unchanged, "chrome alone", chrome,
                    unchanged - chrome, kUnchangedBoundUs, unchanged > kUnchangedBoundUs ? "  MISSES" : "");
    if (changed > 0.0 && renderer > 0.0)
        std::printf("%-16s %9.1f %-14s %9.1f %9.1f %9.0f%s\n", "changed", changed, "renderer alone", renderer,
                    changed - renderer, kChangedBoundUs, changed > kChangedBoundUs ? "  MISSES" : "");
    benchmark::Shutdown();
    shared.reset();
    return 0;
}
