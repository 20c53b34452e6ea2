// Stage interface: curve helpers, biquad designs, characterisation and the level look-ups.
#include "stages/Stage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using kerv::vesk::fastSine;
using kerv::vesk::Stage;
using kerv::vesk::StereoBiquad;
using kerv::vesk::tanhPade;

namespace {

constexpr double kPi = 3.14159265358979323846;

// A stage whose curve is any function; records every shape call.
class CurveProbe : public Stage
{
public:
    explicit CurveProbe(std::function<double(double)> f, bool record = false) : curve(std::move(f)), recording(record) {}
    const char* name() const override { return "probe"; }
    double shape(double x) override
    {
        if (recording)
            calls.push_back(x);
        return curve(x);
    }
    std::function<double(double)> curve;
    bool recording;
    std::vector<double> calls;
};

// Steady-state gain in dB of a biquad at a frequency, measured with a sine on channel 0.
double gainDbAt(StereoBiquad filter, double f, double rate)
{
    filter.clear();
    const int settle = static_cast<int>(rate * 0.2), measure = static_cast<int>(rate * 0.2);
    double in = 0.0, out = 0.0;
    for (int i = 0; i < settle + measure; ++i)
    {
        const double x = std::sin(2.0 * kPi * f * i / rate);
        const double y = filter.process(0, x);
        if (i >= settle)
        {
            in += x * x;
            out += y * y;
        }
    }
    return 10.0 * std::log10(out / in);
}

} // namespace

TEST(TanhPade, SaturatesExactlyBeyondItsRangeAndTracksTanhInside)
{
    EXPECT_EQ(tanhPade(4.98), 1.0);
    EXPECT_EQ(tanhPade(-4.98), -1.0);
    EXPECT_NEAR(tanhPade(4.97), 0.99999938, 1e-8);
    EXPECT_LT(tanhPade(4.97), 1.0);
    for (double x = -4.9; x <= 4.9; x += 0.01)
        EXPECT_NEAR(tanhPade(x), std::tanh(x), std::fabs(x) < 2.0 ? 1e-7 : 1e-4) << x;
}

TEST(FastSine, MatchesSineWithinItsEdgeError)
{
    EXPECT_NEAR(fastSine(kPi), 0.0, 1e-15);
    EXPECT_NEAR(fastSine(-kPi), 0.0, 1e-15);
    EXPECT_NEAR(fastSine(1.5 * kPi), -1.0000035, 1e-7);
    for (double x = -20.0; x <= 20.0; x += 0.013)
        EXPECT_NEAR(fastSine(x), std::sin(x), 4e-6) << x;
}

TEST(StereoBiquad, PassesThroughUntilDesigned)
{
    StereoBiquad f;
    for (double x : { 0.5, -0.25, 1.0 })
        EXPECT_EQ(f.process(3, x), x);
}

TEST(StereoBiquad, DesignsHaveTheirGainsAtTheirDesignFrequencies)
{
    const double rate = 48000.0;
    struct Case { const char* what; std::function<void(StereoBiquad&)> design; double f; double expectDb; double tol; };
    const std::vector<Case> cases {
        { "low-pass corner", [&](StereoBiquad& b) { b.setLowPass(1000.0, std::sqrt(0.5), rate); }, 1000.0, -3.01, 0.05 },
        { "low-pass pass band", [&](StereoBiquad& b) { b.setLowPass(1000.0, std::sqrt(0.5), rate); }, 50.0, 0.0, 0.05 },
        { "low-pass stop band", [&](StereoBiquad& b) { b.setLowPass(1000.0, std::sqrt(0.5), rate); }, 10000.0, -42.0, 2.0 },
        { "low-pass clamped to 0.45 rate", [&](StereoBiquad& b) { b.setLowPass(30000.0, std::sqrt(0.5), rate); }, 21600.0, -3.01, 0.1 },
        { "high-pass corner", [&](StereoBiquad& b) { b.setHighPass(200.0, std::sqrt(0.5), rate); }, 200.0, -3.01, 0.05 },
        { "high-pass pass band", [&](StereoBiquad& b) { b.setHighPass(200.0, std::sqrt(0.5), rate); }, 5000.0, 0.0, 0.05 },
        { "peak centre", [&](StereoBiquad& b) { b.setPeak(2000.0, 1.0, 9.0, rate); }, 2000.0, 9.0, 0.05 },
        { "peak cut centre", [&](StereoBiquad& b) { b.setPeak(2000.0, 1.0, -12.0, rate); }, 2000.0, -12.0, 0.05 },
        { "peak far away", [&](StereoBiquad& b) { b.setPeak(2000.0, 4.0, 9.0, rate); }, 50.0, 0.0, 0.05 },
        { "high shelf top", [&](StereoBiquad& b) { b.setShelf(1000.0, 6.0, rate, true); }, 18000.0, 6.0, 0.15 },
        { "high shelf bottom", [&](StereoBiquad& b) { b.setShelf(1000.0, 6.0, rate, true); }, 30.0, 0.0, 0.05 },
        { "high shelf midpoint", [&](StereoBiquad& b) { b.setShelf(1000.0, 6.0, rate, true); }, 1000.0, 3.0, 0.1 },
        { "low shelf bottom", [&](StereoBiquad& b) { b.setShelf(1000.0, -6.0, rate, false); }, 30.0, -6.0, 0.05 },
        { "low shelf top", [&](StereoBiquad& b) { b.setShelf(1000.0, -6.0, rate, false); }, 18000.0, 0.0, 0.15 },
    };
    for (const auto& c : cases)
    {
        StereoBiquad b;
        c.design(b);
        EXPECT_NEAR(gainDbAt(b, c.f, rate), c.expectDb, c.tol) << c.what;
    }
}

TEST(StereoBiquad, HighPassIsNotClampedButLowPassIs)
{
    StereoBiquad high, low, lowAtLimit;
    high.setHighPass(30000.0, 0.7, 48000.0);
    EXPECT_NE(high.a1, 0.0);
    low.setLowPass(30000.0, 0.7, 48000.0);
    lowAtLimit.setLowPass(21600.0, 0.7, 48000.0);
    EXPECT_EQ(low.b0, lowAtLimit.b0);
    EXPECT_EQ(low.a1, lowAtLimit.a1);
}

TEST(StereoBiquad, ChannelsAreIndependentAndSelectedByTheLowestBit)
{
    StereoBiquad b;
    b.setLowPass(500.0, 0.7, 48000.0);
    b.process(0, 1.0);
    EXPECT_EQ(b.memory[1].x1, 0.0);
    b.process(3, 0.5); // odd index shares channel 1
    EXPECT_EQ(b.memory[1].x1, 0.5);
    EXPECT_EQ(b.memory[0].x1, 1.0);
}

TEST(StereoBiquad, FlushesTinyOutputInMemoryButReturnsItUnflushed)
{
    StereoBiquad b;
    b.b0 = 1e-30; // output far below the flush threshold
    const double y = b.process(0, 1.0);
    EXPECT_EQ(y, 1e-30);
    EXPECT_EQ(b.memory[0].y1, 0.0);
    EXPECT_EQ(b.memory[0].x1, 1.0);
    b.setPeak(1000.0, 1.0, 3.0, 48000.0); // designs keep memories
    EXPECT_EQ(b.memory[0].x1, 1.0);
}

TEST(Characterisation, IdentityCurveGivesMinusTheDriveDownToItsFloors)
{
    CurveProbe identity([](double x) { return x; });
    identity.characteriseStage();
    // The test tone's small mean is taken out of the variance, hence "close to" −k.
    for (int k = 0; k < Stage::kDriveCount; ++k)
        EXPECT_NEAR(identity.levelCompensation[static_cast<size_t>(k)], -k, 0.01) << k;
    for (int j = 0; j < 3; ++j)
        EXPECT_NEAR(identity.levelCompensationByTestLevel[static_cast<size_t>(j)][30], -30.0, 0.01);
    EXPECT_NEAR(identity.smallSignalGain, 1.0, 1e-9);

    // A loud copy of the identity (+60 dB) falls to the floors: −48 up to 48 dB of drive, −96 above.
    CurveProbe loud([](double x) { return 1000.0 * x; });
    loud.characteriseStage();
    EXPECT_EQ(loud.levelCompensation[10], -48.0);
    EXPECT_EQ(loud.levelCompensation[48], -48.0);
    EXPECT_EQ(loud.levelCompensation[49], -96.0);
    EXPECT_EQ(loud.levelCompensationByTestLevel[1][84], -96.0);
}

TEST(Characterisation, ConstantCurveClampsAtTwelveWithMinimalSmallSignalGain)
{
    CurveProbe constant([](double) { return 0.3; });
    constant.characteriseStage();
    for (int k = 0; k < Stage::kDriveCount; ++k)
    {
        EXPECT_EQ(constant.levelCompensation[static_cast<size_t>(k)], 12.0);
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(constant.levelCompensationByTestLevel[static_cast<size_t>(j)][static_cast<size_t>(k)], 12.0);
    }
    EXPECT_EQ(constant.smallSignalGain, 0.001);
}

TEST(Characterisation, AverageUsesValuesClampedAtFortyBeforeItsOwnClamp)
{
    // Gain −20 dB: every test level reads +20 dB, stored 12 per level, and the average of the
    // 40-clamped values (20) is clamped to 12 as well; a −3 dB curve keeps 3 − k everywhere.
    CurveProbe quietGain([](double x) { return 0.1 * x; });
    quietGain.characteriseStage();
    EXPECT_EQ(quietGain.levelCompensation[0], 12.0);
    EXPECT_NEAR(quietGain.levelCompensation[10], 10.0, 0.01);
    EXPECT_EQ(quietGain.levelCompensationByTestLevel[0][0], 12.0);

    // Test level 0 reads +30 dB, levels 1 and 2 read −10 dB (the curve knows which level it is in
    // from its call count): the average of the 40-clamped values is 10/3, of 12-clamped ones −8/3.
    int count = 0;
    CurveProbe mixed([&count](double x) {
        const int level = (count++ / 512) % 3;
        return x * (level == 0 ? std::pow(10.0, -30.0 / 20.0) : std::pow(10.0, 10.0 / 20.0));
    });
    mixed.characteriseStage();
    EXPECT_EQ(mixed.levelCompensationByTestLevel[0][0], 12.0);
    EXPECT_NEAR(mixed.levelCompensationByTestLevel[1][0], -10.0, 0.01);
    EXPECT_NEAR(mixed.levelCompensation[0], 10.0 / 3.0, 0.01);
}

TEST(Characterisation, CallsTheCurveInTheMeasuringSequencesCountAndOrder)
{
    CurveProbe probe([](double x) { return std::tanh(x); }, true);
    probe.characteriseStage();
    ASSERT_EQ(probe.calls.size(), 89090u);
    EXPECT_EQ(probe.calls[probe.calls.size() - 2], 1e-4);
    EXPECT_EQ(probe.calls.back(), -1e-4);

    // Drive 0, test level 0 starts the sequence with sample 0: a·w(0)·s(0).
    const double t0 = 0.5;
    const double first = 0.0630957344 * std::pow(10.0, -2.0 * t0 / 512.0) * std::sin(2.0 * kPi * 23.0 * t0 / 512.0);
    EXPECT_NEAR(probe.calls[0], first, 1e-15);
    // Test level 1 of drive 0 starts at index 512, drive 1 at 3·512.
    EXPECT_NEAR(probe.calls[512] / probe.calls[0], 0.2511886432 / 0.0630957344, 1e-12);
    EXPECT_NEAR(probe.calls[3 * 512] / probe.calls[0], std::pow(10.0, 1.0 / 20.0), 1e-12);
    // Drives above 48 dB take every fourth sample: drive 49 starts at 49·3·512, its second call is sample 4.
    const size_t drive49 = 49u * 3u * 512u;
    const double g49 = std::pow(10.0, 49.0 / 20.0);
    const double t4 = 4.5;
    EXPECT_NEAR(probe.calls[drive49 + 1],
                0.0630957344 * g49 * std::pow(10.0, -2.0 * t4 / 512.0) * std::sin(2.0 * kPi * 23.0 * t4 / 512.0), 1e-12);
}

TEST(Characterisation, UncharacterisedStageHasZeroTablesAndUnitGain)
{
    CurveProbe probe([](double x) { return x; });
    EXPECT_EQ(probe.levelCompensation[40], 0.0);
    EXPECT_EQ(probe.levelCompensationByTestLevel[2][10], 0.0);
    EXPECT_EQ(probe.smallSignalGain, 1.0);
    EXPECT_EQ(probe.sampleRate, 48000.0);
}

class LevelLookup : public ::testing::Test
{
protected:
    // Tables with distinct known values: average 2k, test levels −k, −2k + 1, −3k + 7.
    void SetUp() override
    {
        for (int k = 0; k < Stage::kDriveCount; ++k)
        {
            const auto i = static_cast<size_t>(k);
            stage.levelCompensation[i] = 2.0 * k;
            stage.levelCompensationByTestLevel[0][i] = -k;
            stage.levelCompensationByTestLevel[1][i] = -2.0 * k + 1.0;
            stage.levelCompensationByTestLevel[2][i] = -3.0 * k + 7.0;
        }
    }
    CurveProbe stage { [](double x) { return x; } };
};

TEST_F(LevelLookup, LevelAtDriveInterpolatesAndClampsToFortyEight)
{
    EXPECT_EQ(stage.levelAtDrive(60.0), 96.0);
    EXPECT_EQ(stage.levelAtDrive(-3.0), 0.0);
    EXPECT_EQ(stage.levelAtDrive(47.5), 95.0);
    EXPECT_EQ(stage.levelAtDrive(12.25), 24.5);
    EXPECT_EQ(stage.levelAtDrive(std::nan("")), 0.0);
}

TEST_F(LevelLookup, LevelAtDriveForSelectsItsTable)
{
    struct Case { double d; int selector; double expect; };
    const std::vector<Case> cases {
        { 10.5, 0, -10.5 }, { 10.5, 1, -20.0 }, { 10.5, 2, -24.5 },
        { 1.0, 3, 4.0 },      // largest of −1, −1, 4
        { 10.0, 3, -10.0 },   // largest of −10, −19, −23
        { 10.0, 7, 20.0 }, { 10.0, -1, 20.0 },
        { 90.0, 0, -84.0 }, { -5.0, 2, 7.0 }, { 83.5, 4, 167.0 },
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(stage.levelAtDriveFor(c.d, c.selector), c.expect) << c.d << " sel " << c.selector;
}

TEST_F(LevelLookup, LevelChangeExtrapolatesBeyondTheTable)
{
    EXPECT_DOUBLE_EQ(stage.levelChangeAt(-10.0, 10.0, 7), 10.0);
    EXPECT_DOUBLE_EQ(stage.levelChangeAt(10.0, 5.0, 7), -10.0);
    // Above 84 the slope of the last six entries continues: average rises 2 dB per dB.
    EXPECT_DOUBLE_EQ(stage.levelChangeAt(80.0, 10.0, 7), 160.0 - (168.0 + 2.0 * 6.0));
    EXPECT_DOUBLE_EQ(stage.levelChangeAt(84.0, 6.0, 0), -84.0 - (-90.0));
}
