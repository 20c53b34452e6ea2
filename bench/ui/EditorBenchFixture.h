// What the editor benchmarks open their windows on: the GUI classes, the real processor prepared
// at 48 kHz with blocks of 512, and a temporary application-data folder with a main display of
// 1000 logical pixels (so that the window opens at 1050 × 700). Unless a benchmark asks for a first
// run, the first-run marker is written, so that no demo arms itself on the benchmark's editor.
#pragma once

#include "editor/juce/EditorEnvironment.h"
#include "editor/juce/MachineEditor.h"
#include "field/juce/DriveScene.h"

#include <benchmark/benchmark.h>
#include "guide/juce/TutorialMarker.h"
#include "RavelStrikeProcessor.h"

#include <memory>
#include <optional>

namespace benchui {

struct EditorFixture
{
    juce::ScopedJuceInitialiser_GUI gui;
    RavelStrikeProcessor processor;
    vantle::MachineHost& machine = processor; // the window sees the processor as its host
    juce::File folder = juce::File::createTempFile("bench-appdata");

    explicit EditorFixture(bool metTheDemo = true)
    {
        processor.setRateAndBufferSizeDetails(48000.0, 512);
        processor.prepareToPlay(48000.0, 512);
        folder.createDirectory();
        processor.setMissionsBase(folder);
        vantle::editorEnvironment().applicationData = folder;
        vantle::editorEnvironment().mainDisplayUserHeight = [] { return std::optional<double>(1000.0); };
        if (metTheDemo)
            vantle::markTutorialSeen(vantle::tutorialMarkerUnder(folder, machine.getMachineInfo().productName));
    }
    ~EditorFixture() { folder.deleteRecursively(); }
};

/// An editor open on the fixture's processor and the field scene it made (null when the machine
/// made none); width > 0 sets the window's width at the aspect 1.5.
struct SceneFixture : EditorFixture
{
    std::unique_ptr<vantle::MachineEditor> editor;
    DriveScene* scene = nullptr;

    explicit SceneFixture(int width = 0)
    {
        editor = std::make_unique<vantle::MachineEditor>(machine);
        if (width > 0)
            editor->setSize(width, width * 2 / 3);
        scene = dynamic_cast<DriveScene*>(editor->scene.get());
    }
    ~SceneFixture() { editor.reset(); }
};

/// Whole editor frames (the tick with its poll and render): the reference the guide's
/// benchmarks are read against.
inline void editorFrames(benchmark::State& state, vantle::MachineEditor& editor)
{
    for (auto _ : state)
    {
        editor.timerCallback();
        benchmark::ClobberMemory();
    }
}

/// One notified parameter write, back and forth between two values, per iteration: the
/// reference the scene's benchmarks are read against. Skips with an error when p is null.
inline void parameterWrites(benchmark::State& state, juce::RangedAudioParameter* p)
{
    if (p == nullptr)
    {
        state.SkipWithError("no such parameter");
        return;
    }
    int k = 0;
    for (auto _ : state)
    {
        p->setValueNotifyingHost((k & 1) != 0 ? 0.4f : 0.6f);
        ++k;
    }
}

/// Runs the program's benchmarks on shared, made after the library's start and destroyed before
/// its shutdown; the program's exit code.
template <class Fixture>
int runWithShared(int argc, char** argv, std::unique_ptr<Fixture>& shared)
{
    benchmark::Initialize(&argc, argv);
    shared = std::make_unique<Fixture>();
    benchmark::RunSpecifiedBenchmarks();
    shared.reset();
    benchmark::Shutdown();
    return 0;
}

} // namespace benchui
