// The machine face at 1050 × 700: a whole editor paint with the background and the power look
// cached (three wheels re-rendered, markers, the follow button with its burst, the slider), the
// three wheels alone, the background rebuilt after a resize, and the power button's two images
// built once; each beside a reference in the same run (a plain draw of the cached background, a
// draw of three cached wheel strips, a plain copy of the case crop, one 144 × 210 blur).
#include "editor/juce/EditorEnvironment.h"
#include "EditorBenchFixture.h"
#include "editor/juce/MachineEditor.h"
#include "editor/juce/MachineFace.h"
#include "RavelStrikeProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

struct Fixture : benchui::EditorFixture
{
    std::unique_ptr<vantle::MachineEditor> editor;
    juce::Image target { juce::Image::ARGB, 1050, 700, true };

    Fixture()
    {
        editor = std::make_unique<vantle::MachineEditor>(machine);
        editor->setSize(1050, 700);
        editor->setParameterValue("follow", 1.0f);
        juce::Graphics g(target);
        editor->paint(g); // background and power look cached
    }
    ~Fixture() { editor.reset(); }
};
std::unique_ptr<Fixture> shared;

// state.range(0): 1 with a burst in the middle of its fade (the overlay composed too).
void BM_EditorPaint(benchmark::State& state)
{
    vantle::MachineEditor& e = *shared->editor;
    for (auto _ : state)
    {
        e.followEvent = { e.nowSeconds() - (state.range(0) != 0 ? 0.2 : 10.0), true, 0 };
        juce::Graphics g(shared->target);
        e.paint(g);
        benchmark::ClobberMemory();
    }
}

void BM_ReferenceBackgroundDraw(benchmark::State& state)
{
    const juce::Image background = shared->editor->faceBackground(true, 1.0f);
    for (auto _ : state)
    {
        juce::Graphics g(shared->target);
        g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
        g.drawImage(background, shared->editor->getLocalBounds().toFloat());
        benchmark::ClobberMemory();
    }
}

void BM_ThreeWheels(benchmark::State& state)
{
    const juce::Image& casePicture = shared->editor->caseOn2x;
    const double k = 1050.0 / 870.0;
    double value = 0.0;
    for (auto _ : state)
    {
        juce::Graphics g(shared->target);
        for (const vantle::FaceWheel* w : { &vantle::kDriveWheel, &vantle::kOutputWheel, &vantle::kMixWheel })
            vantle::drawFaceWheel(casePicture, g, k, *w, value);
        value += 0.001;
        benchmark::ClobberMemory();
    }
}

void BM_ReferenceThreeCachedStrips(benchmark::State& state)
{
    const juce::Image& casePicture = shared->editor->caseOn2x;
    juce::Image strips[3];
    const vantle::FaceWheel* wheels[] { &vantle::kDriveWheel, &vantle::kOutputWheel, &vantle::kMixWheel };
    for (int i = 0; i < 3; ++i)
        strips[i] = vantle::renderFaceWheel(casePicture, *wheels[i], 0.3);
    const float k = 1050.0f / 870.0f;
    for (auto _ : state)
    {
        juce::Graphics g(shared->target);
        for (int i = 0; i < 3; ++i)
        {
            const vantle::PixelRect s = vantle::wheelStrip(*wheels[i]);
            g.drawImage(strips[i], { (s.x / 2.0f - 15.0f) * k, (s.y / 2.0f - 10.0f) * k, s.w / 2.0f * k, s.h / 2.0f * k });
        }
        benchmark::ClobberMemory();
    }
}

void BM_BackgroundRebuild(benchmark::State& state)
{
    vantle::MachineEditor& e = *shared->editor;
    for (auto _ : state)
    {
        e.faceBackgroundWidth = -1;
        benchmark::DoNotOptimize(e.faceBackground(true, 1.0f));
    }
}

void BM_ReferenceCropCopy(benchmark::State& state)
{
    const juce::Image& casePicture = shared->editor->caseOn2x;
    for (auto _ : state)
        benchmark::DoNotOptimize(casePicture.getClippedImage({ 30, 20, 1740, 1160 }).createCopy());
}

void BM_PowerImagesBuild(benchmark::State& state)
{
    vantle::MachineEditor& e = *shared->editor;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(e.buildPowerShadowPatch(true));
        benchmark::DoNotOptimize(e.buildPowerButtonDown(true));
    }
}

void BM_ReferenceOneBlur(benchmark::State& state)
{
    const std::vector<float> input(144 * 210, 0.5f);
    for (auto _ : state)
        benchmark::DoNotOptimize(vantle::blurSeparable(210, 144, input, 1.0, 24.0));
}

} // namespace

BENCHMARK(BM_EditorPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceBackgroundDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreeWheels)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReferenceThreeCachedStrips)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BackgroundRebuild)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ReferenceCropCopy)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PowerImagesBuild)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReferenceOneBlur)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    return benchui::runWithShared(argc, argv, shared);
}
