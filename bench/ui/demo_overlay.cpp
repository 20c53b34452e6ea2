// One demo frame's interpreter, cursor and overlay work (the due actions, the cursor's plan, the
// caption built and drawn into a raster, the cursor drawn into it) at a script time inside a
// drag, and the ghost cursor painted over the case at 1050 × 700 within its repaint area, beside a
// whole editor frame in the same run as the reference. Offscreen editor on the real processor.
#include "EditorBenchFixture.h"
#include "editor/juce/MachineEditor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

constexpr float kWhite[3] { 1.0f, 1.0f, 1.0f };

// The demo asked for from SETUP and playing, at the window's 1050 × 700.
struct Fixture : benchui::EditorFixture
{
    std::unique_ptr<vantle::MachineEditor> editor;
    std::unique_ptr<vantle::ScreenRaster> raster = std::make_unique<vantle::ScreenRaster>();

    Fixture()
    {
        editor = std::make_unique<vantle::MachineEditor>(machine);
        editor->setSize(1050, 700);
        editor->timerCallback();
        vantle::DemoMode& demo = *editor->demo;
        demo.requestStart(true);
        editor->inputPeak = 0.1f;
        demo.tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(320));
        demo.tick();
    }
    ~Fixture() { editor.reset(); }
};
std::unique_ptr<Fixture> shared;

// Script time inside step 3's first drive drag, where the cursor is pressed on the face, with the
// caption of step 3 typing.
constexpr double kDragTime = 9.4;

void BM_DemoFrameWork(benchmark::State& state)
{
    vantle::DemoMode& demo = *shared->editor->demo;
    vantle::ScreenRaster& raster = *shared->raster;
    auto body = [&raster](int x, int y, float level, int mode) { vantle::plotDot(raster, kWhite, x, y, level, mode); };
    const vantle::DotPlotter plot(body);
    // The actions before the drag are done; the drag itself runs on every frame.
    demo.runActions(kDragTime);
    const double t = state.range(0) != 0 ? kDragTime : 25.1 - 0.2; // the drag on the face, or travel to the screen's header
    for (auto _ : state)
    {
        demo.runActions(t);
        demo.updateCursor(t);
        demo.drawIntoRaster(plot);
        demo.drawCursor(plot);
        benchmark::ClobberMemory();
    }
    if (!demo.running)
        state.SkipWithError("the demo is not playing");
}

void BM_CursorOverCase(benchmark::State& state)
{
    vantle::DemoMode& demo = *shared->editor->demo;
    demo.updateCursor(kDragTime);
    if (!demo.cursor.visible || !demo.cursor.onFace)
        state.SkipWithError("the cursor is not on the face");
    const float k = 1050.0f / 870.0f;
    const juce::Rectangle<int> area = juce::Rectangle<float>((demo.cursor.x - 40.0f - 15.0f) * k, (demo.cursor.y - 70.0f - 10.0f) * k,
                                                             100.0f * k, 130.0f * k)
                                          .getSmallestIntegerContainer();
    juce::Image image(juce::Image::ARGB, 1050, 700, true);
    for (auto _ : state)
    {
        juce::Graphics g(image);
        g.reduceClipRegion(area);
        demo.layer()->paint(g);
        benchmark::ClobberMemory();
    }
}

void BM_EditorFrame(benchmark::State& state)
{
    benchui::editorFrames(state, *shared->editor);
}

} // namespace

BENCHMARK(BM_DemoFrameWork)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_CursorOverCase)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_EditorFrame)->Unit(benchmark::kMicrosecond)->Iterations(200);

int main(int argc, char** argv)
{
    return benchui::runWithShared(argc, argv, shared);
}
