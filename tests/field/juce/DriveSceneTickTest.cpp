// The scene's frame against the real processor and editor: the tick's read-back (followed, moving,
// held targets), trails, bursts with their sparks, collisions, removals, locks and the wheel's
// end; the frame state's meters, hints, dots and effects; the status line; the mission read-back,
// FREEZE ALL and the pause. Hand-filled motion outputs and follow reports make the cases a real
// signal cannot; the real throw, the real follow placement and the editor's own tick come last.
#include "field/juce/DriveScene.h"

#include "field/FieldGestures.h"
#include "motion/TargetBox.h"
#include "screen/ScreenState.h"
#include "support/AllocationCounter.h"
#include "support/EditorRig.h"
#include "support/GestureBalance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using editortest::EditorRig;
using editortest::GestureBalance;
using editortest::TestClock;

namespace {

constexpr int kBlock = 512;

// Drives the scene by hand along the path a frame takes: place() writes parameters, tick() reads
// them back into the scene's model together with the hand-filled motion and report, and frame()
// turns the model into the screen state. Nothing placed shows in the model or in box() before a
// tick. Two clocks are in play: later() moves the test clock that trails, marks and locks age by,
// while the mouse cases set the scene's own clock with setClock().
class SceneTick : public ::testing::Test
{
protected:
    // Declaration order matters from here on: the references below are initialised from the rig,
    // and field from scene, so the rig must be built first. It is also destroyed last.
    EditorRig rig;
    RavelStrikeProcessor& processor = *rig.processor;
    DriveScene& scene = *dynamic_cast<DriveScene*> (rig.editor().scene.get());
    rsface::DriveField& field = *dynamic_cast<rsface::DriveField*> (scene.fieldScene());
    MotionOutputs motion;             // the engine's outputs as a case needs them
    ravelstrike::FollowReport report; // the analysis' report as a case needs it

    // The event carries the click count but an empty position. The place on the field goes to the
    // scene as separate coordinates beside it.
    juce::MouseEvent event (int clicks = 1)
    {
        const juce::Time now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &rig.editor(), &rig.editor(), now, {}, now, clicks, false);
    }
    double now() { return rig.editor().editorTimeNow(); }
    void later (double seconds) { TestClock::advance (seconds); }
    // Passes the hand-filled outputs and report instead of those of the engine, which is what lets
    // a case hold values no signal would produce. The tests on real sound call scene.tick()
    // instead.
    void tick() { scene.tickWith (motion, &report); }
    void set (const juce::String& id, float plain) { processortest::setPlain (processor, id, plain); }
    float plain (int target, const char* suffix) { return processortest::plainOf (processor, "z" + juce::String (target + 1) + "_" + suffix); }
    // Writes through the parameters, as a host would, so the model only follows at the next tick.
    // A db of 0 is how the tests take a target off the field.
    void place (int target, float hz, float width, float db)
    {
        const juce::String z = "z" + juce::String (target + 1) + "_";
        set (z + "focus", hz);
        set (z + "width", width);
        set (z + "db", db);
    }
    /// The frame state as the editor's poll hands it over, with the pointer at (x, y) or off the field.
    vantle::ScreenState frame (double x = -1.0, double y = -1.0)
    {
        vantle::ScreenState s;
        s.now = now();
        s.pointerInField = rsface::isOnField (x, y);
        s.pointerX = x;
        s.pointerY = y;
        scene.fillFrameState (s);
        return s;
    }
    std::string status (const vantle::ScreenState& s) { return scene.statusText (s, s.now).toStdString(); }
    /// Target i flown by the engine at hz and |dB|, flagged owned, moving and flying.
    void fly (int i, float hz, float db)
    {
        const auto k = static_cast<std::size_t> (i);
        motion.flags[k] = 7u;
        motion.move[k] = 0;
        motion.focusHz[k] = hz;
        motion.gainDb[k] = db;
        motion.baseX[k] = std::log2 (static_cast<double> (hz));
        motion.baseY[k] = std::fabs (static_cast<double> (db));
    }
    // Computed from the drawn target in the model, so it is the place to press the mouse on only
    // after a tick has read the parameters back.
    rsface::TargetBox box (int i)
    {
        const rsface::ZoneTarget& t = scene.model().target[static_cast<std::size_t> (i)];
        return rsface::targetBox (t.shape, t.frequencyHz, t.widthOctaves, t.gainDb);
    }
};

} // namespace

// Goes through the sources of a target's place in turn: parameter plus follow shift, the engine
// while it moves, the last good value when the engine's is not finite, and the pointer while it is
// held.
TEST_F (SceneTick, ReadBackFollowsShiftsAndEngineButLeavesAHeldTargetAlone)
{
    place (0, 1000.0f, 1.5f, 6.0f);
    place (1, 5000.0f, 1.0f, -9.0f);
    place (2, 300.0f, 2.0f, 12.0f);
    // One octave up takes 1000 Hz to 2000 Hz. Two octaves take 5000 Hz to 20000 Hz, which is past
    // the limit and comes back as 12000 Hz. The third target has no shift and must come through
    // unchanged.
    report.shiftOctaves = { 1.0f, 2.0f, 0.0f, 0.0f };
    tick();
    const auto& t = scene.model().target;
    EXPECT_NEAR (t[0].frequencyHz, 2000.0, 0.5) << "a followed target sits at focus × 2^shift";
    EXPECT_NEAR (t[1].frequencyHz, 12000.0, 1e-9) << "held to the field's top";
    EXPECT_DOUBLE_EQ (t[1].gainDb, -9.0);
    EXPECT_NEAR (t[2].frequencyHz, 300.0, 0.05);
    EXPECT_NEAR (t[2].widthOctaves, 2.0, 1e-6);

    // A sweeping target: the drawn place is the engine's, the live one its base.
    motion.flags[2] = 3u;
    motion.move[2] = 1;
    motion.focusHz[2] = 450.0f;
    motion.gainDb[2] = 14.0f;
    // The base is set apart from the drawn 450 Hz and 14 dB on purpose, so that mixing up the two
    // would show. Its 40 lies beyond the 30 dB limit and has no sign; the sign comes from the
    // positive gain.
    motion.baseX[2] = std::log2 (400.0);
    motion.baseY[2] = 40.0;
    tick();
    EXPECT_TRUE (scene.model().moving[2] && scene.model().trailing[2] && scene.model().live[2]);
    EXPECT_NEAR (t[2].frequencyHz, 450.0, 1e-3);
    EXPECT_NEAR (t[2].gainDb, 14.0, 1e-6);
    EXPECT_NEAR (scene.model().liveTarget[2].frequencyHz, 400.0, 1e-6);
    EXPECT_EQ (scene.model().liveTarget[2].gainDb, 30.0) << "|dB| held to 30, with the target's sign";

    // A value the engine got wrong waits a frame: the target stays where it was.
    motion.focusHz[2] = std::numeric_limits<float>::quiet_NaN();
    tick();
    EXPECT_NEAR (t[2].frequencyHz, 450.0, 1e-3);

    // Dragged, target 0 keeps the pointer's place while the host moves its parameter.
    scene.setClock (10.0);
    const rsface::TargetBox b = box (0);
    scene.mouseDown (b.centreX, b.centreY, event());
    scene.setClock (10.1);
    scene.mouseDrag (b.centreX + 20.0, b.centreY, event());
    const double dragged = t[0].frequencyHz;
    // Set in mid-drag, when it must not move the target. After the release the same value is read
    // back with the one-octave shift still in the report: 100 Hz × 2 = 200 Hz.
    set ("z1_focus", 100.0f);
    tick();
    EXPECT_EQ (t[0].frequencyHz, dragged);
    scene.setClock (10.5);
    scene.mouseUp (event());
    tick();
    EXPECT_NEAR (t[0].frequencyHz, 200.0, 0.1) << "read back again once let go";
}

// Index 0 of a trail is its oldest point and the last index its newest, an order both the cap and
// the ageing depend on.
TEST_F (SceneTick, TrailsAgeCapAndClearWithTheTarget)
{
    place (0, 200.0f, 1.0f, 10.0f);
    tick();
    EXPECT_EQ (frame().trails[0].count, 0) << "a target at rest leaves no trail";

    // Forty moves of 0.05 octave, 0.01 s apart, are eight more than a trail holds. Points 8 to 39
    // stay; point 8 was added at 0.08 s and the loop ends at 0.40 s, which gives the oldest age of
    // 0.32 s checked below.
    for (int k = 0; k < 40; ++k)
    {
        fly (0, 200.0f * std::exp2 (0.05f * static_cast<float> (k)), 10.0f);
        tick();
        later (0.01);
    }
    vantle::ScreenState s = frame();
    ASSERT_EQ (s.trails[0].count, 32);
    EXPECT_TRUE (s.trails[0].attack);
    EXPECT_NEAR (s.trails[0].x[31], box (0).centreX, 1e-3) << "the newest point is where it is drawn";
    EXPECT_NEAR (s.trails[0].age[0], 0.32, 1e-6);

    tick(); // not moved: nothing added
    EXPECT_EQ (frame().trails[0].count, 32);
    // The oldest point is now 0.92 s old and the newest 0.61 s, so the 0.8 s limit cuts through
    // the middle of the trail: some points go and some stay.
    later (0.6);
    tick();
    s = frame();
    EXPECT_LT (s.trails[0].count, 32) << "points older than 0.8 s went";
    EXPECT_GT (s.trails[0].count, 0);
    EXPECT_LE (s.trails[0].age[0], 0.8f);

    place (0, 200.0f, 1.0f, 0.0f);
    // With the flags cleared the engine no longer owns the target, so the tick reads the
    // parameter's 0 dB instead of the 10 dB still standing in motion. The target is then absent
    // and its trail goes with it.
    motion.flags[0] = 0u;
    tick();
    EXPECT_EQ (frame().trails[0].count, 0);
}

TEST_F (SceneTick, BurstsTakeTheLastEightWithTenSparksEachAndCollisionsFillSixRecords)
{
    // The first tick only takes the count as its starting point. Without that, a newly opened
    // window would replay events that happened before it existed.
    motion.boomCount = 3;
    tick();
    EXPECT_EQ (field.sparks.size(), 0u) << "events before the first look at an engine are not this field's";

    field.sparks.clear();
    // Event n is written to slot n & 7, so events 11, 12 and 13 overwrite 3, 4 and 5. What remains
    // in the ring is 6 to 13, the eight the sparks are checked against.
    for (std::uint32_t n = 3; n < 14; ++n)
    {
        motion.boomX[n & 7] = std::log2 (100.0f * static_cast<float> (n));
        motion.boomY[n & 7] = static_cast<float> (n);
    }
    motion.boomCount = 14; // eleven new: the ring holds the last eight
    const double t = now();
    tick();
    ASSERT_EQ (field.sparks.size(), 80u);
    for (std::size_t k = 0; k < 80; ++k)
    {
        // Ten sparks in a row belong to one event, oldest event first: sparks 0 to 9 come from
        // event 6 and 70 to 79 from event 13. On the field 0 dB lies at y = 164 and a dB is 4.5333
        // high, so event 6 sits at 164 - 27.2 = 136.8.
        const double n = 6 + static_cast<double> (k / 10);
        EXPECT_NEAR (field.sparks[k].x, rsface::fieldXForFrequency (100.0 * n), 1e-3) << k;
        EXPECT_NEAR (field.sparks[k].y, 164.0 - n * 4.5333, 1e-3) << k;
    }
    const vantle::ScreenState s = frame();
    for (const vantle::ScreenBurst& b : s.glitchBursts)
    {
        EXPECT_DOUBLE_EQ (b.startTime, t);
        EXPECT_GE (b.y, 164.0 - 13 * 4.5333 - 1e-6) << "the last four of the eight";
        EXPECT_LE (b.y, 164.0 - 10 * 4.5333 + 1e-6);
    }

    // Seven hits for six records. Hit n has the height n + 1, so the y of a ripple tells which hit
    // filled its record: the last hit wraps round to record 0 with height 7 and strength 0.7,
    // while records 1 to 5 keep heights 2 to 6.
    for (std::uint32_t n = 0; n < 7; ++n)
    {
        motion.hitX[n] = std::log2 (1000.0f);
        motion.hitY[n] = static_cast<float> (n + 1);
        motion.hitStrength[n] = 0.1f * static_cast<float> (n + 1);
    }
    motion.hitCount = 7;
    tick();
    const vantle::ScreenState r = frame();
    EXPECT_NEAR (r.ripples[0].y, 164.0 - 7 * 4.5333, 1e-4) << "the seventh took the first record again";
    EXPECT_FLOAT_EQ (r.ripples[0].strength, 0.7f);
    for (std::size_t k = 1; k < 6; ++k)
        EXPECT_NEAR (r.ripples[k].y, 164.0 - static_cast<double> (k + 1) * 4.5333, 1e-4) << k;
    EXPECT_NEAR (r.ripples[3].x, rsface::fieldXForFrequency (1000.0), 1e-3);
}

TEST_F (SceneTick, ARemovedTargetGoesAfterItsMarkInOneGesture)
{
    GestureBalance balance;
    balance.watch (processor.getParameters());
    place (1, 800.0f, 1.0f, 12.0f);
    fly (1, 800.0f, 12.0f);
    tick();
    later (0.02);
    tick();
    ASSERT_GT (frame().trails[1].count, 0);

    motion.knockedOut = 0xF0u; // bits above the four targets mean nothing
    // Longer than the removal delay, so if one of the upper bits had started a removal, it would
    // be over by now and the parameter would read 0.
    later (0.5);
    tick();
    EXPECT_NE (plain (1, "db"), 0.0f);

    // Bit 1 is now set as well, which marks target 1. The delay runs from the tick that first sees
    // it.
    motion.knockedOut = 0xF2u;
    motion.gainDb[1] = 0.0f; // shown at 0 dB from the knock-out on
    tick();
    later (0.3);
    tick();
    EXPECT_NE (plain (1, "db"), 0.0f) << "0.3 s after the mark it is still there";
    later (0.08);
    tick();
    EXPECT_EQ (plain (1, "db"), 0.0f) << "0.38 s after the mark it is gone";
    EXPECT_FALSE (scene.model().target[1].isPresent());
    EXPECT_FALSE (scene.model().moving[1]);
    EXPECT_EQ (frame().trails[1].count, 0);
    EXPECT_EQ (balance.begins, balance.ends);
    const auto commands = processortest::drainCommands (processor);
    ASSERT_FALSE (commands.empty());
    EXPECT_EQ (commands.back().kind, MotionCommand::stop) << "the moving target was stopped first";
}

TEST_F (SceneTick, LocksSayLockedOnOnceAndTimeOutSilently)
{
    place (0, 440.0f, 1.0f, 6.0f);
    place (1, 2000.0f, 1.0f, 6.0f);
    report.frameCounter = 40;
    scene.tickWith (motion, &report);
    // The lock reads the engine's own report for its frame: fill the records from ours instead.
    scene.lockToDot (0, 440.0, 5);
    scene.lockToDot (1, 2000.0, 6);
    // The lock counts from the frame counter of the engine's own report, so that number has to be
    // fetched here. The call overwrites report, which is why it is reset and refilled just below;
    // without a report the count starts from 0.
    const std::uint32_t written = static_cast<std::uint32_t> (processor.mainSet.analysis.readReport (report) ? report.frameCounter : 0);
    report = {};
    // The lock wants evidence from later frames: one frame past the start decides nothing, two
    // frames with the wanted track bound to the target confirm it. The bound ids 5 and 6 match the
    // two locks made above.
    report.frameCounter = static_cast<std::int32_t> (written + 1);
    report.boundTrackId = { 5, 6, 0, 0 };
    // Emptied so that a text found below can only come from the ticks that follow.
    rig.editor().screen.flashText = {};
    tick();
    EXPECT_TRUE (rig.editor().screen.flashText.isEmpty()) << "one frame is not enough to tell";
    report.frameCounter = static_cast<std::int32_t> (written + 2);
    tick();
    EXPECT_EQ (rig.editor().screen.flashText, "LOCKED ON");
    rig.editor().screen.flashText = {};
    tick();
    EXPECT_TRUE (rig.editor().screen.flashText.isEmpty()) << "said once: both records are done";

    // A report that never advances: after 2 s the lock ends without a word.
    scene.lockToDot (0, 440.0, 5);
    // The counter stands still while 2.1 s go by, so only the time limit can end this lock. The
    // later jump to written + 5 still shows track 5 bound, which would confirm a lock that was
    // still open, so the empty text proves it has ended.
    report.frameCounter = static_cast<std::int32_t> (written);
    later (1.9);
    tick();
    later (0.2);
    tick();
    report.frameCounter = static_cast<std::int32_t> (written + 5);
    tick();
    EXPECT_TRUE (rig.editor().screen.flashText.isEmpty());
}

// Wheel steps have no release event, so the change gesture on the width stays open until the hold
// time has run out. The depth must be back at 0 afterwards, or the host would go on seeing the
// parameter as touched.
TEST_F (SceneTick, AWheelGestureEndsOnlyOnceTheHoldHasPassed)
{
    place (0, 1000.0f, 1.5f, 10.0f);
    tick();
    const rsface::TargetBox b = box (0);
    ASSERT_TRUE (scene.mouseWheelMove (b.centreX, b.centreY, 0.1, false));
    ASSERT_GE (scene.model().wheel.index, 0);
    // The end of the hold is set by hand to 0.3 s from now. A tick before it must leave the
    // gesture open, and 0.31 s later the next tick closes it.
    rig.editor().screen.wheelHoldUntil = rig.editor().nowSeconds() + 0.3;
    tick();
    EXPECT_GE (scene.model().wheel.index, 0);
    EXPECT_EQ (scene.openGestureDepth (0, "width"), 1);
    later (0.31);
    tick();
    EXPECT_LT (scene.model().wheel.index, 0);
    EXPECT_EQ (scene.openGestureDepth (0, "width"), 0);
}

TEST_F (SceneTick, FrameStateMetersHintsAndDots)
{
    EXPECT_TRUE (frame().showHints);
    place (0, 1000.0f, 1.0f, 10.0f);  // attack, main type WARM
    place (1, 200.0f, 1.0f, 10.0f);   // attack, its own amp type
    place (2, 3000.0f, 1.0f, -10.0f); // defend: never glows
    set ("z2_source", static_cast<float> (DriveScene::sourceValueForType (10)));
    for (std::size_t i = 0; i < 3; ++i)
    {
        // Different residuals are chosen to give the same half glow: -5.5 dB for the target with
        // its own source and -12.2 dB for the one on the main type. Using one set of thresholds
        // for both would make the two values differ.
        processor.scopeFeed.residualDb[i] = i == 1 ? -5.5f : -12.2f;
        processor.scopeFeed.bandLevelDb[i] = -15.0f;
        processor.scopeFeed.targetAmountDb[i] = 18.0f;
    }
    tick();
    rig.editor().inputLevel = 0.0f; // no sound: nothing glows or shows a level
    vantle::ScreenState s = frame();
    EXPECT_FALSE (s.showHints);
    EXPECT_EQ (s.targets[0].driveGlow, 0.0);
    EXPECT_EQ (s.targets[0].bandLevel, 0.0);

    rig.editor().inputLevel = 0.1f;
    s = frame();
    // A rising glow covers 0.55 of the remaining way in a frame. Towards 0.5 that gives 0.275 from
    // rest, and the second frame adds 0.225 × 0.55 to reach about 0.399.
    EXPECT_NEAR (s.targets[0].driveGlow, 0.5 * 0.55, 1e-6);
    EXPECT_NEAR (s.targets[1].driveGlow, 0.5 * 0.55, 1e-6) << "the amp thresholds";
    EXPECT_EQ (s.targets[2].driveGlow, 0.0);
    EXPECT_NEAR (s.targets[2].bandLevel, 0.5, 1e-9);
    EXPECT_NEAR (s.targets[0].amount, 0.5, 1e-9);
    s = frame();
    EXPECT_NEAR (s.targets[0].driveGlow, 0.275 + 0.225 * 0.55, 1e-6);

    processor.scopeFeed.bandLevelDb[0] = -90.0f; // a silent band drives nothing
    double glow = s.targets[0].driveGlow;
    // Falling keeps 0.78 of the glow per frame. Multiplication alone would leave about 0.0002
    // after 30 frames and never reach zero, so ending at exactly 0 depends on the snap.
    for (int k = 0; k < 30 && glow > 0.0; ++k)
    {
        const double next = frame().targets[0].driveGlow;
        EXPECT_TRUE (next == 0.0 || std::fabs (next - glow * 0.78) < 1e-9) << k;
        glow = next;
    }
    EXPECT_EQ (glow, 0.0) << "snapped to 0";

    // This call is itself a smoothing step. The value after bypassing is therefore compared with
    // this one, not with the glow seen earlier.
    const double before = frame().targets[1].driveGlow;
    rig.setBypassed (true);
    s = frame();
    EXPECT_NEAR (s.targets[1].driveGlow, before * 0.78, 1e-9) << "power off: the glow fades";
    EXPECT_EQ (s.targets[1].bandLevel, 0.0);

    // The dots and bindings from the report; the hints stay off once a target has been there.
    rig.setBypassed (false);
    set ("follow", 1.0f);
    report.trackCount = 2;
    report.trackId = { 21, 22, 0, 0 };
    report.trackHz = { 1000.0f, 5000.0f, 0.0f, 0.0f };
    // The second track is listed in trackCount but has an infinite width, so only one dot may come
    // out. The first has a presence of 1.4, which must arrive as 1.0.
    report.trackWidth = { 8.0f, std::numeric_limits<float>::infinity(), 0.0f, 0.0f };
    report.trackPresence = { 1.4f, 1.0f, 0.0f, 0.0f };
    report.boundTrackId = { 21, 0, 0, 0 };
    // Taking the gains to 0 dB empties the field again. The hints must still stay away, which
    // shows that they depend on a target having been there and not on one being there now.
    for (int i = 0; i < 3; ++i)
        place (i, 1000.0f, 1.0f, 0.0f);
    tick();
    // The pointer goes to the height that belongs to the track's width of 8, 164 - 36.27 = 127.7,
    // and 3 to the right of its frequency, close enough to count as hovering without an exact hit.
    const double dotY = 164.0 - 8.0 * 4.5333;
    s = frame (rsface::fieldXForFrequency (1000.0) + 3.0, dotY);
    EXPECT_TRUE (s.showHints == false);
    EXPECT_EQ (field.dotCount, 1) << "a track with a width that is not finite is skipped";
    EXPECT_EQ (field.dots[0].presence, 1.0);
    EXPECT_EQ (field.hoveredDotId, 21u);
    EXPECT_EQ (field.targetDotId[0], 21u);
}

TEST_F (SceneTick, StatusLineSaysWhatThePointerIsOn)
{
    // The field runs from x = 14 at 20 Hz to x = 242 at 20 kHz on a logarithmic scale. Its middle,
    // x = 128, is therefore the geometric mean, the square root of 20 × 20000, or 632 Hz.
    EXPECT_EQ (status (frame (14.0, 100.0)), "20HZ");
    EXPECT_EQ (status (frame (242.0, 100.0)), "20KHZ");
    EXPECT_EQ (status (frame (128.0, 100.0)), "632HZ");
    EXPECT_EQ (status (frame (250.0, 100.0)), "") << "off the field";

    place (0, 200.0f, 1.0f, 12.0f);
    place (1, 2000.0f, 1.0f, -6.0f);
    tick();
    const std::string first = rsface::zoneCaption (200.0, 1.0, 12.0);
    const rsface::TargetBox b0 = box (0), b1 = box (1);
    vantle::ScreenState s = frame (b0.centreX, b0.centreY);
    EXPECT_EQ (s.hoveredTarget, 0);
    EXPECT_EQ (status (s), first);

    // Bound to a shown dot with follow on: LOCKED.
    set ("follow", 1.0f);
    report.trackCount = 1;
    report.trackId[0] = 31;
    report.trackHz[0] = 200.0f;
    report.trackWidth[0] = 4.0f;
    report.trackPresence[0] = 0.9f;
    report.boundTrackId[0] = 31;
    tick();
    s = frame (b0.centreX, b0.centreY);
    EXPECT_EQ (status (s), first + "  LOCKED");
    // Follow goes off again so that the captions checked next carry no LOCKED at their end.
    set ("follow", 0.0f);
    tick();

    // A single drag shows its caption; a group drag and a box selection the count.
    scene.setClock (20.0);
    scene.mouseDown (b1.centreX, b1.centreY, event());
    EXPECT_EQ (status (frame (b1.centreX, b1.centreY)), rsface::zoneCaption (2000.0, 1.0, -6.0));
    scene.setClock (20.5);
    scene.mouseUp (event());
    // Mask 3 has bits 0 and 1 set, which selects both targets. Dragging one of them then moves the
    // group, and the line gives the count in place of a caption.
    scene.setSelectionMask (3);
    scene.setClock (21.0);
    scene.mouseDown (b1.centreX, b1.centreY, event());
    scene.setClock (21.1);
    scene.mouseDrag (b1.centreX - 5.0, b1.centreY, event());
    EXPECT_EQ (status (frame (b1.centreX, b1.centreY)), "2 TARGETS SELECTED");
    scene.setClock (21.5);
    scene.mouseUp (event());
    scene.setClock (30.0);
    scene.mouseDown (20.0, 150.0, event());
    scene.setClock (30.1);
    scene.mouseDrag (240.0, 30.0, event());
    ASSERT_TRUE (scene.model().marquee.active);
    EXPECT_EQ (status (frame (240.0, 30.0)), "2 TARGETS SELECTED");
    scene.setClock (30.2);
    // Pulled back to x = 100 the box still holds the target at about x = 90 (200 Hz) but no longer
    // the one at about x = 161, so the count has to fall while the drag goes on. The singular
    // wording is checked with it.
    scene.mouseDrag (100.0, 30.0, event());
    EXPECT_EQ (status (frame (100.0, 30.0)), "1 TARGET SELECTED");
    scene.mouseUp (event());
}

TEST_F (SceneTick, MissionReadBackFreezeAndPause)
{
    place (0, 100.0f, 1.0f, 6.0f);
    place (2, 1000.0f, 2.0f, -6.0f);
    place (3, 5000.0f, 1.0f, 9.0f);
    scene.setSelectionMask (0);
    // Set directly in the model, behind the scene's own selection call, so that a selection is
    // there for syncFromParameters() to clear.
    scene.model().selected = { true, true, true, true };
    const double t = now();
    scene.syncFromParameters();
    const auto& pulses = scene.dropPulses();
    std::vector<double> starts;
    for (const auto& p : pulses)
        if (p.startTime > -1.0)
            starts.push_back (p.startTime - t);
    ASSERT_EQ (starts.size(), 3u);
    EXPECT_NEAR (starts[0], 0.0, 1e-9);
    EXPECT_NEAR (starts[1], 0.09, 1e-9);
    EXPECT_NEAR (starts[2], 0.18, 1e-9);
    EXPECT_EQ (scene.selectionMask(), 0);
    EXPECT_NEAR (scene.model().target[2].frequencyHz, 1000.0, 0.1);
    EXPECT_EQ (scene.model().target[2].gainDb, -6.0);

    scene.freezeAll();
    EXPECT_EQ (rig.editor().screen.flashText, "NOTHING MOVES");
    EXPECT_TRUE (processortest::drainCommands (processor).empty()) << "and changes nothing";
    // Marked as moving by hand, since no engine runs here. The freeze must then send one command,
    // for target 3 alone, and none for the targets at rest.
    scene.model().moving[3] = true;
    scene.freezeAll();
    EXPECT_EQ (rig.editor().screen.flashText, "FROZEN");
    EXPECT_FALSE (scene.model().moving[3]);
    const auto commands = processortest::drainCommands (processor);
    ASSERT_EQ (commands.size(), 1u);
    EXPECT_EQ (commands[0].target, 3);

    GestureBalance balance;
    balance.watch ({ processor.parameters.getParameter ("motionpause") });
    scene.toggleMotionPause();
    EXPECT_TRUE (scene.isMotionPaused());
    EXPECT_EQ (rig.editor().screen.flashText, "TARGETS PAUSED");
    scene.toggleMotionPause();
    EXPECT_FALSE (scene.isMotionPaused());
    EXPECT_EQ (rig.editor().screen.flashText, "TARGETS MOVING");
    EXPECT_EQ (balance.begins, 2);
    EXPECT_EQ (balance.ends, 2);
}

TEST_F (SceneTick, AFrameAllocatesNothingOnceTheTrailsAreFull)
{
    for (int i = 0; i < 4; ++i)
        place (i, 100.0f * static_cast<float> (i + 1), 1.0f, 8.0f);
    report.trackCount = 4;
    for (std::size_t k = 0; k < 4; ++k)
    {
        report.trackId[k] = static_cast<std::int32_t> (k + 1);
        report.trackHz[k] = 300.0f * static_cast<float> (k + 1);
        report.trackPresence[k] = 0.8f;
        report.trackWidth[k] = 6.0f;
    }
    rig.editor().inputLevel = 0.1f;
    // A step gives the frame a full load: four moving targets, eight new bursts to fill the ring
    // and one new hit. The n % 50 sends the sweep back to its start, so a target climbs less than
    // one octave, and clearing the sparks stops them piling up from step to step.
    const auto step = [&] (int n) {
        for (int i = 0; i < 4; ++i)
            fly (i, 100.0f * static_cast<float> (i + 1) * std::exp2 (0.02f * static_cast<float> (n % 50)), 8.0f);
        motion.boomCount = motion.boomCount + 8;
        motion.hitCount = motion.hitCount + 1;
        later (0.016);
        tick();
        field.sparks.clear();
    };
    // Declared ahead of the counting scope so that building the state is not counted with the
    // frames.
    vantle::ScreenState s;
    // Warm-up before counting. At 0.016 s a step, 32 points span about 0.5 s, less than the 0.8 s
    // at which points expire, so the trails are at their cap well before step 60 and stay there.
    for (int n = 0; n < 60; ++n)
        step (n);
    const testsupport::AllocationScope allocations;
    for (int n = 60; n < 80; ++n)
    {
        step (n);
        scene.fillFrameState (s);
    }
    EXPECT_EQ (allocations.count(), 0);
    EXPECT_EQ (s.trails[3].count, 32);
}

// --- Through the real processor -----------------------------------------------------------------

namespace {

/// The rig's processor fed sines of the given frequencies and amplitudes, the analysis kept alive.
struct Tones
{
    EditorRig& rig;
    std::vector<std::pair<double, double>> partials;
    // Runs on across blocks and across calls of play(), so the sines continue without a jump in
    // phase at the seams. A jump would add a click for the analysis to pick up.
    long n = 0;
    void play (int blocks)
    {
        juce::AudioBuffer<float> buffer (2, kBlock);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            rig.machine.requestAnalysis();
            for (int i = 0; i < kBlock; ++i, ++n)
            {
                double v = 0.0;
                for (const auto& [hz, amplitude] : partials)
                    v += amplitude * std::sin (2.0 * M_PI * hz * static_cast<double> (n) / 48000.0);
                buffer.setSample (0, i, static_cast<float> (v));
                buffer.setSample (1, i, static_cast<float> (v));
            }
            rig.processor->processBlock (buffer, midi);
        }
    }
};

} // namespace

TEST_F (SceneTick, AThrownTargetFollowsThePublishedPositionAt120Bpm)
{
    // The beat position comes from this play head, which the test has to move itself. It is a
    // local that dies before the fixture's processor, so it is taken off the processor again at
    // the end.
    processortest::TestPlayHead head;
    head.playing = true;
    head.bpm = 120.0;
    head.ppq = 0.0;
    processor.setPlayHead (&head);
    Tones tones { rig, { { 220.0, 0.2 } } };
    place (0, 300.0f, 1.0f, 10.0f);
    tones.play (4);
    scene.tick();
    const rsface::TargetBox b = box (0);
    scene.setClock (20.0);
    scene.mouseDown (b.centreX, b.centreY, event());
    // Nine even steps carry the pointer 60 to the right between 20.51 s and 20.59 s. The release
    // comes at the time of the last step, with no pause in which the pointer's speed could be
    // lost, so the drag ends as a throw.
    for (int k = 1; k <= 9; ++k)
    {
        scene.setClock (20.5 + 0.01 * k);
        scene.mouseDrag (b.centreX + 60.0 * k / 9.0, b.centreY, event());
    }
    scene.setClock (20.59);
    scene.mouseUp (event());

    const MotionOutputs& out = processor.mainSet.motion.outputs;
    double first = 0.0;
    for (int f = 0; f < 12; ++f)
    {
        tones.play (2);
        // Two blocks are 1024 / 48000 = 0.0213 s, and 120 bpm is two beats a second, so the
        // position advances by 0.0427 beats. The test clock moves by the same 0.0213 s below,
        // which keeps sound, beat and screen in step.
        head.ppq = *head.ppq + 2.0 * kBlock / 48000.0 * 2.0;
        later (2.0 * kBlock / 48000.0);
        scene.tick();
        EXPECT_TRUE (scene.model().moving[0]) << f;
        EXPECT_NEAR (scene.model().target[0].frequencyHz, out.focusHz[0].load(), 1e-3) << f;
        if (f == 0)
            first = scene.model().target[0].frequencyHz;
    }
    EXPECT_GT (scene.model().target[0].frequencyHz, first * 1.05) << "it flies to the right";
    EXPECT_GT (frame().trails[0].count, 3) << "with its trail";
    processor.setPlayHead (nullptr);
}

TEST_F (SceneTick, FollowSwitchedOnByAGesturePlacesBoundTargetsOnThePeaks)
{
    // The tones at 100 and 130 Hz are only 0.38 octave apart, less than the one-octave width of a
    // placed target. The three tones must therefore give two targets, not three.
    Tones tones { rig, { { 100.0, 0.12 }, { 130.0, 0.3 }, { 2000.0, 0.2 } } };
    tones.play (200);
    ravelstrike::FollowReport seen;
    ASSERT_TRUE (processor.mainSet.analysis.readReport (seen));
    ASSERT_GE (seen.trackCount, 2) << "the tones show as tracks";

    // Automation switches follow on: nothing is placed.
    set ("follow", 1.0f);
    for (int k = 0; k < 5; ++k)
    {
        tones.play (2);
        scene.tick();
    }
    EXPECT_FALSE (scene.isPlacementPending());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (plain (i, "db"), 0.0f);
    set ("follow", 0.0f);
    // Lets the scene see follow switched off, so that the button press below is a real change from
    // off to on.
    scene.tick();

    // The face's button: a change gesture.
    set ("followatk", 1.0f);
    GestureBalance balance;
    balance.watch (processor.getParameters());
    rig.editor().setParameterValue ("follow", 1.0f);
    scene.tick();
    ASSERT_TRUE (processor.mainSet.analysis.readReport (seen));
    std::vector<double> placed;
    for (int i = 0; i < 4; ++i)
        if (plain (i, "db") != 0.0f)
            placed.push_back (plain (i, "focus"));
    ASSERT_EQ (placed.size(), 2u) << rig.editor().screen.flashText;
    EXPECT_EQ (rig.editor().screen.flashText, "FOLLOW ON: 2 TARGETS PLACED");
    // The tolerance of 0.2 octave is tight enough to tell the two low tones apart: a target placed
    // on 100 Hz would be off by 0.38.
    EXPECT_NEAR (std::log2 (placed[0] / 130.0), 0.0, 0.2) << "the wider (louder) of 100 and 130 Hz";
    EXPECT_NEAR (std::log2 (placed[1] / 2000.0), 0.0, 0.1);
    EXPECT_GT (plain (0, "db"), 0.0f) << "follow adds attack targets";
    EXPECT_EQ (plain (0, "width"), 1.0f);
    EXPECT_EQ (plain (0, "on"), 1.0f);
    EXPECT_EQ (balance.begins, balance.ends);
    EXPECT_GT (balance.begins, 0);

    // Placing only writes parameters. The binding is made by the analysis, which needs more sound,
    // here about 0.2 s, before it shows in the report.
    tones.play (20);
    ASSERT_TRUE (processor.mainSet.analysis.readReport (seen));
    EXPECT_NE (seen.boundTrackId[0], 0) << "bound to its peak's track";
    EXPECT_NE (seen.boundTrackId[1], 0);
    EXPECT_NE (seen.boundTrackId[0], seen.boundTrackId[1]);
}

TEST_F (SceneTick, FollowAddsDefendTargetsAndSaysWhenTheFieldIsFull)
{
    Tones tones { rig, { { 3000.0, 0.3 } } };
    tones.play (200);
    set ("followatk", 0.0f);
    rig.editor().setParameterValue ("follow", 1.0f);
    scene.tick();
    ASSERT_LT (plain (0, "db"), 0.0f) << "FOLLOW ADDS: DEFEND";
    EXPECT_EQ (rig.editor().screen.flashText, "FOLLOW ON: 1 TARGET PLACED");

    rig.editor().setParameterValue ("follow", 0.0f);
    scene.tick();
    // Gives the four targets a gain so that no free one is left. The next switch to follow then
    // has nothing to place and must say so.
    for (int i = 0; i < 4; ++i)
        place (i, 100.0f + 50.0f * static_cast<float> (i), 1.0f, 6.0f);
    scene.tick();
    rig.editor().setParameterValue ("follow", 1.0f);
    scene.tick();
    EXPECT_EQ (rig.editor().screen.flashText, "FOLLOW ON: 4 TARGETS MAX");
}

TEST_F (SceneTick, TheEditorsOwnTickReadsTargetsBackAndDrawsTheirLook)
{
    place (0, 1000.0f, 1.5f, 12.0f);
    rig.tick();
    EXPECT_NEAR (scene.model().target[0].frequencyHz, 1000.0, 0.5);
    const vantle::ScreenState s = rig.editor().pollHost();
    EXPECT_TRUE (s.targets[0].present);
    EXPECT_FALSE (s.showHints);

    // The attack and the defend look differ in colour where the target is drawn.
    const auto colourAtTarget = [&] {
        const rsface::TargetBox b = box (0);
        const auto& r = rig.raster();
        double red = 0.0, blue = 0.0;
        for (int y = static_cast<int> (b.centreY - b.halfHeight); y <= static_cast<int> (b.centreY + b.halfHeight); ++y)
            for (int x = static_cast<int> (b.centreX - b.halfWidth); x <= static_cast<int> (b.centreX + b.halfWidth); ++x)
            {
                const std::size_t i = static_cast<std::size_t> (y * vantle::ScreenRaster::kWidth + x);
                red += r.levels[i] * r.colours[3 * i];
                blue += r.levels[i] * r.colours[3 * i + 2];
            }
        return std::make_pair (red, blue);
    };
    for (int k = 0; k < 5; ++k)
        rig.tick();
    const auto attack = colourAtTarget();
    const rsface::TargetBox b = box (0);
    // Press and release 0.05 s apart at one place make a click, not a drag, and the click turns
    // the sign of the gain.
    scene.setClock (rig.editor().editorTimeNow());
    scene.mouseDown (b.centreX, b.centreY, event());
    scene.setClock (rig.editor().editorTimeNow() + 0.05);
    scene.mouseUp (event());
    ASSERT_LT (plain (0, "db"), 0.0f) << "a click flips it to defend";
    for (int k = 0; k < 5; ++k)
        rig.tick();
    const auto defend = colourAtTarget();
    EXPECT_GT (attack.first + attack.second, 1.0) << "the target is drawn";
    EXPECT_GT (defend.first + defend.second, 1.0);
    const double ra = attack.first / (attack.second + 1e-9), rd = defend.first / (defend.second + 1e-9);
    // The logarithm makes the test work in either direction: the red to blue ratios must differ by
    // more than a factor of two, whichever look is the redder. The tiny 1e-9 above keeps a look
    // without blue from dividing by zero.
    EXPECT_GT (std::fabs (std::log (ra / rd)), std::log (2.0)) << "attack " << ra << ", defend " << rd << " (red / blue)";
}

TEST_F (SceneTick, ADragBesideAShownDotSaysLock)
{
    Tones tones { rig, { { 440.0, 0.25 } } };
    tones.play (300);
    set ("follow", 1.0f);
    place (0, 2000.0f, 1.0f, 8.0f);
    scene.tick();
    const rsface::TargetBox b = box (0);
    scene.setClock (20.0);
    scene.mouseDown (b.centreX, b.centreY, event());
    scene.setClock (20.2);
    // The target starts near x = 166 and the 440 Hz dot lies near x = 116, so 10 to the left still
    // leaves about 40 between them. The second drag ends 4 from the dot, where the offer to lock
    // must appear.
    scene.mouseDrag (b.centreX - 10.0, b.centreY, event());
    const std::string away = status (frame (b.centreX - 10.0, b.centreY));
    EXPECT_EQ (away.find ("LOCK"), std::string::npos) << away;
    const double dotX = rsface::fieldXForFrequency (440.0);
    scene.setClock (20.4);
    scene.mouseDrag (dotX + 4.0, b.centreY, event());
    const std::string near = status (frame (dotX + 4.0, b.centreY));
    // The last six characters are compared, two spaces included. A caption ending in LOCKED, the
    // text for a target already bound, would not pass.
    EXPECT_EQ (near.substr (near.size() - 6), "  LOCK") << near;
    scene.setClock (20.9);
    scene.mouseUp (event());
}
