// The field's gestures on the model, as the sink sees them: click counting, drops, clicks that
// flip or select, the box selection, drag arithmetic with its dead zone, fine and group limits,
// throws from the track ring, the wheel and the keys' selection helpers.
#include "field/FieldGestures.h"

#include "field/RecordingZoneSink.h"
#include "motion/TargetBox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using Calls = std::vector<std::string>;
using rsface::ZoneModel;
using rsface::ZoneTarget;

namespace {

// Drives the gesture functions the way a window would: it owns the model, the recording sink and
// the click-count state, and gives each press, drag and release its own time. Tests then check the
// model's values and the order of the recorded calls. One instance is one pointer session, so
// click chains, selection and drag state carry over from one call to the next.
struct Field
{
    ZoneModel m;
    RecordingZoneSink sink;
    int lastClicks = 0, clickCount = 0;
    // Far in the past, so the first press of a test cannot continue a chain.
    double lastClickTime = -1e9;

    // Writes the slot directly, past the sink, so the recorded calls come from gestures alone. A
    // gain of 0 would leave the slot empty, since presence goes by the gain.
    void place(int i, double hz, double octaves, double db, int shape = 0) { m.target[i] = ZoneTarget { hz, octaves, db, shape }; }

    // The centre of target i's box, where a press hits it.
    double cx(int i) const { return box(i).centreX; }
    double cy(int i) const { return box(i).centreY; }
    // Worked out from the target's current values on each call, so it follows every move, flip and
    // width change. A test that drags relative to the press point must copy cx and cy before the
    // first drag.
    rsface::TargetBox box(int i) const
    {
        const ZoneTarget& t = m.target[i];
        return rsface::targetBox(t.shape, t.frequencyHz, t.widthOctaves, t.gainDb);
    }

    // A press at time t with the window system's click count.
    int press(double t, double x, double y, int eventClicks = 1, bool shift = false, bool alt = false)
    {
        // The clock is set before the gesture because pressField takes no time of its own;
        // dragField and releaseField are given theirs the same way.
        m.clock = t;
        // Every press goes through countClick, even one on empty field, because it updates the
        // three click fields by reference and the next press is judged against them.
        rsface::FieldPress p { x, y, rsface::countClick(lastClicks, clickCount, lastClickTime, eventClicks, t), shift, alt };
        return rsface::pressField(m, sink, p);
    }
    void drag(double t, double x, double y, bool shift = false)
    {
        m.clock = t;
        rsface::dragField(m, sink, x, y, shift);
    }
    // With blocked set, a throw still sends its message, but the target is not left moving.
    int release(double t, bool blocked = false)
    {
        m.clock = t;
        return rsface::releaseField(m, sink, blocked);
    }
    // Matches the start of a call only, so a test can look for "msg THROWN" without spelling out
    // the text that follows.
    bool sent(const std::string& prefix) const
    {
        return std::any_of(sink.calls.begin(), sink.calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
    }
};

} // namespace

// A press extends the chain only if its event count is one more than the previous event's and it
// comes soon enough: a gap of 0.3 s chains, one of 0.7 s does not. Anything else starts again at
// 1, whatever count the window system reports.
TEST(FieldGestureClicks, CountsChainOnlyWhenTheEventCountFollowsWithinTheWindow)
{
    struct Step { int eventClicks; double t; int expected; };
    const Step steps[] = {
        { 1, 0.0, 1 }, { 2, 0.3, 2 }, { 3, 0.5, 3 }, // a chain
        { 2, 0.7, 1 },                                // 2 does not follow 3
        { 1, 5.0, 1 }, { 2, 5.7, 1 },                 // too late for a chain
        { 1, 9.0, 1 }, { 3, 9.1, 1 },                 // skipped a count
    };
    // These live outside the loop because each step is judged against the one before it; the table
    // is one sequence, not independent cases.
    int last = 0, count = 0;
    double time = -1e9;
    for (const Step& s : steps)
        EXPECT_EQ(rsface::countClick(last, count, time, s.eventClicks, s.t), s.expected) << s.t;
}

// A drop reads frequency from the column and gain from the row, then limits both. Row 100 gives 64
// / 4.5333 = 14.1176 dB, counted up from row 164. Row 160 would give under 1 dB and is raised to
// 4, and row 22 would give over 31 dB and is held at 30. Columns 12 and 244 end at the frequency
// limits of 40 and 12000 Hz.
TEST(FieldGestureDrop, DoubleClickOnEmptyFieldDropsAtThePointClamped)
{
    struct Case { double x, y, hz, db; };
    const Case cases[] = {
        { 128.0, 160.0, 632.456, 4.0 }, { 128.0, 22.0, 632.456, 30.0 }, { 12.0, 100.0, 40.0, 14.1176 },
        { 244.0, 100.0, 12000.0, 14.1176 }, { 128.0, 100.0, 632.456, 14.1176 },
    };
    for (const Case& c : cases)
    {
        Field f;
        // The first click lands on empty field and returns -1; only a press that fills a slot
        // returns that slot's index.
        EXPECT_EQ(f.press(1.0, c.x, c.y), -1);
        EXPECT_EQ(f.press(1.2, c.x, c.y, 2), 0) << "the new slot is prepared";
        const ZoneTarget& t = f.m.target[0];
        EXPECT_NEAR(t.frequencyHz, c.hz, 0.01) << c.x;
        EXPECT_NEAR(t.gainDb, c.db, 1e-3) << c.y;
        EXPECT_EQ(t.widthOctaves, 1.5);
        EXPECT_EQ(t.shape, 0);
        EXPECT_EQ(f.m.drag.index, 0);
        EXPECT_EQ(f.m.drag.phase, 1) << "a dropped target follows the pointer without the dead zone";
        EXPECT_TRUE(f.m.drag.grabbed);
        ASSERT_GE(f.sink.calls.size(), 2u);
        // The grab has to reach the sink before the first move, so that the new values arrive
        // inside a grab and release pair.
        EXPECT_EQ(f.sink.calls[0], "grab 0");
        EXPECT_EQ(f.sink.calls[1].rfind("move 0 ", 0), 0u);
    }
}

// With all four slots taken, a double click on empty field sends one message and leaves the
// targets and the drag state alone. The targets are narrow and low in frequency, so the point
// (230, 40) is clear of their boxes; on a target the second click would delete it instead.
TEST(FieldGestureDrop, FifthDropOnlySaysTheLimit)
{
    Field f;
    for (int i = 0; i < 4; ++i)
        f.place(i, 100.0 * (i + 1), 0.25, 6.0);
    f.press(1.0, 230.0, 40.0);
    // Drops whatever the first click sent, so the check below sees the second press alone.
    f.sink.calls.clear();
    const ZoneModel before = f.m;
    EXPECT_EQ(f.press(1.2, 230.0, 40.0, 2), -1);
    EXPECT_EQ(f.sink.calls, Calls({ "msg 4 ZONES MAX" }));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(f.m.target[i].frequencyHz, before.target[i].frequencyHz);
    EXPECT_EQ(f.m.drag.index, -1);
}

// The third press of a chain falls on the target the second one has just made. It must act as a
// plain grab: taken as a double click it would delete the target, and taken as a quick click it
// would flip it.
TEST(FieldGestureDrop, ThirdQuickClickGrabsTheNewTargetAndDoesNotFlipIt)
{
    Field f;
    f.press(1.0, 128.0, 100.0);
    f.release(1.05);
    f.press(1.1, 128.0, 100.0, 2);
    f.release(1.15);
    ASSERT_TRUE(f.m.target[0].isPresent());
    f.sink.calls.clear();
    // Returns -1 although a target is grabbed, because no new slot was filled.
    EXPECT_EQ(f.press(1.2, 128.0, 100.0, 3), -1);
    EXPECT_TRUE(f.m.target[0].isPresent()) << "a continuation press is no deletion";
    EXPECT_EQ(f.m.drag.index, 0);
    f.release(1.25);
    EXPECT_GT(f.m.target[0].gainDb, 0.0) << "a quick release of a continuation press does not flip";
    EXPECT_EQ(f.sink.calls, Calls({ "grab 0", "release 0" }));

    // A later double click on it deletes it.
    f.press(5.0, f.cx(0), f.cy(0));
    // This first click is quick and still, so it flips the target. The second press reads the
    // centre again in case the box has moved with the sign.
    f.release(5.05);
    f.press(5.2, f.cx(0), f.cy(0), 2);
    EXPECT_FALSE(f.m.target[0].isPresent());
}

// A flip needs both a short hold and a pointer that stayed in the dead zone. The cases sit close
// to each limit: 0.21 s flips and 0.23 s does not, 1.5 dots flip and 1.6 do not.
TEST(FieldGestureClick, QuickStillClickFlipsSlowOrMovedDoesNot)
{
    struct Case { double hold, move; bool flips; };
    const Case cases[] = { { 0.1, 0.0, true }, { 0.1, 1.5, true }, { 0.21, 1.0, true },
                           { 0.23, 0.0, false }, { 0.1, 1.6, false } };
    for (const Case& c : cases)
    {
        Field f;
        f.place(1, 1000.0, 1.5, 12.0);
        const double x = f.cx(1), y = f.cy(1);
        f.press(1.0, x, y);
        // The pointer moves halfway through the hold and the release brings no position, so the
        // distance is judged from the drag alone.
        f.drag(1.0 + c.hold / 2, x + c.move, y);
        f.release(1.0 + c.hold);
        EXPECT_EQ(f.m.target[1].gainDb < 0.0, c.flips) << c.hold << " s, " << c.move << " dots";
        EXPECT_EQ(f.sent("msg DEFEND"), c.flips);
        // The flip message comes after the release call, so it is the last call when the click
        // flips; otherwise the release is last.
        EXPECT_EQ(f.sink.calls.back(), c.flips ? "msg DEFEND" : "release 1");
    }
}

// Alt flips on the press itself, without waiting for the release, and starts no drag. On a
// selected target the whole selection goes to one side; on an unselected one only that target
// changes.
TEST(FieldGestureClick, AltFlipsAtOnceAndTheSelectionWithIt)
{
    Field f;
    f.place(0, 200.0, 1.0, 10.0);
    f.place(2, 3000.0, 1.0, -8.0);
    f.place(3, 6000.0, 1.0, 5.0);
    f.press(1.0, f.cx(0), f.cy(0), 1, false, true);
    EXPECT_LT(f.m.target[0].gainDb, 0.0);
    EXPECT_GT(f.m.target[3].gainDb, 0.0) << "an unselected press flips only itself";
    EXPECT_EQ(f.m.drag.index, -1) << "nothing is dragged after an Alt press";
    f.release(1.1);

    // Targets 0 and 2 are both below zero by now, 0 from the first Alt press and 2 from its
    // placing, so a single press takes both to attack.
    f.m.selected = { true, false, true, false };
    f.sink.calls.clear();
    f.press(2.0, f.cx(2), f.cy(2), 1, false, true);
    EXPECT_GT(f.m.target[0].gainDb, 0.0);
    EXPECT_GT(f.m.target[2].gainDb, 0.0);
    EXPECT_GT(f.m.target[3].gainDb, 0.0);
    EXPECT_TRUE(f.sent("msg ZONES: ATTACK"));
}

// Shift turns a click into a selection toggle for the one target: the first pass adds target 1,
// the second removes it. The hold of 0.05 s would otherwise count as a flip.
TEST(FieldGestureSelection, ShiftClickTogglesTheSelectionOnly)
{
    Field f;
    f.place(0, 200.0, 1.0, 10.0);
    f.place(1, 3000.0, 1.0, 10.0);
    f.m.selected[0] = true;
    for (const bool expected : { true, false })
    {
        f.press(1.0, f.cx(1), f.cy(1), 1, true);
        f.release(1.05);
        EXPECT_EQ(f.m.isSelected(1), expected);
        EXPECT_TRUE(f.m.isSelected(0)) << "Shift keeps the rest of the selection";
        EXPECT_GT(f.m.target[1].gainDb, 0.0) << "no flip";
    }
}

// A box selects a target when it covers the centre of the target's box; touching an edge is not
// enough. The selection is worked out afresh on every drag from what was selected at the press,
// which is nothing for a plain box and the old selection with Shift.
TEST(FieldGestureSelection, BoxSelectsByBoxCentreAdditiveWithShift)
{
    Field f;
    f.place(0, 100.0, 1.0, 10.0);
    f.place(1, 1000.0, 1.0, 10.0);
    f.place(2, 8000.0, 1.0, 10.0);
    f.m.selected[2] = true;
    // A box over target 1's centre that touches target 0's box but not its centre.
    const double x0 = f.box(0).right - 1.0, x1 = f.cx(1) + 1.0;
    // Row 30 lies well above the 10 dB boxes, so this press hits empty field and starts a box
    // instead of a drag.
    f.press(1.0, x0, 30.0);
    EXPECT_FALSE(f.m.isSelected(2)) << "a plain box starts from no selection";
    f.drag(1.1, x1, 160.0);
    EXPECT_EQ(f.m.selected, (std::array<bool, 4> { false, true, false, false }));
    f.release(1.2);
    EXPECT_FALSE(f.m.marquee.active);

    f.m.selected = { false, false, true, false };
    f.press(2.0, x0, 30.0, 1, true);
    f.drag(2.1, x1, 160.0);
    EXPECT_EQ(f.m.selected, (std::array<bool, 4> { false, true, true, false }));
    f.drag(2.2, x0 + 0.5, 31.0); // shrunk: 1 leaves, 2 stays from the start
    EXPECT_EQ(f.m.selected, (std::array<bool, 4> { false, false, true, false }));
}

// One octave is 22.878 dots across and one dB is 4.5333 dots up. Vertical travel changes the
// magnitude and never the sign, so dragging up strengthens attack and defend alike: -10 dB dragged
// up by 2 dB becomes -12. Magnitudes stay within 0.5 to 30 dB, so a drag can neither empty a slot
// nor change its side.
TEST(FieldGestureDrag, FrequencyOctavesPerDotsAndMagnitudeKeepsTheSign)
{
    struct Case { double db, dx, dy, hz, expectedDb; };
    const Case cases[] = {
        { 10.0, 22.87827967046257, 0.0, 2000.0, 10.0 },
        { 10.0, -2 * 22.87827967046257, -4.533333333333333, 250.0, 11.0 },
        { -10.0, 0.0, -2 * 4.533333333333333, 1000.0, -12.0 },  // a defend target dragged up grows
        { -10.0, 0.0, -200.0, 1000.0, -30.0 },
        { 10.0, 0.0, 100.0, 1000.0, 0.5 },
        { 10.0, 500.0, 0.0, 12000.0, 10.0 },
    };
    for (const Case& c : cases)
    {
        Field f;
        f.place(0, 1000.0, 1.5, c.db);
        const double x = f.cx(0), y = f.cy(0);
        f.press(1.0, x, y);
        f.drag(1.1, x + c.dx, y + c.dy);
        EXPECT_NEAR(f.m.target[0].frequencyHz, c.hz, 1e-6 * c.hz) << c.dx;
        EXPECT_NEAR(f.m.target[0].gainDb, c.expectedDb, 1e-9) << c.dy;
        EXPECT_EQ(f.m.target[0].widthOctaves, 1.5);
    }
}

// Frequency follows the distance from an anchor point, scaled by 1 or, with Shift, by a fifth.
// When Shift changes, the anchor has to move to the current pointer and value; otherwise the
// travel so far would be rescaled and the target would jump.
TEST(FieldGestureDrag, DeadZoneHoldsThenFineIsAFifthWithoutJumps)
{
    Field f;
    f.place(0, 1000.0, 1.5, 10.0);
    const double x = f.cx(0), y = f.cy(0);
    f.press(1.0, x, y);
    f.sink.calls.clear();
    f.drag(1.02, x + 1.0, y + 1.0);
    EXPECT_TRUE(f.sink.calls.empty()) << "inside the dead zone nothing moves";
    EXPECT_EQ(f.m.drag.phase, 0);

    // Once the dead zone is left, the full distance from the press counts, so one octave of dots
    // gives exactly 2000 Hz with nothing taken off for the zone.
    f.drag(1.04, x + 22.87827967046257, y);
    EXPECT_NEAR(f.m.target[0].frequencyHz, 2000.0, 1e-6);
    // Shift pressed mid-drag: the target stays where it was, then moves a fifth as far.
    f.drag(1.06, x + 22.87827967046257, y, true);
    EXPECT_NEAR(f.m.target[0].frequencyHz, 2000.0, 1e-6);
    // Five octaves' worth of dots at a fifth of the rate is one octave, from 2000 to 4000 Hz.
    f.drag(1.08, x + 6 * 22.87827967046257, y, true);
    EXPECT_NEAR(f.m.target[0].frequencyHz, 4000.0, 1e-6);
    // Shift released: again no jump, then whole octaves.
    f.drag(1.10, x + 6 * 22.87827967046257, y);
    EXPECT_NEAR(f.m.target[0].frequencyHz, 4000.0, 1e-6);
    f.drag(1.12, x + 5 * 22.87827967046257, y);
    EXPECT_NEAR(f.m.target[0].frequencyHz, 2000.0, 1e-6);
    // Of the six drags, the one inside the dead zone leaves no sample in the track.
    EXPECT_EQ(f.m.drag.trackCount, 5);
}

// A group moves by one common change, cut to what its most limited member allows. Five octaves
// down are asked for, but 80 Hz can only fall one to 40, so 640 goes to 320. Likewise 20 dB up is
// cut to 10 because -20 reaches -30, and the other member goes from 10 to 20.
TEST(FieldGestureDrag, GroupStopsAtTheLowestMembersLimitAndKeepsSpacing)
{
    Field f;
    f.place(0, 80.0, 1.0, 10.0);
    f.place(1, 640.0, 1.0, -20.0);
    f.place(3, 1000.0, 1.0, 6.0);
    f.m.selected = { true, true, false, false };
    f.press(1.0, f.cx(1), f.cy(1));
    EXPECT_TRUE(f.m.drag.group);
    // Each member is grabbed in slot order, whichever of them was pressed, and each needs its own
    // release at the end.
    EXPECT_EQ(f.sink.calls, Calls({ "grab 0", "grab 1" }));
    const double x = f.cx(1), y = f.cy(1);
    f.drag(1.1, x - 5 * 22.87827967046257, y - 20 * 4.533333333333333);
    EXPECT_NEAR(f.m.target[0].frequencyHz, 40.0, 1e-9) << "one octave down, then stopped";
    EXPECT_NEAR(f.m.target[1].frequencyHz, 320.0, 1e-9) << "the spacing of three octaves holds";
    EXPECT_NEAR(f.m.target[1].gainDb, -30.0, 1e-9);
    EXPECT_NEAR(f.m.target[0].gainDb, 20.0, 1e-9) << "the loudest member caps the dB change";
    EXPECT_EQ(f.m.target[3].frequencyHz, 1000.0) << "unselected targets stay";
    EXPECT_TRUE(rsface::isDragHeld(f.m, 0, false));
    EXPECT_TRUE(rsface::isDragHeld(f.m, 1, false));
    EXPECT_FALSE(rsface::isDragHeld(f.m, 3, false));
    f.release(1.5);
    EXPECT_FALSE(rsface::isDragHeld(f.m, 1, false));
    EXPECT_EQ(f.sink.calls.back(), "release 1");
}

// A release throws only if the last move is recent, the track lasts long enough and the speed is
// high enough. Each case after the first breaks one condition, except the blocked one, which is a
// proper flick that is not allowed to fly.
TEST(FieldGestureThrow, FlickThrowsLateOrSlowReleaseDoesNot)
{
    struct Case { double releaseAfterLast; double dots; double over; bool blocked; bool throws; };
    const Case cases[] = {
        { 0.0, 100.0, 0.09, false, true },
        { 0.08, 100.0, 0.09, false, false }, // released 0.08 s after the last move
        { 0.0, 3.0, 0.09, false, false },    // 33 dots per second is no throw
        { 0.0, 100.0, 0.01, false, false },  // too short a track
        { 0.0, 100.0, 0.09, true, false },   // blocked: the model takes its flags back
    };
    for (const Case& c : cases)
    {
        Field f;
        f.place(0, 200.0, 1.5, 10.0);
        const double x = f.cx(0), y = f.cy(0);
        f.press(1.0, x, y);
        const int steps = 10;
        // The moves start a second after the press, so the hold is too long for a click and the
        // press point is too old for the throw's time window.
        for (int k = 1; k <= steps; ++k)
            f.drag(2.0 + c.over * k / steps, x + c.dots * k / steps, y);
        f.sink.calls.clear();
        f.release(2.0 + c.over + c.releaseAfterLast, c.blocked);
        EXPECT_EQ(f.m.moving[0], c.throws) << c.releaseAfterLast << ' ' << c.dots << ' ' << c.over;
        // A blocked throw still announces itself; only the moving flag shows that it did not take
        // off.
        EXPECT_EQ(f.sent("msg THROWN"), c.throws || c.blocked);
        if (c.throws)
        {
            ASSERT_EQ(f.sink.calls.size(), 3u);
            EXPECT_EQ(f.sink.calls[0], "release 0");
            // The oldest sample within 0.1 s of the release is the first move.
            const double vx = c.dots * 0.9 / (c.over * 0.9);
            // The first sample comes a tenth of the way along, so nine tenths of both distance and
            // time remain and the ratio is unchanged: 90 dots in 0.081 s, about 1111 dots per
            // second.
            EXPECT_NEAR(f.m.throwVelocityX, vx, 1e-6 * vx);
            EXPECT_EQ(f.m.throwMask, 1u);
            EXPECT_TRUE(f.m.trailing[0]);
        }
    }
}

// Forty samples overwrite a ring of 16, so only samples 24 to 39 are left while trackCount goes on
// to 40. One step further back, sample 23 shares a slot with sample 39 and would read the newest
// position again. The oldest usable pair gives 15 dots in 0.03 s, or 500 dots per second.
TEST(FieldGestureThrow, DetectionWalksBackNoFurtherThanTheRing)
{
    ZoneModel::DragState d;
    for (int k = 0; k < 40; ++k) // 40 samples, 2 ms apart, 1 dot apart
    {
        d.trackX[k % 16] = k;
        d.trackY[k % 16] = 0.0;
        d.trackTime[k % 16] = 1.0 + 0.002 * k;
        d.trackCount = k + 1;
    }
    const rsface::ThrowDetection t = rsface::detectThrow(d, 1.0 + 0.002 * 39);
    ASSERT_TRUE(t.found);
    EXPECT_NEAR(t.vx, 500.0, 1e-6) << "15 steps back at most";
    EXPECT_FALSE(rsface::detectThrow(d, 1.0 + 0.002 * 39 + 0.071).found);
}

// The first wheel event over a target claims it, and later events go to the same one wherever the
// pointer is, until endWheelGesture or a press. A delta of 1/3 doubles the width; with the last
// argument true the same doubling takes five times as much. Widths stay within 0.25 to 6 octaves.
TEST(FieldGestureWheel, WidthStepsWithinLimitsAndTheGestureKeepsItsTarget)
{
    Field f;
    f.place(0, 200.0, 1.0, 10.0);
    f.place(1, 2000.0, 1.0, 10.0, 1);
    f.place(2, 8000.0, 1.0, 10.0);
    EXPECT_TRUE(rsface::wheelField(f.m, f.sink, f.cx(0), f.cy(0), 1.0 / 3.0, false));
    EXPECT_NEAR(f.m.target[0].widthOctaves, 2.0, 1e-12);
    EXPECT_TRUE(rsface::wheelField(f.m, f.sink, 240.0, 160.0, 1.0 / 0.6, true)) << "off the target: the same one";
    EXPECT_NEAR(f.m.target[0].widthOctaves, 4.0, 1e-12);
    rsface::wheelField(f.m, f.sink, 240.0, 160.0, 5.0, false);
    EXPECT_EQ(f.m.target[0].widthOctaves, 6.0);
    rsface::wheelField(f.m, f.sink, 240.0, 160.0, -50.0, false);
    EXPECT_EQ(f.m.target[0].widthOctaves, 0.25);
    EXPECT_EQ(f.m.target[1].widthOctaves, 1.0);
    f.m.endWheelGesture(f.sink);
    EXPECT_FALSE(rsface::wheelField(f.m, f.sink, 240.0, 160.0, 1.0, false)) << "after the gesture: nothing under it";
    EXPECT_FALSE(rsface::wheelField(f.m, f.sink, f.cx(1), f.cy(1), 0.0, false));
    EXPECT_FALSE(rsface::wheelField(f.m, f.sink, std::numeric_limits<double>::quiet_NaN(), 100.0, 1.0, false));

    // Over one of several selected targets the selection changes; a shelf stops at 1 octave.
    f.m.selected = { false, true, true, false };
    f.sink.calls.clear();
    // Both selected targets are pushed below their lower limits, and each stops at its own: the
    // shelf at 1 octave, the bell at 0.25. Target 0 is not selected and keeps the width it had.
    rsface::wheelField(f.m, f.sink, f.cx(2), f.cy(2), -1.0, false);
    EXPECT_EQ(f.m.target[1].widthOctaves, 1.0);
    EXPECT_EQ(f.m.target[2].widthOctaves, 0.25);
    EXPECT_EQ(f.m.target[0].widthOctaves, 0.25);
    EXPECT_EQ(f.sink.calls[0], "grab 1");
    EXPECT_EQ(f.sink.calls[1], "grab 2");
    f.press(9.0, 240.0, 160.0);
    EXPECT_EQ(f.sink.calls.back(), "release 2") << "a press ends the wheel gesture";
}

// A press without finite coordinates starts nothing, so the drag and release after it find no drag
// and send no calls.
TEST(FieldGestureEdges, NonFiniteAndUnpairedInputChangeNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Field f;
    f.place(0, 1000.0, 1.5, 10.0);
    const ZoneModel before = f.m;
    EXPECT_EQ(f.press(1.0, nan, 50.0, 2), -1);
    f.drag(1.1, 100.0, 100.0);
    EXPECT_EQ(f.release(1.2), -1);
    EXPECT_TRUE(f.sink.calls.empty());
    EXPECT_EQ(f.m.target[0].gainDb, before.target[0].gainDb);

    // A press whose release never came is released before the next press.
    f.press(2.0, f.cx(0), f.cy(0));
    // This press is on empty field, so the only call it adds is the overdue release; without it
    // the sink would be left with a grab that never ends.
    f.press(3.0, 240.0, 160.0);
    EXPECT_EQ(f.sink.calls, Calls({ "grab 0", "release 0" }));
}

// A slot with a gain of 0 is empty, and a new model has only such slots, so selecting all there
// clears even flags set beforehand. Acting on the selection needs at least one selected target and
// no drag under way.
TEST(FieldGestureKeys, SelectAllTakesPresentTargetsOnly)
{
    ZoneModel m;
    m.selected = { true, true, true, true };
    rsface::selectAllPresent(m);
    EXPECT_EQ(m.selectedCount(), 0);
    EXPECT_FALSE(rsface::canActOnSelection(m));
    m.target[1].gainDb = 4.0;
    m.target[3].gainDb = -4.0;
    m.clock = 7.0;
    rsface::selectAllPresent(m);
    EXPECT_EQ(m.selected, (std::array<bool, 4> { false, true, false, true }));
    EXPECT_EQ(rsface::firstSelected(m), 1);
    EXPECT_TRUE(rsface::canActOnSelection(m));
    m.drag.index = 1;
    EXPECT_FALSE(rsface::canActOnSelection(m));
}
