// What the dot screen asks of the editor that owns it: the host and the scene it routes to, the
// chrome and header items under a dot, the screen pages, the header and footer actions, the
// editor's clocks, the layers drawn over the chrome, the target hit-box history, the zoom flag and
// the pictures. The editor implements it; the screen keeps a plain pointer. Message thread only.
#pragma once

#include "host/MachineHost.h"
#include "host/MachineScene.h"
#include "screen/ScreenRaster.h"

#include <juce_graphics/juce_graphics.h>

#include <deque>
#include <map>

namespace juce {
class MouseEvent;
}

namespace vantle {

/// One recorded hit box of a target, with the editor time in seconds it was recorded at.
struct TargetHitSample
{
    double time = 0.0;
    TargetHitBox box;
};

/// The editor's recent hit boxes of the targets the scene shows, by target index; each queue is
/// oldest first, never empty, its times never decreasing.
using TargetHitHistory = std::map<int, std::deque<TargetHitSample>>;

/// The box target `index` had at editor time `cutoff` (seconds): that of its newest sample no
/// newer than cutoff, else that of its oldest sample. False when the history does not hold the
/// target (or holds it with no samples); box is then left alone.
bool pastHitBox(const TargetHitHistory& history, int index, double cutoff, TargetHitBox& box);

/// The layers the frame draws over the chrome, in drawing order.
enum class ScreenLayer
{
    tutorial,    ///< the tutorial's caption and dimming (drawn only while no screen page is open)
    demoOverlay, ///< the demo's overlay while it waits, runs or shows its end screen
    popupMenu,   ///< the popup menu while it is shown on the screen and not taken down
    demoCursor   ///< the demo's ghost cursor while the demo runs
};

/// The editor's pictures for the framed screen, as embedded; any of them may be invalid.
struct ScreenPictures
{
    juce::Image caseOn; ///< the power-on case, 1800 × 1200; its screen region is x 105, y 105, 1290 × 990
    juce::Image glass;  ///< the glass reflections ("glass_2x_png"), 1290 × 990
    juce::Image mask;   ///< the screen's area ("mask_2x_png"), 1290 × 990 grey, non-zero on the screen
};

/// The editor as the screen sees it. Dot positions are doubles, x 0..256, y 0..184.
class ScreenOwner
{
public:
    virtual ~ScreenOwner() = default;

    /// The machine's host interface (for the mission list); null while there is none (the mission
    /// arrows then do nothing).
    virtual MachineHost* machineHost() = 0;
    /// The scene that gets the field's mouse input; null while there is none (that input is dropped).
    virtual MachineScene* machineScene() = 0;

    /// The chrome item under the dot: 0 none, 1 settings gear, 2 pause control, 3 undo, 4 redo.
    virtual int chromeItemAt(double x, double y) = 0;
    /// The header item under the dot: 0 none, 1 previous mission, 2 mission name, 3 next mission,
    /// 5 type box, 8 previous type, 9 next type, 16 + i the scene's header item i.
    virtual int headerItemAt(double x, double y) = 0;

    /// The open screen page: 0 none (the scene gets the input), 1 TYPE SELECT, 2 MISSION SELECT,
    /// 3 SETUP, 4 SAVE MISSION, 5 the REPLACE confirmation.
    virtual int screenPageId() = 0;
    virtual void openScreenPage(int id) = 0;
    virtual void closeScreenPage() = 0;
    /// Pointer input while a page is open, in dots; deltaY is the wheel's, negated when reversed.
    virtual void pagePointerDown(double x, double y) = 0;
    virtual void pagePointerDrag(double y) = 0;
    virtual void pagePointerUp() = 0;
    virtual void hoverPageRow(double y) = 0;
    virtual void pageWheel(double deltaY, double y) = 0;

    /// Opens entry `index` of the host's listMissions.
    virtual void openMissionAt(int index) = 0;
    /// Steps the character type by direction (−1 or +1) through the type menu's order.
    virtual void stepType(int direction) = 0;
    virtual void undo() = 0;
    virtual void redo() = 0;
    /// The chrome shows button `code` (3 undo, 4 redo) pressed until steady-clock milliseconds untilMs.
    virtual void setPressedChrome(int code, double untilMs) = 0;
    /// The editor takes the keyboard focus (a press on the screen).
    virtual void takeKeyboardFocus() = 0;

    /// The editor clock in seconds.
    virtual double editorTimeNow() = 0;
    /// The editor-clock time in seconds at which event happened.
    virtual double eventTime(const juce::MouseEvent& event) = 0;

    /// Whether layer is to be drawn this frame (the screen adds the tutorial's no-page condition).
    virtual bool isLayerShown(ScreenLayer layer) = 0;
    /// Draws layer into the frame through plot (the tutorial also reads the raster's levels).
    virtual void drawLayer(ScreenLayer layer, ScreenRaster& raster, const DotPlotter& plot) = 0;

    /// The recent target hit boxes, refreshed once per frame.
    virtual const TargetHitHistory& targetHitHistory() = 0;
    /// The screen fills the whole window (no case picture, no curvature).
    virtual bool isZoomed() = 0;
    virtual ScreenPictures screenPictures() = 0;
    /// The screen's last paint took ms milliseconds.
    virtual void setLastPaintMs(double ms) = 0;
};

} // namespace vantle
