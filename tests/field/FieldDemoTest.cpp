// The demo verbs' arithmetic and the field's tutorial anchors on a bare model: the target index
// rule, the fling's acceleration ramp, a raise that crosses zero without emptying the slot, the
// throw's flight and the anchors' choice of target.
#include "field/FieldDemo.h"

#include "motion/TargetBox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(FieldDemo, TargetIndexIsTruncatedWithinZeroToThree)
{
    const struct
    {
        std::vector<double> args;
        int index;
    } cases[] = {
        { {}, -1 }, { { -0.5 }, -1 }, { { -1.0 }, -1 }, { { 0.0 }, 0 }, { { 2.7, 5.0 }, 2 },
        { { 3.99 }, 3 }, { { 4.0 }, -1 }, { { kNaN }, -1 }, { { 1e300 }, -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(rsface::demoTargetIndex(c.args), c.index) << (c.args.empty() ? -99.0 : c.args[0]);
}

TEST(FieldDemo, FlingAcceleratesOverItsFirstTwentiethThenMovesAtConstantSpeed)
{
    // 0.2 s: the ramp lasts 0.05 s and the travel joins it without a jump in place or speed.
    const double d = 0.2;
    EXPECT_DOUBLE_EQ(rsface::flingTravel(d, 0.0), 0.0);
    EXPECT_NEAR(rsface::flingTravel(d, 0.025), 0.025 * 0.025 / 0.1, 1e-12) << "quadratic inside the ramp";
    EXPECT_NEAR(rsface::flingTravel(d, 0.05), 0.025, 1e-12);
    const double h = 1e-6;
    EXPECT_NEAR((rsface::flingTravel(d, 0.05 + h) - rsface::flingTravel(d, 0.05 - h)) / (2 * h), 1.0, 1e-3)
        << "full speed where the ramp ends";
    EXPECT_NEAR(rsface::flingTravel(d, 0.2) - rsface::flingTravel(d, 0.1), 0.1, 1e-12) << "then one second per second";
    EXPECT_NEAR(rsface::flingTravel(d, 0.2), 0.175, 1e-12);

    // A short fling ramps over a third of itself.
    EXPECT_NEAR(rsface::flingTravel(0.09, 0.03), 0.015, 1e-12);
    EXPECT_NEAR(rsface::flingTravel(0.09, 0.09), 0.075, 1e-12);
    EXPECT_EQ(rsface::flingTravel(0.0, 0.1), 0.0) << "no duration, no travel (no division by 0)";
}

TEST(FieldDemo, RaiseFromDefendToAttackNeverEmptiesTheSlot)
{
    EXPECT_DOUBLE_EQ(rsface::raiseGain(-6.0, 18.0, 0.0), -6.0);
    EXPECT_DOUBLE_EQ(rsface::raiseGain(-6.0, 18.0, 1.0), 18.0);
    EXPECT_DOUBLE_EQ(rsface::raiseGain(-6.0, 18.0, 0.5), 6.0) << "smoothstep: half-way at half time";
    EXPECT_DOUBLE_EQ(rsface::raiseGain(-6.0, 18.0, 7.0), 18.0) << "progress is clamped";

    double previous = -6.0;
    int crossings = 0;
    for (int n = 0; n <= 100000; ++n)
    {
        const double g = rsface::raiseGain(-6.0, 18.0, n / 100000.0);
        ASSERT_GE(std::fabs(g), 0.5) << "at progress " << n / 100000.0;
        ASSERT_GE(g, previous) << "the raise only rises";
        if ((g > 0.0) != (previous > 0.0))
        {
            ++crossings;
            EXPECT_DOUBLE_EQ(previous, -0.5) << "the last amount on the defend side";
            EXPECT_DOUBLE_EQ(g, 0.5) << "the first on the attack side";
        }
        previous = g;
    }
    EXPECT_EQ(crossings, 1);

    // Exactly at zero the end's side wins; a raise to 0 keeps the start's side.
    EXPECT_DOUBLE_EQ(rsface::raiseGain(-6.0, 6.0, 0.5), 0.5);
    EXPECT_DOUBLE_EQ(rsface::raiseGain(-6.0, 0.0, 1.0), -0.5);
    // An empty slot is not invented at the start, and nothing goes beyond the field.
    EXPECT_DOUBLE_EQ(rsface::raiseGain(0.0, 18.0, 0.0), 0.0);
    EXPECT_DOUBLE_EQ(rsface::raiseGain(10.0, 45.0, 1.0), 30.0);
    EXPECT_DOUBLE_EQ(rsface::raiseGain(0.0, -45.0, 1.0), -30.0);
}

TEST(FieldDemo, KeptGainHoldsTheMagnitudeAndPicksASide)
{
    const struct
    {
        double gain, fallback, kept;
    } cases[] = {
        { 6.0, -1.0, 6.0 }, { -12.0, 1.0, -12.0 }, { 0.2, -1.0, 0.5 }, { -0.0001, 1.0, -0.5 },
        { 0.0, -1.0, -0.5 }, { 0.0, 1.0, 0.5 }, { 0.0, 0.0, 0.5 }, { 40.0, 1.0, 30.0 }, { -40.0, 1.0, -30.0 },
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(rsface::keptGain(c.gain, c.fallback), c.kept) << c.gain << " " << c.fallback;
}

TEST(FieldDemo, ThrowFliesAlongBothAxesWithinTheField)
{
    const rsface::ZoneTarget start { 1000.0, 1.5, 6.0, 0 };
    // The default throw's end: 0.5 · 0.18 s of flight at 20 octaves per second.
    EXPECT_NEAR(rsface::throwPoint(start, 20.0, 0.0, 0.09).frequencyHz, 1000.0 * std::exp2(20.0 * 0.09), 1e-9);
    EXPECT_NEAR(rsface::throwPoint(start, 20.0, 0.0, 0.09).frequencyHz, 3482.2, 0.05);
    EXPECT_DOUBLE_EQ(rsface::throwPoint(start, 20.0, 0.0, 0.09).gainDb, 6.0);
    EXPECT_DOUBLE_EQ(rsface::throwPoint(start, 200.0, 0.0, 0.09).frequencyHz, 12000.0);
    EXPECT_DOUBLE_EQ(rsface::throwPoint(start, -200.0, 0.0, 0.09).frequencyHz, 40.0);

    const rsface::ZoneTarget defend { 420.0, 1.0, -8.0, 0 };
    EXPECT_DOUBLE_EQ(rsface::throwPoint(defend, 0.0, 100.0, 0.1).gainDb, -18.0) << "a defend target stays defend";
    EXPECT_DOUBLE_EQ(rsface::throwPoint(defend, 0.0, -100.0, 0.1).gainDb, -0.5);
    EXPECT_DOUBLE_EQ(rsface::throwPoint(defend, 0.0, 1000.0, 0.1).gainDb, -30.0);
    EXPECT_DOUBLE_EQ(rsface::throwPoint({ 420.0, 1.0, 0.0, 0 }, 0.0, 0.0, 0.1).gainDb, 0.5) << "no sign: attack";
}

TEST(FieldDemo, MovesStartAtTheirOwnDefaultRate)
{
    const int expected[] = { 4, 4, 2, 5, 1, 4 }; // OFF, SWEEP, PUMP, WANDER, KICK, beyond
    for (int move = 0; move < 6; ++move)
        EXPECT_EQ(rsface::defaultLegacyRate(move), expected[move]) << move;
}

class FieldAnchors : public ::testing::Test
{
protected:
    rsface::ZoneModel model;

    void put(int i, double hz, double width, double db) { model.target[static_cast<std::size_t>(i)] = { hz, width, db, 0 }; }
    rsface::TargetBox box(int i) const
    {
        const rsface::ZoneTarget& t = model.target[static_cast<std::size_t>(i)];
        return rsface::targetBox(t.shape, t.frequencyHz, t.widthOctaves, t.gainDb);
    }
    /// The one square anchor of `name` is around target i's box.
    void expectSquareOn(const char* name, int i) const
    {
        const auto rects = rsface::fieldAnchor(model, name);
        ASSERT_EQ(rects.size(), 1u) << name;
        const rsface::TargetBox b = box(i);
        const double r = std::max(b.halfWidth, b.halfHeight);
        EXPECT_NEAR(rects[0].x, b.centreX - r, 1e-4) << name << " on target " << i;
        EXPECT_NEAR(rects[0].y, b.centreY - r, 1e-4) << name;
        EXPECT_NEAR(rects[0].w, 2 * r, 1e-4) << name;
        EXPECT_NEAR(rects[0].h, 2 * r, 1e-4) << name;
        EXPECT_EQ(rects[0].space, 0);
        EXPECT_TRUE(rects[0].elliptic);
        EXPECT_EQ(rects[0].margin, -1.0f);
    }
};

TEST_F(FieldAnchors, KindAndObjectPickTheirTargetInOrderOfPreference)
{
    for (const char* name : { "all", "attack", "defend", "object" })
        EXPECT_TRUE(rsface::fieldAnchor(model, name).empty()) << name << ": no target, no anchor";

    put(1, 200.0, 1.0, 6.0);  // attack
    put(3, 5000.0, 3.0, 12.0); // attack, wider: its square follows its own box
    expectSquareOn("defend", 1); // no defend target: the first present one
    expectSquareOn("attack", 1);
    model.selected[3] = true;
    expectSquareOn("attack", 3); // the selected one of the kind first
    expectSquareOn("defend", 1); // a selected target of the other kind is no defend target

    put(2, 1000.0, 1.5, -9.0);
    expectSquareOn("defend", 2);
    model.selected[2] = true;
    expectSquareOn("defend", 2);

    expectSquareOn("object", 2); // nothing moves: the first selected present one
    model.moving[3] = true;
    expectSquareOn("object", 3);
    model.moving[0] = true; // an empty slot's flags count for nothing
    expectSquareOn("object", 3);
    model.selected = {};
    model.moving = {};
    expectSquareOn("object", 1);

    EXPECT_TRUE(rsface::fieldAnchor(model, "field").empty());
    EXPECT_TRUE(rsface::fieldAnchor(model, "Attack").empty());
}

TEST_F(FieldAnchors, AllGivesEveryPresentTargetsOwnBox)
{
    put(0, 80.0, 0.5, -20.0);
    put(2, 3000.0, 4.0, 25.0);
    const auto rects = rsface::fieldAnchor(model, "all");
    ASSERT_EQ(rects.size(), 2u);
    const int order[] = { 0, 2 };
    for (std::size_t k = 0; k < 2; ++k)
    {
        const rsface::TargetBox b = box(order[k]);
        EXPECT_NEAR(rects[k].x, b.centreX - b.halfWidth, 1e-4);
        EXPECT_NEAR(rects[k].y, b.centreY - b.halfHeight, 1e-4);
        EXPECT_NEAR(rects[k].w, 2 * b.halfWidth, 1e-4);
        EXPECT_NEAR(rects[k].h, 2 * b.halfHeight, 1e-4);
        EXPECT_TRUE(rects[k].elliptic);
        EXPECT_EQ(rects[k].space, 0);
        EXPECT_EQ(rects[k].margin, -1.0f);
    }
}

} // namespace
