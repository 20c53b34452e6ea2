// The scene's frame work (tick plus fillFrameState) with four flying targets whose trails are
// full, a follow report of four tracks and eight new bursts and one collision per frame, beside
// one copy of a frame state as the editor's poll makes it. Prints both against the bound (0.1 ms).
#include "../BenchTable.h"
#include "EditorBenchFixture.h"

#include "RavelStrikeProcessor.h"
#include "editor/juce/MachineEditor.h"
#include "field/juce/DriveScene.h"
#include "screen/ScreenState.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>

namespace {

constexpr double kFrameBoundUs = 100.0;

struct Rig
{
    benchui::EditorFixture fixture; // a temporary application-data folder for the window
    RavelStrikeProcessor* processor = &fixture.processor;
    std::unique_ptr<vantle::MachineEditor> editor;
    DriveScene* scene = nullptr;
    MotionOutputs motion;
    ravelstrike::FollowReport report;
    std::uint32_t frame = 0;

    Rig()
    {
        editor = std::make_unique<vantle::MachineEditor>(*processor);
        scene = dynamic_cast<DriveScene*>(editor->scene.get());
        auto& tree = processor->parameters;
        for (int i = 0; i < 4; ++i)
        {
            const juce::String z = "z" + juce::String(i + 1) + "_";
            tree.getParameter(z + "db")->setValueNotifyingHost(tree.getParameter(z + "db")->convertTo0to1(9.0f));
            tree.getParameter(z + "focus")->setValueNotifyingHost(tree.getParameter(z + "focus")->convertTo0to1(100.0f * (i + 1)));
        }
        tree.getParameter("follow")->setValueNotifyingHost(1.0f);
        report.trackCount = 4;
        for (std::size_t k = 0; k < 4; ++k)
        {
            report.trackId[k] = static_cast<std::int32_t>(k + 1);
            report.trackHz[k] = 250.0f * static_cast<float>(k + 1);
            report.trackWidth[k] = 6.0f;
            report.trackPresence[k] = 0.8f;
            report.trackSeen[k] = true;
        }
        editor->inputLevel = 0.1f;
        for (int n = 0; n < 80; ++n) // the trails reach their size
            step();
    }

    /// One frame's engine side: the targets fly on, eight bursts and a collision arrive.
    void advance()
    {
        ++frame;
        for (std::size_t i = 0; i < 4; ++i)
        {
            const float hz = 100.0f * static_cast<float>(i + 1) * std::exp2(0.03f * static_cast<float>(frame % 60));
            motion.flags[i] = 7u;
            motion.focusHz[i] = hz;
            motion.gainDb[i] = 9.0f;
            motion.baseX[i] = std::log2(static_cast<double>(hz));
            motion.baseY[i] = 9.0;
        }
        motion.boomCount = motion.boomCount + 8;
        motion.hitCount = motion.hitCount + 1;
        report.frameCounter = static_cast<std::int32_t>(frame);
    }

    void step()
    {
        advance();
        scene->tickWith(motion, &report);
        vantle::ScreenState state;
        scene->fillFrameState(state);
        // The sparks live in the field drawing, which ages them out while it renders; no render here.
        dynamic_cast<rsface::DriveField*>(scene->fieldScene())->sparks.clear();
    }
};

std::unique_ptr<Rig> shared;

void BM_SceneFrame(benchmark::State& state)
{
    Rig& rig = *shared;
    vantle::ScreenState frame;
    auto* field = dynamic_cast<rsface::DriveField*>(rig.scene->fieldScene());
    for (auto _ : state)
    {
        rig.advance();
        rig.scene->tickWith(rig.motion, &rig.report);
        rig.scene->fillFrameState(frame);
        field->sparks.clear();
        benchmark::DoNotOptimize(frame.trails[3].count);
    }
}

void BM_CopyFrameState(benchmark::State& state)
{
    vantle::ScreenState source;
    for (auto _ : state)
    {
        vantle::ScreenState copy = source;
        benchmark::DoNotOptimize(copy.trails[3].count);
    }
}

} // namespace

int main(int argc, char** argv)
{
    shared = std::make_unique<Rig>();
    for (auto* b : { benchmark::RegisterBenchmark("SceneFrame", BM_SceneFrame),
                     benchmark::RegisterBenchmark("CopyFrameState", BM_CopyFrameState) })
        b->Unit(benchmark::kMicrosecond)->MinTime(0.2);

    benchmark::Initialize(&argc, argv);
    bench::TableReporter reporter; // times in µs
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double us = reporter.timeOf("SceneFrame"), ref = reporter.timeOf("CopyFrameState");
    std::printf("\nScene tick + frame state, one core (us)\n");
    std::printf("%-16s %10s %-20s %10s %9s %9s\n", "work", "us", "reference", "ref us", "ratio", "bound");
    if (us > 0.0 && ref > 0.0)
        std::printf("%-16s %10.4f %-20s %10.4f %8.1fx %9.1f%s\n", "tick+frame", us, "copy frame state", ref, us / ref,
                    kFrameBoundUs, us > kFrameBoundUs ? "  MISSES" : "");
    benchmark::Shutdown();
    shared.reset();
    return 0;
}
