// The per-block update: hand-over of a loaded state, the motion clock with and without song lock,
// what re-anchors the motion and what does not, the commands' effects, home changes, live move
// controls, removed knock-outs, the whole-engine copy and the published outputs.
#include "motion/MotionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace motiontest;

namespace {

// Move codes as plain integers, the form in which MotionTarget::move holds them.
enum { off = 0, sweep = 1, pump = 2, wander = 3, kick = 4 };

/// A state with target 0 active at (10 octaves, 12 dB) with the given move, and no re-anchor pending.
MotionState oneTarget(int move = off, double depth = -1.0)
{
    MotionState s;
    // With the flag cleared, the first block leaves the origin at the beat given in the state, so
    // the tests can tell when something else moves it.
    s.reanchorPending = false;
    MotionTarget& t = s.targets[0];
    t.active = true;
    t.x = 10.0;
    t.y = 12.0;
    t.move = move;
    // A depth below zero marks a legacy move, which goes by legacyRate and legacyDepth; the tests
    // pass a value from 0 to 1 for a move with its own depth.
    t.depth = depth;
    t.noteBeats = 4.0;
    return s;
}

/// An engine with song lock off that has taken `state` in a first block, with 1 beat gone by.
struct Running
{
    TargetMotion m;
    // Target 0 is placed at 1024 Hz and 12 dB, which is x = log2(1024) = 10 and y = 12, exactly
    // where oneTarget puts it. Target 1 is there for the tests that need a placed target the
    // motion does not yet own.
    EngineSettings s = placed({ { 1024.0f, 12.0f }, { 500.0f, -6.0f } });

    // The order matters. Song lock goes off before the first update, that update takes the loaded
    // state at beat 0, and the clock moves on only afterwards. The origin is then 0 while the
    // clock reads 1, so a re-anchor shows as an origin of 1.
    explicit Running(const MotionState& state)
    {
        m.prepare(48000.0);
        m.songLock = false;
        m.loadStateText(state.write());
        block();
        m.advanceClock(24000); // one beat at 120 BPM
    }

    // Runs the update alone, without advancing the clock, so several blocks can be tried at one
    // and the same beat.
    void block(int friction = 1, double tempo = 120.0) { m.update(stopped(tempo), s, friction); }
};

} // namespace

TEST(TargetMotionUpdate, ALoadedStateIsSavedUntilTakenAndHeardFromTheNextBlock)
{
    TargetMotion m;
    m.prepare(48000.0);
    const MotionState loaded = oneTarget(sweep);
    const std::string text = loaded.write();
    m.loadStateText(text);
    EXPECT_EQ(m.stateToSave().write(), text) << "not taken yet: the loaded text is what is saved";
    // Loading only hands the state over; the running motion is untouched until an update takes it.
    // Saving in between must return the waiting state, or it would be lost.
    EXPECT_FALSE(m.current.targets[0].active);

    m.update(stopped(), placed({ { 1024.0f, -12.0f } }), 1);
    EXPECT_TRUE(m.current.targets[0].active);
    // The sign comes from the placed gain of −12 dB, since the state's y holds a magnitude. A
    // target that the motion does not own has polarity 0.
    EXPECT_EQ(m.polarity[0], -1);
    EXPECT_EQ(m.polarity[1], 0);
    EXPECT_EQ(m.stateToSave().write(), m.current.write());

    // Text that cannot be read loads as a default state. It replaces the running motion and does
    // not leave the old one in place.
    m.loadStateText("not a motion text");
    m.update(stopped(), placed({ { 1024.0f, -12.0f } }), 1);
    EXPECT_FALSE(m.current.targets[0].active);
    EXPECT_EQ(m.stateToSave().write(), MotionState {}.write());
}

TEST(TargetMotionUpdate, SongLockStartsAPendingStateAtThePlayPositionAndKeepsACapturedOne)
{
    TargetMotion m;
    m.prepare(48000.0);
    MotionState s = oneTarget(sweep, 0.5);
    // A pending state has no place in the song yet, so the first block that plays with song lock
    // ties it to the current position.
    s.reanchorPending = true;
    m.loadStateText(s.write());
    const EngineSettings set = placed({ { 1024.0f, 12.0f } });
    m.update(playingAt(37.5), set, 1);
    EXPECT_EQ(m.current.originBeat, 37.5);
    EXPECT_FALSE(m.current.reanchorPending);

    // Target 3 is not active, so the stop changes nothing about it, yet the command still moves
    // the origin to the play position of the block that takes it.
    m.pushCommand(command(MotionCommand::stop, 3)); // any command but a flip captures
    m.update(playingAt(40.0), set, 1);
    EXPECT_EQ(m.current.originBeat, 40.0);
    EXPECT_FALSE(m.current.reanchorPending) << "captured while playing with song lock";

    TargetMotion other;
    other.prepare(48000.0);
    other.loadStateText(m.stateToSave().write());
    other.update(playingAt(45.0), set, 1);
    EXPECT_EQ(other.current.originBeat, 40.0) << "its motion stays tied to the same song positions";
    // Motion time runs at 128 steps per beat. Playback is 5 beats past the origin at 40, and the
    // simulation is brought forward to that step in a single update.
    EXPECT_EQ(other.sim.step, 5 * 128);
}

TEST(TargetMotionUpdate, TheClockNeverRunsBeforeTheOrigin)
{
    {
        SCOPED_TRACE("song lock off: the origin comes back to the clock");
        MotionState s = oneTarget(sweep);
        // The clock of a new engine stands at 0, so this origin lies 100 beats ahead of it. Both
        // origin and sync anchor move back by 100, which keeps their distance of 10 beats and with
        // it the phase of synced moves.
        s.originBeat = 100.0;
        s.syncAnchorBeat = 90.0;
        TargetMotion m;
        m.prepare(48000.0);
        m.songLock = false;
        m.loadStateText(s.write());
        m.update(stopped(), placed({ { 1024.0f, 12.0f } }), 1);
        EXPECT_EQ(m.current.originBeat, 0.0);
        EXPECT_EQ(m.current.syncAnchorBeat, -10.0);
        EXPECT_EQ(m.sim.step, 0);
    }
    {
        SCOPED_TRACE("song lock on, playing before the origin: step 0, points on the path");
        MotionState s = oneTarget(sweep, 0.5);
        s.originBeat = 100.0;
        TargetMotion m;
        m.prepare(48000.0);
        m.loadStateText(s.write());
        const EngineSettings set = placed({ { 1024.0f, 12.0f } });
        m.update(playingAt(97.0), set, 1);
        EXPECT_EQ(m.current.originBeat, 100.0);
        EXPECT_EQ(m.sim.step, 0);
        // (97 − 100) · 128 = −384. The simulation itself holds at step 0, but the requested step
        // keeps its sign, so a move's path can be worked out for beats before the origin.
        EXPECT_EQ(m.stepAtSample(0), -3 * 128);
        m.computeTargetsAtStep(-3 * 128, set);
        const MotionOffset o = TargetMotion::positionAt(m.current, 0, 97.0);
        EXPECT_DOUBLE_EQ(m.points[0].x, 10.0 + o.dx);
        // Makes sure that the path differs between beats 97 and 100; otherwise the check above
        // would also pass with time held at the origin.
        EXPECT_NE(o.dx, TargetMotion::positionAt(m.current, 0, 100.0).dx);
    }
}

TEST(TargetMotionUpdate, OnlyRealChangesReanchorTheMotion)
{
    // A state to start from, a change applied to it, and whether the motion's origin must then
    // move to the current beat. The changes are lambdas without captures, which convert to plain
    // function pointers.
    struct Case
    {
        const char* name;
        MotionState state;
        void (*change)(Running&);
        bool reanchors;
    };
    // Nothing is active, and the pending flag is cleared so that a re-anchor can only come from
    // the change under test.
    MotionState none;
    none.reanchorPending = false;
    const Case cases[] = {
        { "friction with no target active", none, [](Running& r) { r.block(2); }, false },
        { "friction with a target active", oneTarget(), [](Running& r) { r.block(2); }, true },
        { "collide Bounce to Off, nothing active or knocked out", none,
          [](Running& r) { r.m.collide = 0; r.block(); }, false },
        { "collide with a target active", oneTarget(), [](Running& r) { r.m.collide = 2; r.block(); }, true },
        { "flip alone", oneTarget(), [](Running& r) { r.m.pushCommand(command(MotionCommand::flip, 0)); r.block(); }, false },
        { "stop", oneTarget(), [](Running& r) { r.m.pushCommand(command(MotionCommand::stop, 2)); r.block(); }, true },
        { "a command of an unknown kind", oneTarget(), [](Running& r) { r.m.pushCommand(command(17, 0)); r.block(); }, true },
        { "tempo under a legacy move", oneTarget(sweep), [](Running& r) { r.block(1, 100.0); }, false },
        { "tempo under a move with its own depth", oneTarget(sweep, 0.5), [](Running& r) { r.block(1, 100.0); }, true },
        { "nothing", oneTarget(wander, 0.3), [](Running& r) { r.block(); }, false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Running r(c.state);
        // The copy is taken after the constructor's first block, so it holds the state as the
        // engine accepted it.
        const MotionState before = r.m.current;
        c.change(r);
        EXPECT_EQ(r.m.current.originBeat, c.reanchors ? 1.0 : before.originBeat);
    }
    {
        SCOPED_TRACE("friction waits for an active target");
        MotionState s = none;
        Running r(s);
        // With no target active the new friction would alter nothing, so it is not taken yet. The
        // throw below makes target 0 active, and the same setting then comes into effect in that
        // block.
        r.block(2);
        EXPECT_EQ(r.m.current.friction, 1);
        r.m.pushCommand(throwCommand(0, 9.0, 10.0, 1.0, 0.0));
        r.block(2);
        EXPECT_EQ(r.m.current.friction, 2);
    }
    {
        SCOPED_TRACE("collide without a re-anchor takes effect at once");
        Running r(none);
        r.m.collide = 0;
        r.block();
        EXPECT_EQ(r.m.collideInEffect, 0);
    }
}

TEST(TargetMotionUpdate, PausingFreezesAndResumingLeavesSyncedMovesBehindTheGrid)
{
    Running r(oneTarget(sweep, 0.5)); // synced to 4 beats
    TargetMotion& m = r.m;
    // The pause comes one beat after the sync anchor, a quarter of the four-beat cycle. After
    // resuming, the clock is at beat 4 and the anchor at 3, again one beat apart, so the move goes
    // on from the same phase.
    const double phaseAtPause = TargetMotion::movePhase(m.current, m.current.targets[0], m.songBeat);
    m.motionPause = true;
    r.block();
    EXPECT_TRUE(m.current.paused);
    EXPECT_TRUE(m.outputs.paused.load());
    EXPECT_EQ(m.current.originBeat, 1.0);
    // 72000 samples are 1.5 s, or three beats at 120 BPM. The song clock keeps running during the
    // pause; only motion time stands still.
    m.advanceClock(72000); // three beats
    r.block();
    EXPECT_EQ(m.sim.step, 0) << "frozen at motion time 0";
    // While paused, later samples in a block also map to step 0, not just the block's start.
    EXPECT_EQ(m.stepAtSample(1000), 0);
    m.motionPause = false;
    r.block();
    EXPECT_FALSE(m.current.paused);
    EXPECT_DOUBLE_EQ(m.current.syncAnchorBeat, 3.0);
    // Resuming sets the origin to the current beat, so the time spent paused does not count as
    // motion time.
    EXPECT_DOUBLE_EQ(m.current.originBeat, 4.0);
    EXPECT_NEAR(TargetMotion::movePhase(m.current, m.current.targets[0], m.songBeat), phaseAtPause, 1e-12);
}

TEST(TargetMotionUpdate, ThrowsAreCappedAtSixHundredFortyDotsPerSecond)
{
    struct Case
    {
        double tempo;
        double dotsX, dotsY; ///< command speed in dots per second
        double expectedSpeed;
    };
    // The cap applies to the length of the velocity, not to each axis: (600, 800) has length 1000
    // and is scaled by 0.64 to (384, 512). The last case, about 316 dots per second, is under the
    // cap and must pass unchanged.
    const Case cases[] = { { 120.0, 1000.0, 0.0, 640.0 }, { 120.0, 600.0, 800.0, 640.0 },
                           { 60.0, 300.0, 100.0, std::hypot(300.0, 100.0) } };
    for (const Case& c : cases)
    {
        TargetMotion m;
        m.prepare(48000.0);
        m.pushCommand(throwCommand(2, 9.0, 10.0, c.dotsX / dpo, c.dotsY / dpd));
        m.update(stopped(c.tempo), placed({ { 1.0f, 0.0f }, { 1.0f, 0.0f }, { 600.0f, -3.0f } }), 1);
        const MotionTarget& t = m.current.targets[2];
        ASSERT_TRUE(t.active);
        EXPECT_EQ(t.move, off);
        EXPECT_EQ(m.polarity[2], -1);
        // Commands give speed per second, but the state keeps it per beat. Multiplying by beats
        // per second turns it back, and the dots factors turn octaves and dB into dots.
        const double speed = std::hypot(t.vx * dpo, t.vy * dpd) * c.tempo / 60.0;
        EXPECT_NEAR(speed, c.expectedSpeed, 1e-9);
        // Comparing cross products tests that the two directions are parallel without dividing by
        // a component that may be zero, as in the first case.
        EXPECT_NEAR(t.vy * dpd * c.dotsX, t.vx * dpo * c.dotsY, 1e-9) << "the direction is kept";
        // At 60 BPM a beat lasts one second, so an uncapped speed is stored with the same numbers
        // as in the command.
        if (c.tempo == 60.0)
        {
            EXPECT_DOUBLE_EQ(t.vx, c.dotsX / dpo);
            EXPECT_DOUBLE_EQ(t.vy, c.dotsY / dpd);
        }
    }
}

TEST(TargetMotionUpdate, SetMoveStopFlipAndClearAll)
{
    {
        SCOPED_TRACE("set move on an unplaced inactive target does nothing");
        Running r(MotionState {});
        // An amount of 0 means that the target is not placed, so there is no position from which a
        // move could start.
        r.s.targets[2].amount = 0.0f;
        r.m.pushCommand(setMoveCommand(2, sweep));
        r.block();
        EXPECT_FALSE(r.m.current.targets[2].active);
        EXPECT_EQ(r.m.current.targets[2].move, off);
    }
    {
        SCOPED_TRACE("set move takes over a placed target where it stands");
        Running r(MotionState {});
        r.m.pushCommand(setMoveCommand(1, sweep, 9, -4)); // rate and depth clamp
        r.block();
        const MotionTarget& t = r.m.current.targets[1];
        ASSERT_TRUE(t.active);
        EXPECT_EQ(t.move, sweep);
        EXPECT_EQ(t.legacyRate, 7);
        EXPECT_EQ(t.legacyDepth, 0);
        EXPECT_EQ(r.m.polarity[1], -1);
        // Position is kept as log2 of the frequency and the size of the gain. The −6 dB sign lives
        // in the polarity, so y is +6.
        EXPECT_DOUBLE_EQ(t.x, std::log2(500.0));
        EXPECT_DOUBLE_EQ(t.y, 6.0);
        // A positive entry time means the target glides from where it stood onto the move's path
        // and does not jump there.
        EXPECT_GT(t.entryBeats, 0.0);
        // At motion time 0 it stands exactly where it stood.
        EXPECT_NEAR(r.m.sim.curX[1], std::log2(500.0), 1e-12);
        EXPECT_NEAR(r.m.sim.curY[1], 6.0, 1e-12);
    }
    {
        SCOPED_TRACE("set move on a knocked-out target only stores the move; stop revives it");
        MotionState s = oneTarget();
        // Bit i of the mask stands for target i, so 1 knocks out target 0.
        s.knockedOutMask = 1;
        Running r(s);
        r.m.pushCommand(setMoveCommand(0, pump));
        r.block();
        EXPECT_EQ(r.m.current.targets[0].move, pump);
        // A knocked-out target is not moving, so there is nothing to glide from and no entry is
        // set up.
        EXPECT_EQ(r.m.current.targets[0].entryBeats, 0.0);
        EXPECT_EQ(r.m.current.knockedOutMask, 1u);
        r.m.pushCommand(command(MotionCommand::stop, 0));
        r.block();
        EXPECT_EQ(r.m.current.knockedOutMask, 0u);
        // The stop does two things: it clears the knock-out bit and it gives the target back, so
        // that the motion no longer owns it.
        EXPECT_FALSE(r.m.current.targets[0].active);
    }
    {
        SCOPED_TRACE("flip turns only an owned target without a move");
        MotionState s = oneTarget();
        s.targets[1] = s.targets[0];
        s.targets[1].move = sweep;
        Running r(s);
        ASSERT_EQ(r.m.polarity[0], 1);
        // Four cases in one block: an owned target at rest, an owned one with a move, one the
        // motion does not own, and an index outside the four targets. The first alone may turn.
        for (int i : { 0, 1, 2, 7 })
            r.m.pushCommand(command(MotionCommand::flip, i));
        r.block();
        EXPECT_EQ(r.m.polarity[0], -1);
        EXPECT_FALSE(r.m.attacks(0));
        EXPECT_EQ(r.m.polarity[1], -1) << "from the placed target's dB when taken over";
        EXPECT_FALSE(r.m.attacks(1)) << "a moving target goes by its dB";
        EXPECT_EQ(r.m.polarity[2], 0);
    }
    {
        SCOPED_TRACE("clear all with any target index");
        MotionState s = oneTarget(sweep);
        s.targets[3] = s.targets[0];
        // 8 is bit 3, the knock-out of target 3.
        s.knockedOutMask = 8;
        Running r(s);
        // The index 9 names no target. For this command the index is not used, so it must not
        // cause the command to be rejected.
        r.m.pushCommand(command(MotionCommand::clearAll, 9));
        r.block();
        for (const MotionTarget& t : r.m.current.targets)
            EXPECT_FALSE(t.active);
        EXPECT_EQ(r.m.current.knockedOutMask, 0u);
    }
}

TEST(TargetMotionUpdate, OneBlockAppliesEveryQueuedCommandInPushOrder)
{
    TargetMotion m;
    m.prepare(48000.0);
    // The queue holds 63 commands, so i = 63 (target 3 at x = 12.3) is dropped. The last throw
    // kept for target 3 is i = 59, and for targets 0 to 2 it is i = 60 to 62.
    for (int i = 0; i < 64; ++i) // the 64th does not fit
        m.pushCommand(throwCommand(i % 4, 6.0 + 0.1 * i, 10.0, 0.0, 0.0));
    m.update(stopped(), placed({ { 1.0f, 3.0f }, { 1.0f, 3.0f }, { 1.0f, 3.0f }, { 1.0f, 3.0f } }), 1);
    const double lastX[4] = { 6.0 + 6.0, 6.0 + 6.1, 6.0 + 6.2, 6.0 + 5.9 };
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(m.current.targets[i].x, lastX[i]) << i;
    MotionCommand rest;
    // The single update must leave the queue empty; a leftover command would take effect a block
    // late.
    EXPECT_FALSE(m.commands.pop(rest));
}

TEST(TargetMotionUpdate, HomeChangesMoveOnlyTargetsAtRest)
{
    Running r(MotionState {});
    TargetMotion& m = r.m;
    m.pushCommand(throwCommand(0, 9.0, 12.0, 200.0 / dpo, 0.0));
    r.block(0); // Sticky
    m.homes[0].store(7.0, 20.0, -1);
    m.advanceClock(480);
    r.block(0);
    EXPECT_NE(m.current.targets[0].x, 7.0) << "a target in flight keeps flying";
    // The new home counts as seen even though it was not applied, so it is not kept waiting for
    // the target to land. That is why the same home is stored again below once the target rests.
    EXPECT_EQ(m.homeSeen[0], 1);
    // Steps of 480 samples are 10 ms, so the target gets at most 4 s to stop; the assertion after
    // the loop fails if it has not.
    for (int i = 0; i < 400 && m.sim.vx[0] != 0.0; ++i)
    {
        m.advanceClock(480);
        r.block(0);
    }
    ASSERT_EQ(m.sim.vx[0], 0.0);
    m.homes[0].store(7.0, 20.0, -1);
    r.block(0);
    EXPECT_EQ(m.current.targets[0].x, 7.0);
    EXPECT_EQ(m.current.targets[0].y, 20.0);
    // A home also carries a polarity, which the target takes along with the position.
    EXPECT_EQ(m.polarity[0], -1);
}

TEST(TargetMotionUpdate, LiveMoveChangesRebaseWithoutAJump)
{
    Running r(oneTarget(sweep, 0.5));
    TargetMotion& m = r.m;
    m.setLiveMove(0, 0.5, 0.4, 4.0, true); // the same as the record: nothing changes
    runBlock(m, 300, r.s);
    r.block();
    EXPECT_EQ(m.current.originBeat, 0.0);
    // Moves on from the earlier block so that the target stands somewhere along its path when the
    // settings change.
    m.advanceClock(4000);
    runBlock(m, 1, r.s);
    const double before = m.points[0].x;
    m.setLiveMove(0, 0.9, 1.5, 2.0, false);
    r.block();
    const MotionTarget& t = m.current.targets[0];
    EXPECT_EQ(t.depth, 0.9);
    EXPECT_EQ(t.rateHz, 1.5);
    EXPECT_FALSE(t.sync);
    // New move settings apply from now on, so motion time restarts at the current beat. Evaluating
    // the old motion time with the new rate would put the target elsewhere on its path.
    EXPECT_EQ(m.current.originBeat, m.songBeat);
    EXPECT_GT(t.entryBeats, 0.0);
    EXPECT_NEAR(m.sim.curX[0], before, 1e-12) << "the glide starts where the target stood";
    // The new free-rate move starts from the old synced phase at the origin.
    EXPECT_NEAR(t.phase, (m.current.originBeat - m.current.syncAnchorBeat) / 4.0, 1e-12);
    // Settings of a target without a move are not taken.
    m.setLiveMove(1, 0.2, 1.0, 1.0, true);
    r.block();
    EXPECT_FALSE(m.current.targets[1].active);
}

TEST(TargetMotionUpdate, RemovingAKnockedOutTargetClearsItsKnockOut)
{
    MotionState s = oneTarget();
    s.knockedOutMask = 1;
    Running r(s);
    EXPECT_EQ(r.m.current.knockedOutMask, 1u);
    // Target 0 is knocked out at this point. Taking its placement away must clear the bit too, or
    // a target placed there later would start out knocked out.
    r.s.targets[0].amount = 0.0f;
    r.block();
    EXPECT_EQ(r.m.current.knockedOutMask, 0u);
    EXPECT_FALSE(r.m.current.targets[0].active);
}

TEST(TargetMotionUpdate, PrepareResetsOnlyOnceAndIgnoresBadRatesAndTempos)
{
    TargetMotion m;
    EXPECT_EQ(m.kickDetector.holdOffLength, 3000);
    m.prepare(44100.0);
    // 3087 samples are 70 ms at 44.1 kHz; until the first prepare the length is the fixed 3000.
    EXPECT_EQ(m.kickDetector.holdOffLength, 3087);
    m.advanceClock(44100);
    m.prepare(96000.0);
    EXPECT_EQ(m.sampleRate, 96000.0);
    EXPECT_GT(m.songBeat, 0.0) << "only the first prepare resets the clock";
    // Neither a NaN nor a negative rate may replace the 96 kHz already in use.
    m.prepare(std::nan(""));
    m.prepare(-1.0);
    EXPECT_EQ(m.sampleRate, 96000.0);
    // A tempo must lie strictly between 1 and 2000 BPM: both limits are refused themselves, and
    // NaN as well. A refused tempo gives 120, while 1999 below is accepted.
    for (double tempo : { 0.5, 1.0, 2000.0, std::nan("") })
    {
        m.update(stopped(tempo), EngineSettings {}, 1);
        EXPECT_EQ(m.hostTempo, 120.0);
    }
    // The friction index 9 is limited to 2, the highest setting.
    m.update(stopped(1999.0), EngineSettings {}, 9);
    EXPECT_EQ(m.hostTempo, 1999.0);
    EXPECT_EQ(m.friction, 2);
    HostTransport nonsense = playingAt(std::nan(""));
    m.update(nonsense, EngineSettings {}, 1);
    EXPECT_FALSE(m.songLockPlaying) << "a song position that is not a number does not play";
}

TEST(TargetMotionOutputs, PublishWhatTheFieldDraws)
{
    TargetMotion m;
    // The outputs must hold drawable values before the first prepare or block, because a reader
    // may look at them that early.
    EXPECT_EQ(m.outputs.focusHz[3].load(), 1000.0f);
    EXPECT_EQ(m.outputs.legacyRate[0].load(), 4);
    EXPECT_EQ(m.outputs.legacyDepth[0].load(), 1);
    EXPECT_EQ(m.outputs.hitStrength[7].load(), 1.0f);

    m.prepare(48000.0);
    EngineSettings s = placed({ { 300.0f, 9.0f }, { 2000.0f, -6.0f }, { 5000.0f, 15.0f } });
    runBlock(m, 256, s);
    // The motion does not own the targets yet. Their placed frequencies and gains are published
    // all the same, so the field can draw them.
    EXPECT_EQ(m.outputs.flags[0].load(), 0u);
    EXPECT_EQ(m.outputs.focusHz[1].load(), 2000.0f);
    EXPECT_EQ(m.outputs.gainDb[1].load(), -6.0f);
    EXPECT_DOUBLE_EQ(m.outputs.baseX[1].load(), std::log2(2000.0));

    m.pushCommand(throwCommand(0, std::log2(300.0), 9.0, 3.0, 0.0));
    m.pushCommand(setMoveCommand(1, pump));
    // Commands are taken by update, so it has to run before the block whose results are read
    // below.
    m.update(stopped(), s, 1);
    runBlock(m, 256, s);
    // The flags are bits: 1 for owned, 2 for moving and 4 for flying. The thrown target has 1 + 2
    // + 4 = 7; the one with a pump move is not in free flight and has 1 + 2 = 3.
    EXPECT_EQ(m.outputs.flags[0].load(), 7u) << "owned, moving, flying";
    EXPECT_EQ(m.outputs.flags[1].load(), 3u) << "owned and moving";
    EXPECT_EQ(m.outputs.flags[2].load(), 0u);
    EXPECT_EQ(m.outputs.move[1].load(), pump);
    // The pump works on the size of the gain, so a target placed at −6 dB must stay a cut while it
    // moves.
    EXPECT_LT(m.outputs.gainDb[1].load(), 0.0f);
    EXPECT_EQ(m.outputs.focusHz[0].load(), m.points[0].focusHz);
    EXPECT_EQ(m.outputs.baseX[0].load(), m.sim.x[0]);
    EXPECT_EQ(m.outputs.songBeat.load(), m.songBeat);
}

TEST(TargetMotionCopy, PuttingBackASavedEngineReplaysTheSameMotionWithoutAllocating)
{
    TargetMotion m;
    m.prepare(48000.0);
    const EngineSettings s = placed({ { 256.0f, 12.0f }, { 1024.0f, -9.0f }, { 3000.0f, 20.0f } });
    m.songLock = false;
    m.pushCommand(throwCommand(0, 8.0, 12.0, 150.0 / dpo, 40.0 / dpd));
    m.pushCommand(throwCommand(1, 10.0, 9.0, -120.0 / dpo, 10.0 / dpd));
    m.pushCommand(setMoveCommand(2, wander, 2, 2));
    // Runs the given number of blocks and records the points after each one, so two runs can be
    // compared value by value.
    auto play = [&](int blocks) {
        std::vector<MotionEnginePoint> trace;
        for (int b = 0; b < blocks; ++b)
        {
            m.update(stopped(), s, 1);
            runBlock(m, 512, s);
            trace.insert(trace.end(), m.points.begin(), m.points.end());
        }
        return trace;
    };
    // 300 blocks of 512 samples are 3.2 s, or 6.4 beats at 120 BPM. The copy is then taken from an
    // engine with a history of checkpoints and not from one at its start.
    play(300); // past several checkpoints
    ASSERT_GT(m.checkpointCount, 1);

    // Constructed outside the counted scopes, so its own set-up is not charged to copyTo.
    TargetMotion::EngineCopy saved;
    EXPECT_FALSE(saved.valid);
    m.copyFrom(saved); // an invalid copy changes nothing
    {
        testsupport::AllocationScope count;
        m.copyTo(saved);
        EXPECT_EQ(count.count(), 0);
    }
    ASSERT_TRUE(saved.valid);
    const auto first = play(200);
    {
        testsupport::AllocationScope count;
        m.copyFrom(saved);
        EXPECT_EQ(count.count(), 0);
    }
    // The outputs must match the restored points at once, before another block runs, or the field
    // would show the abandoned position in the meantime.
    EXPECT_EQ(m.outputs.focusHz[0].load(), m.points[0].focusHz) << "republished";
    const auto second = play(200);
    ASSERT_EQ(first.size(), second.size());
    for (std::size_t i = 0; i < first.size(); ++i)
    {
        // Exact equality is required: motion is worked out step by step, so even a tiny difference
        // in the restored state could grow in later steps. The wander move must repeat as well.
        ASSERT_EQ(first[i].x, second[i].x) << i;
        ASSERT_EQ(first[i].engineDb, second[i].engineDb) << i;
    }
}

TEST(TargetMotionUpdate, TheAudioThreadOperationsAllocateNothing)
{
    TargetMotion m;
    m.prepare(48000.0);
    const EngineSettings s = placed({ { 256.0f, 12.0f }, { 1024.0f, -9.0f }, { 3000.0f, 20.0f } });
    // Writing and parsing text may allocate, so it happens before counting starts. The first
    // update inside the counted scope still has to take the loaded state over without allocating.
    m.loadStateText(oneTarget(kick, 0.5).write());
    std::vector<float> input(512, 0.25f);
    testsupport::AllocationScope count;
    m.pushCommand(throwCommand(1, 10.0, 9.0, -120.0 / dpo, 10.0 / dpd));
    m.pushCommand(setMoveCommand(2, wander, 2, 2));
    m.setLiveMove(0, 0.7, 1.0, 2.0, true);
    for (int b = 0; b < 400; ++b)
    {
        // The position is in beats: samples / 48000 gives seconds, and 120 BPM is two beats per
        // second. The friction changes from block to block, so the path that re-anchors the motion
        // is counted too.
        m.update(playingAt(b * 512 * 2.0 / 48000.0), s, b % 3);
        m.advanceTo(m.stepAtSample(256), true);
        m.computeTargetsAtStep(m.sim.step, s);
        m.detectJumps(s, m.sampleCounter);
        m.prepareKickDecay(input.data(), input.data(), 512);
        EngineSettings copy = s;
        m.glideTargets(copy, s, 0.5);
        m.advanceClock(512);
        m.publishMoving();
        m.publishTiming();
    }
    EXPECT_EQ(count.count(), 0);
    // Guards the result above: the loop must have simulated far enough to store a checkpoint, so
    // that this work is covered by the count.
    EXPECT_GT(m.checkpointCount, 0);
}
