// The processor's demo operations on the message thread: start and stop with the process-wide
// owner and the undo hold, the demo tree's reset, and the requests of the capture, fade-out and
// restore hand-shake that the audio thread serves.
#include "RavelStrikeProcessor.h"

#include <algorithm>
#include <cstddef>

namespace {

/// The message thread's requests are counted by their one writer.
void raiseCount (std::atomic<std::uint32_t>& counter) noexcept
{
    counter.store (counter.load (std::memory_order_relaxed) + 1u, std::memory_order_release);
}

/// Visits the demo tree's parameters in list order, as many as the capture lists hold.
template <typename Visit>
void forEachListedParameter (ravelstrike::DemoEngine& demo, std::size_t listed, Visit&& visit)
{
    const auto& list = demo.shadow.getParameters();
    const auto count = std::min (static_cast<std::size_t> (list.size()), listed);
    for (std::size_t i = 0; i < count; ++i)
        visit (i, *list[static_cast<int> (i)]);
}

} // namespace

std::int32_t RavelStrikeProcessor::getDemoStatus()
{
    if (demoRunning)
        return 0;
    if (isNonRealtime())
        return 2;
    if (powerIsOff())
        return 3;
    const auto* owner = demoOwner();
    return owner == nullptr || owner == this ? 0 : 1;
}

std::int32_t RavelStrikeProcessor::startDemo()
{
    if (demoRunning)
        return 0;
    if (const auto refusal = getDemoStatus(); refusal != 0)
        return refusal;
    if (!claimDemoOwner())
        return 1;

    const std::lock_guard<std::mutex> lock (demoPrepareLock);
    if (demoEngine == nullptr)
    {
        demoEngine = std::make_unique<ravelstrike::DemoEngine>();
        demoEngineForAudio.store (demoEngine.get(), std::memory_order_release);
    }
    ravelstrike::DemoEngine& demo = *demoEngine;

    // Default settings, with the user's limiter, auto level and output level.
    resetDemoParameters();
    for (const char* id : { "limit", "autolevel", "output" })
    {
        auto* user = parameters.getParameter (id);
        auto* shown = demo.shadow.parameters.getParameter (id);
        if (user != nullptr && shown != nullptr)
            shown->setValueNotifyingHost (user->getValue());
    }

    // `demoActive` is clear here (no demo runs), so once no block holds the record and the last
    // block ended at a mix of 0, no block takes the record up until `demoActive` is set below.
    const bool idle = !demoInUse.load() && demoMixShown.load (std::memory_order_acquire) <= 0.0f;
    if (idle)
    {
        ravelstrike::prepareDemoEngine (demo, sampleRate, blockSize);
        TargetMotion& motion = demo.set.motion;
        for (MotionCommand dropped; motion.commands.pop (dropped);)
        {
        }
        MotionState fresh;
        fresh.originBeat = motion.songBeat;
        fresh.tempoBpm = motion.hostTempo;
        fresh.friction = motion.friction;
        fresh.reanchorPending = !motion.songLock;
        motion.installState (fresh);
        for (auto& held : demo.set.heldTargets)
            held.store (false, std::memory_order_release);
    }
    else
    {
        // The previous demo still sounds: its engine is not prepared again, its motion is cleared
        // through the ring (a full ring drops the command).
        MotionCommand clear;
        clear.kind = MotionCommand::clearAll;
        demo.set.motion.pushCommand (clear);
    }
    resetDemoEngine();

    if (demoRawValues.empty())
    {
        for (auto* parameter : demo.shadow.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            demoRawValues.push_back (ranged != nullptr ? demo.shadow.parameters.getRawParameterValue (ranged->getParameterID())
                                                       : nullptr);
        }
        capturedNormalised.assign (demoRawValues.size(), 0.0f);
        capturedRaw.assign (demoRawValues.size(), 0.0f);
    }

    undo.beginHold();
    demoStopped.store (false);
    demoRunning = true;
    demoActive.store (true);
    return 0;
}

void RavelStrikeProcessor::stopDemo()
{
    if (!demoRunning)
        return;
    demoActive.store (false);
    demoRunning = false;
    if (demoEngine != nullptr)
        resetDemoEngine();
    undo.endHold();
    releaseDemoOwner();
}

void RavelStrikeProcessor::resetDemoEngine() noexcept
{
    ravelstrike::DemoEngine& demo = *demoEngine;
    demo.paused.store (false, std::memory_order_release);
    const std::uint32_t fade = demo.fadeRequest.load (std::memory_order_relaxed);
    if (demo.restoreRequest.load (std::memory_order_relaxed) != fade)
    {
        // The skip is released before the request that it names.
        demo.restoreSkip.store (fade, std::memory_order_release);
        demo.restoreRequest.store (fade, std::memory_order_release);
    }
}

void RavelStrikeProcessor::resetDemoParameters()
{
    for (auto* parameter : demoEngine->shadow.getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
}

void RavelStrikeProcessor::captureDemoState()
{
    if (!demoRunning)
        return;
    forEachListedParameter (*demoEngine, demoRawValues.size(), [this] (std::size_t i, juce::AudioProcessorParameter& parameter) {
        capturedNormalised[i] = parameter.getValue();
        capturedRaw[i] = demoRawValues[i] != nullptr ? demoRawValues[i]->load() : 0.0f;
    });
    raiseCount (demoEngine->captureRequest);
}

void RavelStrikeProcessor::setDemoPaused (bool paused) noexcept
{
    if (demoRunning)
        demoEngine->paused.store (paused, std::memory_order_release);
}

void RavelStrikeProcessor::requestDemoFadeOut() noexcept
{
    if (demoRunning)
        raiseCount (demoEngine->fadeRequest);
}

bool RavelStrikeProcessor::isDemoFadeOutDone() noexcept
{
    return !demoRunning
           || demoEngine->fadeAck.load (std::memory_order_acquire) == demoEngine->fadeRequest.load (std::memory_order_relaxed);
}

void RavelStrikeProcessor::restoreDemoState()
{
    if (!demoRunning)
        return;
    forEachListedParameter (*demoEngine, demoRawValues.size(), [this] (std::size_t i, juce::AudioProcessorParameter& parameter) {
        if (parameter.getValue() != capturedNormalised[i])
            parameter.setValueNotifyingHost (capturedNormalised[i]);
        if (demoRawValues[i] != nullptr && demoRawValues[i]->load() != capturedRaw[i])
            demoRawValues[i]->exchange (capturedRaw[i]);
    });
    demoEngine->restoreRequest.store (demoEngine->fadeRequest.load (std::memory_order_relaxed), std::memory_order_release);
}

bool RavelStrikeProcessor::isDemoRestoreDone() noexcept
{
    return !demoRunning
           || demoEngine->restoreAck.load (std::memory_order_acquire)
                  == demoEngine->restoreRequest.load (std::memory_order_relaxed);
}
