// The step simulation: flight with friction, walls, collisions and knock-outs, checkpoints and
// seeking, the step budget, and motion as a pure function of the state and the song position.
#include "motion/MotionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace motiontest;

namespace {

// Horizontal positions are log2 of the frequency, so a throw starting at x1k (about 9.966) starts
// exactly where the 1000 Hz target is placed.
const double x1k = std::log2(1000.0);

/// An engine with the given throws applied at song position 0, song lock on and playing.
struct Thrown
{
    TargetMotion m;
    EngineSettings s;

    // The commands and the collision mode go in before the single update, so the throws take
    // effect at step 0 and the first simulated step already runs with them. The settings are kept
    // in s because later updates in the tests must pass the same ones.
    Thrown(const EngineSettings& settings, std::initializer_list<MotionCommand> throws, int friction, int collide = 1)
        : s(settings)
    {
        m.prepare(48000.0);
        m.collide = collide;
        for (const MotionCommand& c : throws)
            m.pushCommand(c);
        m.update(playingAt(0.0), s, friction);
    }
};

} // namespace

TEST(MotionSimulation, ForeverBouncesBetweenTheWallsAtTheThrowSpeed)
{
    // The throw is given in octaves per second, while sim.vx holds octaves per beat. At 120 beats
    // per minute, 400 dots per second is about 17.5 octaves per second, so 8.7 per beat.
    Thrown t(placed({ { 1000.0f, 12.0f } }), { throwCommand(0, x1k, 12.0, 400.0 / dpo, 0.0) }, 2);
    TargetMotion& m = t.m;
    ASSERT_TRUE(m.current.targets[0].active);
    EXPECT_NEAR(speedDotsPerSecond(m, 0), 400.0, 1e-9);
    const double speed = std::fabs(m.sim.vx[0]);
    int reversals = 0;
    double lowest = 1e9;
    double highest = -1e9;
    // The run covers 40 beats of 128 steps. At 8.7 octaves per beat over a width of 8.2, that is
    // about 42 crossings, which leaves slack above the 30 reversals asked for below.
    for (std::int64_t n = 1; n <= 128 * 40; ++n)
    {
        // A negative product of the velocities before and after a step means that the sign flipped
        // within it, which counts one reversal.
        const double before = m.sim.vx[0];
        m.advanceTo(n, false);
        ASSERT_EQ(std::fabs(m.sim.vx[0]), speed) << "restitution 1 and no friction keep the speed exactly";
        ASSERT_EQ(m.sim.vy[0], 0.0);
        if (before * m.sim.vx[0] < 0.0)
            ++reversals;
        lowest = std::min(lowest, m.sim.x[0]);
        highest = std::max(highest, m.sim.x[0]);
    }
    EXPECT_GE(reversals, 30); // 8.2 octaves at 8.7 octaves per beat
    // Exact equality needs a step that would cross a wall to leave the target on the wall itself.
    // If the overshoot were folded back instead, the extremes would fall short of the limits.
    EXPECT_EQ(lowest, MotionField::minX);
    EXPECT_EQ(highest, MotionField::maxX);
    EXPECT_EQ(m.sim.step, 128 * 40);
}

TEST(MotionSimulation, StickyComesToRestBelowOneAndAHalfDotsPerSecondThenJumps)
{
    // 1000 dots per second is capped to 640.
    Thrown t(placed({ { 100.0f, 12.0f } }), { throwCommand(0, std::log2(100.0), 15.0, 1000.0 / dpo, 0.0) }, 0);
    TargetMotion& m = t.m;
    EXPECT_NEAR(speedDotsPerSecond(m, 0), 640.0, 1e-9);
    std::int64_t restStep = -1;
    // The loop ends at the first step with zero speed. If the target never stops within 20 beats,
    // restStep stays -1 and the assertion after the loop fails.
    for (std::int64_t n = 1; n <= 128 * 20 && restStep < 0; ++n)
    {
        m.advanceTo(n, false);
        const double v = speedDotsPerSecond(m, 0);
        if (v == 0.0)
            restStep = n;
        else
            ASSERT_GE(v, 1.5) << "a moving target is never slower than 1.5 dots per second";
    }
    ASSERT_GT(restStep, 0);
    EXPECT_EQ(m.sim.vy[0], 0.0);
    const std::int64_t runs = m.stepsRun;
    // A thousand beats are 128000 steps. The step counter must move by that much while stepsRun
    // stands still, so the jump costs nothing from the step budget either.
    m.advanceTo(restStep + 128 * 1000, false);
    EXPECT_EQ(m.stepsRun, runs) << "at rest the simulation jumps without running steps";
    EXPECT_EQ(m.sim.step, restStep + 128 * 1000);
    EXPECT_FALSE(m.budgetExhausted);
}

TEST(MotionSimulation, SeekBackRestoresTheCheckpointAndReplaysToTheSameMotion)
{
    Thrown t(placed({ { 1000.0f, 12.0f } }), { throwCommand(0, x1k, 12.0, 300.0 / dpo, 95.0 / dpd) }, 2);
    TargetMotion& m = t.m;
    m.advanceTo(5000, false);
    EXPECT_EQ(m.checkpointCount, 10); // steps 0, 512, ..., 4608
    // Checkpoints are 512 steps apart, so index 2 holds step 1024. It is the last one at or before
    // step 1100, the seek target below.
    EXPECT_EQ(m.checkpoint(2).step, 1024);
    const std::int64_t runs = m.stepsRun;
    m.advanceTo(1100, false);
    // Restoring step 1024 leaves 1100 - 1024 = 76 steps to replay. A count of 1100 here would mean
    // that the seek had started over from step 0.
    EXPECT_EQ(m.stepsRun - runs, 76);
    EXPECT_EQ(m.sim.step, 1100);

    // A second engine given the same state runs straight to step 1100 and agrees exactly.
    TargetMotion fresh;
    fresh.prepare(48000.0);
    // The text carries the thrown state but none of the simulation's progress or checkpoints, so
    // this engine has to run all 1100 steps itself.
    fresh.loadStateText(m.current.write());
    fresh.update(playingAt(0.0), t.s, 2);
    fresh.advanceTo(1100, false);
    EXPECT_EQ(fresh.stepsRun, 1100);
    for (std::size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(fresh.sim.x[i], m.sim.x[i]);
        EXPECT_EQ(fresh.sim.y[i], m.sim.y[i]);
        EXPECT_EQ(fresh.sim.vx[i], m.sim.vx[i]);
        EXPECT_EQ(fresh.sim.curY[i], m.sim.curY[i]);
    }

    // Back before the first checkpoint's successor and to step 0: replays from the start.
    m.advanceTo(300, false);
    EXPECT_EQ(m.sim.step, 300);
    // A position before the origin is held at step 0, where the base must be exactly the thrown
    // start and not a value that was moved and moved back.
    m.advanceTo(-50, false);
    EXPECT_EQ(m.sim.step, 0);
    EXPECT_EQ(m.sim.x[0], x1k);
}

TEST(MotionSimulation, OnlyTheBaseIsReflectedWhenItMovesTowardTheWall)
{
    // An entry glide carries the target past the left edge. Moving away from the edge, its base
    // is neither reflected nor moved; moving toward it, the velocity turns.
    for (const double vx : { 0.5, -0.5 })
    {
        MotionState s;
        s.reanchorPending = false;
        s.friction = 2;
        s.targets[0].active = true;
        s.targets[0].x = 8.0;
        s.targets[0].y = 12.0;
        s.targets[0].vx = vx;
        // The shown position is the base plus the glide offset: 8 - 5 = 3, left of minX at about
        // 5.32. That is why curX lands on the edge while the base is well inside the field.
        s.targets[0].entryX = -5.0;
        s.targets[0].entryBeats = 4.0;
        TargetMotion m;
        m.prepare(48000.0);
        m.loadStateText(s.write());
        m.update(playingAt(0.0), placed({ { 1000.0f, 12.0f } }), 2);
        m.advanceTo(1, false);
        EXPECT_EQ(m.sim.curX[0], MotionField::minX);
        // The base still takes this step with its old velocity, also when that velocity is turned.
        // For -0.5 it goes to 8 - 1/256, and the turned velocity acts from the next step on.
        EXPECT_EQ(m.sim.x[0], 8.0 + vx / 128.0);
        EXPECT_EQ(m.sim.vx[0], 0.5) << "vx " << vx;
    }
}

namespace {

/// Two targets on one line, 2 octaves apart, flying toward each other.
struct Pair
{
    // The targets start at 8 and 10 octaves (256 and 1024 Hz), far from the walls at about 5.32
    // and 13.55. Friction 2 keeps their speed constant until they meet.
    Thrown t;
    Pair(double dps0, double dps1, int collide, float dB0 = 12.0f, float dB1 = 12.0f, std::uint32_t held = 0)
        : t(placed({ { 256.0f, dB0 }, { 1024.0f, dB1 } }),
            { throwCommand(0, 8.0, 12.0, dps0 / dpo, 0.0), throwCommand(1, 10.0, 12.0, -dps1 / dpo, 0.0) }, 2, collide)
    {
        if (held != 0)
        {
            // The mask is set after the constructor of Thrown has applied the throws, and a second
            // update at the same position passes it on. Bit i stands for target i.
            t.m.heldMask = held;
            t.m.update(playingAt(0.0), t.s, 2);
        }
    }

    /// Runs until the first step in which the two touch; returns false when they never do.
    bool runToContact(std::int64_t limit = 128 * 20)
    {
        // Contact is recognised by a change of either horizontal velocity. This works only without
        // friction and before a wall is reached, since both would change a velocity too. The limit
        // is an absolute step, not a number of steps to run.
        TargetMotion& m = t.m;
        const double v0 = m.sim.vx[0];
        const double v1 = m.sim.vx[1];
        while (m.sim.step < limit)
        {
            m.advanceTo(m.sim.step + 1, true);
            if (m.sim.vx[0] != v0 || m.sim.vx[1] != v1)
                return true;
        }
        return false;
    }
};

} // namespace

TEST(MotionSimulation, CollisionsBounceCountAndExplodeAsTheModeSays)
{
    struct Case
    {
        const char* name;
        double dps;       ///< each target's speed
        int collide;
        bool counted;
        bool exploded;
    };
    // In the slow case the gap of 2 octaves is about 45.8 dots, closed at 5 dots per second in 9.2
    // seconds or 18.3 beats. That just fits the 20 beats runToContact allows, so a slower case
    // would need a higher limit.
    const Case cases[] = {
        { "bounce", 100.0, 1, true, false },
        { "explode", 100.0, 2, true, true },
        { "explode slowly: 5 dots per second closing", 2.5, 2, false, false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Pair p(c.dps, c.dps, c.collide);
        TargetMotion& m = p.t.m;
        ASSERT_TRUE(p.runToContact());
        // Equal movability, restitution 1: the velocities are exchanged.
        EXPECT_LT(m.sim.vx[0], 0.0);
        EXPECT_GT(m.sim.vx[1], 0.0);
        EXPECT_NEAR(m.sim.vx[0], -c.dps / dpo / 2.0, 1e-9);
        EXPECT_EQ(m.outputs.hitCount.load(), c.counted ? 1u : 0u);
        EXPECT_EQ(m.outputs.boomCount.load(), c.exploded ? 1u : 0u);
        // Hit times and knock-outs are kept in beats, and 128 steps make one beat. The division is
        // exact in a double, so lastHit can be compared with EXPECT_EQ.
        const double now = static_cast<double>(m.sim.step) / 128.0;
        EXPECT_EQ(m.knockedOutBy(0, now), c.exploded);
        EXPECT_EQ(m.knockedOutBy(1, now), c.exploded);
        if (c.counted)
        {
            EXPECT_EQ(m.sim.lastHit[0], now);
            EXPECT_EQ(m.sim.lastHit[1], now);
            // 200 dots per second closing: 9 · (200/300)^0.6 dB.
            EXPECT_NEAR(m.sim.hitIntensity[0], 9.0 * std::pow(200.0 / 300.0, 0.6), 1e-6);
            // The published strength is the same curve without the factor 9: (200/300)^0.6 is
            // about 0.784, which gives 7.06 dB of intensity.
            EXPECT_NEAR(m.outputs.hitStrength[0].load(), std::pow(200.0 / 300.0, 0.6), 1e-6);
            // Equal speeds from 8 and 10 octaves meet around 9, and the tolerance leaves room for
            // the size of the contact distance.
            EXPECT_NEAR(m.outputs.hitX[0].load(), 9.0, 0.8);
            EXPECT_NEAR(m.outputs.hitY[0].load(), 12.0, 1e-5);
        }
        if (c.exploded)
        {
            // Knocked out, they keep their places and meet no more.
            const double x0 = m.sim.curX[0];
            m.advanceTo(m.sim.step + 256, true);
            EXPECT_EQ(m.sim.curX[0], x0);
            EXPECT_EQ(m.outputs.hitCount.load(), 1u);
            m.publishMoving();
            EXPECT_EQ(m.outputs.knockedOut.load(), 3u);
        }
    }
}

TEST(MotionSimulation, ASecondContactWithinAnEighthBeatPushesButDoesNotCount)
{
    Pair p(100.0, 100.0, 1);
    TargetMotion& m = p.t.m;
    ASSERT_TRUE(p.runToContact());
    ASSERT_EQ(m.outputs.hitCount.load(), 1u);
    const double firstHit = m.sim.lastHit[0];
    // Send them straight back into each other.
    m.sim.vx[0] = -m.sim.vx[0];
    m.sim.vx[1] = -m.sim.vx[1];
    // Eight steps are 1/16 beat, so this second contact falls inside the eighth of a beat in which
    // a further hit is not counted.
    ASSERT_TRUE(p.runToContact(m.sim.step + 8));
    EXPECT_LT(m.sim.vx[0], 0.0) << "the impulse still acts";
    EXPECT_EQ(m.outputs.hitCount.load(), 1u);
    EXPECT_EQ(m.sim.lastHit[0], firstHit);
}

TEST(MotionSimulation, AnAttackerPushesADefenderAndNotTheOtherWay)
{
    {
        SCOPED_TRACE("held attacker at rest, flying defender");
        // Both throws are at height 12. The sign of the dB setting makes target 0 the attacker and
        // target 1 the defender, and mask 1 holds target 0.
        Pair p(0.0, 100.0, 1, 12.0f, -12.0f, 1u);
        TargetMotion& m = p.t.m;
        const double x = m.sim.x[0];
        ASSERT_TRUE(p.runToContact());
        EXPECT_GT(m.sim.vx[1], 0.0);
        EXPECT_EQ(m.sim.vx[0], 0.0);
        EXPECT_EQ(m.sim.x[0], x);
    }
    {
        SCOPED_TRACE("flying attacker, defender at rest");
        Pair p(100.0, 0.0, 1, 12.0f, -12.0f);
        TargetMotion& m = p.t.m;
        const double x = m.sim.x[1];
        ASSERT_TRUE(p.runToContact());
        EXPECT_LT(m.sim.vx[0], 0.0);
        EXPECT_EQ(m.sim.vx[1], 0.0);
        EXPECT_EQ(m.sim.x[1], x);
    }
    {
        SCOPED_TRACE("both held: no one moves, no division by zero");
        Pair p(100.0, 100.0, 1, 12.0f, 12.0f, 3u);
        TargetMotion& m = p.t.m;
        // Thrown freely, the two would close 100 dots per beat and cross their gap of 45.8 dots in
        // under half a beat, so two beats give ample time for a wrong hit to show.
        m.advanceTo(128 * 2, true);
        EXPECT_GT(m.sim.vx[0], 0.0);
        EXPECT_TRUE(std::isfinite(m.sim.x[0]) && std::isfinite(m.sim.x[1]));
        EXPECT_EQ(m.outputs.hitCount.load(), 0u);
    }
}

TEST(MotionSimulation, TheStepBudgetSpreadsACatchUpOverBlocks)
{
    Thrown t(placed({ { 1000.0f, 12.0f } }), { throwCommand(0, x1k, 12.0, 200.0 / dpo, 50.0 / dpd) }, 2);
    TargetMotion& m = t.m;
    m.stepBudget = 576;
    // The budget of 576 steps splits the 1280 steps to beat 10 into 576, 576 and 128, so three
    // updates at the same position are needed. budgetExhausted stays set until the last one.
    m.update(playingAt(10.0), t.s, 2); // step 1280
    EXPECT_TRUE(m.budgetExhausted);
    EXPECT_EQ(m.sim.step, 576);
    const auto pieces = runBlock(m, 64, t.s);
    EXPECT_EQ(m.lastEngineStep, 576) << "the loop plays the step that was reached";
    EXPECT_EQ(pieces.front().settings.targets[0].focus, m.points[0].focusHz);
    m.update(playingAt(10.0), t.s, 2);
    EXPECT_EQ(m.sim.step, 1152);
    m.update(playingAt(10.0), t.s, 2);
    EXPECT_EQ(m.sim.step, 1280);
    EXPECT_FALSE(m.budgetExhausted);
}

TEST(MotionSimulation, OfflineCatchUpIsBoundedPerBlock)
{
    Thrown t(placed({ { 1000.0f, 12.0f } }), { throwCommand(0, x1k, 12.0, 200.0 / dpo, 50.0 / dpd) }, 2);
    TargetMotion& m = t.m;
    m.stepBudget = 0; // offline: no budget of the processor's
    // A million beats are 128 million steps. A budget of 0 still stops at unlimitedBudgetSteps, so
    // one update cannot run without end.
    m.update(playingAt(1.0e6), t.s, 2);
    EXPECT_TRUE(m.budgetExhausted);
    EXPECT_EQ(m.sim.step, TargetMotion::unlimitedBudgetSteps);
    EXPECT_EQ(m.checkpointCount, TargetMotion::maxCheckpoints);
}

TEST(MotionSimulation, MotionDependsOnTheSongPositionNotOnTheBlocks)
{
    // Two colliding targets and a swept third, played through blocks of different sizes.
    const EngineSettings s = placed({ { 256.0f, 12.0f }, { 1024.0f, -9.0f }, { 3000.0f, 20.0f } });
    auto makeEngine = [&](TargetMotion& m) {
        m.prepare(48000.0);
        m.pushCommand(throwCommand(0, 8.0, 12.0, 150.0 / dpo, 40.0 / dpd));
        m.pushCommand(throwCommand(1, 10.0, 9.0, -120.0 / dpo, 10.0 / dpd));
        m.pushCommand(setMoveCommand(2, 1, 2, 2));
        m.update(playingAt(0.0), s, 1);
    };
    TargetMotion a;
    TargetMotion b;
    makeEngine(a);
    makeEngine(b);
    // One beat is 24000 frames. A block of 64 frames covers about a third of a step and a block of
    // 1000 about 5.3 steps, so the engines see both blocks without a new step and blocks with
    // several.
    auto play = [&](TargetMotion& m, int block, double toBeat) {
        double beat = m.songBeat;
        while (beat < toBeat)
        {
            m.update(playingAt(beat), s, 1);
            runBlock(m, block, s);
            beat += block * (2.0 / 48000.0);
        }
    };
    // Six beats are step 768, beyond step 700. The comparison below therefore comes after a seek
    // back in both engines.
    play(a, 64, 6.0);
    play(b, 1000, 6.0);
    const std::int64_t step = 700;
    a.advanceTo(step, false);
    b.advanceTo(step, false);
    for (std::size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(a.sim.curX[i], b.sim.curX[i]) << i;
        EXPECT_EQ(a.sim.curY[i], b.sim.curY[i]) << i;
    }
    // The same song position twice gives the same positions, after a seek back too.
    a.computeTargetsAtStep(step, s);
    // This is a copy, because a.points is overwritten while the engine plays on to beat 20.
    const std::array<MotionEnginePoint, 4> first = a.points;
    play(a, 256, 20.0);
    // Step 700 is beat 5.46875, which a double holds exactly, so the update lands on step 700 and
    // not on its neighbour.
    a.update(playingAt(static_cast<double>(step) / 128.0), s, 1);
    EXPECT_EQ(a.sim.step, step);
    a.computeTargetsAtStep(step, s);
    for (std::size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(a.points[i].x, first[i].x) << i;
        EXPECT_EQ(a.points[i].y, first[i].y) << i;
        EXPECT_EQ(a.points[i].engineDb, first[i].engineDb) << i;
    }
}
