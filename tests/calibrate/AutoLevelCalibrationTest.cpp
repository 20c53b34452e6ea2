// The calibrated auto-level tables at work on the check signal, programme-like noise the fit never
// saw (another seed, another shaping, other burst timing), at drives between the tables' points,
// heard level measured as the calibration measures it: auto level keeps the heard level at the
// input's, the chain keeps its own where its rows are fitted for that, and with auto level off the
// level rises as the distortion's natural rise.
#include "LevelMeasure.h"

#include "engine/LevelTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace levelmeasure;

namespace {

constexpr double kFittedBound = 2.0;    // dB, where a fitted row decides the level
constexpr double kReferenceBound = 3.0; // dB, where only reference rows decide it
constexpr int kDriveCount = static_cast<int>(std::size(kCheckDrives));

// What the reference rows of the tables (and BLOWN's own B, C and trim points) cover.
bool referenceB(int t, int c, double d)
{
    return (t == 1 && c == 1) || (t == 4 && c == 2) || (t == 9 && c == 2) || (t == 7 && c == 1) || (t == 7 && d < 12.0);
}
bool referenceC(int t, int c) { return (t == 0 && c == 0) || (t == 1 && c == 1) || t == 7; }
bool referenceOff(int t, int c)
{
    return (t == 0 && c == 0) || (t == 1 && c == 2) || (t == 7 && c == 2) || (t == 8 && c == 2) || (t == 14 && c == 2);
}

// The reference-row pairs that calibrate_levels --report lists as missing the reference bound on
// the check signal: BLOWN GENTLE, its own trim and C points about 7 dB loud at −9.5 dB.
const std::set<std::pair<int, int>> kListedMisses = { { 7, 0 } };

std::string name(int pair) { return std::string(kTypeNames[pair / 3]) + " " + kCharacterNames[pair % 3]; }

// The check drives from 0 dB on, 0 dB first: where the chain alone runs (a negative drive is the
// engine's trim) and where the rise with auto level off is counted from.
std::vector<double> chainDrives()
{
    std::vector<double> d { 0.0 };
    for (double x : kCheckDrives)
        if (x > 0.0)
            d.push_back(x);
    return d;
}

} // namespace

TEST(AutoLevelCalibration, KWeightingIsTheStandardsFilterAt48kHz)
{
    // The coefficients BS.1770 publishes for 48 kHz; its RLB numerator is 1, −2, 1 unnormalised.
    ravelstrike::EqBiquad shelf, rlb;
    kWeighting(48000.0, shelf, rlb);
    EXPECT_NEAR(shelf.b0, 1.53512485958697, 1e-12);
    EXPECT_NEAR(shelf.b1, -2.69169618940638, 1e-12);
    EXPECT_NEAR(shelf.b2, 1.19839281085285, 1e-12);
    EXPECT_NEAR(shelf.a1, -1.69065929318241, 1e-12);
    EXPECT_NEAR(shelf.a2, 0.73248077421585, 1e-12);
    EXPECT_NEAR(rlb.a1, -1.99004745483398, 1e-12);
    EXPECT_NEAR(rlb.a2, 0.99007225036621, 1e-12);
    EXPECT_NEAR(rlb.b1, -2.0 * rlb.b0, 1e-15);
    EXPECT_NEAR(rlb.b2, rlb.b0, 1e-15);
    EXPECT_NEAR(rlb.b0, 1.0, 0.01);
}

TEST(AutoLevelCalibration, AutoLevelKeepsTheHeardLevelAtTheInputLevel)
{
    std::vector<std::vector<double>> heard(kPairCount, std::vector<double>(kDriveCount));
    forEachOnThreads(kPairCount, defaultThreads(), [&](Meter& m, int i) {
        for (int k = 0; k < kDriveCount; ++k)
            heard[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)] =
                m.engine(checkSignal(), settingsFor(i / 3, i % 3, kCheckDrives[k], true)).db;
    });
    for (int i = 0; i < kPairCount; ++i)
    {
        const int t = i / 3, c = i % 3;
        double referenceWorst = 0.0;
        for (int k = 0; k < kDriveCount; ++k)
        {
            const double d = kCheckDrives[k], level = heard[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)];
            if (referenceB(t, c, d) && referenceC(t, c))
                referenceWorst = std::max(referenceWorst, std::fabs(level));
            else
                EXPECT_LT(std::fabs(level), kFittedBound) << name(i) << " at " << d << " dB";
        }
        // The listed misses do miss, and nothing else does: the list cannot grow silently.
        if (kListedMisses.count({ t, c }) != 0)
            EXPECT_GT(referenceWorst, kReferenceBound) << name(i);
        else
            EXPECT_LT(referenceWorst, kReferenceBound) << name(i);
    }
}

TEST(AutoLevelCalibration, ChainKeepsItsHeardLevelWhereItsRowsAreFittedForIt)
{
    // Where B and C are both fitted, B alone makes the chain level-neutral. Where C is a reference
    // row, B is fitted for the whole engine instead (the reference C row expects a chain that needs it).
    const std::vector<double> drives = chainDrives();
    std::vector<std::vector<double>> chain(kPairCount, std::vector<double>(drives.size()));
    forEachOnThreads(kPairCount, defaultThreads(), [&](Meter& m, int i) {
        if (referenceC(i / 3, i % 3))
            return;
        for (std::size_t k = 0; k < drives.size(); ++k)
            if (!referenceB(i / 3, i % 3, drives[k]))
                chain[static_cast<std::size_t>(i)][k] = m.chain(checkSignal(), settingsFor(i / 3, i % 3, drives[k], true)).db;
    });
    for (int i = 0; i < kPairCount; ++i)
        for (std::size_t k = 0; k < drives.size(); ++k)
            EXPECT_LT(std::fabs(chain[static_cast<std::size_t>(i)][k]), kFittedBound) << name(i) << " at " << drives[k] << " dB";
}

TEST(AutoLevelCalibration, WithAutoLevelOffTheLevelRisesAsTheNaturalRise)
{
    // Only fitted OFF rows: the reference ones are the tables' own word on the rise. Compared where
    // neither the engine's output soft clip nor the OFF ceiling holds the level, and not for BLOWN
    // below 12 dB, whose own B points swing the chain's clip faster than OFF's 6 dB points follow.
    double ceiling = 0.0;
    for (const auto& type : ravelstrike::leveltables::kTableOff)
        for (const auto& row : type)
            ceiling = std::max(ceiling, *std::max_element(std::begin(row), std::end(row)));
    const std::vector<double> drives = chainDrives();
    struct Rise
    {
        std::vector<double> off, natural;
        std::vector<float> peak;
    };
    std::vector<Rise> rises(kPairCount);
    forEachOnThreads(kPairCount, defaultThreads(), [&](Meter& m, int i) {
        if (referenceOff(i / 3, i % 3))
            return;
        Rise& r = rises[static_cast<std::size_t>(i)];
        for (double d : drives)
        {
            double natural = 0.0;
            m.chain(checkSignal(), settingsFor(i / 3, i % 3, d, true), nullptr, &natural);
            const Level off = m.engine(checkSignal(), settingsFor(i / 3, i % 3, d, false));
            r.off.push_back(off.db);
            r.natural.push_back(natural);
            r.peak.push_back(off.peak);
        }
    });
    int compared = 0;
    for (int i = 0; i < kPairCount; ++i)
    {
        const Rise& r = rises[static_cast<std::size_t>(i)];
        for (std::size_t k = 1; k < r.off.size(); ++k)
        {
            const double d = drives[k];
            if (r.peak[k] >= kOutputClipPeak || offAtCeiling(i / 3, i % 3, d, ceiling) || (i / 3 == kBlown && d < 12.0))
                continue;
            EXPECT_NEAR(r.off[k] - r.off[0], r.natural[k] - r.natural[0], kFittedBound) << name(i) << " at " << d << " dB";
            ++compared;
        }
    }
    EXPECT_GT(compared, 300); // most drives stay inside the clip and under the ceiling
}
