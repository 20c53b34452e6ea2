// Opening and closing the editor offscreen at 1050 × 700 (constructor to the first converted and
// painted frame: every picture decoded and prepared, the settings file read), beside decoding the
// two 2x case pictures alone in the same run; and a screen picture rebuild after a resize at
// 1050 × 700 and at 2400 × 1600 with scale 1.5.
#include "EditorBenchFixture.h"
#include "editor/juce/EditorEnvironment.h"
#include "editor/juce/EmbeddedPictures.h"
#include "editor/juce/MachineEditor.h"
#include "RavelStrikeProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using Fixture = benchui::EditorFixture;
std::unique_ptr<Fixture> shared;

void BM_OpenToFirstFrame(benchmark::State& state)
{
    for (auto _ : state)
    {
        auto editor = std::make_unique<vantle::MachineEditor>(shared->machine);
        editor->timerCallback();
        benchmark::DoNotOptimize(editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f));
        state.PauseTiming();
        editor.reset();
        state.ResumeTiming();
    }
}

void BM_Close(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        auto editor = std::make_unique<vantle::MachineEditor>(shared->machine);
        editor->timerCallback();
        state.ResumeTiming();
        editor.reset();
    }
}

void BM_DecodeTwoCasePictures(benchmark::State& state)
{
    for (auto _ : state)
        for (const char* name : { "qk_case_on_2x_jpg", "qk_case_off_2x_jpg" })
            benchmark::DoNotOptimize(vantle::decodeEmbeddedPicture(vantle::findEmbeddedResource(name)));
}

void BM_RebuildAfterResize(benchmark::State& state)
{
    auto editor = std::make_unique<vantle::MachineEditor>(shared->machine);
    const int w = static_cast<int>(state.range(0));
    const float scale = static_cast<float>(state.range(1)) / 10.0f;
    editor->setSize(w, vantle::editorHeightForWidth(w));
    for (auto _ : state)
    {
        editor->screen.rebuildImages(scale);
        benchmark::ClobberMemory();
    }
    // The renderer's per-pixel records and pictures that the rebuild made.
    const vantle::CrtRenderer& crt = editor->screen.crt;
    const auto bytes = [](const auto& v) { return static_cast<double>(v.capacity() * sizeof(v[0])); };
    state.counters["pixels"] = static_cast<double>(crt.geometry.pixelWidth) * crt.geometry.pixelHeight;
    state.counters["screen_pixels"] = static_cast<double>(crt.screenPixels);
    state.counters["record_MB"] = (bytes(crt.pixelBlocks) + bytes(crt.rowSpans) + bytes(crt.picture1) + bytes(crt.picture2)
                                   + bytes(crt.mask) + bytes(crt.background)) / 1e6;
    state.counters["blocks_MB"] = bytes(crt.pixelBlocks) / 1e6;
}

} // namespace

BENCHMARK(BM_OpenToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Close)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DecodeTwoCasePictures)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RebuildAfterResize)->Args({ 1050, 10 })->Args({ 2400, 15 })->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    return benchui::runWithShared(argc, argv, shared);
}
