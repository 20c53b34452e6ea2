// The demo record: its shadow processor and tree, its preparation, and the audio thread's side of
// the capture, fade-out and restore hand-shake.
#include "DemoEngine.h"

#include "ParameterLayout.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace ravelstrike {

// Prepares the demo record and answers the message thread's capture, fade and restore requests
// from the audio thread. A request is pending while its counter differs from the matching
// acknowledgement, which is stored only after the work is done. serveHandshake copies state out or
// back, and applyFade ramps the sound down until the restore carrying the fade's number is
// acknowledged, then up again, shaped by raisedCosine. Fade and restore requests therefore have to
// share their numbering.
double raisedCosine (float position) noexcept
{
    constexpr double pi = 3.14159265358979323846;
    return 0.5 - 0.5 * std::cos (pi * static_cast<double> (position));
}

DemoShadow::DemoShadow()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "RavelStrikeDemo", createParameterLayout())
{
}

DemoEngine::DemoEngine()
{
    bindParameterPointers (set.bindings, shadow.parameters);
}

void prepareDemoEngine (DemoEngine& demo, double rate, int blockSize)
{
    // The running-block count is read before and after the work. This only records an overlap and
    // does not prevent one.
    bool underBlock = demo.blocksRunning.load() != 0;
    demo.sampleRate = engineRate (rate);
    demo.blockSize = std::max (1, blockSize);
    prepareEngineSet (demo.set, demo.sampleRate, demo.blockSize);
    demo.inputLeft.assign (static_cast<std::size_t> (demo.blockSize), 0.0f);
    demo.inputRight = demo.inputLeft;
    underBlock = underBlock || demo.blocksRunning.load() != 0;
    demo.preparesUnderBlock.fetch_add (underBlock ? 1u : 0u, std::memory_order_relaxed);
    demo.prepareCount.fetch_add (1, std::memory_order_relaxed);
    // Stored last with release, so a thread that loads the flag with acquire also sees the
    // finished buffers and engines.
    demo.prepared.store (true, std::memory_order_release);
}

void DemoEngine::serveHandshake() noexcept
{
    const std::uint32_t capture = captureRequest.load (std::memory_order_acquire);
    // Testing for inequality keeps working when the counter wraps, and several requests made
    // between two blocks are answered by one capture.
    if (capture != captureAck.load (std::memory_order_relaxed))
    {
        set.motion.copyTo (motionCapture);
        for (std::size_t t = 0; t < heldCapture.size(); ++t)
        {
            heldCapture[t] = set.heldTargets[t].load (std::memory_order_acquire);
            followCapture[t] = set.analysis.targetFollow (static_cast<int> (t));
        }
        hasCapture = true;
        captureAck.store (capture, std::memory_order_release);
    }

    const std::uint32_t restore = restoreRequest.load (std::memory_order_acquire);
    if (restore != restoreAck.load (std::memory_order_relaxed))
    {
        // The comparison is done in 64 bits so that −1 can never match a 32-bit request number. A
        // skipped restore is still acknowledged below, which lets the fade come back up.
        if (static_cast<std::int64_t> (restore) != restoreSkip.load (std::memory_order_acquire) && hasCapture)
        {
            set.motion.copyFrom (motionCapture);
            for (std::size_t t = 0; t < heldCapture.size(); ++t)
                set.heldTargets[t].store (heldCapture[t], std::memory_order_release);
            set.analysis.restoreTargetFollow (followCapture);
        }
        restoreAck.store (restore, std::memory_order_release);
    }
}

void DemoEngine::applyFade (float* left, float* right, int n) noexcept
{
    const std::uint32_t fade = fadeRequest.load (std::memory_order_acquire);
    // With fadeRequest at 3 and restoreAck at 2 the gain falls and then holds at silence; once
    // restoreAck becomes 3 it rises.
    const bool fadingOut = fade != restoreAck.load (std::memory_order_relaxed);
    if (!fadingOut && fadeGain >= 1.0f)
        return;
    // At 48000 Hz this is 1/480 per sample, and the rise below is 1/960.
    const float down = static_cast<float> (1.0 / (0.01 * sampleRate));
    const float up = static_cast<float> (1.0 / (0.02 * sampleRate));
    for (int i = 0; i < n; ++i)
    {
        // Steps from the current gain, so a change of direction midway causes no jump.
        fadeGain = fadingOut ? std::max (fadeGain - down, 0.0f) : std::min (fadeGain + up, 1.0f);
        const double g = raisedCosine (fadeGain);
        left[i] = static_cast<float> (left[i] * g);
        right[i] = static_cast<float> (right[i] * g);
    }
    if (fadingOut && fadeGain <= 0.0f)
        fadeAck.store (fade, std::memory_order_release);
}

} // namespace ravelstrike
