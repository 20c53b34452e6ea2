// What the engine plays per target and step: cuts at the step boundaries, the kick detector and
// its rise and decay, the hit flash, the knock-out burst, and glides in log frequency.
#include "motion/MotionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

using namespace motiontest;

namespace {

constexpr double sr = 48000.0;
constexpr double pi = 3.141592653589793;

/// An engine whose target 0 was thrown at rest at (x octaves, |dB|), dB signed by `dB`.
struct AtRest
{
    TargetMotion m;
    EngineSettings s;

    explicit AtRest(float dB = 12.0f, double x = std::log2(1000.0))
        : s(placed({ { static_cast<float>(std::exp2(x)), dB }, { 4000.0f, -12.0f } }))
    {
        m.prepare(sr);
        m.pushCommand(throwCommand(0, x, std::fabs(dB), 0.0, 0.0));
        m.pushCommand(throwCommand(1, 12.0, 12.0, 0.0, 0.0));
        m.update(playingAt(0.0), s, 1);
    }
};

/// Silence with bursts of a sine (Hz, amplitude, ms) starting at the given times (s).
std::vector<float> bursts(double seconds, std::initializer_list<double> starts, double hz, double amplitude,
                          double ms, double bassAmplitude = 0.0)
{
    std::vector<float> x(static_cast<std::size_t>(seconds * sr));
    for (std::size_t n = 0; n < x.size(); ++n)
        x[n] = static_cast<float>(bassAmplitude * std::sin(2.0 * pi * 60.0 * n / sr));
    for (double start : starts)
    {
        const auto first = static_cast<std::size_t>(start * sr);
        for (std::size_t n = 0; n < static_cast<std::size_t>(ms * 0.001 * sr) && first + n < x.size(); ++n)
            x[first + n] += static_cast<float>(amplitude * std::sin(2.0 * pi * hz * n / sr));
    }
    return x;
}

/// Feeds the kick detector sample by sample; returns the samples at which target 0's kick fired.
std::vector<std::size_t> triggers(TargetMotion& m, const std::vector<float>& x)
{
    std::vector<std::size_t> at;
    for (std::size_t n = 0; n < x.size(); ++n)
    {
        m.prepareKickDecay(&x[n], nullptr, 1);
        if (m.kickDetector.kickEnv[0] == 1.0 && m.kickDetector.holdOffCounter == m.kickDetector.holdOffLength)
            at.push_back(n);
    }
    return at;
}

MotionState kickState(double depth, double y)
{
    MotionState s;
    s.reanchorPending = false;
    s.targets[0].active = true;
    s.targets[0].x = 10.0;
    s.targets[0].y = y;
    s.targets[0].move = 4;
    s.targets[0].depth = depth;
    s.targets[0].noteBeats = 4.0; // two seconds at 120 BPM
    return s;
}

struct Kicking
{
    TargetMotion m;
    EngineSettings s = placed({ { 1024.0f, 10.0f } });

    Kicking()
    {
        m.prepare(sr);
        m.loadStateText(kickState(0.5, 10.0).write());
        m.update(playingAt(0.0), s, 1);
    }
};

} // namespace

TEST(MotionEnginePoints, ABlockIsCutAtTheStepBoundaries)
{
    AtRest r;
    r.m.glideOn = false;
    r.m.pushCommand(throwCommand(0, std::log2(1000.0), 12.0, 100.0 / dpo, 0.0));
    r.m.update(playingAt(0.0), r.s, 2);
    const auto pieces = runBlock(r.m, 512, r.s);
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0].end, 188);
    EXPECT_EQ(pieces[1].end, 375);
    EXPECT_EQ(pieces[2].end, 512);
    EXPECT_LT(pieces[0].settings.targets[0].focus, pieces[1].settings.targets[0].focus) << "each step its own point";
    EXPECT_EQ(r.m.lastEngineStep, 2);
    EXPECT_DOUBLE_EQ(r.m.songBeat, 512.0 / 24000.0);

    // The next block goes on from step 2 and cuts at 562.5 − 512 → 51.
    const auto next = runBlock(r.m, 512, r.s);
    EXPECT_EQ(next[0].end, 51);

    // A stale step still advances by one sample; a paused motion is one stretch.
    EXPECT_EQ(r.m.stretchEnd(400, r.m.stepAtSample(0), 512), 401);
    r.m.current.paused = true;
    EXPECT_EQ(r.m.stretchEnd(0, 0, 512), 512);
}

TEST(MotionEnginePoints, AJumpGlidesInSixteenSamplePiecesOverOneStep)
{
    AtRest r;
    r.m.pushCommand(throwCommand(0, std::log2(1000.0), 12.0, 100.0 / dpo, 0.0));
    r.m.update(playingAt(0.0), r.s, 2);
    const auto pieces = runBlock(r.m, 512, r.s);
    std::set<int> ends;
    for (const Piece& p : pieces)
        ends.insert(p.end);
    EXPECT_TRUE(ends.count(188) && ends.count(375));
    // From the jump at 188 the glide is refreshed every 16 samples until it arrives at 364.
    for (int e = 204; e <= 364; e += 16)
        EXPECT_TRUE(ends.count(e)) << e;
    EXPECT_FALSE(ends.count(370));
    for (const Piece& p : pieces)
        EXPECT_TRUE(p.settings.targets[0].fastGlide);
    EXPECT_FALSE(pieces[0].settings.targets[2].fastGlide) << "an unplaced target is not moved";
    // Glided focus rises monotonically between the two steps' points.
    float previous = 0.0f;
    for (const Piece& p : pieces)
    {
        EXPECT_GE(p.settings.targets[0].focus, previous);
        previous = p.settings.targets[0].focus;
    }
}

TEST(MotionEnginePoints, GlidesRunInOctavesAndNeverAcrossAttackAndDefend)
{
    AtRest r;
    TargetMotion& m = r.m;
    EngineSettings copy = r.s;
    m.computeTargetsAtStep(0, r.s);
    m.detectJumps(r.s, 0);
    EXPECT_FALSE(m.glideTargets(copy, r.s, 0.0)) << "nothing handed yet: no glide";
    m.sim.curX[0] = std::log2(2000.0);
    m.computeTargetsAtStep(1, r.s);
    m.detectJumps(r.s, 100);
    EXPECT_EQ(m.jumpSample, 100);
    EXPECT_TRUE(m.glideTargets(copy, r.s, 0.5));
    EXPECT_NEAR(copy.targets[0].focus, 1414.2136f, 0.01f) << "the geometric mean, not 1500 Hz";
    EXPECT_FLOAT_EQ(copy.targets[0].amount, 12.0f);
    EXPECT_FALSE(m.glideTargets(copy, r.s, 1.0));
    EXPECT_DOUBLE_EQ(m.lastHanded[0].x, std::log2(2000.0));

    // Turned to defend between two steps: a jump, not a glide.
    m.polarity[0] = -1;
    m.sim.curX[0] = std::log2(500.0);
    m.computeTargetsAtStep(2, r.s);
    EXPECT_FLOAT_EQ(m.points[0].engineDb, -12.0f);
    m.detectJumps(r.s, 300);
    EngineSettings untouched = r.s;
    EXPECT_FALSE(m.glideTargets(untouched, r.s, 0.1));
    EXPECT_EQ(untouched.targets[0].focus, r.s.targets[0].focus);
    EXPECT_TRUE(untouched.targets[0].fastGlide);

    // Taken off the field: the last handed values are forgotten.
    EngineSettings removed = r.s;
    removed.targets[0].amount = 0.0f;
    m.glideTargets(copy, removed, 1.0);
    EXPECT_FALSE(m.lastHanded[0].flag);
}

TEST(MotionEnginePoints, AKickRisesByItsAmountAndFallsToEMinusThreeOverAPeriod)
{
    Kicking k;
    TargetMotion& m = k.m;
    ASSERT_TRUE(m.anyKick);
    const auto x = bursts(1.0, { 0.5 }, 80.0, 0.05, 5.0);
    const auto fired = triggers(m, x);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_NEAR(static_cast<double>(fired[0]) / sr, 0.5, 0.005);

    // Rerun up to the trigger, then look at the rise and at it one period (2 s) later.
    Kicking again;
    again.m.prepareKickDecay(x.data(), x.data(), static_cast<int>(fired[0] + 1));
    again.m.computeTargetsAtStep(0, again.s);
    EXPECT_DOUBLE_EQ(again.m.points[0].y, 22.0) << "10 dB plus the kick amount of depth 0.5";
    EXPECT_DOUBLE_EQ(again.m.points[0].baseY, 10.0);
    EXPECT_FLOAT_EQ(again.m.points[0].displayDb, 22.0f);
    const std::vector<float> silence(96000, 0.0f);
    again.m.prepareKickDecay(silence.data(), silence.data(), 96000);
    again.m.computeTargetsAtStep(0, again.s);
    EXPECT_NEAR((again.m.points[0].y - 10.0) / 12.0, std::exp(-3.0), 1e-9);
}

TEST(MotionEnginePoints, TheKickHoldOffAndTheBassGuard)
{
    auto within = [](const std::vector<std::size_t>& fired, double from, double to) {
        int count = 0;
        for (std::size_t n : fired)
            count += (n / sr >= from && n / sr < to) ? 1 : 0;
        return count;
    };
    {
        // (A transient still loud when the hold-off ends fires again then.)
        SCOPED_TRACE("50 ms apart: the second falls into the hold-off; 100 ms apart: two kicks");
        Kicking a;
        const auto close = triggers(a.m, bursts(1.0, { 0.3, 0.35 }, 80.0, 0.05, 5.0));
        ASSERT_FALSE(close.empty());
        EXPECT_NEAR(close[0] / sr, 0.3, 0.005);
        EXPECT_EQ(within(close, 0.3, close[0] / sr + 0.0699), 1);
        Kicking b;
        const auto apart = triggers(b.m, bursts(1.0, { 0.3, 0.4 }, 80.0, 0.05, 5.0));
        EXPECT_EQ(within(apart, 0.3, 0.305), 1);
        EXPECT_EQ(within(apart, 0.4, 0.405), 1);
    }
    {
        SCOPED_TRACE("a bright click triggers through the broad band, unless the bass is busy");
        Kicking dry;
        const auto clickOnly = triggers(dry.m, bursts(2.0, { 1.5 }, 5000.0, 0.5, 2.0));
        ASSERT_FALSE(clickOnly.empty());
        EXPECT_NEAR(clickOnly[0] / sr, 1.5, 0.003);
        EXPECT_LT(dry.m.kickDetector.lowSlow, 0.004);

        Kicking bass;
        const auto withBass = triggers(bass.m, bursts(2.0, { 1.5 }, 5000.0, 0.5, 2.0, 0.1));
        EXPECT_EQ(within(withBass, 0.5, 2.0), 0) << "only the bass onset itself may kick";
        EXPECT_GE(bass.m.kickDetector.lowSlow, 0.004);
    }
}

TEST(MotionEnginePoints, AHitAttackerFlashesAndWidensADefenderDoesNot)
{
    AtRest r;
    TargetMotion& m = r.m;
    const std::int64_t n = 256; // 2 beats
    const double t = n / 128.0;
    auto at = [&](int i, double seconds) {
        m.sim.lastHit[static_cast<std::size_t>(i)] = t - seconds * 2.0;
        m.sim.hitIntensity[static_cast<std::size_t>(i)] = 9.0; // a hit at 300 dots per second
        m.computeTargetsAtStep(n, r.s);
        return m.points[static_cast<std::size_t>(i)];
    };
    const MotionEnginePoint peak = at(0, 0.012);
    EXPECT_NEAR(peak.engineDb, 21.0f, 1e-4f);
    EXPECT_NEAR(peak.widthOct, 1.5f * 1.35f, 1e-5f);
    EXPECT_FLOAT_EQ(peak.displayDb, 12.0f) << "the field does not show the flash";
    EXPECT_NEAR(at(0, 0.006).engineDb, 16.5f, 1e-4f);
    EXPECT_LT(at(0, 0.1).engineDb, 14.0f);
    EXPECT_FLOAT_EQ(at(0, 0.25).engineDb, 12.0f);
    EXPECT_FLOAT_EQ(at(0, -0.01).engineDb, 12.0f);
    const MotionEnginePoint defender = at(1, 0.012);
    EXPECT_FLOAT_EQ(defender.engineDb, -12.0f);
    EXPECT_FLOAT_EQ(defender.widthOct, 1.5f);
}

TEST(MotionEnginePoints, AKnockedOutTargetBurstsForAThirdOfASecondThenFallsSilent)
{
    AtRest r;
    TargetMotion& m = r.m;
    m.sim.knockTime[0] = 1.0; // beat 1: half a second in
    double firstBurst = 0.0;
    double lateBurst = 0.0;
    for (std::int64_t n = 0; n < 128 * 3; ++n)
    {
        m.computeTargetsAtStep(n, r.s);
        const MotionEnginePoint& p = m.points[0];
        const double s = (n / 128.0 - 1.0) / 2.0; // seconds since the knock-out
        if (s < 0.0)
        {
            ASSERT_FLOAT_EQ(p.engineDb, 12.0f);
            ASSERT_FLOAT_EQ(p.displayDb, 12.0f);
            continue;
        }
        ASSERT_EQ(p.displayDb, 0.0f) << "shown at 0 dB from the knock-out on";
        if (s < 0.32 - 1e-9)
        {
            ASSERT_GT(p.engineDb, 0.0f) << s;
            ASSERT_LE(p.engineDb, 12.0f);
            (s < 0.01 ? firstBurst : lateBurst) = std::max(s < 0.01 ? firstBurst : lateBurst, static_cast<double>(p.engineDb));
        }
        else
        {
            ASSERT_EQ(p.engineDb, 0.0f) << s;
        }
    }
    EXPECT_GT(firstBurst, 4.0);
    EXPECT_LT(lateBurst, firstBurst);
    // A knock-out carried in from an earlier state is long past: silent at once.
    m.sim.knockTime[0] = -1e300;
    m.computeTargetsAtStep(5, r.s);
    EXPECT_EQ(m.points[0].engineDb, 0.0f);
}

TEST(MotionEnginePoints, UnownedTargetsPlayTheirParameters)
{
    TargetMotion m;
    m.prepare(sr);
    const EngineSettings s = placed({ { 0.25f, 7.0f }, { 3000.0f, -40.0f } });
    m.computeTargetsAtStep(0, s);
    EXPECT_FLOAT_EQ(m.points[0].focusHz, 40.0f) << "clamped to the field";
    EXPECT_FLOAT_EQ(m.points[0].engineDb, 7.0f);
    EXPECT_NEAR(m.points[1].focusHz, 3000.0f, 0.01f);
    EXPECT_FLOAT_EQ(m.points[1].engineDb, -30.0f);
    EXPECT_FLOAT_EQ(m.points[1].displayDb, -30.0f);
    EXPECT_FLOAT_EQ(m.points[2].widthOct, 1.5f);
}
