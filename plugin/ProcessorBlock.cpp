// The processor's audio entry points: preparation, and the block callback that measures and
// cleans the input, runs the main engine set chunk by chunk and cross-fades the power switch
// against the dry input delayed by the engine's latency.
#include "RavelStrikeProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

using B = ravelstrike::ParameterBindings;
using ravelstrike::DriveEngine;

constexpr int kDryRingMinimum = 64;

/// The smallest power of two of at least 64 samples that holds a block and the engine's delay.
int dryRingLengthFor (int blockSize) noexcept
{
    const std::int64_t needed = static_cast<std::int64_t> (blockSize) + DriveEngine::kLatency + 1;
    std::int64_t length = kDryRingMinimum;
    while (length < needed)
        length *= 2;
    return static_cast<int> (length);
}

/// Takes non-finite input samples as silence and returns the largest |x| that remains.
float cleanInput (float* samples, int n) noexcept
{
    float peak = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const float x = std::isfinite (samples[i]) ? samples[i] : 0.0f;
        samples[i] = x;
        peak = std::max (peak, std::abs (x));
    }
    return peak;
}

void raiseToAtLeast (std::atomic<float>& value, float candidate) noexcept
{
    float seen = value.load (std::memory_order_relaxed);
    while (candidate > seen && !value.compare_exchange_weak (seen, candidate, std::memory_order_relaxed))
    {
    }
}

} // namespace

bool RavelStrikeProcessor::powerIsOff() const noexcept
{
    return bypassParameter != nullptr && bypassParameter->get();
}

void RavelStrikeProcessor::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    blockSize = std::max (1, maximumBlockSize);
    sampleRate = ravelstrike::engineRate (newSampleRate);
    ravelstrike::prepareEngineSet (mainSet, sampleRate, blockSize);

    if (getLatencySamples() != DriveEngine::kLatency)
        setLatencySamples (DriveEngine::kLatency);

    const auto blockLength = static_cast<std::size_t> (blockSize);
    scratchLeft.resize (blockLength);
    scratchRight.resize (blockLength);

    const auto ringLength = static_cast<std::size_t> (dryRingLengthFor (blockSize));
    dryLeft.assign (ringLength, 0.0f);
    dryRight.assign (ringLength, 0.0f);
    dryMask = static_cast<int> (ringLength) - 1;
    dryWrite = 0;

    // No fade across a preparation: the processor starts where the switch stands.
    bypassMix = powerIsOff() ? 1.0f : 0.0f;
    bypassStep = static_cast<float> (1.0 / std::max (0.01 * sampleRate, 1.0));
}

HostTransport RavelStrikeProcessor::readTransport() noexcept
{
    HostTransport transport;
    const auto* playHead = getPlayHead();
    const auto position = playHead != nullptr ? playHead->getPosition() : juce::Optional<juce::AudioPlayHead::PositionInfo> {};
    if (!position.hasValue())
    {
        transportState.store (-1, std::memory_order_relaxed);
        return transport;
    }
    transport.playing = position->getIsPlaying();
    if (const auto ppq = position->getPpqPosition())
    {
        transport.songPositionValid = true;
        transport.songPositionBeats = *ppq;
    }
    if (const auto bpm = position->getBpm())
        transport.tempoBpm = *bpm;
    transportState.store (transport.playing ? 1 : 0, std::memory_order_relaxed);
    return transport;
}

void RavelStrikeProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();
    const int ins = std::min (getTotalNumInputChannels(), buffer.getNumChannels());
    const int outs = std::min (getTotalNumOutputChannels(), buffer.getNumChannels());
    // Output channels without an input channel carry silence, never stale memory.
    for (int channel = std::max (ins, 0); channel < outs; ++channel)
        buffer.clear (channel, 0, n);
    if (outs <= 0 || n <= 0 || dryLeft.empty())
        return;

    // Nothing downstream hears a sample that is not a number.
    float peak = 0.0f;
    for (int channel = 0; channel < ins; ++channel)
        peak = std::max (peak, cleanInput (buffer.getWritePointer (channel), n));
    raiseToAtLeast (inputPeak, peak);

    const ravelstrike::ParameterBindings& b = mainSet.bindings;
    ravelstrike::EngineSettings settings;
    ravelstrike::snapshotParameters (settings, b);
    const float bypassTarget = powerIsOff() ? 1.0f : 0.0f;
    const bool countdownActive = scopeFeed.isActive();
    const HostTransport transport = readTransport();

    ravelstrike::MotionBlockInputs motionInputs;
    motionInputs.songLock = ravelstrike::isSwitchOn (b.read (B::songlock));
    motionInputs.motionPause = ravelstrike::isSwitchOn (b.read (B::motionpause));
    motionInputs.stepBudget = isNonRealtime() ? 0 : std::max<std::int64_t> (n / 2, 576);
    ravelstrike::updateEngineSetMotion (mainSet, settings, transport, motionInputs);

    const bool analysisOn = ravelstrike::isSwitchOn (b.read (B::follow)) || countdownActive;
    // The tempo the motion engine accepted: a tempo outside its range keeps the last one.
    ravelstrike::setEngineSetAnalysis (mainSet, settings, analysisOn, mainSet.motion.hostTempo);

    ravelstrike::ScopeFeed* feed = countdownActive ? &scopeFeed : nullptr;
    for (int offset = 0; offset < n;)
    {
        const int len = ravelstrike::engineChunkLength (mainSet.analysis, n - offset, blockSize, analysisOn);
        processChunk (buffer, offset, len, ins, outs, settings, bypassTarget, analysisOn, feed);
        offset += len;
    }
}

void RavelStrikeProcessor::processChunk (juce::AudioBuffer<float>& buffer, int offset, int len, int ins, int outs,
                                         const ravelstrike::EngineSettings& settings, float bypassTarget,
                                         bool analysisOn, ravelstrike::ScopeFeed* feed) noexcept
{
    float* left = scratchLeft.data();
    float* right = scratchRight.data();
    const auto count = static_cast<std::size_t> (len);
    // A mono input feeds both engine channels.
    if (ins >= 1)
        std::copy_n (buffer.getReadPointer (0, offset), count, left);
    else
        std::fill_n (left, count, 0.0f);
    if (outs >= 2 && ins >= 2)
        std::copy_n (buffer.getReadPointer (1, offset), count, right);
    else
        std::copy_n (left, count, right);

    for (int i = 0; i < len; ++i)
    {
        const auto slot = static_cast<std::size_t> ((dryWrite + i) & dryMask);
        dryLeft[slot] = left[i];
        dryRight[slot] = right[i];
    }

    ravelstrike::runEngineSetChunk (mainSet, left, right, len, settings, analysisOn, feed);

    float* outLeft = buffer.getWritePointer (0, offset);
    float* outRight = outs >= 2 ? buffer.getWritePointer (1, offset) : nullptr;
    if (bypassMix != 0.0f || bypassTarget != 0.0f)
    {
        crossFade (outLeft, outRight, len, bypassTarget);
    }
    else
    {
        std::copy_n (left, count, outLeft);
        if (outRight != nullptr)
            std::copy_n (right, count, outRight);
    }
    dryWrite = (dryWrite + len) & dryMask;
}

void RavelStrikeProcessor::crossFade (float* outLeft, float* outRight, int len, float bypassTarget) noexcept
{
    const float* left = scratchLeft.data();
    const float* right = scratchRight.data();
    for (int i = 0; i < len; ++i)
    {
        bypassMix = bypassTarget <= bypassMix ? std::max (bypassMix - bypassStep, bypassTarget)
                                              : std::min (bypassMix + bypassStep, bypassTarget);
        const double mix = bypassMix;
        // The dry input as late as the engine's output.
        const auto slot = static_cast<std::size_t> ((dryWrite - DriveEngine::kLatency + i) & dryMask);
        const double w = left[i];
        outLeft[i] = static_cast<float> (w + (static_cast<double> (dryLeft[slot]) - w) * mix);
        if (outRight != nullptr)
        {
            const double wr = right[i];
            outRight[i] = static_cast<float> (wr + (static_cast<double> (dryRight[slot]) - wr) * mix);
        }
    }
}
