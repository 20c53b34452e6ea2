// Output limiter: pass-through below the ceiling, the 2.0 peak, hold re-arming, zero hold.
#include "engine/PeakLimiter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using ravelstrike::PeakLimiter;

namespace {

struct Stereo
{
    std::vector<float> l, r;
    explicit Stereo(size_t n, float v = 0.0f) : l(n, v), r(n, v) {}
};

PeakLimiter engineLimiter(double holdMs = 15.0)
{
    PeakLimiter lim;
    lim.prepare(48000.0, 0.0, holdMs, 20.0);
    return lim;
}

} // namespace

TEST(PeakLimiter, SignalBelowTheCeilingPassesUnchanged)
{
    auto lim = engineLimiter();
    Stereo s(256);
    for (size_t i = 0; i < s.l.size(); ++i)
    {
        s.l[i] = 0.96f * std::sin(0.1f * static_cast<float>(i));
        s.r[i] = -0.5f;
    }
    const Stereo in = s;
    lim.process(s.l.data(), s.r.data(), 256);
    EXPECT_EQ(s.l, in.l);
    EXPECT_EQ(s.r, in.r);
    EXPECT_EQ(lim.currentGain(), 1.0);
    EXPECT_EQ(lim.windowSamples(), 1);
}

TEST(PeakLimiter, PeakOfTwoDropsBothChannelsAtOnceHoldsThenReleases)
{
    auto lim = engineLimiter();
    const double ceiling = std::pow(10.0, -0.015);
    Stereo s(3000, 0.1f);
    s.l[0] = 2.0f;
    lim.process(s.l.data(), s.r.data(), 1);
    EXPECT_NEAR(lim.currentGain(), ceiling / 2.0, 1e-12);
    EXPECT_NEAR(lim.currentGain(), 0.483, 1e-3);
    EXPECT_NEAR(s.l[0], static_cast<float>(ceiling), 1e-6);
    EXPECT_NEAR(s.r[0], 0.1 * ceiling / 2.0, 1e-7); // the quiet channel is linked

    // 720 samples of hold at 48 kHz (15 ms): the gain does not move.
    const double held = lim.currentGain();
    for (int i = 1; i <= 720; ++i)
    {
        lim.process(&s.l[static_cast<size_t>(i)], &s.r[static_cast<size_t>(i)], 1);
        ASSERT_EQ(lim.currentGain(), held) << i;
    }
    // Then a 20 ms one-pole toward 1.
    lim.process(&s.l[721], &s.r[721], 1);
    const double c = 1.0 - std::exp(-1.0 / 960.0);
    EXPECT_NEAR(lim.currentGain(), held + (1.0 - held) * c, 1e-12);
    double previous = lim.currentGain();
    for (size_t i = 722; i < 3000; ++i)
    {
        lim.process(&s.l[i], &s.r[i], 1);
        ASSERT_GT(lim.currentGain(), previous);
        previous = lim.currentGain();
    }
    // After 2279 samples of release, 1 − g has fallen by e^(−2279/960).
    EXPECT_NEAR(1.0 - previous, (1.0 - held) * std::pow(1.0 - c, 2279.0), 1e-9);
}

TEST(PeakLimiter, ReleaseNeverRisesAboveTheCurrentSamplesTarget)
{
    auto lim = engineLimiter(0.0);
    Stereo s(6000);
    s.l[0] = 2.0f;
    for (size_t i = 1; i < s.l.size(); ++i)
        s.l[i] = 1.2f; // target ceiling/1.2 ≈ 0.805
    lim.process(s.l.data(), s.r.data(), static_cast<int>(s.l.size()));
    // It stops within 0.05 % below the target (closer than that re-arms the hold), never above.
    const double target = std::pow(10.0, -0.015) / 1.2;
    EXPECT_LE(lim.currentGain(), target);
    EXPECT_GE(lim.currentGain() * 1.0005, target);
    for (float v : s.l)
        EXPECT_LE(std::fabs(v), static_cast<float>(std::pow(10.0, -0.015)));
}

TEST(PeakLimiter, TargetJustAboveTheGainKeepsReArmingTheHold)
{
    auto lim = engineLimiter();
    const double ceiling = std::pow(10.0, -0.015);
    // A peak of 2, then a level 0.04 % lower: its target is above the gain by less than 0.05 %,
    // so every sample re-arms the hold and the gain never releases.
    Stereo s(3000, 2.0f * 0.9996f);
    s.l[0] = 2.0f;
    lim.process(s.l.data(), s.r.data(), 3000);
    EXPECT_NEAR(lim.currentGain(), ceiling / 2.0, 1e-12);
    // A real step down: the full hold runs from here, then the release starts.
    Stereo quiet(721, 1.0f);
    lim.process(quiet.l.data(), quiet.r.data(), 720);
    EXPECT_NEAR(lim.currentGain(), ceiling / 2.0, 1e-12);
    lim.process(&quiet.l[720], &quiet.r[720], 1);
    EXPECT_GT(lim.currentGain(), ceiling / 2.0);
}

TEST(PeakLimiter, ZeroHoldReleasesOnTheNextSample)
{
    auto lim = engineLimiter(0.0);
    Stereo s(2);
    s.l[0] = 2.0f;
    lim.process(s.l.data(), s.r.data(), 1);
    const double g0 = lim.currentGain();
    lim.process(&s.l[1], &s.r[1], 1);
    EXPECT_GT(lim.currentGain(), g0);
}

TEST(PeakLimiter, ResetReturnsToUnityGain)
{
    auto lim = engineLimiter();
    Stereo s(1, 3.0f);
    lim.process(s.l.data(), s.r.data(), 1);
    ASSERT_LT(lim.currentGain(), 1.0);
    lim.reset();
    EXPECT_EQ(lim.currentGain(), 1.0);
}
