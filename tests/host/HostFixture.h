// Loading the built bundle for the host tests; a missing bundle fails the test.
#pragma once

#include "PluginHost.h"

#include <gtest/gtest.h>

#include <cmath>

namespace hosttest
{
inline juce::File bundle()
{
    return juce::File (CINDERHOLLOW_BUNDLE);
}

// The bundle, loaded fresh; a failed load is a test failure with the host's message.
inline std::unique_ptr<cinderhost::HostedPlugin> loadBundle()
{
    juce::String error;
    auto plugin = cinderhost::HostedPlugin::load (bundle(), error);
    EXPECT_NE (plugin, nullptr) << "cannot load " << bundle().getFullPathName() << ": " << error;
    return plugin;
}

// A deterministic test signal: a sine and noise at about -6 dBFS, a different phase per channel.
inline juce::AudioBuffer<float> testSignal (int channels, int length, double sampleRate)
{
    juce::AudioBuffer<float> signal (channels, length);
    juce::Random random (77);
    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < length; ++i)
            signal.setSample (channel, i,
                              (float) (0.4 * std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / sampleRate + channel)
                                       + 0.1 * (2.0 * random.nextDouble() - 1.0)));
    return signal;
}

// Samples of a buffer that are not finite.
inline int countNonFinite (const juce::AudioBuffer<float>& buffer)
{
    int bad = 0;
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            bad += std::isfinite (buffer.getSample (channel, i)) ? 0 : 1;
    return bad;
}
} // namespace hosttest
