// The measured-curve catalogue (names, counts, the curves kept as measured points, family characters) and the
// measured stage (bucket search, steps, small-signal path, DC blocker, non-finite input).
#include "stages/CurveCatalogue.h"
#include "stages/MeasuredStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

using namespace kerv::vesk;

namespace {

// Expected name and point count of one curve; its position in kCatalogue is the curve's index in
// the catalogue.
struct Entry { const char* name; std::uint64_t count; };

// Order matters: the first test compares entry i with measuredCurve(i), and indexOf and family
// return these positions as curve indices. Inserting or moving a row shifts every index after it.
// The array size is fixed, so a row left out would leave a null name at the end, which indexOf and
// family must not read.
const Entry kCatalogue[kMeasuredCurveCount] {
    { "Soft 1", 308 }, { "Soft 2", 318 }, { "Soft 3", 420 }, { "Soft 4", 215 }, { "Soft 5", 313 },
    { "Soft 6", 302 }, { "Soft 7", 239 }, { "Soft 8", 125 }, { "Soft 9", 409 },
    { "Hard 1", 6 }, { "Hard 2", 123 }, { "Hard 3", 25 }, { "Hard 4", 234 }, { "Hard 5", 298 }, { "Hard 6", 2992 },
    { "Lean 1", 329 }, { "Lean 2", 320 }, { "Lean 3", 14 }, { "Lean 4", 56952 }, { "Lean 5", 329 },
    { "Half 1", 5 }, { "Half 2", 6 },
    { "Rectify 1", 3 }, { "Rectify 2", 14 }, { "Rectify 3", 8 }, { "Rectify 4", 8 }, { "Rectify 5", 18 },
    { "Rectify 6", 42 }, { "Rectify 7", 358 }, { "Rectify 8", 10 }, { "Rectify 9", 18 }, { "Rectify 10", 9 },
    { "Rectify 11", 275 }, { "Rectify 12", 8 },
    { "Swell 1", 502 }, { "Swell 2", 558 }, { "Swell 3", 701 }, { "Swell 4", 626 },
    { "Fold 1", 855 }, { "Fold 2", 101 }, { "Fold 3", 914 }, { "Fold 4", 339 }, { "Fold 5", 1934 },
    { "Fold 6", 345 }, { "Fold 7", 4323 }, { "Fold 8", 568 }, { "Fold 9", 233 }, { "Fold 10", 3778 },
    { "Fold 11", 1596 }, { "Fold 12", 348 },
    { "Step 1", 4517 }, { "Step 2", 1063 }, { "Step 3", 4441 },
    { "Gap 1", 1167 },
    { "Bent 1", 1482 }, { "Bent 2", 1740 }, { "Bent 3", 1089 }, { "Bent 4", 1939 }, { "Bent 5", 2035 },
    { "Bent 6", 649 }, { "Bent 7", 67 }, { "Bent 8", 459 }, { "Bent 9", 481 }, { "Bent 10", 932 },
};

// Every curve shares these two end inputs. They are floats so that they compare exactly with the
// stored x values. The range is not quite symmetric, so a symmetric sweep has to stop below
// 15.859.
constexpr float kFirstX = -15.865774154663086f;
constexpr float kLastX = 15.859443664550781f;

// The name must match exactly, number included. An unknown name gives -1, which is no valid index
// into kCatalogue, so check the spelling before adding a call.
int indexOf(const std::string& name)
{
    for (int i = 0; i < kMeasuredCurveCount; ++i)
        if (name == kCatalogue[i].name)
            return i;
    return -1;
}

// Returns the indices in catalogue order. The space added to the word makes it match a whole
// family name and not just the start of a longer one. A word without a match gives an empty list,
// and a loop over that checks nothing.
std::vector<int> family(const std::string& word)
{
    std::vector<int> out;
    for (int i = 0; i < kMeasuredCurveCount; ++i)
        if (std::string(kCatalogue[i].name).rfind(word + " ", 0) == 0)
            out.push_back(i);
    return out;
}

// A prepared stage of a curve, for curveValue (curve units, before the −12 dB input scaling).
MeasuredStage prepared(int index)
{
    // The stage has to be prepared before it is measured: until then linearGain and linearOffset
    // are 0 and xMin is still the default -16. The sample rate is arbitrary here, as the curve
    // tests never call post.
    MeasuredStage stage(index);
    stage.prepare(48000.0);
    return stage;
}

// Extremes over all points beside the values at the two ends. They coincide on a rising curve and
// differ on a fold, which is what the family tests exploit.
struct Extent { double lowest, highest, first, last; };

Extent extent(const MeasuredCurve& c)
{
    // Needs at least one point, since both iterators are dereferenced; the shortest curve has
    // three.
    const auto [lo, hi] = std::minmax_element(c.y, c.y + c.count);
    return { *lo, *hi, c.y[0], c.y[c.count - 1] };
}

// Equal neighbours pass, so saturated ends and staircase plateaus count as non-decreasing.
bool nonDecreasing(const MeasuredCurve& c)
{
    for (std::uint64_t i = 1; i < c.count; ++i)
        if (c.y[i] < c.y[i - 1])
            return false;
    return true;
}

// Largest |f(u) + f(−u)| over the range, relative to the largest |y|.
double oddness(const MeasuredStage& stage)
{
    // The larger magnitude of the two extremes is the scale, which lets one tolerance serve curves
    // ending near 0.3 as well as those ending near 458.
    const Extent e = extent(*stage.curve);
    const double scale = std::max(std::fabs(e.lowest), std::fabs(e.highest));
    double worst = 0.0;
    // Stops at 15.85, inside both end inputs, so no held end value enters the comparison. Starting
    // at 0 adds f(0) to itself, so a constant offset also counts as a departure from oddness.
    for (double u = 0.0; u < 15.85; u += 0.0037)
        worst = std::max(worst, std::fabs(stage.curveValue(u) + stage.curveValue(-u)));
    return worst / scale;
}

} // namespace

TEST(CurveCatalogue, NamesCountsAndEndPointsInStageOrder)
{
    std::uint64_t total = 0;
    for (int i = 0; i < kMeasuredCurveCount; ++i)
    {
        const MeasuredCurve& c = measuredCurve(i);
        SCOPED_TRACE(kCatalogue[i].name);
        EXPECT_STREQ(c.name, kCatalogue[i].name);
        // Asserted, not just expected, because the count is used right below to index the last
        // point and to bound the loop.
        ASSERT_EQ(c.count, kCatalogue[i].count);
        EXPECT_EQ(c.x[0], kFirstX);
        EXPECT_EQ(c.x[c.count - 1], kLastX);
        int repeats = 0;
        for (std::uint64_t j = 1; j < c.count; ++j)
        {
            // Equal inputs are allowed: they form a vertical step, and the bucket search has to
            // cope with them.
            ASSERT_GE(c.x[j], c.x[j - 1]) << j;
            repeats += c.x[j] == c.x[j - 1];
            ASSERT_TRUE(std::isfinite(c.y[j]));
        }
        // Only Lean 4 holds repeated inputs. The number is pinned because
        // RepeatedInputsTakeTheUpperPointOfTheStep relies on the same 14394 steps.
        EXPECT_EQ(repeats, i == indexOf("Lean 4") ? 14394 : 0);
        total += c.count;
    }
    EXPECT_EQ(total, 104835u);
    // Comparing addresses shows that an index out of range is clamped to the first or last curve,
    // so both calls return the very same object.
    EXPECT_EQ(&measuredCurve(-4), &measuredCurve(0));
    EXPECT_EQ(&measuredCurve(64), &measuredCurve(63));
    EXPECT_STREQ(MeasuredStage(21).name(), "Half 2");
    EXPECT_STREQ(MeasuredStage(63).name(), "Bent 10");
}

TEST(CurveCatalogue, SmallestCurvesAreTheirMeasuredPointLists)
{
    struct Measured { const char* name; std::vector<float> x, y; };
    // The values are float literals of the stored points and are compared exactly, without a
    // tolerance. The tiny inputs such as -7.9e-15 are the points next to zero and must not be
    // rounded to 0.
    const Measured measured[] {
        { "Hard 1", { kFirstX, -0.025119603f, -7.904368e-15f, 0.025114784f, 0.025127796f, kLastX },
          { -0.33496544f, -0.33496544f, -1.0540643e-13f, 0.334911f, 0.33496544f, 0.33496544f } },
        { "Half 1", { kFirstX, -1.4894676e-13f, 0.012582285f, 0.012591407f, kLastX },
          { -47.36536f, -4.4466308e-13f, 0.037562937f, 0.037583742f, 0.037583742f } },
        { "Half 2", { kFirstX, -0.012592504f, -0.012584107f, -0.0125765f, 7.840813e-15f, kLastX },
          { -0.037583742f, -0.037583742f, -0.03756837f, -0.037545666f, 2.3411948e-14f, 47.34646f } },
        { "Rectify 1", { kFirstX, -7.904368e-15f, kLastX }, { -1.9854855e-14f, -1.9854855e-14f, 39.837082f } },
    };
    for (const Measured& g : measured)
    {
        SCOPED_TRACE(g.name);
        const MeasuredCurve& c = measuredCurve(indexOf(g.name));
        // Checked before the vectors are compared, so a wrong length is reported as such and not
        // as a long list of differing points.
        ASSERT_EQ(c.count, g.x.size());
        EXPECT_EQ(std::vector<float>(c.x, c.x + c.count), g.x);
        EXPECT_EQ(std::vector<float>(c.y, c.y + c.count), g.y);
    }
}

TEST(CurveCatalogue, SoftAndHardAreOddMonotonicSaturatorsWithTheirLimits)
{
    // Lows start far above and highs at 0, so the first curve of a family replaces both. The
    // checks after the loop then pin the range of limits across the whole family.
    double softLimitLow = 1e9, softLimitHigh = 0.0, hardLimitLow = 1e9, hardLimitHigh = 0.0;
    double steepestSoft = 0.0, gentlestHard = 1e9;
    for (const std::string word : { "Soft", "Hard" })
    {
        for (int i : family(word))
        {
            SCOPED_TRACE(kCatalogue[i].name);
            const MeasuredStage stage = prepared(i);
            const MeasuredCurve& c = *stage.curve;
            const Extent e = extent(c);
            EXPECT_TRUE(nonDecreasing(c));
            EXPECT_LT(oddness(stage), 2e-3);
            // The tolerance is relative to the end value, which must be positive for this to hold.
            EXPECT_NEAR(e.first, -e.last, 1e-3 * e.last);
            // Saturated: the outer half of the range adds almost nothing.
            EXPECT_GT(stage.curveValue(7.9), 0.97 * e.last);
            const double limit = e.last;
            if (word == "Soft")
            {
                softLimitLow = std::min(softLimitLow, limit);
                softLimitHigh = std::max(softLimitHigh, limit);
                steepestSoft = std::max(steepestSoft, stage.linearGain);
            }
            else
            {
                hardLimitLow = std::min(hardLimitLow, limit);
                hardLimitHigh = std::max(hardLimitHigh, limit);
                gentlestHard = std::min(gentlestHard, stage.linearGain);
            }
        }
    }
    EXPECT_NEAR(softLimitLow, 0.45, 5e-3);
    EXPECT_NEAR(softLimitHigh, 1.09, 5e-3);
    EXPECT_NEAR(hardLimitLow, 0.335, 5e-3);
    EXPECT_NEAR(hardLimitHigh, 1.086, 5e-3);
    // Compares the extremes of both families: even the flattest Hard curve must be steeper at zero
    // than the steepest Soft one.
    EXPECT_GT(gentlestHard, steepestSoft) << "Hard curves are steeper at 0";
    const double hard6 = prepared(indexOf("Hard 6")).linearGain;
    EXPECT_NEAR(hard6, 55.0, 2.0);
    // Together with the check above this makes Hard 6 the steepest of its family, with a slope of
    // about 55.
    for (int i : family("Hard"))
        EXPECT_LE(prepared(i).linearGain, hard6) << kCatalogue[i].name;
}

TEST(CurveCatalogue, LeanCurvesCompressOnePolarityOnly)
{
    for (int i : family("Lean"))
    {
        SCOPED_TRACE(kCatalogue[i].name);
        const Extent e = extent(measuredCurve(i));
        EXPECT_TRUE(nonDecreasing(measuredCurve(i)));
        // Which polarity is compressed differs between curves, so the sides are sorted by size
        // first. Lean 3 runs from -22.9 to 1.0 and Lean 4 from -1.0 to 39.7; both give a small
        // side of 1.0 and a big side over ten times larger.
        const double big = std::max(-e.lowest, e.highest), small = std::min(-e.lowest, e.highest);
        EXPECT_GT(big, 10.0 * small);
        EXPECT_GE(small, 0.5);
    }
    const Extent lean3 = extent(measuredCurve(indexOf("Lean 3")));
    EXPECT_NEAR(lean3.lowest, -22.9, 1e-5);
    EXPECT_NEAR(lean3.highest, 1.0, 1e-6);
    const Extent lean4 = extent(measuredCurve(indexOf("Lean 4")));
    EXPECT_NEAR(lean4.lowest, -1.0, 1e-6);
    EXPECT_NEAR(lean4.highest, 39.7, 1e-5);
}

TEST(CurveCatalogue, RectifiersAreMostlyPositiveOnBothPolarities)
{
    for (int i : family("Rectify"))
    {
        SCOPED_TRACE(kCatalogue[i].name);
        const MeasuredCurve& c = measuredCurve(i);
        const Extent e = extent(c);
        EXPECT_GT(e.highest, 1.0);
        // The negated minimum is the depth below zero. For a curve that stays above zero the right
        // side is negative and the check passes by itself.
        EXPECT_GT(e.highest, 10.0 * -e.lowest);
        EXPECT_GT(e.last, 0.5 * e.highest);
        // The slack lets through Rectify 1, whose left end is about -2e-14 and not exactly 0.
        EXPECT_GE(e.first, -1e-6);
        // Rectify 1 is flat at almost zero for negative input, so it passes one polarity only and
        // is left out of this check.
        if (i != indexOf("Rectify 1"))
        {
            EXPECT_GT(e.first, 0.1 * e.highest) << "the negative half is rectified too";
        }
    }
}

TEST(CurveCatalogue, SwellsAreOddExpandingCurves)
{
    double lowest = 1e9, highest = 0.0;
    for (int i : family("Swell"))
    {
        SCOPED_TRACE(kCatalogue[i].name);
        const MeasuredStage stage = prepared(i);
        const Extent e = extent(*stage.curve);
        EXPECT_TRUE(nonDecreasing(*stage.curve));
        EXPECT_LT(oddness(stage), 5e-3);
        // Expanding: the slope grows with the input.
        EXPECT_LT(stage.curveValue(7.9), 0.5 * e.last);
        // Compares the average slope from zero to the end with the slope at zero. For an end value
        // of 179 the average is 179 / 15.86, about 11.3, so linearGain must stay below about 5.6.
        EXPECT_GT(e.last / kLastX, 2.0 * stage.linearGain);
        lowest = std::min(lowest, e.last);
        highest = std::max(highest, e.last);
    }
    EXPECT_NEAR(lowest, 179.0, 0.5);
    EXPECT_NEAR(highest, 458.0, 0.5);
}

TEST(CurveCatalogue, FoldsTurnBack)
{
    for (int i : family("Fold"))
    {
        SCOPED_TRACE(kCatalogue[i].name);
        const MeasuredCurve& c = measuredCurve(i);
        const Extent e = extent(c);
        EXPECT_FALSE(nonDecreasing(c));
        EXPECT_LT(e.last, 0.9 * e.highest) << "the positive end lies below the peak";
        // The minimum is negative, so this asks the left end to lie above the trough. For Fold 1
        // the bound is about -0.358 and the end is +0.078: the curve has folded back through zero.
        EXPECT_GT(e.first, 0.9 * e.lowest);
    }
    const Extent fold1 = extent(measuredCurve(indexOf("Fold 1")));
    EXPECT_NEAR(fold1.highest, 0.398, 1e-3);
    EXPECT_NEAR(fold1.lowest, -0.398, 1e-3);
    EXPECT_NEAR(fold1.last, -0.078, 1e-3);
    EXPECT_NEAR(fold1.first, 0.078, 1e-3);
}

TEST(CurveCatalogue, StepsAreStaircasesOfPlateaus)
{
    for (int i : family("Step"))
    {
        SCOPED_TRACE(kCatalogue[i].name);
        const MeasuredCurve& c = measuredCurve(i);
        EXPECT_TRUE(nonDecreasing(c));
        // Counts neighbouring pairs with equal outputs. Step 2 has 1063 points and so 1062 pairs,
        // of which at least 850 must be flat; the count of distinct levels below then rules out a
        // constant curve.
        std::uint64_t flat = 0;
        for (std::uint64_t j = 1; j < c.count; ++j)
            flat += c.y[j] == c.y[j - 1];
        EXPECT_GT(static_cast<double>(flat), 0.8 * static_cast<double>(c.count - 1));
        EXPECT_GE(std::set<float>(c.y, c.y + c.count).size(), 8u);
    }
}

TEST(CurveCatalogue, GapHasADeadBandAndBentCurvesAnOffset)
{
    const MeasuredStage gap = prepared(indexOf("Gap 1"));
    EXPECT_LE(std::fabs(gap.linearGain), 1e-5);
    EXPECT_NEAR(gap.linearGain, 8.6e-6, 0.2e-6);
    EXPECT_LT(std::fabs(gap.curveValue(0.05)), 1e-6);
    EXPECT_GT(gap.curveValue(2.0), 0.5);
    EXPECT_LT(gap.curveValue(-2.0), -0.5);

    double largest = 0.0;
    int largestAt = -1;
    for (int i : family("Bent"))
    {
        SCOPED_TRACE(kCatalogue[i].name);
        const MeasuredStage stage = prepared(i);
        EXPECT_GT(std::fabs(stage.linearOffset), 0.02);
        const Extent e = extent(*stage.curve);
        // The two ends of an odd curve would cancel, so a sum away from zero shows asymmetry.
        EXPECT_GT(std::fabs(e.first + e.last), 0.05) << "asymmetric";
        // Tracks the magnitude, as offsets may have either sign; the sign of the largest one is
        // checked after the loop.
        if (std::fabs(stage.linearOffset) > largest)
        {
            largest = std::fabs(stage.linearOffset);
            largestAt = i;
        }
    }
    EXPECT_EQ(largestAt, indexOf("Bent 5"));
    EXPECT_NEAR(prepared(indexOf("Bent 5")).linearOffset, -0.724, 1e-3);
}

TEST(MeasuredStage, ShapeScalesByMinus12dBAndHoldsTheEnds)
{
    MeasuredStage soft5(indexOf("Soft 5"));
    soft5.prepare(48000.0);
    // The scaling factor is about 0.2512, so 100 becomes about 25.1, beyond the last input, and
    // the end value is held.
    EXPECT_EQ(soft5.shape(100.0), 1.0);
    EXPECT_EQ(soft5.shape(-100.0), -1.0);

    MeasuredStage half2(indexOf("Half 2"));
    half2.prepare(48000.0);
    // Small-signal mode is on to show that it leaves inputs of this size to the curve.
    half2.setSmallSignalMode(true);
    // 0.2512 times the slope of 2.985 gives 0.7499. The negative input lands at -0.2512, on the
    // plateau at -0.0376. An input of 100 gives the held 47.346, where continuing the slope would
    // give about 75.
    EXPECT_NEAR(half2.shape(1.0), 0.7499, 1e-4);
    EXPECT_NEAR(half2.shape(-1.0), -0.0376, 1e-4);
    EXPECT_NEAR(half2.shape(100.0), 47.346, 1e-3);
    EXPECT_NEAR(half2.linearGain, 2.985, 2e-3);
}

TEST(MeasuredStage, BucketSearchMatchesALinearSearch)
{
    // The mix covers the shortest curve with three points, the longest with 56952, and repeated
    // inputs.
    for (const char* name : { "Rectify 1", "Hard 1", "Lean 3", "Lean 4", "Fold 7", "Step 1", "Bent 7" })
    {
        SCOPED_TRACE(name);
        const MeasuredStage stage = prepared(indexOf(name));
        const MeasuredCurve& c = *stage.curve;
        const auto count = static_cast<std::int64_t>(c.count);
        unsigned state = 99;
        for (int k = 0; k < 4000; ++k)
        {
            // A fixed seed and unsigned wrap-around give the same inputs on every run, so a
            // failure can be repeated.
            state = state * 1664525u + 1013904223u;
            // The upper 24 bits divided by 2^24 lie in [0, 1), so u covers -16 up to just below
            // 16. That reaches slightly past both ends and exercises the held values too.
            const double u = -16.0 + 32.0 * (state >> 8) / 16777216.0;
            double expected;
            if (u <= c.x[0])
                expected = c.y[0];
            else if (u >= c.x[count - 1])
                expected = c.y[count - 1];
            else
            {
                // Stops at the last point whose input is not above u, and at count - 2 at the
                // latest so that j + 1 stays valid. For Rectify 1 and u = 1 that is j = 1, f is
                // about 0.063 and the result about 2.51.
                std::int64_t j = 0;
                while (j < count - 2 && u >= c.x[j + 1])
                    ++j;
                const double f = c.x[j + 1] > c.x[j] ? (u - c.x[j]) / (static_cast<double>(c.x[j + 1]) - c.x[j]) : 1.0;
                // The y difference is taken in float and only then widened, while the x difference
                // is taken in double. The comparison below is exact, so this arithmetic must stay
                // in step with curveValue.
                expected = c.y[j] + static_cast<double>(c.y[j + 1] - c.y[j]) * f;
            }
            ASSERT_EQ(stage.curveValue(u), expected) << u;
        }
    }
}

TEST(MeasuredStage, RepeatedInputsTakeTheUpperPointOfTheStep)
{
    const MeasuredStage stage = prepared(indexOf("Lean 4"));
    const MeasuredCurve& c = *stage.curve;
    int steps = 0, rising = 0;
    // Leaves out the last point, where the held end value answers.
    for (std::uint64_t j = 1; j + 1 < c.count; ++j)
    {
        if (c.x[j] != c.x[j - 1])
            continue;
        ++steps;
        rising += c.y[j] > c.y[j - 1];
        // At a shared input the later point wins, which makes the curve continuous from the right
        // at a vertical step.
        ASSERT_EQ(stage.curveValue(c.x[j]), static_cast<double>(c.y[j])) << j;
    }
    EXPECT_EQ(steps, 14394);
    EXPECT_GT(rising, 10000) << "most repeated inputs are real vertical steps";
}

TEST(MeasuredStage, SmallSignalPathIsLinearAroundTheCurveAtZero)
{
    MeasuredStage bent5(indexOf("Bent 5"));
    EXPECT_EQ(bent5.linearGain, 0.0);
    EXPECT_EQ(bent5.linearOffset, 0.0);
    bent5.prepare(48000.0);
    bent5.setSmallSignalMode(true);
    // The curve sees the input times 10^(-12/20), and the slope and offset apply to that scaled
    // value, not to the raw input.
    const double u = 1e-5 * 0.251188643150958;
    EXPECT_EQ(bent5.shape(1e-5), u * bent5.linearGain + bent5.linearOffset);
    // The input is almost zero, so this value comes nearly all from the offset; a path with the
    // gain alone would give about 0.
    EXPECT_NEAR(bent5.shape(1e-5), -0.724, 1e-3);
    // Off, the same input goes through the curve.
    bent5.setSmallSignalMode(false);
    EXPECT_EQ(bent5.shape(1e-5), bent5.curveValue(u));
    // On, but at the edge of the linear range the curve answers again.
    bent5.setSmallSignalMode(true);
    EXPECT_EQ(bent5.shape(1e-4), bent5.curveValue(1e-4 * 0.251188643150958));
}

TEST(MeasuredStage, DcBlockerCoefficientBeforeAndAfterPrepare)
{
    MeasuredStage stage(0);
    EXPECT_EQ(stage.dcCoefficient, 0.998);
    // Defaults from the constructor; prepare replaces xMin with the curve's own first input.
    EXPECT_EQ(stage.xMin, -16.0);
    EXPECT_EQ(stage.xRange, 32.0);
    stage.prepare(48000.0);
    EXPECT_NEAR(stage.dcCoefficient, 0.998038, 1e-6);
    EXPECT_DOUBLE_EQ(stage.dcCoefficient, std::exp(-94.24777960769379 / 48000.0));
    EXPECT_EQ(stage.xMin, static_cast<double>(kFirstX));

    // A constant decays away; a 1 kHz tone passes at unity.
    double y = 0.0;
    // One second of samples multiplies the start by exp(-94.2), about 1e-41, so the limit below
    // leaves a wide margin.
    for (int i = 0; i < 48000; ++i)
        y = stage.post(0, 0.5);
    EXPECT_LT(std::fabs(y), 1e-12);
    stage.reset();
    double peak = 0.0;
    for (int i = 0; i < 4800; ++i)
    {
        const double out = stage.post(1, std::sin(2.0 * 3.14159265358979 * 1000.0 * i / 48000.0));
        // Skips the first 50 ms, in which the start-up transient falls to about 0.9 percent. A
        // cycle has 48 samples and one falls on the crest, so the sampled peak can reach 1.
        if (i > 2400)
            peak = std::max(peak, std::fabs(out));
    }
    EXPECT_NEAR(peak, 1.0, 1e-3);
}

TEST(MeasuredStage, NonFiniteInputShapesSafely)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (int i : { 0, indexOf("Rectify 1"), indexOf("Lean 4"), indexOf("Bent 5") })
    {
        SCOPED_TRACE(kCatalogue[i].name);
        MeasuredStage stage(i);
        stage.prepare(44100.0);
        const MeasuredCurve& c = *stage.curve;
        for (bool small : { false, true })
        {
            stage.setSmallSignalMode(small);
            // NaN must give exactly 0, even for Bent 5, whose curve is about -0.724 at zero input.
            // It is therefore not handled as an input of zero.
            EXPECT_EQ(stage.shape(nan), 0.0);
            EXPECT_EQ(stage.shape(inf), c.y[c.count - 1]);
            EXPECT_EQ(stage.shape(-inf), c.y[0]);
        }
    }
}

TEST(MeasuredStage, RePrepareReusesTheBucketIndex)
{
    MeasuredStage stage(indexOf("Fold 7"));
    stage.prepare(48000.0);
    ASSERT_EQ(stage.bucketIndex.size(), 8193u);
    // The same data pointer after the second prepare shows that the storage was kept; the copy
    // shows that its contents were too.
    const std::int32_t* buckets = stage.bucketIndex.data();
    const std::vector<std::int32_t> before = stage.bucketIndex;
    stage.prepare(96000.0);
    EXPECT_EQ(stage.bucketIndex.data(), buckets);
    EXPECT_EQ(stage.bucketIndex, before);
    // The last bucket starts at count - 2, here 4321, the left point of the last interval, so
    // reading the next point stays in bounds.
    EXPECT_EQ(stage.bucketIndex.back(), static_cast<std::int32_t>(stage.curve->count) - 2);
}

TEST(MeasuredStage, EveryCurveCharacterisesToFiniteLevelTables)
{
    for (int i = 0; i < kMeasuredCurveCount; ++i)
    {
        SCOPED_TRACE(kCatalogue[i].name);
        MeasuredStage stage(i);
        stage.prepare(48000.0);
        stage.characteriseStage();
        stage.setSmallSignalMode(true);
        // The lower limit holds even for Gap 1, whose slope at zero is only about 8.6e-6.
        EXPECT_GE(stage.smallSignalGain, 0.001);
        for (double v : stage.levelCompensation)
            ASSERT_TRUE(std::isfinite(v));
        // Different values at levels 0 and 48 show that the table was filled and is not constant.
        EXPECT_NE(stage.levelCompensation[0], stage.levelCompensation[48]);
    }
}
