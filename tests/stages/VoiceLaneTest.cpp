// VoiceLane: character selection, drive scale, the voice level corrections by voice name, the brutal
// Punch ramp, Crush's hold, Octave's sub-octave, silence, determinism and gentle versus brutal.
#include "stages/VoiceLane.h"

#include "stages/ProductStages.h"

#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using ravelstrike::VoiceLane;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kVoices[] = { 0, 1, 2, 3, 5, 6, 7, 8 };

struct Noise : testsupport::Noise
{
    explicit Noise(std::uint32_t seed = 4242u) : testsupport::Noise { seed } {}
};

void configure(VoiceLane& lane, int character, double drive, double rate = 48000.0, double processing = 48000.0)
{
    lane.setVariant(character);
    lane.prepare(rate, processing);
    lane.setDrive(drive);
}

std::vector<double> run(VoiceLane& lane, int samples, double amplitude, std::uint32_t seed = 4242u)
{
    return testsupport::runLaneOnNoise(lane, samples, amplitude, seed);
}

} // namespace

TEST(VoiceLane, CharacterIsClampedAndSelectsTheStage)
{
    VoiceLane lane(1);
    kerv::vesk::Stage& gentle = lane.activeStage(); // normal runs the gentle stage
    lane.setVariant(7);
    EXPECT_EQ(lane.getCharacter(), 2);
    EXPECT_NE(&lane.activeStage(), &gentle);
    lane.setVariant(-1);
    EXPECT_EQ(lane.getCharacter(), 0);
    EXPECT_EQ(&lane.activeStage(), &gentle);
    EXPECT_TRUE(lane.handlesVariant());
    EXPECT_EQ(lane.variantDynamicsWeight(), 0.0);
}

TEST(VoiceLane, DriveScaleMaxDriveAndSmallSignalGain)
{
    const double factors[9] { 0.85, 0.76, 0.75, 1.0, 1.0, 0.3, 0.8, 0.8, 0.7 };
    for (int voice : kVoices)
    {
        VoiceLane lane(voice);
        configure(lane, 0, 20.0);
        EXPECT_DOUBLE_EQ(lane.driveScale(), factors[voice]) << "voice " << voice;
        EXPECT_DOUBLE_EQ(lane.maxDriveDb(), 84.0 / factors[voice]) << "voice " << voice;
        EXPECT_NEAR(lane.smallSignalGain(), lane.activeStage().smallSignalGain * std::pow(10.0, 20.0 * factors[voice] / 20.0),
                    1e-9);
        configure(lane, 2, 20.0);
        EXPECT_EQ(lane.driveScale(), 1.0);
        EXPECT_EQ(lane.maxDriveDb(), 84.0);
        EXPECT_NEAR(lane.smallSignalGain(), lane.activeStage().smallSignalGain * 10.0, 1e-9);
    }
    VoiceLane diode(5);
    diode.setVariant(0);
    EXPECT_DOUBLE_EQ(diode.maxDriveDb(), 280.0);
}

struct CorrectionCase
{
    int voice, character;
    double drive, expected;
};

TEST(VoiceLane, VoiceLevelCorrectionRowsByVoiceName)
{
    const CorrectionCase cases[] = {
        { 5, 0, 0.0, -0.35 },  // voice 5 reads the "Diode" row
        { 5, 2, 0.0, 8.17 },
        { 2, 2, 12.0, 1.31 },  // voice 2 reads the "Fuzz" row
        { 3, 0, 0.0, 6.54 },   // voice 3 reads the "Punch" row
        { 6, 2, 48.0, 4.7 },   // Crush has its own row
        { 7, 1, 0.0, 12.4 },   // any character but gentle reads the brutal table
        { 8, 2, 24.0, 3.34 },
        { 4, 2, 24.0, 3.34 },  // any other voice reads the Octave row
        { 0, 0, 60.0, 0.64 },  // clamped to 48 dB
        { 1, 2, -5.0, 1.26 },  // clamped to 0 dB
    };
    for (const auto& c : cases)
        EXPECT_NEAR(VoiceLane::voiceLevelCorrection(c.voice, c.character, c.drive), c.expected, 1e-6)
            << "voice " << c.voice << " character " << c.character << " drive " << c.drive;
    // Between knots, the single-precision difference interpolated in double.
    const float a = 12.4f, b = -8.7f;
    EXPECT_EQ(VoiceLane::voiceLevelCorrection(7, 2, 6.0), static_cast<double>(a) + static_cast<double>(b - a) * 0.5);
}

TEST(VoiceLane, LevelsCombineTheStageAndTheVoiceCorrections)
{
    const double gentleHot24 = 0.0, gentleWarm18 = (0.14 + 0.88) / 2;
    {
        VoiceLane hot(1);
        hot.setVariant(0);
        EXPECT_NEAR(hot.levelAtDrive(24.0), hot.activeStage().levelAtDrive(24.0 * 0.76) + gentleHot24, 1e-12);
        hot.setVariant(2);
        EXPECT_NEAR(hot.levelAtDrive(30.0),
                    hot.activeStage().levelAtDrive(30.0) + VoiceLane::voiceLevelCorrection(1, 2, 30.0), 1e-12);
        EXPECT_NEAR(hot.levelAtDriveFor(30.0, 3),
                    hot.activeStage().levelAtDriveFor(30.0, 3) + VoiceLane::voiceLevelCorrection(1, 2, 30.0), 1e-12);
        EXPECT_NEAR(hot.levelChange(30.0, 6.0), hot.activeStage().levelChangeAt(30.0, 6.0, 4), 1e-12);
    }
    {
        VoiceLane warm(0);
        warm.setVariant(0);
        EXPECT_NEAR(warm.levelAtDrive(18.0), warm.activeStage().levelAtDrive(18.0 * 0.85) + gentleWarm18, 1e-12);
        EXPECT_NEAR(warm.levelAtDriveFor(18.0, 1), warm.activeStage().levelAtDriveFor(18.0 * 0.85, 1) + gentleWarm18, 1e-12);
        EXPECT_NEAR(warm.levelChange(18.0, 6.0), warm.activeStage().levelChangeAt(18.0 * 0.85, 6.0, 4), 1e-12);
    }
    {
        // Gentle Punch takes the voice correction, not the gentle formula.
        VoiceLane punch(3);
        punch.setVariant(0);
        EXPECT_NEAR(punch.levelAtDrive(12.0),
                    punch.activeStage().levelAtDrive(12.0) + VoiceLane::voiceLevelCorrection(3, 0, 12.0), 1e-12);
    }
    {
        // Brutal Diode: the stage's undriven level, one dB per dB of drive, and its own correction.
        VoiceLane diode(5);
        diode.setVariant(2);
        EXPECT_NEAR(diode.levelAtDriveFor(30.0, 2),
                    diode.activeStage().levelAtDriveFor(0.0, 2) - 30.0 + VoiceLane::voiceLevelCorrection(5, 2, 30.0), 1e-12);
        for (double d : { 0.0, 20.0, 60.0 })
            EXPECT_EQ(diode.levelChange(d, 6.0), 6.0);
    }
}

TEST(VoiceLane, BrutalPunchRampsItsTransientBoost)
{
    VoiceLane lane(3);
    configure(lane, 2, 12.0);
    auto& stage = dynamic_cast<kerv::ravelstrike::PunchStage&>(lane.activeStage());
    EXPECT_EQ(stage.transientDb, 0.0);
    for (int i = 0; i < 1200; ++i)
    {
        lane.pre(0, 0.1);
        lane.pre(1, 0.1); // odd channels do not advance the ramp
    }
    EXPECT_NEAR(stage.transientDb, 7.0, 1e-9);
    for (int i = 0; i < 1200; ++i)
        lane.pre(0, 0.1);
    EXPECT_NEAR(stage.transientDb, 14.0, 1e-9);
    lane.pre(0, 0.1);
    EXPECT_EQ(stage.transientDb, 14.0);
    lane.reset();
    EXPECT_EQ(stage.transientDb, 0.0);
}

TEST(VoiceLane, BrutalCrushHoldsAboutTwelveSamplesAt48k)
{
    VoiceLane lane(6);
    configure(lane, 2, 0.0);
    // Each input sample is its own index, so the held value names the sample it was taken at.
    // The tone low-pass is inverted with an identical design to read the held values back.
    kerv::vesk::StereoBiquad lp;
    lp.setLowPass(6000.0, 0.6, 48000.0);
    double h1 = 0.0, h2 = 0.0, y1 = 0.0, y2 = 0.0, previousHeld = -1.0;
    int lastChange = 0, holds = 0, shortest = 1000, longest = 0;
    const int samples = 4800;
    for (int i = 0; i < samples; ++i)
    {
        const double y = lane.post(0, static_cast<double>(i));
        lane.post(1, 0.0);
        const double held = (y - lp.b1 * h1 - lp.b2 * h2 + lp.a1 * y1 + lp.a2 * y2) / lp.b0;
        h2 = h1;
        h1 = held;
        y2 = y1;
        y1 = y;
        const double rounded = std::round(held);
        ASSERT_NEAR(held, rounded, 1e-3) << "sample " << i;
        if (rounded != previousHeld)
        {
            if (i > 0)
            {
                const int length = i - lastChange;
                shortest = std::min(shortest, length);
                longest = std::max(longest, length);
                ++holds;
            }
            lastChange = i;
            previousHeld = rounded;
            EXPECT_EQ(rounded, static_cast<double>(i)); // taken at the sample it changed
        }
    }
    const double mean = static_cast<double>(lastChange) / holds;
    EXPECT_NEAR(mean, 12.0, 0.6);
    EXPECT_GE(shortest, 6);
    EXPECT_LE(longest, 18);
}

namespace {

// The sub-octave part of brutal Octave's output at drive 0 (xd = x).
double octaveSub(VoiceLane& lane, int channel, double x)
{
    const double y = lane.shape(channel, x);
    return (y - kerv::vesk::tanhPade(3.5 * (0.85 * std::fabs(x) + 0.15 * x))) / 0.8;
}

} // namespace

TEST(VoiceLane, BrutalOctaveAddsASubOctaveSquare)
{
    const double fs = 192000.0, f = 100.0;
    VoiceLane lane(8);
    configure(lane, 2, 0.0, 48000.0, fs);
    const int period = static_cast<int>(fs / f);
    double peak = 0.0;
    int flips = 0;
    double previous = 0.0;
    for (int i = 0; i < 60 * period; ++i)
    {
        const double sub = octaveSub(lane, 0, 0.5 * std::sin(2.0 * kPi * f * i / fs));
        if (i >= 40 * period)
        {
            peak = std::max(peak, std::fabs(sub));
            if (sub * previous < 0.0)
                ++flips;
        }
        previous = sub;
    }
    // A square at half the input frequency (one sign change per input cycle) of amplitude 0.35.
    EXPECT_NEAR(flips, 20, 1);
    EXPECT_NEAR(peak, 0.35, 0.02);
}

TEST(VoiceLane, BrutalOctaveRestartsItsPhaseOnATransient)
{
    // The same loud burst, starting one input cycle apart: the sub's sign before the burst differs,
    // after the burst's first positive half-cycle it is +1 in both.
    const double fs = 192000.0, f = 100.0;
    const int period = static_cast<int>(fs / f);
    double before[2] {}, after[2] {};
    for (int k = 0; k < 2; ++k)
    {
        VoiceLane lane(8);
        configure(lane, 2, 0.0, 48000.0, fs);
        const int burst = (30 + k) * period + 3 * period / 4; // at a negative peak
        for (int i = 0; i < burst + 2 * period; ++i)
        {
            const double amplitude = i < burst ? 0.03 : 0.6;
            const double sub = octaveSub(lane, 0, amplitude * std::sin(2.0 * kPi * f * i / fs));
            if (i == burst - 1)
                before[k] = sub;
            if (i == burst + period / 2)
                after[k] = sub;
        }
    }
    EXPECT_LT(before[0] * before[1], 0.0);
    EXPECT_GT(after[0], 0.0);
    EXPECT_GT(after[1], 0.0);
}

TEST(VoiceLane, PostOversampledColoursOnlyBrutalWarmAndFuzz)
{
    for (int voice : kVoices)
    {
        VoiceLane lane(voice);
        configure(lane, 2, 12.0, 48000.0, 192000.0);
        double last = 0.0;
        for (int i = 0; i < 192000; ++i)
            last = lane.postOversampled(0, 1.0);
        if (voice == 0 || voice == 2)
            EXPECT_LT(std::fabs(last), 1e-3) << "voice " << voice; // DC blocked
        else
            EXPECT_EQ(last, 1.0) << "voice " << voice;
        configure(lane, 0, 12.0, 48000.0, 192000.0);
        EXPECT_EQ(lane.postOversampled(0, 0.25), 0.25);
    }
}

TEST(VoiceLane, SilenceGivesSilence)
{
    for (int voice : kVoices)
    {
        VoiceLane lane(voice);
        for (int character : { 0, 2 })
        {
            configure(lane, character, 36.0, 48000.0, 192000.0);
            const double largest = testsupport::largestOutputOnSilence(lane, 9600);
            EXPECT_LT(largest, 1e-9) << "voice " << voice << " character " << character;
        }
    }
}

TEST(VoiceLane, ResetReproducesTheOutputAndCharactersDiffer)
{
    for (int voice : kVoices)
    {
        VoiceLane lane(voice);
        std::vector<double> outs[2];
        for (int k = 0; k < 2; ++k)
        {
            configure(lane, k == 0 ? 0 : 2, 24.0);
            outs[k] = run(lane, 4000, 0.5);
            lane.reset();
            ASSERT_EQ(run(lane, 4000, 0.5), outs[k]) << "voice " << voice;
            for (double y : outs[k])
                ASSERT_TRUE(std::isfinite(y)) << "voice " << voice;
        }
        // Gentle and brutal differ in shape, not only in level: compared at equal RMS.
        double energy[2] {};
        for (int k = 0; k < 2; ++k)
            for (double y : outs[k])
                energy[k] += y * y;
        const double scale[2] { 1.0 / std::sqrt(energy[0]), 1.0 / std::sqrt(energy[1]) };
        double difference = 0.0;
        for (size_t i = 0; i < outs[0].size(); ++i)
        {
            const double d = outs[0][i] * scale[0] - outs[1][i] * scale[1];
            difference += d * d;
        }
        EXPECT_GT(difference, 0.05) << "voice " << voice;
    }
}
