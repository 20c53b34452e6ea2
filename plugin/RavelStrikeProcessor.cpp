// The processor's construction and teardown, its framework overrides other than the audio entry
// points and the saved state, the process-wide demo owner and the plug-in's factory function.
#include "RavelStrikeProcessor.h"

#include "ParameterLayout.h"

namespace {

/// The processor that plays the demo; changed only by compare-and-swap.
std::atomic<RavelStrikeProcessor*> demoOwnerSlot { nullptr };

} // namespace

RavelStrikeProcessor::RavelStrikeProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "RavelStrike", ravelstrike::createParameterLayout())
{
    bypassParameter = dynamic_cast<juce::AudioParameterBool*> (parameters.getParameter ("bypass"));
    // The latency is the same at every rate: hosts that ask before the first preparation (the
    // VST3 host side reads it before activating) see it too.
    setLatencySamples (ravelstrike::DriveEngine::kLatency);

    // The home follower hears every change of a target's focus and dB.
    for (int t = 0; t < ravelstrike::kTargetSlots; ++t)
    {
        const auto focusId = ravelstrike::targetParameterId (t, "focus");
        const auto dbId = ravelstrike::targetParameterId (t, "db");
        homeFollower.focusValues[static_cast<std::size_t> (t)] = parameters.getRawParameterValue (focusId);
        homeFollower.dbValues[static_cast<std::size_t> (t)] = parameters.getRawParameterValue (dbId);
        parameters.addParameterListener (focusId, &homeFollower);
        parameters.addParameterListener (dbId, &homeFollower);
    }

    ravelstrike::bindParameterPointers (mainSet.bindings, parameters);
}

RavelStrikeProcessor::~RavelStrikeProcessor()
{
    for (int t = 0; t < ravelstrike::kTargetSlots; ++t)
    {
        parameters.removeParameterListener (ravelstrike::targetParameterId (t, "focus"), &homeFollower);
        parameters.removeParameterListener (ravelstrike::targetParameterId (t, "db"), &homeFollower);
    }
    // A demo that still runs gives its undo hold back; the owner goes in every case.
    if (demoRunning)
        undo.endHold();
    releaseDemoOwner();
}

void RavelStrikeProcessor::releaseResources() {}

bool RavelStrikeProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == output;
}

juce::AudioProcessorParameter* RavelStrikeProcessor::getBypassParameter() const
{
    return bypassParameter;
}

RavelStrikeProcessor* RavelStrikeProcessor::demoOwner() noexcept
{
    return demoOwnerSlot.load();
}

bool RavelStrikeProcessor::claimDemoOwner() noexcept
{
    RavelStrikeProcessor* expected = nullptr;
    return demoOwnerSlot.compare_exchange_strong (expected, this) || expected == this;
}

void RavelStrikeProcessor::releaseDemoOwner() noexcept
{
    RavelStrikeProcessor* expected = this;
    demoOwnerSlot.compare_exchange_strong (expected, nullptr);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new RavelStrikeProcessor();
}
