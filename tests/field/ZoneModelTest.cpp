// The target model: the hit test's margin and tie rules, the selection's view of absent slots,
// and the exact call sequences its deletions, flips and drag releases send to the sink.
#include "field/ZoneModel.h"

#include "field/RecordingZoneSink.h"
#include "motion/TargetBox.h"

#include <gtest/gtest.h>

#include <limits>

using Calls = std::vector<std::string>;
using rsface::ZoneModel;
using rsface::ZoneTarget;

namespace {

// Sets the model's public slots and flags by hand, calls one operation, and compares both the
// state left behind and the calls recorded by the sink. A slot whose gain is 0 counts as free,
// which is how a deletion empties it without erasing its frequency and width. Moving targets carry
// a second, live record beside the parameter one, and the tests check which of the two an
// operation uses. Order matters in the recorded calls: a target is grabbed before it is moved and
// released after. This helper writes the parameter record alone, so selection, motion and live
// flags are set separately.
void place(ZoneModel& m, int i, double hz, double octaves, double db, int shape = 0)
{
    m.target[i] = ZoneTarget { hz, octaves, db, shape };
}

} // namespace

TEST(ZoneModelField, FieldBoundsAreInclusive)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case { double x, y; bool on; };
    // The field spans x 12..244 and y 22..166. NaN fails because a comparison with it is false.
    const Case cases[] = {
        { 12.0, 100.0, true }, { 244.0, 100.0, true }, { 100.0, 22.0, true }, { 100.0, 166.0, true },
        { 11.99, 100.0, false }, { 244.01, 100.0, false }, { 100.0, 21.99, false }, { 100.0, 166.01, false },
        { nan, 100.0, false }, { 100.0, nan, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(rsface::isOnField(c.x, c.y), c.on) << c.x << ", " << c.y;
}

TEST(ZoneModelHitTest, MarginIsTwoDotsOnEverySide)
{
    ZoneModel m;
    place(m, 1, 1000.0, 1.5, 12.0);
    // The expected edges come from the same box function with the same values, so a change to the
    // box's shape moves the test along and just the margin of two dots is fixed here.
    const rsface::TargetBox b = rsface::targetBox(0, 1000.0, 1.5, 12.0);
    struct Case { double x, y; bool hit; };
    const Case cases[] = {
        { b.right + 2.0, b.centreY, true }, { b.right + 2.01, b.centreY, false },
        { b.left - 2.0, b.centreY, true }, { b.left - 2.01, b.centreY, false },
        { b.centreX, b.top - 2.0, true }, { b.centreX, b.top - 2.01, false },
        { b.centreX, b.bottom + 2.0, true }, { b.centreX, b.bottom + 2.01, false },
    };
    for (const Case& c : cases)
    {
        const ZoneModel::Hit h = m.hitTest(c.x, c.y);
        EXPECT_EQ(h.found, c.hit) << c.x << ", " << c.y;
        // A miss is reported twice, by found and by index −1, so the index must not be used
        // without a check.
        EXPECT_EQ(h.index, c.hit ? 1 : -1);
    }
}

TEST(ZoneModelHitTest, OverlapsGoToTheNearerCentreTiesToTheLowerIndex)
{
    ZoneModel m;
    // A narrow bell at index 3 one octave above the centre of a wide bell at index 0, inside it.
    place(m, 0, 1000.0, 6.0, 20.0);
    place(m, 3, 2000.0, 0.25, 20.0);
    const rsface::TargetBox small = rsface::targetBox(0, 2000.0, 0.25, 20.0);
    struct Case { double dx; int index; };
    // Distances are measured in each box's own size (the narrow box is 5 dots wide with its
    // margin, the wide one about 70): near the narrow centre it wins, towards the wide centre or
    // at the narrow box's edge the wide one is nearer.
    const Case cases[] = { { 0.0, 3 }, { 1.0, 3 }, { -1.0, 3 }, { -3.0, 0 }, { 4.9, 0 }, { 2.5, 0 } };
    // At +1.0 the narrow box is 1 / 2.5 = 0.4 of its half width away and the wide one about 23.9 /
    // 35 = 0.68, so 3 wins. At +2.5 the narrow one is at 1.0 and the wide one at about 0.73, so 0
    // wins. −3.0 and 4.9 are outside the narrow box altogether.
    for (const Case& c : cases)
        EXPECT_EQ(m.hitTest(small.centreX + c.dx, small.centreY).index, c.index) << c.dx;

    ZoneModel twins;
    place(twins, 1, 500.0, 1.0, -9.0);
    place(twins, 2, 500.0, 1.0, -9.0);
    const rsface::TargetBox t = rsface::targetBox(0, 500.0, 1.0, -9.0);
    // Two identical boxes give equal distances at any point, so the index has to settle it;
    // otherwise a click could pick either one.
    EXPECT_EQ(twins.hitTest(t.centreX + 1.0, t.centreY - 1.0).index, 1);
}

TEST(ZoneModelHitTest, AbsentSlotsAndPointsOffTheFieldNeverHit)
{
    ZoneModel m;
    const rsface::TargetBox b = rsface::targetBox(0, 1000.0, 1.5, 0.0);
    m.target[0] = ZoneTarget { 1000.0, 1.5, 0.0, 0 }; // the default record of a free slot
    EXPECT_FALSE(m.hitTest(b.centreX, b.centreY).found);

    // A high shelf at 20 kHz reaches past the field's right edge (its box spans 242..246).
    place(m, 2, 20000.0, 1.0, 6.0, 2);
    const rsface::TargetBox shelf = rsface::targetBox(2, 20000.0, 1.0, 6.0);
    EXPECT_EQ(m.hitTest(243.0, shelf.centreY).index, 2);
    // 245 is inside the shelf's box but beyond the field's limit of 244: the field check has the
    // last word over the box.
    EXPECT_FALSE(m.hitTest(245.0, shelf.centreY).found);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(m.hitTest(nan, shelf.centreY).found);
    EXPECT_FALSE(m.hitTest(243.0, nan).found);
}

TEST(ZoneModelSelection, OnlyPresentTargetsCount)
{
    ZoneModel m;
    place(m, 0, 100.0, 1.0, 6.0);
    place(m, 2, 2000.0, 1.0, -6.0);
    // A selected flag can outlive its target. The count and isSelected therefore look at presence
    // too, and return false for an index outside 0..3.
    m.selected = { true, true, true, false }; // slot 1 is free
    EXPECT_EQ(m.selectedCount(), 2);
    EXPECT_TRUE(m.isSelected(0));
    EXPECT_FALSE(m.isSelected(1));
    EXPECT_TRUE(m.isSelected(2));
    EXPECT_FALSE(m.isSelected(-1));
    EXPECT_FALSE(m.isSelected(4));
}

TEST(ZoneModelDelete, DeleteSelectedSendsOneGestureEachInPhases)
{
    ZoneModel m;
    RecordingZoneSink sink;
    // With nothing selected the result is 0 and the sink hears nothing.
    EXPECT_EQ(m.deleteSelected(sink), 0);
    EXPECT_TRUE(sink.calls.empty());

    place(m, 0, 100.0, 1.0, 6.0);
    place(m, 1, 300.0, 2.0, 9.0);
    place(m, 3, 2000.0, 0.5, -12.0);
    m.selected = { true, false, false, true };
    m.moving[3] = m.trailing[3] = m.live[3] = true;
    EXPECT_EQ(m.deleteSelected(sink), 2);
    // The calls go in phases over the whole selection: grabs, then stops, then moves, then
    // releases, so the gestures overlap instead of running one after another. Target 0 was not
    // moving and gets no stop. The moves send a gain of 0 with the old frequency and width.
    EXPECT_EQ(sink.calls, (Calls { "grab 0", "grab 3", "stop 3", "move 0 100 1 0", "move 3 2000 0.5 0",
                                   "release 0", "release 3" }));
    EXPECT_EQ(m.target[0].gainDb, 0.0);
    EXPECT_EQ(m.target[3].gainDb, 0.0);
    // Present but not selected, so it has to come through unchanged.
    EXPECT_EQ(m.target[1].gainDb, 9.0);
    EXPECT_FALSE(m.moving[3] || m.trailing[3] || m.live[3]);
    EXPECT_EQ(m.selected, (std::array<bool, 4> {}));
}

TEST(ZoneModelDelete, DeleteAndStopOneTarget)
{
    ZoneModel m;
    RecordingZoneSink sink;
    place(m, 2, 440.0, 1.5, -3.0);
    m.selected[2] = true;
    m.moving[2] = m.live[2] = true;
    m.deleteZone(2, sink);
    EXPECT_EQ(sink.calls, (Calls { "grab 2", "stop 2", "move 2 440 1.5 0", "release 2" }));
    EXPECT_FALSE(m.target[2].isPresent() || m.selected[2] || m.moving[2] || m.live[2]);

    sink.calls.clear();
    // Slot 1 holds no target here; stopping depends on the motion flags and not on presence.
    m.trailing[1] = m.moving[1] = true;
    m.stopZone(1, sink);
    EXPECT_EQ(sink.calls, (Calls { "stop 1" }));
    EXPECT_FALSE(m.moving[1] || m.trailing[1]);

    sink.calls.clear();
    // Indices just outside the four slots must neither send a call nor touch an array.
    for (int bad : { -1, 4 })
    {
        m.stopZone(bad, sink);
        m.deleteZone(bad, sink);
    }
    EXPECT_TRUE(sink.calls.empty());
}

TEST(ZoneModelFlip, ReportsTheResultAndFlipsBothRecordsOfALiveTarget)
{
    struct Case { const char* name; std::vector<int> list; Calls tail; };
    const Case cases[] = {
        { "one attack target", { 0 }, { "msg DEFEND" } },
        { "one defend target", { 1 }, { "msg ATTACK" } },
        { "several, one ends defend", { 0, 1, 2 }, { "msg ZONES: DEFEND" } },
        { "several, all end attack", { 1, 3 }, { "msg ZONES: ATTACK" } }, // 3 is free
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ZoneModel m;
        RecordingZoneSink sink;
        place(m, 0, 100.0, 1.0, 6.0);
        place(m, 1, 300.0, 2.0, -9.0);
        place(m, 2, 900.0, 1.0, -4.0);
        // Just the closing message is compared in these cases. One target that ends up defending
        // makes the whole message say DEFEND: in the third case 6 becomes −6 while −9 and −4 turn
        // positive.
        m.toggleAttackDefend(c.list.data(), static_cast<int>(c.list.size()), sink);
        ASSERT_FALSE(sink.calls.empty());
        EXPECT_EQ(sink.calls.back(), c.tail.back());
    }

    // The sequence, with a live moving target and entries that name nothing or repeat.
    ZoneModel m;
    RecordingZoneSink sink;
    place(m, 0, 100.0, 1.0, 6.0);
    place(m, 2, 900.0, 1.0, -4.0);
    m.moving[2] = m.live[2] = true;
    // The live record differs from the parameter one in frequency and gain, so the calls below
    // show which of them was sent.
    m.liveTarget[2] = ZoneTarget { 1200.0, 1.0, -5.0, 0 };
    // 7 and −1 name no slot and are skipped. The second 2 must not flip the target again, or the
    // two flips would cancel out. The calls come in slot order, not in list order.
    const int list[] = { 2, 7, 0, 2, -1 };
    m.toggleAttackDefend(list, 5, sink);
    EXPECT_EQ(sink.calls, (Calls { "grab 0", "grab 2", "move 0 100 1 -6", "move 2 1200 1 5", "release 0",
                                   "release 2", "msg ZONES: DEFEND" }));
    // Both records change sign, −4 to 4 and −5 to 5. If one were left behind, the target would
    // switch back as soon as its motion started or ended.
    EXPECT_EQ(m.target[2].gainDb, 4.0);
    EXPECT_EQ(m.liveTarget[2].gainDb, 5.0);
}

TEST(ZoneModelDrag, BeginTakesEffectivePositions)
{
    ZoneModel m;
    place(m, 0, 100.0, 1.0, 6.0);
    place(m, 1, 300.0, 2.0, -9.0);
    m.moving[1] = m.live[1] = true;
    m.liveTarget[1] = ZoneTarget { 350.0, 2.0, -10.0, 0 };
    m.moving[0] = true; // moving without a live position: the parameter side is effective
    m.liveTarget[0] = ZoneTarget { 1.0, 1.0, 1.0, 1 };
    // The press time is taken from the model's own clock, so the test sets it instead of waiting.
    m.clock = 12.5;
    m.beginDrag(1, 80.0, 90.0, true);
    EXPECT_EQ(m.drag.index, 1);
    EXPECT_EQ(m.drag.pressed, 1);
    EXPECT_EQ(m.drag.pressTime, 12.5);
    EXPECT_EQ(m.drag.anchorX, 80.0);
    EXPECT_EQ(m.drag.lastY, 90.0);
    EXPECT_TRUE(m.drag.fine);
    EXPECT_EQ(m.drag.origin.frequencyHz, 350.0);
    EXPECT_EQ(m.drag.current.gainDb, -10.0);
    // Start positions are stored for the other slots too, using the live record just where the
    // slot is live; a group drag can then move its members from where they were seen.
    EXPECT_EQ(m.drag.groupStart[0].frequencyHz, 100.0);
    EXPECT_EQ(m.drag.groupStart[1].frequencyHz, 350.0);

    // An index out of range leaves the running drag as it was.
    m.beginDrag(4, 1.0, 1.0, false);
    EXPECT_EQ(m.drag.index, 1);
}

TEST(ZoneModelDrag, ReleasePassesTheGroupOnAndEndsWithTheLastTarget)
{
    ZoneModel m;
    RecordingZoneSink sink;
    EXPECT_FALSE(m.releaseDrag(0, sink));

    place(m, 0, 100.0, 1.0, 6.0);
    place(m, 1, 300.0, 2.0, -9.0);
    place(m, 2, 900.0, 1.0, -4.0);
    place(m, 3, 3000.0, 1.0, 4.0);
    m.selected = { false, true, true, true };
    m.beginDrag(2, 100.0, 100.0, false);
    // Set by hand, to put the drag into the state of a grabbed group without playing pointer
    // movements.
    m.drag.group = true;
    m.drag.grabbed = true;

    EXPECT_FALSE(m.releaseDrag(0, sink)); // not in the group
    EXPECT_FALSE(m.releaseDrag(5, sink));
    // Releasing a member ends its own gesture and takes it out of the selection; the drag goes on
    // with target 2.
    EXPECT_TRUE(m.releaseDrag(3, sink));  // a member: released, the primary stays
    EXPECT_EQ(m.drag.index, 2);
    // Target 3 has already left, so 1 is the one remaining member that can take over. Without a
    // new primary the drag would end while 1 was still held.
    EXPECT_TRUE(m.releaseDrag(2, sink));  // the primary: target 1 takes over
    EXPECT_EQ(m.drag.index, 1);
    EXPECT_FALSE(m.isSelected(2) || m.isSelected(3));
    EXPECT_TRUE(m.releaseDrag(1, sink));  // the last one: the drag ends
    EXPECT_EQ(m.drag.index, -1);
    EXPECT_FALSE(m.drag.group);
    EXPECT_FALSE(m.releaseDrag(1, sink)); // and is not released twice
    // One release per grabbed target, in the order the targets were let go; the refused calls add
    // nothing.
    EXPECT_EQ(sink.calls, (Calls { "release 3", "release 2", "release 1" }));
}

TEST(ZoneModelDrag, ReleaseOfASingleDragResetsItAndSendsNothingUngrabbed)
{
    ZoneModel m;
    RecordingZoneSink sink;
    place(m, 0, 100.0, 1.0, 6.0);
    place(m, 1, 300.0, 2.0, -9.0);
    m.selected = { true, true, false, false };
    m.beginDrag(0, 50.0, 60.0, false);
    // A value other than the default, so the check below can tell a reset from a field that was
    // never touched.
    m.drag.phase = 1;
    EXPECT_FALSE(m.releaseDrag(1, sink)); // selected, but the drag is not a group
    EXPECT_TRUE(m.releaseDrag(0, sink));
    // A release without an earlier grab would close a gesture that was never opened.
    EXPECT_TRUE(sink.calls.empty());      // nothing was grabbed
    EXPECT_EQ(m.drag.index, -1);
    EXPECT_EQ(m.drag.phase, 0);
    EXPECT_EQ(m.drag.anchorX, 0.0);
    EXPECT_FALSE(m.selected[0]);
    // Ending the drag deselects its own target and leaves other selected ones alone.
    EXPECT_TRUE(m.selected[1]);
}

TEST(ZoneModelWheel, EndReleasesEveryGrabbedTarget)
{
    ZoneModel m;
    RecordingZoneSink sink;
    m.wheel.index = 2;
    m.wheel.group = true;
    // No target is placed in this model, so the releases follow from the grabbed flags alone.
    m.wheel.grabbed = { true, false, true, false };
    m.endWheelGesture(sink);
    EXPECT_EQ(sink.calls, (Calls { "release 0", "release 2" }));
    EXPECT_EQ(m.wheel.index, -1);
    EXPECT_FALSE(m.wheel.group);
    // A second call finds no grabbed flags left, so ending the gesture twice sends no further
    // release.
    m.endWheelGesture(sink);
    EXPECT_EQ(sink.calls.size(), 2u);
}
