// The demo controller's frame while the demo plays (step selection, snapshot bookkeeping, the
// silence rule and its notice, the cursor repaint union), with sound and in a silence long enough
// for the notice, beside a whole editor frame in the same run as the reference. Offscreen editor on
// the real processor, its demo engine started.
#include "editor/juce/EditorEnvironment.h"
#include "EditorBenchFixture.h"
#include "editor/juce/MachineEditor.h"
#include "guide/juce/TutorialMarker.h"
#include "RavelStrikeProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

// The demo asked for from SETUP (the first-run offer was made before).
struct Fixture : benchui::EditorFixture
{
    std::unique_ptr<vantle::MachineEditor> editor;
    Fixture()
    {
        editor = std::make_unique<vantle::MachineEditor>(machine);
        editor->timerCallback();
        // Armed, then 0.3 s of sound: playing.
        vantle::DemoMode& demo = *editor->demo;
        demo.requestStart(true);
        editor->inputLevel = 0.1f;
        demo.tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(320));
        demo.tick();
    }
    ~Fixture() { editor.reset(); }
};
std::unique_ptr<Fixture> shared;

void BM_DemoTick(benchmark::State& state)
{
    vantle::MachineEditor& editor = *shared->editor;
    vantle::DemoMode& demo = *editor.demo;
    editor.inputLevel = state.range(0) != 0 ? 0.1f : 0.0f;
    // Silence counts from here without the 2 s pause (which needs sound heard before it).
    demo.heardSound = false;
    for (auto _ : state)
    {
        demo.tick();
        benchmark::ClobberMemory();
    }
    if (!demo.running || demo.paused)
        state.SkipWithError("the demo is not playing");
    editor.inputLevel = 0.1f;
}

void BM_EditorFrame(benchmark::State& state)
{
    benchui::editorFrames(state, *shared->editor);
}

} // namespace

// With sound, then silent (the notice shows after a second).
BENCHMARK(BM_DemoTick)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->MinTime(1.5);
BENCHMARK(BM_EditorFrame)->Unit(benchmark::kMicrosecond)->Iterations(200);

int main(int argc, char** argv)
{
    return benchui::runWithShared(argc, argv, shared);
}
