// Lane level correction, auto-level gain and their tables: the reference rows, the telling points
// and the interpolation between them; and the generated table file against its generator.
#include "engine/LevelCorrection.h"
#include "engine/LevelTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

using namespace ravelstrike;

namespace {

// Checks the level tables and the functions that read them, from the stored numbers up to the
// final gain in dB. The reference rows are keyed by type and character like the tables: the table
// tests hold them to exact equality and require the other rows to differ from them. The correction
// tests then rebuild expected results from these rows and literal terms, so a change to a table, a
// breakpoint or the interpolation shows up as a number. Settings built here keep their defaults
// apart from three fields, so auto level is on until a test turns it off.
EngineSettings settingsFor(int type, int character, float drive)
{
    EngineSettings s;
    s.type = type;
    s.character = character;
    s.drive = drive;
    return s;
}

// One expected table row. The length of values decides how many entries are compared, so it has to
// fit the width of its table: 6 for B, 17 for C, 9 for OFF.
struct ReferenceRow
{
    int type, character;
    std::vector<double> values;
};

std::vector<ReferenceRow> referenceB()
{
    return {
        { 1, 1, { 2.9009, 2.8202, 3.2167, 4.2706, 5.118, 6.978 } },
        { 4, 2, { -0.1467, 1.7854, 7.218, 9.083, 10.6709, 12.0164 } },
        { 9, 2, { -9.5707, -6.1235, -0.4774, 1.4884, 2.6732, 5.3203 } },
        { 7, 1, { -0.6119, -2.4454, 0.3438, 3.0005, 4.6577, 7.5253 } },
    };
}

std::vector<ReferenceRow> referenceC()
{
    return {
        { 0, 0, { 0.11, 0.11, 0.1, 0.1, 0.09, 0.08, 0.07, 0.06, 0.03, -0.52, -1.19, -2.18, -2.98, -4.01, -4.84, -5.43, -6.71 } },
        { 1, 1, { -3.82, -3.82, -3.82, -3.82, -3.81, -3.72, -3.25, -1.2, 1.47, 0.98, 0.56, -0.2, -0.6, -1.37, -1.48, -1.78, -2.65 } },
    };
}

// The first entry belongs to drive 0, where nothing has risen yet, hence the 0.0 in each row. The
// 30.91 that ends the type 7 row is the largest value here and serves as the limit for the whole
// OFF table.
std::vector<ReferenceRow> referenceOff()
{
    return {
        { 0, 0, { 0.0, 5.97, 11.71, 16.63, 20.64, 23.7, 25.45, 26.1, 26.04 } },
        { 1, 2, { 0.0, 1.66, 3.21, 4.44, 5.48, 6.12, 6.68, 7.1, 6.96 } },
        { 7, 2, { 0.0, -1.24, 18.23, 21.82, 25.87, 28.78, 29.83, 30.62, 30.91 } },
        { 8, 2, { 0.0, 2.5, 3.96, 5.47, 5.86, 4.61, 2.75, 1.98, -0.01 } },
        { 14, 2, { 0.0, 5.1, 10.2, 12.1, 14.0, 14.0, 14.0, 12.7, 11.4 } },
    };
}

} // namespace

TEST(LevelTables, EveryReferenceRowIsKeptExactly)
{
    const std::vector<ReferenceRow> b = referenceB(), c = referenceC(), off = referenceOff();
    // Compared without a tolerance: the table must hold the same literals, not values that were
    // rounded or recomputed on the way.
    for (const auto& r : b)
        for (size_t i = 0; i < r.values.size(); ++i)
            EXPECT_EQ(leveltables::kTableB[r.type][r.character][i], r.values[i]) << r.type << " " << i;
    for (const auto& r : c)
        for (size_t i = 0; i < r.values.size(); ++i)
            EXPECT_EQ(leveltables::kTableC[r.type][r.character][i], r.values[i]) << r.type << " " << i;
    for (const auto& r : off)
        for (size_t i = 0; i < r.values.size(); ++i)
            EXPECT_EQ(leveltables::kTableOff[r.type][r.character][i], r.values[i]) << r.type << " " << i;
}

TEST(LevelTables, NoRowIsLeftAtAPlaceholderAndOffStartsAtZero)
{
    // A row that is not a reference row is measured: it copies no reference row of its table, is
    // not all zeros and is finite.
    const auto check = [](const double* row, int width, const std::vector<ReferenceRow>& reference, const char* table, int t, int c) {
        // A reference row leaves here, since it would match itself in the copy check below; its
        // values are already held by the previous test.
        for (const ReferenceRow& g : reference)
        {
            if (g.type == t && g.character == c)
                return;
        }
        bool allZero = true;
        for (int i = 0; i < width; ++i)
        {
            EXPECT_TRUE(std::isfinite(row[i])) << table << " " << t << " " << c;
            allZero = allZero && (row[i] == 0.0);
        }
        EXPECT_FALSE(allZero) << table << " " << t << " " << c;
        // std::equal takes its length from the reference row and reads that many entries from the
        // table row, so a reference row must not be longer than width.
        for (const ReferenceRow& g : reference)
            EXPECT_FALSE(std::equal(g.values.begin(), g.values.end(), row)) << table << " " << t << " " << c;
    };
    for (int t = 0; t < 19; ++t)
        for (int c = 0; c < 3; ++c)
        {
            check(leveltables::kTableB[t][c], 6, referenceB(), "B", t, c);
            check(leveltables::kTableC[t][c], 17, referenceC(), "C", t, c);
            check(leveltables::kTableOff[t][c], 9, referenceOff(), "OFF", t, c);
            // Stands outside the lambda so that it covers the reference rows too, which check
            // skips.
            EXPECT_EQ(leveltables::kTableOff[t][c][0], 0.0);
        }
}

TEST(LevelTables, NoOffValueExceedsTheLargestReferenceValue)
{
    // Past the largest reference rise the engine's output soft clip holds the level anyway: a
    // larger OFF value would only add distortion.
    double largest = 0.0;
    for (const ReferenceRow& r : referenceOff())
        largest = std::max(largest, *std::max_element(r.values.begin(), r.values.end()));
    // Pins the limit itself, so that an edited reference row cannot quietly raise what the loop
    // below accepts.
    EXPECT_EQ(largest, 30.91);
    for (int t = 0; t < 19; ++t)
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 9; ++i)
                EXPECT_LE(leveltables::kTableOff[t][c][i], largest) << t << " " << c << " " << i;
}

TEST(LevelTables, GeneratedFileMatchesItsGenerator)
{
    // The root is whatever precedes the last "/tests/" in the path the compiler was given, so that
    // path must contain a directory in front of it.
    const std::string root = std::string(__FILE__).substr(0, std::string(__FILE__).rfind("/tests/"));
    const std::string command = "python3 " + root + "/tools/level_tables.py --stdout";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string generated;
    char buffer[4096];
    // fread returns 0 at the end of the output, which ends the loop; shorter reads are appended
    // with their real length.
    while (const size_t n = fread(buffer, 1, sizeof buffer, pipe))
        generated.append(buffer, n);
    // pclose waits for the script and returns its status. Asserting it first keeps a failed script
    // from being reported as a difference in the table file.
    ASSERT_EQ(pclose(pipe), 0);
    // Binary mode keeps line endings as stored, so the comparison is byte for byte.
    std::ifstream file(root + "/dsp/engine/generated/LevelTables.cpp", std::ios::binary);
    std::stringstream stored;
    stored << file.rdbuf();
    EXPECT_EQ(generated, stored.str());
}

TEST(LevelCorrection, CorrectionBOfBlownUsesItsOwnPointsBelowTwelveDb)
{
    // Exact equality works because a drive that falls on a point, or below the lowest one, returns
    // the stored value without interpolating.
    EXPECT_EQ(characterLevelCorrectionB(7, 0, -12.0), 4.8608);
    EXPECT_EQ(characterLevelCorrectionB(7, 2, -1.0), 8.0595);
    EXPECT_EQ(characterLevelCorrectionB(7, 1, -40.0), -0.6119);
    // Halfway between two of the type's own points: (0.7776 − 0.7935) / 2 = −0.00795.
    EXPECT_NEAR(characterLevelCorrectionB(7, 0, 7.5), (0.7776 - 0.7935) / 2.0, 1e-12);
    // From 12 dB on, the general row.
    EXPECT_DOUBLE_EQ(characterLevelCorrectionB(7, 1, 12.0), -2.4454);
    // Index 2 of a general row belongs to 24 dB and index 3 to 30 dB, so 27 dB gives their mean,
    // 1.67215.
    EXPECT_DOUBLE_EQ(characterLevelCorrectionB(7, 1, 27.0), (0.3438 + 3.0005) / 2.0);
    // Outside the points the end values hold; nothing is extrapolated, neither at 60 dB nor at −5
    // dB.
    EXPECT_DOUBLE_EQ(characterLevelCorrectionB(1, 1, 60.0), 6.978);
    EXPECT_DOUBLE_EQ(characterLevelCorrectionB(1, 1, -5.0), 2.9009);
}

TEST(LevelCorrection, LaneCorrectionCombinesItsTerms)
{
    // Expected sums are written out term by term, so a failure can be traced to one term. The
    // first case is 0.43 + 12/12 + 2.8202 = 4.2502. In the cases for type 9, cabAuto overrides
    // cab: the cabinet counts in full although cab is 0. Its term is not proportional to the
    // amount, with −0.11 at full, −0.24 at half and 0 at none.
    struct Case { int type, character; float drive; bool cabAuto; float cab; double expected; };
    const Case cases[] {
        // NORMAL: BASE + d/12 + B only.
        { 1, 1, 12.0f, true, 1.0f, 0.43 + 1.0 + 2.8202 },
        { 1, 1, 18.0f, true, 1.0f, 0.73 + 1.5 + (2.8202 + 3.2167) / 2.0 },
        // GENTLE WARM at 24 dB: A, BASE, d/12, the gentle offset, B.
        { 0, 0, 24.0f, true, 1.0f, 0.18 + 0.4 + 2.0 - 0.18 + leveltables::kTableB[0][0][2] },
        // BRUTAL CLEAN at 24 dB: no A; the amp row and the cabinet, at full, half and no amount.
        { 9, 2, 24.0f, true, 0.0f, 0.17 + 2.0 - 0.11 - 0.49 - 0.4774 },
        { 9, 2, 24.0f, false, 0.5f, 0.17 + 2.0 - 0.24 - 0.49 - 0.4774 },
        { 9, 2, 24.0f, false, 0.0f, 0.17 + 2.0 - 0.49 - 0.4774 },
        // FOLD has no A row; its BRUTAL offset is 0.
        { 4, 2, 48.0f, true, 1.0f, -2.11 + 4.0 + 12.0164 },
    };
    for (const Case& c : cases)
    {
        EngineSettings s = settingsFor(c.type, c.character, c.drive);
        s.cabAuto = c.cabAuto;
        s.cab = c.cab;
        EXPECT_NEAR(laneLevelCorrection(s), c.expected, 1e-9) << c.type << " " << c.character << " " << c.drive;
    }
}

// Correction A answers 0 for a type outside its range instead of clamping to the nearest row,
// while an unknown character falls through to the BRUTAL row.
TEST(LevelCorrection, CorrectionAIsZeroAtNormalForFoldAmpsAndOutOfRange)
{
    EXPECT_EQ(characterLevelCorrectionA(0, 1, 24.0), 0.0);
    EXPECT_EQ(characterLevelCorrectionA(4, 0, 24.0), 0.0);
    EXPECT_EQ(characterLevelCorrectionA(10, 2, 24.0), 0.0);
    EXPECT_EQ(characterLevelCorrectionA(19, 2, 24.0), 0.0);
    EXPECT_EQ(characterLevelCorrectionA(-1, 2, 24.0), 0.0);
    EXPECT_DOUBLE_EQ(characterLevelCorrectionA(18, 2, 48.0), 2.51);  // QUAKE BRUTAL
    EXPECT_DOUBLE_EQ(characterLevelCorrectionA(15, 0, 6.0), (0.27 + 0.2) / 2.0); // CHOKE GENTLE
    EXPECT_DOUBLE_EQ(characterLevelCorrectionA(6, 5, 0.0), 0.21); // any other character: BRUTAL
}

TEST(LevelCorrection, ResidualCAndTrimReadTheirBreakpoints)
{
    EXPECT_DOUBLE_EQ(characterLevelCorrectionC(0, 0, -30.0), 0.11);
    EXPECT_DOUBLE_EQ(characterLevelCorrectionC(0, 0, 60.0), -6.71);
    // 3 dB lies midway between the points holding 0.03 and −0.52, which gives −0.245.
    EXPECT_DOUBLE_EQ(characterLevelCorrectionC(0, 0, 3.0), (0.03 - 0.52) / 2.0);
    EXPECT_DOUBLE_EQ(characterLevelCorrectionC(7, 1, 0.0), -4.43);
    EXPECT_DOUBLE_EQ(characterLevelCorrectionC(7, 2, -9.0), (-0.39 + 0.61) / 2.0);
    // Unlike A, C clamps the type: −5 reads the row of type 0.
    EXPECT_DOUBLE_EQ(characterLevelCorrectionC(-5, 1, 0.0), characterLevelCorrectionC(0, 1, 0.0));

    EXPECT_DOUBLE_EQ(autoLevelTrim(7, 0, -12.0), 4.21);
    // −13.5 dB is midway between two trim points: (3.41 + 4.21) / 2 = 3.81.
    EXPECT_DOUBLE_EQ(autoLevelTrim(7, 0, -13.5), (3.41 + 4.21) / 2.0);
    // Most combinations tried here without a trim row must give exactly 0, so that adding the trim
    // leaves their gain untouched.
    EXPECT_EQ(autoLevelTrim(7, 1, 5.0), 0.0);
    EXPECT_DOUBLE_EQ(autoLevelTrim(14, 2, 12.0), -0.41);
    EXPECT_EQ(autoLevelTrim(14, 1, 12.0), 0.0);
    EXPECT_DOUBLE_EQ(autoLevelTrim(18, 2, 100.0), -2.27);
    EXPECT_EQ(autoLevelTrim(18, 2, -40.0), 0.0);
    EXPECT_EQ(autoLevelTrim(0, 2, 12.0), 0.0);
}

TEST(LevelCorrection, AutoLevelGain)
{
    // Auto level on: the residual C and the trim.
    EXPECT_DOUBLE_EQ(autoLevelGainDb(settingsFor(7, 0, -12.0f)), -1.07 + 4.21);
    // Auto level off at drive 0: OFF is 0, so the lane correction is taken back out.
    for (int type : { 0, 1, 7, 9, 14 })
        for (int character = 0; character < 3; ++character)
        {
            EngineSettings s = settingsFor(type, character, 0.0f);
            s.autoLevel = false;
            // With auto level off the gain is OFF − lane correction + trim. The trim has to stay
            // in the expectation because types 7 and 14 have one for some characters.
            EXPECT_NEAR(autoLevelGainDb(s), -laneLevelCorrection(s) + autoLevelTrim(type, character, 0.0), 1e-12);
        }
    // Auto level off higher up: OFF puts the natural rise back.
    EngineSettings s = settingsFor(0, 0, 9.0f);
    s.autoLevel = false;
    // 9 dB is midway between two OFF points, so the rise is 8.84 dB. Type 0 has no trim to add.
    EXPECT_NEAR(autoLevelGainDb(s), (5.97 + 11.71) / 2.0 - laneLevelCorrection(s), 1e-12);
}

TEST(LevelCorrection, OutOfRangeAndNonFiniteArgumentsStayFinite)
{
    // NaN fails every ordered comparison, so it can slip through a plain range check, and the d/12
    // term would then carry it into the gain.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int type : { -3, 0, 7, 12, 25 })
        for (int character : { -1, 0, 2, 7 })
        {
            EngineSettings s = settingsFor(type, character, nan);
            EXPECT_TRUE(std::isfinite(laneLevelCorrection(s)));
            // Turning auto level off makes the gain depend on the OFF table and the lane
            // correction together.
            s.autoLevel = false;
            EXPECT_TRUE(std::isfinite(autoLevelGainDb(s)));
            s.drive = 1e9f;
            EXPECT_TRUE(std::isfinite(autoLevelGainDb(s)));
        }
}
