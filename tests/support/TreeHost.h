// A processor that does nothing but carry one parameter tree built from a given layout, for tests
// and benchmarks that need a tree without the plug-in's processor around it.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace testsupport {

struct TreeHost : juce::AudioProcessor
{
    explicit TreeHost (juce::AudioProcessorValueTreeState::ParameterLayout layout)
        : tree (*this, nullptr, "TreeHost", std::move (layout))
    {
    }

    const juce::String getName() const override { return "TreeHost"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState tree;
};

} // namespace testsupport
