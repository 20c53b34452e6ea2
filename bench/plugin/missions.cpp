// Cost of the mission page's operations with a full state: the modified test the header asks for
// every frame beside the parameter snapshot alone; the list of a folder of 500 missions beside the
// framework's listing of that folder alone; a save and an open beside the state writer and reader
// (BM_GetStateInformation, BM_SetStateInformation in state.cpp). The program's main prints them
// (processor.cpp).
#include "plugin/StateTestSupport.h"

#include <benchmark/benchmark.h>

#include <functional>

namespace {

/// A folder of its own under the temporary folder, removed afterwards.
struct BenchFolder
{
    BenchFolder() { root.createDirectory(); }
    ~BenchFolder() { root.deleteRecursively(); }
    juce::File root = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getNonexistentChildFile("cinder-missions-bench", "", false);
};

/// A processor holding the full state, its missions folder in a temporary folder, on the message
/// thread; the folder holds `files` saved missions.
struct MissionBench
{
    explicit MissionBench(int files = 0)
    {
        juce::MessageManager::getInstance();
        statetest::makeFullState(processor);
        processor.setMissionsBase(folder.root);
        for (int i = 0; i < files; ++i)
            processor.saveMission("Mission " + juce::String(i));
        processor.saveMission("Bench");
    }
    BenchFolder folder;
    RavelStrikeProcessor processor;
};

void BM_MissionModified(benchmark::State& state)
{
    MissionBench b;
    for (auto _ : state)
        benchmark::DoNotOptimize(b.processor.isMissionModified());
}
BENCHMARK(BM_MissionModified)->Unit(benchmark::kMicrosecond);

/// Reference: the parameter snapshot the modified test takes.
void BM_ReferenceSnapshot(benchmark::State& state)
{
    MissionBench b;
    ravelstrike::EngineSettings settings;
    for (auto _ : state)
        benchmark::DoNotOptimize(ravelstrike::snapshotParameters(settings, b.processor.mainSet.bindings));
}
BENCHMARK(BM_ReferenceSnapshot)->Unit(benchmark::kMicrosecond);

void BM_ListMissions500(benchmark::State& state)
{
    MissionBench b(499);
    for (auto _ : state)
        benchmark::DoNotOptimize(b.processor.listMissions());
    state.counters["entries"] = static_cast<double>(b.processor.listMissions().size());
}
BENCHMARK(BM_ListMissions500)->Unit(benchmark::kMillisecond);

/// Reference: the framework's own listing of that folder.
void BM_ReferenceFindFiles500(benchmark::State& state)
{
    MissionBench b(499);
    const auto folder = b.processor.getMissionsFolder();
    for (auto _ : state)
        benchmark::DoNotOptimize(folder.findChildFiles(juce::File::findFiles, false, "*.rsmission"));
}
BENCHMARK(BM_ReferenceFindFiles500)->Unit(benchmark::kMillisecond);

void BM_SaveMission(benchmark::State& state)
{
    MissionBench b;
    for (auto _ : state)
        benchmark::DoNotOptimize(b.processor.saveMission("Bench"));
}
BENCHMARK(BM_SaveMission)->Unit(benchmark::kMicrosecond);

void BM_OpenMission(benchmark::State& state)
{
    MissionBench b;
    b.processor.listMissions();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.processor.openMission(15));
}
BENCHMARK(BM_OpenMission)->Unit(benchmark::kMicrosecond);

} // namespace

namespace benchmissions {

/// Prints the mission figures beside their references; `best` gives a benchmark's time per
/// iteration in its own unit (0 when it did not run).
void printTable(const std::function<double(const char*)>& best)
{
    const double modified = best("BM_MissionModified"), snapshot = best("BM_ReferenceSnapshot");
    const double list = best("BM_ListMissions500"), find = best("BM_ReferenceFindFiles500");
    const double save = best("BM_SaveMission"), open = best("BM_OpenMission");
    const double write = best("BM_GetStateInformation"), read = best("BM_SetStateInformation");
    if (modified <= 0.0 || list <= 0.0 || save <= 0.0 || open <= 0.0)
        return;
    std::printf("\nMission page with a full state (us of CPU unless said)\n");
    std::printf("isMissionModified   %8.2f us, parameter snapshot %6.2f us: x%.1f (bound 10 us)\n", modified, snapshot,
                snapshot > 0.0 ? modified / snapshot : 0.0);
    std::printf("listMissions, 500   %8.2f ms, folder listing     %6.2f ms: x%.1f (bound 20 ms)\n", list, find,
                find > 0.0 ? list / find : 0.0);
    std::printf("saveMission         %8.1f us, state writer %8.1f us: x%.1f (bound 20000 us)\n", save, write,
                write > 0.0 ? save / write : 0.0);
    std::printf("openMission         %8.1f us, state reader %8.1f us: x%.1f (bound 20000 us)\n", open, read,
                read > 0.0 ? open / read : 0.0);
}

} // namespace benchmissions
