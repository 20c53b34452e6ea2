// The scene's frame: the tick that brings the target model in line with the parameters, the
// motion engine and the follow analysis of the engine in use (read-back, trails, bursts,
// removals, collisions, locks, follow placement, the menu's subject), the frame state it hands
// the drawing, the status line, and the editor's mission, freeze and placement operations.
#include "field/juce/DriveScene.h"

#include "ParameterLayout.h"
#include "RavelStrikeProcessor.h"
#include "editor/juce/MachineEditor.h"
#include "field/FieldGestures.h"
#include "field/FieldStatus.h"
#include "field/FollowPlacement.h"
#include "field/juce/DriveSceneSupport.h"
#include "motion/TargetBox.h"
#include "screen/ScreenState.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Parameter slots of the tick's lookup cache: the per-target suffixes, then two globals.
enum Slot { focus, width, db, source, eq, nofollow, on, shape, kTargetSlots, follow = kTargetSlots, mainSource, kSlots };
// The order must match enum Slot: tickParameter and zoneParameter use the same number as index
// into this table and into the cache.
constexpr const char* kSlotSuffix[kTargetSlots] = { "focus", "width", "db", "source", "eq", "nofollow", "on", "shape" };
constexpr const char* kDropSuffixes[5] = { "shape", "source", "eq", "nofollow", "on" };

constexpr double kRemovalDelay = 0.37; // seconds a removed target stays on the field
constexpr double kMinHz = 40.0, kMaxHz = 12000.0;

std::size_t at (int i)
{
    return static_cast<std::size_t> (i);
}

double clampHz (double hz)
{
    return std::clamp (hz, kMinHz, kMaxHz);
}

/// A point of the engine's event rings on the field, in dots: x of 2^octaves, y of |dB|.
double ringX (float octaves)
{
    // The rings carry log2 of the frequency, so a value of 10 becomes 1024 Hz before it is turned
    // into a field position.
    return rsface::fieldXForFrequency (std::exp2 (static_cast<double> (octaves)));
}

double ringY (float db)
{
    // The sign is dropped, so cuts and boosts of one size share a height: 0 dB lies at 164 and
    // both +12 and -12 dB at about 109.6. Larger gains lie higher up, at smaller y.
    return 164.0 - std::fabs (static_cast<double> (db)) * 4.5333;
}

// The bound on x keeps 2^x in ringX within a representable range; NaN fails the tests as well.
bool finiteRingPoint (float x, float y)
{
    return std::isfinite (x) && std::isfinite (y) && std::fabs (x) < 64.0f;
}

} // namespace

// Looks parameters up by name only when the tree has changed, since several are read per target on
// each tick. The whole cache is refilled in one go, so it never mixes objects of two trees.
juce::RangedAudioParameter* DriveScene::tickParameter (int index, int slot)
{
    auto& tree = static_cast<vantle::MachineHost&> (processor).getValueTreeState();
    if (&tree != cachedTree)
    {
        // The tree in use changes with the demo; its parameters live as long as the tree.
        cachedTree = &tree;
        for (int i = 0; i < rsface::ZoneModel::kZones; ++i)
            for (int s = 0; s < kTargetSlots; ++s)
                cachedParameters[at (i)][at (s)] = targetParameter (i, kSlotSuffix[s]);
        // The two globals live in the first target's row only, which is why their slots ignore the
        // index below.
        cachedParameters[0][follow] = tree.getParameter ("follow");
        cachedParameters[0][mainSource] = tree.getParameter ("source");
    }
    if (slot >= kTargetSlots)
        return cachedParameters[0][at (slot)];
    // The mask wraps the index into 0 to 3, so 5 reads target 1 instead of running past the cache.
    return cachedParameters[at (index & 3)][at (slot)];
}

// Serves the cached suffixes from the tick's cache; other suffixes and bad indices fall back to
// the lookup by name. The suffix must not be null, because strcmp reads it.
juce::RangedAudioParameter* DriveScene::zoneParameter (int index, const char* suffix)
{
    if (index >= 0 && index < rsface::ZoneModel::kZones)
        for (int s = 0; s < kTargetSlots; ++s)
            if (std::strcmp (suffix, kSlotSuffix[s]) == 0)
                return tickParameter (index, s);
    return targetParameter (index, suffix);
}

// Gives the plain value, not the normalised one. A missing target parameter is left to
// readTargetParameter, and a missing global reads as 0.
double DriveScene::tickValue (int index, int slot)
{
    const juce::RangedAudioParameter* p = tickParameter (index, slot);
    if (p == nullptr)
        return slot < kTargetSlots ? readTargetParameter (index, kSlotSuffix[slot]) : 0.0;
    // A host can leave NaN or infinity in a parameter; the default stands in for it so the model
    // is not fed a broken number.
    if (!std::isfinite (p->getValue()))
        return p->convertFrom0to1 (p->getDefaultValue());
    return ravelstrike::readPlainValue (*p);
}

// Passes null when no report could be read, so the steps after it can tell a frame without news
// from one with an empty report.
void DriveScene::tick()
{
    auto& set = rsface::engineInUse (processor);
    ravelstrike::FollowReport report;
    const bool read = set.analysis.readReport (report);
    tickWith (set.motion.outputs, read ? &report : nullptr);
}

// The order matters: a placement writes parameters before the read-back picks them up, trails are
// recorded from the positions just read, and removals come after the read-back so that they zero
// this frame's targets.
void DriveScene::tickWith (const MotionOutputs& motion, const ravelstrike::FollowReport* report)
{
    const double now = editor.editorTimeNow();
    if (report != nullptr)
    {
        // Kept for fillFrameState, which goes on drawing the last good report through frames that
        // bring none.
        lastReport = *report;
        reportRead = true;
    }

    // 1. The rate the targets' bands are computed at.
    const double rate = static_cast<vantle::MachineHost&> (processor).getSampleRate();
    // A rate of 0 or NaN, as before the host has prepared the processor, leaves the previous rate
    // in use.
    if (std::isfinite (rate) && rate > 0.0)
        zones.sampleRate = rate;

    // 2. Follow: only a switch-on by a gesture (the face's button, the demo's press) places.
    const bool followOn = tickValue (0, follow) >= 0.5;
    // Needs the change from off to on as well as the gesture, so follow that simply stays on never
    // asks for a second placement.
    if (followOn && !followWasOn && followGestureSeen())
        pendingPlacement = true;
    // Switching follow off while a placement still waits for a peak or for the pointer cancels it.
    if (!followOn)
        pendingPlacement = false;
    // The mark is used up at each change and cleared on every tick with follow off, so an old
    // gesture cannot vouch for a later switch-on that came from elsewhere.
    if (followOn != followWasOn || !followOn)
        followGesture.store (false, std::memory_order_relaxed);
    followWasOn = followOn;

    // 3. Placement waits for a present peak and for the pointer to let go.
    if (pendingPlacement && zones.drag.index < 0 && report != nullptr)
    {
        const int shown = std::clamp (static_cast<int> (report->trackCount), 0, 4);
        bool present = false;
        for (int t = 0; t < shown; ++t)
            present = present || report->trackPresence[at (t)] >= 0.3f; // NaN never counts
        if (present)
        {
            // Cleared before the call, so one switch-on gives one placement attempt even if the
            // plan turns out empty.
            pendingPlacement = false;
            placeFollowTargets (*report);
        }
    }

    // 4. Locks.
    confirmLocks (report, now);

    // 5. A wheel gesture ends once the pointer has rested past the screen's hold.
    if (zones.wheel.index >= 0 && editor.nowSeconds() > editor.screen.wheelHoldUntil)
        zones.endWheelGesture (*this);

    // 6, 7. Read-back and trails.
    readBack (motion, report);
    for (int i = 0; i < rsface::ZoneModel::kZones; ++i)
    {
        const rsface::ZoneTarget& t = zones.target[at (i)];
        auto& trail = trails[at (i)];
        // The storage is reserved when its capacity is still too small, which in practice means
        // the first tick.
        if (trail.capacity() < rsface::kTrailPoints + 1)
            trail.reserve (rsface::kTrailPoints + 1);
        if (!t.isPresent())
        {
            trail.clear();
            continue;
        }
        const bool heldNow = rsface::isDragHeld (zones, i, dropGestureOpen[at (i)]);
        // The trail follows the centre of the target's box in field coordinates, not its raw
        // frequency and gain.
        const rsface::TargetBox box = rsface::targetBox (t.shape, t.frequencyHz, t.widthOctaves, t.gainDb);
        rsface::recordTrail (trail, now, zones.trailing[at (i)] || heldNow, box.centreX, box.centreY);
    }

    // 8, 10. Bursts and collisions; 9. targets the engine removed.
    takeEngineEvents (motion, now);
    removeMarkedTargets (motion, now);

    // 11. The target menu.
    closeMenuWithoutSubject();
}

// Fills the model from two sources: a resting target comes from its parameters plus the follow
// shift, a moving one from the engine's outputs. Targets the pointer holds are skipped so that the
// drag's own position is not overwritten.
void DriveScene::readBack (const MotionOutputs& motion, const ravelstrike::FollowReport* report)
{
    const bool dragging = zones.drag.index >= 0;
    for (int i = 0; i < rsface::ZoneModel::kZones; ++i)
    {
        const auto k = at (i);
        const std::uint32_t flags = motion.flags[k].load (std::memory_order_relaxed);
        const int move = motion.move[k].load (std::memory_order_relaxed);
        // In a group drag the hold covers every selected target that is present, not just the one
        // under the pointer.
        const bool held = dragging
                          && (zones.drag.index == i
                              || (zones.drag.group && zones.selected[k] && zones.target[k].isPresent()));
        // A held target is still read back while it is live and the engine reports it moving,
        // because its position then comes from the engine.
        if (held && !(zones.moving[k] && zones.live[k] && (flags & 1u) != 0u))
            continue; // the pointer owns it

        const bool moving = (flags & 1u) != 0u;
        const bool trailing = (flags & 2u) != 0u;
        // Live needs bit 0 set, bit 2 clear and a nonzero move: flags 1 or 3 qualify, while 5 is
        // moving but not live.
        const bool live = (flags & 5u) == 1u && move != 0;
        const double w = tickValue (i, width);
        const double gain = tickValue (i, db);
        double hz = 0.0, shown = gain;
        // At 0 dB the parameters win even if the engine still reports motion, so a deleted target
        // does not come back at its last moving position.
        if (!moving || gain == 0.0)
        {
            hz = tickValue (i, focus);
            const float shift = report != nullptr ? report->shiftOctaves[k] : 0.0f;
            // The shift is added for display only and the parameter keeps the home: 1000 Hz with a
            // shift of 0.5 octave shows at about 1414 Hz.
            if (shift != 0.0f && std::isfinite (shift))
                hz = clampHz (hz * std::exp2 (static_cast<double> (shift)));
        }
        else
        {
            hz = motion.focusHz[k].load (std::memory_order_relaxed);
            shown = motion.gainDb[k].load (std::memory_order_relaxed);
        }
        // Nothing has been stored yet at this point, so the target keeps last frame's position and
        // flags together.
        if (!std::isfinite (hz) || !std::isfinite (shown) || !std::isfinite (w))
            continue; // a value the engine or the host got wrong waits for the next frame
        zones.moving[k] = moving;
        zones.trailing[k] = trailing;
        zones.live[k] = live;
        zones.target[k] = rsface::ZoneTarget { hz, w, shown, 0 };
        // A held live target takes the engine's position above, but its liveTarget entry stays as
        // the drag left it.
        if (held)
            continue;
        // For a resting target both entries are equal; for a moving one the engine's base point
        // replaces frequency and gain below when it is usable.
        zones.liveTarget[k] = zones.target[k];
        if (moving && gain != 0.0)
        {
            const double x = motion.baseX[k].load (std::memory_order_relaxed);
            const double y = motion.baseY[k].load (std::memory_order_relaxed);
            if (std::isfinite (x) && std::isfinite (y) && std::fabs (x) < 64.0)
            {
                zones.liveTarget[k].frequencyHz = clampHz (std::exp2 (x));
                // The base height has no sign, so the sign comes from the db parameter. The lower
                // limit keeps the target from vanishing at 0: y of 0.2 with a gain of -6 gives
                // -0.5 dB.
                zones.liveTarget[k].gainDb = std::copysign (std::clamp (std::fabs (y), 0.5, 30.0), gain);
            }
        }
    }
}

// Copies events added since the last tick into small rings for drawing. The running counts serve
// as read positions, and points that are not finite are skipped yet still count as read.
void DriveScene::takeEngineEvents (const MotionOutputs& motion, double now)
{
    // Both counts are loaded with acquire ahead of the relaxed ring reads, so those reads cannot
    // be moved before them.
    const std::uint32_t bursts = motion.boomCount.load (std::memory_order_acquire);
    const std::uint32_t hits = motion.hitCount.load (std::memory_order_acquire);
    if (&motion != eventSource)
    {
        // Another engine (the demo's, or back): its past events are not this field's.
        eventSource = &motion;
        bounceRead = bursts;
        collisionRead = hits;
        return;
    }
    // Masking a running count gives its ring slot, which works only while ringSize is a power of
    // two.
    constexpr std::uint32_t mask = MotionOutputs::ringSize - 1;
    // The loop tests for inequality rather than less-than, so it still ends correctly when the
    // 32-bit count wraps round to 0.
    for (std::uint32_t n = rsface::firstUnreadEvent (bounceRead, bursts); n != bursts; ++n)
    {
        const float x = motion.boomX[n & mask].load (std::memory_order_relaxed);
        const float y = motion.boomY[n & mask].load (std::memory_order_relaxed);
        if (!finiteRingPoint (x, y))
            continue;
        Burst& b = bounces[at (bounceWrite)];
        b = { now, ringX (x), ringY (y) };
        // Four bursts are kept; a fifth overwrites the oldest.
        bounceWrite = (bounceWrite + 1) % 4;
        rsface::addBurstSparks (field.sparks, b.x, b.y);
    }
    bounceRead = bursts;
    for (std::uint32_t n = rsface::firstUnreadEvent (collisionRead, hits); n != hits; ++n)
    {
        const float x = motion.hitX[n & mask].load (std::memory_order_relaxed);
        const float y = motion.hitY[n & mask].load (std::memory_order_relaxed);
        const float strength = motion.hitStrength[n & mask].load (std::memory_order_relaxed);
        if (!finiteRingPoint (x, y))
            continue;
        // A strength that is not finite becomes 1, so the ripple is still drawn.
        effects[at (collisionWrite)] = { now, ringX (x), ringY (y), std::isfinite (strength) ? strength : 1.0f };
        collisionWrite = (collisionWrite + 1) % 6;
    }
    collisionRead = hits;
}

// Deletes targets the engine has marked, after a short delay in which they stay visible. The
// engine's bit may remain set for many ticks, so the steps below must tolerate being reached
// again.
void DriveScene::removeMarkedTargets (const MotionOutputs& motion, double now)
{
    // One bit for each target: a value of 5 marks targets 0 and 2.
    const std::uint32_t removed = motion.knockedOut.load (std::memory_order_relaxed) & 0xFu;
    for (int i = 0; i < rsface::ZoneModel::kZones; ++i)
    {
        const auto k = at (i);
        if ((removed & (1u << i)) == 0u)
        {
            // A negative time means no removal is running; resetting it lets a later mark start a
            // full delay.
            removedSince[k] = -1.0;
            continue;
        }
        if (removedSince[k] < 0.0)
            removedSince[k] = now;
        // A gain already at zero means the deletion is done, which stops it from repeating while
        // the bit stays set. Written as a negation so that NaN is skipped too.
        if (!(std::fabs (tickValue (i, db)) > 0.0001))
            continue;
        // The drag is taken from the pointer on the first marked tick rather than after the delay,
        // and the engine's hold goes with it.
        if (zones.releaseDrag (i, *this))
            rsface::setEngineZoneHeld (processor, i, false);
        if (now - removedSince[k] <= kRemovalDelay)
            continue;
        // One gesture deletes it, as a delete by the user would.
        zoneGrabbed (i);
        // Comes after zoneGrabbed on purpose: held is already set, so zoneStopped would write into
        // the open gestures instead of opening its own.
        if (zones.moving[k])
            zones.stopZone (i, *this);
        // Copied after the stop, so the deletion writes back the frequency and width the target
        // ended with and only the gain becomes 0.
        const rsface::ZoneTarget t = zones.target[k];
        zones.target[k].gainDb = 0.0;
        zones.liveTarget[k].gainDb = 0.0;
        zones.selected[k] = false;
        zoneMoved (i, t.frequencyHz, t.widthOctaves, 0.0);
        zoneReleased (i);
        trails[k].clear();
    }
}

// Settles each pending lock once the analysis has moved on by two frames or the deadline has
// passed. Only the first case can report success; a timeout ends silently.
void DriveScene::confirmLocks (const ravelstrike::FollowReport* report, double now)
{
    bool locked = false;
    for (int i = 0; i < rsface::ZoneModel::kZones; ++i)
    {
        LockRecord& r = lockRecords[at (i)];
        // A negative deadline marks an empty record.
        if (r.deadline < 0.0)
            continue;
        // The unsigned difference survives a wrap of the counter: from 4294967295 to 1 counts as 2
        // frames. Waiting for two gives the request time to show in the report.
        const bool advanced = report != nullptr
                              && static_cast<std::uint32_t> (report->frameCounter) - r.reportFrame >= 2u;
        if (!advanced && now <= r.deadline)
            continue;
        if (advanced)
        {
            const auto bound = static_cast<std::uint32_t> (report->boundTrackId[at (i)]);
            // Track id 0 means unbound. Any other id counts if it is the requested one or if the
            // report marks the target as followed by hand.
            locked = locked || (bound != 0u && (bound == r.trackId || report->manualFollow[at (i)]));
        }
        r = LockRecord {};
    }
    // Several locks confirmed in one tick share a single message.
    if (locked)
        editor.screen.flashMessage ("LOCKED ON");
}

void DriveScene::closeMenuWithoutSubject()
{
    // The menu's own state, not whether its window shows: a hidden editor's menu goes too.
    auto* open = openMenu.getComponent();
    // Acts only if the editor's current menu is the one this scene opened and it is not already on
    // its way out, so another menu is left alone.
    if (open == nullptr || editor.menu.getComponent() != open || editor.menu->model.closing || editor.menu->model.dismissed)
        return;
    bool lost = processor.getCurrentProgram() != menuProgram
                || static_cast<vantle::MachineHost&> (processor).getMissionName() != menuMission;
    // Losing one of several subjects is enough to close the menu; entries outside the target range
    // are ignored.
    for (const int t : menuTargets)
        lost = lost || (t >= 0 && t < rsface::ZoneModel::kZones && !zones.target[at (t)].isPresent());
    if (lost)
        vantle::dismissMachineMenu (editor.menu.getComponent());
}

// Translates the model, meters and last report into what the drawing reads. It also advances the
// smoothed glow and the hint latch, so it is meant to run once for each frame drawn.
void DriveScene::fillFrameState (vantle::ScreenState& state)
{
    const ravelstrike::FollowReport& report = lastReport;
    const bool followOn = tickValue (0, follow) >= 0.5;
    const bool sound = !static_cast<vantle::MachineHost&> (processor).isBypassed() && editor.inputLevel >= 0.0003f;
    const ravelstrike::ScopeFeed& meters = processor.scopeFeed;
    bool anyPresent = false;

    // 1. Targets with their meters.
    for (int i = 0; i < rsface::ZoneModel::kZones; ++i)
    {
        const auto k = at (i);
        const rsface::ZoneTarget& t = zones.target[k];
        vantle::ScreenTarget& s = state.targets[k];
        s.present = t.isPresent();
        anyPresent = anyPresent || s.present;
        s.shape = t.shape;
        s.frequencyHz = t.frequencyHz;
        s.widthOctaves = t.widthOctaves;
        s.gainDb = t.gainDb;
        const double residual = meters.residualDb[k].load (std::memory_order_relaxed);
        const double band = meters.bandLevelDb[k].load (std::memory_order_relaxed);
        double g = 0.0;
        if (sound && s.present && t.gainDb > 0.0)
        {
            int type = targetSourceType (tickValue (i, source));
            // A negative type means the target has no source of its own, so the main source
            // decides.
            if (type < 0)
                type = static_cast<int> (std::lround (tickValue (0, mainSource)));
            g = rsface::driveGlow (residual, band, type >= 9 && type <= 12);
        }
        // Runs for absent and silent targets too, with a goal of 0, so an old glow does not stay
        // stored until the target returns.
        glowSmoothed[k] = rsface::smoothGlow (glowSmoothed[k], g);
        s.driveGlow = glowSmoothed[k];
        s.bandLevel = sound ? rsface::bandLevel (band) : 0.0;
        s.amount = sound ? rsface::amountLevel (meters.targetAmountDb[k].load (std::memory_order_relaxed)) : 0.0;
    }

    // 2. The field's dots and bindings.
    field.followOn = followOn;
    field.soundPresent = sound;
    int dots = 0;
    // Before the first report no dots are taken; after that the count is limited to the four
    // tracks the arrays are read for.
    const int shown = reportRead ? std::clamp (static_cast<int> (report.trackCount), 0, 4) : 0;
    for (int t = 0; t < shown; ++t)
    {
        const auto k = at (t);
        if (!std::isfinite (report.trackHz[k]) || !std::isfinite (report.trackWidth[k]) || !std::isfinite (report.trackLevel[k])
            || !std::isfinite (report.trackPresence[k]) || !std::isfinite (report.trackAttack[k])
            || !std::isfinite (report.trackOnsetStrength[k]))
            continue; // skipped for this frame
        // The dot index advances only for accepted tracks, so the list has no gaps: if track 1 of
        // three is skipped, tracks 0 and 2 become dots 0 and 1.
        rsface::FieldDot& d = field.dots[at (dots++)];
        d.id = static_cast<std::uint32_t> (report.trackId[k]);
        d.frequencyHz = report.trackHz[k];
        d.width = report.trackWidth[k];
        d.level = report.trackLevel[k];
        d.presence = std::clamp (static_cast<double> (report.trackPresence[k]), 0.0, 1.0);
        d.attack = report.trackAttack[k];
        d.onsetCount = static_cast<std::uint32_t> (report.trackOnsetCount[k]);
        d.onsetStrength = report.trackOnsetStrength[k];
    }
    // Entries from here on keep data of earlier frames, so readers must stop at dotCount.
    field.dotCount = dots;
    for (int i = 0; i < rsface::ZoneModel::kZones; ++i)
    {
        const auto k = at (i);
        const bool present = zones.target[k].isPresent();
        field.targetOnsetCount[k] = static_cast<std::uint32_t> (report.targetOnsetCount[k]);
        field.targetOnsetStrength[k] = std::isfinite (report.targetOnsetStrength[k]) ? report.targetOnsetStrength[k] : 0.0;
        // Id 0 stands for no dot. A moving target gets none, since its place comes from the engine
        // and not from the track.
        field.targetDotId[k] = followOn && !zones.moving[k] ? static_cast<std::uint32_t> (report.boundTrackId[k]) : 0u;
        field.following[k] = field.targetDotId[k] != 0u && tickValue (i, nofollow) < 0.5;
        const bool isOn = tickValue (i, on) >= 0.5;
        field.eqOn[k] = present && tickValue (i, eq) >= 0.5 && isOn;
        field.targetOff[k] = !isOn;
    }
    const int dragged = zones.drag.index;
    field.dragDotId = dragged >= 0 ? dotNearTarget (dragged) : 0u;
    field.hoveredDotId = 0;
    if (followOn && state.pointerInField && dragged < 0)
    {
        // Starts at the reach of 6 dots, so the nearest dot closer than that wins and at exactly 6
        // nothing is hovered.
        double best = 6.0;
        for (int d = 0; d < dots; ++d)
        {
            const rsface::FieldPoint p = rsface::DriveField::targetToDot (field.dots[at (d)]);
            const double distance = std::hypot (p.x - state.pointerX, p.y - state.pointerY);
            if (distance < best)
            {
                best = distance;
                field.hoveredDotId = field.dots[at (d)].id;
            }
        }
    }

    // 3. Hints until the first target.
    everHadTarget = everHadTarget || anyPresent;
    // The latch never goes back, so deleting the last target does not bring the hints up again.
    state.showHints = !everHadTarget;

    // 4. What the pointer is on.
    state.draggedTarget = dragged;
    state.hoveredTarget = -1;
    if (dragged < 0 && state.pointerInField && !zones.marquee.active)
    {
        const rsface::ZoneModel::Hit hit = zones.hitTest (state.pointerX, state.pointerY);
        state.hoveredTarget = hit.found ? hit.index : -1;
    }

    // 5. Pulses, bursts, ripples.
    for (std::size_t i = 0; i < pulses.size(); ++i)
        state.pulses[i] = { pulses[i].startTime, pulses[i].x, pulses[i].y, pulses[i].attack };
    for (std::size_t i = 0; i < bounces.size(); ++i)
        state.glitchBursts[i] = { bounces[i].time, bounces[i].x, bounces[i].y };
    for (std::size_t i = 0; i < effects.size(); ++i)
        state.ripples[i] = { effects[i].time, effects[i].x, effects[i].y, effects[i].strength };

    // 6. Trails.
    for (int i = 0; i < rsface::ZoneModel::kZones; ++i)
    {
        const auto& trail = trails[at (i)];
        vantle::ScreenTrail& out = state.trails[at (i)];
        const std::size_t n = std::min (trail.size(), static_cast<std::size_t> (vantle::ScreenTrail::kMaxPoints));
        // When the trail is longer than the output, the oldest points are left out: with 50 points
        // and room for 40, copying starts at index 10.
        const std::size_t first = trail.size() - n;
        out.count = static_cast<std::int32_t> (n);
        for (std::size_t j = 0; j < n; ++j)
        {
            out.x[j] = static_cast<float> (trail[first + j].x);
            out.y[j] = static_cast<float> (trail[first + j].y);
            // Ages are differences, so state.now must run on the same clock as the times the tick
            // recorded.
            out.age[j] = static_cast<float> (state.now - trail[first + j].time);
        }
        out.attack = zones.target[at (i)].gainDb > 0.0;
    }

    // 7. Selection and the box.
    for (int i = 0; i < rsface::ZoneModel::kZones; ++i)
    {
        // A target that is gone is not drawn as selected, even if the model still has its mark.
        state.selected[at (i)] = zones.selected[at (i)] && zones.target[at (i)].isPresent();
        state.selectedAt[at (i)] = zones.selectedAt[at (i)];
    }
    state.marqueeActive = zones.marquee.active;
    if (zones.marquee.active)
    {
        const auto& m = zones.marquee;
        // The box can be pulled in any direction, so its corners are sorted into left, right, top
        // and bottom here.
        state.marqueeLeft = std::min (m.x0, m.x1);
        state.marqueeRight = std::max (m.x0, m.x1);
        state.marqueeTop = std::min (m.y0, m.y1);
        state.marqueeBottom = std::max (m.y0, m.y1);
    }
}

// The first match wins: a drag, then the selection box, then a hovered target, then the bare
// pointer's frequency. With the pointer outside the field the line is empty.
juce::String DriveScene::statusText (const vantle::ScreenState& state, double)
{
    const int dragged = zones.drag.index;
    if (dragged >= 0 && dragged < rsface::ZoneModel::kZones)
    {
        std::string text;
        if (zones.marquee.active || zones.drag.group)
            text = rsface::selectionText (zones.selectedCount());
        else
        {
            const rsface::ZoneTarget& t = zones.effective (dragged);
            text = rsface::zoneCaption (t.frequencyHz, t.widthOctaves, t.gainDb);
        }
        if (dotNearTarget (dragged) != 0u)
            text += "  LOCK";
        return juce::String (text);
    }
    if (zones.marquee.active)
        return juce::String (rsface::selectionText (zones.selectedCount()));
    const int hovered = state.hoveredTarget;
    if (hovered >= 0 && hovered < rsface::ZoneModel::kZones && zones.target[at (hovered)].isPresent())
    {
        const rsface::ZoneTarget& t = zones.target[at (hovered)];
        std::string text = rsface::zoneCaption (t.frequencyHz, t.widthOctaves, t.gainDb);
        const std::uint32_t id = field.targetDotId[at (hovered)];
        bool shown = false;
        // The lock is shown only if the bound track is among the dots of this frame; a bound track
        // that was skipped or has gone does not count.
        for (int d = 0; d < field.dotCount && id != 0u; ++d)
            shown = shown || field.dots[at (d)].id == id;
        if (shown && tickValue (0, follow) >= 0.5)
            text += "  LOCKED";
        return juce::String (text);
    }
    if (!state.pointerInField)
        return {};
    return juce::String (rsface::pointerFrequencyText (state.pointerX));
}

void DriveScene::syncFromParameters()
{
    int present = 0;
    for (int i = 0; i < rsface::ZoneModel::kZones; ++i)
    {
        zones.target[at (i)] = rsface::ZoneTarget { tickValue (i, focus), tickValue (i, width), tickValue (i, db), 0 };
        // Only present targets advance the count, so three of them start at 0, 0.09 and 0.18
        // seconds whichever slots they use.
        if (zones.target[at (i)].isPresent())
            startPulse (i, 0.09 * present++); // a loaded mission's targets arrive one after another
    }
    // The old selection referred to the targets just replaced.
    zones.selected = {};
}

// Stops each moving target through zoneStopped, so each one keeps the place it had when frozen.
void DriveScene::freezeAll()
{
    int stopped = 0;
    for (int i = 0; i < rsface::ZoneModel::kZones; ++i)
        if (zones.moving[at (i)])
        {
            zoneStopped (i);
            ++stopped;
        }
    editor.screen.flashMessage (stopped > 0 ? "FROZEN" : "NOTHING MOVES");
}

void DriveScene::placeFollowTargets()
{
    ravelstrike::FollowReport report;
    if (rsface::engineInUse (processor).analysis.readReport (report))
        placeFollowTargets (report);
}

// Places targets on the report's tracks as one edit in three passes: open all gestures, write all
// values, close all gestures. No target's gestures end before the last one has been written.
void DriveScene::placeFollowTargets (const ravelstrike::FollowReport& report)
{
    const std::atomic<float>* attack = processor.parameters.getRawParameterValue ("followatk");
    // Decides whether placed targets boost or cut; a missing parameter counts as boost.
    const int sign = attack == nullptr || attack->load() >= 0.5f ? 1 : -1;
    const rsface::FollowPlan plan = rsface::planFollowPlacement (report, zones.target, sign);
    // An empty plan is reported only when it is empty because the slots are full; otherwise
    // nothing is shown.
    if (plan.count == 0)
    {
        if (plan.full)
            editor.screen.flashMessage ("FOLLOW ON: 4 TARGETS MAX");
        return;
    }
    const auto placements = [&] (auto&& each) {
        for (int k = 0; k < plan.count; ++k)
            each (plan.placements[at (k)], k);
    };
    placements ([&] (const rsface::FollowPlacement& p, int) {
        zoneGrabbed (p.slot);
        for (const char* s : kDropSuffixes)
            beginTargetGesture (p.slot, s);
    });
    placements ([&] (const rsface::FollowPlacement& p, int k) {
        // The model is set along with the parameters, so the target is present even before the
        // next read-back.
        zones.target[at (p.slot)] = rsface::ZoneTarget { p.frequencyHz, 1.0, p.gainDb, 0 };
        zoneMoved (p.slot, p.frequencyHz, 1.0, p.gainDb);
        for (const char* s : { "shape", "source", "eq", "nofollow" })
            setZoneParameter (p.slot, s, 0.0);
        setZoneParameter (p.slot, "on", 1.0);
        processor.requestFollow (p.slot, p.frequencyHz, p.trackId); // a full ring leaves it unbound
        startPulse (p.slot, 0.09 * k);
    });
    placements ([&] (const rsface::FollowPlacement& p, int) {
        // These must be ended here: this path does not set dropGestureOpen, so zoneReleased closes
        // only the three position gestures.
        for (const char* s : kDropSuffixes)
            endTargetGesture (p.slot, s);
        zoneReleased (p.slot);
    });
    char text[48];
    if (plan.count == 1)
        std::snprintf (text, sizeof text, "FOLLOW ON: 1 TARGET PLACED");
    else
        std::snprintf (text, sizeof text, "FOLLOW ON: %d TARGETS PLACED", plan.count);
    editor.screen.flashMessage (text);
}
