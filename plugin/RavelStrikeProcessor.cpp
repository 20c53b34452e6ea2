// The pass-through processor: buses, the one program, the parameter tree with its power switch,
// and its saved state.
#include "RavelStrikeProcessor.h"

#include "ParameterLayout.h"

RavelStrikeProcessor::RavelStrikeProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "RavelStrike", ravelstrike::createParameterLayout())
{
    bypassParameter = dynamic_cast<juce::AudioParameterBool*> (parameters.getParameter ("bypass"));
}

RavelStrikeProcessor::~RavelStrikeProcessor() = default;

void RavelStrikeProcessor::prepareToPlay (double, int)
{
    setLatencySamples (0);
}

void RavelStrikeProcessor::releaseResources() {}

void RavelStrikeProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    // Output channels without an input channel carry silence, never stale memory.
    for (int channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());
}

bool RavelStrikeProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == output;
}

const juce::String RavelStrikeProcessor::getProgramName (int index)
{
    return index == 0 ? juce::String ("New Mission (no targets)") : juce::String();
}

juce::AudioProcessorParameter* RavelStrikeProcessor::getBypassParameter() const
{
    return bypassParameter;
}

void RavelStrikeProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = parameters.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void RavelStrikeProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType()))
        return;
    parameters.replaceState (juce::ValueTree::fromXml (*xml));
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new RavelStrikeProcessor();
}
