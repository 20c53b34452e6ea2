// The editor's input paths that run on every mouse move or drag step, on the real processor at
// 1050 × 700 offscreen: chromeItemAt and headerItemAt over a round of dots (header, field and
// footer) beside one parameter read through the tree in use, and one drive-wheel drag step (the
// event to the parameter write and the readout; no paint runs offscreen) beside one parameter write
// with its own gesture. Prints each against its bound.
#include "../BenchTable.h"

#include "EditorBenchFixture.h"
#include "editor/juce/MachineEditor.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

constexpr double kHitBoundUs = 1.0;
constexpr double kDragBoundUs = 100.0;

struct Fixture : benchui::EditorFixture
{
    std::unique_ptr<vantle::MachineEditor> editor;

    Fixture()
    {
        editor = std::make_unique<vantle::MachineEditor>(machine);
        editor->setSize(1050, 700);
        editor->timerCallback();
    }
    ~Fixture() { editor.reset(); }
};
std::unique_ptr<Fixture> shared;

// Dots a pointer crosses: the mission arrows and name, the gear, the type box, the field, the
// pause control, the status line, undo and redo.
constexpr double kDots[][2] { { 16, 8 }, { 60, 8 }, { 130, 8 }, { 145, 8 }, { 160, 8 }, { 200, 8 }, { 236, 8 },
                              { 120, 90 }, { 18, 175 }, { 100, 175 }, { 227, 175 }, { 239, 175 } };
constexpr int kDotCount = static_cast<int>(sizeof(kDots) / sizeof(kDots[0]));

void BM_ChromeItemAt(benchmark::State& state)
{
    vantle::MachineEditor& e = *shared->editor;
    int i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(e.chromeItemAt(kDots[i][0], kDots[i][1]));
        i = (i + 1) % kDotCount;
    }
}

void BM_HeaderItemAt(benchmark::State& state)
{
    vantle::MachineEditor& e = *shared->editor;
    int i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(e.headerItemAt(kDots[i][0], kDots[i][1]));
        i = (i + 1) % kDotCount;
    }
}

void BM_ParameterRead(benchmark::State& state)
{
    vantle::MachineEditor& e = *shared->editor;
    for (auto _ : state)
        benchmark::DoNotOptimize(e.parameterValue("source"));
}

juce::MouseEvent editorEvent(vantle::MachineEditor& e, juce::Point<float> p)
{
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys::leftButtonModifier, 1.0f,
                            0.0f, 0.0f, 0.0f, 0.0f, &e, &e, juce::Time(), p, juce::Time(), 1, false);
}

// Up and down over the drive wheel, inside one press.
void BM_DriveDragStep(benchmark::State& state)
{
    vantle::MachineEditor& e = *shared->editor;
    const double k = e.getWidth() / 870.0;
    const juce::Point<float> start(static_cast<float>((817.5 - 15.0) * k), static_cast<float>((380.0 - 10.0) * k));
    e.setParameterValue("drive", 12.0f);
    e.mouseDown(editorEvent(e, start));
    const juce::MouseEvent steps[] { editorEvent(e, start - juce::Point<float>(0.0f, 40.0f)), editorEvent(e, start) };
    int i = 0;
    for (auto _ : state)
    {
        e.mouseDrag(steps[i]);
        i ^= 1;
    }
    e.mouseUp(steps[i]);
    if (e.hoverText.isNotEmpty() || e.faceDrag != 0)
        state.SkipWithError("the drag did not end");
}

void BM_ParameterWrite(benchmark::State& state)
{
    vantle::MachineEditor& e = *shared->editor;
    const float values[] { 12.0f, 18.0f };
    int i = 0;
    for (auto _ : state)
    {
        e.setParameterValue("drive", values[i]);
        i ^= 1;
    }
}

} // namespace

int main(int argc, char** argv)
{
    shared = std::make_unique<Fixture>();
    for (auto* b : { benchmark::RegisterBenchmark("ChromeItemAt", BM_ChromeItemAt),
                     benchmark::RegisterBenchmark("HeaderItemAt", BM_HeaderItemAt),
                     benchmark::RegisterBenchmark("ParameterRead", BM_ParameterRead),
                     benchmark::RegisterBenchmark("DriveDragStep", BM_DriveDragStep),
                     benchmark::RegisterBenchmark("ParameterWrite", BM_ParameterWrite) })
        b->Unit(benchmark::kMicrosecond)->MinTime(0.3);

    benchmark::Initialize(&argc, argv);
    bench::TableReporter reporter; // times in µs per call
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double read = reporter.timeOf("ParameterRead"), write = reporter.timeOf("ParameterWrite");
    std::printf("\nEditor input at 1050x700, one core (us per call)\n");
    std::printf("%-16s %9s %-16s %9s %7s %9s\n", "call", "us", "reference", "ref us", "ratio", "bound");
    const struct
    {
        const char* name;
        double us, ref, bound;
        const char* refName;
    } rows[] { { "ChromeItemAt", reporter.timeOf("ChromeItemAt"), read, kHitBoundUs, "parameter read" },
               { "HeaderItemAt", reporter.timeOf("HeaderItemAt"), read, kHitBoundUs, "parameter read" },
               { "DriveDragStep", reporter.timeOf("DriveDragStep"), write, kDragBoundUs, "parameter write" } };
    for (const auto& r : rows)
        if (r.us > 0.0 && r.ref > 0.0)
            std::printf("%-16s %9.3f %-16s %9.3f %7.2f %9.1f%s\n", r.name, r.us, r.refName, r.ref, r.us / r.ref, r.bound,
                        r.us > r.bound ? "  MISSES" : "");
    benchmark::Shutdown();
    shared.reset();
    return 0;
}
