// The scene interface through which the screen, the editor, the tutorial and the demo talk to the
// machine's field, with the small records it hands out. Only declarations; the product's field
// implements it. All operations run on the message thread; points are in screen dots.
#pragma once

#include "guide/AnchorRect.h"
#include "host/MachineRecords.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

namespace juce {
class KeyPress;
class MouseEvent;
} // namespace juce

namespace rsface {
class FieldScene;
} // namespace rsface

namespace vantle {

struct ScreenState;

/// A target's box for hit-testing, in screen dots.
struct TargetHitBox
{
    int index = 0;
    double centreX = 0.0, centreY = 0.0, halfWidth = 0.0, halfHeight = 0.0;
};

/// A target's box as the demo overlay and the captions avoid it, in screen dots.
struct SceneTargetBox
{
    std::int32_t index = 0;
    float centreX = 0.0f, centreY = 0.0f, halfWidth = 0.0f, halfHeight = 0.0f;
    bool attack = false;   ///< gain above 0
    bool trailing = false; ///< the target is drawn with its trail
};

/// An extra item the scene adds to the screen's header.
struct SceneItem
{
    juce::String label;
    bool active = false;
    std::uint32_t icon = 0; ///< 0 a text item, 1..3 an icon
};

/// The field as the front-end framework sees it. The editor owns it.
class MachineScene
{
public:
    virtual ~MachineScene() = default;

    /// The field drawing, handed to the screen raster once.
    virtual rsface::FieldScene* fieldScene() = 0;
    /// True when the point lies on the field (x 12..244, y 22..166, inclusive).
    virtual bool hitTestField (double x, double y) = 0;
    /// Editor time in seconds of the mouse event about to be delivered.
    virtual void setClock (double seconds) = 0;
    virtual void mouseDown (double x, double y, const juce::MouseEvent& event) = 0;
    virtual void mouseDrag (double x, double y, const juce::MouseEvent& event) = 0;
    virtual void mouseUp (const juce::MouseEvent& event) = 0;
    /// True when the wheel move was consumed.
    virtual bool mouseWheelMove (double x, double y, double delta, bool fine) = 0;
    virtual bool contextClick (double x, double y) = 0;
    virtual bool openSelectionMenu() = 0;
    virtual std::vector<TargetHitBox> targetHitBoxes() = 0;
    virtual bool openMenuForTarget (int index) = 0;
    /// True when the key was consumed.
    virtual bool keyPressed (const juce::KeyPress& key) = 0;
    /// Once per frame, before the frame is rendered.
    virtual void tick() = 0;
    /// Completes the frame state after the editor's poll.
    virtual void fillFrameState (ScreenState& state) = 0;
    /// The status line under the pointer for the frame state at editor time `now` (seconds).
    virtual juce::String statusText (const ScreenState& state, double now) = 0;
    /// Reads the targets back after a mission load or the demo.
    virtual void syncFromParameters() = 0;
    virtual bool isAnythingMoving() = 0;
    virtual void freezeAll() = 0;
    /// Extra header items; clicks on them are numbered from 16.
    virtual std::vector<SceneItem> sceneItems() = 0;
    virtual void sceneItemClicked (int index) = 0;
    virtual bool hasMotionControls() = 0;
    virtual bool isMotionPaused() = 0;
    virtual void toggleMotionPause() = 0;
    /// Rectangles of the scene's tutorial anchor `name` (the part after "scene:").
    virtual std::vector<AnchorRect> tutorialAnchor (const std::string& name) = 0;
    /// Plays a demo action at progress 0..1; true when performed.
    virtual bool applyDemoAction (const DemoAction& action, double progress) = 0;
    /// Seconds a demo action lasts; 0 for an instantaneous one.
    virtual double demoActionDuration (const DemoAction& action) = 0;
    /// Where the ghost cursor is for the action at progress 0..1; false when it has none.
    virtual bool demoCursorPosition (const DemoAction& action, double progress, double& x, double& y) = 0;
    /// Clears the interaction state; returns whether follow is on.
    virtual bool resetInteraction() = 0;
    /// Ends drags and clears the held flags.
    virtual void releaseHeldTargets() = 0;
    /// Bit i set when target i is selected and present.
    virtual int selectionMask() = 0;
    /// Selects exactly the present targets whose bits are set.
    virtual void setSelectionMask (int mask) = 0;
    virtual std::vector<SceneTargetBox> targetBoxes() = 0;
};

} // namespace vantle
