// Peak tracks on synthetic band activity: one track per peak region, harmonics dropped, the
// eight-track limit, glides and the shown order; the onset detector's arming.
#include "motion/PeakTracks.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

using ravelstrike::OnsetRecord;
using ravelstrike::PeakTracks;

namespace {

constexpr int kBands = PeakTracks::kBands;
constexpr int kLongSize = 4096;
constexpr double kBinHz = 48000.0 / kLongSize;
constexpr double kDt = 512.0 / 48000.0;

struct Frame
{
    std::array<double, kBands> salience {};
    std::array<double, kBands> value {};
    std::vector<double> spectrum = std::vector<double>(kLongSize / 2 + 1, 1e-12);

    void bump(int band, double height)
    {
        for (int b = 0; b < kBands; ++b)
        {
            const double d = b - band;
            salience[static_cast<size_t>(b)] += height * std::exp(-0.5 * d * d / 4.0);
            value[static_cast<size_t>(b)] += height * std::exp(-0.5 * d * d / 4.0);
        }
    }
    void spike(int bin) { spectrum[static_cast<size_t>(bin)] = 1.0; }
    void apply(PeakTracks& tracks) const
    {
        tracks.update(salience.data(), value.data(), spectrum.data(), kLongSize, kBinHz, kDt);
    }
};

// The band whose centre is nearest to hz.
int bandOf(double hz)
{
    return static_cast<int>(std::lround(kBands * std::log10(hz / 20.0) / 3.0 - 0.5));
}

} // namespace

TEST(PeakTracks, APeakBecomesATrackThatGlidesAndGrows)
{
    PeakTracks tracks;
    tracks.reset();
    Frame f;
    f.bump(100, 0.5);
    f.apply(tracks);
    ASSERT_EQ(tracks.count(), 1);
    EXPECT_EQ(tracks.track(0).id, 1);
    EXPECT_TRUE(tracks.track(0).seen);
    EXPECT_DOUBLE_EQ(tracks.track(0).position, 100.0);
    EXPECT_NEAR(tracks.track(0).presence, 2.0 * kDt, 1e-12);

    // The peak moves 5 bands: the track follows by 0.35·dt of the way per frame.
    Frame moved;
    moved.bump(105, 0.5);
    moved.apply(tracks);
    ASSERT_EQ(tracks.count(), 1);
    EXPECT_EQ(tracks.track(0).id, 1);
    EXPECT_NEAR(tracks.track(0).position, 100.0 + 5.0 * 0.35 * kDt, 1e-12);

    // Presence rises with a time constant of 0.5 s; width grows with the level.
    for (int i = 0; i < 94; ++i)
        f.apply(tracks);
    EXPECT_NEAR(tracks.track(0).presence, 1.0 - std::exp(-2.0 * 96 * kDt), 0.01);
    EXPECT_GT(tracks.track(0).width, 1.8);
    EXPECT_LE(tracks.track(0).width, 15.8);
    EXPECT_NEAR(tracks.track(0).hz, ravelstrike::bandPositionHz(tracks.track(0).position),
                0.3 * ravelstrike::bandPositionHz(tracks.track(0).position));

    // Gone: the track fades with a 2 s time constant and is removed below 0.02.
    Frame empty;
    int frames = 0;
    while (tracks.count() > 0 && frames < 2000)
    {
        empty.apply(tracks);
        ++frames;
    }
    EXPECT_EQ(tracks.count(), 0);
    EXPECT_NEAR(frames * kDt, 2.0 * std::log(0.63 / 0.02), 1.0);
    EXPECT_EQ(tracks.nextTrackId(), 2); // ids are not reused
}

TEST(PeakTracks, TwoNearPeaksMakeOneTrack)
{
    PeakTracks tracks;
    tracks.reset();
    Frame f;
    f.bump(100, 0.5);
    f.bump(120, 0.3); // 20 bands away: within the spacing of the stronger one
    for (int i = 0; i < 20; ++i)
        f.apply(tracks);
    ASSERT_EQ(tracks.count(), 1);
    EXPECT_NEAR(tracks.track(0).position, 100.0, 1.0);

    Frame apart;
    apart.bump(100, 0.5);
    apart.bump(130, 0.3);
    PeakTracks two;
    two.reset();
    apart.apply(two);
    EXPECT_EQ(two.count(), 2);
}

TEST(PeakTracks, HarmonicsOfALowerPeakAreDropped)
{
    struct Case { int upperBin; int expectedTracks; };
    // A fundamental on bin 20 (234 Hz); an upper peak at 3× is its harmonic, at 3.3× it is not.
    for (const Case c : { Case { 60, 1 }, Case { 66, 2 } })
    {
        PeakTracks tracks;
        tracks.reset();
        Frame f;
        f.bump(bandOf(20 * kBinHz), 0.5);
        f.spike(20);
        f.bump(bandOf(c.upperBin * kBinHz), 0.5);
        f.spike(c.upperBin);
        f.apply(tracks);
        ASSERT_EQ(tracks.count(), c.expectedTracks) << "upper bin " << c.upperBin;
        EXPECT_NEAR(tracks.track(0).position, bandOf(20 * kBinHz), 1.0);
    }
}

TEST(PeakTracks, AtMostThreePeaksAFrameAndEightTracks)
{
    PeakTracks tracks;
    tracks.reset();
    Frame many;
    for (int b : { 8, 40, 72, 104, 136, 168, 200 })
        many.bump(b, 0.5);
    many.apply(tracks);
    EXPECT_EQ(tracks.count(), 3);

    // Pairs of peaks far apart, each shown for a while, build up eight tracks.
    tracks.reset();
    const int pairs[4][2] = { { 8, 112 }, { 34, 138 }, { 60, 164 }, { 86, 190 } };
    for (const auto& p : pairs)
    {
        Frame f;
        f.bump(p[0], 0.5);
        f.bump(p[1], 0.5);
        for (int i = 0; i < 10; ++i)
            f.apply(tracks);
    }
    ASSERT_EQ(tracks.count(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(tracks.track(i).id, i + 1);

    // The shown order: seen tracks first, then by presence, at most three.
    std::array<int, 3> shown {};
    ASSERT_EQ(tracks.shownOrder(shown), 3);
    EXPECT_EQ(tracks.track(shown[0]).id, 7);
    EXPECT_EQ(tracks.track(shown[1]).id, 8);
    EXPECT_EQ(tracks.track(shown[2]).id, 5); // the strongest unseen one, first of an equal pair
    EXPECT_FALSE(tracks.track(shown[2]).seen);

    // A ninth peak finds no slot while eight tracks live.
    Frame ninth;
    ninth.bump(216, 0.5);
    ninth.apply(tracks);
    EXPECT_EQ(tracks.count(), 8);
    EXPECT_EQ(tracks.nextTrackId(), 9);
    for (int i = 0; i < 8; ++i)
        EXPECT_FALSE(tracks.track(i).seen);
}

TEST(PeakTracks, LookUpsByIdAndNearestSeenTrack)
{
    PeakTracks tracks;
    tracks.reset();
    Frame f;
    f.bump(60, 0.5);
    f.bump(120, 0.5);
    f.apply(tracks);
    ASSERT_EQ(tracks.count(), 2);
    EXPECT_EQ(tracks.indexOf(0), -1);
    EXPECT_EQ(tracks.indexOf(99), -1);
    EXPECT_EQ(tracks.indexOf(tracks.track(1).id), 1);

    const double low = tracks.track(0).hz, high = tracks.track(1).hz;
    EXPECT_EQ(tracks.nearestSeen(low * 1.1, 1.5, 0), 0);
    EXPECT_EQ(tracks.nearestSeen(high, 1.5, tracks.track(1).id), -1); // the other is too far
    EXPECT_EQ(tracks.nearestSeen(high, 4.0, tracks.track(1).id), 0);
    EXPECT_EQ(tracks.nearestSeen(std::nan(""), 1.5, 0), -1);
}

TEST(OnsetRecord, FiresOnceThenNeedsReArming)
{
    struct Step { double flux, level, time; bool fires; };
    const double spacing = 0.0625;
    const Step steps[] = {
        { 10.0, -20.0, 1.00, true },   // a rise
        { 10.0, -20.0, 1.10, false },  // still rising: not armed
        { 2.0, -20.0, 1.20, false },   // between the thresholds: still not armed
        { 1.0, -20.0, 1.30, false },   // below 1.4 dB: re-armed
        { 3.0, -90.0, 1.40, false },   // too quiet
        { 2.8, -20.0, 1.41, false },   // not above 2.8 dB
        { 3.0, -20.0, 1.42, true },
        { 1.0, -20.0, 1.43, false },   // re-armed ...
        { 9.0, -20.0, 1.44, false },   // ... but within the spacing of the last onset
        { 9.0, -20.0, 1.42 + spacing, true },
    };
    OnsetRecord r;
    int count = 0;
    for (const Step& s : steps)
    {
        EXPECT_EQ(r.detect(s.flux, s.level, s.time, spacing), s.fires) << "at " << s.time;
        count += s.fires ? 1 : 0;
        EXPECT_EQ(r.count, count);
    }
    EXPECT_DOUBLE_EQ(r.lastOnsetTime, 1.42 + spacing);

    OnsetRecord strengths;
    strengths.detect(3.0, -20.0, 0.0, 0.0);
    EXPECT_DOUBLE_EQ(strengths.strength, (3.0 - 2.8) / 12.0 + 0.25);
    OnsetRecord strong;
    strong.detect(40.0, -20.0, 0.0, 0.0);
    EXPECT_DOUBLE_EQ(strong.strength, 1.0);
}
