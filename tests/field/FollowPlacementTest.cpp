// Follow placement's plan: which peaks get a target, in which slot, at what frequency and gain,
// and when the field is full; with reports that claim too much or carry values that are wrong.
#include "field/FollowPlacement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>

namespace {

// Builds small follow reports and checks the placement plan made from them and from the four
// target slots. A peak has to pass the presence, seen and finite checks, then must not be covered
// by an existing target or a wider neighbour. What is left takes free slots, and the plan says
// full when a peak finds none. The planner returns its result by value, so a test can plan again
// with changed targets or a changed report.
struct Peak
{
    float hz, width;
    std::int32_t id;
    // The defaults let a peak count, so a test names a presence or seen value just where that is
    // what it checks.
    float presence = 0.8f;
    bool seen = true;
};

// trackCount serves as the write index and ends as the number of peaks. The report has room for
// four tracks, so pass no more than four; entries not written keep the report's defaults,
// including the bindings.
ravelstrike::FollowReport report(std::initializer_list<Peak> peaks)
{
    ravelstrike::FollowReport r;
    for (const Peak& p : peaks)
    {
        const auto k = static_cast<std::size_t>(r.trackCount++);
        r.trackHz[k] = p.hz;
        r.trackWidth[k] = p.width;
        r.trackId[k] = p.id;
        r.trackPresence[k] = p.presence;
        r.trackSeen[k] = p.seen;
    }
    return r;
}

using Targets = std::array<rsface::ZoneTarget, 4>;

TEST(FollowPlacement, ThreePeaksWithinHalfAnOctaveGiveTwoTargets)
{
    // 100 and 130 Hz are log2(1.3) = 0.38 octaves apart, so one target has to serve both. Swapping
    // the widths shows that the width decides, not the order in the report or the frequency.
    for (const bool wider130 : { true, false })
    {
        const auto r = report({ { 100.0f, wider130 ? 6.0f : 9.0f, 11 }, { 130.0f, wider130 ? 9.0f : 6.0f, 12 },
                                { 2000.0f, 5.0f, 13 } });
        const rsface::FollowPlan plan = rsface::planFollowPlacement(r, Targets {}, +1);
        ASSERT_EQ(plan.count, 2);
        EXPECT_FALSE(plan.full);
        const rsface::FollowPlacement& a = plan.placements[0];
        const rsface::FollowPlacement& b = plan.placements[1];
        EXPECT_EQ(a.slot, 0);
        EXPECT_EQ(a.frequencyHz, wider130 ? 130.0 : 100.0) << "the wider of the two";
        EXPECT_EQ(a.trackId, wider130 ? 12u : 11u);
        EXPECT_EQ(a.gainDb, 9.0);
        EXPECT_EQ(b.slot, 1);
        EXPECT_EQ(b.frequencyHz, 2000.0);
        EXPECT_EQ(b.gainDb, 5.0);
        EXPECT_EQ(b.trackId, 13u);
    }
}

TEST(FollowPlacement, FrequencyAndGainAreHeldToTheirRanges)
{
    // The gain is the peak's width held to 4..18 dB, and the frequency is held to 40..12000 Hz.
    struct Case
    {
        float hz, width;
        double placedHz, gain;
    } cases[] = { { 25.0f, 3.0f, 40.0, 4.0 }, { 500.0f, 15.0f, 500.0, 15.0 }, { 15000.0f, 20.0f, 12000.0, 18.0 } };
    for (const Case& c : cases)
    {
        // The last argument is the sign of the gain: +1 places attack targets and −1 places defend
        // targets of the same size.
        const rsface::FollowPlan attack = rsface::planFollowPlacement(report({ { c.hz, c.width, 7 } }), Targets {}, +1);
        const rsface::FollowPlan defend = rsface::planFollowPlacement(report({ { c.hz, c.width, 7 } }), Targets {}, -1);
        ASSERT_EQ(attack.count, 1) << c.hz;
        EXPECT_EQ(attack.placements[0].frequencyHz, c.placedHz) << c.hz;
        EXPECT_EQ(attack.placements[0].gainDb, c.gain) << c.width;
        EXPECT_EQ(defend.placements[0].gainDb, -c.gain) << "follow adds defend targets";
    }
}

TEST(FollowPlacement, TakenSlotsCoveredPeaksAndAFullField)
{
    // Slots 1 and 3 keep the default record and so count as free.
    Targets targets {};
    targets[0] = { 1000.0, 1.0, 6.0, 0 };
    targets[2] = { 5000.0, 1.0, -6.0, 0 };
    ravelstrike::FollowReport r = report({ { 1300.0f, 8.0f, 1 }, { 200.0f, 7.0f, 2 }, { 8000.0f, 6.0f, 3 } });
    // 8 kHz is 0.68 octaves above 5 kHz, too far to be covered by nearness, so the binding alone
    // keeps this peak from getting a target.
    r.boundTrackId[2] = 3; // the 5 kHz target follows the 8 kHz track already

    rsface::FollowPlan plan = rsface::planFollowPlacement(r, targets, +1);
    ASSERT_EQ(plan.count, 1) << "1300 Hz is within half an octave of 1 kHz, 8 kHz is bound";
    EXPECT_EQ(plan.placements[0].slot, 1) << "the lowest free slot";
    EXPECT_EQ(plan.placements[0].frequencyHz, 200.0);

    // Two free slots, three uncovered peaks: two placed, then the field is full.
    r = report({ { 100.0f, 5.0f, 1 }, { 300.0f, 7.0f, 2 }, { 12000.0f, 6.0f, 3 } });
    // The new report carries no binding, so 12 kHz needs a target of its own. The two wider peaks
    // win the two free slots and 100 Hz, the narrowest, is left out.
    plan = rsface::planFollowPlacement(r, targets, +1);
    ASSERT_EQ(plan.count, 2);
    EXPECT_TRUE(plan.full);
    EXPECT_EQ(plan.placements[0].slot, 1);
    EXPECT_EQ(plan.placements[0].frequencyHz, 300.0);
    EXPECT_EQ(plan.placements[1].slot, 3);
    EXPECT_EQ(plan.placements[1].frequencyHz, 12000.0);

    // All four taken and an uncovered peak.
    targets[1] = targets[3] = { 150.0, 1.0, 6.0, 0 };
    // 3 kHz is 0.74 octaves below the 5 kHz target, the nearest one, so it is uncovered and there
    // is no slot for it. Full means a peak was turned away, not merely that the slots are taken.
    plan = rsface::planFollowPlacement(report({ { 3000.0f, 5.0f, 9 } }), targets, +1);
    EXPECT_EQ(plan.count, 0);
    EXPECT_TRUE(plan.full);
    // All four taken and every peak covered: nothing to say.
    plan = rsface::planFollowPlacement(report({ { 1100.0f, 5.0f, 9 } }), targets, +1);
    EXPECT_EQ(plan.count, 0);
    EXPECT_FALSE(plan.full);
}

TEST(FollowPlacement, OnlyPresentSeenFinitePeaksOfTheFirstFourCount)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    // Each peak fails one condition: presence just under 0.3, not seen, a frequency that is not
    // finite, a width that is not finite.
    ravelstrike::FollowReport r = report({ { 100.0f, 5.0f, 1, 0.29f }, { 400.0f, 5.0f, 2, 0.9f, false },
                                           { nan, 5.0f, 3 }, { 3000.0f, nan, 4 } });
    EXPECT_EQ(rsface::followCandidateCount(r), 0);
    EXPECT_EQ(rsface::planFollowPlacement(r, Targets {}, +1).count, 0);

    // A presence of exactly 0.3 passes and so does 1.5, while 0 Hz is refused; that leaves two of
    // the three.
    r = report({ { 100.0f, 5.0f, 1, 0.3f }, { 0.0f, 5.0f, 2 }, { 3000.0f, 6.0f, 3, 1.5f } });
    r.trackCount = 9; // claims more than it holds: read for four
    EXPECT_EQ(rsface::followCandidateCount(r), 2);
    EXPECT_EQ(rsface::planFollowPlacement(r, Targets {}, +1).count, 2);
    // A negative count reads as no tracks, so it must not reach an index or an unsigned loop
    // bound.
    r.trackCount = -3;
    EXPECT_EQ(rsface::planFollowPlacement(r, Targets {}, +1).count, 0);
}

} // namespace
