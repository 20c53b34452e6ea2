// The CRT renderer: one frame (renderCrtImage) and the preparation for a picture size
// (renderBezel), at the default window, at the largest window and for the zoomed picture, each
// beside a plain reference of the same size: one pass that reads every record and writes its
// pixel (the least a frame can touch), and one power and one record per picture pixel (the least
// a preparation can do). Prints the figures against their bounds and the renderer's memory.
#include "BenchTable.h"

#include "../tools/crtpreview/TestPictures.h"
#include "screen/CrtRenderer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using vantle::CrtRenderer;

// Picture sizes of the screen: the default window (870 units wide at scale 1: the screen's 645 ×
// 495 units enlarged to whole pixels), the largest window (2400 wide) at the largest scale 1.5,
// and the zoomed screen filling each of those windows.
struct Size
{
    // Becomes part of the benchmark names that main registers and later looks up, so both uses
    // must keep the same spelling.
    const char* name;
    int w, h;
    bool zoomed;
};
// main relies on "default" being the first entry and on its name, for the tint benchmark and the
// closing verdict. The zoomed sizes share one 3:2 shape: 3600 is 2400 × 1.5, and 3600 × 580 / 870
// is 2400.
const Size kSizes[] { { "default", 646, 496, false },
                      { "large", 2670, 2049, false },
                      { "zoomed", 870, 580, true },
                      { "zoomedLarge", 3600, 2400, true } };

// Both bounds are in milliseconds, the unit every benchmark here is registered with, and are
// checked against the default size only.
constexpr double kFrameBoundMs = 1.5;
constexpr double kPrepareBoundMs = 100.0;

// Prepares r for size as the screen does: the case, glass and mask pictures with the screen's
// dot pitch and curvature, or the plain zoomed screen.
void prepare(CrtRenderer& r, const Size& s, const std::vector<std::uint8_t>& p1, const std::vector<std::uint8_t>& p2,
             const std::vector<std::uint8_t>& mask)
{
    // The zoomed pitch is the smaller of the two fits, so the dots fit both ways: 870 × 580 gives
    // min(3.05, 3.30) = 3.05. The other sizes scale the pitch with the width, about 2.40 at 646,
    // and all of them are wide enough for the 0.06 curvature.
    if (s.zoomed)
        vantle::renderBezel(r, s.w, s.h, std::min(s.h / 190.0, s.w / 264.0), 0.0, {}, {}, {});
    else
        vantle::renderBezel(r, s.w, s.h, s.w * 2.4 / 645.0, s.w < 450 ? 0.0 : 0.06, p1, p2, mask);
}

// Holds the generated pictures that prepare needs for an unzoomed size. For a zoomed size the
// three vectors stay empty, and prepare passes empty ones of its own.
struct Pictures
{
    std::vector<std::uint8_t> case_, glass, mask;
    explicit Pictures(const Size& s)
    {
        if (!s.zoomed)
        {
            case_ = crtpreview::casePicture(s.w, s.h);
            glass = crtpreview::glassPicture(s.w, s.h);
            mask = crtpreview::maskPicture(s.w, s.h);
        }
    }
};

// Times whole frames of one unchanging test raster. The pictures, the preparation and a first
// render all come before the loop, so their cost stays out of the figure.
void BM_Frame(benchmark::State& state, Size s)
{
    const Pictures pictures(s);
    auto r = std::make_unique<CrtRenderer>();
    prepare(*r, s, pictures.case_, pictures.glass, pictures.mask);
    auto raster = std::make_unique<vantle::ScreenRaster>();
    const vantle::ScreenScheme& scheme = vantle::screenScheme(0);
    crtpreview::drawTestRaster(*raster, scheme);
    std::vector<std::uint32_t> picture(static_cast<std::size_t>(s.w) * static_cast<std::size_t>(s.h));
    vantle::renderCrtImage(*r, *raster, scheme, picture.data(), s.w); // background and tint
    for (auto _ : state)
    {
        r->pictureHoldsLastFrame = false; // a whole frame: every screen pixel shaded
        vantle::renderCrtImage(*r, *raster, scheme, picture.data(), s.w);
        benchmark::DoNotOptimize(picture.data());
        benchmark::ClobberMemory();
    }
}

// Prepares a real renderer, then only walks its records: the same spans and blocks that belong to
// a frame of this size, with almost no arithmetic per pixel.
void BM_FrameReference(benchmark::State& state, Size s)
{
    const Pictures pictures(s);
    auto r = std::make_unique<CrtRenderer>();
    prepare(*r, s, pictures.case_, pictures.glass, pictures.mask);
    std::vector<std::uint32_t> picture(static_cast<std::size_t>(s.w) * static_cast<std::size_t>(s.h));
    for (auto _ : state)
    {
        // This pointer runs on through all the spans and is never set back, so it relies on the
        // blocks being stored in span order, with each span starting a new block.
        const vantle::CrtPixelBlock* block = r->pixelBlocks.data();
        for (const vantle::CrtRowSpan& span : r->rowSpans)
        {
            std::uint32_t* line = picture.data() + static_cast<std::size_t>(span.row) * static_cast<std::size_t>(s.w);
            // A block covers four pixels and the last one of a span may be partly used: a span of
            // 10 pixels takes three blocks, for 4, 4 and 2 pixels. Combining cell and base makes
            // the pass read both fields.
            for (int x = span.firstColumn; x < span.endColumn; x += 4, ++block)
                for (int i = 0; i < std::min(4, span.endColumn - x); ++i)
                    line[x + i] = 0xFF000000u | (block->cell[i] ^ block->base[0][i]);
        }
        benchmark::DoNotOptimize(picture.data());
        benchmark::ClobberMemory();
    }
}

// Times the preparation alone, as the pictures are made beforehand. One renderer is kept
// throughout, so each iteration after the first prepares it again rather than from new.
void BM_Prepare(benchmark::State& state, Size s)
{
    const Pictures pictures(s);
    auto r = std::make_unique<CrtRenderer>();
    for (auto _ : state)
    {
        prepare(*r, s, pictures.case_, pictures.glass, pictures.mask);
        benchmark::DoNotOptimize(r->pixelBlocks.data());
    }
}

void BM_PrepareReference(benchmark::State& state, Size s)
{
    std::vector<vantle::CrtPixel> records;
    for (auto _ : state)
    {
        // Clearing keeps the vector's capacity, so only the first iteration pays for its growth.
        records.clear();
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x)
            {
                vantle::CrtPixel p {};
                // The base depends on x + y, so the power has to be worked out per pixel. Even at
                // 3600 × 2400 it is at most about 1.84, so the conversion to a byte stays in range
                // and stores 1.
                p.brightness = static_cast<std::uint8_t>(std::pow(1.0 + (x + y) * 1e-4, 1.3));
                records.push_back(p);
            }
        benchmark::DoNotOptimize(records.data());
    }
}

// Times tintScreenGlass by itself on a prepared renderer, without rendering a frame.
void BM_Tint(benchmark::State& state, Size s)
{
    const Pictures pictures(s);
    auto r = std::make_unique<CrtRenderer>();
    prepare(*r, s, pictures.case_, pictures.glass, pictures.mask);
    float bg[3] { 0.01f, 0.005f, 0.001f };
    for (auto _ : state)
    {
        vantle::tintScreenGlass(*r, bg);
        // Shifts the first component a little, so that the next call gets a different colour from
        // the last.
        bg[0] += 1e-6f;
        benchmark::ClobberMemory();
    }
}

// The first two figures divide the same bytes, once by the screen's pixels and once by the whole
// picture's; the third covers storage counted apart from them, in KiB.
struct Memory
{
    double perScreenPixel, perPicturePixel, fixedKiB;
};

Memory memoryOf(const Size& s)
{
    const Pictures pictures(s);
    auto r = std::make_unique<CrtRenderer>();
    prepare(*r, s, pictures.case_, pictures.glass, pictures.mask);
    // Counts capacity rather than size, so that spare room the vectors hold is included.
    const double sized = static_cast<double>(r->pixelBlocks.capacity() * sizeof(vantle::CrtPixelBlock)
                                             + r->rowSpans.capacity() * sizeof(vantle::CrtRowSpan)
                                             + r->blockCells.capacity() * sizeof(r->blockCells[0])
                                             + r->picture1.capacity() + r->picture2.capacity() + r->mask.capacity()
                                             + r->background.capacity() * sizeof(std::uint32_t));
    const double fixed = static_cast<double>(sizeof(CrtRenderer))
                         + sizeof(float) * static_cast<double>(r->paddedLevels.size() + r->halo.size() + r->haloRows.size()
                                                               + r->paddedColours.size() + r->glowColours.size()
                                                               + r->glow.size() + r->glowWide.size() + r->glowScratch.size());
    // The lower limit of 1 avoids a division by zero if the renderer reports no screen pixels.
    return { sized / static_cast<double>(std::max<std::size_t>(r->screenPixels, 1)),
             sized / (static_cast<double>(s.w) * s.h), fixed / 1024.0 };
}

} // namespace

// Registers the benchmarks, runs them through the table reporter, then prints the table from the
// kept times. A missed bound is only marked in the text; the exit code stays 0.
int main(int argc, char** argv)
{
    for (const Size& s : kSizes)
    {
        const std::string n = s.name;
        benchmark::RegisterBenchmark(("Frame/" + n).c_str(), BM_Frame, s)->Unit(benchmark::kMillisecond)->MinTime(0.3);
        benchmark::RegisterBenchmark(("FrameReference/" + n).c_str(), BM_FrameReference, s)->Unit(benchmark::kMillisecond)->MinTime(0.3);
        benchmark::RegisterBenchmark(("Prepare/" + n).c_str(), BM_Prepare, s)->Unit(benchmark::kMillisecond)->MinTime(0.3);
        benchmark::RegisterBenchmark(("PrepareReference/" + n).c_str(), BM_PrepareReference, s)->Unit(benchmark::kMillisecond)->MinTime(0.3);
    }
    benchmark::RegisterBenchmark("Tint/default", BM_Tint, kSizes[0])->Unit(benchmark::kMillisecond)->MinTime(0.3);

    benchmark::Initialize(&argc, argv);
    bench::TableReporter reporter; // times in ms
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nCRT renderer, one core: ms, and x the same-run reference of that size\n");
    std::printf("%-12s %11s %9s %8s %11s %9s %8s %9s %9s %9s\n", "size", "picture", "frame", "x ref", "prepare", "ms ref",
                "x ref", "B/screen", "B/pixel", "grids KiB");
    for (const Size& s : kSizes)
    {
        const std::string n = s.name;
        // These names must match the registered ones exactly, as timeOf gives 0 for an unknown
        // name. A benchmark that was filtered out therefore shows as 0, and the checks on the
        // references below keep the ratios from dividing by it.
        const double frame = reporter.timeOf("Frame/" + n), frameRef = reporter.timeOf("FrameReference/" + n);
        const double prep = reporter.timeOf("Prepare/" + n), prepRef = reporter.timeOf("PrepareReference/" + n);
        // Prepares another renderer for this size after all timing is over, so the memory columns
        // are filled even when the size's benchmarks were filtered out.
        const Memory m = memoryOf(s);
        char picture[32];
        std::snprintf(picture, sizeof picture, "%dx%d", s.w, s.h);
        std::printf("%-12s %11s %9.3f %8.2f %11.2f %9.2f %8.2f %9.1f %9.1f %9.0f\n", s.name, picture, frame,
                    frameRef > 0.0 ? frame / frameRef : 0.0, prep, prepRef, prepRef > 0.0 ? prep / prepRef : 0.0,
                    m.perScreenPixel, m.perPicturePixel, m.fixedKiB);
    }
    // The verdict is left out when the default frame did not run. If only the preparation was
    // filtered out, its time prints as 0.
    const double frame = reporter.timeOf("Frame/default"), prep = reporter.timeOf("Prepare/default");
    if (frame > 0.0)
        std::printf("default frame %.3f ms (bound %.1f ms)%s; preparation %.1f ms (bound %.0f ms)%s\n", frame,
                    kFrameBoundMs, frame > kFrameBoundMs ? " MISSES" : "", prep, kPrepareBoundMs,
                    prep > kPrepareBoundMs ? " MISSES" : "");
    // The 40 bytes are printed for comparison with the B/screen column, and the fixed grids with
    // the last one.
    std::printf("memory bound: 40 bytes per screen pixel (records, pictures, mask, background) plus the fixed grids\n");
    benchmark::Shutdown();
    return 0;
}
