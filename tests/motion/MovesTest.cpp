// The periodic moves: phase rates, depth to amount, centring inside the field, the WANDER noise
// path, and the entry glide onto a move.
#include "motion/TargetMotion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// These numbers are what `MotionTarget::move` holds, and the first test loops from 0 to 4 over
// them, so a new move needs that bound raised as well.
enum { off = 0, sweep = 1, pump = 2, wander = 3, kick = 4 };

// The base (9 octaves, 15 dB) leaves room on both axes for ordinary depths, so centring does not
// shift it. `x` is log2 of the frequency, 9.0 being 512 Hz. A negative `depth` selects the legacy
// rate and depth fields instead of `noteBeats` and `depth`.
MotionTarget moving(int move, double depth, double x = 9.0, double y = 15.0)
{
    MotionTarget t;
    t.active = true;
    t.x = x;
    t.y = y;
    t.move = move;
    t.depth = depth;
    t.sync = true;
    t.noteBeats = 4.0; // with the anchor at 0: phase 0.25 at beat 1, 0.75 at beat 3
    return t;
}

/// Half the swing between the phases 0.25 and 0.75 (sin = 1 and −1), free of any centring.
MotionOffset swing(const MotionState& s, const MotionTarget& t)
{
    // With centre c and amount A the two offsets are c + A and c − A, so half their difference is
    // A wherever the centre was put. This needs a cycle of 4 beats anchored at 0.
    const MotionOffset up = TargetMotion::moveOffset(s, t, 0, 1.0);
    const MotionOffset down = TargetMotion::moveOffset(s, t, 0, 3.0);
    return { (up.dx - down.dx) / 2.0, (up.dy - down.dy) / 2.0 };
}

} // namespace

TEST(Moves, OffOrInactiveTargetsStayOnTheirBase)
{
    MotionState s;
    for (int move = 0; move <= 4; ++move)
    {
        MotionTarget t = moving(move, 0.7);
        t.active = false;
        MotionTarget o = moving(off, 0.7);
        for (double beat : { -3.0, 0.0, 0.3, 17.0, 1e6 })
        {
            const MotionOffset a = TargetMotion::moveOffset(s, t, 1, beat);
            const MotionOffset b = TargetMotion::moveOffset(s, o, 1, beat);
            EXPECT_EQ(a.dx, 0.0);
            EXPECT_EQ(a.dy, 0.0);
            EXPECT_EQ(b.dx, 0.0);
            EXPECT_EQ(b.dy, 0.0);
        }
    }
    // At beat 0 an active target would show its full entry offset of 1 octave here, so a zero
    // result proves that the inactive check covers the glide too.
    s.targets[2] = moving(sweep, 1.0);
    s.targets[2].active = false;
    s.targets[2].entryX = 1.0;
    s.targets[2].entryBeats = 4.0;
    EXPECT_EQ(TargetMotion::positionAt(s, 2, 0.0).dx, 0.0) << "no entry glide for an inactive target";
    EXPECT_EQ(TargetMotion::positionAt(s, 4, 0.0).dx, 0.0);
    // The index has to be checked before `targets` is read: −1 gives a zero offset.
    EXPECT_EQ(TargetMotion::positionAt(s, -1, 0.0).dy, 0.0);
}

TEST(Moves, PhaseAdvancesAtTheMovesRate)
{
    MotionState s;
    s.tempoBpm = 120.0;
    // Origin and anchor differ so that a phase counted from the wrong one gives a wrong number.
    s.originBeat = 10.0;
    s.syncAnchorBeat = 2.0;

    MotionTarget free = moving(sweep, 0.5);
    free.sync = false;
    free.rateHz = 0.4;
    free.phase = 0.3;
    EXPECT_DOUBLE_EQ(TargetMotion::movePhase(s, free, 10.0), 0.3) << "free moves carry their phase at the origin";
    // One beat at 120 BPM is 0.5 s, and 0.4 Hz · 0.5 s = 0.2 cycles.
    EXPECT_NEAR(TargetMotion::movePhase(s, free, 11.0) - TargetMotion::movePhase(s, free, 10.0), 0.2, 1e-15);

    MotionTarget synced = moving(sweep, 0.5);
    EXPECT_EQ(TargetMotion::movePhase(s, synced, 2.0), 0.0) << "synced moves count from the anchor";
    EXPECT_EQ(TargetMotion::movePhase(s, synced, 3.0), 0.25);

    // The negative depth makes the legacy rate win although `sync` and `noteBeats` are set: (5 −
    // 2) / 1 = 3 cycles, where 4 beats would give 0.75. The phase is not wrapped to 0 .. 1.
    MotionTarget legacy = moving(sweep, -1.0);
    legacy.legacyRate = 2; // 1 beat
    EXPECT_EQ(TargetMotion::movePhase(s, legacy, 5.0), 3.0);
    legacy.legacyRate = 7; // one cycle per 2.5 s: 5 beats at 120 BPM
    EXPECT_EQ(TargetMotion::movePhase(s, legacy, 7.0), 1.0);
}

TEST(Moves, DepthTurnsIntoTheMovesAmount)
{
    struct Case { int move; double depth; int legacyDepth; double amount; };
    // Half the field's width less one dot: the widest swing that still fits, which caps depth 3
    // instead of letting it reach 6 octaves.
    const double sweepLimit = (MotionField::maxX - MotionField::minX) / 2.0 - 1.0 / MotionField::dotsPerOctave;
    // Legacy depths 0, 1 and 2 match depths 0.25, 0.5 and 1, and the out-of-range values 9 and −4
    // give the largest step. PUMP is not linear over the whole range: 0.5 gives 8 dB but 1.0 gives
    // 14. Its cap 988/68 is half the height between 49/68 and 2025/68 dB.
    const Case cases[] = {
        { sweep, 0.5, 1, 1.0 }, { sweep, 1.0, 1, 2.0 }, { sweep, 0.1, 1, 0.2 },
        { sweep, -1.0, 0, 0.5 }, { sweep, -1.0, 1, 1.0 }, { sweep, -1.0, 2, 2.0 }, { sweep, -1.0, 9, 2.0 },
        { sweep, 3.0, 1, sweepLimit },
        { pump, 0.25, 1, 4.0 }, { pump, 0.5, 1, 8.0 }, { pump, 1.0, 1, 14.0 }, { pump, 0.1, 1, 1.6 },
        { pump, -1.0, 0, 4.0 }, { pump, -1.0, 1, 8.0 }, { pump, -1.0, 2, 14.0 }, { pump, -1.0, -4, 14.0 },
        { pump, 3.0, 1, 988.0 / 68.0 },
    };
    MotionState s;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "move " << c.move << " depth " << c.depth << " legacy " << c.legacyDepth);
        MotionTarget t = moving(c.move, c.depth);
        t.legacyDepth = c.legacyDepth;
        t.legacyRate = 4; // 4 beats, as the synced cases
        const MotionOffset a = swing(s, t);
        EXPECT_NEAR(c.move == sweep ? a.dx : a.dy, c.amount, 1e-12);
        EXPECT_EQ(c.move == sweep ? a.dy : a.dx, 0.0);
    }

    struct Kick { double depth; int legacyDepth; double amount; };
    // KICK is read through `moveDepthAmount` because its `moveOffset` does not swing with the
    // beat, so `swing` would return 0. Its cap is the full height, 1976/68 dB, since a kick goes
    // one way from its base.
    const Kick kicks[] = { { 0.25, 1, 6.0 }, { 0.5, 1, 12.0 }, { 1.0, 1, 20.0 }, { 0.1, 1, 2.4 },
                           { -1.0, 0, 6.0 }, { -1.0, 1, 12.0 }, { -1.0, 2, 20.0 }, { 3.0, 1, 1976.0 / 68.0 } };
    for (const auto& k : kicks)
    {
        MotionTarget t = moving(kick, k.depth);
        t.legacyDepth = k.legacyDepth;
        EXPECT_NEAR(TargetMotion::moveDepthAmount(t), k.amount, 1e-12) << k.depth << " " << k.legacyDepth;
    }
}

TEST(Moves, SwingsAreCentredInsideTheField)
{
    MotionState s;
    // SWEEP of 2 octaves on a base at 50 Hz swings from the left margin.
    const MotionTarget low = moving(sweep, 1.0, std::log2(50.0));
    // Beat 0 has sin = 0 and so shows the bare centre; beat 3 has sin = −1 and shows the lowest
    // point.
    EXPECT_NEAR(low.x + TargetMotion::moveOffset(s, low, 0, 0.0).dx, MotionField::moveMinX + 2.0, 1e-12);
    EXPECT_NEAR(low.x + TargetMotion::moveOffset(s, low, 0, 3.0).dx, MotionField::moveMinX, 1e-12);
    const MotionTarget high = moving(sweep, 1.0, std::log2(11000.0));
    EXPECT_NEAR(high.x + TargetMotion::moveOffset(s, high, 0, 1.0).dx, MotionField::moveMaxX, 1e-12);
    // A base with room is its own centre.
    EXPECT_NEAR(TargetMotion::moveOffset(s, moving(sweep, 1.0, 9.0), 0, 0.0).dx, 0.0, 1e-15);

    // PUMP of 14 dB on a base of 3 dB centres at 14 + 49/68 dB.
    const MotionTarget quiet = moving(pump, 1.0, 9.0, 3.0);
    // Around 3 dB the swing would reach down to −11 dB, so the centre is raised by about 11.72 dB.
    EXPECT_NEAR(quiet.y + TargetMotion::moveOffset(s, quiet, 0, 0.0).dy, 14.0 + 49.0 / 68.0, 1e-12);
    EXPECT_NEAR(quiet.y + TargetMotion::moveOffset(s, quiet, 0, 3.0).dy, MotionField::moveMinY, 1e-12);
    const MotionTarget loud = moving(pump, 1.0, 9.0, 29.0);
    EXPECT_NEAR(loud.y + TargetMotion::moveOffset(s, loud, 0, 1.0).dy, MotionField::moveMaxY, 1e-12);

    // KICK of 20 dB lowers a high base just enough for a full kick; a low one stays.
    const MotionTarget kickHigh = moving(kick, 1.0, 9.0, 25.0);
    // 25 + 20 dB would pass the top at about 29.78 dB, so the base drops to about 9.78. The offset
    // is the same at each beat because it holds just this shift.
    for (double beat : { 0.0, 1.3, 7.0 })
    {
        const MotionOffset o = TargetMotion::moveOffset(s, kickHigh, 0, beat);
        EXPECT_EQ(o.dx, 0.0);
        EXPECT_NEAR(kickHigh.y + o.dy, 2025.0 / 68.0 - 20.0, 1e-12);
    }
    EXPECT_EQ(TargetMotion::moveOffset(s, moving(kick, 1.0, 9.0, 5.0), 0, 2.0).dy, 0.0);
}

TEST(Moves, WanderFollowsItsNoisePath)
{
    MotionState s;
    // Depth 0 stands still at its centre.
    for (double beat : { 0.0, 0.7, 5.0, 123.4 })
    {
        const MotionOffset o = TargetMotion::moveOffset(s, moving(wander, 0.0, 9.0, 15.0), 2, beat);
        EXPECT_EQ(o.dx, 0.0);
        EXPECT_EQ(o.dy, 0.0);
    }
    // Depth 0.5: A = 1 octave, B′ = 6 dB. At whole phases x sits on the noise point of that cell;
    // y sits on its own noise points where 1.13 · phase + 0.37 is whole.
    for (int index = 0; index < 4; ++index)
    {
        const MotionTarget t = moving(wander, 0.5, 9.0, 15.0);
        for (int cell = -3; cell < 6; ++cell)
        {
            const MotionOffset o = TargetMotion::moveOffset(s, t, index, 4.0 * cell);
            EXPECT_NEAR(o.dx, TargetMotion::motionNoise(index, 0, cell) * 1.0, 1e-12);
            // Solves 1.13 · p + 0.37 = cell for the phase. For cell 1, p is about 0.5575, which is
            // beat 2.23. The division rounds, hence the wider tolerance below.
            const double p = (cell - 0.37) / 1.13;
            EXPECT_NEAR(TargetMotion::moveOffset(s, t, index, 4.0 * p).dy,
                        TargetMotion::motionNoise(index, 1, cell) * 6.0, 1e-9);
        }
    }
    // The path is continuous across cells and stays within its swing.
    const MotionTarget t = moving(wander, 1.0, 9.0, 15.0);
    MotionOffset last = TargetMotion::moveOffset(s, t, 1, 0.0);
    // Steps of 1/128 beat are 1/512 of a cycle, and 4000 of them cover about 7.8 cycles, so
    // several cell borders are crossed on both axes. A jump at a border could be far larger than
    // these limits.
    for (int i = 1; i <= 4000; ++i)
    {
        const MotionOffset o = TargetMotion::moveOffset(s, t, 1, i / 128.0);
        ASSERT_LT(std::fabs(o.dx - last.dx), 0.05);
        ASSERT_LT(std::fabs(o.dy - last.dy), 0.5);
        ASSERT_LE(std::fabs(o.dx), 2.0);
        ASSERT_LE(std::fabs(o.dy), 10.5);
        last = o;
    }
    // A hostile phase does not break the cell arithmetic.
    MotionTarget wild = moving(wander, 1.0);
    wild.sync = false;
    // 1e300 does not fit any integer type, and converting such a double to an integer is undefined
    // in C++, so the phase must be bounded before the cell is taken. The test asks for finite
    // offsets, not for a given position.
    wild.phase = 1e300;
    const MotionOffset w = TargetMotion::moveOffset(s, wild, 0, 0.0);
    EXPECT_TRUE(std::isfinite(w.dx) && std::isfinite(w.dy));
}

TEST(Moves, NoiseIsAFixedFunctionInTheHalfOpenUnitRange)
{
    // Exact values pin the function: a change to its mixing or scaling moves every WANDER path.
    // The arguments include a negative index, a negative cell and a cell beyond 32 bits.
    EXPECT_EQ(TargetMotion::motionNoise(0, 0, 0), 0.39678606871116506);
    EXPECT_EQ(TargetMotion::motionNoise(1, 2, -5), 0.045258194919396866);
    EXPECT_EQ(TargetMotion::motionNoise(-3, 0, std::int64_t(1) << 40), -0.1977115463393364);
    EXPECT_EQ(TargetMotion::motionNoise(3, 7, 123456789), -0.6577032648614849);

    double sum = 0.0, lo = 1.0, hi = -1.0;
    constexpr int n = 100000;
    for (int k = 0; k < n; ++k)
    {
        const double v = TargetMotion::motionNoise(k % 4, k % 3, k);
        ASSERT_GE(v, -1.0);
        ASSERT_LT(v, 1.0);
        sum += v;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    // For uniform values the mean of 100000 samples has a standard deviation of about 0.002, so
    // 0.01 leaves ample room. The inputs are fixed, so the result does not vary between runs.
    EXPECT_NEAR(sum / n, 0.0, 0.01);
    EXPECT_LT(lo, -0.999);
    EXPECT_GT(hi, 0.999);
    EXPECT_NE(TargetMotion::motionNoise(0, 0, 1), TargetMotion::motionNoise(1, 0, 1));
    EXPECT_NE(TargetMotion::motionNoise(0, 0, 1), TargetMotion::motionNoise(0, 1, 1));
}

TEST(Moves, CosineFade)
{
    EXPECT_EQ(TargetMotion::cosineFade(-1.0, 2.0), 1.0);
    EXPECT_EQ(TargetMotion::cosineFade(0.0, 2.0), 1.0);
    EXPECT_NEAR(TargetMotion::cosineFade(1.0, 2.0), 0.5, 1e-15);
    EXPECT_EQ(TargetMotion::cosineFade(2.0, 2.0), 0.0);
    EXPECT_EQ(TargetMotion::cosineFade(9.0, 2.0), 0.0);
    // A length of zero counts as already faded, so there is no division by it.
    EXPECT_EQ(TargetMotion::cosineFade(0.5, 0.0), 0.0);
    double last = 1.0;
    // Runs from 0.02 to 1.98, inside the fade, because outside it the curve is flat and would fail
    // the strict comparison.
    for (int i = 1; i < 100; ++i)
    {
        const double f = TargetMotion::cosineFade(i / 50.0, 2.0);
        ASSERT_LT(f, last);
        last = f;
    }
}

TEST(Moves, EntryGlideEasesFromTheEntryOffsetOntoThePath)
{
    TargetMotion motion;
    MotionState& s = motion.current;
    s.originBeat = 10.0;
    MotionTarget& t = s.targets[1];
    // This replaces the whole target, so the entry fields have to be set after it.
    t = moving(sweep, 0.5);
    t.entryX = 0.5;
    t.entryY = -2.0;
    t.entryBeats = 2.0;

    const MotionOffset start = TargetMotion::moveOffset(s, t, 1, 10.0);
    const MotionOffset at0 = motion.positionAt(1, 10.0);
    EXPECT_EQ(at0.dx, start.dx + 0.5);
    EXPECT_EQ(at0.dy, start.dy - 2.0);

    // The glide blends from a fixed point, the path at the origin plus the entry offset, to the
    // moving path. Here the fade is 0.5, the start x is 0 + 0.5 and the path is at −1, giving
    // −0.25; adding a faded offset to the path would give −0.75.
    const MotionOffset path = TargetMotion::moveOffset(s, t, 1, 11.0);
    const MotionOffset half = motion.positionAt(1, 11.0);
    EXPECT_NEAR(half.dx, 0.5 * (start.dx + 0.5) + 0.5 * path.dx, 1e-15);
    EXPECT_NEAR(half.dy, 0.5 * (start.dy - 2.0) + 0.5 * path.dy, 1e-15);

    // From 2 beats after the origin the fade is exactly 0, so the results must equal the path
    // without tolerance.
    for (double beat : { 12.0, 12.5, 40.0 })
    {
        const MotionOffset o = motion.positionAt(1, beat);
        const MotionOffset p = TargetMotion::moveOffset(s, t, 1, beat);
        EXPECT_EQ(o.dx, p.dx);
        EXPECT_EQ(o.dy, p.dy);
    }
    EXPECT_EQ(motion.positionAt(1, 9.0).dx, start.dx + 0.5) << "before the origin the entry offset holds";

    // Beat 30 lies well past the glide's end, yet a paused state must still return the starting
    // point.
    s.paused = true;
    for (double beat : { 10.0, 11.0, 30.0 })
        EXPECT_EQ(motion.positionAt(1, beat).dx, start.dx + 0.5) << "paused motion stays at motion time 0";
}
