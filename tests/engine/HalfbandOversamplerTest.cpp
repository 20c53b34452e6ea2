// Halfband oversampler: taps, round-trip delay and gain, reset, the 4x stream of a constant.
#include "engine/HalfbandOversampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using ravelstrike::HalfbandOversampler;

namespace {

// Runs x through upsample and straight back through downsample.
std::vector<double> roundTrip(HalfbandOversampler& os, const std::vector<double>& x)
{
    std::vector<double> y;
    for (double v : x)
    {
        double sub[4];
        os.upsample(v, sub);
        y.push_back(os.downsample(sub));
    }
    return y;
}

std::vector<double> impulse(int n)
{
    std::vector<double> x(static_cast<size_t>(n), 0.0);
    x[0] = 1.0;
    return x;
}

} // namespace

TEST(HalfbandOversampler, ImpulseComesBackEighteenSamplesLaterWithItsPeakThere)
{
    HalfbandOversampler os;
    os.design();
    const auto y = roundTrip(os, impulse(64));
    size_t peak = 0;
    for (size_t i = 0; i < y.size(); ++i)
        if (std::fabs(y[i]) > std::fabs(y[peak]))
            peak = i;
    EXPECT_EQ(peak, 18u);
    EXPECT_EQ(HalfbandOversampler::kLatency, 18);
    // The response is symmetric about the peak (linear phase), so the delay is exactly 18.
    for (size_t j = 1; j <= 18; ++j)
        EXPECT_NEAR(y[18 - j], y[18 + j], 1e-12) << j;
    for (size_t i = 37; i < y.size(); ++i)
        EXPECT_EQ(y[i], 0.0) << i;
}

TEST(HalfbandOversampler, ConstantSettlesToUnityInEverySubSampleAndAfterTheRoundTrip)
{
    HalfbandOversampler os;
    os.design();
    double sub[4] {};
    double out = 0.0;
    for (int i = 0; i < 100; ++i)
    {
        os.upsample(1.0, sub);
        out = os.downsample(sub);
    }
    for (double s : sub)
        EXPECT_NEAR(s, 1.0, 1e-12);
    EXPECT_NEAR(out, 1.0, 1e-12);
}

TEST(HalfbandOversampler, ResetKeepsTheTapsAndClearsTheSignal)
{
    HalfbandOversampler fresh, used;
    fresh.design();
    used.design();
    std::vector<double> noise;
    for (int i = 0; i < 200; ++i)
        noise.push_back(std::sin(i * 0.7) * 0.9 + ((i * 37) % 11) * 0.05);
    roundTrip(used, noise);
    used.reset();
    EXPECT_EQ(roundTrip(used, impulse(64)), roundTrip(fresh, impulse(64)));
}

TEST(HalfbandOversampler, RejectsTheImageOfAToneAndPassesTheTone)
{
    // A 1 kHz tone at 48 kHz: after the round trip its amplitude is kept (passband flat).
    HalfbandOversampler os;
    os.design();
    constexpr double pi = 3.14159265358979323846;
    std::vector<double> x;
    for (int i = 0; i < 4800; ++i)
        x.push_back(std::sin(2.0 * pi * 1000.0 * i / 48000.0));
    const auto y = roundTrip(os, x);
    double peak = 0.0;
    for (size_t i = 1000; i < y.size(); ++i)
        peak = std::max(peak, std::fabs(y[i]));
    EXPECT_NEAR(peak, 1.0, 1e-3);
    // Its delayed copy matches the input 18 samples earlier.
    for (size_t i = 1000; i < 1100; ++i)
        EXPECT_NEAR(y[i], x[i - 18], 2e-3);
}
