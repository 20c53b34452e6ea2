// Cost of one frame's caption box (three typed lines and two buttons of its own, opened and while
// it opens) drawn through the screen's plotter, beside a plain reference from the same run: one
// plotter call per dot of the box's rectangle, the least a box panel can cost. Prints a table
// against the bound of 0.1 ms per frame after the benchmark lines.
#include "BenchPlot.h"
#include "BenchTable.h"

#include "guide/CaptionBox.h"
#include "screen/ScreenRaster.h"
#include "screen/ScreenScheme.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

using vantle::CaptionBox;
using vantle::ScreenRaster;

const float* const kPhosphor = vantle::screenScheme(3).phosphor;
constexpr double kBoundUs = 100.0;

// A demo-sized caption: 200 × 72 dots near the top of the screen.
CaptionBox captionBox(double ageMs)
{
    CaptionBox box;
    box.x = 56.0f;
    box.y = 40.0f;
    box.width = 400.0f;
    box.title = "STEP 3";
    box.tag = "3/13";
    box.lines = { "DRIVE UP. THE REST DISTORTS HARDER.", "TARGETS KEEP THEIR PLACE WHILE", "THE WHOLE SIGNAL GETS HOTTER." };
    box.typedChars = 80; // the last line still typing: the cursor shows
    box.buttons = { "SKIP", "NEXT" };
    box.defaultButton = 1;
    box.hoverButton = 0;
    box.ageMs = ageMs;
    return box;
}

void paintBox(benchmark::State& state, double ageMs)
{
    auto raster = std::make_unique<ScreenRaster>();
    auto body = [&](int x, int y, float level, int mode) { vantle::plotDot(*raster, kPhosphor, x, y, level, mode); };
    const vantle::DotPlotter plot(body);
    CaptionBox box = captionBox(ageMs);
    for (auto _ : state)
    {
        CaptionBox::paint(plot, box);
        benchmark::ClobberMemory();
    }
}

void BM_CaptionOpen(benchmark::State& state)
{
    paintBox(state, 1000.0);
}

void BM_CaptionOpening(benchmark::State& state)
{
    paintBox(state, 100.0);
}

void BM_ReferenceRectangle(benchmark::State& state)
{
    auto raster = std::make_unique<ScreenRaster>();
    auto body = [&](int x, int y, float level, int mode) { vantle::plotDot(*raster, kPhosphor, x, y, level, mode); };
    const vantle::DotPlotter plot(body);
    const CaptionBox box = captionBox(1000.0);
    const int c0 = static_cast<int>(box.x / 2), c1 = static_cast<int>((box.x + box.width) / 2) - 1;
    const int r0 = static_cast<int>(box.y / 2), r1 = static_cast<int>((box.y + box.height()) / 2) - 1;
    for (auto _ : state)
    {
        bench::plotRectangle(plot, c0, r0, c1, r1);
        benchmark::ClobberMemory();
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("ReferenceRectangle", BM_ReferenceRectangle)->Unit(benchmark::kMicrosecond)->MinTime(0.2);
    benchmark::RegisterBenchmark("CaptionOpen", BM_CaptionOpen)->Unit(benchmark::kMicrosecond)->MinTime(0.2);
    benchmark::RegisterBenchmark("CaptionOpening", BM_CaptionOpening)->Unit(benchmark::kMicrosecond)->MinTime(0.2);
    benchmark::Initialize(&argc, argv);
    bench::TableReporter reporter; // times in µs per frame
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double ref = reporter.timeOf("ReferenceRectangle");
    std::printf("\nCaption box per frame, one core (bound %.0f us)\n", kBoundUs);
    std::printf("%-18s %10s %8s\n", "case", "us", "x ref");
    for (const char* name : { "CaptionOpen", "CaptionOpening" })
        if (reporter.cpuTime.count(name))
        {
            const double t = reporter.timeOf(name);
            std::printf("%-18s %10.2f %8.2f%s\n", name, t, ref > 0.0 ? t / ref : 0.0, t > kBoundUs ? "  MISSES" : "");
        }
    if (ref > 0.0)
        std::printf("reference (one plot per dot of the box's rectangle): %.2f us\n", ref);
    benchmark::Shutdown();
    return 0;
}
