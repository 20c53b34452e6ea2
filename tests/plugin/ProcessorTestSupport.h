// Shared helpers of the in-process processor tests: a prepared processor of a chosen layout,
// plain-value parameter writes as a host or the editor makes them, a test play head and signals.
#pragma once

#include "ParameterLayout.h"
#include "PluginState.h"
#include "RavelStrikeProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace processortest
{
constexpr double kRate = 48000.0;
constexpr int kLatency = 18;

/// Writes a plain value through the host path (normalised, listeners notified).
inline void setPlain (RavelStrikeProcessor& p, const juce::String& id, float plain)
{
    auto* parameter = p.parameters.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

/// The plain value of a parameter as the audio thread reads it.
inline float plainOf (RavelStrikeProcessor& p, const juce::String& id)
{
    return p.parameters.getRawParameterValue (id)->load();
}

/// Every motion command waiting in the main motion engine's ring, taken out in order.
inline std::vector<MotionCommand> drainCommands (RavelStrikeProcessor& p)
{
    std::vector<MotionCommand> commands;
    MotionCommand c;
    while (p.mainSet.motion.commands.pop (c))
        commands.push_back (c);
    return commands;
}

/// A parameter's default in plain units.
inline float defaultOf (RavelStrikeProcessor& p, const juce::String& id)
{
    return ravelstrike::defaultPlainValue (*p.parameters.getParameter (id));
}

/// A new processor with `channels` (1 or 2) in and out, prepared at `rate` for `blockSize`.
inline std::unique_ptr<RavelStrikeProcessor> preparedProcessor (int channels = 2, int blockSize = 512,
                                                                double rate = kRate)
{
    auto p = std::make_unique<RavelStrikeProcessor>();
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    EXPECT_TRUE (p->setBusesLayout (layout));
    p->setRateAndBufferSizeDetails (rate, blockSize);
    p->prepareToPlay (rate, blockSize);
    return p;
}

/// A sine and a little noise near −8 dBFS, a different phase per channel, from sample `start`.
inline void fillSignal (juce::AudioBuffer<float>& buffer, long start = 0, double hz = 220.0)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        juce::Random random (1234 + c + (int) start);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, (float) (0.35 * std::sin (juce::MathConstants<double>::twoPi * hz * (double) (start + i) / kRate + c)
                                             + 0.03 * (2.0 * random.nextDouble() - 1.0)));
    }
}

/// Processes `blocks` blocks of `length` samples of the signal; returns the last block's output.
inline juce::AudioBuffer<float> run (RavelStrikeProcessor& p, int blocks, int length = 512, long* position = nullptr)
{
    juce::AudioBuffer<float> buffer (p.getTotalNumOutputChannels(), length);
    juce::MidiBuffer midi;
    long start = position != nullptr ? *position : 0;
    for (int b = 0; b < blocks; ++b)
    {
        fillSignal (buffer, start);
        p.processBlock (buffer, midi);
        start += length;
    }
    if (position != nullptr)
        *position = start;
    return buffer;
}

/// A play head that reports what a test sets: no position at all, or a chosen transport.
struct TestPlayHead : juce::AudioPlayHead
{
    bool hasPosition = true;
    bool playing = false;
    std::optional<double> ppq;
    std::optional<double> bpm;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (!hasPosition)
            return {};
        PositionInfo info;
        info.setIsPlaying (playing);
        if (ppq)
            info.setPpqPosition (*ppq);
        if (bpm)
            info.setBpm (*bpm);
        return info;
    }
};
} // namespace processortest
