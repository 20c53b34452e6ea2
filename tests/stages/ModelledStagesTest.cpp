// The tabulated shape and the Saturn, Decap A and J-37 stages: table boundaries, section designs,
// the record blend, filters, holds, reset and the level tables.
#include "stages/DecapAStage.h"
#include "stages/J37Stage.h"
#include "stages/ModelData.h"
#include "stages/SaturnStage.h"
#include "stages/TabulatedShape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

using namespace kerv::vesk;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Magnitude in dB of a section at f Hz.
double sectionGainDb(const SaturnStage::Section& s, double f, double rate)
{
    // One sample of delay at f is a point on the unit circle, so the next line reads the transfer
    // function there directly, with a0 already normalised to 1. No signal is run and no settling
    // is needed.
    const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * f / rate);
    const std::complex<double> h = (s.b0 + s.b1 * z1 + s.b2 * z1 * z1) / (1.0 + s.a1 * z1 + s.a2 * z1 * z1);
    return 20.0 * std::log10(std::abs(h));
}

// The same seed gives the same sequence, so a test can replay a signal exactly and two seeds give
// different ones.
std::vector<double> noise(int n, unsigned seed)
{
    std::vector<double> out(static_cast<size_t>(n));
    unsigned state = seed;
    for (double& v : out)
    {
        // Unsigned arithmetic wraps by definition, so the recurrence needs no mask.
        state = state * 1664525u + 1013904223u;
        // Dropping the low 8 bits leaves 24, that is 0 to 16777215. Divided by 2^24 this is in [0,
        // 1), so v lies in [-1, 1).
        v = (static_cast<double>(state >> 8) / 16777216.0 - 0.5) * 2.0;
    }
    return out;
}

// Runs pre → shape → post over a signal on one channel.
std::vector<double> run(Stage& stage, int channel, const std::vector<double>& in)
{
    // The stage must be prepared first. Its filter state is neither cleared before nor after, so a
    // second call continues where the first one stopped unless the caller resets.
    std::vector<double> out;
    out.reserve(in.size());
    for (double x : in)
        out.push_back(stage.post(channel, stage.shape(stage.pre(channel, x))));
    return out;
}

// Each call builds new stages that are not yet prepared, so no state passes from one test to the
// next. A stage added here also needs a branch in RePrepareReusesTheTables.
std::vector<std::unique_ptr<Stage>> modelledStages()
{
    std::vector<std::unique_ptr<Stage>> stages;
    for (int mode = 0; mode < SaturnStage::kModeCount; ++mode)
        stages.push_back(std::make_unique<SaturnStage>(mode));
    stages.push_back(std::make_unique<DecapAStage>());
    stages.push_back(std::make_unique<J37Stage>());
    return stages;
}

} // namespace

TEST(TabulatedShape, UsesFineTableInsideFourCoarseOutsideAndExtrapolatesBeyond64)
{
    TabulatedShape shape;
    // x·|x| is odd and curved away from 0, so a wrong sign, a wrong table and an interpolation
    // error all give different numbers.
    shape.fill([](double x) { return x * std::fabs(x); });
    // 4097 points over ±4 are 1/512 apart, and 2561 points over ±64 are 0.05 apart.
    ASSERT_EQ(shape.fineTable.size(), 4097u);
    ASSERT_EQ(shape.coarseTable.size(), 2561u);
    // Mark the fine table so that a lookup shows which table answered.
    for (double& v : shape.fineTable)
        v += 1000.0;
    // The offset survives interpolation because every fine point carries it: 3.9 reads about
    // 1015.21, where the coarse table would give about 15.21.
    EXPECT_NEAR(shape(3.9), 1000.0 + 3.9 * 3.9, 1e-4);
    EXPECT_NEAR(shape(-3.9), 1000.0 - 3.9 * 3.9, 1e-4);
    // Exactly ±4 already belongs to the coarse table. From the marked fine table the answer would
    // be 1016, not 16.
    EXPECT_EQ(shape(4.0), 16.0);
    EXPECT_EQ(shape(-4.0), -16.0);
    EXPECT_EQ(shape(-64.0), shape.coarseTable[0]);
    EXPECT_EQ(shape.coarseTable[0], -4096.0);
    // The outer slope is that of the last coarse interval: (4096 - 4089.6025) / 0.05 = 127.95.
    EXPECT_DOUBLE_EQ(shape.slopeAbove, (4096.0 - 63.95 * 63.95) / 0.05);
    // Past the table the shape is a straight line, not the filled function: 70 gives 4096 + 6 ·
    // 127.95 = 4863.7, while 70² is 4900.
    EXPECT_DOUBLE_EQ(shape(70.0), 4096.0 + 6.0 * shape.slopeAbove);
    EXPECT_DOUBLE_EQ(shape(-70.0), -4096.0 - 6.0 * shape.slopeBelow);
    // 10.025 lies midway between the points 10.00 and 10.05. A straight line between them gives
    // 100.50125 against the true 100.500625, well inside the tolerance.
    EXPECT_NEAR(shape(10.025), 10.025 * 10.025, 1e-2); // coarse interpolation
    // Ordered comparisons with NaN are false, so a range check alone may not catch it. It has to
    // come out as NaN and not be turned into a table index.
    EXPECT_TRUE(std::isnan(shape(std::nan(""))));

    // Taken before the refill, because equal data pointers afterwards show that the vectors kept
    // their storage.
    const double* fine = shape.fineTable.data();
    const double* coarse = shape.coarseTable.data();
    shape.fill([](double x) { return x; });
    EXPECT_EQ(shape.fineTable.data(), fine) << "a refill must reuse the tables";
    EXPECT_EQ(shape.coarseTable.data(), coarse);
}

TEST(SaturnSectionDesign, ClampsFrequencyAndMeetsItsGains)
{
    constexpr double rate = 48000.0;
    // Exact comparison works here because a clamped argument and the limit itself go through the
    // same arithmetic.
    const auto same = [](const SaturnStage::Section& a, const SaturnStage::Section& b) {
        return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
    };
    // The upper frequency limit is 0.49 of the rate: 0.49 · 48000 = 23520 Hz.
    EXPECT_TRUE(same(SaturnStage::designSection(3, 30000.0, 0.0, 0.7, rate), SaturnStage::designSection(3, 23520.0, 0.0, 0.7, rate)));
    // The lower limit is 1 Hz, so a frequency of 0 still gives a usable section.
    EXPECT_TRUE(same(SaturnStage::designSection(6, 0.0, 3.0, 0.7, rate), SaturnStage::designSection(6, 1.0, 3.0, 0.7, rate)));
    // A type outside the known ones is designed as type 3, the second-order low-pass.
    EXPECT_TRUE(same(SaturnStage::designSection(9, 1000.0, 0.0, 0.7, rate), SaturnStage::designSection(3, 1000.0, 0.0, 0.7, rate)));

    // f, db and q go into the design; probe is the frequency at which the finished section is
    // measured.
    struct Case { int type; double f, db, q, probe, expectDb, tolerance; };
    // The stop-band figures follow from the slopes. One pole at 1/20 of its corner gives
    // 20·log10(0.05) = -26 dB, and two poles at 1/50 give 40·log10(0.02) = -68 dB. A Q of 0.7071
    // puts the corner itself at 20·log10(0.7071) = -3.01 dB.
    const Case cases[] {
        { 0, 100.0, 0.0, 0.7, 5.0, -26.0, 0.5 },      // one-pole high-pass: −26 dB a factor 20 below
        { 0, 100.0, 0.0, 0.7, 10000.0, 0.0, 0.01 },
        { 1, 100.0, 0.0, 0.7, 100.0, -3.01, 0.05 },   // one-pole low-pass: −3 dB at the corner
        { 1, 100.0, 0.0, 0.7, 1.0, 0.0, 0.01 },
        { 2, 1000.0, 0.0, 0.7071, 1000.0, -3.01, 0.05 },
        { 2, 1000.0, 0.0, 0.7071, 20.0, -68.0, 1.0 },
        { 3, 1000.0, 0.0, 0.7071, 1000.0, -3.01, 0.05 },
        { 3, 1000.0, 0.0, 0.7071, 10.0, 0.0, 0.01 },
        { 4, 200.0, 6.0, 1.0, 2.0, 6.0, 0.05 },       // low shelf: full gain far below
        { 4, 200.0, 6.0, 1.0, 15000.0, 0.0, 0.05 },
        { 5, 5000.0, -4.0, 1.0, 23900.0, -4.0, 0.1 }, // high shelf: full gain near Nyquist
        { 5, 5000.0, -4.0, 1.0, 20.0, 0.0, 0.05 },
        { 6, 1000.0, 5.0, 2.0, 1000.0, 5.0, 1e-9 },   // peak: its gain at the centre
        { 6, 1000.0, 5.0, 2.0, 20.0, 0.0, 0.05 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " probe " << c.probe);
        const SaturnStage::Section s = SaturnStage::designSection(c.type, c.f, c.db, c.q, rate);
        EXPECT_NEAR(sectionGainDb(s, c.probe, rate), c.expectDb, c.tolerance);
    }
}

TEST(SaturnStage, NamesAndClampedModes)
{
    const char* names[] { "Saturn Warm Tape", "Saturn Warm Tube", "Saturn Clean Tube", "Saturn Gentle Sat" };
    for (int mode = 0; mode < 4; ++mode)
        EXPECT_STREQ(SaturnStage(mode).name(), names[mode]);
    // Modes are clamped to 0..3 in the constructor, which keeps the index into the model table
    // valid.
    EXPECT_EQ(SaturnStage(-2).mode, 0);
    EXPECT_EQ(SaturnStage(9).mode, 3);
    // Before prepare the stage has no active sections, and its first section has a b0 of 1, so it
    // has no filtering to apply.
    const SaturnStage fresh(1);
    EXPECT_EQ(fresh.preCount, 0);
    EXPECT_EQ(fresh.postCount, 0);
    EXPECT_EQ(fresh.preSections[0].b0, 1.0);
    EXPECT_EQ(fresh.sampleRate, 48000.0);
    EXPECT_EQ(fresh.smallSignalGain, 1.0);
}

TEST(SaturnStage, BlendsTheTwoRecordsAroundTheDrivePosition)
{
    struct Case { int mode, lower, upper; double t; };
    // t is the weight of the upper record: mode 1 mixes about 0.76 of record 0 with 0.24 of record
    // 1. Modes 0 and 3 have t = 0 and use a single record.
    const Case cases[] { { 0, 1, 1, 0.0 }, { 1, 0, 1, 0.07 / 0.29 }, { 2, 1, 2, 0.04 / 0.06 }, { 3, 0, 0, 0.0 } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        SaturnStage stage(c.mode);
        stage.prepare(48000.0);
        const modeldata::SaturnModel& model = modeldata::kSaturnModels[c.mode];
        const modeldata::SaturnCurveRecord& lo = model.records[c.lower];
        const modeldata::SaturnCurveRecord& hi = model.records[c.upper];
        // The gains are blended in dB and converted afterwards. Halfway between 0 and 6 dB is
        // therefore 3 dB, a factor of 1.41, not the mean factor of 1.5.
        const double gi = std::pow(10.0, ((1 - c.t) * lo.inputGainDb + c.t * hi.inputGainDb) / 20.0);
        const double go = std::pow(10.0, ((1 - c.t) * lo.outputGainDb + c.t * hi.outputGainDb) / 20.0);
        // The inputs fall in both tables and stop just short of 64, beyond which the shape runs on
        // in a straight line and no longer follows the curve.
        for (double x : { -40.0, -3.5, -1.0, -0.25, -0.03, 0.0, 0.01, 0.2, 0.75, 2.0, 3.99, 12.3, 63.9 })
        {
            // Both records are read at the same v, scaled by the blended input gain; only their
            // outputs are mixed, and the output gain comes last.
            const double v = x * gi * 0.25;
            const double expected = ((1 - c.t) * modeldata::saturnCurve(model, lo, v) + c.t * modeldata::saturnCurve(model, hi, v)) * go;
            // Table points are exact; between them the tables interpolate a smooth curve.
            EXPECT_NEAR(stage.shape(x), expected, 2e-4 * go) << x;
        }
    }
}

TEST(SaturnStage, GentleModeHasNoFiltersAndOthersTheirSectionCounts)
{
    const int pre[] { 4, 7, 2, 0 }, post[] { 8, 6, 4, 0 };
    for (int mode = 0; mode < 4; ++mode)
    {
        SaturnStage stage(mode);
        stage.prepare(44100.0);
        EXPECT_EQ(stage.preCount, pre[mode]);
        EXPECT_EQ(stage.postCount, post[mode]);
    }
    SaturnStage gentle(3);
    gentle.prepare(48000.0);
    for (double x : noise(64, 7))
    {
        // With no sections the samples must pass bit for bit, so the comparison is exact.
        EXPECT_EQ(gentle.pre(0, x), x);
        EXPECT_EQ(gentle.post(1, x), x);
    }
}

TEST(SaturnStage, CleanTubePostFilterRemovesTheCurveOffset)
{
    SaturnStage stage(2);
    stage.prepare(48000.0);
    const int n = 48000;
    double shapedMean = 0.0, outMean = 0.0;
    for (int i = 0; i < n; ++i)
    {
        // 220 Hz makes 110 whole cycles in the measured half second, so the sine averages to zero
        // and any mean left over is a true offset.
        const double x = 0.5 * std::sin(2.0 * kPi * 220.0 * i / 48000.0);
        const double shaped = stage.shape(stage.pre(0, x));
        const double y = stage.post(0, shaped);
        // The first half second is left out so that the start-up transient of the filters does not
        // count as offset.
        if (i >= n / 2)
        {
            shapedMean += shaped / (n / 2);
            outMean += y / (n / 2);
        }
    }
    // The shaped signal must have a clear offset, or the small output mean below would prove
    // nothing about the post filter.
    EXPECT_GT(std::fabs(shapedMean), 0.1);
    EXPECT_LT(std::fabs(outMean), 1e-3);
}

TEST(ModelledStages, ResetClearsStateAndChannelsAreIndependent)
{
    const std::vector<double> signal = noise(2000, 3);
    for (auto& stage : modelledStages())
    {
        SCOPED_TRACE(stage->name());
        stage->prepare(48000.0);
        // A newly prepared stage gives the reference; what follows the reset must equal it
        // exactly.
        const std::vector<double> first = run(*stage, 0, signal);
        stage->reset();
        run(*stage, 1, noise(500, 11));           // the other channel leaves channel 0 alone
        EXPECT_EQ(run(*stage, 2, signal), first); // channel 2 is channel 0
        for (double y : first)
            ASSERT_TRUE(std::isfinite(y));
    }
}

TEST(ModelledStages, RePrepareReusesTheTables)
{
    for (auto& stage : modelledStages())
    {
        SCOPED_TRACE(stage->name());
        stage->prepare(48000.0);
        const TabulatedShape* table = nullptr;
        // The table is a member of each concrete class and cannot be reached through Stage, hence
        // the casts.
        if (auto* s = dynamic_cast<SaturnStage*>(stage.get()))
            table = &s->curve;
        else if (auto* d = dynamic_cast<DecapAStage*>(stage.get()))
            table = &d->curve;
        else if (auto* j = dynamic_cast<J37Stage*>(stage.get()))
            table = &j->curve;
        // Stops here if no branch matched, before the null pointer is used.
        ASSERT_NE(table, nullptr);
        const double* fine = table->fineTable.data();
        const double* coarse = table->coarseTable.data();
        const double before = stage->shape(0.7);
        stage->prepare(48000.0);
        EXPECT_EQ(table->fineTable.data(), fine);
        EXPECT_EQ(table->coarseTable.data(), coarse);
        EXPECT_EQ(stage->shape(0.7), before);
    }
}

TEST(ModelledStages, CarryTheirLevelTablesOnceCharacterised)
{
    for (auto& stage : modelledStages())
    {
        SCOPED_TRACE(stage->name());
        stage->prepare(48000.0);
        // Characterising comes after prepare, so that it measures the stage with its curve and
        // filters in place.
        stage->characteriseStage();
        stage->setSmallSignalMode(true);
        EXPECT_GT(stage->smallSignalGain, 0.01);
        for (int k = 0; k < Stage::kDriveCount; ++k)
        {
            ASSERT_TRUE(std::isfinite(stage->levelCompensation[static_cast<size_t>(k)]));
            ASSERT_LE(stage->levelCompensation[static_cast<size_t>(k)], 12.0);
        }
        // A saturating curve needs ever more compensation down as the drive rises.
        EXPECT_LT(stage->levelCompensation[48], stage->levelCompensation[0] - 20.0);
    }
}

TEST(DecapAStage, CentredCurveAndElevenMillisecondBlocker)
{
    DecapAStage stage;
    EXPECT_STREQ(stage.name(), "Decap A (his .16)");
    EXPECT_EQ(stage.blockerCoefficient, 0.0);
    stage.prepare(48000.0);
    // One time constant is 0.011 · 48000 = 528 samples.
    EXPECT_DOUBLE_EQ(stage.blockerCoefficient, std::exp(-1.0 / (0.011 * 48000.0)));
    EXPECT_EQ(stage.shape(0.0), 0.0);
    EXPECT_NEAR(stage.bias, 2.28e-19, 1e-20);
    // The curve levels off at different heights on the two sides, and inputs of ±100 lie beyond
    // the ±64 of the tables.
    EXPECT_NEAR(stage.shape(100.0), 0.5731269497237431, 1e-9);
    EXPECT_NEAR(stage.shape(-100.0), -0.7071705827116306, 1e-9);
    // The sweep crosses ±4, where the fine and coarse tables meet, so a downward step at the joint
    // would fail here.
    for (double x = -20.0; x < 20.0; x += 0.01)
        ASSERT_LE(stage.shape(x), stage.shape(x + 0.01)) << x;
    EXPECT_EQ(stage.pre(0, 0.3), 0.3);

    // DC decays with the 11 ms time constant: e^-1 after 528 samples.
    double y = 0.0;
    // Sample 0 is the moment of the step, so the loop includes 528 to end exactly one time
    // constant later.
    for (int i = 0; i <= 528; ++i)
        y = stage.post(0, 1.0);
    EXPECT_NEAR(y, std::exp(-1.0), 2e-3);
    // About 380 time constants bring the decay to roughly 1e-165, which a double can still hold.
    // An exact zero must therefore come from the flush and not from underflow.
    for (int i = 0; i < 200000; ++i)
        y = stage.post(0, 1.0);
    EXPECT_EQ(y, 0.0) << "tiny results are flushed to zero";
}

TEST(J37Stage, DeEmphasisInvertsEmphasisAndTheCurveHoldsBeyondItsExtremes)
{
    J37Stage stage;
    EXPECT_STREQ(stage.name(), "J-37 (Dirtiest 7.5)");
    stage.prepare(48000.0);
    // The shape is left out, so only the two filters act, and both use the state of channel 1.
    for (double x : noise(4000, 5))
        ASSERT_NEAR(stage.post(1, stage.pre(1, x)), x, 1e-9);

    // Unity at DC, a treble rise of about 2.4 + 5.4 + 5.4 dB.
    stage.reset();
    double y = 0.0;
    for (int i = 0; i < 20000; ++i)
        y = stage.pre(0, 1.0);
    EXPECT_NEAR(y, 1.0, 1e-6);
    stage.reset();
    double peak = 0.0;
    // Alternating ±1 is the highest frequency the rate can carry, 24 kHz, at amplitude 1. The peak
    // thus reads the treble gain directly.
    for (int i = 0; i < 4000; ++i)
        peak = std::max(peak, std::fabs(stage.pre(0, (i % 2) ? 1.0 : -1.0)));
    EXPECT_GT(20.0 * std::log10(peak), 10.0);

    // The limits are inputs, not outputs: the positions of the curve's extremes, past which shape
    // returns a constant.
    EXPECT_NEAR(stage.upperLimit, 14.08, 0.02);
    EXPECT_NEAR(stage.lowerLimit, -13.455, 0.02);
    EXPECT_EQ(stage.shape(0.0), 0.0);
    const double top = stage.shape(20.0), bottom = stage.shape(-20.0);
    // The shape has the bias taken off so that it rests at 0; adding it back gives the height of
    // the uncentred curve.
    EXPECT_NEAR(top + stage.bias, 1.2646, 2e-3);
    EXPECT_NEAR(bottom + stage.bias, -0.4438, 2e-3);
    // The values cover the coarse table, its end at 64 and the region beyond. Straight-line
    // extrapolation would drift there, so exact equality shows that the hold takes over.
    for (double x : { 14.5, 20.0, 40.0, 63.0, 64.0, 100.0 })
        EXPECT_EQ(stage.shape(x), top) << x;
    for (double x : { -14.0, -20.0, -63.0, -64.0, -100.0 })
        EXPECT_EQ(stage.shape(x), bottom) << x;
    // Below its extremes the curve still rises.
    EXPECT_LT(stage.shape(5.0), top);
    EXPECT_GT(stage.shape(-5.0), bottom);
}
