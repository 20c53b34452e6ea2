// The real FFT's power spectrum against a direct DFT, and its refusal of sizes it cannot do.
#include "motion/RealFft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using ravelstrike::RealFft;

namespace {

// Reference transform computed straight from the DFT sum, at quadratic cost. The n cosines and
// sines are tabulated once and reused for each bin, and the sums run in long double so that the
// reference adds as little rounding error of its own as the platform allows.
std::vector<double> directPower(const std::vector<double>& x)
{
    const int n = static_cast<int>(x.size());
    std::vector<long double> c(static_cast<size_t>(n)), s(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        const long double phase = -2.0L * 3.14159265358979323846264338327950288L * i / n;
        c[static_cast<size_t>(i)] = std::cos(phase);
        s[static_cast<size_t>(i)] = std::sin(phase);
    }
    std::vector<double> power(static_cast<size_t>(n / 2 + 1));
    for (int k = 0; k <= n / 2; ++k)
    {
        long double re = 0.0L, im = 0.0L;
        for (int i = 0; i < n; ++i)
        {
            // The twiddle factors repeat with period n, so the angle index can be reduced modulo
            // n. For n = 8, k = 3, i = 5 the product 15 becomes 7, which is the same angle one
            // turn earlier.
            const size_t j = static_cast<size_t>((static_cast<long long>(k) * i) % n);
            re += x[static_cast<size_t>(i)] * c[j];
            im += x[static_cast<size_t>(i)] * s[j];
        }
        power[static_cast<size_t>(k)] = static_cast<double>(re * re + im * im);
    }
    return power;
}

} // namespace

class RealFftSizes : public ::testing::TestWithParam<int> {};

TEST_P(RealFftSizes, MatchesDirectDft)
{
    const int n = GetParam();
    // Seeding with the size gives each size its own input, repeated on each run.
    std::mt19937 rng(static_cast<unsigned>(n));
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> x(static_cast<size_t>(n));
    for (double& v : x)
        v = dist(rng);
    x[0] += 0.7; // a DC offset, so bin 0 is exercised too

    RealFft fft;
    ASSERT_TRUE(fft.prepare(n));
    // A power cannot be negative, so a bin that the transform leaves unwritten keeps −1 and fails
    // the comparison.
    std::vector<double> out(static_cast<size_t>(n / 2 + 1), -1.0);
    fft.powerSpectrum(x.data(), out.data());
    const std::vector<double> expected = directPower(x);

    // The tolerance is scaled by the strongest bin, because rounding error follows the total
    // energy and a weak bin may be off by much relative to itself.
    double peak = 0.0;
    for (double p : expected)
        peak = std::max(peak, p);
    for (int k = 0; k <= n / 2; ++k)
        EXPECT_NEAR(out[static_cast<size_t>(k)], expected[static_cast<size_t>(k)], 1e-9 * peak) << "bin " << k;
}

INSTANTIATE_TEST_SUITE_P(PowersOfTwo, RealFftSizes, ::testing::Values(4, 8, 16, 32, 64, 512, 1024, 2048, 4096, 8192));

TEST(RealFft, RefusesSizesThatAreNotPowersOfTwo)
{
    RealFft fft;
    EXPECT_FALSE(fft.prepare(0));
    // 2 is a power of two but is refused as well; the smallest size the suite above prepares is 4.
    EXPECT_FALSE(fft.prepare(2));
    EXPECT_FALSE(fft.prepare(1000));
    EXPECT_FALSE(fft.prepare(-8));
    EXPECT_EQ(fft.size(), 0);
    ASSERT_TRUE(fft.prepare(16));
    EXPECT_FALSE(fft.prepare(24));
    EXPECT_EQ(fft.size(), 16); // a refused size leaves the prepared one in place
}
