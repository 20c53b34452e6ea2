// The field's gestures on the target model: every change goes out through the sink in a fixed
// order (grab, moves, release), so that the host sees each edit as one bracketed gesture.
#include "field/FieldGestures.h"

#include "motion/TargetBox.h"

#include <algorithm>
#include <cmath>

namespace rsface {

namespace {

constexpr double kDeadZone = 1.5;            // dots a press may wander and still be a click
constexpr double kClickToggleSeconds = 0.22; // a click released sooner flips attack and defend
constexpr double kClickChainSeconds = 0.6;   // clicks further apart start a new count
constexpr double kMinHz = 40.0, kMaxHz = 12000.0;
// The lower limit keeps a dragged target away from 0 dB, the amount that drop() reads as an empty
// slot.
constexpr double kMinMagnitude = 0.5, kMaxMagnitude = 30.0;

// trackCount keeps counting past this and is reduced modulo kRing for each access, so the track
// arrays must hold at least this many entries.
constexpr int kRing = 16; // track samples kept

bool isIndex(int i) noexcept
{
    return i >= 0 && i < ZoneModel::kZones;
}

int presentCount(const ZoneModel& m) noexcept
{
    int n = 0;
    for (const ZoneTarget& t : m.target)
        n += t.isPresent() ? 1 : 0;
    return n;
}

double withSign(double magnitude, double signOf) noexcept
{
    return signOf < 0.0 ? -magnitude : magnitude;
}

// The time stamp is set only when the target was not yet selected. growBoxSelection calls this on
// every move, and without the test each move would restart the stamp.
void select(ZoneModel& m, int i)
{
    if (!m.selected[i])
        m.selectedAt[i] = m.clock;
    m.selected[i] = true;
}

// Targets taking part in the drag: the primary one and, in a group drag, every selected present one.
bool involved(const ZoneModel& m, int j) noexcept
{
    return j == m.drag.index || (m.drag.group && m.isSelected(j));
}

// Samples hold the target's position on the field after its limits, not the pointer's. A target
// pinned at an edge therefore shows no speed along that axis, and a Shift drag needs five times
// the pointer speed to count as a throw.
void recordTrack(ZoneModel& m, const ZoneTarget& t)
{
    ZoneModel::DragState& d = m.drag;
    const int slot = d.trackCount % kRing;
    d.trackX[slot] = fieldXForFrequency(t.frequencyHz);
    d.trackY[slot] = fieldYForGain(t.gainDb);
    d.trackTime[slot] = m.clock;
    ++d.trackCount;
}

// A press arrived while a drag was still grabbed (its release was lost): close its gestures so
// that every grab meets its release.
void releaseLostDrag(ZoneModel& m, ZoneSink& sink)
{
    // Must run before the drag state is reset, because involved() reads the drag's index and group
    // flag to find the open grabs.
    if (m.drag.index < 0 || !m.drag.grabbed)
        return;
    for (int j = 0; j < ZoneModel::kZones; ++j)
        if (involved(m, j))
            sink.zoneReleased(j);
}

void drop(ZoneModel& m, ZoneSink& sink, const FieldPress& p)
{
    int j = -1;
    for (int i = 0; i < ZoneModel::kZones && j < 0; ++i)
        if (m.target[i].gainDb == 0.0)
            j = i;
    if (j < 0)
    {
        sink.zoneMessage("4 ZONES MAX");
        return;
    }
    // An empty slot can still be flagged as moving; that motion is ended before the new target is
    // written into it.
    if (m.moving[j])
        m.stopZone(j, sink);
    // Remembered so that further clicks of the same burst do not delete the new target: a drop at
    // count 2 makes a press at count 3 on it a continuation.
    m.lastDropIndex = j;
    m.lastDropClicks = p.clicks;
    m.target[j] = ZoneTarget { dropFrequency(p.x), 1.5, dropGain(p.y), 0 };
    sink.zoneGrabbed(j);
    sink.zoneMoved(j, m.target[j].frequencyHz, 1.5, m.target[j].gainDb);
    m.beginDrag(j, p.x, p.y, p.shift);
    // Skips the dead zone, and also means that the release cannot flip the new target as a click
    // but may throw it.
    m.drag.phase = 1; // the new target follows the pointer at once
    m.drag.grabbed = true;
}

void startBoxSelection(ZoneModel& m, const FieldPress& p)
{
    ZoneModel::Marquee& b = m.marquee;
    b.active = true;
    b.additive = p.shift;
    b.x0 = b.x1 = p.x;
    b.y0 = b.y1 = p.y;
    // The snapshot is taken before the selection is cleared; growBoxSelection uses it to keep
    // earlier selections in an additive box.
    for (int i = 0; i < ZoneModel::kZones; ++i)
        b.wasSelected[i] = m.isSelected(i);
    if (!p.shift)
        m.selected = {};
}

void pressTarget(ZoneModel& m, ZoneSink& sink, const FieldPress& p, int hit)
{
    // pressField resets lastDropIndex on any press with a count below 2, so this holds only within
    // the burst of clicks that made the drop.
    const bool continuation = hit == m.lastDropIndex && p.clicks > m.lastDropClicks;
    if (p.clicks >= 2 && !continuation)
    {
        m.selected[hit] = false;
        m.deleteZone(hit, sink);
        return;
    }
    // A target trailing without a live position is being caught, and a continuation press is
    // the tail of a drop's clicks: neither is a click that flips.
    const bool noClickToggle = (m.trailing[hit] && !(m.moving[hit] && m.live[hit])) || continuation;
    // Comes after noClickToggle is worked out, which must see the motion flags as they stood at
    // the press.
    if (m.moving[hit] && !m.live[hit])
        m.stopZone(hit, sink);

    // Alt flips on the press itself and begins no drag, so there is no grab for releaseField to
    // close. The whole selection flips when the hit target is one of at least two selected.
    if (p.alt)
    {
        if (noClickToggle)
            return;
        int list[ZoneModel::kZones] {};
        int n = 0;
        const bool withSelection = m.isSelected(hit) && m.selectedCount() >= 2;
        for (int j = 0; j < ZoneModel::kZones; ++j)
            if (j == hit || (withSelection && m.isSelected(j)))
                list[n++] = j;
        m.toggleAttackDefend(list, n, sink);
        return;
    }

    bool group = false;
    // A plain press on an unselected target replaces the selection, while one on a selected target
    // keeps it so that the group can be dragged. With Shift the selection stays untouched until
    // the release, and the drag is single even inside a selection.
    if (!p.shift)
    {
        group = m.isSelected(hit) && m.selectedCount() > 1;
        if (!m.isSelected(hit))
        {
            m.selected = {};
            select(m, hit);
        }
    }
    m.beginDrag(hit, p.x, p.y, p.shift);
    m.drag.grabbed = true;
    m.drag.noClickToggle = noClickToggle;
    if (!group)
    {
        sink.zoneGrabbed(hit);
        m.drag.shiftPress = p.shift;
        return;
    }
    m.drag.group = true;
    // Moving members are stopped before the start positions are copied and before any member is
    // grabbed, so the block starts from settled values.
    for (int j = 0; j < ZoneModel::kZones; ++j)
        if (m.isSelected(j) && m.moving[j] && !m.live[j])
            m.stopZone(j, sink);
    // dragGroup computes each step from these copies rather than from the previous step, so
    // rounding does not build up and the members keep their distances.
    for (int j = 0; j < ZoneModel::kZones; ++j)
        m.drag.groupStart[j] = m.effective(j);
    for (int j = 0; j < ZoneModel::kZones; ++j)
        if (m.isSelected(j))
            sink.zoneGrabbed(j);
}

void dragSingle(ZoneModel& m, ZoneSink& sink, double x, double y, bool shift)
{
    ZoneModel::DragState& d = m.drag;
    if (shift != d.fine)
    {
        // Continue from where the target is now, measured from the last point: no jump.
        d.fine = shift;
        // The new origin is the value after its limits, so any overshoot past an edge is forgotten
        // when Shift changes.
        d.origin = d.current;
        d.anchorX = d.lastX;
        d.anchorY = d.lastY;
    }
    d.lastX = x;
    d.lastY = y;
    const double k = d.fine ? 0.2 : 1.0;
    // Measured from the anchor, not from the last move: about 22.9 dots to the right double the
    // frequency, with Shift about 114.4. A pointer that ran past a limit must come back as far
    // before the target moves again.
    const double hz = std::clamp(d.origin.frequencyHz * std::exp2((x - d.anchorX) * k / kDotsPerOctave), kMinHz, kMaxHz);
    // Dragging up increases the magnitude for either sign: about 9.07 dots up take −6 dB to −8 dB.
    // A drag therefore never turns attack into defend.
    const double magnitude = std::clamp(std::fabs(d.origin.gainDb) + (d.anchorY - y) * k / kDotsPerDb,
                                        kMinMagnitude, kMaxMagnitude);
    const ZoneTarget moved { hz, d.origin.widthOctaves, withSign(magnitude, d.origin.gainDb), d.origin.shape };
    // effective() can refer to a live copy instead of the stored target, so the write goes to the
    // position in force.
    m.effective(d.index) = moved;
    d.current = moved;
    sink.zoneMoved(d.index, moved.frequencyHz, moved.widthOctaves, moved.gainDb);
    recordTrack(m, moved);
}

void dragGroup(ZoneModel& m, ZoneSink& sink, double x, double y)
{
    ZoneModel::DragState& d = m.drag;
    d.lastX = x;
    d.lastY = y;
    double dOct = (x - d.anchorX) / kDotsPerOctave;
    double dDb = (d.anchorY - y) / kDotsPerDb;
    // Each member narrows the permitted shift. With members at 80 and 1000 Hz, lo becomes log2(40
    // / 80) = −1, so the block can fall by one octave at most and the second member stops at 500
    // Hz.
    double lo = -1e9, hi = 1e9, dbLo = -1e9, dbHi = 1e9;
    for (int j = 0; j < ZoneModel::kZones; ++j)
    {
        if (!m.isSelected(j))
            continue;
        const ZoneTarget& s = d.groupStart[j];
        lo = std::max(lo, std::log2(kMinHz / s.frequencyHz));
        hi = std::min(hi, std::log2(kMaxHz / s.frequencyHz));
        dbLo = std::max(dbLo, kMinMagnitude - std::fabs(s.gainDb));
        dbHi = std::min(dbHi, kMaxMagnitude - std::fabs(s.gainDb));
    }
    // The tightest member's limits hold for all: the selection moves as one block.
    dOct = std::min(std::max(dOct, lo), hi);
    dDb = std::min(std::max(dDb, dbLo), dbHi);
    for (int j = 0; j < ZoneModel::kZones; ++j)
    {
        if (!m.isSelected(j))
            continue;
        const ZoneTarget& s = d.groupStart[j];
        ZoneTarget& e = m.effective(j);
        e.frequencyHz = std::clamp(s.frequencyHz * std::exp2(dOct), kMinHz, kMaxHz);
        e.gainDb = withSign(std::clamp(std::fabs(s.gainDb) + dDb, kMinMagnitude, kMaxMagnitude), s.gainDb);
        sink.zoneMoved(j, e.frequencyHz, e.widthOctaves, e.gainDb);
    }
    // Only the primary target is tracked; its velocity later serves for every member thrown.
    if (isIndex(d.index))
        recordTrack(m, m.effective(d.index));
}

void growBoxSelection(ZoneModel& m, double x, double y)
{
    ZoneModel::Marquee& b = m.marquee;
    b.x1 = x;
    b.y1 = y;
    const double left = std::min(b.x0, b.x1), right = std::max(b.x0, b.x1);
    const double top = std::min(b.y0, b.y1), bottom = std::max(b.y0, b.y1);
    for (int i = 0; i < ZoneModel::kZones; ++i)
    {
        const ZoneTarget& t = m.target[i];
        bool inside = false;
        if (t.isPresent())
        {
            const TargetBox box = targetBox(t.shape, t.frequencyHz, t.widthOctaves, t.gainDb);
            // The centre decides, not an overlap of the boxes.
            inside = box.centreX >= left && box.centreX <= right && box.centreY >= top && box.centreY <= bottom;
        }
        // The selection is rebuilt on every move, so a target drops out again when the box shrinks
        // past it, unless an additive press had found it selected.
        if (t.isPresent() && (inside || (b.additive && b.wasSelected[i])))
            select(m, i);
        else
            m.selected[i] = false;
    }
}

void throwOnRelease(ZoneModel& m, ZoneSink& sink)
{
    const ThrowDetection t = detectThrow(m.drag, m.clock);
    if (!t.found || !isIndex(m.drag.index) || !m.target[m.drag.index].isPresent())
        return;
    m.throwVelocityX = t.vx;
    m.throwVelocityY = t.vy;
    for (int j = 0; j < ZoneModel::kZones; ++j)
    {
        if (!involved(m, j) || !m.target[j].isPresent())
            continue;
        const ZoneTarget& p = m.target[j];
        // Converts dots per second into the field's units. Screen rows grow downwards, hence the
        // minus sign: 45.33 dots/s upwards is +10 dB/s.
        sink.zoneThrown(j, p.frequencyHz, p.gainDb, t.vx / kDotsPerOctave, -t.vy / kDotsPerDb);
        m.moving[j] = m.trailing[j] = true;
        // The mask lets releaseField take the motion flags back when throws are blocked.
        m.throwMask |= 1u << j;
    }
    sink.zoneMessage("THROWN");
}

} // namespace

int countClick(int& lastEventClicks, int& clickCount, double& lastClickTime, int eventClicks, double clock) noexcept
{
    if (eventClicks < 2)
        clickCount = eventClicks;
    else if (eventClicks == lastEventClicks + 1 && clock - lastClickTime < kClickChainSeconds)
        clickCount += 1;
    else
        clickCount = 1;
    // The event's raw count is stored, not the running one. If a 2 arrives too late, the running
    // count is 1, and a 3 soon after still continues the chain and gives 2.
    lastEventClicks = eventClicks;
    lastClickTime = clock;
    return clickCount;
}

double dropFrequency(double x) noexcept
{
    // Column 14 is 20 Hz and 228 dots span three decades, so column 90 gives 76 × 3 / 228 = 1
    // decade, which is 200 Hz.
    return std::clamp(std::pow(10.0, (x - 14.0) * 3.0 / 228.0 + std::log10(20.0)), kMinHz, kMaxHz);
}

double dropGain(double y) noexcept
{
    // Row 164 is 0 dB. Row 96 gives 68 / 4.5333 = 15 dB, and a drop near or below the zero row
    // still gets 4 dB.
    return std::clamp((164.0 - y) / kDotsPerDb, 4.0, 30.0);
}

int pressField(ZoneModel& model, ZoneSink& sink, const FieldPress& press)
{
    if (!std::isfinite(press.x) || !std::isfinite(press.y))
        return -1;
    // Counted before the press acts, because growth in this number is how a drop is told from
    // every other outcome, including a drop refused with all slots taken.
    const int before = presentCount(model);
    // Lost grabs and an open wheel gesture are closed before the press can grab anything, which
    // keeps the sink's gestures from overlapping.
    releaseLostDrag(model, sink);
    model.drag = {};
    model.marquee = {};
    model.endWheelGesture(sink);
    if (press.clicks < 2)
        model.lastDropIndex = -1;
    if (isOnField(press.x, press.y))
    {
        const ZoneModel::Hit hit = model.hitTest(press.x, press.y);
        if (!hit.found)
        {
            if (press.clicks >= 2)
                drop(model, sink, press);
            else
                startBoxSelection(model, press);
        }
        else
            pressTarget(model, sink, press, hit.index);
    }
    if (presentCount(model) <= before)
        return -1;
    if (model.drag.index >= 0)
        return model.drag.index;
    for (int i = 0; i < ZoneModel::kZones; ++i)
        if (model.target[i].isPresent())
            return i;
    return -1;
}

void dragField(ZoneModel& model, ZoneSink& sink, double x, double y, bool shift)
{
    if (!std::isfinite(x) || !std::isfinite(y))
        return;
    if (model.marquee.active)
    {
        growBoxSelection(model, x, y);
        return;
    }
    ZoneModel::DragState& d = model.drag;
    if (!isIndex(d.index))
        return;
    if (d.phase == 0)
    {
        // The anchor stays at the press point, so the first move beyond the dead zone carries the
        // target the full distance. A move of exactly 1.5 dots is still a click.
        if (std::hypot(x - d.anchorX, y - d.anchorY) <= kDeadZone)
            return;
        d.phase = 1;
    }
    if (d.group)
        dragGroup(model, sink, x, y);
    else
        dragSingle(model, sink, x, y, shift);
}

bool isDragHeld(const ZoneModel& model, int j, bool dropOpen) noexcept
{
    const ZoneModel::DragState& d = model.drag;
    return d.index >= 0 && (d.phase == 1 || dropOpen) && (j == d.index || (d.group && model.isSelected(j)));
}

ThrowDetection detectThrow(const ZoneModel::DragState& drag, double clock) noexcept
{
    const int n = drag.trackCount;
    if (n < 2)
        return {};
    const int newest = (n - 1) % kRing;
    // A pointer that rests for more than 0.07 s before the release adds no samples, so letting go
    // then is not a throw.
    if (clock - drag.trackTime[newest] > 0.07)
        return {};
    int oldest = -1;
    // Only the last kRing samples still exist, so a long drag looks back over at most 15 older
    // ones.
    const int older = std::min(n, kRing) - 1;
    for (int k = 1; k <= older; ++k)
    {
        const int slot = (n - 1 - k) % kRing;
        if (clock - drag.trackTime[slot] > 0.1) // measured from the release
            break;
        oldest = slot;
    }
    if (oldest < 0)
        return {};
    const double dt = drag.trackTime[newest] - drag.trackTime[oldest];
    // Avoids a velocity from samples that lie almost together, and the negated form also rejects
    // NaN. Samples 0.08 s and 8 dots apart give 100 dots/s, enough for a throw.
    if (!(dt >= 0.015))
        return {};
    const double vx = (drag.trackX[newest] - drag.trackX[oldest]) / dt;
    const double vy = (drag.trackY[newest] - drag.trackY[oldest]) / dt;
    if (!(std::hypot(vx, vy) > 45.0))
        return {};
    return { true, vx, vy };
}

int releaseField(ZoneModel& model, ZoneSink& sink, bool throwsBlocked)
{
    ZoneModel::DragState& d = model.drag;
    // Copied because d refers to model.drag, which is reset before the return.
    const int primary = d.index;
    if (d.grabbed && isIndex(primary))
    {
        const bool clickToggle = d.phase == 0 && !d.shiftPress && !d.noClickToggle
                                 && model.clock - d.pressTime < kClickToggleSeconds;
        int switched = 0;
        bool anyDefend = false;
        for (int j = 0; j < ZoneModel::kZones; ++j)
        {
            if (!involved(model, j))
                continue;
            if (clickToggle && model.target[j].isPresent())
            {
                ZoneTarget& e = model.effective(j);
                e.gainDb = -e.gainDb;
                // A live target has two copies, and both are flipped so that the stored one agrees
                // once the live one is no longer used. The address test prevents flipping the same
                // value twice, which would undo the click.
                if (&e != &model.target[j])
                    model.target[j].gainDb = -model.target[j].gainDb;
                sink.zoneMoved(j, e.frequencyHz, e.widthOctaves, e.gainDb);
                ++switched;
                anyDefend = anyDefend || e.gainDb < 0.0;
            }
            // Each release follows that target's last move and precedes any throw, so zoneThrown
            // is sent after all the grabs have closed.
            sink.zoneReleased(j);
        }
        // A mixed group is announced by its defend members: +6 and −3 become −6 and +3, and the
        // message names DEFEND.
        if (switched == 1)
            sink.zoneMessage(anyDefend ? "DEFEND" : "ATTACK");
        else if (switched > 1)
            sink.zoneMessage(anyDefend ? "ZONES: DEFEND" : "ZONES: ATTACK");
        // A Shift click changes the selection only here, once it is clear that the press did not
        // become a drag.
        if (d.shiftPress && d.phase == 0)
        {
            if (model.isSelected(primary))
                model.selected[primary] = false;
            else if (model.target[primary].isPresent())
                select(model, primary);
        }
        model.throwMask = 0;
        if (d.phase == 1)
            throwOnRelease(model, sink);
    }
    model.drag = {};
    model.marquee = {};
    if (throwsBlocked)
        for (int j = 0; j < ZoneModel::kZones; ++j)
            if ((model.throwMask & (1u << j)) != 0)
                model.moving[j] = model.trailing[j] = model.live[j] = false;
    return primary;
}

bool wheelField(ZoneModel& model, ZoneSink& sink, double x, double y, double delta, bool fine)
{
    if (model.drag.index >= 0)
        return true;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(delta) || delta == 0.0)
        return false;
    ZoneModel::WheelGesture& w = model.wheel;
    // An open wheel gesture keeps its target even when the pointer has left it, as a narrowing box
    // might otherwise slip from under the pointer.
    int i = isIndex(w.index) && model.target[w.index].isPresent() ? w.index : -1;
    if (i < 0)
    {
        const ZoneModel::Hit hit = model.hitTest(x, y);
        if (!hit.found)
            return false;
        i = hit.index;
    }
    if (i != w.index)
    {
        // The previous gesture's grabs are released before the new index and grabs are recorded.
        model.endWheelGesture(sink);
        w.index = i;
        w.group = model.isSelected(i) && model.selectedCount() > 1;
        for (int j = 0; j < ZoneModel::kZones; ++j)
        {
            if (j != i && !(w.group && model.isSelected(j)))
                continue;
            if (model.moving[j] && !model.live[j])
                model.stopZone(j, sink);
            sink.zoneGrabbed(j);
            w.grabbed[j] = true;
        }
    }
    // An exponential step makes equal turns scale the width equally: a delta of 0.1 multiplies it
    // by about 1.23, or 1.04 when fine.
    const double factor = std::exp2((fine ? 0.6 : 3.0) * delta);
    for (int j = 0; j < ZoneModel::kZones; ++j)
    {
        if (!w.grabbed[j])
            continue;
        ZoneTarget& t = model.target[j];
        // Each target stops at its own limit, unlike a group drag, so widths in a selection can
        // lose their ratio: at factor 2, widths 2 and 4 become 4 and 6.
        const double width = std::min(std::max(t.widthOctaves * factor, t.shape == 0 ? 0.25 : 1.0), 6.0);
        t.widthOctaves = width;
        // The live copy gets the same width, while the sink receives the position in force
        // together with it.
        if (model.live[j])
            model.liveTarget[j].widthOctaves = width;
        const ZoneTarget& e = model.effective(j);
        sink.zoneMoved(j, e.frequencyHz, width, e.gainDb);
    }
    return true;
}

bool canActOnSelection(const ZoneModel& model) noexcept
{
    return model.selectedCount() > 0 && model.drag.index < 0 && !model.marquee.active;
}

int firstSelected(const ZoneModel& model) noexcept
{
    for (int i = 0; i < ZoneModel::kZones; ++i)
        if (model.isSelected(i))
            return i;
    return -1;
}

void selectAllPresent(ZoneModel& model) noexcept
{
    for (int i = 0; i < ZoneModel::kZones; ++i)
    {
        if (model.target[i].isPresent())
            select(model, i);
        else
            model.selected[i] = false;
    }
}

} // namespace rsface
