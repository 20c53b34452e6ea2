// The generated model data of the Saturn, Decap A and J-37 stages: the anchors the stages rely on.
#include "stages/ModelData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace kerv::vesk::modeldata;

namespace {

// One stored curve record: its key and the two gains in dB that belong to it.
struct RecordAnchor { double key, inDb, outDb; };

struct ModeAnchor
{
    const char* name;
    int preCount, postCount;
    double halfRange, polyLimit;
    std::vector<RecordAnchor> records;
};

// Listed in mode order, since the tests index this list with the mode number, and within a mode in
// the order of the stored records. The keys rise, and the last record of each mode has 0 dB for
// both gains. Values are compared exactly, so regenerated data that differs in the last digit
// fails here.
const std::vector<ModeAnchor> kModes {
    { "Warm Tape", 4, 8, 1.4581665964284931, 0.024208018000803952,
      { { 0.2, -20.9, 13.411392007375557 }, { 0.49, -13.05, 5.8838509398228585 },
        { 0.74, -5.6, 0.2627454451259322 }, { 0.93, 0, 0 } } },
    { "Warm Tube", 7, 6, 1.4508838573152858, 0.005147234123723037,
      { { 0.42, -14.8, 6.357598115554381 }, { 0.71, -7.9, 1.5044243416687393 },
        { 0.95, -1, -0.19393745370286697 }, { 1.0, 0, 0 } } },
    { "Clean Tube", 2, 4, 1.522368493256433, 0.006203272410419549,
      { { 0, -17.05, 11.28746249624367 }, { 0.45, -5.05, 1.5669173200255921 },
        { 0.51, 2.85, -4.066858332574918 }, { 0.7, 2.9, -3.5309265281931164 }, { 1.0, 0, 0 } } },
    { "Gentle Saturation", 0, 0, 1.4789906555414205, 0.021206535047201523,
      { { 0.61, -11.65, 2.972491411998619 }, { 0.81, -5.65, -0.007405214372865591 }, { 1.0, 0, 0 } } },
};

// Index of the middle table point, which belongs to input 0. It is a true centre only while the
// number of points is odd.
constexpr int kCentre = kSaturnPoints / 2;

} // namespace

TEST(SaturnModelData, RecordsSectionsAndCurveParametersAsStored)
{
    for (int m = 0; m < kSaturnModeCount; ++m)
    {
        SCOPED_TRACE(m);
        const SaturnModel& model = kSaturnModels[m];
        const ModeAnchor& anchor = kModes[static_cast<size_t>(m)];
        EXPECT_STREQ(model.modelName, anchor.name);
        EXPECT_EQ(model.preCount, anchor.preCount);
        EXPECT_EQ(model.postCount, anchor.postCount);
        EXPECT_EQ(model.halfRange, anchor.halfRange);
        EXPECT_EQ(model.polyLimit, anchor.polyLimit);
        // Asserted before the loop, because recordCount indexes the anchor list as well as the
        // model.
        ASSERT_EQ(model.recordCount, static_cast<int>(anchor.records.size()));
        for (int r = 0; r < model.recordCount; ++r)
        {
            EXPECT_EQ(model.records[r].key, anchor.records[static_cast<size_t>(r)].key);
            EXPECT_EQ(model.records[r].inputGainDb, anchor.records[static_cast<size_t>(r)].inDb);
            EXPECT_EQ(model.records[r].outputGainDb, anchor.records[static_cast<size_t>(r)].outDb);
        }
    }
    // Spot checks of the stored sections (type, Hz, dB, Q).
    const SaturnSection& tapeShelf = kSaturnModels[0].post[5];
    EXPECT_EQ(tapeShelf.type, 5);
    EXPECT_EQ(tapeShelf.frequency, 15000.0);
    EXPECT_EQ(tapeShelf.gainDb, 10.231201739597536);
    EXPECT_EQ(tapeShelf.q, 0.6751650733210441);
    EXPECT_EQ(kSaturnModels[0].post[0].type, 0);
    EXPECT_EQ(kSaturnModels[1].pre[6].type, 3);
    EXPECT_EQ(kSaturnModels[1].pre[6].q, 1.5);
    EXPECT_EQ(kSaturnModels[2].pre[0].type, 6);
    EXPECT_EQ(kSaturnModels[2].pre[0].frequency, 21.759172258389984);
}

TEST(SaturnModelData, OddModesAreOddWithTheirEndValues)
{
    // Only modes 0 and 3 are odd; all records of a mode share the same end value and differ in
    // between.
    const struct { int mode; double end; } cases[] { { 0, 0.19492976284159108 }, { 3, 0.14120823144911568 } };
    for (const auto& c : cases)
    {
        const SaturnModel& model = kSaturnModels[c.mode];
        for (int r = 0; r < model.recordCount; ++r)
        {
            SCOPED_TRACE(testing::Message() << "mode " << c.mode << " record " << r);
            const double* t = model.records[r].table;
            EXPECT_EQ(t[0], -c.end);
            EXPECT_EQ(t[kSaturnPoints - 1], c.end);
            EXPECT_EQ(t[kCentre], 0.0);
            // Exact mirror images, without a tolerance: point i is the negative of the point as
            // far from the other end. At the centre this forces the value to be 0.
            for (int i = 0; i < kSaturnPoints; ++i)
                ASSERT_EQ(t[i], -t[kSaturnPoints - 1 - i]) << i;
            // Equal neighbours are allowed, so a table may flatten out but must not turn back.
            for (int i = 1; i < kSaturnPoints; ++i)
                ASSERT_GE(t[i], t[i - 1]) << i;
        }
    }
}

TEST(SaturnModelData, AsymmetricModesRunBetweenTheirEndsWithTheirCentreValues)
{
    for (int mode : { 1, 2 })
    {
        const SaturnModel& model = kSaturnModels[mode];
        double lowestCentre = 1e9, highestCentre = -1e9;
        for (int r = 0; r < model.recordCount; ++r)
        {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " record " << r);
            const double* t = model.records[r].table;
            // Mode 1 gives a small positive output at zero input, at most 0.02, in every record.
            // Mode 2 has fixed ends as well, but its centre is checked as a range over all records
            // after the loop.
            if (mode == 1)
            {
                EXPECT_EQ(t[0], -0.2412621404334282);
                EXPECT_EQ(t[kSaturnPoints - 1], 0.08110363013389699);
                EXPECT_GT(t[kCentre], 0.0);
                EXPECT_LT(t[kCentre], 0.02);
            }
            else
            {
                EXPECT_EQ(t[0], -0.3939682576957636);
                EXPECT_EQ(t[kSaturnPoints - 1], 0.7242240505795785);
            }
            lowestCentre = std::min(lowestCentre, t[kCentre]);
            highestCentre = std::max(highestCentre, t[kCentre]);
        }
        if (mode == 2)
        {
            EXPECT_NEAR(lowestCentre, 0.104, 5e-4);
            // The highest centre, 0.774, lies above the right end value of 0.724, so at least one
            // table of mode 2 comes down again towards its right end. That is why no rising order
            // is asked for here.
            EXPECT_NEAR(highestCentre, 0.774, 5e-4);
        }
    }
}

TEST(SaturnModelData, PolynomialsAgreeWithTheirTablesNearZeroAndJoinThemContinuously)
{
    for (int m = 0; m < kSaturnModeCount; ++m)
    {
        const SaturnModel& model = kSaturnModels[m];
        const double limit = model.polyLimit;
        for (int r = 0; r < model.recordCount; ++r)
        {
            SCOPED_TRACE(testing::Message() << "mode " << m << " record " << r);
            const SaturnCurveRecord& record = model.records[r];
            // The polynomial and the table must give the same value at zero input, so this is
            // compared exactly.
            EXPECT_EQ(record.poly[0], record.table[kCentre]);
            // Mode 2 has a different first coefficient in its records, between 1.5 and 2.4; the
            // other modes stay near 3. The slack of 1e-9 only absorbs rounding at the two bounds.
            if (m == 2)
            {
                EXPECT_GE(record.poly[1], 1.5 - 1e-9);
                EXPECT_LE(record.poly[1], 2.4 + 1e-9);
            }
            else
            {
                EXPECT_NEAR(record.poly[1], 3.0, 0.1);
            }
            // The curve has no jump at ±L ...
            for (double edge : { -limit, limit })
            {
                // Compares both formulas at the same input, then approaches the edge from either
                // side through saturnCurve, which picks between them. Scaling the edge, not adding
                // to it, moves inwards and outwards correctly for both signs.
                EXPECT_NEAR(saturnPolynomial(record, edge), saturnTable(model, record, edge), 1e-9);
                // The two inputs lie about 5e-14 apart for mode 0, so the slope of about 3
                // contributes far less than the 1e-9 allowed. A larger difference would be a real
                // jump.
                const double inside = saturnCurve(model, record, edge * (1.0 - 1e-12));
                const double outside = saturnCurve(model, record, edge * (1.0 + 1e-12));
                EXPECT_NEAR(inside, outside, 1e-9);
            }
            // ... and inside ±L the polynomial follows the table closely.
            const double range = std::fabs(record.table[kSaturnPoints - 1] - record.table[0]);
            // Integer steps hit both edges and zero exactly, giving 21 inputs from -L to L.
            for (int i = -10; i <= 10; ++i)
            {
                const double v = limit * i / 10.0;
                EXPECT_NEAR(saturnPolynomial(record, v), saturnTable(model, record, v), 1e-4 * range) << v;
            }
        }
    }
}

TEST(SaturnModelData, TablesContinueLinearlyBeyondTheirRange)
{
    // Mode 1 is asymmetric, so its two sides have to be checked separately.
    const SaturnModel& model = kSaturnModels[1];
    const SaturnCurveRecord& record = model.records[0];
    const double x = model.halfRange;
    EXPECT_NEAR(saturnTable(model, record, x), record.table[kSaturnPoints - 1], 1e-12);
    EXPECT_NEAR(saturnTable(model, record, -x), record.table[0], 1e-12);
    // Continuation with the slope of the end interval on either side.
    const double aboveSlope = (saturnTable(model, record, x + 2.0) - saturnTable(model, record, x + 1.0));
    const double belowSlope = (saturnTable(model, record, -x - 1.0) - saturnTable(model, record, -x - 2.0));
    EXPECT_NEAR(saturnTable(model, record, x + 3.0) - saturnTable(model, record, x + 2.0), aboveSlope, 1e-12);
    EXPECT_NEAR(saturnTable(model, record, -x - 2.0) - saturnTable(model, record, -x - 3.0), belowSlope, 1e-12);
    EXPECT_GE(aboveSlope, 0.0);
    EXPECT_GE(belowSlope, 0.0);
}

TEST(DecapAModelData, MeasuredCurveAnchors)
{
    EXPECT_EQ(kDecapAX[0], -4.832993343312387);
    EXPECT_EQ(kDecapAX[kDecapAPoints - 1], 4.832993343312387);
    // Strictly rising: two points with the same input would leave an interval of zero width.
    for (int i = 1; i < kDecapAPoints; ++i)
        ASSERT_GT(kDecapAX[i], kDecapAX[i - 1]) << i;
    constexpr int centre = kDecapAPoints / 2;
    EXPECT_EQ(kDecapAX[centre], 0.0);
    // The stored centre value is tiny but not zero, and it is kept as it is.
    EXPECT_EQ(kDecapAY[centre], 2.28e-19);
    // Denser near 0 than at the ends.
    EXPECT_NEAR(kDecapAX[centre + 1] - kDecapAX[centre], 4.12e-5, 0.01e-5);
    // The spacing at the centre is about 4.12e-5, so the outermost interval must be wider than
    // about 0.0041. Code that looks up a point cannot assume an even grid.
    EXPECT_GT(kDecapAX[1] - kDecapAX[0], 100.0 * (kDecapAX[centre + 1] - kDecapAX[centre]));
    // The extremes are searched over all points, as they need not lie at the ends of the curve.
    const auto [low, high] = std::minmax_element(kDecapAY, kDecapAY + kDecapAPoints);
    EXPECT_EQ(*low, -0.7071705827116306);
    EXPECT_EQ(*high, 0.5731269497237431);
}

TEST(J37ModelData, CurveReturnsTowardsZeroBeyondItsExtremes)
{
    constexpr int centre = kJ37Points / 2;
    EXPECT_EQ(kJ37Values[centre], 0.0);
    const auto high = std::max_element(kJ37Values, kJ37Values + kJ37Points);
    const auto low = std::min_element(kJ37Values, kJ37Values + kJ37Points);
    EXPECT_NEAR(*high, 1.2646, 1e-4);
    EXPECT_NEAR(*low, -0.4438, 1e-4);
    // Subtracting the array start turns the pointer into an index: the positive peak must lie
    // right of the centre and the negative one left of it.
    EXPECT_GT(high - kJ37Values, centre);
    EXPECT_LT(low - kJ37Values, centre);
    // The right end must be within 0.63 of zero, half the peak of 1.2646; the left end within
    // 0.22, half the depth of 0.4438. Using the magnitude lets an end have either sign.
    EXPECT_LT(std::fabs(kJ37Values[kJ37Points - 1]), 0.5 * *high);
    EXPECT_LT(std::fabs(kJ37Values[0]), 0.5 * -*low);
    EXPECT_STREQ(kJ37CurveName, "vint_cz4_d05_75");
}
