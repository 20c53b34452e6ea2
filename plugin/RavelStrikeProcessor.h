// The plug-in's audio processor: for now a pass-through with the final bus layout, its one
// program and the full parameter tree, so that the bundle loads and hosts see every parameter.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class RavelStrikeProcessor : public juce::AudioProcessor
{
public:
    RavelStrikeProcessor();
    ~RavelStrikeProcessor() override;

    // Host calls, any thread the host chooses except where noted; the block callback runs on the
    // audio thread, allocates nothing and passes the input through.
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    // Mono or stereo, with the input layout equal to the output layout.
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }

    const juce::String getName() const override { return "CinderHollow"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    // One program: the empty new mission.
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    // The "bypass" switch ("Power") is the host's bypass, so the host names no bypass of its own.
    juce::AudioProcessorParameter* getBypassParameter() const override;

    // State: the parameter tree as binary XML. A state that is not ours leaves the parameters as
    // they are. Message thread or the host's state thread.
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // The parameter tree "RavelStrike", built from the parameter layout; no framework undo.
    juce::AudioProcessorValueTreeState parameters;

private:
    juce::AudioParameterBool* bypassParameter = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RavelStrikeProcessor)
};
