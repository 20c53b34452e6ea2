// Following through the whole analysis: binding by request and automatically, stop requests
// and reset bits, hand-over of a fading track, the follow shift, and the report's shown tracks.
#include "motion/SpectrumAnalysis.h"
#include "motion/FollowTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using ravelstrike::FollowReport;
using ravelstrike::SpectrumAnalysis;
using namespace followtest;

namespace {

double twoTones(int64_t n) { return tones({ { 200.0, 0.3 }, { 2000.0, 0.3 } }, n, 48000.0); }

// Targets far from any tone, so nothing binds until asked.
Targets quietTargets()
{
    Targets t;
    t.focus = { 6000.0f, 7000.0f, 9000.0f, 12000.0f };
    t.width = { 0.5f, 0.5f, 0.5f, 0.5f };
    t.db = { 6.0f, 6.0f, -6.0f, 3.0f };
    return t;
}

int idNear(const FollowReport& r, double hz)
{
    for (int s = 0; s < r.trackCount; ++s)
        if (std::fabs(std::log2(r.trackHz[static_cast<size_t>(s)] / hz)) < 0.1)
            return r.trackId[static_cast<size_t>(s)];
    return 0;
}

struct TwoToneFixture : ::testing::Test
{
    SpectrumAnalysis analysis;
    Driver driver { analysis };
    int low = 0, high = 0;

    void SetUp() override
    {
        analysis.prepare(48000.0);
        driver.targets = quietTargets();
        driver.run(twoTones, 2.0);
        const FollowReport r = report(analysis);
        low = idNear(r, 200.0);
        high = idNear(r, 2000.0);
        ASSERT_NE(low, 0);
        ASSERT_NE(high, 0);
        ASSERT_EQ(r.boundTrackId, (std::array<int32_t, 4> {}));
    }
};

} // namespace

TEST_F(TwoToneFixture, RequestsBindByIdOrByFrequencyWithFallBacks)
{
    EXPECT_TRUE(analysis.requestFollow(0, 0.0, static_cast<uint32_t>(high))); // by id
    EXPECT_TRUE(analysis.requestFollow(1, 1900.0, 0));                      // nearest to 1900 Hz
    EXPECT_TRUE(analysis.requestFollow(2, 210.0, 99));                      // unknown id: by its Hz
    EXPECT_TRUE(analysis.requestFollow(3, 0.0, 99));                        // unknown id, no Hz: ignored
    EXPECT_TRUE(analysis.requestFollow(3, 5000.0, 0));                      // nothing within 0.6 octaves
    EXPECT_FALSE(analysis.requestFollow(4, 200.0, 0));
    EXPECT_FALSE(analysis.requestFollow(-1, 200.0, 0));
    driver.run(twoTones, 0.05);

    const FollowReport r = report(analysis);
    EXPECT_EQ(r.boundTrackId, (std::array<int32_t, 4> { high, high, low, 0 }));
    EXPECT_EQ(r.manualFollow, (std::array<bool, 4> { true, true, true, false }));
    EXPECT_TRUE(analysis.pitchTracker(0).active());
    EXPECT_TRUE(analysis.pitchTracker(2).active());
    EXPECT_FALSE(analysis.pitchTracker(3).active());

    // Bindings hold while their tracks are seen, and a held target lets go.
    driver.targets.held[1] = true;
    driver.run(twoTones, 0.5);
    EXPECT_EQ(report(analysis).boundTrackId, (std::array<int32_t, 4> { high, 0, low, 0 }));
    EXPECT_FALSE(analysis.pitchTracker(1).active());
}

TEST_F(TwoToneFixture, AutomaticBindingWithinHalfTheTargetWidth)
{
    struct Case { float focus, width; bool noFollow, held; float db; bool binds; };
    const float near = static_cast<float>(200.0 * std::pow(2.0, 0.2));
    const float far = static_cast<float>(200.0 * std::pow(2.0, 0.9));
    const Case runs[2][4] = {
        { { near, 0.2f, false, false, 6.0f, false }, { near, 0.6f, false, false, 6.0f, true },
          { far, 2.0f, false, false, 6.0f, true }, { far, 1.6f, false, false, 6.0f, false } },
        { { near, 0.6f, true, false, 6.0f, false }, { near, 0.6f, false, true, 6.0f, false },
          { near, 0.6f, false, false, 0.0f, false }, { near, 1.0f, false, false, -3.0f, true } },
    };
    for (const auto& run : runs)
    {
        for (size_t t = 0; t < 4; ++t)
        {
            driver.targets.focus[t] = run[t].focus;
            driver.targets.width[t] = run[t].width;
            driver.targets.noFollow[t] = run[t].noFollow;
            driver.targets.held[t] = run[t].held;
            driver.targets.db[t] = run[t].db;
        }
        driver.run(twoTones, 0.1);
        const FollowReport r = report(analysis);
        for (size_t t = 0; t < 4; ++t)
        {
            EXPECT_EQ(r.boundTrackId[t], run[t].binds ? low : 0) << "target " << t;
            EXPECT_FALSE(r.manualFollow[t]);
            EXPECT_EQ(analysis.pitchTracker(static_cast<int>(t)).active(), run[t].binds) << "target " << t;
        }
    }

    // With the follow switch off nothing binds.
    driver.targets.follow = false;
    driver.run(twoTones, 0.05);
    EXPECT_EQ(report(analysis).boundTrackId, (std::array<int32_t, 4> {}));
}

TEST_F(TwoToneFixture, StopRequestReleasesTheTargetUntilItIsMoved)
{
    driver.targets.focus[0] = 210.0f;
    driver.targets.width[0] = 1.0f;
    driver.run(twoTones, 0.1);
    ASSERT_EQ(report(analysis).boundTrackId[0], low);

    // Fill the queue: the stop request itself is dropped, its reset bit still acts.
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(analysis.requestFollow(1, 2000.0, 0));
    EXPECT_FALSE(analysis.requestFollow(0, 0.0, 0));
    const Targets& t = driver.targets;
    analysis.setTargets(t.focus, t.width, t.db, t.noFollow, t.held, t.follow, t.bpm);
    EXPECT_EQ(analysis.targetFollow(0).boundId, 0);
    EXPECT_TRUE(analysis.targetFollow(0).manualFollow);
    EXPECT_EQ(analysis.followShift(0), 0.0);
    EXPECT_FALSE(analysis.pitchTracker(0).active());

    // With room in the queue again the queued copy keeps the target released.
    driver.run(twoTones, 0.05);
    EXPECT_TRUE(analysis.requestFollow(0, 0.0, 0));
    driver.run(twoTones, 0.5);
    FollowReport r = report(analysis);
    EXPECT_EQ(r.boundTrackId[0], 0);
    EXPECT_TRUE(r.manualFollow[0]);
    EXPECT_EQ(r.boundTrackId[1], high);

    // Moving the target ends the manual state, and it binds again by itself.
    driver.targets.focus[0] = 212.0f;
    driver.run(twoTones, 0.05);
    r = report(analysis);
    EXPECT_EQ(r.boundTrackId[0], low);
    EXPECT_FALSE(r.manualFollow[0]);
}

TEST(FollowBinding, FadingTrackHandsTheTargetToTheNearestSeenTrack)
{
    SpectrumAnalysis a;
    a.prepare(48000.0);
    Driver d { a };
    d.targets = quietTargets();
    d.targets.focus[0] = 200.0f;
    d.targets.width[0] = 1.0f;
    d.run([](int64_t n) { return tones({ { 200.0, 0.3 } }, n, 48000.0); }, 2.0);
    const int first = report(a).boundTrackId[0];
    ASSERT_NE(first, 0);
    ASSERT_EQ(a.targetFollow(0).trackerTrackId, first);
    const double logReference = a.targetFollow(0).logReference;

    // The sound moves an octave up: a new track forms, the old one competes and fades.
    d.run([](int64_t n) { return tones({ { 400.0, 0.3 } }, n, 48000.0); }, 3.0);
    const int second = report(a).boundTrackId[0];
    EXPECT_NE(second, 0);
    EXPECT_NE(second, first);
    EXPECT_EQ(a.targetFollow(0).trackerTrackId, second); // the tracker carried on
    EXPECT_EQ(a.tracks().indexOf(first), -1);
    // The reference moved by the ratio of the two tracks, so the band offset did not jump.
    EXPECT_NEAR(a.targetFollow(0).logReference - logReference, 1.0, 0.15);
    EXPECT_FALSE(report(a).manualFollow[0]);
}

TEST(FollowBinding, ShiftFollowsTheVoiceAndDecaysWhenFollowingStops)
{
    SpectrumAnalysis a;
    a.prepare(48000.0);
    Driver d { a };
    d.targets = quietTargets();
    d.targets.focus[0] = 200.0f;
    d.targets.width[0] = 1.0f;
    double phase = 0.0;
    double hz = 200.0;
    const auto voice = [&phase, &hz](int64_t) {
        phase += kTwoPi * hz / 48000.0;
        double x = 0.0;
        for (int h = 1; h <= 4; ++h)
            x += 0.3 / h * std::sin(h * phase);
        return x;
    };
    d.run(voice, 3.0);
    ASSERT_NE(report(a).boundTrackId[0], 0);
    EXPECT_TRUE(a.pitchTracker(0).voiced());
    EXPECT_NEAR(a.followShift(0), 0.0, 0.01);

    // A glide up to 220 Hz over half a second.
    const int64_t start = d.sample;
    d.run([&](int64_t n) {
        hz = 200.0 + 20.0 * std::min(static_cast<double>(n - start) / 24000.0, 1.0);
        return voice(n);
    }, 1.5);
    EXPECT_NEAR(a.followShift(0), std::log2(1.1), 0.01);
    EXPECT_NEAR(report(a).shiftOctaves[0], std::log2(1.1), 0.01);

    // Following off: the shift decays with a 0.6 s time constant and ends at exactly 0.
    d.targets.follow = false;
    const double shift = a.followShift(0);
    d.run(voice, 1.0);
    EXPECT_FALSE(a.pitchTracker(0).active());
    EXPECT_NEAR(a.followShift(0), shift * std::exp(-1.0 / 0.6), 0.005);
    d.run(voice, 5.0);
    EXPECT_EQ(a.followShift(0), 0.0);
}

TEST(FollowBinding, ReportShowsAtMostThreeTracksSeenFirst)
{
    SpectrumAnalysis a;
    a.prepare(48000.0);
    Driver d { a };
    d.targets = quietTargets();
    int mostTracks = 0;
    int lastFrame = -1;
    const auto check = [&] {
        const FollowReport r = report(a);
        if (r.frameCounter == lastFrame)
            return;
        lastFrame = r.frameCounter;
        std::array<int, 3> order {};
        const int shown = a.tracks().shownOrder(order);
        mostTracks = std::max(mostTracks, a.tracks().count());
        ASSERT_EQ(r.trackCount, std::min(a.tracks().count(), 3));
        ASSERT_EQ(r.trackCount, shown);
        for (int s = 0; s < shown; ++s)
        {
            const auto& track = a.tracks().track(order[static_cast<size_t>(s)]);
            ASSERT_EQ(r.trackId[static_cast<size_t>(s)], track.id);
            ASSERT_EQ(r.trackSeen[static_cast<size_t>(s)], track.seen);
            ASSERT_EQ(r.trackPresence[static_cast<size_t>(s)], static_cast<float>(track.presence));
            if (s > 0)
            {
                ASSERT_FALSE(r.trackSeen[static_cast<size_t>(s)] && !r.trackSeen[static_cast<size_t>(s - 1)]);
                if (r.trackSeen[static_cast<size_t>(s)] == r.trackSeen[static_cast<size_t>(s - 1)])
                {
                    ASSERT_LE(r.trackPresence[static_cast<size_t>(s)], r.trackPresence[static_cast<size_t>(s - 1)]);
                }
            }
        }
        ASSERT_EQ(r.trackId[3], 0); // slot 3 is never written
    };
    // Three tones, then the highest gives way to a new one: for a while four tracks live.
    d.run([](int64_t n) { return tones({ { 150.0, 0.3 }, { 700.0, 0.3 }, { 9000.0, 0.3 } }, n, 48000.0); },
          2.0, check);
    d.run([](int64_t n) { return tones({ { 150.0, 0.3 }, { 700.0, 0.3 }, { 2600.0, 0.3 } }, n, 48000.0); },
          3.0, check);
    EXPECT_GT(mostTracks, 3); // the analysis kept more tracks than the report shows
}
