// The pitch tracker's search range for a track, and following a harmonic voice as it moves.
#include "motion/PitchTracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using ravelstrike::PitchTracker;

namespace {

constexpr double kRate = 48000.0;
constexpr int kHop = 256;
constexpr double kTwoPi = 6.28318530717958647692;

// A voice with five harmonics whose fundamental follows hzAt(seconds); feeds frames of kHop
// samples and analyses as the follow analysis does (a full analysis every second frame).
struct Voice
{
    PitchTracker& tracker;
    double phase = 0.0;
    double time = 0.0;
    int frames = 0;

    void run(const std::function<double(double)>& hzAt, double seconds, double amplitude = 0.3)
    {
        const int total = static_cast<int>(seconds * kRate / kHop);
        for (int f = 0; f < total; ++f)
        {
            for (int i = 0; i < kHop; ++i)
            {
                phase += kTwoPi * hzAt(time) / kRate;
                time += 1.0 / kRate;
                double x = 0.0;
                for (int h = 1; h <= 5; ++h)
                    x += amplitude / h * std::sin(h * phase);
                tracker.feed(x);
            }
            tracker.analyse(++frames % 2 == 0);
        }
    }
};

double followedHz(const PitchTracker& t) { return std::exp(t.logHz()); }

} // namespace

TEST(PitchTracker, SearchRangeForATrack)
{
    PitchTracker t;
    t.prepare(kRate, kHop);
    EXPECT_FALSE(t.active());
    t.reset(100.0, 300.0, 0.0);
    EXPECT_TRUE(t.active());
    EXPECT_NEAR(t.minHz(), 33.333, 0.001);
    EXPECT_DOUBLE_EQ(t.maxHz(), 220.0);
    EXPECT_EQ(t.decimation(), 16);
    EXPECT_DOUBLE_EQ(t.decimatedRate(), 3000.0);
    EXPECT_EQ(t.minLag(), 13);
    EXPECT_EQ(t.maxLag(), 90);
    EXPECT_EQ(t.window(), 180);
    EXPECT_NEAR(followedHz(t), 300.0, 1e-9);

    // Ranges are clamped: a very low and a very high track.
    t.reset(20.0, 20.0, 0.0);
    EXPECT_DOUBLE_EQ(t.minHz(), 30.0);
    EXPECT_DOUBLE_EQ(t.maxHz(), 60.0);
    EXPECT_EQ(t.decimation(), 32);
    EXPECT_LE(t.window() + t.maxLag(), PitchTracker::kHistory);
    t.reset(5000.0, 5000.0, 1.0);
    EXPECT_DOUBLE_EQ(t.minHz(), 800.0);
    EXPECT_DOUBLE_EQ(t.maxHz(), 1600.0);
    EXPECT_NEAR(followedHz(t), 10000.0, 1e-6); // continues from the given shift

    // A frequency that is not positive stops the tracker instead of following nonsense.
    t.reset(0.0, 300.0, 0.0);
    EXPECT_FALSE(t.active());
    t.reset(100.0, std::nan(""), 0.0);
    EXPECT_FALSE(t.active());
}

TEST(PitchTracker, FollowsTheHarmonicUnderTheTargetAsTheVoiceMoves)
{
    PitchTracker t;
    t.prepare(kRate, kHop);
    t.reset(100.0, 300.0, 0.0); // a target on the third harmonic of a 100 Hz voice
    Voice v { t };
    v.run([](double) { return 100.0; }, 2.5); // voicing settles with a 1 s time constant
    EXPECT_TRUE(t.voiced());
    EXPECT_NEAR(t.pitchHz(), 100.0, 0.5);
    EXPECT_DOUBLE_EQ(t.harmonicRatio(), 3.0);
    EXPECT_NEAR(followedHz(t), 300.0, 1.5);
    const int changes = t.changeCount();
    EXPECT_GE(changes, 1);

    // The voice steps to 110 Hz: the target settles on 330 Hz (0.15 s once the history has
    // turned over).
    v.run([](double) { return 110.0; }, 0.25);
    EXPECT_NEAR(t.pitchHz(), 110.0, 0.5);
    EXPECT_NEAR(followedHz(t), 330.0, 3.0);
    v.run([](double) { return 110.0; }, 0.2);
    EXPECT_NEAR(followedHz(t), 330.0, 1.0);
    EXPECT_EQ(t.changeCount(), changes); // followed step by step: no jump

    // A slow glide up to 130 Hz is followed all the way.
    const double start = v.time;
    v.run([start](double s) { return 110.0 + 20.0 * std::min((s - start) / 1.5, 1.0); }, 1.5);
    EXPECT_NEAR(followedHz(t), 390.0, 8.0);
    v.run([](double) { return 130.0; }, 0.4);
    EXPECT_NEAR(followedHz(t), 390.0, 3.0);
    EXPECT_NEAR(t.pitchHz(), 130.0, 1.0);

    // After a pause the voice comes back a fifth higher: a jump, accepted as a pitch change.
    v.run([](double) { return 130.0; }, 0.6, 0.0);
    v.run([](double) { return 195.0; }, 0.5);
    EXPECT_EQ(t.changeCount(), changes + 1);
    EXPECT_NEAR(t.pitchHz(), 195.0, 1.5);
    EXPECT_NEAR(followedHz(t), 585.0, 6.0);
}

TEST(PitchTracker, SilenceLeavesTheTargetWhereItIs)
{
    PitchTracker t;
    t.prepare(kRate, kHop);
    t.reset(200.0, 200.0, 0.0);
    Voice v { t };
    v.run([](double) { return 200.0; }, 1.0, 0.0);
    EXPECT_FALSE(t.voiced());
    EXPECT_EQ(t.pitchHz(), 0.0);
    EXPECT_NEAR(followedHz(t), 200.0, 1e-6);

    // Unvoiced, the target glides by the bound track's movement instead.
    t.setBandOffset(0.5);
    v.run([](double) { return 200.0; }, 6.0, 0.0);
    EXPECT_NEAR(followedHz(t), 200.0 * std::sqrt(2.0), 1.0);
}
