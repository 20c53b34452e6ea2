// The processor's audio entry points: preparation, and the block callback that measures and
// cleans the input, runs the main engine set chunk by chunk and cross-fades the power switch
// against the dry input delayed by the engine's latency; while the demo plays or fades, it runs the
// demo's engine set on the same input and cross-fades to it.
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

/// The engines' two input channels of a chunk from the buffer: a mono input feeds both.
void readEngineInput (const juce::AudioBuffer<float>& buffer, int offset, int len, int ins, int outs, float* left,
                      float* right) noexcept
{
    const auto count = static_cast<std::size_t> (len);
    if (ins >= 1)
        std::copy_n (buffer.getReadPointer (0, offset), count, left);
    else
        std::fill_n (left, count, 0.0f);
    if (outs >= 2 && ins >= 2)
        std::copy_n (buffer.getReadPointer (1, offset), count, right);
    else
        std::copy_n (left, count, right);
}

/// Moves `value` toward `target` by `step` without passing it.
float stepToward (float value, float target, float step) noexcept
{
    return target <= value ? std::max (value - step, target) : std::min (value + step, target);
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
    // The demo start may prepare the demo record on the message thread meanwhile.
    const std::lock_guard<std::mutex> lock (demoPrepareLock);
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

    // The demo follows the new rate and size; it plays on at once, without a new fade-in.
    const bool active = demoActive.load();
    if (demoEngine != nullptr && (active || demoEngine->prepared.load (std::memory_order_acquire)))
        ravelstrike::prepareDemoEngine (*demoEngine, sampleRate, blockSize);
    demoMix = active ? 1.0f : 0.0f;
    demoMixShown.store (demoMix, std::memory_order_release);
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

    // Switching the power off stops the demo, which then fades out at the power's rate.
    if (bypassTarget != 0.0f && demoActive.load() && demoActive.exchange (false))
    {
        demoStopped.store (true);
        demoForcedStop = true;
    }
    // The block announces that it may use the demo record before it reads `demoActive`, so that a
    // demo start that finds neither sees no block running the record.
    ravelstrike::DemoEngine* demo = demoEngineForAudio.load (std::memory_order_acquire);
    bool runDemo = false, active = false;
    if (demo != nullptr && demo->prepared.load (std::memory_order_acquire))
    {
        demoInUse.store (true);
        active = demoActive.load();
        runDemo = active || demoMix > 0.0f;
    }
    if (isNonRealtime())
    {
        // Offline rendering never plays the demo: it is cut at once.
        demoMix = 0.0f;
        runDemo = false;
        if (active || demoActive.load())
            cancelDemoPlayback();
        active = false;
    }
    if (!runDemo && demo != nullptr)
        demoInUse.store (false);
    ravelstrike::EngineSettings demoSettings;
    if (runDemo)
        demo->blocksRunning.fetch_add (1);
    if (runDemo)
        beginDemoBlock (*demo, demoSettings, transport, n);

    ravelstrike::MotionBlockInputs motionInputs;
    motionInputs.songLock = ravelstrike::isSwitchOn (b.read (B::songlock));
    motionInputs.motionPause = ravelstrike::isSwitchOn (b.read (B::motionpause));
    motionInputs.stepBudget = isNonRealtime() ? 0 : std::max<std::int64_t> (n / 2, 576);
    ravelstrike::updateEngineSetMotion (mainSet, settings, transport, motionInputs);

    const bool analysisOn = ravelstrike::isSwitchOn (b.read (B::follow)) || countdownActive;
    // The tempo the motion engine accepted: a tempo outside its range keeps the last one.
    ravelstrike::setEngineSetAnalysis (mainSet, settings, analysisOn, mainSet.motion.hostTempo);

    // The scope feed comes from one engine: the demo's while it plays.
    ravelstrike::ScopeFeed* feed = countdownActive && !active ? &scopeFeed : nullptr;
    ravelstrike::ScopeFeed* demoFeed = countdownActive && active ? &scopeFeed : nullptr;
    for (int offset = 0; offset < n;)
    {
        const int len = ravelstrike::engineChunkLength (mainSet.analysis, n - offset, blockSize, analysisOn);
        // The demo hears the dry input, read before the main chunk overwrites it; its buffers
        // hold one prepared block, which a chunk never exceeds.
        const int demoLen = runDemo ? std::min (len, static_cast<int> (demo->inputLeft.size())) : 0;
        if (demoLen > 0)
            readEngineInput (buffer, offset, demoLen, ins, outs, demo->inputLeft.data(), demo->inputRight.data());
        processChunk (buffer, offset, len, ins, outs, settings, bypassTarget, analysisOn, feed);
        if (demoLen > 0)
            runDemoChunk (*demo, buffer.getWritePointer (0, offset), outs >= 2 ? buffer.getWritePointer (1, offset) : nullptr,
                          demoLen, demoSettings, active, demoFeed);
        offset += len;
    }

    if (demoMix <= 0.0f || active)
        demoForcedStop = false;
    // A demo that has faded out restarts its analysis when it plays again.
    if (runDemo && demoMix <= 0.0f && !active)
        demo->set.analysisRunning = false;
    demoMixShown.store (demoMix, std::memory_order_release);
    if (runDemo)
    {
        demo->blocksRunning.fetch_sub (1);
        demoInUse.store (false);
    }
}

void RavelStrikeProcessor::beginDemoBlock (ravelstrike::DemoEngine& demo, ravelstrike::EngineSettings& demoSettings,
                                           const HostTransport& transport, int n) noexcept
{
    ravelstrike::snapshotParameters (demoSettings, demo.set.bindings);
    demo.serveHandshake();
    if (!demo.paused.load (std::memory_order_acquire))
    {
        // The demo's clock runs free of the song, and it pauses through `paused` alone.
        HostTransport free;
        free.tempoBpm = transport.tempoBpm;
        ravelstrike::MotionBlockInputs inputs;
        inputs.stepBudget = std::max<std::int64_t> (n / 2, 576);
        ravelstrike::updateEngineSetMotion (demo.set, demoSettings, free, inputs);
    }
    ravelstrike::setEngineSetAnalysis (demo.set, demoSettings, true, demo.set.motion.hostTempo);
}

void RavelStrikeProcessor::runDemoChunk (ravelstrike::DemoEngine& demo, float* outLeft, float* outRight, int len,
                                         const ravelstrike::EngineSettings& demoSettings, bool active,
                                         ravelstrike::ScopeFeed* feed) noexcept
{
    float* left = demo.inputLeft.data();
    float* right = demo.inputRight.data();
    ravelstrike::EngineSet& set = demo.set;
    if (!demo.paused.load (std::memory_order_acquire))
    {
        for (int pos = 0; pos < len;)
        {
            const int sub = ravelstrike::engineChunkLength (set.analysis, len - pos, len - pos, true);
            ravelstrike::runEngineSetChunk (set, left + pos, right + pos, sub, demoSettings, true, feed);
            pos += sub;
        }
    }
    else
    {
        // The targets stand where the motion engine last put them.
        ravelstrike::EngineSettings held = demoSettings;
        for (int t = 0; t < ravelstrike::EngineSet::kTargets; ++t)
        {
            auto& target = held.targets[static_cast<std::size_t> (t)];
            target.focus = ravelstrike::followShiftedFocus (target.focus, target.amount, set.analysis.followShift (t));
            const bool owned = (set.motion.outputs.flags[static_cast<std::size_t> (t)].load (std::memory_order_relaxed) & 1u) != 0u;
            if (owned && target.amount != 0.0f)
            {
                const MotionEnginePoint& point = set.motion.points[static_cast<std::size_t> (t)];
                target.focus = point.focusHz;
                target.width = point.widthOct;
                target.amount = point.engineDb;
            }
        }
        set.engine.processInGridPieces (left, right, len, held, feed);
    }
    demo.applyFade (left, right, len);

    const float target = active ? 1.0f : 0.0f;
    const float step = demoForcedStop && !active ? bypassStep : static_cast<float> (1.0 / (0.3 * sampleRate));
    for (int i = 0; i < len; ++i)
    {
        demoMix = stepToward (demoMix, target, step);
        const double g = demoMix >= 1.0f ? 1.0 : ravelstrike::raisedCosine (demoMix);
        const double u = outLeft[i];
        outLeft[i] = static_cast<float> (u + (static_cast<double> (left[i]) - u) * g);
        if (outRight != nullptr)
        {
            const double ur = outRight[i];
            outRight[i] = static_cast<float> (ur + (static_cast<double> (right[i]) - ur) * g);
        }
    }
}

void RavelStrikeProcessor::processChunk (juce::AudioBuffer<float>& buffer, int offset, int len, int ins, int outs,
                                         const ravelstrike::EngineSettings& settings, float bypassTarget,
                                         bool analysisOn, ravelstrike::ScopeFeed* feed) noexcept
{
    float* left = scratchLeft.data();
    float* right = scratchRight.data();
    const auto count = static_cast<std::size_t> (len);
    readEngineInput (buffer, offset, len, ins, outs, left, right);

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
        bypassMix = stepToward (bypassMix, bypassTarget, bypassStep);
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
