// Cost of the host calls the editor makes on every frame, together, beside one lookup of a
// parameter by id in the tree in use and a read of its value (what the front end does for each
// parameter it shows). The program's main prints them (processor.cpp).
#include "RavelStrikeProcessor.h"

#include <benchmark/benchmark.h>

namespace {

/// A processor prepared at 48 kHz with the first built-in mission open and its drive moved, so
/// that the modified test compares every setting, as an open editor finds it.
RavelStrikeProcessor& framedProcessor()
{
    static RavelStrikeProcessor* processor = [] {
        juce::MessageManager::getInstance();
        auto* p = new RavelStrikeProcessor();
        p->prepareToPlay(48000.0, 512);
        p->setCurrentProgram(1);
        auto* drive = p->parameters.getParameter("drive");
        drive->setValueNotifyingHost(drive->getValue() * 0.5f + 0.25f);
        return p;
    }();
    return *processor;
}

/// One frame's host calls: requestAnalysis, takeInputPeak, isBypassed, getMissionName,
/// isMissionModified, getTransportState, getDemoMix, takeDemoStopped, getSpectrumView.
void BM_EditorFrameHostCalls(benchmark::State& state)
{
    vantle::MachineHost& host = framedProcessor();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(host.requestAnalysis());
        benchmark::DoNotOptimize(host.takeInputPeak());
        benchmark::DoNotOptimize(host.isBypassed());
        auto name = host.getMissionName();
        benchmark::DoNotOptimize(name);
        benchmark::DoNotOptimize(host.isMissionModified());
        benchmark::DoNotOptimize(host.getTransportState());
        benchmark::DoNotOptimize(host.getDemoMix());
        benchmark::DoNotOptimize(host.takeDemoStopped());
        auto view = host.getSpectrumView();
        benchmark::DoNotOptimize(view);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_EditorFrameHostCalls)->Unit(benchmark::kMicrosecond);

/// Reference: "drive" looked up by id in the tree in use and its value read.
void BM_ReferenceParameterLookup(benchmark::State& state)
{
    vantle::MachineHost& host = framedProcessor();
    const juce::String id("drive");
    for (auto _ : state)
    {
        auto* parameter = host.getValueTreeState().getParameter(id);
        benchmark::DoNotOptimize(parameter->getValue());
    }
}
BENCHMARK(BM_ReferenceParameterLookup)->Unit(benchmark::kMicrosecond);

} // namespace
