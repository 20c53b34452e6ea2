// The field's per-frame rules: the meters on 0..1, the glow's smoothing, the status texts, the
// trail's age, size and spacing, the catch-up of the engine's event counters and a burst's sparks.
#include "field/FieldStatus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Feeds literal numbers to the field's free functions and compares the results with values worked
// out by hand. Meter and text checks keep no state between calls. Trail and spark checks pass one
// vector through a run of calls, so there the order of the calls is part of the test. NaN inputs
// appear in the meter and trail tests because one NaN kept in per-frame state would spread to
// later frames.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct GlowCase
{
    // Both are in dB. The residual sets how strong the glow is, while the band level just decides
    // whether there is any.
    double residual, band;
    bool amp;
    double glow;
};

TEST(FieldMeters, DriveGlowUsesTheAmpOrTheOtherThresholds)
{
    // The glow is linear between the two thresholds: −12.2 is 6.5 dB above −18.7 in a span of 13
    // dB, and with amp set −5.5 is 4.5 dB above −10 in a span of 9 dB; both give 0.5.
    const GlowCase cases[] = {
        { -12.2, -20.0, false, 0.5 }, // half way between −18.7 and −5.7
        { -5.5, -20.0, true, 0.5 },   // half way between −10 and −1
        { -5.5, -20.0, false, 1.0 },  // above the top: full
        { -18.7, -20.0, false, 0.0 }, // at the bottom: none
        { -10.0, -20.0, true, 0.0 },
        { -3.0, -80.5, false, 0.0 },  // a band below −80 dB drives nothing
        { -3.0, -80.0, false, 1.0 },
        { kNaN, -20.0, false, 0.0 },
        { -3.0, kNaN, true, 0.0 },
    };
    for (const GlowCase& c : cases)
        EXPECT_NEAR(rsface::driveGlow(c.residual, c.band, c.amp), c.glow, 1e-12)
            << c.residual << " dB over a band of " << c.band << (c.amp ? " (amp)" : "");
}

TEST(FieldMeters, BandAndAmountLevelsMapOntoZeroToOne)
{
    // The band scale runs over 42 dB, from −36 to 6, so −15 lies 21 dB up and gives 0.5. Values
    // outside are held to the ends, and NaN reads as empty.
    EXPECT_DOUBLE_EQ(rsface::bandLevel(-36.0), 0.0);
    EXPECT_DOUBLE_EQ(rsface::bandLevel(-15.0), 0.5);
    EXPECT_DOUBLE_EQ(rsface::bandLevel(6.0), 1.0);
    EXPECT_DOUBLE_EQ(rsface::bandLevel(-120.0), 0.0);
    EXPECT_DOUBLE_EQ(rsface::bandLevel(30.0), 1.0);
    EXPECT_DOUBLE_EQ(rsface::bandLevel(kNaN), 0.0);
    // 18 giving one half puts a full meter at 36 if the scale is linear from 0, so 40 tests the
    // upper clamp.
    EXPECT_DOUBLE_EQ(rsface::amountLevel(18.0), 0.5);
    EXPECT_DOUBLE_EQ(rsface::amountLevel(40.0), 1.0);
    EXPECT_DOUBLE_EQ(rsface::amountLevel(-1.0), 0.0);
}

TEST(FieldMeters, GlowRisesFastFallsSlowAndSnapsToZero)
{
    // A rise covers 0.55 of the remaining distance per call and a fall covers 0.22, so 1.0 falls
    // to 0.78 and 0.5 moves towards 0.6 by 0.1 * 0.55.
    EXPECT_NEAR(rsface::smoothGlow(0.0, 1.0), 0.55, 1e-12);
    EXPECT_NEAR(rsface::smoothGlow(1.0, 0.0), 0.78, 1e-12);
    EXPECT_NEAR(rsface::smoothGlow(0.5, 0.6), 0.555, 1e-12);
    EXPECT_EQ(rsface::smoothGlow(0.012, 0.0), 0.0) << "0.00936 snaps to 0 once the glow is gone";
    // The result, 0.00958, is nearly as small as the one that snapped above; it is kept because
    // the value aimed at is 0.001 and not 0.
    EXPECT_NEAR(rsface::smoothGlow(0.012, 0.001), 0.012 - 0.011 * 0.22, 1e-12) << "no snap while some glow is left";
    // The result is fed back in as the previous glow, so a NaN let through here would stay for
    // good.
    EXPECT_EQ(rsface::smoothGlow(kNaN, kNaN), 0.0);
}

TEST(FieldStatusText, SelectionAndPointerTexts)
{
    EXPECT_EQ(rsface::selectionText(1), "1 TARGET SELECTED");
    EXPECT_EQ(rsface::selectionText(2), "2 TARGETS SELECTED");
    EXPECT_EQ(rsface::selectionText(4), "4 TARGETS SELECTED");
    // The pointer's x maps logarithmically from 14..242 onto 20 Hz..20 kHz. The middle, 128, gives
    // 20 * sqrt(1000) = 632, and 90 is a third of the way, giving 20 * 10 = 200.
    EXPECT_EQ(rsface::pointerFrequencyText(14.0), "20HZ");
    EXPECT_EQ(rsface::pointerFrequencyText(242.0), "20KHZ");
    EXPECT_EQ(rsface::pointerFrequencyText(128.0), "632HZ");
    EXPECT_EQ(rsface::pointerFrequencyText(90.0), "200HZ");
}

// A type local to this test works because recordTrail is generic over the element; it needs a time
// and a position.
struct Point
{
    double time = 0.0, x = 0.0, y = 0.0;
};

TEST(FieldTrail, KeepsThirtyTwoRecentPointsThatMoved)
{
    std::vector<Point> trail;
    rsface::recordTrail(trail, 0.0, true, 10.0, 50.0);
    rsface::recordTrail(trail, 0.01, true, 10.3, 50.2); // 0.36 dots: too close
    ASSERT_EQ(trail.size(), 1u);
    // Spacing is measured from the last stored point. 10.5 is 0.5 dots from 10.0 and is kept,
    // though it is just 0.28 from the rejected point.
    rsface::recordTrail(trail, 0.02, true, 10.5, 50.0);
    ASSERT_EQ(trail.size(), 2u);
    rsface::recordTrail(trail, 0.03, false, 40.0, 50.0); // not trailing: nothing added
    ASSERT_EQ(trail.size(), 2u);

    // 42 points are offered within 0.42 s, well under the age limit, so the size limit alone drops
    // points. The last 32 are k = 9 to 40.
    for (int k = 1; k <= 40; ++k)
        rsface::recordTrail(trail, 0.02 + 0.01 * k, true, 10.5 + k, 50.0);
    ASSERT_EQ(trail.size(), 32u);
    EXPECT_DOUBLE_EQ(trail.front().x, 10.5 + 9) << "the oldest went";
    EXPECT_DOUBLE_EQ(trail.back().x, 10.5 + 40);

    // 0.8 s after a point it is still there; later it goes, also when nothing is added.
    const double last = trail.back().time;
    rsface::recordTrail(trail, trail.front().time + 0.8, false, 0.0, 0.0);
    EXPECT_EQ(trail.size(), 32u);
    // The time is 0.805 s after the newest point, so the whole trail is too old. Ageing has to run
    // with trailing off as well, or a finished trail would stay on screen.
    rsface::recordTrail(trail, last + 0.805, false, 0.0, 0.0);
    EXPECT_TRUE(trail.empty());
    rsface::recordTrail(trail, 5.0, true, kNaN, 10.0);
    EXPECT_TRUE(trail.empty()) << "a point that is not finite is not recorded";
}

TEST(FieldEvents, CountersCatchUpToTheLastEight)
{
    // The arguments are the reader's counter and the writer's counter; the result is where reading
    // starts. With 20 written and none read, 20 − 8 = 12, so the older events are skipped.
    EXPECT_EQ(rsface::firstUnreadEvent(0u, 0u), 0u);
    EXPECT_EQ(rsface::firstUnreadEvent(0u, 3u), 0u);
    EXPECT_EQ(rsface::firstUnreadEvent(0u, 8u), 0u);
    EXPECT_EQ(rsface::firstUnreadEvent(0u, 20u), 12u);
    // Unread events are counted in unsigned arithmetic: 2 − 0xFFFFFFFE is 4, which is under eight,
    // so nothing is skipped when the counter wraps.
    EXPECT_EQ(rsface::firstUnreadEvent(0xFFFFFFFEu, 2u), 0xFFFFFFFEu) << "four across the wrap";
    EXPECT_EQ(rsface::firstUnreadEvent(0xFFFFFFF0u, 20u), 12u);
    // Returning the writer's own counter leaves an empty range; a plain unsigned difference would
    // be huge and would replay eight old events.
    EXPECT_EQ(rsface::firstUnreadEvent(50u, 5u), 5u) << "a counter behind the read one brings nothing";
}

TEST(FieldEvents, BurstSparksStartAtThePointUpToTheCap)
{
    std::vector<rsface::FieldSpark> sparks;
    rsface::addBurstSparks(sparks, 100.0, 60.0);
    ASSERT_EQ(sparks.size(), 10u);
    double up = 0.0;
    for (std::size_t k = 0; k < sparks.size(); ++k)
    {
        const rsface::FieldSpark& s = sparks[k];
        EXPECT_EQ(s.x, 100.0f);
        EXPECT_EQ(s.y, 60.0f);
        EXPECT_EQ(s.kind, 0);
        EXPECT_FLOAT_EQ(s.life, 0.55f);
        // An upward push of 0.3 is part of vy, so it is added back before the speed is measured.
        // What remains cycles through 0.30, 0.38, 0.46 and 0.54 as k runs.
        const double speed = std::hypot(s.vx, s.vy + 0.3);
        EXPECT_NEAR(speed, 0.3 + 0.08 * static_cast<double>(k & 3u), 1e-6);
        up += s.vy;
    }
    EXPECT_LT(up, 0.0) << "on the whole they fly up (y grows downwards)";
    // The first spark's speed is 0.3 and its vx is also 0.3, so apart from the upward push it
    // leaves straight to the right.
    EXPECT_FLOAT_EQ(sparks[0].vx, 0.3f);

    // A full burst of ten would bring this to 305, so the size check below shows the burst being
    // cut short at the cap.
    sparks.resize(295);
    rsface::addBurstSparks(sparks, 1.0, 1.0);
    EXPECT_EQ(sparks.size(), rsface::DriveField::kMaxSparks);
}

} // namespace
