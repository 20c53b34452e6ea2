// AliveLane (Swarm, Quake): level tables, drive scale, post low-pass, density, silence and
// determinism after reset.
#include "stages/AliveLane.h"

#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using ravelstrike::AliveLane;

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Noise : testsupport::Noise
{
    explicit Noise(std::uint32_t seed = 12345u) : testsupport::Noise { seed } {}
};

AliveLane makeLane(int mode, int character, double drive, double rate = 48000.0, double processing = 48000.0)
{
    AliveLane lane(mode);
    lane.setVariant(character);
    lane.prepare(rate, processing);
    lane.setDrive(drive);
    return lane;
}

// Runs a stereo signal through the whole lane; returns the interleaved output.
std::vector<double> run(AliveLane& lane, int samples, double amplitude, std::uint32_t seed = 12345u)
{
    return testsupport::runLaneOnNoise(lane, samples, amplitude, seed);
}

} // namespace

struct AliveLevelCase
{
    int mode, character;
    double drive, expected;
};

TEST(AliveLane, LevelTablesInterpolateByCharacter)
{
    const AliveLevelCase cases[] = {
        { 0, 1, 18.0, -9.55 },                  // normal Swarm between 12 and 24 dB
        { 1, 2, 48.0, -11.2 - 1.6 },            // brutal Quake: base + brutal correction
        { 0, 0, 0.0, 0.8 + 0.3 - 0.73 },        // gentle: base + gentle + gentle mode correction
        { 1, 0, 24.0, -10.0 - 6.4 + 7.34 },
        { 0, 2, 30.0, (-10.5 - 11.4) / 2 + (-1.6 - 0.5) / 2 },
        { 0, 1, 60.0, -12.0 },                  // clamped above 48 dB
        { 1, 1, -5.0, 1.1 },                    // clamped below 0 dB
    };
    for (const auto& c : cases)
    {
        AliveLane lane(c.mode);
        lane.setVariant(c.character);
        EXPECT_NEAR(lane.levelAtDrive(c.drive), c.expected, 1e-12)
            << "mode " << c.mode << " character " << c.character << " drive " << c.drive;
    }
}

TEST(AliveLane, DriveScaleAndLevelChange)
{
    AliveLane swarm(0);
    EXPECT_DOUBLE_EQ(swarm.driveScale(), 0.9);
    // Inside the table: E(12) − E(24) with the drive move divided by the scale.
    EXPECT_NEAR(swarm.levelChange(12.0, 12.0 * 0.9), -8.6 - -10.5, 1e-12);
    // Below 0 dB one dB of compensation per dB of scaled drive.
    EXPECT_NEAR(swarm.levelChange(-10.0, 9.0), 9.0, 1e-12);
    // Above 48 dB the last segment's slope continues.
    EXPECT_NEAR(swarm.levelChange(48.0, 12.0 * 0.9), -(-12.0 - -11.4), 1e-12);

    swarm.setVariant(0);
    EXPECT_NEAR(swarm.driveScale(), 0.522, 1e-12);
    // Gentle: the gentle mode correction is left out of the level change.
    EXPECT_NEAR(swarm.levelChange(0.0, 12.0 * 0.522), (0.8 + 0.3) - (-8.6 + 0.0), 1e-12);

    AliveLane quake(1);
    quake.setVariant(0);
    EXPECT_NEAR(quake.driveScale(), 0.9 * 0.54, 1e-12);
    quake.setVariant(2);
    EXPECT_DOUBLE_EQ(quake.driveScale(), 0.9);
    EXPECT_TRUE(quake.handlesVariant());
    EXPECT_EQ(quake.variantDynamicsWeight(), 0.0);
}

TEST(AliveLane, DriveSetsGainAndPostLowPass)
{
    AliveLane lane(0);
    EXPECT_EQ(lane.postLowPassHz(), -1.0);
    lane.setDrive(0.0);
    EXPECT_DOUBLE_EQ(lane.postLowPassHz(), 16000.0);
    EXPECT_DOUBLE_EQ(lane.smallSignalGain(), 1.0);
    lane.setDrive(48.0);
    EXPECT_NEAR(lane.postLowPassHz(), 8574.19, 0.01);
    EXPECT_NEAR(lane.smallSignalGain(), std::pow(10.0, 0.9 * 48.0 / 20.0), 1e-9);
    lane.setDrive(24.0);
    EXPECT_NEAR(lane.postLowPassHz(), 16000.0 * std::pow(2.0, -0.45), 1e-9);
    // A move of less than 50 Hz keeps the design in use.
    const double inUse = lane.postLowPassHz();
    lane.setDrive(24.1);
    EXPECT_EQ(lane.postLowPassHz(), inUse);

    lane.setVariant(0);
    lane.setDrive(20.0);
    EXPECT_NEAR(lane.smallSignalGain(), std::pow(10.0, 0.9 * 20.0 * 0.58 / 20.0), 1e-9);
}

TEST(AliveLane, PostLowPassFollowsDrive)
{
    // The post filter at 12 kHz: nearly flat at drive 0, clearly lower at 48 dB of drive.
    auto gainAt12k = [](double drive) {
        AliveLane lane = makeLane(0, 1, drive);
        double peak = 0.0;
        for (int i = 0; i < 4800; ++i)
        {
            const double y = lane.post(0, std::sin(2.0 * kPi * 12000.0 * i / 48000.0));
            if (i > 2400)
                peak = std::max(peak, std::fabs(y));
        }
        return 20.0 * std::log10(peak);
    };
    EXPECT_GT(gainAt12k(0.0), -3.0);
    EXPECT_LT(gainAt12k(48.0), gainAt12k(0.0) - 6.0);
}

TEST(AliveLane, PreOversampledPassesOutsideGentle)
{
    for (int character : { 1, 2 })
        for (int mode : { 0, 1 })
        {
            AliveLane lane = makeLane(mode, character, 24.0);
            Noise noise;
            for (int i = 0; i < 64; ++i)
            {
                const double x = noise.next();
                EXPECT_EQ(lane.preOversampled(i & 1, x), x);
            }
        }
}

TEST(AliveLane, SilenceGivesSilence)
{
    for (int mode : { 0, 1 })
        for (int character : { 0, 1, 2 })
        {
            AliveLane lane = makeLane(mode, character, 36.0, 48000.0, 192000.0);
            double largest = 0.0;
            for (int i = 0; i < 20000; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    largest = std::max(largest, std::fabs(lane.post(ch, lane.shape(ch, 0.0))));
            EXPECT_LT(largest, 1e-15) << "mode " << mode << " character " << character;
            // Brutal Swarm keeps a small floor of density; every other density stays at 0.
            if (!(mode == 0 && character == 2))
            {
                EXPECT_EQ(lane.density(0), 0.0) << "mode " << mode << " character " << character;
            }
        }
}

TEST(AliveLane, DensityFollowsTheHighBandLevel)
{
    // A loud 8 kHz tone drives the grain density towards 1; a quiet one leaves it near 0.
    auto densityFor = [](double amplitude) {
        AliveLane lane = makeLane(0, 1, 12.0, 48000.0, 192000.0);
        for (int i = 0; i < 19200; ++i)
            for (int ch = 0; ch < 2; ++ch)
                lane.shape(ch, amplitude * std::sin(2.0 * kPi * 8000.0 * i / 192000.0));
        return lane.density(0);
    };
    EXPECT_GT(densityFor(0.5), 0.95);
    EXPECT_LT(densityFor(0.0005), 0.01);
}

TEST(AliveLane, ResetReproducesTheGrainPattern)
{
    for (int mode : { 0, 1 })
        for (int character : { 0, 1, 2 })
        {
            AliveLane lane = makeLane(mode, character, 30.0);
            const std::vector<double> first = run(lane, 6000, 0.7);
            lane.reset();
            const std::vector<double> again = run(lane, 6000, 0.7);
            ASSERT_EQ(first, again) << "mode " << mode << " character " << character;

            AliveLane fresh = makeLane(mode, character, 30.0);
            EXPECT_EQ(run(fresh, 6000, 0.7), first);
        }
}

TEST(AliveLane, CharacterChangeResetsOnlyWhenItDiffers)
{
    AliveLane reference = makeLane(0, 2, 24.0);
    AliveLane lane = makeLane(0, 2, 24.0);
    run(reference, 500, 0.5);
    run(lane, 500, 0.5);
    lane.setVariant(2); // the same character: the state runs on
    EXPECT_EQ(run(lane, 500, 0.5, 99u), run(reference, 500, 0.5, 99u));

    lane.setVariant(7); // clamped to brutal: still no change
    EXPECT_EQ(lane.getCharacter(), 2);
    lane.setVariant(1);
    lane.setVariant(2); // a real change re-prepares: the lane restarts as fresh
    lane.prepare(48000.0, 48000.0);
    lane.setDrive(24.0);
    AliveLane fresh = makeLane(0, 2, 24.0);
    EXPECT_EQ(run(lane, 500, 0.5), run(fresh, 500, 0.5));
}

TEST(AliveLane, CharactersSoundDifferent)
{
    // The same noise gives three different outputs for the three characters of each mode.
    for (int mode : { 0, 1 })
    {
        std::vector<double> outs[3];
        for (int character = 0; character < 3; ++character)
        {
            AliveLane lane = makeLane(mode, character, 24.0);
            outs[character] = run(lane, 2000, 0.5);
        }
        EXPECT_NE(outs[0], outs[1]);
        EXPECT_NE(outs[1], outs[2]);
        for (double y : outs[2])
            ASSERT_TRUE(std::isfinite(y));
    }
}
