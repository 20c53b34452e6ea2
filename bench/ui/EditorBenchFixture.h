// What the editor benchmarks open their windows on: the GUI classes, the real processor prepared
// at 48 kHz with blocks of 512, and a temporary application-data folder with a main display of
// 1000 logical pixels (so that the window opens at 1050 × 700). Unless a benchmark asks for a first
// run, the first-run marker is written, so that no demo arms itself on the benchmark's editor.
#pragma once

#include "editor/juce/EditorEnvironment.h"
#include "guide/juce/TutorialMarker.h"
#include "RavelStrikeProcessor.h"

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

} // namespace benchui
