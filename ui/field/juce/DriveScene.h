// The field scene of the machine, as far as the window needs it now: built for an editor and a
// processor, it shows "follow" of the parameter tree in use and listens to the processor's own
// "follow" for change gestures until it is destroyed.
#pragma once

#include "host/MachineScene.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

class RavelStrikeProcessor;

namespace vantle {
class MachineEditor;
}

/// The field's operations other than construction, destruction and the "follow" listener give
/// their neutral answer (false, empty, nothing, no effect) until the field itself is built.
/// Message thread, except the listener callbacks (see below).
class DriveScene : public vantle::MachineScene, private juce::AudioProcessorParameter::Listener
{
public:
    /// Message thread. Reads "follow" of the tree in use (`getValueTreeState`) as the follow
    /// display and attaches itself to `machine`'s own "follow" when that exists. Both outlive it.
    DriveScene (vantle::MachineEditor& editor, RavelStrikeProcessor& machine);
    /// Detaches from "follow" first: no callback reaches the scene once this returns.
    ~DriveScene() override;

    /// The editor that owns the scene.
    vantle::MachineEditor& owner() const noexcept { return editor; }
    /// The follow display: "follow" of the tree in use was on when the scene was made.
    bool followDisplayOn() const noexcept { return followWasOn; }
    /// A change gesture of the processor's own "follow" began since the scene was made (or the
    /// flag was last taken). Any thread.
    bool followGestureSeen() const noexcept { return followGesture.load (std::memory_order_relaxed); }
    /// The processor's own "follow" the scene listens to; null when it has none.
    juce::AudioProcessorParameter* listenedFollowParameter() const noexcept { return followParameter; }

    rsface::FieldScene* fieldScene() override { return nullptr; }
    bool hitTestField (double, double) override { return false; }
    void setClock (double) override {}
    void mouseDown (double, double, const juce::MouseEvent&) override {}
    void mouseDrag (double, double, const juce::MouseEvent&) override {}
    void mouseUp (const juce::MouseEvent&) override {}
    bool mouseWheelMove (double, double, double, bool) override { return false; }
    bool contextClick (double, double) override { return false; }
    bool openSelectionMenu() override { return false; }
    std::vector<vantle::TargetHitBox> targetHitBoxes() override { return {}; }
    bool openMenuForTarget (int) override { return false; }
    bool keyPressed (const juce::KeyPress&) override { return false; }
    void tick() override {}
    void fillFrameState (vantle::ScreenState&) override {}
    juce::String statusText (const vantle::ScreenState&, double) override { return {}; }
    void syncFromParameters() override {}
    bool isAnythingMoving() override { return false; }
    void freezeAll() override {}
    std::vector<vantle::SceneItem> sceneItems() override { return {}; }
    void sceneItemClicked (int) override {}
    bool hasMotionControls() override { return false; }
    bool isMotionPaused() override { return false; }
    void toggleMotionPause() override {}
    std::vector<vantle::AnchorRect> tutorialAnchor (const std::string&) override { return {}; }
    bool applyDemoAction (const vantle::DemoAction&, double) override { return false; }
    double demoActionDuration (const vantle::DemoAction&) override { return 0.0; }
    bool demoCursorPosition (const vantle::DemoAction&, double, double&, double&) override { return false; }
    bool resetInteraction() override { return false; }
    void releaseHeldTargets() override {}
    int selectionMask() override { return 0; }
    void setSelectionMask (int) override {}
    std::vector<vantle::SceneTargetBox> targetBoxes() override { return {}; }

private:
    /// Runs on whichever thread changed "follow" (the audio thread under automation): nothing.
    void parameterValueChanged (int, float) override {}
    /// Runs on whichever thread began the gesture: only raises the gesture flag for the tick.
    void parameterGestureChanged (int, bool gestureIsStarting) override;

    vantle::MachineEditor& editor;
    RavelStrikeProcessor& processor;
    std::atomic<bool> followGesture { false };
    bool followWasOn = false;
    juce::AudioProcessorParameter* followParameter = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DriveScene)
};
