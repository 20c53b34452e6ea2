// The screen pages the frame loop rebuilds every frame while they are open: TYPE SELECT (23 rows)
// and SETUP from the host, each beside the chrome drawing the same page into the raster in the
// same run; and opening MISSION SELECT over 200 user mission files (listing from disk included)
// beside the host's listing alone. Prints the figures against their bounds.
#include "../BenchTable.h"

#include "editor/juce/EditorEnvironment.h"
#include "EditorBenchFixture.h"
#include "editor/juce/MachineEditor.h"
#include "screen/ScreenChrome.h"
#include "screen/ScreenScheme.h"
#include "RavelStrikeProcessor.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

// Both bounds are in microseconds, the unit of the reporter's times, so opening the mission page
// may take 20 ms. They only mark a row in the table; the exit code stays 0.
constexpr double kRebuildBoundUs = 50.0;
constexpr double kOpenMissionsBoundUs = 20000.0;
constexpr int kUserMissions = 200;

struct Fixture : benchui::EditorFixture
{
    std::unique_ptr<vantle::MachineEditor> editor;

    // The missions are saved before the editor exists. Padding gives names of equal length, from
    // USER MISSION 000 to USER MISSION 199.
    Fixture()
    {
        for (int i = 0; i < kUserMissions; ++i)
            machine.saveMission("USER MISSION " + juce::String(i).paddedLeft('0', 3) + " WITH A LONG NAME");
        editor = std::make_unique<vantle::MachineEditor>(machine);
        editor->setParameterValue("source", 10.0f); // a cabinet type: SETUP at its longest
    }
    // The editor holds on to the machine it was built with, so it must go before the base's
    // machine does.
    ~Fixture() { editor.reset(); }
};
// Every benchmark dereferences this unchecked, so main must fill it before the run.
std::unique_ptr<Fixture> shared;

// Opens the page outside the timed loop, so that only the rebuild counts. buildTypePage takes no
// page id: the page that is open decides what it builds.
void rebuild(benchmark::State& state, int pageId)
{
    vantle::MachineEditor& e = *shared->editor;
    e.openScreenPage(pageId);
    for (auto _ : state)
    {
        e.buildTypePage();
        benchmark::DoNotOptimize(e.screenPage.rows.data());
    }
    state.counters["rows"] = static_cast<double>(e.screenPage.rows.size());
    e.closeScreenPage();
}

// Takes the page into a frame of its own and closes it in the editor first, so the loop times the
// drawing with no rebuild in it.
void drawPage(benchmark::State& state, int pageId)
{
    vantle::MachineEditor& e = *shared->editor;
    e.openScreenPage(pageId);
    vantle::ScreenState frame;
    frame.page = e.screenPage;
    e.closeScreenPage();
    vantle::ScreenRaster raster;
    for (auto _ : state)
    {
        vantle::drawScreenChrome(raster, frame, vantle::screenScheme(0));
        // Makes the raster's writes count as observed, so the compiler cannot drop the drawing.
        benchmark::ClobberMemory();
    }
}

void BM_RebuildTypeSelect(benchmark::State& state) { rebuild(state, 1); }
void BM_DrawTypeSelect(benchmark::State& state) { drawPage(state, 1); }
void BM_RebuildSetup(benchmark::State& state) { rebuild(state, 3); }
void BM_DrawSetup(benchmark::State& state) { drawPage(state, 3); }

// Closing is timed too, since each pass has to open the page from the closed state.
void BM_OpenMissionSelect(benchmark::State& state)
{
    vantle::MachineEditor& e = *shared->editor;
    for (auto _ : state)
    {
        e.openScreenPage(2);
        benchmark::DoNotOptimize(e.screenPage.rows.data());
        e.closeScreenPage();
    }
}

void BM_ListMissions(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(shared->machine.listMissions());
}

} // namespace

int main(int argc, char** argv)
{
    // Declared first and so destroyed last: the fixture's JUCE objects must live within its
    // lifetime.
    const juce::ScopedJuceInitialiser_GUI gui; // JUCE's GUI classes, for this program's run
    shared = std::make_unique<Fixture>();
    // The names given here are the keys the table looks times up by, so a renamed benchmark must
    // be renamed in the `line` calls as well.
    for (auto* b : { benchmark::RegisterBenchmark("RebuildTypeSelect", BM_RebuildTypeSelect),
                     benchmark::RegisterBenchmark("DrawTypeSelect", BM_DrawTypeSelect),
                     benchmark::RegisterBenchmark("RebuildSetup", BM_RebuildSetup),
                     benchmark::RegisterBenchmark("DrawSetup", BM_DrawSetup),
                     benchmark::RegisterBenchmark("OpenMissionSelect", BM_OpenMissionSelect),
                     benchmark::RegisterBenchmark("ListMissions", BM_ListMissions) })
        b->Unit(benchmark::kMicrosecond)->MinTime(0.3);

    benchmark::Initialize(&argc, argv);
    bench::TableReporter reporter; // times in µs
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nScreen pages, one core (us)\n");
    std::printf("%-20s %9s %-18s %9s %7s %9s\n", "operation", "us", "reference", "ref us", "ratio", "bound");
    auto line = [&](const char* name, const char* own, const char* reference, const char* refName, double bound) {
        const double t = reporter.timeOf(own), r = reporter.timeOf(refName);
        // A row needs both times above zero, which also keeps the ratio from dividing by zero.
        // With 30 us against a reference of 60 us the ratio is 0.50, and a bound of 50 is met.
        if (t > 0.0 && r > 0.0)
            std::printf("%-20s %9.1f %-18s %9.1f %7.2f %9.0f%s\n", name, t, reference, r, t / r, bound,
                        t > bound ? "  MISSES" : "");
    };
    line("TYPE SELECT rebuild", "RebuildTypeSelect", "its chrome drawing", "DrawTypeSelect", kRebuildBoundUs);
    line("SETUP rebuild", "RebuildSetup", "its chrome drawing", "DrawSetup", kRebuildBoundUs);
    line("MISSION SELECT open", "OpenMissionSelect", "listing alone", "ListMissions", kOpenMissionsBoundUs);
    benchmark::Shutdown();
    // Frees the editor and machine while `gui` is still alive; left to static destruction, they
    // would outlive it.
    shared.reset();
    return 0;
}
