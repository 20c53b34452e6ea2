// MangleLane (Smash, Smear, Choke, Ghost): level tables, compressor settings and behaviour, Choke's
// start, the tone cutoff, Ghost's echo across sample rates, silence and determinism after reset.
#include "stages/MangleLane.h"

#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using ravelstrike::MangleLane;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Gives the shared generator a default seed, the same one run() uses.
struct Noise : testsupport::Noise
{
    explicit Noise(std::uint32_t seed = 777u) : testsupport::Noise { seed } {}
};

// The character is set before prepare() and the drive last, so the lane starts at its final
// settings with no samples processed. By default the processing rate equals the base rate, which
// means no oversampling.
MangleLane makeLane(int mode, int character, double drive, double rate = 48000.0, double processing = 48000.0)
{
    MangleLane lane(mode);
    lane.setVariant(character);
    lane.prepare(rate, processing);
    lane.setDrive(drive);
    return lane;
}

// With the default seed, repeated calls feed the same noise, so outputs of different runs can be
// compared sample by sample.
std::vector<double> run(MangleLane& lane, int samples, double amplitude, std::uint32_t seed = 777u)
{
    return testsupport::runLaneOnNoise(lane, samples, amplitude, seed);
}

// Amplitude ratio to dB: 0.5 gives about −6.
double db(double gain) { return 20.0 * std::log10(gain); }

} // namespace

struct MangleLevelCase
{
    int mode, character;
    double drive, expected;
};

// The level tables have a knot every 12 dB, while Smash's compressor correction has one every 6
// dB. Drive 18 therefore lies halfway between the 12 and 24 dB knots but exactly on a correction
// knot; 45 is 0.75 of the way from 36 to 48 and 0.5 of the way from 42 to 48. Contributions add in
// dB.
TEST(MangleLane, LevelTablesInterpolateByCharacter)
{
    const MangleLevelCase cases[] = {
        { 0, 1, 0.0, -0.98 + 0.0 },                                  // Smash normal + compressor correction
        { 0, 2, 18.0, (-11.6 - 13.23) / 2 + (-1.3 - 2.7) / 2 - 4.88 }, // brutal Smash at a knot of its correction
        { 0, 0, 45.0, -12.65 + 0.75 * (-12.36 + 12.65) + (-4.0 + 0.75 * -2.8) + (4.66 + 0.75 * (2.86 - 4.66))
                          + (0.08 + 0.5 * (0.01 - 0.08)) },
        { 1, 1, 24.0, -20.9 },
        { 1, 2, 48.0, -23.7 + 10.1 },
        { 2, 0, 12.0, -8.3 - 0.19 + 1.38 },
        { 3, 2, 36.0, -16.0 - 1.9 },
        { 3, 1, 70.0, -16.2 },                                        // clamped above 48 dB
        { 2, 1, -3.0, 0.7 },                                          // clamped below 0 dB
    };
    for (const auto& c : cases)
    {
        // levelAtDrive() needs the mode and character but no prepare().
        MangleLane lane(c.mode);
        lane.setVariant(c.character);
        EXPECT_NEAR(lane.levelAtDrive(c.drive), c.expected, 1e-12)
            << "mode " << c.mode << " character " << c.character << " drive " << c.drive;
    }
}

// The scale is a factor for the mode times one for the character: Choke's 0.8 becomes 0.8·0.8 =
// 0.64 in gentle, and Ghost's 0.85 becomes 0.88·0.85.
TEST(MangleLane, DriveScaleAndLevelChange)
{
    struct Case { int mode, character; double scale; };
    for (const Case& c : { Case { 0, 1, 1.0 }, Case { 1, 0, 0.8 }, Case { 2, 1, 0.8 }, Case { 2, 0, 0.64 },
                           Case { 3, 2, 0.85 }, Case { 3, 0, 0.88 * 0.85 }, Case { 0, 0, 0.65 } })
    {
        MangleLane lane(c.mode);
        lane.setVariant(c.character);
        EXPECT_NEAR(lane.driveScale(), c.scale, 1e-12) << "mode " << c.mode << " character " << c.character;
    }

    MangleLane choke(2);
    // The second argument is the drive step after scaling, so 12 dB on Choke is passed as 12·0.8 =
    // 9.6. The result is the level at the start minus the level at the end: −8.3 + 14.2 = 5.9 dB.
    EXPECT_NEAR(choke.levelChange(12.0, 12.0 * 0.8), -8.3 - -14.2, 1e-12);
    EXPECT_NEAR(choke.levelChange(-10.0, 8.0), 8.0, 1e-12); // E(−10) − E(0) = 0.8·10
    EXPECT_NEAR(choke.levelChange(48.0, 12.0 * 0.8), -(-10.6 - -12.8), 1e-12);

    // Smash's compressor correction and the gentle mode correction stay out of the level change.
    MangleLane smash(0);
    smash.setVariant(0);
    // The gentle character's own corrections, 0.9 and 3.8, do count: −0.08 + 7.8 = 7.72 dB.
    EXPECT_NEAR(smash.levelChange(0.0, 12.0 * 0.65), (-0.98 + 0.9) - (-11.6 + 3.8), 1e-12);
}

struct SmashCase
{
    int character;
    double drive, ratio, threshold, makeupDb;
};

// In normal the ratio is 1 + 15·(drive/48)^0.6 and the threshold 0.55·drive − 12 dB. Brutal scales
// the 15 by 1.5 and lowers the threshold by 6 dB; gentle scales it by 0.41 and raises the
// threshold by 5.8 dB. The makeup, 0.25·drive − 6 − threshold, has weight 0 at drive 0 and 0.5 at
// 6 dB, and is complete at 24 dB. Brutal adds 2 dB at drive 0 and 8 dB at 48.
TEST(MangleLane, SmashRatioThresholdAndMakeup)
{
    const double t24 = std::pow(0.5, 0.6);
    const SmashCase cases[] = {
        { 1, 0.0, 1.0, -12.0, 0.0 },
        { 1, 48.0, 16.0, 14.4, -8.4 },
        { 2, 48.0, 1.0 + 15.0 * 1.5, 8.4, 12.0 - 6.0 - 8.4 + 8.0 },
        { 2, 0.0, 1.0, -18.0, 2.0 },
        { 0, 24.0, 1.0 + 15.0 * t24 * 0.41, 13.2 - 12.0 + 5.8, 6.0 - 6.0 - 7.0 },
        { 1, 6.0, 1.0 + 15.0 * std::pow(0.125, 0.6), 3.3 - 12.0, 0.5 * (1.5 - 6.0 - (3.3 - 12.0)) },
    };
    for (const auto& c : cases)
    {
        MangleLane lane(0);
        lane.setVariant(c.character);
        lane.setDrive(c.drive);
        EXPECT_NEAR(lane.compressorRatio(), c.ratio, 1e-12) << "character " << c.character << " drive " << c.drive;
        EXPECT_NEAR(lane.compressorThresholdDb(), c.threshold, 1e-12) << "character " << c.character << " drive " << c.drive;
        EXPECT_NEAR(db(lane.makeupGain()), c.makeupDb, 1e-9) << "character " << c.character << " drive " << c.drive;
    }
}

TEST(MangleLane, SmashReducesBothChannelsByItsCurve)
{
    // A steady level on the right channel only: the linked detector settles at the curve's
    // reduction (24 dB drive, normal: threshold 1.2 dB, ratio 1 + 15·0.5^0.6).
    const double ratio = 1.0 + 15.0 * std::pow(0.5, 0.6);
    // Slope of the reduction above the knee: each dB over the threshold is cut by 1 − 1/ratio,
    // here about 0.908 dB.
    const double s = 1.0 - 1.0 / ratio;
    // The detector works on the driven level. An input of 0.1 is −20 dB, or 4 dB after the drive:
    // 2.8 dB over the threshold and inside a knee reaching 4 dB either side, so the reduction is
    // 0.908·6.8²/16 ≈ 2.6 dB. An input of 0.01 arrives at −16 dB, below the knee.
    struct Case { double level, reductionDb; };
    for (const Case& c : { Case { 1.0, s * (24.0 - 1.2) },                            // above the knee
                           Case { 0.1, s * std::pow(24.0 - 20.0 - 1.2 + 4.0, 2) / 16.0 }, // inside it
                           Case { 0.01, 0.0 } })                                       // below it
    {
        MangleLane lane = makeLane(0, 1, 24.0);
        // Eight seconds, so that the reduction has settled to within 0.01 dB.
        for (int i = 0; i < 48000 * 8; ++i)
        {
            lane.pre(1, c.level);
            lane.pre(0, 0.0);
        }
        // smallSignalGain() contains the drive gain as well, so 24 dB is divided out to leave the
        // reduction alone.
        const double gain = lane.smallSignalGain() / std::pow(10.0, 24.0 / 20.0);
        EXPECT_NEAR(-db(gain), c.reductionDb, 0.01) << "level " << c.level;
    }
}

TEST(MangleLane, SmashFastAttackAfterResetOnlyInBrutal)
{
    // Reduction 5 ms after a step from silence to a loud level, the step coming 20 ms or 300 ms
    // after a reset. Brutal attacks in 0.5 ms inside the first 60 ms, in 6 ms later; normal keeps
    // its 1.5 ms attack throughout.
    auto reductionAfterStep = [](int character, int stepAt) {
        MangleLane lane = makeLane(0, character, 24.0);
        double gain = 1.0;
        // The 240 samples after the step are the 5 ms; 960 and 14400 place the step at 20 and 300
        // ms.
        for (int i = 0; i < stepAt + 240; ++i)
        {
            const double x = i < stepAt ? 0.0 : 1.0;
            lane.pre(1, x);
            lane.pre(0, x);
            gain = lane.smallSignalGain() / std::pow(10.0, 24.0 / 20.0);
        }
        return -db(gain);
    };
    MangleLane brutal = makeLane(0, 2, 24.0);
    // The settled reduction for a full-scale input, about 27 dB. After 5 ms a 6 ms attack has
    // covered only about 57 % of it, while a 0.5 ms attack has practically finished, so the limits
    // of 0.7 and 0.85 separate the two.
    const double full = (1.0 - 1.0 / brutal.compressorRatio()) * (24.0 - brutal.compressorThresholdDb());
    EXPECT_GT(reductionAfterStep(2, 960), 0.85 * full);
    EXPECT_LT(reductionAfterStep(2, 14400), 0.7 * full);
    EXPECT_NEAR(reductionAfterStep(1, 960), reductionAfterStep(1, 14400), 1e-9);
}

TEST(MangleLane, ChokeStartsClosedInBrutal)
{
    for (int character : { 0, 1, 2 })
    {
        MangleLane lane = makeLane(2, character, 24.0);
        const double start = character == 2 ? 0.3 : 1.0;
        EXPECT_EQ(lane.chokeGain(0), start);
        EXPECT_EQ(lane.chokeGain(1), start);
        // Moves the gates away from their start values, so that the checks after reset() show it
        // restores them.
        run(lane, 2000, 0.8);
        lane.reset();
        EXPECT_EQ(lane.chokeGain(0), start);
        EXPECT_EQ(lane.chokeGain(1), start);
    }
    // Under a loud signal the gate closes towards its floor.
    MangleLane lane = makeLane(2, 1, 36.0);
    // 100 ms of loud noise. The gain must have closed below 0.5 but never lies under the floor of
    // 0.12.
    run(lane, 4800, 0.9);
    EXPECT_LT(lane.chokeGain(0), 0.5);
    EXPECT_GE(lane.chokeGain(0), 0.12);
}

// A cutoff of 0 is returned where the mode and character have no tone filter. Brutal Smear starts
// at 15 kHz and drops one octave per 30 dB: 48 dB gives 15000·2^−1.6 ≈ 4948 Hz. A drive below 0
// counts as 0.
TEST(MangleLane, ToneCutoffForBrutalSmearAndChoke)
{
    struct Case { int mode, character; double drive, hz; };
    for (const Case& c : { Case { 2, 2, 24.0, 7500.0 }, Case { 2, 1, 24.0, 0.0 }, Case { 1, 2, 48.0, 15000.0 * std::pow(2.0, -1.6) },
                           Case { 1, 2, -6.0, 15000.0 }, Case { 0, 2, 24.0, 0.0 }, Case { 3, 2, 24.0, 0.0 } })
    {
        MangleLane lane(c.mode);
        lane.setVariant(c.character);
        EXPECT_NEAR(lane.toneCutoffHz(c.drive), c.hz, 1e-9) << "mode " << c.mode << " drive " << c.drive;
    }
    // Clamped to 0.45 of a low sample rate.
    MangleLane low = makeLane(1, 2, 0.0, 22050.0, 22050.0);
    // This lane has to be prepared, since the limit depends on the sample rate: 9922.5 Hz replaces
    // 15 kHz.
    EXPECT_NEAR(low.toneCutoffHz(0.0), 0.45 * 22050.0, 1e-9);
}

TEST(MangleLane, OversampledFiltersOnlyForChoke)
{
    for (int mode : { 0, 1, 3 })
    {
        MangleLane lane = makeLane(mode, 2, 24.0);
        Noise noise;
        for (int i = 0; i < 64; ++i)
        {
            const double x = noise.next();
            // i & 1 alternates between the two channels; the match must be exact, so these modes
            // may not filter here at all.
            EXPECT_EQ(lane.preOversampled(i & 1, x), x);
            EXPECT_EQ(lane.postOversampled(i & 1, x), x);
        }
    }
    // Choke's low shelf (−8 dB normal) lowers a 40 Hz tone.
    MangleLane choke = makeLane(2, 1, 24.0, 48000.0, 192000.0);
    double peak = 0.0;
    for (int i = 0; i < 192000; ++i)
    {
        const double y = choke.postOversampled(0, std::sin(2.0 * kPi * 40.0 * i / 192000.0));
        // Skips the first half second while the shelf settles; 20 periods of the tone remain for
        // finding the peak.
        if (i > 96000)
            peak = std::max(peak, std::fabs(y));
    }
    EXPECT_NEAR(db(peak), -8.0, 0.5);
}

// Sends one impulse after the fade-in and looks for it 87.5 ms later, which is 4200 samples at 48
// kHz. Each rate gets its own rounded delay, with 2 samples of slack either way.
TEST(MangleLane, GhostEchoesInBrutalOnlyAtEveryRate)
{
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0, 352800.0, 384000.0 })
        for (int character : { 0, 1, 2 })
        {
            MangleLane lane = makeLane(3, character, 12.0, rate, rate);
            const int quiet = static_cast<int>(0.05 * rate); // the echo fades in over 30 ms
            const int delay = static_cast<int>(std::lround(0.0875 * rate));
            double impulse = 0.0, between = 0.0, echo = 0.0;
            for (int i = 0; i < quiet + delay + 200; ++i)
            {
                const double x = i == quiet ? 1.0 : 0.0;
                double y = 0.0;
                for (int ch = 0; ch < 2; ++ch)
                    y = lane.post(ch, x);
                const int k = i - quiet;
                // Three windows: the direct impulse, the gap that should be quiet, and the echo.
                // The gap ends 20 samples early so that the echo's onset isn't counted in it.
                if (k >= 0 && k < 8)
                    impulse = std::max(impulse, std::fabs(y));
                else if (k > delay / 2 && k < delay - 20)
                    between = std::max(between, std::fabs(y));
                else if (k >= delay - 2 && k <= delay + 2)
                    echo = std::max(echo, std::fabs(y));
            }
            if (character == 2)
            {
                EXPECT_GT(echo, 0.3 * impulse) << "rate " << rate;
                EXPECT_LT(between, 0.01 * echo) << "rate " << rate;
            }
            else
            {
                EXPECT_LT(echo, 1e-6) << "rate " << rate << " character " << character;
                // Outside brutal the lines must hold only zeros, so nothing was written to them,
                // not merely muted at the output.
                for (int ch = 0; ch < 2; ++ch)
                    for (float v : lane.echoLine(ch))
                        ASSERT_EQ(v, 0.0f);
            }
        }
}

// The lines have one fixed length for every rate, 384 kHz included, where 87.5 ms takes 33600
// samples. Unchanged data pointers show that neither prepare() nor a character change reallocates
// them.
TEST(MangleLane, GhostKeepsItsEchoLinesAcrossPrepares)
{
    MangleLane lane(3);
    ASSERT_EQ(lane.echoLine(0).size(), static_cast<size_t>(MangleLane::kEchoLineLength));
    const float* left = lane.echoLine(0).data();
    const float* right = lane.echoLine(1).data();
    for (double rate : { 44100.0, 384000.0, 48000.0 })
    {
        lane.prepare(rate, 4.0 * rate);
        // Flips between gentle and brutal, so each pass really changes the character.
        lane.setVariant(lane.getCharacter() == 2 ? 0 : 2); // a character change re-prepares
        EXPECT_EQ(lane.echoLine(0).data(), left);
        EXPECT_EQ(lane.echoLine(1).data(), right);
    }
    // Modes without an echo hold no line.
    EXPECT_TRUE(MangleLane(0).echoLine(0).empty());
}

// Any offset left over from an asymmetric curve would show up here, with 36 dB of drive raising it
// about 63 times.
TEST(MangleLane, SilenceGivesSilence)
{
    for (int mode = 0; mode < 4; ++mode)
        for (int character : { 0, 1, 2 })
        {
            MangleLane lane = makeLane(mode, character, 36.0, 48000.0, 192000.0);
            const double largest = testsupport::largestOutputOnSilence(lane, 20000);
            EXPECT_LT(largest, 1e-15) << "mode " << mode << " character " << character;
        }
}

// Compares exactly, first against the same lane after reset() and then against a new one. The
// second comparison shows that reset() returns to the freshly prepared state, including gates,
// detectors and echo lines.
TEST(MangleLane, ResetReproducesTheOutput)
{
    for (int mode = 0; mode < 4; ++mode)
        for (int character : { 0, 1, 2 })
        {
            MangleLane lane = makeLane(mode, character, 30.0);
            const std::vector<double> first = run(lane, 8000, 0.6);
            lane.reset();
            ASSERT_EQ(run(lane, 8000, 0.6), first) << "mode " << mode << " character " << character;
            MangleLane fresh = makeLane(mode, character, 30.0);
            EXPECT_EQ(run(fresh, 8000, 0.6), first) << "mode " << mode << " character " << character;
        }
}

// The three lanes get identical noise, so a difference can come only from the character. The
// finite check comes first because a NaN would make the outputs unequal and pass by accident.
TEST(MangleLane, CharactersSoundDifferent)
{
    for (int mode = 0; mode < 4; ++mode)
    {
        std::vector<double> outs[3];
        for (int character = 0; character < 3; ++character)
        {
            MangleLane lane = makeLane(mode, character, 24.0);
            outs[character] = run(lane, 6000, 0.5);
            for (double y : outs[character])
                ASSERT_TRUE(std::isfinite(y));
        }
        EXPECT_NE(outs[0], outs[1]) << "mode " << mode;
        EXPECT_NE(outs[1], outs[2]) << "mode " << mode;
    }
}

// The gain is the drive after driveScale(): Ghost at 20 dB gives 10^0.85 ≈ 7.08, and gentle Smear
// 10^0.8 ≈ 6.31. Smash's gain also includes its current reduction, so it is read before any sample
// has run.
TEST(MangleLane, SmallSignalGainFollowsDrive)
{
    MangleLane ghost = makeLane(3, 1, 20.0);
    EXPECT_NEAR(ghost.smallSignalGain(), std::pow(10.0, 0.85 * 20.0 / 20.0), 1e-9);
    MangleLane gentleSmear = makeLane(1, 0, 20.0);
    EXPECT_NEAR(gentleSmear.smallSignalGain(), std::pow(10.0, 0.8 * 20.0 / 20.0), 1e-9);
    MangleLane smash = makeLane(0, 1, 12.0);
    EXPECT_NEAR(smash.smallSignalGain(), std::pow(10.0, 12.0 / 20.0), 1e-9); // no reduction yet
}
