// The demo's second machine: a processor object that carries a parameter tree of its own built from
// the same layout, a second engine set, one block of input, and the capture, fade-out and restore
// hand-shake between the message thread and the audio thread.
#pragma once

#include "EngineSet.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace ravelstrike {

/// A processor that processes nothing: it exists so that the demo's parameters are real framework
/// parameters (ranges, raw values, listeners) in the tree "RavelStrikeDemo". Never handed to a host.
class DemoShadow : public juce::AudioProcessor
{
public:
    /// Stereo "Input" and "Output" buses; the tree from the processor's parameter layout, no undo.
    DemoShadow();
    ~DemoShadow() override = default;

    const juce::String getName() const override { return "CinderHollow demo"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
    juce::AudioProcessorParameter* getBypassParameter() const override { return nullptr; }
    bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }

    /// The demo's parameter tree "RavelStrikeDemo".
    juce::AudioProcessorValueTreeState parameters;
};

/// The whole demo record, allocated once at the first demo start and kept with the processor.
/// Between preparations the audio thread owns everything but the tree, the held flags, the
/// request counters, `restoreSkip` and `paused` (message thread, released to the audio thread)
/// and the ring and follow requests inside `set`. The message thread prepares the record only
/// while no block can run it (see the processor's demo start).
struct DemoEngine
{
    /// Builds the shadow, binds `set.bindings` to its tree and reserves the capture storage.
    DemoEngine();

    DemoShadow shadow;                       ///< carries the demo's parameter tree
    EngineSet set;                           ///< bindings, engines, held flags, analysis-running
    std::vector<float> inputLeft, inputRight; ///< one prepared block of the dry input
    std::atomic<bool> prepared { false };    ///< prepared at least once (release after preparing)
    double sampleRate = 48000.0;             ///< rate of the last preparation
    int blockSize = 1;                       ///< block size of the last preparation, ≥ 1

    TargetMotion::EngineCopy motionCapture;  ///< the demo motion at the last capture
    bool hasCapture = false;                 ///< audio thread: a capture has been taken
    std::array<bool, EngineSet::kTargets> heldCapture {};            ///< held flags at the capture
    std::array<TargetFollow, EngineSet::kTargets> followCapture {};  ///< follow state at the capture

    // The hand-shake: each counter has one writer; the other side compares for equality. The
    // writer stores with release and the reader loads with acquire, so `restoreSkip` written
    // before a restore request is seen with it.
    std::atomic<std::uint32_t> captureRequest { 0 }, captureAck { 0 };
    std::atomic<std::uint32_t> fadeRequest { 0 }, fadeAck { 0 };
    std::atomic<std::uint32_t> restoreRequest { 0 }, restoreAck { 0 };
    /// A restore request equal to this is acknowledged without copying; −1 for none.
    std::atomic<std::int64_t> restoreSkip { -1 };
    std::atomic<bool> paused { false };      ///< the demo's motion stands still
    float fadeGain = 1.0f;                   ///< audio thread: hand-shake fade 0..1

    /// Preparations so far, and those that found a block running the record (which must never
    /// happen): the audio thread counts the blocks that run it in `blocksRunning`.
    std::atomic<std::uint32_t> prepareCount { 0 }, preparesUnderBlock { 0 };
    std::atomic<std::int32_t> blocksRunning { 0 };

    /// Audio thread, in a block that runs the demo: serves a pending capture, then a pending
    /// restore (which copies nothing when it is the skipped one or no capture exists).
    void serveHandshake() noexcept;

    /// Audio thread, after the demo chunk: the hand-shake fade of `n` samples of both buffers
    /// (10 ms out while a fade-out is unanswered, 20 ms back in), raised-cosine shaped; answers
    /// the fade-out once the gain reaches 0.
    void applyFade (float* left, float* right, int n) noexcept;

    JUCE_DECLARE_NON_COPYABLE (DemoEngine)
};

/// The raised-cosine gain of a fade position 0..1: 0.5 − 0.5·cos(π·position).
double raisedCosine (float position) noexcept;

/// Preparing thread, while no block runs the record: stores the rate and max(1, blockSize),
/// prepares the engine set at the rate (with a snapshot of the demo tree), sizes both input
/// buffers to one block of silence and marks the record prepared.
void prepareDemoEngine (DemoEngine& demo, double rate, int blockSize);

} // namespace ravelstrike
