// Cost of the undo history on the message thread with a full state (a user mission with its
// reference, four moving targets): a commit (one snapshot and its byte compare) beside the state
// writer alone, an undo or redo beside the state reader alone, and a program change beside its 67
// parameter changes inside gestures alone (the history held, so its listener returns at once).
// The program's main prints them with the history's memory after 60 steps (processor.cpp).
#include "plugin/StateTestSupport.h"

#include <benchmark/benchmark.h>

namespace benchundo {

std::size_t historyBytesAfter60Steps();

} // namespace benchundo

namespace {

/// A processor holding the full state, on the message thread.
struct FullHistory
{
    FullHistory()
    {
        juce::MessageManager::getInstance(); // this thread is the message thread
        statetest::makeFullState(processor);
    }
    RavelStrikeProcessor processor;
    vantle::MachineUndo& undo = processor.getUndo();
};

void BM_UndoCommit(benchmark::State& state)
{
    FullHistory h;
    auto* drive = h.processor.parameters.getParameter("drive");
    int step = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        h.undo.beginNamedStep("TARGET");
        drive->setValueNotifyingHost((step++ % 2 == 0) ? 0.3f : 0.7f);
        state.ResumeTiming();
        h.undo.commit();
    }
    state.counters["entries"] = h.undo.getNumEntries();
}
BENCHMARK(BM_UndoCommit)->Unit(benchmark::kMicrosecond);

void BM_UndoAndRedo(benchmark::State& state)
{
    FullHistory h;
    h.undo.beginNamedStep("TARGET");
    h.processor.parameters.getParameter("drive")->setValueNotifyingHost(0.3f);
    h.undo.commit();
    int step = 0;
    for (auto _ : state)
    {
        auto label = (step++ % 2 == 0) ? h.undo.undo() : h.undo.redo();
        benchmark::DoNotOptimize(label);
    }
}
BENCHMARK(BM_UndoAndRedo)->Unit(benchmark::kMicrosecond);

/// Drains the main motion ring, as the audio thread would between program changes.
void drain(RavelStrikeProcessor& p)
{
    MotionCommand c;
    while (p.mainSet.motion.commands.pop(c)) {}
}

void BM_SetCurrentProgram(benchmark::State& state)
{
    FullHistory h;
    int step = 0;
    for (auto _ : state)
    {
        h.processor.setCurrentProgram((step++ % 2 == 0) ? 1 : 6);
        state.PauseTiming();
        h.undo.commit();
        drain(h.processor);
        state.ResumeTiming();
    }
    state.counters["entries"] = h.undo.getNumEntries();
}
BENCHMARK(BM_SetCurrentProgram)->Unit(benchmark::kMicrosecond);

/// Reference: the same 67 parameter changes (every parameter but "bypass" and "limit" of two
/// missions' values), each inside its own gesture with the processor's listeners.
void BM_ReferenceParametersInGestures(benchmark::State& state)
{
    FullHistory h;
    h.undo.beginHold();
    std::vector<juce::RangedAudioParameter*> parameters;
    for (auto* p : h.processor.getParameters())
        parameters.push_back(dynamic_cast<juce::RangedAudioParameter*>(p));
    int step = 0;
    for (auto _ : state)
    {
        const float value = (step++ % 2 == 0) ? 0.3f : 0.7f;
        for (auto* p : parameters)
        {
            p->beginChangeGesture();
            p->setValueNotifyingHost(value);
            p->endChangeGesture();
        }
    }
    h.undo.endHold();
}
BENCHMARK(BM_ReferenceParametersInGestures)->Unit(benchmark::kMicrosecond);

} // namespace

std::size_t benchundo::historyBytesAfter60Steps()
{
    FullHistory h;
    auto* drive = h.processor.parameters.getParameter("drive");
    for (int step = 0; step < 60; ++step)
    {
        h.undo.beginNamedStep("TARGET");
        drive->setValueNotifyingHost(static_cast<float>(step) / 60.0f);
        h.undo.commit();
    }
    return h.undo.memoryBytes();
}
