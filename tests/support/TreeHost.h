// A processor that does nothing but carry one parameter tree built from a given layout, for tests
// and benchmarks that need a tree without the plug-in's processor around it.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace testsupport {

/// A processor that processes nothing and keeps no state: the base of test processors that only
/// carry parameters. Derived classes override what they need (the name, the state).
struct QuietProcessor : juce::AudioProcessor
{
    const juce::String getName() const override { return "Quiet"; }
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
};

struct TreeHost : QuietProcessor
{
    explicit TreeHost (juce::AudioProcessorValueTreeState::ParameterLayout layout)
        : tree (*this, nullptr, "TreeHost", std::move (layout))
    {
    }

    const juce::String getName() const override { return "TreeHost"; }

    juce::AudioProcessorValueTreeState tree;
};

} // namespace testsupport
