// The five library stages: their curves, filters, and the level tables they characterise to.
#include "stages/LibraryStages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace kerv::vesk;

namespace {
constexpr double kPi = 3.14159265358979323846;
}

// The text is compared, not the pointer. Each temporary lives until the end of its own check,
// which is as long as the returned name is used.
TEST(LibraryStages, NamesAreTheStageLibrarys)
{
    EXPECT_STREQ(TubeStage().name(), "Vesk Tube");
    EXPECT_STREQ(TapeStage().name(), "Vesk Tape");
    EXPECT_STREQ(FoldStage().name(), "Wavefold");
    EXPECT_STREQ(FuzzStage().name(), "Hard Fuzz");
    EXPECT_STREQ(CrushStage().name(), "Crush");
}

// The expected values follow from the curves' shapes. Fuzz clips at ±1 moved down by 0.36, hence
// 0.64 and −1.36 with rest at 0. Crush rounds to sevenths: 0.05·7 = 0.35 goes to 0 and 0.15·7 =
// 1.05 goes to 1/7. Tape is x/sqrt(1 + x²), and fold follows a sine, back at 0 for an input of pi.
TEST(LibraryStages, CurvesHitTheirDesignValues)
{
    TubeStage tube;
    FuzzStage fuzz;
    CrushStage crush;
    TapeStage tape;
    FoldStage fold;
    struct Case { const char* what; Stage& stage; double x; double expect; double tol; };
    const std::vector<Case> cases {
        { "tube rests at 0", tube, 0.0, 0.0, 1e-15 },
        { "tube top", tube, 10.0, 0.74829, 1e-5 },
        { "tube bottom, asymmetric", tube, -10.0, -1.50688, 1e-5 },
        { "fuzz rests at 0", fuzz, 0.0, 0.0, 1e-15 },
        { "fuzz top", fuzz, 1.0, 0.64, 1e-15 },
        { "fuzz bottom", fuzz, -1.0, -1.36, 1e-15 },
        { "crush rounds small input to 0", crush, 0.05, 0.0, 0.0 },
        { "crush top level", crush, 10.0, 1.0, 1e-15 },
        { "crush one step", crush, 0.15, 1.0 / 7.0, 1e-15 },
        { "tape", tape, 1.0, 1.0 / std::sqrt(2.0), 1e-15 },
        { "tape limit", tape, 1e6, 1.0, 1e-9 },
        { "fold turns over", fold, kPi / 2.0, 1.0, 1e-5 },
        { "fold folds back to 0", fold, kPi, 0.0, 1e-12 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR(c.stage.shape(c.x), c.expect, c.tol) << c.what;
}

// Counts runs of equal output over a rising input. A level that came back later would be counted
// twice, so 15 also shows that the curve never steps backwards. The levels are −7/7 to 7/7.
TEST(LibraryStages, CrushQuantisesToFifteenLevels)
{
    CrushStage crush;
    std::vector<double> levels;
    for (double x = -6.0; x <= 6.0; x += 0.001)
    {
        const double y = crush.shape(x);
        if (levels.empty() || y != levels.back())
            levels.push_back(y);
    }
    ASSERT_EQ(levels.size(), 15u);
    EXPECT_NEAR(levels.front(), -1.0, 1e-15);
    EXPECT_NEAR(levels.back(), 1.0, 1e-15);
}

// The hold rate is 6 kHz, so the period is the sample rate divided by 6000: 8 samples at 48 kHz.
// Feeding i + 1 makes every input distinct, so an output tells which sample was taken.
TEST(CrushStage, HoldsEachSampleForTheRatesPeriod)
{
    CrushStage crush;
    crush.prepare(48000.0);
    std::vector<double> out;
    for (int i = 0; i < 32; ++i)
        out.push_back(crush.post(0, i + 1.0));
    // The first take after reset lasts 7 samples (the phase starts at 1 + step), then every taken
    // sample repeats for 8.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(out[static_cast<size_t>(i)], 1.0) << i;
    // Integer division makes the steps: i = 7 to 14 expect 8, and i = 15 to 22 expect 16.
    for (int i = 7; i < 32; ++i)
        EXPECT_EQ(out[static_cast<size_t>(i)], ((i - 7) / 8) * 8 + 8.0) << i;

    // At 6 kHz the period is a single sample, so nothing is held and the input passes through.
    crush.prepare(6000.0);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(crush.post(1, i * 0.5), i * 0.5);

    // At 44.1 kHz the hold alternates between 7 and 8 samples, 7.35 on average.
    crush.prepare(44100.0);
    // The inputs are all different and last starts at a value that is never fed, so each change of
    // output is one take. One second should hold 44100/7.35 = 6000 of them, give or take one for
    // the starting phase.
    int takes = 0;
    double last = -1.0;
    for (int i = 0; i < 44100; ++i)
    {
        const double y = crush.post(0, i);
        if (y != last)
            ++takes;
        last = y;
    }
    EXPECT_NEAR(takes, 6000, 1);
}

TEST(CrushStage, ResetTakesAFreshSampleAtOnceOnBothChannels)
{
    CrushStage crush;
    crush.prepare(48000.0);
    crush.post(0, 0.7);
    crush.post(1, 0.2);
    // Shows that 0.7 is being held; otherwise the fresh samples after reset() would prove nothing.
    EXPECT_EQ(crush.post(0, 0.1), 0.7);
    crush.reset();
    EXPECT_EQ(crush.post(0, 0.3), 0.3);
    EXPECT_EQ(crush.post(1, 0.4), 0.4);
    EXPECT_EQ(crush.post(3, 0.9), 0.4); // channel 3 shares channel 1's hold
}

TEST(TapeStage, LowPassCornerFollowsTheRate)
{
    // Gain of the one-pole at a frequency, from its settled sine response.
    auto gainDb = [](double rate, double f) {
        // A new stage for each measurement, so no filter state carries over from one frequency to
        // the next.
        TapeStage tape;
        tape.prepare(rate);
        tape.reset();
        double in = 0.0, out = 0.0;
        const int n = static_cast<int>(rate);
        for (int i = 0; i < n; ++i)
        {
            const double x = std::sin(2.0 * kPi * f * i / rate);
            const double y = tape.post(0, x);
            // Only the second half of the one-second run counts, when the start-up transient has
            // died away. Both sums cover the same samples, so their ratio needs no normalising.
            if (i > n / 2)
            {
                in += x * x;
                out += y * y;
            }
        }
        return 10.0 * std::log10(out / in);
    };
    EXPECT_GT(gainDb(48000.0, 200.0), -0.05);
    EXPECT_LT(gainDb(48000.0, 15000.0), gainDb(48000.0, 7000.0) - 3.0);
    // At 8 kHz the corner drops to 0.45·8000 = 3600 Hz, on both channels.
    TapeStage low;
    low.prepare(8000.0);
    // The one-pole coefficient is 1 − exp(−2·pi·fc/fs). With fc = 0.45·fs the exponent is −0.9·pi,
    // giving about 0.941.
    EXPECT_DOUBLE_EQ(low.coefficient[0], 1.0 - std::exp(-2.0 * kPi * 3600.0 / 8000.0));
    EXPECT_DOUBLE_EQ(low.coefficient[1], low.coefficient[0]);
}

TEST(TapeStage, PassesUnchangedBeforePrepareAndFlushesTinyOutput)
{
    TapeStage tape;
    // Before prepare() the filter is transparent, but it already stores its state, which the
    // checks below rely on.
    EXPECT_EQ(tape.post(0, 0.25), 0.25);
    tape.prepare(48000.0);
    EXPECT_EQ(tape.state[0], 0.25); // prepare keeps the states; reset clears them
    tape.reset();
    EXPECT_EQ(tape.state[0], 0.0);
    // Both the output and the stored state must become exactly 0, so that a fading signal doesn't
    // leave the filter running on ever smaller values.
    EXPECT_EQ(tape.post(0, 1e-26), 0.0);
    EXPECT_EQ(tape.state[0], 0.0);
}

TEST(LibraryStages, CharacteriseToTheirSlopesAndSaturation)
{
    // The unique_ptr makes a Case movable but not copyable, so the cases are pushed one at a time
    // instead of coming from an initializer list.
    struct Case { const char* what; std::unique_ptr<Stage> stage; double smallSignalGain; double tol; };
    std::vector<Case> cases;
    // The order is fixed: the last loop picks tube, tape and fuzz by the indices 0, 1 and 3.
    cases.push_back({ "tube", std::make_unique<TubeStage>(), 1.0, 0.02 });
    cases.push_back({ "tape", std::make_unique<TapeStage>(), 1.0, 1e-6 });
    cases.push_back({ "fold", std::make_unique<FoldStage>(), 1.0, 1e-6 });
    cases.push_back({ "fuzz", std::make_unique<FuzzStage>(), 3.0, 1e-6 });
    // Crush rounds small inputs to 0 and so has no slope at the origin; the expected gain is
    // exactly 0.001 instead.
    cases.push_back({ "crush", std::make_unique<CrushStage>(), 0.001, 0.0 });
    for (auto& c : cases)
    {
        c.stage->prepare(48000.0);
        // Fills smallSignalGain and the levelCompensation table that the checks below read, so it
        // has to run first.
        c.stage->characteriseStage();
        EXPECT_NEAR(c.stage->smallSignalGain, c.smallSignalGain, c.tol) << c.what;
        for (int k = 0; k < Stage::kDriveCount; ++k)
        {
            EXPECT_LE(c.stage->levelCompensation[static_cast<size_t>(k)], 12.0) << c.what;
            // The lower bound widens from −48 to −96 for entries above 48.
            EXPECT_GE(c.stage->levelCompensation[static_cast<size_t>(k)], k <= 48 ? -48.0 : -96.0) << c.what;
        }
    }
    // Saturating curves hold their output level as the drive rises, so the compensation falls
    // steadily with drive; at drive 0 it undoes the curve's slope (fuzz: 3, about −9.5 dB).
    for (size_t i : { 0u, 1u, 3u })
    {
        const auto& table = cases[i].stage->levelCompensation;
        EXPECT_NEAR(table[0], cases[i].smallSignalGain == 3.0 ? -9.5 : 0.0, 1.0) << cases[i].what;
        // The 1e-9 lets neighbouring entries be equal where a curve barely changes, while a real
        // rise still fails.
        for (size_t k = 1; k <= 48; ++k)
            EXPECT_LE(table[k], table[k - 1] + 1e-9) << cases[i].what << " drive " << k;
        EXPECT_LT(table[48], table[0] - 15.0) << cases[i].what;
    }
}
