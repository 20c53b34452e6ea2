// Cabinet filter: identity at amount 0, the 16-sample glide and its snap, the design at partial and
// brutal amounts, and block-size invariance of the glide.
#include "stages/CabFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace {

using ravelstrike::AmpBiquad;
using ravelstrike::CabFilter;

constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = 48000.0;

// Evaluates the section's transfer function on the unit circle, with z1 standing for one sample of
// delay at f. The denominator adds a1 and a2, so the section must store its feedback coefficients
// with that sign and with b and a already divided by a0.
double sectionGainDb(const AmpBiquad& s, double f, double fs)
{
    const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * f / fs), z2 = z1 * z1;
    return 20.0 * std::log10(std::abs((s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2)));
}

// Builds a filter that has already settled at the target: the fields are written first and reset()
// comes last, so the sections can be read at once. A test that wants a glide changes targetAmount
// after this call.
CabFilter filterFor(int ampType, int character, double target)
{
    CabFilter cab;
    cab.sampleRate = kRate;
    // One-pole coefficient for one update every 16 samples with a 10 ms time constant: 1 −
    // exp(−16/480) ≈ 0.0328.
    cab.smoothing = 1.0 - std::exp(-16.0 / (0.01 * kRate));
    cab.ampType = ampType;
    cab.character = character;
    cab.targetAmount = target;
    cab.reset();
    return cab;
}

std::vector<float> noise(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> v(static_cast<size_t>(n));
    for (float& x : v)
        x = dist(rng);
    return v;
}

// The vectors are compared exactly, so even a filter that is flat to within rounding would fail.
// The counter must still advance at amount 0: 1000 = 62·16 + 8 leaves it at 8.
TEST(CabFilter, AmountZeroLeavesTheBlockBitIdentical)
{
    CabFilter cab = filterFor(2, 2, 0.0);
    std::vector<float> left = noise(1000, 1), right = noise(1000, 2);
    const std::vector<float> l0 = left, r0 = right;
    cab.processBlock(left.data(), right.data(), 1000);
    EXPECT_EQ(left, l0);
    EXPECT_EQ(right, r0);
    EXPECT_EQ(cab.counter, 1000u % 16u);
}

// Each pass feeds one 16-sample period as 1 + 15 samples. The amount has to move on the first
// sample and stay put for the other 15. With ln(1 − c) = −1/30 the snap is due at ceil(9.2103·30)
// = 277 steps; the limit of 1000 ends the loop if it never comes.
TEST(CabFilter, AmountGlidesEvery16SamplesAndSnaps)
{
    CabFilter cab = filterFor(0, 1, 0.0);
    cab.targetAmount = 1.0;
    const double c = cab.smoothing;
    std::vector<float> left(16, 0.0f), right(16, 0.0f);
    double expected = 0.0;
    int steps = 0;
    while (cab.amount != 1.0 && steps < 1000)
    {
        expected += (1.0 - expected) * c;
        cab.processBlock(left.data(), right.data(), 1);
        ++steps;
        // Once the distance drops under 0.0001 the filter jumps to the target, so the plain
        // recursion no longer predicts its amount.
        if (std::fabs(1.0 - expected) >= 0.0001)
        {
            ASSERT_NEAR(cab.amount, expected, 1e-12) << steps;
        }
        cab.processBlock(left.data(), right.data(), 15);
        if (cab.amount != 1.0)
        {
            ASSERT_NEAR(cab.amount, expected, 1e-12) << "moved between grid points";
        }
    }
    // Steps until the remaining distance (1 − c)^k falls below 0.0001.
    EXPECT_EQ(steps, static_cast<int>(std::ceil(std::log(0.0001) / std::log(1.0 - c))));
    EXPECT_EQ(cab.amount, 1.0);
}

TEST(CabFilter, HighPassMovesLogarithmicallyWithTheAmount)
{
    // Halfway between 15 and 60 Hz a linear glide would give 37.5 Hz and about −5.4 dB at 30 Hz,
    // so this check tells the two laws apart.
    CabFilter half = filterFor(0, 1, 0.5);
    // Second-order Butterworth high-pass: −3 dB at its corner, sqrt(60·15) = 30 Hz.
    EXPECT_NEAR(sectionGainDb(half.section(0), 30.0, kRate), -3.01, 0.05);
    CabFilter brutal = filterFor(0, 2, 1.0);
    EXPECT_NEAR(sectionGainDb(brutal.section(0), 75.0, kRate), -3.01, 0.05); // 60 Hz × 1.25
    EXPECT_NEAR(sectionGainDb(brutal.section(1), 115.0, kRate), 3.0 * 1.8, 1e-6); // peak 1 × 1.8
    CabFilter normal = filterFor(0, 1, 1.0);
    EXPECT_NEAR(sectionGainDb(normal.section(1), 115.0, kRate), 3.0, 1e-6);
    EXPECT_NEAR(sectionGainDb(normal.section(2), 650.0, kRate), -3.0, 1e-6);
}

TEST(CabFilter, FullAmountShapesLikeACabinet)
{
    CabFilter cab = filterFor(3, 1, 1.0);
    // The sections run in series, so their gains in dB add up.
    auto response = [&](double f) {
        double g = 0.0;
        for (int s = 0; s < CabFilter::kSections; ++s)
            g += sectionGainDb(cab.section(s), f, kRate);
        return g;
    };
    EXPECT_LT(response(20.0), -15.0);
    EXPECT_NEAR(response(1000.0), 0.0, 3.0);
    EXPECT_LT(response(12000.0), -20.0);
    // A measured sine agrees with the designed response.
    std::vector<float> left(9600), right(9600);
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = right[i] = static_cast<float>(0.5 * std::sin(2.0 * kPi * 3600.0 * static_cast<double>(i) / kRate));
    cab.processBlock(left.data(), right.data(), static_cast<int>(left.size()));
    double out = 0.0;
    // The first 100 ms are left out while the filters settle. The remaining 4800 samples hold
    // exactly 360 periods of 3600 Hz, and 0.125 is the mean square of a sine of amplitude 0.5.
    for (size_t i = 4800; i < left.size(); ++i)
        out += static_cast<double>(right[i]) * right[i];
    EXPECT_NEAR(10.0 * std::log10(out / 4800.0 / 0.125), response(3600.0), 0.1);
}

TEST(CabFilter, GlideIsTheSameForAnyBlockSplit)
{
    const std::vector<float> inL = noise(3000, 3), inR = noise(3000, 4);
    CabFilter whole = filterFor(1, 2, 0.0);
    CabFilter split = filterFor(1, 2, 0.0);
    // Set after the helper's reset so that both filters glide from 0. The 3000 samples allow at
    // most 188 steps, which leaves the amount about 0.0015 short of 0.8, so it is moving during
    // the whole comparison.
    whole.targetAmount = split.targetAmount = 0.8;
    std::vector<float> l1 = inL, r1 = inR, l2 = inL, r2 = inR;
    whole.processBlock(l1.data(), r1.data(), 3000);
    std::mt19937 rng(5);
    int at = 0;
    while (at < 3000)
    {
        // Lengths run from 0 to 36, so empty blocks and blocks longer than two periods both occur;
        // the last one is cut to what remains.
        const int n = std::min(3000 - at, static_cast<int>(rng() % 37));
        split.processBlock(l2.data() + at, r2.data() + at, n);
        at += n;
    }
    EXPECT_EQ(l1, l2);
    EXPECT_EQ(r1, r2);
}

TEST(CabFilter, CounterStaysWithinItsPeriod)
{
    CabFilter cab = filterFor(0, 1, 0.0);
    std::vector<float> block(4099, 0.0f);
    for (int i = 0; i < 100; ++i)
        cab.processBlock(block.data(), block.data(), 4099);
    // 4099 = 256·16 + 3, so each block shifts the phase by 3 and 100 blocks leave it at 300 mod 16
    // = 12. The 5 samples that follow cross the wrap and end at 1.
    EXPECT_EQ(cab.counter, (100u * 4099u) % 16u);
    cab.targetAmount = 1.0;
    cab.processBlock(block.data(), nullptr, 5); // single channel
    EXPECT_EQ(cab.counter, (100u * 4099u + 5u) % 16u);
}

} // namespace
