// Halfband oversampler: round-trip delay and gain, reset, the 4x stream of a constant, the taps
// against their design, and the passband, image and alias rejection of both directions at 2x and 4x.
#include "engine/HalfbandOversampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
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

constexpr double kPi = 3.14159265358979323846;
constexpr double kBase = 48000.0;

// The odd taps of the two halfbands' designs (Kaiser windows, β = 8 and β = 6), rounded.
constexpr double kOuterDesign[8] { -0.00004963, 0.00064223, -0.00273435, 0.00802006,
                                   -0.01922700, 0.04153533, -0.09122178, 0.31303514 };
constexpr double kInnerDesign[3] { 0.0009469, -0.03597228, 0.28502537 };
constexpr double kDesignRounding = 6e-9;

// A halfband of 2·half odd taps (mirrored from `half` design values) and a centre of 0.5, times
// `gain`: offsets −(2·half − 1) .. 2·half − 1, the even ones 0.
std::vector<double> halfband(const double* design, int half, double gain)
{
    std::vector<double> taps(static_cast<size_t>(4 * half - 1), 0.0);
    const int centre = 2 * half - 1;
    for (int k = 0; k < half; ++k)
    {
        const double tap = gain * design[k];
        taps[static_cast<size_t>(2 * k)] = tap;
        taps[static_cast<size_t>(2 * centre - 2 * k)] = tap;
    }
    taps[static_cast<size_t>(centre)] = 0.5 * gain;
    return taps;
}

// The two ends of the oversampler as streams. At 4x every sub-sample; at 2x only the inner stage's
// centre phase (sub-samples 1 and 3), a pure delay of the outer stage's 2x stream, so that the
// outer stage is seen alone.
std::vector<double> upsampled(HalfbandOversampler& os, const std::vector<double>& x, int factor)
{
    std::vector<double> y;
    for (double v : x)
    {
        double sub[4];
        os.upsample(v, sub);
        if (factor == 4)
            y.insert(y.end(), sub, sub + 4);
        else
            y.insert(y.end(), { sub[1], sub[3] });
    }
    return y;
}

std::vector<double> downsampled(HalfbandOversampler& os, const std::vector<double>& x, int factor)
{
    std::vector<double> y;
    for (size_t i = 0; i + static_cast<size_t>(factor) <= x.size(); i += static_cast<size_t>(factor))
    {
        // At 2x the stream enters on the inner stage's centre phase, whose tap is 0.5.
        const double sub[4] = { factor == 4 ? x[i] : 0.0, factor == 4 ? x[i + 1] : 2.0 * x[i],
                                factor == 4 ? x[i + 2] : 0.0, factor == 4 ? x[i + 3] : 2.0 * x[i + 1] };
        y.push_back(os.downsample(sub));
    }
    return y;
}

// Amplitude of the component at `hz` of x[from ..], over a whole number of its cycles.
double amplitudeAt(const std::vector<double>& x, size_t from, size_t count, double hz, double rate)
{
    std::complex<double> sum = 0.0;
    for (size_t i = 0; i < count; ++i)
        sum += x[from + i] * std::polar(1.0, -2.0 * kPi * hz * static_cast<double>(i) / rate);
    return 2.0 * std::abs(sum) / static_cast<double>(count);
}

double db(double gain) { return 20.0 * std::log10(gain); }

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

TEST(HalfbandOversampler, TapsAreTheirHalfbandDesigns)
{
    HalfbandOversampler os;
    os.design();
    const std::vector<double> up2 = upsampled(os, impulse(40), 2);

    // The outer stage's 2x impulse response (an interpolator, so twice the filter): 31 taps,
    // linear phase, a zero at every even offset from the centre but the centre, its odd taps the
    // design's.
    size_t first = 0;
    while (up2[first] == 0.0)
        ++first;
    size_t last = up2.size() - 1;
    while (up2[last] == 0.0)
        --last;
    ASSERT_EQ(last - first + 1, 31u);
    const size_t centre = first + 15;
    for (size_t d = 0; d <= 15; ++d)
    {
        EXPECT_EQ(up2[centre - d], up2[centre + d]) << d;
        if (d == 0)
            EXPECT_EQ(up2[centre], 1.0);
        else if (d % 2 == 0)
            EXPECT_EQ(up2[centre + d], 0.0) << d;
        else
            EXPECT_NEAR(up2[centre - d] / 2.0, kOuterDesign[(15 - d) / 2], kDesignRounding) << d;
    }

    // The whole 4x impulse response: the outer filter at the 2x rate, zero-stuffed to 4x, through
    // the inner design (71 taps in all, linear phase).
    const std::vector<double> outer = halfband(kOuterDesign, 8, 2.0);
    const std::vector<double> inner = halfband(kInnerDesign, 3, 2.0);
    std::vector<double> expected(2 * (outer.size() - 1) + inner.size(), 0.0);
    for (size_t i = 0; i < outer.size(); ++i)
        for (size_t j = 0; j < inner.size(); ++j)
            expected[2 * i + j] += outer[i] * inner[j];
    ASSERT_EQ(expected.size(), 71u);
    os.reset();
    const std::vector<double> up4 = upsampled(os, impulse(40), 4);
    for (size_t n = 0; n < up4.size(); ++n)
        EXPECT_NEAR(up4[n], n < expected.size() ? expected[n] : 0.0, 5e-8) << n;
    for (size_t n = 0; n <= 70; ++n)
        EXPECT_NEAR(up4[n], up4[70 - n], 1e-15) << n;
}

TEST(HalfbandOversampler, PassesTheBandAndRejectsImagesAndAliasesAtTwoAndFourTimes)
{
    // Tones at whole multiples of 10 Hz fit 0.1 s in whole cycles at every rate, so each
    // component is measured on its own. Passband: the tone's gain within ±bound dB of unity.
    // Image: the upsampler's images of a base-rate tone (at 48 kHz − f, and at 4x also 48 kHz + f
    // and 96 kHz − f), the loudest in dB under the tone. Alias: an oversampled tone above 24 kHz
    // downsampled, its alias in dB under the tone.
    enum Kind { passband, image, alias };
    struct Case
    {
        bool up;
        int factor;
        Kind kind;
        double hz; ///< the tone at the input's rate
        double boundDb;
    };
    const Case cases[] = {
        { true, 2, passband, 1000.0, 0.001 },  { true, 2, passband, 10000.0, 0.001 },
        { true, 2, passband, 15000.0, 0.001 }, { true, 2, passband, 20000.0, 0.75 },
        { true, 4, passband, 1000.0, 0.005 },  { true, 4, passband, 10000.0, 0.005 },
        { true, 4, passband, 15000.0, 0.06 },  { true, 4, passband, 20000.0, 0.95 },
        { false, 2, passband, 1000.0, 0.001 }, { false, 2, passband, 10000.0, 0.001 },
        { false, 2, passband, 15000.0, 0.001 }, { false, 2, passband, 20000.0, 0.75 },
        { false, 4, passband, 1000.0, 0.005 }, { false, 4, passband, 10000.0, 0.005 },
        { false, 4, passband, 15000.0, 0.06 }, { false, 4, passband, 20000.0, 0.95 },

        { true, 2, image, 1000.0, -93.0 },  { true, 2, image, 5000.0, -99.0 },
        { true, 2, image, 10000.0, -89.0 }, { true, 2, image, 15000.0, -85.0 },
        { true, 4, image, 1000.0, -94.0 },  { true, 4, image, 5000.0, -69.0 },
        { true, 4, image, 10000.0, -68.0 }, { true, 4, image, 15000.0, -42.0 },

        { false, 2, alias, 33000.0, -85.0 }, { false, 2, alias, 40000.0, -80.0 },
        { false, 2, alias, 47000.0, -92.0 },
        { false, 4, alias, 33000.0, -86.0 }, { false, 4, alias, 40000.0, -83.0 },
        { false, 4, alias, 47000.0, -98.0 }, { false, 4, alias, 60000.0, -115.0 },
        { false, 4, alias, 80000.0, -39.0 }, { false, 4, alias, 95000.0, -93.0 },
    };
    constexpr size_t settle = 400;  // base samples before measuring, well past every response
    constexpr size_t window = 4800; // base samples measured: 0.1 s
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.up ? "up " : "down ") << c.factor << "x, " << c.hz << " Hz");
        const double inRate = c.up ? kBase : kBase * c.factor;
        const double outRate = c.up ? kBase * c.factor : kBase;
        const size_t perBase = c.up ? 1 : static_cast<size_t>(c.factor);
        std::vector<double> tone((settle + window) * perBase);
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = std::sin(2.0 * kPi * c.hz * static_cast<double>(i) / inRate);
        HalfbandOversampler os;
        os.design();
        const std::vector<double> y = c.up ? upsampled(os, tone, c.factor) : downsampled(os, tone, c.factor);
        const size_t outPerBase = c.up ? static_cast<size_t>(c.factor) : 1;
        auto level = [&](double hz) { return db(amplitudeAt(y, settle * outPerBase, window * outPerBase, hz, outRate)); };

        if (c.kind == passband)
        {
            EXPECT_LE(std::fabs(level(c.hz)), c.boundDb);
            continue;
        }
        std::vector<double> spurs;
        if (c.kind == image)
        {
            spurs.push_back(kBase - c.hz);
            if (c.factor == 4)
                spurs.insert(spurs.end(), { kBase + c.hz, 2.0 * kBase - c.hz });
        }
        else
        {
            const double folded = std::fmod(c.hz, kBase);
            spurs.push_back(folded > kBase / 2.0 ? kBase - folded : folded);
        }
        double loudest = -400.0;
        for (double hz : spurs)
            loudest = std::max(loudest, level(hz));
        EXPECT_LE(loudest, c.boundDb);
    }
}

TEST(StereoHalfbandOversampler, MatchesTwoSingleChannelOversamplersWithinRounding)
{
    // Each channel through the stereo form against its own HalfbandOversampler: loud noise, a
    // full-scale tone, a click and silence, every sub-sample of the way up and every output of
    // the way down (fed the other form's sub-samples, so that the two directions are seen apart),
    // then a reset.
    HalfbandOversampler single[2];
    for (auto& os : single)
        os.design();
    ravelstrike::StereoHalfbandOversampler stereo;
    stereo.design();
    std::uint32_t seed = 7u;
    auto noise = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<double>(seed >> 8) / 8388608.0 - 1.0;
    };
    constexpr double kBound = 2e-15; // relative to the inputs' peak (4 here)
    for (int pass = 0; pass < 2; ++pass)
    {
        double worstUp = 0.0, worstDown = 0.0;
        for (int i = 0; i < 6000; ++i)
        {
            double in[2];
            if (i < 2000)
                in[0] = 4.0 * noise(), in[1] = 0.5 * noise();
            else if (i < 4000)
                in[0] = std::sin(0.3 * i) * 4.0, in[1] = (i == 3000) ? 4.0 : 0.0;
            else
                in[0] = in[1] = 0.0;
            double frame[2][4], sub[2][4];
            stereo.upsample(in[0], in[1], frame);
            for (int c = 0; c < 2; ++c)
            {
                single[c].upsample(in[c], sub[c]);
                for (int j = 0; j < 4; ++j)
                    worstUp = std::max(worstUp, std::fabs(frame[c][j] - sub[c][j]));
            }
            // Shaped sub-samples on the way down, the same for both forms.
            for (int c = 0; c < 2; ++c)
                for (int j = 0; j < 4; ++j)
                    sub[c][j] = frame[c][j] = std::tanh(sub[c][j]) * 4.0;
            double out[2];
            stereo.downsample(frame, out[0], out[1]);
            for (int c = 0; c < 2; ++c)
                worstDown = std::max(worstDown, std::fabs(out[c] - single[c].downsample(sub[c])));
        }
        EXPECT_LE(worstUp, kBound * 4.0) << "pass " << pass;
        EXPECT_LE(worstDown, kBound * 4.0) << "pass " << pass;
        stereo.reset();
        for (auto& os : single)
            os.reset();
    }
    // The latency is the single form's.
    double frame[2][4], y[2] = {};
    int peak = -1;
    for (int i = 0; i < 40; ++i)
    {
        stereo.upsample(i == 0 ? 1.0 : 0.0, 0.0, frame);
        stereo.downsample(frame, y[0], y[1]);
        if (std::fabs(y[0]) > 0.5)
            peak = i;
        EXPECT_EQ(y[1], 0.0);
    }
    EXPECT_EQ(peak, ravelstrike::StereoHalfbandOversampler::kLatency);
}

TEST(StereoRoundTrip, IsTheStereoOversamplersRoundTripWithinRounding)
{
    // Noise, a tone and a click through the FIR against up and straight back down, both channels,
    // then a reset; the FIR is 37 taps, symmetric about the 18-sample delay.
    ravelstrike::StereoHalfbandOversampler os;
    os.design();
    ravelstrike::StereoRoundTrip fir;
    fir.design();
    std::uint32_t seed = 3u;
    auto noise = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<double>(seed >> 8) / 8388608.0 - 1.0;
    };
    for (int pass = 0; pass < 2; ++pass)
    {
        double worst = 0.0;
        for (int i = 0; i < 6000; ++i)
        {
            const double in[2] = { i < 3000 ? 4.0 * noise() : 4.0 * std::sin(0.2 * i), i == 4000 ? 4.0 : 0.3 * noise() };
            double frame[2][4], want[2], got[2];
            os.upsample(in[0], in[1], frame);
            os.downsample(frame, want[0], want[1]);
            fir.process(in[0], in[1], got[0], got[1]);
            for (int c = 0; c < 2; ++c)
                worst = std::max(worst, std::fabs(got[c] - want[c]));
        }
        EXPECT_LE(worst, 2e-15 * 4.0) << "pass " << pass;
        os.reset();
        fir.reset();
    }
    double y[2] = {};
    int peak = -1;
    for (int i = 0; i < 60; ++i)
    {
        fir.process(i == 0 ? 1.0 : 0.0, 0.0, y[0], y[1]);
        if (std::fabs(y[0]) > 0.5)
            peak = i;
        if (i >= ravelstrike::StereoRoundTrip::kTaps)
        {
            EXPECT_EQ(y[0], 0.0) << i;
        }
    }
    EXPECT_EQ(peak, HalfbandOversampler::kLatency);
}
