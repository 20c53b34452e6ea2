// Amp model: bright filter, polarity, tone stack placement and normalisation, level curves, and the
// agreement of the frame path with the per-sample path.
#include "stages/AmpModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using ravelstrike::AmpModel;
using ravelstrike::ampModelRow;

constexpr double kPi = 3.14159265358979323846;
constexpr double kBase = 48000.0;
constexpr double kRate = 192000.0;

AmpModel preparedModel(int type, double driveDb)
{
    AmpModel m;
    m.setRates(kBase, kRate);
    m.setAmpType(type);
    m.setDrive(driveDb);
    return m;
}

// Gain in dB of a path at f Hz, measured on a settled sine at the processing rate.
template <typename Path>
double gainDb(Path path, double f, double amplitude)
{
    const int n = 38400;
    double in = 0.0, out = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double x = amplitude * std::sin(2.0 * kPi * f * i / kRate);
        const double y = path(x);
        if (i >= n / 2)
        {
            in += x * x;
            out += y * y;
        }
    }
    return 10.0 * std::log10(out / in);
}

TEST(AmpModel, BrightAmountFollowsDriveOnlyWhereThereIsABrightFilter)
{
    AmpModel chime = preparedModel(1, 0.0);
    for (double d : { 0.0, 12.0, 35.0, 48.0 })
    {
        chime.setDrive(d);
        EXPECT_EQ(chime.brightAmount(), 0.0) << d;
    }
    AmpModel clean = preparedModel(0, 0.0);
    EXPECT_NEAR(clean.brightAmount(), std::pow(10.0, 5.0 / 20.0) - 1.0, 1e-12);
    clean.setDrive(18.0);
    EXPECT_NEAR(clean.brightAmount(), std::pow(10.0, 2.5 / 20.0) - 1.0, 1e-12);
    for (double d : { 36.0, 48.0 })
    {
        clean.setDrive(d);
        EXPECT_EQ(clean.brightAmount(), 0.0) << d;
    }
}

TEST(AmpModel, EveryTypeKeepsTheInputPolarityAtSmallLevels)
{
    const int expected[4] { 1, 1, 1, -1 };
    for (int type = 0; type < 4; ++type)
    {
        AmpModel m = preparedModel(type, 0.0);
        EXPECT_EQ(m.overallPolarity(), expected[type]) << type;
        // A slow small sine comes out positively correlated with itself through the whole amp.
        double correlation = 0.0;
        for (int i = 0; i < 96000; ++i)
        {
            const double x = 1e-3 * std::sin(2.0 * kPi * 300.0 * i / kRate);
            const double y = m.processSample(0, x);
            if (i >= 48000)
                correlation += x * y;
        }
        EXPECT_GT(correlation, 0.0) << type;
    }
}

TEST(AmpModel, ToneStackSitsWhereTheRowPlacesIt)
{
    EXPECT_EQ(ampModelRow(0).toneStackPosition, 1); // CLEAN: between stage 0 and stage 1
    EXPECT_EQ(ampModelRow(0).stageCount, 2);
    EXPECT_GE(ampModelRow(3).toneStackPosition, ampModelRow(3).stageCount); // LEAD: after stage 3
    EXPECT_EQ(ampModelRow(3).stageCount, 4);
    EXPECT_STREQ(ampModelRow(-4).name, "CLEAN");
    EXPECT_STREQ(ampModelRow(9).name, "LEAD");
}

TEST(AmpModel, LinearPathIsNormalisedToTheToneStackAt1k)
{
    // The linear path divides out the tone stack's own 1 kHz magnitude; only the stages' gentle
    // filters remain, so it passes 1 kHz within a dB or two.
    for (int type = 0; type < 4; ++type)
    {
        AmpModel m = preparedModel(type, 0.0);
        const double g = gainDb([&](double x) { return m.processOversampled(0, x, 1); }, 1000.0, 0.5);
        EXPECT_NEAR(g, 0.0, 2.0) << type;
        EXPECT_GT(m.toneInverse1k(), 1.0) << type; // a passive stack loses level
    }
}

TEST(AmpModel, SmallSignalGainPredictsTheAmpAt1k)
{
    for (int type = 0; type < 4; ++type)
    {
        AmpModel m = preparedModel(type, 0.0);
        const double g = gainDb([&](double x) { return m.processSample(1, x); }, 1000.0, 1e-4);
        EXPECT_NEAR(g, 20.0 * std::log10(m.driveGain() * m.gainAt1k()), 1.5) << type;
    }
}

TEST(AmpModel, LevelCurvesInterpolateAndClamp)
{
    AmpModel stack;
    stack.setAmpType(2);
    EXPECT_NEAR(stack.levelAtDrive(60.0), -20.35, 1e-5);
    EXPECT_NEAR(stack.levelAtDrive(48.0), -20.35, 1e-5);
    EXPECT_NEAR(stack.levelAtDrive(-6.0), -2.23, 1e-5);
    EXPECT_NEAR(stack.levelAtDrive(1.5), (-2.23 - 5.04) / 2.0, 1e-5);
    EXPECT_NEAR(stack.levelAtDrive(std::nan("")), -2.23, 1e-5);
    AmpModel lead;
    lead.setAmpType(3);
    EXPECT_NEAR(lead.levelAtDrive(46.5), (-20.43 - 20.87) / 2.0, 1e-5);
}

TEST(AmpModel, FramePathAgreesWithPerSamplePath)
{
    // The frame path is the same curve and filters arranged for a shorter dependency chain, so the
    // two paths agree to rounding: within 1e-10 of outputs near 1 (−200 dB), for as long as they run.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> dist(-0.3, 0.3);
    for (int type = 0; type < 4; ++type)
    {
        AmpModel frame = preparedModel(type, 6.0);
        AmpModel single = preparedModel(type, 6.0);
        double maxDiff = 0.0;
        for (int n = 0; n < 2000; ++n)
        {
            double f[2][4];
            double s[2][4];
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 4; ++i)
                    f[ch][i] = s[ch][i] = dist(rng);
            frame.processFrame(f);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 4; ++i)
                    maxDiff = std::max(maxDiff, std::fabs(f[ch][i] - single.processSample(ch, s[ch][i])));
        }
        EXPECT_LT(maxDiff, 1e-10) << type;
    }
}

TEST(AmpModel, ClearedStateRepeatsTheOutput)
{
    AmpModel m = preparedModel(2, 30.0);
    std::vector<double> first;
    for (int i = 0; i < 4000; ++i)
        first.push_back(m.processSample(0, 0.5 * std::sin(i * 0.05)) + m.processOversampled(0, 0.1, 1));
    m.clearState();
    for (int i = 0; i < 4000; ++i)
        ASSERT_EQ(m.processSample(0, 0.5 * std::sin(i * 0.05)) + m.processOversampled(0, 0.1, 1), first[static_cast<size_t>(i)]);
}

} // namespace

TEST(AmpModel, LinearFramePathIsThePerSampleLinearPath)
{
    // The defended band runs both channels' sub-samples through one call; it must be four calls
    // per channel, on both independent paths, to rounding (the frame path is arranged for a
    // shorter dependency chain): within 1e-10 of outputs near 1.
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> dist(-2.0, 2.0);
    for (int type = 0; type < 4; ++type)
        for (int which = 0; which < 2; ++which)
        {
            AmpModel frame = preparedModel(type, 18.0);
            AmpModel single = preparedModel(type, 18.0);
            for (int n = 0; n < 2000; ++n)
            {
                double f[2][4];
                double s[2][4];
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 4; ++i)
                        f[ch][i] = s[ch][i] = dist(rng);
                frame.processOversampledFrame(f, which);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 4; ++i)
                        ASSERT_NEAR(f[ch][i], single.processOversampled(ch, s[ch][i], which), 1e-10)
                            << "type " << type << " path " << which << " frame " << n;
            }
        }
}
