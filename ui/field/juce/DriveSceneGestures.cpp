// The scene's mouse, wheel and key input on the field: the model's gestures (FieldGestures) with
// what they need of the processor around them: the drop's extra gestures, the engine's held
// flags, the dots a released target locks to, and the right-button menus.
#include "field/juce/DriveScene.h"

#include "ParameterLayout.h"
#include "RavelStrikeProcessor.h"
#include "editor/juce/MachineEditor.h"
#include "field/FieldGestures.h"
#include "field/ZoneSinkRules.h"
#include "field/juce/DriveSceneSupport.h"
#include "motion/TargetBox.h"

#include <algorithm>
#include <cmath>

namespace {

// Needed before an index is cast to an unsigned type for array access: the drag's index is
// negative when nothing is pressed.
bool isTarget (int index)
{
    return index >= 0 && index < rsface::ZoneModel::kZones;
}

} // namespace

// Passes the press to the model, which decides what it means. A result of 0 or more is the slot of
// a target this press has just dropped, and its remaining parameters still have to be set up.
// Non-finite coordinates are turned away before they can reach the model.
void DriveScene::mouseDown (double x, double y, const juce::MouseEvent& event)
{
    if (!std::isfinite (x) || !std::isfinite (y))
        return;
    rsface::FieldPress press;
    press.x = x;
    press.y = y;
    press.clicks = rsface::countClick (lastJuceClicks, clickCount, lastClickTime, event.getNumberOfClicks(), zones.clock);
    press.shift = event.mods.isShiftDown();
    press.alt = event.mods.isAltDown();
    const int dropped = rsface::pressField (zones, *this, press);
    if (dropped >= 0)
        prepareDroppedTarget (dropped);
}

void DriveScene::mouseDrag (double x, double y, const juce::MouseEvent& event)
{
    if (!std::isfinite (x) || !std::isfinite (y))
        return;
    if (zones.drag.index < 0 && !zones.marquee.active)
        return; // no press: nothing to move and no hold to change
    rsface::dragField (zones, *this, x, y, event.mods.isShiftDown());
    // Comes after dragField because the flags are worked out from the drag state it leaves behind.
    applyDragHeldFlags();
}

// Ends a press in a fixed order: the lead target and its dot are read while the drag still exists,
// releaseField ends the drag, the engine's held flags are cleared, and the dot lock comes last, on
// a target that is no longer held.
void DriveScene::mouseUp (const juce::MouseEvent&)
{
    if (zones.drag.index < 0 && !zones.marquee.active)
        return; // a release without a press
    const int primary = zones.drag.index;
    double dotHz = 0.0;
    std::uint32_t dot = 0;
    // A dot is looked for when the drag is in phase 1 or the target was dropped by this very
    // press. Any other release leaves the target's lock as it was.
    if (isTarget (primary) && (zones.drag.phase == 1 || dropGestureOpen[static_cast<std::size_t> (primary)]))
        dot = nearestDot (primary, dotHz);
    rsface::releaseField (zones, *this, isThrowBlocked());
    for (int j = 0; j < rsface::ZoneModel::kZones; ++j)
        rsface::setEngineZoneHeld (processor, j, false);
    // Presence is asked again here, since the target's state may have changed during the release.
    if (dot != 0 && isTarget (primary) && zones.target[static_cast<std::size_t> (primary)].isPresent())
        lockToDot (primary, dotHz, dot);
}

bool DriveScene::mouseWheelMove (double x, double y, double delta, bool fine)
{
    return rsface::wheelField (zones, *this, x, y, delta, fine);
}

// Returns true when the key was used, so JUCE can offer other keys elsewhere. Return and Delete
// need a selection that can be acted on; Ctrl+A counts as used even on an empty field.
// applyDemoAction calls this too, for its selectall and key verbs.
bool DriveScene::keyPressed (const juce::KeyPress& key)
{
    const juce::ModifierKeys mods = key.getModifiers();
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::returnKey && !mods.isShiftDown() && !mods.isCtrlDown() && !mods.isAltDown())
        return rsface::canActOnSelection (zones) && openTargetMenu (rsface::firstSelected (zones), true);
    if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
    {
        if (!rsface::canActOnSelection (zones))
            return false;
        zones.deleteSelected (*this);
        return true;
    }
    const juce::juce_wchar c = key.getTextCharacter();
    // With Ctrl held the text character can be a control code instead of a letter, so the key code
    // is tested as well.
    if (mods.isCtrlDown() && (code == 'A' || code == 'a' || c == 'A' || c == 'a'))
    {
        zones.clock = editor.editorTimeNow();
        rsface::selectAllPresent (zones);
        return true;
    }
    return false;
}

bool DriveScene::contextClick (double x, double y)
{
    const rsface::ZoneModel::Hit hit = zones.hitTest (x, y);
    return hit.found && openTargetMenu (hit.index, false);
}

// Each box reaches 2 dots further on every side than the drawn one: a half width of 5 gives a hit
// box 14 dots wide instead of 10.
std::vector<vantle::TargetHitBox> DriveScene::targetHitBoxes()
{
    std::vector<vantle::TargetHitBox> boxes;
    for (int i = 0; i < rsface::ZoneModel::kZones; ++i)
    {
        const rsface::ZoneTarget& t = zones.target[static_cast<std::size_t> (i)];
        if (!t.isPresent())
            continue;
        const rsface::TargetBox b = rsface::targetBox (t.shape, t.frequencyHz, t.widthOctaves, t.gainDb);
        boxes.push_back ({ i, b.centreX, b.centreY, b.halfWidth + 2.0, b.halfHeight + 2.0 });
    }
    return boxes;
}

// Refused while a target is dragged or a marquee is open, so that a menu doesn't come up in the
// middle of an unfinished press.
bool DriveScene::openMenuForTarget (int index)
{
    if (!isTarget (index) || !zones.target[static_cast<std::size_t> (index)].isPresent() || zones.drag.index >= 0
        || zones.marquee.active)
        return false;
    return openTargetMenu (index, false);
}

bool DriveScene::openSelectionMenu()
{
    return rsface::canActOnSelection (zones) && openTargetMenu (rsface::firstSelected (zones), false);
}

// Sets up a target that mouseDown has just dropped. It leaves its gestures open and
// dropGestureOpen set; mouseUp reads that flag for the dot lock, and applyDragHeldFlags reads it
// for the held state.
void DriveScene::prepareDroppedTarget (int index)
{
    if (!isTarget (index))
        return;
    const auto k = static_cast<std::size_t> (index);
    startPulse (index, 0.0);
    // Bell, same type as the main, EQ off, may follow, on: a dropped target starts plain. The
    // gestures stay open with the position's and close at the release.
    for (const char* suffix : { "shape", "source", "eq", "nofollow" })
    {
        beginTargetGesture (index, suffix);
        setZoneParameter (index, suffix, 0.0);
    }
    beginTargetGesture (index, "on");
    setZoneParameter (index, "on", 1.0);
    dropGestureOpen[k] = true;

    // The slot can still carry an engine move from an earlier target. It is stopped so that the
    // new target stays under the mouse. Of the flags just the lowest bit counts here, whereas
    // demoSpawn reacts to any of them.
    const MotionOutputs& out = rsface::engineInUse (processor).motion.outputs;
    const bool engineMoves = (out.flags[k].load (std::memory_order_relaxed) & 1u) != 0u
                             || out.move[k].load (std::memory_order_relaxed) != 0;
    if (engineMoves)
    {
        processor.pushMotionCommand (rsface::stopCommand (index), true);
        zones.moving[k] = zones.trailing[k] = zones.live[k] = false;
    }
    rsface::setEngineZoneHeld (processor, index, true);
    // A lock request made for the slot's earlier target must not be applied to the new one.
    lockRecords[k] = LockRecord {};
}

void DriveScene::applyDragHeldFlags()
{
    for (int j = 0; j < rsface::ZoneModel::kZones; ++j)
        rsface::setEngineZoneHeld (processor, j, rsface::isDragHeld (zones, j, dropGestureOpen[static_cast<std::size_t> (j)]));
}

// Finds the follow dot closest to the target, measured sideways on the field, and returns its
// track id with its frequency in hz. Both are 0 when there is none. With dots 9 and 5 away the
// second wins; one exactly 12 away is already too far.
std::uint32_t DriveScene::nearestDot (int index, double& hz)
{
    hz = 0.0;
    if (!isTarget (index))
        return 0;
    const auto k = static_cast<std::size_t> (index);
    const auto* follow = static_cast<vantle::MachineHost&> (processor).getValueTreeState().getParameter ("follow");
    if (follow == nullptr || ravelstrike::readPlainValue (*follow) < 0.5f || (zones.moving[k] && zones.live[k]))
        return 0;
    ravelstrike::FollowReport report;
    if (!rsface::engineInUse (processor).analysis.readReport (report))
        return 0;
    const double targetX = rsface::fieldXForFrequency (zones.effective (index).frequencyHz);
    std::uint32_t best = 0;
    double bestDistance = 12.0; // dots
    // The count is limited to 0..4 before it bounds an index into the report's arrays.
    const int shown = std::min (std::max (report.trackCount, 0), 4);
    for (int t = 0; t < shown; ++t)
    {
        const auto s = static_cast<std::size_t> (t);
        // Written as a negated comparison so that a NaN presence is skipped too. A track with id 0
        // is passed over because 0 is this method's answer for "no dot".
        if (!(report.trackPresence[s] >= 0.3f) || report.trackId[s] == 0)
            continue;
        const double d = std::fabs (rsface::fieldXForFrequency (report.trackHz[s]) - targetX);
        if (d < bestDistance)
        {
            bestDistance = d;
            best = static_cast<std::uint32_t> (report.trackId[s]);
            hz = report.trackHz[s];
        }
    }
    return best;
}

std::uint32_t DriveScene::dotNearTarget (int index)
{
    double hz = 0.0;
    return nearestDot (index, hz);
}

// Sends the follow request first, then notes the frame of the report that can be read at that
// point, or 0 if none can, together with the track and a deadline 2.0 past the editor's present
// time.
void DriveScene::lockToDot (int index, double frequencyHz, std::uint32_t trackId)
{
    if (!isTarget (index))
        return;
    processor.requestFollow (index, frequencyHz, trackId);
    ravelstrike::FollowReport report;
    const bool read = rsface::engineInUse (processor).analysis.readReport (report);
    LockRecord& r = lockRecords[static_cast<std::size_t> (index)];
    r.reportFrame = read ? static_cast<std::uint32_t> (report.frameCounter) : 0u;
    r.deadline = editor.editorTimeNow() + 2.0;
    r.trackId = trackId;
}
