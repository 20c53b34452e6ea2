// The plug-in window: for now a plain 900 × 600 window that owns the scene its machine makes and
// keeps the machine's input analysis alive while it is open. It reaches the machine only through
// the host interface.
#pragma once

#include "host/MachineHost.h"
#include "host/MachineScene.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <memory>

namespace vantle {

class MachineEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    static constexpr int kWidth = 900;   ///< window width, pixels
    static constexpr int kHeight = 600;  ///< window height, pixels
    static constexpr int kFrameMs = 33;  ///< period of the frame timer

    /// Message thread. Builds the window on `machine`'s processor and asks the machine for its
    /// scene (`createScene`), which it owns until it is destroyed; `machine` outlives the editor.
    explicit MachineEditor (MachineHost& machine);
    /// Stops the frame timer and destroys the scene first, so that nothing of the scene outlives
    /// the window.
    ~MachineEditor() override;

    void paint (juce::Graphics& g) override;

    /// One frame, as the frame timer runs it every `kFrameMs`: keeps the machine's analysis
    /// running, takes its input peak, ticks the scene. Message thread.
    void runFrame();

    MachineHost& host() noexcept { return machine; }
    /// The scene the machine made; null only when the machine made none.
    MachineScene* scene() noexcept { return ownedScene.get(); }
    /// The input peak the last frame took from the machine (linear, ≥ 0).
    float lastInputPeak() const noexcept { return inputPeak; }

    /// Which scene the window lays out: 0 none, 1 the field scene (set by the machine's
    /// `createScene`).
    std::int32_t sceneMode = 0;

private:
    void timerCallback() override { runFrame(); }

    MachineHost& machine;
    std::unique_ptr<MachineScene> ownedScene;
    float inputPeak = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MachineEditor)
};

} // namespace vantle
