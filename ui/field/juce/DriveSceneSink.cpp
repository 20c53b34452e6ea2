// The scene as the target model's sink: target changes become parameter writes inside the
// gestures the scene keeps open (each ended on the object it began on), motion commands into
// the engine in use, held flags and flash messages; with the throw block and the motion pause.
#include "field/juce/DriveScene.h"

#include "ParameterLayout.h"
#include "RavelStrikeProcessor.h"
#include "editor/juce/MachineEditor.h"
#include "field/FieldGestures.h"
#include "field/ZoneSinkRules.h"
#include "field/juce/DriveSceneSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Every per-target parameter suffix: the slots of the scene's open-gesture records.
constexpr const char* kSuffixes[12] = { "focus", "width",    "db",        "shape",     "source",   "eq",
                                        "nofollow", "on",    "movesync",  "movedepth", "moverate", "movenote" };
// A grab opens these three gestures and a release ends them, so zoneMoved's writes between the two
// fall inside them.
constexpr const char* kPositionSuffixes[3] = { "focus", "width", "db" };
constexpr const char* kDropSuffixes[5] = { "shape", "source", "eq", "nofollow", "on" };

// Null and unknown suffixes both give -1, which the callers take to mean that no record exists for
// the gesture.
int suffixSlot (const char* suffix)
{
    for (int k = 0; suffix != nullptr && k < 12; ++k)
        if (std::strcmp (suffix, kSuffixes[k]) == 0)
            return k;
    return -1;
}

bool isTarget (int index)
{
    return index >= 0 && index < rsface::ZoneModel::kZones;
}

} // namespace

// Each target and suffix has one record holding the chosen object and a depth. The caller must
// pair every begin with an end of the same index and suffix, or the depth stays above zero until
// endOpenGestures.
void DriveScene::beginTargetGesture (int index, const char* suffix)
{
    const int slot = suffixSlot (suffix);
    if (!isTarget (index) || slot < 0)
    {
        // Without a slot there is no record, so the matching end looks the parameter up again by
        // the same index and suffix.
        if (auto* p = targetParameter (index, suffix))
            p->beginChangeGesture();
        return;
    }
    OpenGesture& g = openGestures[static_cast<std::size_t> (index)][static_cast<std::size_t> (slot)];
    // The first begin picks the object; nested begins and every end use that one.
    if (g.depth == 0)
        g.parameter = targetParameter (index, suffix);
    // The depth rises even when no parameter was found, so the matching end still balances.
    ++g.depth;
    if (g.parameter != nullptr)
        g.parameter->beginChangeGesture();
}

// Two begins followed by one end leave depth 1 and the same object; the second end brings the
// depth to 0 and forgets the object, so the next begin looks it up afresh.
void DriveScene::endTargetGesture (int index, const char* suffix)
{
    const int slot = suffixSlot (suffix);
    if (!isTarget (index) || slot < 0)
    {
        if (auto* p = targetParameter (index, suffix))
            p->endChangeGesture();
        return;
    }
    OpenGesture& g = openGestures[static_cast<std::size_t> (index)][static_cast<std::size_t> (slot)];
    if (g.depth == 0)
        return; // an end without its begin: nothing to close
    if (g.parameter != nullptr)
        g.parameter->endChangeGesture();
    if (--g.depth == 0)
        g.parameter = nullptr;
}

int DriveScene::openGestureDepth (int index, const char* suffix) const
{
    const int slot = suffixSlot (suffix);
    if (!isTarget (index) || slot < 0)
        return 0;
    return openGestures[static_cast<std::size_t> (index)][static_cast<std::size_t> (slot)].depth;
}

// Closes whatever is still open without needing to know who opened it, then drops the holds.
// Afterwards all depths are 0, so a late endTargetGesture for a recorded slot does nothing.
void DriveScene::endOpenGestures()
{
    for (std::size_t i = 0; i < openGestures.size(); ++i)
        for (OpenGesture& g : openGestures[i])
        {
            // The parameter got one begin for each level, so it gets as many ends: a depth of 2
            // sends two.
            for (; g.depth > 0; --g.depth)
                if (g.parameter != nullptr)
                    g.parameter->endChangeGesture();
            g.parameter = nullptr;
        }
    for (int i = 0; i < rsface::ZoneModel::kZones; ++i)
    {
        const auto k = static_cast<std::size_t> (i);
        if (held[k] || dropGestureOpen[k])
            rsface::setEngineZoneHeld (processor, i, false);
        held[k] = dropGestureOpen[k] = false;
    }
}

void DriveScene::zoneGrabbed (int index)
{
    for (const char* s : kPositionSuffixes)
        beginTargetGesture (index, s);
    if (isTarget (index))
        held[static_cast<std::size_t> (index)] = true;
}

// Writes the three position parameters, then tells the motion engine about the change if the
// target is moving. It opens no gesture itself, so callers go through zoneGrabbed first and
// zoneReleased afterwards.
void DriveScene::zoneMoved (int index, double frequencyHz, double widthOctaves, double gainDb)
{
    const bool target = isTarget (index);
    // Index 0 only keeps the array accesses in range for a bad index; the tests of target stop its
    // data from being used.
    const auto k = static_cast<std::size_t> (target ? index : 0);
    const bool dragged = target && rsface::isDragHeld (zones, index, dropGestureOpen[k]);
    if (target && !dragged && !zones.moving[k])
    {
        // "focus" is the home the follow shift applies to: a followed target keeps its place.
        ravelstrike::FollowReport report;
        // readBack shows the home times 2^shift. With a shift of 1 octave a home of 500 Hz shows
        // at 1000 Hz; storing 1000 as the home would make the next tick show 2000.
        if (rsface::engineInUse (processor).analysis.readReport (report) && report.shiftOctaves[k] != 0.0f)
            frequencyHz = rsface::homeFrequency (frequencyHz, report.shiftOctaves[k]);
    }
    // Read before the writes below, because the flip test compares the sign of the gain before and
    // after them.
    const double old = readTargetParameter (index, "db");
    setZoneParameter (index, "focus", frequencyHz);
    setZoneParameter (index, "width", widthOctaves);
    setZoneParameter (index, "db", gainDb);

    if (!target || !zones.moving[k] || gainDb == 0.0 || !std::isfinite (gainDb))
        return;
    auto& motion = rsface::engineInUse (processor).motion;
    // A live target gets a new home as log2 of the frequency, size of the gain and sign: 1024 Hz
    // at -12 dB stores 10, 12 and -1. One that moves without being live only gets a flip command,
    // and only when the gain changed sign.
    if (zones.live[k])
    {
        if (std::isfinite (frequencyHz))
            motion.homes[k].store (std::log2 (std::max (frequencyHz, 1.0)), std::fabs (gainDb), gainDb < 0.0 ? -1 : 1);
    }
    else if ((gainDb < 0.0) != (old < 0.0))
        processor.pushMotionCommand (rsface::flipCommand (index), true);
}

void DriveScene::zoneReleased (int index)
{
    for (const char* s : kPositionSuffixes)
        endTargetGesture (index, s);
    if (!isTarget (index))
        return;
    const auto k = static_cast<std::size_t> (index);
    held[k] = false;
    // The five further gestures are ended only if this flag says they were opened with the drag;
    // otherwise their ends belong to someone else.
    if (dropGestureOpen[k])
    {
        for (const char* s : kDropSuffixes)
            endTargetGesture (index, s);
        dropGestureOpen[k] = false;
    }
}

void DriveScene::zoneMessage (std::string_view text)
{
    // zoneThrown ignores the throw under the same condition, so the message would announce
    // something that did not happen.
    if (text == "THROWN" && isThrowBlocked())
        return;
    editor.screen.flashMessage (juce::String (rsface::targetWording (text)));
}

void DriveScene::zoneThrown (int index, double frequencyHz, double gainDb, double octavesPerSecond, double dbPerSecond)
{
    if (isThrowBlocked())
        return;
    // The toggle works as a resume here because the pause was just found to be on; it also flashes
    // its own message.
    if (isMotionPaused())
        toggleMotionPause(); // a throw always sets the motion going
    const double scale = rsface::throwWindowScale (static_cast<double> (editor.getWidth()));
    processor.pushMotionCommand (rsface::throwCommand (index, frequencyHz, gainDb, octavesPerSecond, dbPerSecond, scale), true);
}

// Stores the place the target has reached as its new home, then stops the engine's motion. An
// absent target gets no parameter writes, but the command is still sent and its flags are still
// cleared.
void DriveScene::zoneStopped (int index)
{
    if (!isTarget (index))
        return;
    const auto k = static_cast<std::size_t> (index);
    const rsface::ZoneTarget& t = zones.target[k];
    // Under a hold the grab's gestures for these parameters are already open and take the writes;
    // otherwise the stop opens and closes two of its own.
    if (t.isPresent())
    {
        // The tick keeps the record at the moving target's position: the stop leaves it there.
        if (!held[k])
        {
            beginTargetGesture (index, "focus");
            beginTargetGesture (index, "db");
        }
        setZoneParameter (index, "focus", t.frequencyHz);
        setZoneParameter (index, "db", t.gainDb);
        if (!held[k])
        {
            endTargetGesture (index, "focus");
            endTargetGesture (index, "db");
        }
    }
    processor.pushMotionCommand (rsface::stopCommand (index), true);
    // Cleared at once so that code running before the next tick sees a resting target; readBack
    // later sets the flags from the engine again.
    zones.moving[k] = zones.trailing[k] = zones.live[k] = false;
}

// Either switch blocks throws, and a parameter that does not exist blocks nothing.
bool DriveScene::isThrowBlocked()
{
    const std::atomic<float>* noThrow = processor.parameters.getRawParameterValue ("nothrow");
    if (noThrow != nullptr && noThrow->load() >= 0.5f)
        return true;
    const auto* follow = static_cast<vantle::MachineHost&> (processor).getValueTreeState().getParameter ("follow");
    return follow != nullptr && ravelstrike::readPlainValue (*follow) >= 0.5f;
}

bool DriveScene::isMotionPaused()
{
    const auto* p = static_cast<vantle::MachineHost&> (processor).getValueTreeState().getParameter ("motionpause");
    return p != nullptr && ravelstrike::readPlainValue (*p) >= 0.5f;
}

void DriveScene::toggleMotionPause()
{
    auto* p = static_cast<vantle::MachineHost&> (processor).getValueTreeState().getParameter ("motionpause");
    if (p == nullptr)
        return;
    const bool wasPaused = ravelstrike::readPlainValue (*p) >= 0.5f;
    // The begin and end around the single write give the host one complete gesture for the switch.
    p->beginChangeGesture();
    p->setValueNotifyingHost (wasPaused ? 0.0f : 1.0f);
    p->endChangeGesture();
    editor.screen.flashMessage (wasPaused ? "TARGETS MOVING" : "TARGETS PAUSED");
}
