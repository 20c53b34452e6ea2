// The vector math against the standard library over the whole input range, with the fastest
// kernels and with the baseline forced; odd counts take the partial-vector paths.
#include "stages/VectorMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

namespace vmath = kerv::vesk::vmath;

// ±10^e for e from −300 to 300 in steps of 0.01 decades, 0 and −0 among them: 120,003 values.
std::vector<double> wholeRange()
{
    // The zeros have to be listed by hand, since no power of ten in the loop reaches them.
    std::vector<double> v { 0.0, -0.0, 1.0, -1.0 };
    for (int i = -30000; i <= 30000; ++i)
    {
        const double x = std::pow(10.0, i / 100.0);
        v.push_back(x);
        v.push_back(-x);
    }
    // The last value pushed is -1e300. Dropping it makes the even count odd, so the array cannot
    // divide evenly into vectors of two or four.
    v.pop_back(); // an odd count
    return v;
}

// The parameter is true for the baseline. The forced state lives outside the fixture, so TearDown
// must release it or later tests would inherit it.
class VectorMath : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override { vmath::forceBaseline(GetParam()); }
    void TearDown() override { vmath::forceBaseline(false); }
};

TEST_P(VectorMath, AsinhStaysWithin1e15OfTheLibraryAbsolutelyBelowOneAndRelativelyAbove)
{
    const std::vector<double> in = wholeRange();
    std::vector<double> v = in;
    vmath::asinh(v.data(), static_cast<int>(v.size()));
    double worst = 0.0;
    for (std::size_t i = 0; i < in.size(); ++i)
    {
        const double want = std::asinh(in[i]);
        // Dividing by at least 1 joins both bounds: near 1e300, where asinh is about 691, an error
        // of roughly 6.9e-13 passes, while below one the limit stays 1e-15.
        const double error = std::fabs(v[i] - want) / std::max(1.0, std::fabs(want));
        worst = std::max(worst, error);
        ASSERT_LE(error, 1e-15) << "asinh(" << in[i] << ") = " << v[i] << ", library " << want;
        // For tiny inputs the absolute bound would accept a result of the wrong sign, and signbit
        // also tells -0 from 0.
        ASSERT_EQ(std::signbit(v[i]), std::signbit(in[i])) << in[i];
    }
    EXPECT_GT(worst, 0.0) << "not the library's own function";

    // Infinities are checked apart from the sweep because inf - inf is NaN, which would fail its
    // error bound.
    double special[3] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity() };
    vmath::asinh(special, 3);
    EXPECT_TRUE(std::isnan(special[0]));
    EXPECT_EQ(special[1], std::numeric_limits<double>::infinity());
    EXPECT_EQ(special[2], -std::numeric_limits<double>::infinity());
}

TEST_P(VectorMath, PowOfANonNegativeBaseStaysWithinItsBoundOfTheLibrary)
{
    std::vector<double> bases;
    // -0.0 passes this filter too, because it compares equal to zero.
    for (double x : wholeRange())
        if (x >= 0.0 && x < 1e100)
            bases.push_back(x);
    for (double e : { 2.8, 1.0 / 2.8, -1.0 / 2.8, 0.3, 8.0, 0.125, -2.0 / 3.0 })
    {
        std::vector<double> v = bases;
        vmath::pow(v.data(), e, static_cast<int>(v.size()));
        for (std::size_t i = 0; i < bases.size(); ++i)
        {
            const double want = std::pow(bases[i], e);
            // Reached by zero with a negative exponent and by overflow, such as 1e50 to the 8th.
            // The ratio below would be inf / inf.
            if (std::isinf(want))
            {
                EXPECT_EQ(v[i], want) << bases[i] << "^" << e;
                continue;
            }
            // Results that underflow to zero cannot be divided by, so they get an absolute bound.
            if (want < 1e-300)
            {
                EXPECT_NEAR(v[i], want, 1e-300) << bases[i] << "^" << e;
                continue;
            }
            // An error in the logarithm grows with the exponent, so the bound does too: 1e-14 at
            // base 1, about 8e-12 for 1e30 to the 8th.
            const double bound = 1e-14 * (1.0 + std::fabs(e * std::log2(bases[i])));
            ASSERT_LE(std::fabs(v[i] / want - 1.0), bound) << bases[i] << "^" << e << " = " << v[i] << ", library " << want;
        }
    }
}

TEST_P(VectorMath, EveryShortCountTakesItsValuesAndLeavesTheRest)
{
    // One to seven values (the partial vectors of every kernel) in the middle of a buffer whose
    // other values stay as they were.
    for (int n = 1; n <= 7; ++n)
    {
        // Writing starts at slot 1, so slot 0 and at least slot 8 stay as guards even with n = 7.
        double v[9], w[9];
        for (int i = 0; i < 9; ++i)
            v[i] = w[i] = 0.37 * (i + 1) - 1.0;
        vmath::asinh(v + 1, n);
        vmath::pow(w + 1, 2.5, n);
        for (int i = 0; i < 9; ++i)
        {
            const double x = 0.37 * (i + 1) - 1.0;
            const bool inside = i >= 1 && i <= n;
            EXPECT_NEAR(v[i], inside ? std::asinh(x) : x, 2e-15) << n << " at " << i;
            // Slot 1 holds -0.26 and is inside for every n, so each count covers a negative base.
            // NaN would fail EXPECT_NEAR.
            if (inside && x < 0.0)
                EXPECT_TRUE(std::isnan(w[i])) << n << " at " << i;
            else
                EXPECT_NEAR(w[i], inside ? std::pow(x, 2.5) : x, 1e-14) << n << " at " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, VectorMath, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Baseline" : "Fastest"; });

TEST(VectorMathDispatch, ForcingTheBaselineTurnsTheFastPathsOffAndBack)
{
    // Read before forcing, so the test holds whether or not the machine has fast paths, provided
    // nothing left the baseline forced.
    const bool fastest = vmath::fastPaths();
    vmath::forceBaseline(true);
    EXPECT_FALSE(vmath::fastPaths());
    vmath::forceBaseline(false);
    EXPECT_EQ(vmath::fastPaths(), fastest);
}

} // namespace
