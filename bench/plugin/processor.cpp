// Cost of the processor's block callback at 48 kHz stereo beside the engine and motion engine run
// alone through the block loop on the same input, in 512- and 32-sample blocks, and of its
// preparation beside the engine's own. The program's main prints the table of ratios, with the
// saved state's figures (state.cpp).
#include "../BenchAudio.h"
#include "../BenchTable.h"

#include "ParameterLayout.h"
#include "RavelStrikeProcessor.h"
#include "plugin/StateTestSupport.h"
#include "blockloop/MotionBlockLoop.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <memory>
#include <vector>

namespace {

// Times the processor's block callback and preparation, then gathers the other benchmarks' results
// into one printed report. Each processor run has a reference run that feeds the same cycled
// signal to a bare engine, so the gap between the two is the processor's own work. The main
// function registers these runs, lets the reporter collect the fastest repetition under each
// benchmark's name, and looks the figures up by name afterwards. A benchmark that did not run
// reads as 0, which the checks before most sections use to skip them.
constexpr double kRate = 48000.0;
// A length in samples, one second at kRate; the partials are whole numbers of hertz, so each
// completes whole cycles in it and the loop point has no jump.
constexpr int kSeconds = 48000;
// Maximum block size given to every preparation; the block lengths measured below, 512 and 32,
// stay within it.
constexpr int kPrepared = 512;

/// One second of two partials per channel and a little noise near −10 dBFS, cycled.
struct Programme
{
    std::vector<float> l, r;

    Programme() : l(kSeconds), r(kSeconds)
    {
        constexpr double twoPi = 6.283185307179586;
        std::uint32_t seed = 7u;
        for (int i = 0; i < kSeconds; ++i)
        {
            // Unsigned arithmetic wraps modulo 2^32, and the fixed starting seed gives the same
            // noise on every run.
            seed = seed * 1664525u + 1013904223u;
            // The top 24 bits divided by 2^24 give 0 up to just under 1, so the noise stays within
            // ±0.015. With partials of 0.2 and 0.1 the peak cannot pass 0.315, about −10 dBFS.
            const double noise = (static_cast<double>(seed >> 8) / 16777216.0 - 0.5) * 0.03;
            const double t = i / kRate;
            l[static_cast<std::size_t>(i)] = static_cast<float>(0.2 * std::sin(twoPi * 110.0 * t) + 0.1 * std::sin(twoPi * 1400.0 * t) + noise);
            r[static_cast<std::size_t>(i)] = static_cast<float>(0.2 * std::sin(twoPi * 165.0 * t) + 0.1 * std::sin(twoPi * 2900.0 * t) - noise);
        }
    }

    /// Copies the n samples after `position` into left and right and advances it.
    void next(float* left, float* right, int n, int& position) const
    {
        // Position is the index of the next sample to read and wraps inside the loop, so a block
        // may straddle the end: from 47616, a 512-sample block takes the last 384 samples, then
        // the first 128, and leaves position at 128. The caller owns it, which lets one const
        // signal serve every benchmark.
        for (int i = 0; i < n; ++i, position = (position + 1) % kSeconds)
        {
            left[i] = l[static_cast<std::size_t>(position)];
            right[i] = r[static_cast<std::size_t>(position)];
        }
    }
};

const Programme& programme()
{
    // Built on the first call and shared from then on, so processor and reference runs read
    // identical samples.
    static const Programme p;
    return p;
}

void setPlain(RavelStrikeProcessor& p, const juce::String& id, float plain)
{
    // The host-facing setter takes a normalised 0 to 1 value, hence the conversion through the
    // parameter's own range. The id must exist in the tree, because the returned pointer is used
    // unchecked.
    auto* parameter = p.parameters.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(plain));
}

/// Four placed targets (two attacking, two defending) and follow on.
void placeFourAndFollow(RavelStrikeProcessor& p)
{
    // The arrays pair up by index: target 0 gets focus 150 with +12 dB, target 1 gets 700 with −9
    // dB, and so on.
    const float focus[] { 150.0f, 700.0f, 2500.0f, 8000.0f }, db[] { 12.0f, -9.0f, 15.0f, -6.0f };
    for (int t = 0; t < 4; ++t)
    {
        setPlain(p, ravelstrike::targetParameterId(t, "focus"), focus[t]);
        setPlain(p, ravelstrike::targetParameterId(t, "db"), db[t]);
    }
    setPlain(p, "follow", 1.0f);
}

std::unique_ptr<RavelStrikeProcessor> preparedProcessor(bool fourTargets)
{
    auto p = std::make_unique<RavelStrikeProcessor>();
    // Parameters are moved before the preparation so that prepareToPlay already finds the settings
    // the run will use.
    if (fourTargets)
        placeFourAndFollow(*p);
    p->setNonRealtime(false);
    // Sets the rate and block size the base class reports, as a host wrapper does before calling
    // prepareToPlay, which does not store them itself.
    p->setRateAndBufferSizeDetails(kRate, kPrepared);
    p->prepareToPlay(kRate, kPrepared);
    return p;
}

/// The processor's block callback, one block per iteration.
void processorBlocks(benchmark::State& state, int blockLength, bool fourTargets)
{
    auto p = preparedProcessor(fourTargets);
    juce::AudioBuffer<float> buffer(2, blockLength);
    juce::MidiBuffer midi;
    int position = 0;
    for (auto _ : state)
    {
        // The callback works in place, so the buffer must be refilled for every block or the next
        // one would process its own output. The copy is timed, but engineBlocks pays for the same
        // copy.
        programme().next(buffer.getWritePointer(0), buffer.getWritePointer(1), blockLength, position);
        p->processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    bench::reportPerSecondOfAudio(state, blockLength, kRate);
}

/// Reference: what the block callback hands work to, alone: the motion update and the engine
/// through the motion-aware block loop, with the same settings and input.
void engineBlocks(benchmark::State& state, int blockLength, bool fourTargets)
{
    // Going through a prepared processor gives the reference the same parameter values as the run
    // it is compared with.
    const auto source = preparedProcessor(fourTargets); // only for its settings snapshot
    ravelstrike::EngineSettings settings;
    // Taken once, outside the timed loop: reading the parameters for each block counts as the
    // processor's own work, not the reference's.
    ravelstrike::snapshotParameters(settings, source->mainSet.bindings);
    auto engine = std::make_unique<ravelstrike::DriveEngine>();
    auto motion = std::make_unique<TargetMotion>();
    engine->prepare(kRate, kPrepared, settings);
    motion->prepare(kRate);
    std::vector<float> l(static_cast<std::size_t>(blockLength)), r(static_cast<std::size_t>(blockLength));
    int position = 0;
    for (auto _ : state)
    {
        programme().next(l.data(), r.data(), blockLength, position);
        // The motion update comes before the engine call in each block, since processEngineBlock
        // is handed the motion state. The default transport stands in for a host's.
        motion->update(HostTransport {}, settings, 1);
        ravelstrike::processEngineBlock(*motion, *engine, l.data(), r.data(), blockLength, settings, nullptr);
        benchmark::DoNotOptimize(l.data());
    }
    bench::reportPerSecondOfAudio(state, blockLength, kRate);
}

// Each pair fixes the block length and target setup in a plain function of the state, so a
// reference and its processor run must keep the same arguments to stay comparable.
void BM_ReferenceEngine512(benchmark::State& s) { engineBlocks(s, 512, false); }
void BM_ProcessBlock512(benchmark::State& s) { processorBlocks(s, 512, false); }
void BM_ReferenceEngine32(benchmark::State& s) { engineBlocks(s, 32, false); }
void BM_ProcessBlock32(benchmark::State& s) { processorBlocks(s, 32, false); }
void BM_ReferenceEngineFourTargets512(benchmark::State& s) { engineBlocks(s, 512, true); }
void BM_ProcessBlockFourTargetsFollow512(benchmark::State& s) { processorBlocks(s, 512, true); }

/// A re-preparation at the same rate and size, as hosts repeat it.
void BM_PrepareToPlay(benchmark::State& state)
{
    // The first preparation happens here, untimed, so each iteration measures only a repeat.
    auto p = preparedProcessor(false);
    for (auto _ : state)
        p->prepareToPlay(kRate, kPrepared);
}

/// Reference: the engine's own re-preparation with the same settings.
void BM_ReferenceEnginePrepare(benchmark::State& state)
{
    auto engine = std::make_unique<ravelstrike::DriveEngine>();
    const ravelstrike::EngineSettings settings;
    engine->prepare(kRate, kPrepared, settings);
    for (auto _ : state)
        engine->prepare(kRate, kPrepared, settings);
}

/// The first preparation of a new processor (construction not timed).
void BM_FirstPrepareToPlay(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        auto p = std::make_unique<RavelStrikeProcessor>();
        state.ResumeTiming();
        p->prepareToPlay(kRate, kPrepared);
        state.PauseTiming();
        // Destroyed explicitly while the clock is stopped; left to the end of the scope, the
        // destructor would run after ResumeTiming and be counted.
        p.reset();
        state.ResumeTiming();
    }
}

/// Reference: the first preparation of a new engine (construction not timed).
void BM_ReferenceFirstEnginePrepare(benchmark::State& state)
{
    const ravelstrike::EngineSettings settings;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto engine = std::make_unique<ravelstrike::DriveEngine>();
        state.ResumeTiming();
        engine->prepare(kRate, kPrepared, settings);
        state.PauseTiming();
        // Released with the timer paused, as in the processor's version, so both figures cover the
        // preparation alone.
        engine.reset();
        state.ResumeTiming();
    }
}

/// Keeps the best of a benchmark's repetitions: on a shared machine the least disturbed run.
struct BestOfReporter : bench::TableReporter
{
    // Lowest CPU time per iteration for each benchmark, in the unit that benchmark was registered
    // with.
    std::map<std::string, double> best;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            // Aggregate rows such as mean and median also arrive here; only real iterations that
            // ended without an error may count.
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            const double t = run.GetAdjustedCPUTime();
            // The function name leaves out the suffixes for minimum time and repetitions, so all
            // repetitions share one key that matches the plain names used in main. For 12.0
            // followed by 11.4, emplace keeps the first entry and the minimum then lowers it to
            // 11.4.
            auto [it, added] = best.emplace(run.run_name.function_name, t);
            if (!added)
                it->second = std::min(it->second, t);
        }
        // Passing the runs on keeps the usual table output.
        TableReporter::ReportRuns(runs);
    }

    double bestOf(const std::string& name) const
    {
        // Uses find rather than the index operator, which would insert an entry and could not be
        // const.
        const auto it = best.find(name);
        return it == best.end() ? 0.0 : it->second;
    }
};

/// Microseconds of CPU per second of audio of a per-block benchmark of `blockLength` samples.
double perSecond(const BestOfReporter& r, const char* name, int blockLength)
{
    // Scales by blocks per second, 93.75 at 512 samples and 1500 at 32: 20 us per 512-sample block
    // becomes 1875 us. The input must be in microseconds, as registered in main.
    return r.bestOf(name) * (kRate / blockLength);
}

} // namespace

namespace benchundo {
// Defined in undo.cpp; the declarations must match for the program to link.
std::size_t historyBytesAfter60Steps();
}
namespace benchdemo {
std::size_t recordBytes();
}

namespace benchmissions {
// Defined in missions.cpp, which receives the lookup as a function and so needs no knowledge of
// the reporter type.
void printTable(const std::function<double(const char*)>& best);
}

int main(int argc, char** argv)
{
    // These names carry no "BM_" prefix, unlike those from the BENCHMARK macro, and the lookups
    // below must spell each one exactly. The five repetitions are also quoted in the printed
    // heading.
    for (auto* b : { benchmark::RegisterBenchmark("ReferenceEngine512", BM_ReferenceEngine512),
                     benchmark::RegisterBenchmark("ProcessBlock512", BM_ProcessBlock512),
                     benchmark::RegisterBenchmark("ReferenceEngine32", BM_ReferenceEngine32),
                     benchmark::RegisterBenchmark("ProcessBlock32", BM_ProcessBlock32),
                     benchmark::RegisterBenchmark("ReferenceEngineFourTargets512", BM_ReferenceEngineFourTargets512),
                     benchmark::RegisterBenchmark("ProcessBlockFourTargetsFollow512", BM_ProcessBlockFourTargetsFollow512) })
        b->Unit(benchmark::kMicrosecond)->MinTime(0.5)->Repetitions(5);
    // Registered in milliseconds because the preparation lines print the values without converting
    // them.
    for (auto* b : { benchmark::RegisterBenchmark("ReferenceEnginePrepare", BM_ReferenceEnginePrepare),
                     benchmark::RegisterBenchmark("PrepareToPlay", BM_PrepareToPlay),
                     benchmark::RegisterBenchmark("ReferenceFirstEnginePrepare", BM_ReferenceFirstEnginePrepare),
                     benchmark::RegisterBenchmark("FirstPrepareToPlay", BM_FirstPrepareToPlay) })
        b->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(3);

    // Consumes the library's own flags; a filter given there leaves some names without results,
    // which then read as 0.
    benchmark::Initialize(&argc, argv);
    BestOfReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double engine512 = perSecond(reporter, "ReferenceEngine512", 512);
    const double block512 = perSecond(reporter, "ProcessBlock512", 512);
    const double engine32 = perSecond(reporter, "ReferenceEngine32", 32);
    const double block32 = perSecond(reporter, "ProcessBlock32", 32);
    const double engineFour = perSecond(reporter, "ReferenceEngineFourTargets512", 512);
    const double blockFour = perSecond(reporter, "ProcessBlockFourTargetsFollow512", 512);
    if (engine512 > 0.0 && block512 > 0.0)
    {
        std::printf("\nBlock callback at 48 kHz stereo, us of CPU per second of audio (reference: motion update\n"
                    "and engine through the block loop alone, same settings and input; best of 5 runs)\n");
        std::printf("%-34s %10s %10s %8s\n", "case", "processor", "reference", "own work");
        // Own work is the excess over the reference: 2060 against 2000 prints 3.00%.
        std::printf("%-34s %10.0f %10.0f %7.2f%%  (bound 3%%)\n", "default settings, 512", block512, engine512,
                    100.0 * (block512 / engine512 - 1.0));
        // Nested under the 512 check because the 32/512 ratio divides by block512.
        if (engine32 > 0.0 && block32 > 0.0)
            std::printf("%-34s %10.0f %10.0f %7.2f%%  32/512 = %.3f (bound 1.3)\n", "default settings, 32", block32,
                        engine32, 100.0 * (block32 / engine32 - 1.0), block32 / block512);
        if (engineFour > 0.0 && blockFour > 0.0)
            std::printf("%-34s %10.0f %10.0f %7.2f%%  (analysis included)\n", "four targets, follow on, 512", blockFour,
                        engineFour, 100.0 * (blockFour / engineFour - 1.0));
    }
    const double enginePrepare = reporter.bestOf("ReferenceEnginePrepare"), prepare = reporter.bestOf("PrepareToPlay");
    const double engineFirst = reporter.bestOf("ReferenceFirstEnginePrepare"), first = reporter.bestOf("FirstPrepareToPlay");
    // Compared by difference rather than ratio, since the bound is an added time in milliseconds.
    if (enginePrepare > 0.0 && prepare > 0.0)
        std::printf("\nprepareToPlay again: %.2f ms, engine's own %.2f ms: %+.2f ms (bound +10 ms)\n", prepare,
                    enginePrepare, prepare - enginePrepare);
    if (engineFirst > 0.0 && first > 0.0)
        std::printf("first prepareToPlay: %.2f ms, engine's own %.2f ms: %+.2f ms (bound +10 ms)\n", first, engineFirst,
                    first - engineFirst);
    const double referenceWrite = reporter.bestOf("BM_ReferenceTreeToBinary"), write = reporter.bestOf("BM_GetStateInformation");
    const double referenceRead = reporter.bestOf("BM_ReferenceBinaryToTree"), read = reporter.bestOf("BM_SetStateInformation");
    if (write > 0.0 && read > 0.0)
    {
        // A fresh processor is filled only to measure the written size; the timed runs have
        // already finished.
        RavelStrikeProcessor full;
        statetest::makeFullState(full);
        juce::MemoryBlock bytes;
        full.getStateInformation(bytes);
        std::printf("\nSaved state of a full state (user mission, four moving targets), us of CPU (reference: the\n"
                    "framework's own write and read of the parameter tree)\n");
        std::printf("getStateInformation %8.1f us, reference %8.1f us: x%.2f (bound 2000 us)\n", write, referenceWrite,
                    write / referenceWrite);
        std::printf("setStateInformation %8.1f us, reference %8.1f us: x%.2f (bound 2000 us)\n", read, referenceRead,
                    read / referenceRead);
        std::printf("written state %zu bytes (bound 16384)\n", bytes.getSize());
    }
    // Each iteration of the second benchmark does a single undo or redo, so its figure needs no
    // halving.
    const double commit = reporter.bestOf("BM_UndoCommit"), undoRedo = reporter.bestOf("BM_UndoAndRedo");
    if (commit > 0.0 && undoRedo > 0.0)
        std::printf("\nUndo history of a full state: commit %.1f us (state writer %.1f us), undo or redo %.1f us\n"
                    "(state reader %.1f us); history memory after 60 steps %zu bytes\n",
                    commit, write, undoRedo, read, benchundo::historyBytesAfter60Steps());
    const double demoReference = reporter.bestOf("BM_DemoReferenceBlock512");
    const double demoPlays = reporter.bestOf("BM_DemoPlaysBlock512"), demoIdle = reporter.bestOf("BM_DemoIdleBlock512");
    if (demoReference > 0.0 && demoPlays > 0.0 && demoIdle > 0.0)
    {
        std::printf("\nDemo, one 512-sample block (reference: a processor that never started it, same input)\n");
        std::printf("demo playing %8.1f us, reference %8.1f us: x%.3f (bound x2.2)\n", demoPlays, demoReference,
                    demoPlays / demoReference);
        // Shown as a percentage because the expected gap is small: 100.8 us against 100.0 us
        // prints +0.80%.
        std::printf("record idle  %8.1f us, reference %8.1f us: %+.2f%% (bound 1%%)\n", demoIdle, demoReference,
                    100.0 * (demoIdle / demoReference - 1.0));
        const double capture = reporter.bestOf("BM_DemoCapture2048"), restore = reporter.bestOf("BM_DemoRestore2048");
        std::printf("capture %.1f us, restore %.1f us with 2048 checkpoints (bound 200 us each)\n", capture, restore);
        std::printf("demo record %zu bytes, allocated at the first start\n", benchdemo::recordBytes());
    }
    // Capturing the reporter by reference is sound because printTable calls the function only
    // before it returns.
    benchmissions::printTable([&reporter](const char* name) { return reporter.bestOf(name); });
    const double frame = reporter.bestOf("BM_EditorFrameHostCalls"), lookup = reporter.bestOf("BM_ReferenceParameterLookup");
    if (frame > 0.0 && lookup > 0.0)
        std::printf("\nHost calls of one editor frame: %.3f us (bound 20 us); reference, one parameter looked up by id\n"
                    "and read: %.3f us: x%.2f\n", frame, lookup, frame / lookup);
    // The bounds are printed for the reader and not enforced: exceeding one leaves the exit code
    // at 0.
    benchmark::Shutdown();
    return 0;
}
