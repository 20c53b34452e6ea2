// Lane level correction, auto-level gain and their tables. Every table is read by linear
// interpolation after clamping its argument; a non-finite argument reads the first point.
#include "engine/LevelCorrection.h"

#include "engine/LevelTables.h"

#include <algorithm>
#include <cmath>

namespace ravelstrike {
namespace {

// Clamps to lo..hi; NaN gives lo.
double clampArg(double x, double lo, double hi) noexcept
{
    // A comparison with NaN is false, so NaN falls through to lo and never reaches the integer
    // conversion in uniform(). Positive infinity gives hi.
    return x >= lo ? std::min(x, hi) : lo;
}

// A table of n ≥ 2 points at 0, 1, …, n − 1, read at x (clamped to that range).
template <int n>
double uniform(const double (&t)[n], double x) noexcept
{
    x = clampArg(x, 0.0, n - 1.0);
    // Stopping at n − 2 keeps t[i + 1] inside the table. With nine points and x = 8, i is 7 and
    // the fraction is 1, which gives t[8].
    const int i = std::min(static_cast<int>(x), n - 2);
    return t[i] + (t[i + 1] - t[i]) * (x - i);
}

// A table over ascending breakpoints, read at x (clamped to them). At a breakpoint the value is
// that point's exactly.
template <int n>
double breakpoints(const double (&bp)[n], const double* v, double x) noexcept
{
    x = clampArg(x, bp[0], bp[n - 1]);
    int i = 0;
    // Finds the segment holding x, with the last segment also taking the end point. For points 0,
    // 12, 24, 30, 36, 48 and x = 27, i stops at 2 and the fraction is 3/6. The breakpoints must be
    // strictly ascending, or the division below could be by zero.
    while (i < n - 2 && x >= bp[i + 1])
        ++i;
    return v[i] + (v[i + 1] - v[i]) * (x - bp[i]) / (bp[i + 1] - bp[i]);
}

// Out-of-range values take the nearest valid index, so type 25 reads the tables of type 18.
int clampType(int t) noexcept { return std::clamp(t, 0, 18); }
int clampCharacter(int c) noexcept { return std::clamp(c, 0, 2); }

constexpr double kBase[19][9] = {
    { 0.0, 0.0, 0.1, 0.2, 0.4, 0.4, 0.2, 0.05, 0.25 },
    { 0.37, 0.4, 0.43, 0.73, 0.84, 0.89, 1.01, 1.26, 1.45 },
    { 0.0, 0.1, 0.3, 0.3, 0.2, 0.0, 0.0, -0.24, -0.15 },
    { -0.25, -0.16, 0.21, 0.59, 0.8, 0.74, 0.54, 0.9, 0.76 },
    { 0.0, 0.0, 0.1, 0.2, -0.1, -0.4, -0.8, -1.71, -2.11 },
    { 0.2, 0.25, 0.2, 0.2, 0.1, 0.1, 0.0, -0.01, 0.04 },
    { -0.08, 0.04, 0.16, 0.39, 0.46, 0.94, 0.81, 0.64, 0.62 },
    { -3.41, -1.84, -1.66, -1.41, -1.16, -1.17, -1.21, -1.22, -1.06 },
    { -0.3, -0.17, -0.35, -0.61, -0.63, -1.29, -1.2, -0.79, -0.88 },
    { -0.46, -0.31, -0.07, 0.1, 0.17, 0.16, 0.1, -0.04, 0.1 },
    { -0.45, -0.4, -0.2, -0.06, 0.01, -0.13, -0.08, -0.16, -0.32 },
    { -0.63, -0.62, -0.6, -0.28, -0.49, -0.68, -0.69, -0.72, -0.78 },
    { -1.13, -0.98, -0.99, -0.8, -1.05, -1.21, -1.33, -1.34, -1.39 },
    {}, {}, {}, {}, {}, {},
};

// Types 9..12 take the amp rows instead.
constexpr double kGentleOffset[19] = { -0.18, -0.12, -0.11, -0.48, 0.0, -0.19, -0.22, -1.23, 0.67 };
// Here and in the GENTLE table only types 0..8 have listed values. The rest are zero, so types
// 13..18 get no offset.
constexpr double kBrutalOffset[19] = { -0.18, -0.23, -0.3, -0.44, 0.0, -0.57, -0.07, -0.13, -1.09 };

// Points at drive 12, 24, 36 dB, per amp type 9..12.
constexpr double kAmpGentle[4][3] = { { -0.1, 0.13, 0.2 }, { -0.16, 0.1, 0.4 }, { 0.14, 0.38, 0.53 }, { 0.03, 0.26, 0.43 } };
constexpr double kAmpBrutal[4][3] = { { -0.76, -0.49, -0.32 }, { -3.28, -3.3, -3.13 }, { -0.82, -0.88, -0.75 }, { -2.24, -1.77, -1.45 } };
// Points at cabinet amount 0, 0.25, 0.5, 0.75, 1.
constexpr double kCab[4][5] = {
    { 0.0, -0.13, -0.24, -0.27, -0.11 },
    { 0.0, -0.07, -0.15, -0.19, -0.16 },
    { 0.0, -0.12, -0.2, -0.16, 0.19 },
    { 0.0, -0.05, -0.07, -0.03, 0.44 },
};

// Table A, points at 0, 12, 24, 36, 48 dB: [row][0 GENTLE, 1 BRUTAL]; row −1 for no row.
constexpr int kRowA[19] = { 0, 1, 3, 2, -1, 4, 8, 5, 6, -1, -1, -1, -1, 9, 10, 7, 11, 12, 13 };
// The fourteen rows are the nineteen types less the five marked −1. They follow kRowA and not the
// type number: type 2 reads row 3 and type 3 reads row 2.
constexpr double kTableA[14][2][5] = {
    { { 0.18, 0.15, 0.18, 0.42, 0.49 }, { 0.31, 0.39, 0.47, 0.21, 0.2 } },        // WARM
    { { 0.09, 0.03, -0.04, 0.06, -0.16 }, { -0.28, -0.32, -0.08, -0.27, -0.4 } }, // HOT
    { { 0.57, 0.59, 0.59, 0.65, 0.68 }, { -0.17, 0.37, 0.54, 0.45, 0.37 } },      // PUNCH
    { { 0.25, 0.25, 0.31, 0.36, 0.36 }, { -0.81, -0.81, -0.77, -0.54, -0.54 } },  // FUZZ
    { { 0.01, -0.01, 0.17, 0.23, 0.25 }, { 0.05, -0.19, -0.16, -0.06, -0.09 } },  // DIODE
    { { 1.79, 1.79, 1.58, 1.46, 1.46 }, { -1.39, -1.39, -0.4, -0.33, -0.33 } },   // BLOWN
    { { -0.41, -0.36, -0.43, -0.08, -0.13 }, { 2.4, 1.53, 1.72, 0.7, 0.67 } },    // OCTAVE
    { { 0.27, 0.2, 0.08, 0.07, 0.08 }, { -0.29, -0.29, 0.11, -0.13, -0.19 } },    // CHOKE
    { { 0.1, 0.23, 0.19, 0.19, 0.14 }, { 0.21, 0.19, 0.09, 0.12, 0.12 } },        // CRUSH
    { { 0.0, -0.28, -0.13, -0.11, 0.05 }, { -0.98, 0.04, 0.03, -0.03, 0.06 } },   // SMASH
    { { 0.07, 0.03, 0.0, -0.09, -0.09 }, { 0.0, 0.26, 0.63, 0.98, 1.45 } },       // SMEAR
    { { -0.02, -0.04, 0.11, 0.18, 0.16 }, { -0.12, -0.17, -0.37, -0.31, -0.31 } }, // GHOST
    { { 0.08, 0.07, 0.04, 0.12, 0.29 }, { -0.23, 0.02, 0.08, -0.05, -0.12 } },    // SWARM
    { { -0.14, -0.06, 0.07, 0.17, 0.2 }, { 0.0, 0.35, 0.27, 0.73, 2.51 } },       // QUAKE
};

// This type has its own point lists for B and C and a trim at every character.
constexpr int kBlown = 7;

// These points serve drives below 12 dB. From 12 dB up, correction B reads the shared table, so
// the last column is only approached, never read exactly.
constexpr double kBlownBPoints[10] = { -30, -12, -3, -1, 0, 1, 3, 6, 9, 12 };
constexpr double kBlownB[3][10] = {
    { 2.0695, 4.8608, 4.3139, 2.9718, 2.0695, 2.8786, 4.3874, 0.7776, -0.7935, -0.2201 },
    { -0.6119, 3.7448, 3.2645, 1.1238, -0.6119, -2.2962, -3.7279, -6.3913, -5.1527, -2.4454 },
    { 5.4454, 11.3965, 10.9105, 8.0595, 5.4454, 4.2239, 0.7294, -8.5476, -8.5044, 0.3026 },
};
constexpr double kBPoints[6] = { 0, 12, 24, 30, 36, 48 };

constexpr double kCPoints[17] = { -30, -26, -22, -18, -15, -11, -8, -4, 0, 6, 12, 18, 24, 30, 36, 42, 48 };
// breakpoints() takes the values as a bare pointer, so nothing checks a row's length against its
// points. A point added here needs a value in the same place in all three kBlownC rows.
constexpr double kBlownCPoints[21] = { -30, -26, -22, -18, -15, -12, -6, -3, -1, 0, 1, 3, 6, 9, 12, 18, 24, 30, 36, 42, 48 };
constexpr double kBlownC[3][21] = {
    { 0.0, -0.45, -0.86, -1.1, -1.14, -1.07, -0.32, -1.28, -1.5, -1.34, -1.69, -2.22, -2.69, -1.15, -0.12, -1.39, -2.43, -3.01, -3.42, -3.77, -4.59 },
    { 0.0, -0.31, -0.65, -0.91, -1.09, -1.33, -0.8, -3.1, -4.22, -4.43, -4.78, -4.74, -2.92, -2.02, -1.42, 0.27, 1.2, 0.8, 0.25, -0.12, -1.02 },
    { 0.0, -0.15, -0.24, -0.26, -0.28, -0.39, 0.61, -2.77, -4.65, -4.86, -5.46, -6.32, -6.51, -2.71, -1.87, -0.91, 0.96, 1.26, 0.71, 0.29, -0.62 },
};

// Shared by all the trim tables below, so a change here affects every one of their rows.
constexpr double kTrimPoints[19] = { -30, -26, -22, -18, -15, -12, -9, -6, -3, -1, 0, 6, 12, 18, 24, 30, 36, 42, 48 };
// The trim works only below 0 dB of drive, is largest at −12 dB, and is zero from 0 dB up.
constexpr double kTrimBlown[3][19] = {
    { 0.0, 0.54, 1.35, 2.47, 3.41, 4.21, 3.77, 1.64, 0.23, 0.01, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
    { 0.0, 0.4, 1.16, 2.35, 3.56, 4.63, 4.3, 1.99, 0.14, 0.0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
    { 0.0, 0.24, 0.76, 1.76, 2.93, 4.06, 3.67, 1.99, 0.1, -0.02, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
};
// The reverse of the BLOWN trim: this row and the next are zero up to −1 dB and take effect from
// there upwards.
constexpr double kTrimSmearBrutal[19] = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -0.01, -0.1, -0.41, -0.4, -0.21, -0.12, -0.09, 0.05, 0.26 };
constexpr double kTrimQuakeBrutal[19] = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -0.06, -0.14, -0.04, -0.15, -0.75, -1.5, -2.05, -2.26, -2.27 };

} // namespace

double characterLevelCorrectionA(int type, int character, double driveDb) noexcept
{
    // The raw type is checked before it indexes kRowA. A type out of range gives 0 here, whereas B
    // and C use the nearest valid type.
    if (character == 1 || type < 0 || type > 18 || kRowA[type] < 0)
        return 0.0;
    // For type 0 at GENTLE and 30 dB, the position is 2.5, halfway between 0.18 and 0.42, which
    // gives 0.30 dB.
    return uniform(kTableA[kRowA[type]][character == 0 ? 0 : 1], driveDb / 12.0);
}

double characterLevelCorrectionB(int type, int character, double driveDb) noexcept
{
    const int t = clampType(type), c = clampCharacter(character);
    if (t == kBlown)
    {
        const double x = clampArg(driveDb, -30.0, 48.0);
        // At NORMAL and −2 dB this reads halfway between 3.2645 and 1.1238, about 2.19 dB. Other
        // types, and BLOWN from 12 dB up, go on to the shared table, where negative drive counts
        // as 0.
        if (x < 12.0)
            return breakpoints(kBlownBPoints, kBlownB[c], x);
    }
    return breakpoints(kBPoints, leveltables::kTableB[t][c], clampArg(driveDb, 0.0, 48.0));
}

double characterLevelCorrectionC(int type, int character, double driveDb) noexcept
{
    const int t = clampType(type), c = clampCharacter(character);
    // Unlike in B, negative drive is looked up for every type, down to −30 dB.
    const double x = clampArg(driveDb, -30.0, 48.0);
    if (t == kBlown)
        return breakpoints(kBlownCPoints, kBlownC[c], x);
    return breakpoints(kCPoints, leveltables::kTableC[t][c], x);
}

double autoLevelTrim(int type, int character, double driveDb) noexcept
{
    const int t = clampType(type), c = clampCharacter(character);
    const double* row = nullptr;
    if (t == kBlown)
        row = kTrimBlown[c];
    else if (t == 14 && c == 2)
        row = kTrimSmearBrutal;
    else if (t == 18 && c == 2)
        row = kTrimQuakeBrutal;
    // No row means no trim. Drive needs no clamping before the lookup, since breakpoints() limits
    // it to −30..48 dB.
    if (row == nullptr)
        return 0.0;
    return breakpoints(kTrimPoints, row, driveDb);
}

double laneLevelCorrection(const EngineSettings& settings) noexcept
{
    const double d = settings.drive;
    const int t = clampType(settings.type), c = clampCharacter(settings.character);
    const bool amp = t >= 9 && t <= 12;
    // An automatic cabinet counts as fully on, whatever settings.cab holds. Types other than the
    // amps ignore both cabinet settings.
    const double cabAmount = amp ? (settings.cabAuto ? 1.0 : clampArg(settings.cab, 0.0, 1.0)) : 0.0;

    double v = 0.0;
    if (c != 1)
    {
        // Non-amp types take one offset for the whole drive range. Amp offsets follow drive: (d −
        // 12) / 12 maps 12, 24 and 36 dB to points 0, 1 and 2, and drives outside that range hold
        // the end values.
        if (!amp)
            v = c == 0 ? kGentleOffset[t] : kBrutalOffset[t];
        else
            v = uniform(c == 0 ? kAmpGentle[t - 9] : kAmpBrutal[t - 9], (d - 12.0) / 12.0);
    }
    // The factor 4 turns an amount of 0..1 into a position among the five points, so 0.6 reads at
    // 2.4.
    const double k = (amp && cabAmount > 0.0) ? uniform(kCab[t - 9], 4.0 * cabAmount) : 0.0;
    const double base = uniform(kBase[t], d / 6.0);
    // Besides the tables, the sum grows by 1 dB per 12 dB of drive, up to 4 dB. Type 0 at NORMAL
    // and 24 dB gives 0 + 0.4 + 2 + 0 + 0, plus correction B.
    return characterLevelCorrectionA(t, c, d) + base + clampArg(d, 0.0, 48.0) / 12.0 + k + v
         + characterLevelCorrectionB(t, c, d);
}

double autoLevelGainDb(const EngineSettings& settings) noexcept
{
    const double d = settings.drive;
    const int t = clampType(settings.type), c = clampCharacter(settings.character);
    // With auto level on, only C is used. With it off, the lane correction is subtracted, so
    // raising a lane table by 1 dB lowers this gain by 1 dB. The trim is added in both cases.
    const double gain = settings.autoLevel ? characterLevelCorrectionC(t, c, d)
                                           : uniform(leveltables::kTableOff[t][c], clampArg(d, 0.0, 48.0) / 6.0)
                                                 - laneLevelCorrection(settings);
    return gain + autoLevelTrim(t, c, d);
}

} // namespace ravelstrike
