// Cost of the popup menu on the dot screen beside a plain reference from the same run (one plotter
// call per dot of the root page's rectangle, the least a page can cost): laying out a 20-item menu
// with one open submenu, drawing it fully open through the screen's plotter, and a live menu's
// refresh (new items every 16 ms). Prints a table against the bounds after the benchmark lines.
#include "BenchPlot.h"
#include "BenchTable.h"

#include "editor/ScreenMenuModel.h"
#include "screen/ScreenRaster.h"
#include "screen/ScreenScheme.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

using vantle::MenuEntry;
using vantle::MenuList;
using vantle::ScreenMenuModel;
using vantle::ScreenRaster;

// Kept as a bare pointer for the whole run, so it relies on the scheme's storage lasting that
// long; both plotting lambdas read the dot colour through it.
const float* const kPhosphor = vantle::screenScheme(3).phosphor;

// A host without a real clock or timer: time stands still unless a benchmark sets now, and
// starting or stopping the timer only flips a flag, so no callback can fire inside a timed loop.
struct Shell : vantle::MenuShell
{
    double now = 0.0;
    bool running = false;
    double menuNow() override { return now; }
    bool menuTimerRunning() override { return running; }
    void startMenuTimer() override { running = true; }
    void stopMenuTimer() override { running = false; }
    void menuChanged() override {}
    void takeMenuDown() override {}
};

// 20 items: a heading, two radio groups, a submenu of 8 items at row 3, a disabled item.
MenuList twentyItems(int generation)
{
    MenuList sub;
    for (int i = 0; i < 8; ++i)
    {
        MenuEntry e;
        e.text = "SUB OPTION " + std::to_string(i);
        e.id = 100 + i;
        e.ticked = i == 2;
        sub.push_back(e);
    }
    MenuList m;
    MenuEntry head;
    // The heading takes index 0, so item i sits at row i + 1 up to the separator and at i + 2
    // after it: item 2 is row 3, item 12 is row 14. The list has 21 entries, the separator
    // included.
    head.kind = MenuEntry::heading;
    // The number cycles through 0 to 3, so two successive generations differ in text but not in
    // length.
    head.text = "TARGET " + std::to_string(generation % 4);
    m.push_back(head);
    for (int i = 0; i < 19; ++i)
    {
        MenuEntry e;
        e.text = "ITEM NUMBER " + std::to_string(i);
        e.id = i + 1;
        e.ticked = i == 1 || i == 12;
        e.enabled = i != 7;
        // The submenu is copied into shared, constant storage, so it outlives the local list. Item
        // 2 is the row that highlightItem(0, 3) addresses; moving it means changing those calls
        // too.
        if (i == 2)
            e.subMenu = std::make_shared<const MenuList>(sub);
        m.push_back(e);
        if (i == 9)
        {
            MenuEntry s;
            s.kind = MenuEntry::separator;
            m.push_back(s);
        }
    }
    return m;
}

struct OpenMenu
{
    // Declared before the model, which is constructed from it, so the shell is built first and
    // destroyed last.
    Shell shell;
    ScreenMenuModel model { shell, 512.0f, 368.0f };
    OpenMenu()
    {
        model.open(std::make_shared<const MenuList>(twentyItems(0)), { 40.0f, 10.0f }, [](int) {});
        model.highlightItem(0, 3);
    }
};

void BM_Layout(benchmark::State& state)
{
    // Built once outside the loop, so the timing covers the model's construction, opening,
    // highlight and destruction but not the making of the item strings.
    const auto items = std::make_shared<const MenuList>(twentyItems(0));
    Shell shell;
    for (auto _ : state)
    {
        ScreenMenuModel model(shell, 512.0f, 368.0f);
        model.open(items, { 40.0f, 10.0f }, {});
        model.highlightItem(0, 3);
        // The last page's height is read so that the compiler cannot drop the layout as unused.
        benchmark::DoNotOptimize(model.pages.back().h);
    }
}

void BM_DrawOpen(benchmark::State& state)
{
    auto raster = std::make_unique<ScreenRaster>();
    auto body = [&](int x, int y, float level, int mode) { vantle::plotDot(*raster, kPhosphor, x, y, level, mode); };
    const vantle::DotPlotter plot(body);
    OpenMenu menu;
    // The menu was opened at time 0; moving the clock far past that, and leaving it there, gives
    // every pass the same late moment to draw.
    menu.shell.now = 10000.0;
    for (auto _ : state)
    {
        menu.model.renderIntoRaster(plot);
        benchmark::ClobberMemory();
    }
}

void BM_LiveRefresh(benchmark::State& state)
{
    OpenMenu menu;
    int generation = 0;
    vantle::MenuItemControls control;
    control.value = [] { return 0.5; };
    control.text = [] { return std::string("50"); };
    // The control is tied to id 5, which is item 4, not row 4. The provider raises generation
    // before building, so its first list is headed TARGET 1, unlike the TARGET 0 the menu opened
    // with.
    menu.model.setItemControls({ { 5, control } }, [&generation] { return twentyItems(++generation); });
    for (auto _ : state)
    {
        menu.model.refreshItems();
        benchmark::DoNotOptimize(menu.model.pages.front().rows.front().text.data());
    }
}

void BM_ReferenceRectangle(benchmark::State& state)
{
    auto raster = std::make_unique<ScreenRaster>();
    auto body = [&](int x, int y, float level, int mode) { vantle::plotDot(*raster, kPhosphor, x, y, level, mode); };
    const vantle::DotPlotter plot(body);
    OpenMenu menu;
    const vantle::MenuPage& p = menu.model.pages.front();
    // Two menu units make one dot, and the - 1 makes the end dot inclusive: a page at x = 40 and
    // 200 wide covers columns 20 to 119, 100 dots. The bounds come from the laid-out page, so the
    // reference follows any change in its size.
    const int c0 = static_cast<int>(p.x / 2), c1 = static_cast<int>((p.x + p.w) / 2) - 1;
    const int r0 = static_cast<int>(p.y / 2), r1 = static_cast<int>((p.y + p.h) / 2) - 1;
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
    benchmark::RegisterBenchmark("MenuLayout", BM_Layout)->Unit(benchmark::kMicrosecond)->MinTime(0.2);
    benchmark::RegisterBenchmark("MenuDrawOpen", BM_DrawOpen)->Unit(benchmark::kMicrosecond)->MinTime(0.2);
    benchmark::RegisterBenchmark("MenuLiveRefresh", BM_LiveRefresh)->Unit(benchmark::kMicrosecond)->MinTime(0.2);
    benchmark::Initialize(&argc, argv);
    bench::TableReporter reporter; // times in µs
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double ref = reporter.timeOf("ReferenceRectangle");
    std::printf("\nPopup menu, one core\n");
    std::printf("%-18s %10s %10s %8s\n", "case", "us", "bound us", "x ref");
    const struct
    {
        // Must match a registered name exactly, since it is the key used to look up the measured
        // time.
        const char* name;
        double bound;
    } rows[] { { "MenuLayout", 200.0 }, { "MenuDrawOpen", 300.0 }, { "MenuLiveRefresh", 300.0 } };
    // A case without a measured time, such as one excluded by a benchmark filter, gets no row.
    // Without a reference the ratio prints as 0.00 instead of dividing by zero; 150 us against a
    // reference of 50 prints 3.00. A time equal to its bound still passes, and a miss only marks
    // the row: the exit code stays 0.
    for (const auto& row : rows)
        if (reporter.cpuTime.count(row.name))
        {
            const double t = reporter.timeOf(row.name);
            std::printf("%-18s %10.2f %10.0f %8.2f%s\n", row.name, t, row.bound, ref > 0.0 ? t / ref : 0.0, t > row.bound ? "  MISSES" : "");
        }
    if (ref > 0.0)
        std::printf("reference (one plot per dot of the root page's rectangle): %.2f us\n", ref);
    benchmark::Shutdown();
    return 0;
}
