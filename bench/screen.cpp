// Cost of one frame's raster work (clear, a full screen of text with marking on, the halo, the
// shake, a glitch band) step by step and in all, and of the whole screen chrome over a full list
// page, beside a plain reference: clearing the level plane and copying the level and colour planes
// once, the least a frame can touch. Prints a table against the frame budget of 0.3 ms after the
// benchmark lines.
#include "BenchTable.h"

#include "screen/PixelFonts.h"
#include "screen/FieldScene.h"
#include "screen/RasterEffects.h"
#include "screen/ScreenChrome.h"
#include "screen/ScreenRaster.h"
#include "screen/ScreenScheme.h"
#include "screen/ScreenState.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using vantle::ScreenRaster;

const float* const kPhosphor = vantle::screenScheme(3).phosphor; // "Green"
constexpr double kBudgetUs = 300.0;

// The start of a frame as the chrome does it: marks of the last frame back to 0, dark levels,
// the phosphor colour everywhere.
void clearFrame(ScreenRaster& r)
{
    for (const std::uint32_t t : r.touched)
        r.marks[t] = 0.0f;
    r.touched.clear();
    r.levels.fill(0.0f);
    float* c = r.colours.data();
    for (int i = 0; i < ScreenRaster::kDots; ++i)
    {
        c[3 * i] = kPhosphor[0];
        c[3 * i + 1] = kPhosphor[1];
        c[3 * i + 2] = kPhosphor[2];
    }
}

// A full screen of 5 × 7 text: 16 lines of 42 characters, marked for the halo.
void drawScreenOfText(ScreenRaster& r)
{
    static const char* const kLines[2] { "THE QUICK BROWN FOX JUMPS OVER 0123456789:",
                                         "MISSION: SLOW BURN  TYPE < WARM >  -12.5DB" };
    for (int row = 0; row < 16; ++row)
        r.drawText(kLines[row % 2], 2, 2 + 11 * row, 0.85f, false, false);
}

// A field-wide band of glitch noise at its peak, with its scan line.
void glitchBand(ScreenRaster& r, std::uint32_t frame)
{
    vantle::drawGlitchNoise(r, 14, 242, 21, 169, 0.048, 0.24, 0.16, 0xB00Du, frame);
}

std::unique_ptr<ScreenRaster> markedRaster()
{
    auto r = std::make_unique<ScreenRaster>();
    r->marking = true;
    clearFrame(*r);
    drawScreenOfText(*r);
    return r;
}

void BM_ReferencePlanes(benchmark::State& state)
{
    auto r = std::make_unique<ScreenRaster>();
    for (auto _ : state)
    {
        std::memset(r->levels.data(), 0, sizeof(float) * ScreenRaster::kDots);
        std::memcpy(r->scratchLevels.data(), r->levels.data(), sizeof(float) * ScreenRaster::kDots);
        std::memcpy(r->scratchColours.data(), r->colours.data(), sizeof(float) * 3 * ScreenRaster::kDots);
        benchmark::DoNotOptimize(r->scratchColours.data());
        benchmark::ClobberMemory();
    }
}

void BM_Clear(benchmark::State& state)
{
    auto r = markedRaster();
    for (auto _ : state)
    {
        clearFrame(*r);
        benchmark::ClobberMemory();
    }
}

void BM_Text(benchmark::State& state)
{
    auto r = markedRaster();
    for (auto _ : state)
    {
        for (const std::uint32_t t : r->touched)
            r->marks[t] = 0.0f;
        r->touched.clear();
        drawScreenOfText(*r);
        benchmark::ClobberMemory();
    }
    state.counters["dots"] = static_cast<double>(r->touched.size());
}

// Runs step on the frame of text again and again, the levels put back (untimed) before each run:
// repeated on its own output the halo would darken dots into denormal numbers and the shake
// would blur them, neither of which a real frame sees.
template <typename Step>
void onTheTextFrame(benchmark::State& state, Step step)
{
    auto r = markedRaster();
    const std::vector<float> levels(r->levels.data(), r->levels.data() + r->levels.size());
    for (auto _ : state)
    {
        state.PauseTiming();
        std::copy(levels.begin(), levels.end(), r->levels.data());
        state.ResumeTiming();
        step(*r);
        benchmark::ClobberMemory();
    }
}

void BM_Halo(benchmark::State& state)
{
    onTheTextFrame(state, [](ScreenRaster& r) { vantle::applyHalo(r); });
}

void BM_Shake(benchmark::State& state)
{
    onTheTextFrame(state, [](ScreenRaster& r) {
        r.shake = 3.0f;
        vantle::applyShake(r, 1.0 / 60.0);
    });
}

void BM_Glitch(benchmark::State& state)
{
    std::uint32_t frame = 0;
    onTheTextFrame(state, [&](ScreenRaster& r) { glitchBand(r, frame++); });
}

// The cost of putting the levels back alone, to read the three steps above against.
void BM_PauseOverhead(benchmark::State& state)
{
    onTheTextFrame(state, [](ScreenRaster&) {});
}

void BM_Frame(benchmark::State& state)
{
    auto r = markedRaster();
    std::uint32_t frame = 0;
    for (auto _ : state)
    {
        clearFrame(*r);
        r->shake = 3.0f;
        vantle::applyShake(*r, 1.0 / 60.0);
        drawScreenOfText(*r);
        vantle::applyHalo(*r);
        glitchBand(*r, frame++);
        benchmark::ClobberMemory();
    }
}

// The chrome of this machine's frame over a full list page: 11 of 20 rows on screen with a
// highlighted row, a divider and the scroll bar, the header, the status line and the footer
// items, with the halo (marking on) and the segment font.
vantle::ScreenState listPageState()
{
    vantle::ScreenState s;
    s.segmentFont = s.haloText = s.typeChangeEffect = s.settingsInHeader = true;
    s.typeName = " WARM ";
    s.missionTitle = "MIDNIGHT OIL*";
    s.missionUnnamed = false;
    s.undoAvailable = s.canUndo = s.canRedo = s.pauseControl = true;
    s.statusText = "ENTER: PICK  ESC: BACK";
    s.now = 10.0;
    vantle::ScreenPage& page = s.page;
    page.isOpen = true;
    page.title = "TYPE SELECT";
    for (int i = 0; i < 20; ++i)
        page.rows.push_back(i % 5 == 0 ? "- TUBE & TAPE -" : "CRUNCH BRIGHT VALVE GRIT " + std::to_string(i));
    page.scrollRow = 4;
    page.selectedRow = 9;
    page.currentRow = 9;
    page.dividerAfter.assign(page.rows.size(), 0);
    page.dividerAfter[7] = 1;
    return s;
}

// A field with about as much lit as the spectrum field's grid and frequency lines, so that the
// afterglow works on lit and fading dots under the page.
class GridField : public rsface::FieldScene
{
public:
    void render(ScreenRaster& r, const vantle::ScreenState&, const vantle::ScreenScheme&) override
    {
        for (int x = 20; x < 242; x += 16)
            for (int y = 28; y <= 160; y += 12)
            {
                r.plot(x, y, 0.5f);
                r.plot(x - 1, y, 0.5f);
                r.plot(x + 1, y, 0.5f);
                r.plot(x, y - 1, 0.5f);
                r.plot(x, y + 1, 0.5f);
            }
        for (const int x : { 40, 63, 87, 110, 146, 178, 201 })
            for (int y = 22; y <= 162; y += 4)
                r.plot(x, y, 0.1f);
        r.fillDisk(60 + static_cast<int>(frame++ % 100), 90, 8, 1.0f); // a moving target leaves a trail
    }
    void reset() override {}

private:
    unsigned frame = 0;
};

void chromeListPage(benchmark::State& state, rsface::FieldScene* field)
{
    const vantle::ScreenState s = listPageState();
    const vantle::ScreenScheme& scheme = vantle::screenScheme(3);
    auto r = std::make_unique<ScreenRaster>();
    r->fieldScene = field;
    for (auto _ : state)
    {
        vantle::drawScreenChrome(*r, s, scheme);
        benchmark::ClobberMemory();
    }
}

void BM_ChromeListPage(benchmark::State& state)
{
    chromeListPage(state, nullptr);
}

void BM_ChromeListPageOverField(benchmark::State& state)
{
    GridField field;
    chromeListPage(state, &field);
}

} // namespace

int main(int argc, char** argv)
{
    const char* steps[] { "Clear",         "Text",          "Halo",
                          "Shake",         "Glitch",        "Frame",
                          "PauseOverhead", "ChromeListPage", "ChromeListPageOverField" };
    void (*bodies[])(benchmark::State&) { BM_Clear,         BM_Text,           BM_Halo,
                                          BM_Shake,         BM_Glitch,         BM_Frame,
                                          BM_PauseOverhead, BM_ChromeListPage, BM_ChromeListPageOverField };
    benchmark::RegisterBenchmark("ReferencePlanes", BM_ReferencePlanes)->Unit(benchmark::kMicrosecond)->MinTime(0.2);
    for (int i = 0; i < 9; ++i)
        benchmark::RegisterBenchmark(steps[i], bodies[i])->Unit(benchmark::kMicrosecond)->MinTime(0.2);

    benchmark::Initialize(&argc, argv);
    bench::TableReporter reporter; // times in µs per frame
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double ref = reporter.timeOf("ReferencePlanes");
    std::printf("\nRaster work per frame, one core (budget for the whole frame: %.0f us)\n", kBudgetUs);
    std::printf("%-24s %10s %8s\n", "step", "us", "x ref");
    for (const char* step : steps)
        if (reporter.cpuTime.count(step))
        {
            const double t = reporter.timeOf(step);
            std::printf("%-24s %10.1f %8.2f%s\n", step, t, ref > 0.0 ? t / ref : 0.0,
                        (std::strcmp(step, "Frame") == 0 || std::strncmp(step, "Chrome", 6) == 0) && t > kBudgetUs
                            ? "  MISSES"
                            : "");
        }
    if (ref > 0.0)
        std::printf("reference (clear the levels, copy levels and colours): %.1f us\n", ref);
    benchmark::Shutdown();
    return 0;
}
