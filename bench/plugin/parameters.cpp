// Cost of the parameter side of a block (the snapshot and the move controls, run every block and
// again for the demo engine) beside the bare reads of the 64 bound values, and of building a
// parameter tree from the layout (the demo builds a second one) beside a one-parameter tree.
#include "ParameterBindings.h"
#include "ParameterLayout.h"
#include "motion/TargetMotion.h"
#include "support/TreeHost.h"

#include <benchmark/benchmark.h>

namespace {

/// Reference: the 64 bound values read once each and summed, the least any snapshot does.
void BM_ReferenceReadBoundValues(benchmark::State& state)
{
    testsupport::TreeHost host(ravelstrike::createParameterLayout());
    ravelstrike::ParameterBindings bindings;
    ravelstrike::bindParameterPointers(bindings, host.tree);
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < ravelstrike::ParameterBindings::count; ++i)
            sum += bindings.read(i);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_ReferenceReadBoundValues);

/// One block's parameter work: the snapshot into the engine settings and the move controls.
void BM_SnapshotAndMoveControls(benchmark::State& state)
{
    testsupport::TreeHost host(ravelstrike::createParameterLayout());
    ravelstrike::ParameterBindings bindings;
    ravelstrike::bindParameterPointers(bindings, host.tree);
    TargetMotion motion;
    ravelstrike::EngineSettings settings;
    for (auto _ : state)
    {
        ravelstrike::snapshotParameters(settings, bindings);
        ravelstrike::updateTargetMotion(motion, bindings);
        benchmark::DoNotOptimize(settings);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SnapshotAndMoveControls);

/// Reference: a tree of the single power switch.
void BM_ReferenceBuildOneParameterTree(benchmark::State& state)
{
    for (auto _ : state)
    {
        testsupport::TreeHost host(juce::AudioProcessorValueTreeState::ParameterLayout {
            std::make_unique<juce::AudioParameterBool>(juce::ParameterID { "bypass", 1 }, "Power", false) });
        benchmark::DoNotOptimize(&host.tree);
    }
}
BENCHMARK(BM_ReferenceBuildOneParameterTree)->Unit(benchmark::kMicrosecond);

/// The layout made and handed to a new tree, as the processor and the demo do it.
void BM_BuildTreeFromLayout(benchmark::State& state)
{
    for (auto _ : state)
    {
        testsupport::TreeHost host(ravelstrike::createParameterLayout());
        benchmark::DoNotOptimize(&host.tree);
    }
}
BENCHMARK(BM_BuildTreeFromLayout)->Unit(benchmark::kMicrosecond);

} // namespace
