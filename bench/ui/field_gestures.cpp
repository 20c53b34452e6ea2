// One drag step of the field, from the mouse event at the screen component through its curved
// mapping, the scene's gestures, the model and the sink to the parameter writes (host listeners
// included), for one target and for a group of four, beside one notified parameter write.
// Prints both against their bounds (50 µs and 200 µs).
#include "../BenchTable.h"

#include "EditorBenchFixture.h"

#include "RavelStrikeProcessor.h"
#include "editor/juce/MachineEditor.h"
#include "field/juce/DriveScene.h"
#include "motion/TargetBox.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

constexpr double kOneBoundUs = 50.0;
constexpr double kGroupBoundUs = 200.0;

struct Rig : benchui::SceneFixture
{
    Rig() : SceneFixture(870) {}

    // An event at dot (x, y) on the screen component, the left button held.
    juce::MouseEvent event(double x, double y, int clicks = 1)
    {
        vantle::MachineScreen& s = editor->screen;
        const juce::Time now = juce::Time::getCurrentTime();
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), s.dotToScreen(x, y),
                                juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &s, &s, now, {},
                                now, clicks, false);
    }

    // Four targets spread over the field, all selected when `group`, then a press on target 1.
    void press(bool group)
    {
        editor->screen.mouseUp(event(0, 0));
        auto& zones = scene->model();
        const float hz[4] = { 150.0f, 500.0f, 1600.0f, 5000.0f };
        for (int i = 0; i < 4; ++i)
        {
            const juce::String z = "z" + juce::String(i + 1) + "_";
            for (const auto& [suffix, value] : { std::pair<const char*, float> { "focus", hz[i] }, { "width", 1.0f }, { "db", 12.0f } })
                if (auto* p = processor.parameters.getParameter(z + suffix))
                    p->setValueNotifyingHost(p->convertTo0to1(value));
            zones.target[static_cast<std::size_t>(i)] = rsface::ZoneTarget { hz[i], 1.0, 12.0, 0 };
        }
        scene->setSelectionMask(group ? 15 : 0);
        const rsface::TargetBox b = rsface::targetBox(0, hz[1], 1.0, 12.0);
        editor->screen.mouseDown(event(b.centreX, b.centreY));
        pressX = b.centreX;
        pressY = b.centreY;
    }

    double pressX = 0.0, pressY = 0.0;
};

std::unique_ptr<Rig> shared;

void dragSteps(benchmark::State& state, bool group)
{
    shared->press(group);
    int k = 0;
    for (auto _ : state)
    {
        // Back and forth over 6 dots, always beyond the dead zone.
        const double dx = (k & 1) != 0 ? 6.0 : -6.0;
        shared->editor->screen.mouseDrag(shared->event(shared->pressX + dx, shared->pressY - dx * 0.5));
        ++k;
    }
    if (shared->scene->model().drag.index != 1 || shared->scene->model().drag.group != group)
        state.SkipWithError("the press did not grab target 1 as asked");
    shared->editor->screen.mouseUp(shared->event(shared->pressX, shared->pressY));
}

void BM_DragOneTarget(benchmark::State& state)
{
    dragSteps(state, false);
}

void BM_DragGroupOfFour(benchmark::State& state)
{
    dragSteps(state, true);
}

void BM_OneParameterWrite(benchmark::State& state)
{
    auto* p = shared->processor.parameters.getParameter("z1_focus");
    benchui::parameterWrites(state, p);
}

} // namespace

int main(int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    shared = std::make_unique<Rig>();
    for (auto* b : { benchmark::RegisterBenchmark("DragOneTarget", BM_DragOneTarget),
                     benchmark::RegisterBenchmark("DragGroupOfFour", BM_DragGroupOfFour),
                     benchmark::RegisterBenchmark("OneParameterWrite", BM_OneParameterWrite) })
        b->Unit(benchmark::kMicrosecond)->MinTime(0.2);

    benchmark::Initialize(&argc, argv);
    bench::TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    bench::ratioHeader("Field drag step, one core (us)");
    bench::ratioRow("drag, one target", reporter.timeOf("DragOneTarget"), "one parameter write", reporter.timeOf("OneParameterWrite"),
        kOneBoundUs);
    bench::ratioRow("drag, group of 4", reporter.timeOf("DragGroupOfFour"), "one parameter write",
        reporter.timeOf("OneParameterWrite"), kGroupBoundUs);
    benchmark::Shutdown();
    shared.reset();
    return 0;
}
