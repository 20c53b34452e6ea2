// Cost of the saved state of a full state (a user mission with its reference, four moving
// targets): the processor's writer and reader beside the framework's own write and read of the
// same parameter tree, which the processor's work adds to. The undo history snapshots the whole
// state after every edit on the message thread, so both must stay well under 2 ms.
#include "plugin/StateTestSupport.h"

#include <benchmark/benchmark.h>

namespace {

/// A processor holding the full state, and that state's bytes.
struct FullState
{
    FullState()
    {
        statetest::makeFullState(processor);
        processor.getStateInformation(bytes);
    }
    RavelStrikeProcessor processor;
    juce::MemoryBlock bytes;
};

/// Reference: the framework's write of the parameter tree as binary XML.
void BM_ReferenceTreeToBinary(benchmark::State& state)
{
    FullState full;
    juce::MemoryBlock block;
    for (auto _ : state)
    {
        juce::AudioProcessor::copyXmlToBinary(*full.processor.parameters.copyState().createXml(), block);
        benchmark::DoNotOptimize(block.getData());
    }
}
BENCHMARK(BM_ReferenceTreeToBinary)->Unit(benchmark::kMicrosecond);

void BM_GetStateInformation(benchmark::State& state)
{
    FullState full;
    juce::MemoryBlock block;
    for (auto _ : state)
    {
        full.processor.getStateInformation(block);
        benchmark::DoNotOptimize(block.getData());
    }
    state.counters["bytes"] = static_cast<double>(block.getSize());
}
BENCHMARK(BM_GetStateInformation)->Unit(benchmark::kMicrosecond);

/// Reference: the framework's read of the same bytes into the parameter tree.
void BM_ReferenceBinaryToTree(benchmark::State& state)
{
    FullState full;
    RavelStrikeProcessor target;
    for (auto _ : state)
    {
        const auto xml = juce::AudioProcessor::getXmlFromBinary(full.bytes.getData(), static_cast<int>(full.bytes.getSize()));
        target.parameters.replaceState(juce::ValueTree::fromXml(*xml));
    }
}
BENCHMARK(BM_ReferenceBinaryToTree)->Unit(benchmark::kMicrosecond);

void BM_SetStateInformation(benchmark::State& state)
{
    FullState full;
    RavelStrikeProcessor target;
    for (auto _ : state)
        target.setStateInformation(full.bytes.getData(), static_cast<int>(full.bytes.getSize()));
}
BENCHMARK(BM_SetStateInformation)->Unit(benchmark::kMicrosecond);

} // namespace
