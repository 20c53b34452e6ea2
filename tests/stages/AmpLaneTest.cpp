// AmpLane: brutal equaliser counts, the gentle and brutal rows, character switching, level queries,
// and that every type runs finite at every character through both oversampled paths.
#include "stages/AmpLane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace {

using ravelstrike::AmpLane;
using ravelstrike::ampModelRow;

// Builds amp lanes by type, picks a character with setVariant (0 gentle, 1 normal, 2 brutal) and
// checks the equaliser sections, the active row, the level curve and the audio that result.
// Expected values come from fixed numbers, the shared table behind ampModelRow, the lane's own
// model or a second lane run alongside. Audio goes either through run, with four sub-samples per
// base sample, or through processSample. Comparisons between two lanes' outputs are exact, so both
// must get equivalent settings and the same input.
constexpr double kPi = 3.14159265358979323846;
constexpr double kBase = 48000.0;
constexpr double kRate = 192000.0;

// Evaluates the section's transfer function on the unit circle at f, with a leading denominator
// coefficient of 1. fs must be the rate the section was designed for, which is the base rate for
// the equalisers below.
double sectionGainDb(const ravelstrike::AmpBiquad& s, double f, double fs)
{
    const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * f / fs), z2 = z1 * z1;
    return 20.0 * std::log10(std::abs((s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2)));
}

// Base-rate run of the lane with four sub-samples per sample through processFrame.
std::vector<double> run(AmpLane& lane, int n, double amplitude, int start = 0)
{
    std::vector<double> out;
    // start keeps the sine's phase running across calls: 150 samples from 0 and then 150 from 150
    // feed the same input as 300 from 0.
    for (int i = start; i < start + n; ++i)
    {
        const double x = amplitude * std::sin(2.0 * kPi * 220.0 * i / kBase);
        double frame[2][4];
        // The base sample is held for all four sub-samples, so pre runs four times per channel for
        // each base sample, and only the last sub-sample goes on to post.
        for (int ch = 0; ch < 2; ++ch)
            for (int j = 0; j < 4; ++j)
                frame[ch][j] = lane.pre(ch, x);
        lane.processFrame(frame);
        out.push_back(lane.post(0, frame[0][3]));
        out.push_back(lane.post(1, frame[1][3]));
    }
    return out;
}

TEST(AmpLane, BrutalEqualiserCountsPerType)
{
    struct Case { int type, pre, post; };
    for (const Case c : { Case { 0, 1, 2 }, Case { 1, 3, 2 }, Case { 2, 3, 1 }, Case { 3, 3, 3 } })
    {
        AmpLane lane(c.type);
        lane.prepare(kBase, kRate);
        // No character has been set yet, so there is no pre section; setVariant on a prepared lane
        // then designs the sections at once.
        EXPECT_EQ(lane.preSectionCount(), 0);
        lane.setVariant(2);
        EXPECT_EQ(lane.preSectionCount(), c.pre) << c.type;
        EXPECT_EQ(lane.postSectionCount(), c.post) << c.type;
        lane.setVariant(0);
        EXPECT_EQ(lane.preSectionCount(), 0) << c.type;
        EXPECT_EQ(lane.postSectionCount(), 0) << c.type;
    }
    AmpLane clean(0);
    clean.prepare(kBase, kRate);
    clean.setVariant(2);
    // −3.01 dB is half power, 10·log10(1/2), so this pins the section's corner at 6.5 kHz.
    EXPECT_NEAR(sectionGainDb(clean.preSection(0), 6500.0, kBase), -3.01, 0.05);
    EXPECT_NEAR(sectionGainDb(clean.postSection(0), 450.0, kBase), -5.0, 1e-6);
    EXPECT_NEAR(sectionGainDb(clean.postSection(1), 20000.0, kBase), 5.0, 0.3); // shelf plateau
    AmpLane chime(1);
    chime.prepare(kBase, kRate);
    chime.setVariant(2);
    EXPECT_NEAR(sectionGainDb(chime.preSection(0), 90.0, kBase), -3.01, 0.05);
    EXPECT_NEAR(sectionGainDb(chime.preSection(1), 2000.0, kBase), 5.0, 1e-6);
}

TEST(AmpLane, BrutalRowKeepsWhatItsTableLeavesAlone)
{
    AmpLane chime(1);
    chime.setVariant(2); // before prepare: the row is built, nothing designed
    EXPECT_EQ(chime.preSectionCount(), 0);
    // prepare designs the sections for the character chosen earlier, so setVariant and prepare may
    // come in either order.
    chime.prepare(kBase, kRate);
    EXPECT_EQ(chime.preSectionCount(), 3);
    EXPECT_EQ(chime.model().activeRow().presenceDb, 0.0);
    EXPECT_EQ(chime.model().activeRow().resonanceDb, 1.0);
    EXPECT_EQ(chime.model().activeRow().treble, 0.75);

    for (int type : { 2, 3 })
    {
        AmpLane lane(type);
        lane.setVariant(2);
        const auto& table = ampModelRow(type);
        const auto& own = lane.model().activeRow();
        const int last = table.stageCount - 1;
        EXPECT_TRUE(table.stages[static_cast<size_t>(last)].noInvert);
        // The non-inverting last stage keeps the table's low-pass, while stage 0 has its own
        // scaled by 0.6.
        EXPECT_EQ(own.stages[static_cast<size_t>(last)].lowPassHz, table.stages[static_cast<size_t>(last)].lowPassHz);
        EXPECT_NEAR(own.stages[0].lowPassHz, 0.6 * table.stages[0].lowPassHz, 1e-9);
    }
}

TEST(AmpLane, GentleRowAddsStageGainFromTheSecondStageOnly)
{
    AmpLane lead(3);
    lead.setVariant(0);
    const auto& table = ampModelRow(3);
    const auto& own = lead.model().activeRow();
    EXPECT_EQ(own.stages[0].gainDb, table.stages[0].gainDb);
    EXPECT_NEAR(own.stages[1].gainDb, table.stages[1].gainDb + 2.4, 1e-12);
    EXPECT_NEAR(own.stages[0].bias, table.stages[0].bias + 0.81, 1e-12); // bias from stage 0 on
    EXPECT_EQ(own.stages[0].asinhKneeNeg, 6.2);
    EXPECT_EQ(own.stages[3].asinhKneeNeg, 0.0); // the non-inverting stage is left alone
    EXPECT_EQ(own.stages[3].bias, table.stages[3].bias);
    EXPECT_EQ(own.powerAsinhKnee, 5.9);
}

TEST(AmpLane, GentleStackScalesDriveAndCorrectsLevel)
{
    AmpLane stack(2);
    stack.prepare(kBase, kRate);
    stack.setVariant(0);
    EXPECT_EQ(stack.driveScale(), 0.68);
    EXPECT_EQ(stack.variantDynamicsWeight(), 0.0);
    EXPECT_TRUE(stack.handlesVariant());
    // The curve is read at the scaled drive, 24 × 0.68 = 16.32 dB, but the −5.96 dB correction
    // belongs to the unscaled 24 dB.
    EXPECT_NEAR(stack.levelAtDrive(24.0), stack.model().levelAtDrive(16.32) - 5.96, 1e-9);
    // Between two correction entries the value is interpolated: at 30 dB it is the mean of −5.96
    // and −9.74, which is −7.85 dB.
    EXPECT_NEAR(stack.levelAtDrive(30.0), stack.model().levelAtDrive(20.4) + (-5.96 - 9.74) / 2.0, 1e-9);
    stack.setDrive(24.0);
    // The model adds 6 dB to the scaled drive: 16.32 + 6 = 22.32 dB, a gain of about 13.1.
    EXPECT_NEAR(stack.model().driveGain(), std::pow(10.0, (16.32 + 6.0) / 20.0), 1e-9);
    EXPECT_NEAR(stack.smallSignalGain(), stack.model().driveGain() * stack.model().gainAt1k(), 1e-12);
    // The level change ignores the gentle correction but follows the scaled drive.
    EXPECT_NEAR(stack.levelChange(24.0, 6.0),
                stack.model().levelAtDrive(16.32) - stack.model().levelAtDrive(22.32), 1e-9);

    stack.setVariant(2);
    // Brutal has a scale of 1 and no level correction, so the lane's level equals the model's
    // exactly.
    EXPECT_EQ(stack.driveScale(), 1.0);
    EXPECT_EQ(stack.variantDynamicsWeight(), 1.0);
    EXPECT_EQ(stack.levelAtDrive(24.0), stack.model().levelAtDrive(24.0));
}

TEST(AmpLane, LevelChangeExtendsTheCurveBeyondItsEnds)
{
    AmpLane clean(0);
    const auto& m = clean.model();
    // levelChange is the level before the move minus the level after. Below 0 dB the curve goes on
    // at one dB per dB, so −10 to 0 gives 10.
    EXPECT_NEAR(clean.levelChange(-10.0, 10.0), 10.0, 1e-9);
    // Past 48 dB the last segment's slope carries on, so the move from 60 to 66 dB changes as much
    // as the one from 42 to 48.
    EXPECT_NEAR(clean.levelChange(60.0, 6.0), m.levelAtDrive(42.0) - m.levelAtDrive(48.0), 1e-9);
    EXPECT_NEAR(clean.levelChange(12.0, 6.0), m.levelAtDrive(12.0) - m.levelAtDrive(18.0), 1e-9);
    EXPECT_EQ(clean.levelAtDriveFor(20.0, 3), clean.levelAtDrive(20.0));
    EXPECT_EQ(clean.maxDriveDb(), 48.0);
}

TEST(AmpLane, SameCharacterTwiceDoesNothingAndNormalRestoresTheTable)
{
    for (int type = 0; type < 4; ++type)
    {
        AmpLane once(type), twice(type);
        for (AmpLane* lane : { &once, &twice })
        {
            lane->prepare(kBase, kRate);
            lane->setDrive(20.0);
            lane->setVariant(2);
        }
        // One lane runs 300 samples in one go; the other stops halfway, is given the same
        // character again and continues. If the repeated call cleared or redesigned anything that
        // alters the sound, the outputs would differ.
        std::vector<double> a = run(once, 300, 0.4);
        std::vector<double> b = run(twice, 150, 0.4);
        twice.setVariant(2);
        std::vector<double> b2 = run(twice, 150, 0.4, 150);
        b.insert(b.end(), b2.begin(), b2.end());
        EXPECT_EQ(a, b) << type;

        twice.setVariant(0);
        twice.setVariant(1);
        // Compares addresses, not values: normal uses the shared table row itself, with no
        // modified copy left in use.
        EXPECT_EQ(&twice.model().activeRow(), &ampModelRow(type));
        AmpLane fresh(type);
        fresh.prepare(kBase, kRate);
        fresh.setDrive(20.0);
        twice.setDrive(20.0);
        // Clears what the earlier 300 samples left in the filters, so that only a leftover from
        // the brutal or gentle settings could still make this lane differ from the fresh one.
        twice.reset();
        EXPECT_EQ(run(twice, 200, 0.4), run(fresh, 200, 0.4)) << type;
    }
}

TEST(AmpLane, EveryTypeRunsAtEveryCharacter)
{
    for (int type = 0; type < 4; ++type)
        for (int character = 0; character < 3; ++character)
        {
            AmpLane lane(type);
            lane.setVariant(character);
            lane.prepare(kBase, kRate);
            EXPECT_TRUE(lane.handlesVariant());
            for (double drive : { 0.0, 24.0, 48.0 })
            {
                // The lane is not reset between drives, so each run starts from the state that the
                // previous drive left behind.
                lane.setDrive(drive);
                EXPECT_TRUE(std::isfinite(lane.levelAtDrive(drive)));
                // Turns the level compensation into a linear gain; the compensated peak must then
                // stay below 8, about 18 dB above full scale.
                const double gain = std::pow(10.0, lane.levelAtDrive(drive) / 20.0);
                double peak = 0.0, energy = 0.0;
                for (double y : run(lane, 2400, 0.5))
                {
                    ASSERT_TRUE(std::isfinite(y));
                    peak = std::max(peak, std::fabs(y));
                    energy += y * y;
                }
                EXPECT_GT(energy, 0.0);
                EXPECT_LT(peak * gain, 8.0) << type << " " << character << " " << drive;
                double x = 0.0;
                // Exercises the per-sample path, with i & 1 alternating the channels.
                for (int i = 0; i < 1000; ++i)
                    x = lane.processSample(i & 1, 0.3 * std::sin(i * 0.1)) + lane.postOversampled(0, 0.1);
                EXPECT_TRUE(std::isfinite(x));
            }
        }
}

TEST(AmpLane, NormalLevelCurveFollowsTheModel)
{
    // The level curves were measured on a signal other than this test tone, so this catches only
    // gross faults: the compensated level of the characterisation tone stays within 5 dB of 0.
    const double amplitudes[3] { 0.0630957344, 0.2511886432, 0.5011872336 };
    for (int type = 0; type < 4; ++type)
        for (double drive : { 0.0, 12.0, 24.0, 36.0, 48.0 })
        {
            double sum = 0.0;
            // The amplitudes are −24, −12 and −6 dB, and their three results are averaged before
            // the comparison.
            for (double a : amplitudes)
            {
                // A new lane for each amplitude keeps one level's filter state out of the next
                // measurement.
                AmpLane lane(type);
                lane.prepare(kBase, kBase);
                lane.setDrive(drive);
                double p = 0.0, s1 = 0.0, s2 = 0.0;
                for (int i = 0; i < 512; ++i)
                {
                    const double t = i + 0.5;
                    // A sine of 23 cycles in 512 samples that decays from about 1 to 0.01, so one
                    // burst sweeps 40 dB of input level.
                    const double ws = std::pow(10.0, -2.0 * t / 512.0) * std::sin(2.0 * kPi * 23.0 * t / 512.0);
                    p += ws * ws;
                    const double y = lane.processSample(0, a * ws);
                    s1 += y;
                    s2 += y * y;
                }
                // The variance is the mean square less the squared mean, so a constant offset in
                // the output does not count as level.
                const double v = s2 / 512.0 - (s1 / 512.0) * (s1 / 512.0);
                // Input power over output power, in the same sense as levelAtDrive: an output 6 dB
                // louder than its input gives −6.
                sum += 10.0 * std::log10(a * a * (p / 512.0) / v);
            }
            EXPECT_NEAR(sum / 3.0, AmpLane(type).levelAtDrive(drive), 5.0) << type << " " << drive;
        }
}

} // namespace
