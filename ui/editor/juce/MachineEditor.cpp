// The plain plug-in window and its frame timer.
#include "editor/juce/MachineEditor.h"

namespace vantle {

MachineEditor::MachineEditor (MachineHost& machineHost)
    : juce::AudioProcessorEditor (machineHost.getProcessor()), machine (machineHost)
{
    ownedScene = machine.createScene (*this);
    setSize (kWidth, kHeight);
    startTimer (kFrameMs);
}

MachineEditor::~MachineEditor()
{
    stopTimer();
    ownedScene.reset();
}

void MachineEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void MachineEditor::runFrame()
{
    machine.requestAnalysis();
    inputPeak = machine.takeInputPeak();
    if (ownedScene != nullptr)
        ownedScene->tick();
}

} // namespace vantle
