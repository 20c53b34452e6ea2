// Measures the built drive engine per type, character and drive and fits the rows of the
// auto-level tables B, C and OFF that are not reference rows, in the tables' own points and
// interpolation. Levels are heard levels (BS.1770 loudness, LevelMeasure.h) on the calibration
// signal, programme-like pink noise (see calibrationShape and --survey for why that one).
//
// Input (stdin): the reference rows, one per line, "<B|C|OFF> <type> <character> <values…>"
// (tools/level_tables.py --reference). Output (stdout): the fitted rows in the same form with a word
// on how each was made after the character; tools/level_tables.py turns them into the table source.
// Options: --pairs T:C,T:C… measures only those (type, character) pairs; --threads N (default up to
// 8); --report measures the errors again with the final rows, on the calibration signal and on the
// check signal; --evaluate FILE fits nothing and reports the rows of FILE; --check FILE writes
// nothing and fails unless every row measured is in FILE as it stands; --survey measures how well
// the reference rows hold on candidate calibration signals. The errors reached go to stderr.
//
// Every row depends only on its own type and character, which one thread measures; the engine is
// measured at every drive of a 1.5 dB grid (with the tables' points), and each row is fitted to what
// is wanted there (fitRow):
// - B, where the pair's C row is fitted: the chain's level correction that makes the chain's heard
//   level equal its input's, found by measurement (Newton steps of slope 1), less the rest of the
//   lane correction. Where the C row is a reference row, that C row and the trim stay in place and B
//   is what makes the whole engine's heard level (auto level on) equal the input's: the reference C
//   row was made for a chain that needs it. BLOWN reads its own reference points below 12 dB, so its
//   rows take those at 0 and 12 dB (no step at 12 dB).
// - C, with the final B: auto level acts after the chain as a plain gain, so the value wanted is the
//   one that brings the engine's heard level (auto level on) back to the input's. BLOWN reads its own
//   21 reference points instead; its rows hold those points at C's breakpoints.
// - OFF: with auto level off the output level is to rise across drive as the chain's shaping does
//   with its compensation and correction taken away (the natural rise); the value wanted puts that
//   rise back onto what the engine leaves when OFF is 0 (from the same runs, auto level being a
//   plain gain), and is 0 at 0 dB. No fitted value exceeds the largest reference OFF value: past
//   that the engine's output soft clip holds the level anyway and only adds distortion.
// Fitted values are rounded to the reference rows' precision (B four decimals, C and OFF two).
#include "LevelMeasure.h"

#include "engine/LevelCorrection.h"
#include "engine/LevelTables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// The candidate rows the engine reads while it is measured: this program links them in place of the
// generated tables (the library's generated table source is then not linked).
namespace calib {
double tableB[19][3][6];
double tableC[19][3][17];
double tableOff[19][3][9];
} // namespace calib

namespace ravelstrike::leveltables {
const double (&kTableB)[19][3][6] = calib::tableB;
const double (&kTableC)[19][3][17] = calib::tableC;
const double (&kTableOff)[19][3][9] = calib::tableOff;
} // namespace ravelstrike::leveltables

namespace {

using namespace levelmeasure;
using ravelstrike::autoLevelTrim;
using ravelstrike::characterLevelCorrectionB;
using ravelstrike::characterLevelCorrectionC;
using ravelstrike::laneLevelCorrection;

constexpr double kFittedBound = 2.0;    // dB: what a fitted row is to hold on the check signal
constexpr double kReferenceBound = 3.0; // dB: what a pair of reference rows is expected to hold
constexpr double kBPoints[6] = { 0, 12, 24, 30, 36, 48 };
constexpr double kCPoints[17] = { -30, -26, -22, -18, -15, -11, -8, -4, 0, 6, 12, 18, 24, 30, 36, 42, 48 };
constexpr double kOffPoints[9] = { 0, 6, 12, 18, 24, 30, 36, 42, 48 };

struct ReferenceRows
{
    std::set<std::pair<int, int>> b, c, off;
    double offCeiling = 0.0; // the largest reference OFF value

    bool hasB(int t, int c) const { return b.count({ t, c }) != 0; }
    bool hasC(int t, int c) const { return t == kBlown || this->c.count({ t, c }) != 0; } // BLOWN: its own C points
    bool hasOff(int t, int c) const { return off.count({ t, c }) != 0; }
    // B at this drive is reference data: a reference row, or BLOWN's own points below 12 dB.
    bool bAt(int t, int c, double d) const { return hasB(t, c) || (t == kBlown && d < 12.0); }
};

double round(double v, double scale)
{
    const double r = std::round(v * scale) / scale;
    return r == 0.0 ? 0.0 : r; // no negative zero
}

// A table row read at x as the engine reads it: linear between ascending breakpoints, clamped.
double readRow(const std::vector<double>& bp, const double* v, double x)
{
    x = std::clamp(x, bp.front(), bp.back());
    std::size_t i = 0;
    while (i + 2 < bp.size() && x >= bp[i + 1])
        ++i;
    return v[i] + (v[i + 1] - v[i]) * (x - bp[i]) / (bp[i + 1] - bp[i]);
}

// The row values at the breakpoints that make its linear interpolation follow the wanted values at
// the sampled drives: first the wanted values at the breakpoints themselves, then, point by point in
// sweeps, the value that gives the smallest sum of the errors' eighth powers on the point's two
// neighbouring stretches (near the smallest largest error, yet unique; convex in one value, so a
// ternary search finds it). A stretch that the points cannot follow so shares its error between its
// ends and spoils no other stretch. Values with fixed[j] set are kept; none exceeds `ceiling`.
void fitRow(const std::vector<double>& bp, const std::vector<double>& x, const std::vector<double>& want,
            const std::vector<bool>& fixed, double* v, double ceiling = 1e9)
{
    const std::size_t k = bp.size(), n = x.size();
    for (std::size_t j = 0; j < k; ++j)
        for (std::size_t i = 0; i < n; ++i)
            if (!fixed[j] && x[i] == bp[j])
                v[j] = std::min(want[i], ceiling);
    const auto localError = [&](std::size_t j) {
        const double lo = bp[j == 0 ? 0 : j - 1], hi = bp[std::min(j + 1, k - 1)];
        double e = 0.0;
        for (std::size_t i = 0; i < n; ++i)
            if ((x[i] >= lo && x[i] <= hi) || (j == 0 && x[i] < lo) || (j == k - 1 && x[i] > hi))
                e += std::pow(readRow(bp, v, x[i]) - want[i], 8.0);
        return e;
    };
    for (int sweep = 0; sweep < 12; ++sweep)
        for (std::size_t j = 0; j < k; ++j)
        {
            if (fixed[j])
                continue;
            double a = v[j] - 12.0, b = std::min(v[j] + 12.0, ceiling);
            for (int step = 0; step < 80; ++step)
            {
                const double p = a + (b - a) / 3.0, q = b - (b - a) / 3.0;
                v[j] = p;
                const double ep = localError(j);
                v[j] = q;
                const double eq = localError(j);
                if (ep <= eq)
                    b = q;
                else
                    a = p;
            }
            v[j] = 0.5 * (a + b);
        }
}

// Drives in steps of `step` dB over lo..hi together with the breakpoints.
std::vector<double> grid(double lo, double hi, const double* points, int count, double step = 1.5)
{
    std::set<double> g(points, points + count);
    for (double d = lo; d <= hi + 1e-9; d += step)
        g.insert(d);
    return { g.begin(), g.end() };
}

// The gain g in dB, searched from `start`, at which level(g) (in dB, rising with g) is 0 within
// 0.005 dB: a first step of slope 1, then secant steps (the slope kept within 0.2..2).
template <class Level>
double levelNeutralGain(double start, Level level)
{
    double g = start, l = level(g), lastG = g, lastL = l;
    for (int step = 0; step < 10 && std::fabs(l) >= 0.005; ++step)
    {
        const double slope = step == 0 ? 1.0 : std::clamp((l - lastL) / (g - lastG), 0.2, 2.0);
        lastG = g;
        lastL = l;
        g -= l / slope;
        l = level(g);
    }
    return g;
}

// The chain's level correction that makes its heard level equal its input's, searched from
// `start`; `natural` receives the chain's natural level there.
double levelNeutralCorrection(Meter& m, const Signal& signal, const EngineSettings& s, double start, double* natural)
{
    return levelNeutralGain(start, [&](double correction) { return m.chain(signal, s, &correction, natural).db; });
}

// The B value at this drive that makes the whole engine's heard level (auto level on) equal the
// input's, with the pair's C row and trim in place: the pair's B row is held constant at the value
// tried (so the engine reads it at any drive), then restored.
double heardNeutralB(Meter& m, const Signal& signal, int t, int c, double d, double start)
{
    double* row = calib::tableB[t][c];
    double saved[6];
    std::copy(row, row + 6, saved);
    const double v = levelNeutralGain(start, [&](double b) {
        std::fill(row, row + 6, b);
        return m.engine(signal, settingsFor(t, c, d, true)).db;
    });
    std::copy(saved, saved + 6, row);
    return v;
}

// The largest error in dB and the drive where it is; `reference` marks an error of reference data.
struct Worst
{
    double error = 0.0, drive = 0.0;
    bool reference = false, any = false;
    void add(double e, double d, bool isReference)
    {
        if (!any || std::fabs(e) > std::fabs(error))
        {
            error = e;
            drive = d;
            reference = isReference;
            any = true;
        }
    }
};

// The errors of one pair on one signal: the chain's heard level, the engine's with auto level on
// (where B and C are both reference data, and elsewhere), and the rise with auto level off against
// the natural rise (where neither the output soft clip nor the OFF ceiling holds it).
struct Errors
{
    Worst chain, heard, heardReference, rise;
};

Errors measureErrors(Meter& m, const Signal& signal, int t, int c, const std::vector<double>& chainDrives,
                     const std::vector<double>& autoDrives, const ReferenceRows& ref)
{
    Errors e;
    double natural0 = 0.0, off0 = 0.0;
    for (std::size_t i = 0; i < chainDrives.size(); ++i)
    {
        const double d = chainDrives[i];
        double natural = 0.0;
        e.chain.add(m.chain(signal, settingsFor(t, c, d, true), nullptr, &natural).db, d, ref.bAt(t, c, d));
        const Level off = m.engine(signal, settingsFor(t, c, d, false));
        if (i == 0)
        {
            natural0 = natural;
            off0 = off.db;
        }
        else if (off.peak < kOutputClipPeak && !offAtCeiling(t, c, d, ref.offCeiling))
            e.rise.add((off.db - off0) - (natural - natural0), d, ref.hasOff(t, c));
    }
    for (double d : autoDrives)
    {
        const double level = m.engine(signal, settingsFor(t, c, d, true)).db;
        const bool reference = ref.bAt(t, c, d) && ref.hasC(t, c);
        (reference ? e.heardReference : e.heard).add(level, d, reference);
    }
    return e;
}

// What a pair's fit found: how its rows were made and, with --report, the errors measured with the
// final rows on the calibration and the check signal.
struct PairResult
{
    std::string bHow, cHow, offHow;
    Errors calibration, check;
};

const std::vector<double>& driveGrid()
{
    static const std::vector<double> g = grid(0.0, 48.0, kBPoints, 6); // holds OFF's points too
    return g;
}

const std::vector<double>& autoGrid()
{
    static const std::vector<double> g = grid(-30.0, 48.0, kCPoints, 17);
    return g;
}

void fitPair(Meter& m, int t, int c, const ReferenceRows& ref, PairResult& r)
{
    const Signal& signal = calibrationSignal();
    double* rowB = calib::tableB[t][c];
    double* rowC = calib::tableC[t][c];
    double* rowOff = calib::tableOff[t][c];
    const std::vector<double> bPoints(kBPoints, kBPoints + 6), cPoints(kCPoints, kCPoints + 17),
        offPoints(kOffPoints, kOffPoints + 9);
    const std::vector<double>& drives = driveGrid();
    const std::vector<double>& autoDrives = autoGrid();

    // The chain alone: the correction that makes it level-neutral (searched from the last drive's),
    // and its natural level.
    std::vector<double> neutral, natural, rest;
    for (double d : drives)
    {
        const EngineSettings s = settingsFor(t, c, d, true);
        double n = 0.0;
        neutral.push_back(levelNeutralCorrection(m, signal, s, neutral.empty() ? 0.0 : neutral.back(), &n));
        natural.push_back(n);
        rest.push_back(laneLevelCorrection(s) - characterLevelCorrectionB(t, c, d));
    }

    if (!ref.hasB(t, c))
    {
        const bool heard = ref.hasC(t, c);
        std::vector<bool> fixed(6, false);
        std::vector<double> x, want;
        for (std::size_t i = 0; i < drives.size(); ++i)
        {
            const double d = drives[i];
            if (t == kBlown && d < 12.0) // BLOWN reads its own points below 12 dB
                continue;
            const double chainNeutral = neutral[i] - rest[i];
            x.push_back(d);
            want.push_back(heard ? heardNeutralB(m, signal, t, c, d,
                                                 chainNeutral - characterLevelCorrectionC(t, c, d) - autoLevelTrim(t, c, d))
                                 : chainNeutral);
        }
        if (t == kBlown)
        {
            // BLOWN's own points at 0 dB and toward 12 dB (read at 9 and 10.5 dB, one segment).
            rowB[0] = characterLevelCorrectionB(t, c, 0.0);
            rowB[1] = 2.0 * characterLevelCorrectionB(t, c, 10.5) - characterLevelCorrectionB(t, c, 9.0);
            fixed[0] = fixed[1] = true;
        }
        fitRow(bPoints, x, want, fixed, rowB);
        for (int k = 0; k < 6; ++k)
            rowB[k] = round(rowB[k], 1e4);
        r.bHow = t == kBlown ? "fitted-blown" : heard ? "fitted-heard" : "fitted";
    }

    // C through the whole engine with the final B; auto level is a plain gain after the chain.
    std::vector<double> heard, usedC, wantC;
    for (double d : autoDrives)
    {
        heard.push_back(m.engine(signal, settingsFor(t, c, d, true)).db);
        usedC.push_back(characterLevelCorrectionC(t, c, d));
        wantC.push_back(usedC.back() - heard.back());
    }
    if (!ref.hasC(t, c))
    {
        fitRow(cPoints, autoDrives, wantC, std::vector<bool>(17, false), rowC);
        r.cHow = "fitted";
    }
    else if (t == kBlown)
    {
        for (int k = 0; k < 17; ++k) // not read: BLOWN's own points at these breakpoints
            rowC[k] = characterLevelCorrectionC(t, c, kCPoints[k]);
        r.cHow = "blown-points";
    }
    if (!r.cHow.empty())
        for (int k = 0; k < 17; ++k)
            rowC[k] = round(rowC[k], 100.0);

    // OFF: with auto level off the engine leaves heard − C − the lane correction, plus OFF.
    if (!ref.hasOff(t, c))
    {
        std::vector<double> wantOff;
        double left0 = 0.0;
        for (std::size_t i = 0; i < drives.size(); ++i)
        {
            const double d = drives[i];
            const auto at = static_cast<std::size_t>(std::find(autoDrives.begin(), autoDrives.end(), d) - autoDrives.begin());
            const double left = heard[at] - usedC[at] - laneLevelCorrection(settingsFor(t, c, d, true));
            if (i == 0)
                left0 = left;
            wantOff.push_back((natural[i] - natural[0]) - (left - left0));
        }
        std::vector<bool> fixed(9, false);
        rowOff[0] = 0.0; // no rise at 0 dB
        fixed[0] = true;
        fitRow(offPoints, drives, wantOff, fixed, rowOff, ref.offCeiling);
        for (int k = 0; k < 9; ++k)
            rowOff[k] = std::min(round(rowOff[k], 100.0), ref.offCeiling);
        r.offHow = "fitted";
    }
}

void reportPair(Meter& m, int t, int c, const ReferenceRows& ref, PairResult& r)
{
    std::vector<double> checkChain { 0.0 }, checkAuto(std::begin(kCheckDrives), std::end(kCheckDrives));
    for (double d : kCheckDrives)
        if (d > 0.0)
            checkChain.push_back(d);
    r.calibration = measureErrors(m, calibrationSignal(), t, c, driveGrid(), autoGrid(), ref);
    r.check = measureErrors(m, checkSignal(), t, c, checkChain, checkAuto, ref);
}

std::string rowText(const char* table, int t, int c, const std::string& how, const double* v, int n, int decimals)
{
    std::string text = std::string(table) + " " + std::to_string(t) + " " + std::to_string(c) + " " + how;
    for (int i = 0; i < n; ++i)
    {
        char value[32];
        std::snprintf(value, sizeof value, " %.*f", decimals, v[i] == 0.0 ? 0.0 : v[i]);
        text += value;
    }
    return text;
}

std::string worst(const Worst& w)
{
    char text[64];
    if (!w.any)
        std::snprintf(text, sizeof text, "%14s", "-");
    else
        std::snprintf(text, sizeof text, "%6.2f @%5.1f%s", w.error, w.drive, w.reference ? "r" : " ");
    return text;
}

// The heard-level error of a pair on a signal: the larger of its reference and fitted parts.
const Worst& heardWorst(const Errors& e)
{
    return std::fabs(e.heardReference.error) > std::fabs(e.heard.error) ? e.heardReference : e.heard;
}

void printReport(const std::vector<std::pair<int, int>>& pairs, const std::vector<PairResult>& results)
{
    std::fprintf(stderr,
                 "Largest errors in dB and their drive (r: reference data there). chain: the chain's heard level;\n"
                 "auto on: the engine's with auto level on; rise off: rise with auto level off less the natural rise.\n"
                 "%-13s | %-14s %-14s %-14s | %-14s %-14s %-14s\n"
                 "%-13s | %-14s %-14s %-14s | %-14s %-14s %-14s\n",
                 "", "calibration", "", "", "check", "", "", "pair", "chain", "auto on", "rise off", "chain",
                 "auto on", "rise off");
    std::vector<std::string> referenceMisses, fittedMisses;
    for (std::size_t i = 0; i < pairs.size(); ++i)
    {
        const auto [t, c] = pairs[i];
        const PairResult& r = results[i];
        char name[32];
        std::snprintf(name, sizeof name, "%s %s", kTypeNames[t], kCharacterNames[c]);
        std::fprintf(stderr, "%-13s | %s %s %s | %s %s %s\n", name, worst(r.calibration.chain).c_str(),
                     worst(heardWorst(r.calibration)).c_str(), worst(r.calibration.rise).c_str(),
                     worst(r.check.chain).c_str(), worst(heardWorst(r.check)).c_str(), worst(r.check.rise).c_str());
        if (std::fabs(r.check.heardReference.error) > kReferenceBound)
            referenceMisses.push_back(name);
        if (std::fabs(r.check.heard.error) > kFittedBound)
            fittedMisses.push_back(name);
    }
    const auto list = [](const std::vector<std::string>& v) {
        std::string s;
        for (const std::string& n : v)
            s += (s.empty() ? "" : ", ") + n;
        return s.empty() ? std::string("none") : s;
    };
    std::fprintf(stderr, "Reference-row pairs that miss %.0f dB (auto on, check signal): %s\n", kReferenceBound,
                 list(referenceMisses).c_str());
    std::fprintf(stderr, "Pairs whose fitted rows miss %.0f dB (auto on, check signal): %s\n", kFittedBound,
                 list(fittedMisses).c_str());
}

// How closely the reference data holds on candidate calibration signals: the chain's heard level
// where B is reference data, and the engine's with auto level on where B and C both are, on a 3 dB
// grid; printed per candidate as the RMS and the largest error.
int survey(int threads, const ReferenceRows& ref)
{
    std::vector<ProgrammeShape> shapes;
    for (bool bursts : { false, true })
        for (double fall : { 0.0, 500.0, 1000.0, 2000.0 })
            for (double level : { -22.5, -21.0, -19.5, -18.0, -16.5 })
            {
                ProgrammeShape p = calibrationShape();
                p.bursts = bursts;
                p.fallHz = fall;
                p.rmsDb = level;
                shapes.push_back(p);
            }
    std::vector<std::pair<int, int>> pairs;
    for (int t = 0; t < kTypeCount; ++t)
        for (int c = 0; c < kCharacterCount; ++c)
            if (ref.hasB(t, c) || t == kBlown)
                pairs.emplace_back(t, c);
    std::vector<Signal> signals;
    for (const ProgrammeShape& p : shapes)
        signals.push_back(makeSignal(p, calibrationSignal().settle, calibrationSignal().measure));
    const std::vector<double> chainDrives = grid(0.0, 48.0, kBPoints, 6, 3.0), autoDrives = grid(-30.0, 48.0, kCPoints, 17, 3.0);
    std::vector<std::vector<double>> errors(shapes.size() * pairs.size());
    forEachOnThreads(static_cast<int>(errors.size()), threads, [&](Meter& m, int i) {
        const Signal& signal = signals[static_cast<std::size_t>(i) / pairs.size()];
        const auto [t, c] = pairs[static_cast<std::size_t>(i) % pairs.size()];
        std::vector<double>& e = errors[static_cast<std::size_t>(i)];
        for (double d : chainDrives)
            if (ref.bAt(t, c, d))
                e.push_back(m.chain(signal, settingsFor(t, c, d, true)).db);
        for (double d : autoDrives)
            if (ref.bAt(t, c, d) && ref.hasC(t, c))
                e.push_back(m.engine(signal, settingsFor(t, c, d, true)).db);
    });
    std::fprintf(stderr, "RMS of the errors in dB over the reference data, all and per pair, and the largest error\n"
                         "bursts hp(Hz) fall(Hz) rms(dBFS) crest(dB) |   all    max |");
    for (const auto& [t, c] : pairs)
        std::fprintf(stderr, " %.5s %.1s", kTypeNames[t], kCharacterNames[c]);
    std::fprintf(stderr, "\n");
    for (std::size_t s = 0; s < shapes.size(); ++s)
    {
        double sum = 0.0, largest = 0.0;
        int n = 0;
        std::string perPair;
        for (std::size_t p = 0; p < pairs.size(); ++p)
        {
            double pairSum = 0.0;
            const std::vector<double>& e = errors[s * pairs.size() + p];
            for (double v : e)
            {
                pairSum += v * v;
                largest = std::max(largest, std::fabs(v));
            }
            sum += pairSum;
            n += static_cast<int>(e.size());
            char text[16];
            std::snprintf(text, sizeof text, " %7.2f", std::sqrt(pairSum / static_cast<double>(std::max<std::size_t>(1, e.size()))));
            perPair += text;
        }
        std::fprintf(stderr, "%6s %6.0f %8.0f %9.1f %9.1f | %5.2f %6.2f |%s\n", shapes[s].bursts ? "yes" : "no",
                     shapes[s].highPassHz, shapes[s].fallHz, shapes[s].rmsDb, signals[s].crestDb, std::sqrt(sum / n), largest,
                     perPair.c_str());
    }
    return 0;
}

// Reads rows into the candidate tables: reference rows (into ref) or stored rows (with their
// word on how they were made), where those leave the rows of `keep` as they are.
bool readRows(std::istream& in, bool withHow, ReferenceRows* ref, const ReferenceRows* keep, const char* what)
{
    std::string line;
    while (std::getline(in, line))
    {
        std::stringstream fields(line);
        std::string table, how;
        int t = -1, c = -1;
        if (line.empty() || line[0] == '#' || !(fields >> table >> t >> c))
            continue;
        if (withHow)
            fields >> how;
        const int width = table == "B" ? 6 : table == "C" ? 17 : table == "OFF" ? 9 : 0;
        if (t < 0 || t > 18 || c < 0 || c > 2 || width == 0)
        {
            std::fprintf(stderr, "calibrate_levels: bad %s row '%s'\n", what, line.c_str());
            return false;
        }
        double* row = table == "B" ? calib::tableB[t][c] : table == "C" ? calib::tableC[t][c] : calib::tableOff[t][c];
        double values[17];
        int n = 0;
        for (double v; n < width && fields >> v; ++n)
            values[n] = v;
        if (n != width)
        {
            std::fprintf(stderr, "calibrate_levels: bad %s row '%s'\n", what, line.c_str());
            return false;
        }
        if (keep != nullptr && (table == "B" ? keep->b : table == "C" ? keep->c : keep->off).count({ t, c }) != 0)
            continue;
        std::copy(values, values + width, row);
        if (ref != nullptr)
        {
            (table == "B" ? ref->b : table == "C" ? ref->c : ref->off).insert({ t, c });
            if (table == "OFF")
                ref->offCeiling = std::max(ref->offCeiling, *std::max_element(values, values + width));
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    bool report = false, runSurvey = false;
    int threads = defaultThreads();
    std::string checkFile, evaluateFile;
    std::vector<std::pair<int, int>> pairs;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        if (a == "--report")
            report = true;
        else if (a == "--survey")
            runSurvey = true;
        else if (a == "--check" && i + 1 < argc)
            checkFile = argv[++i];
        else if (a == "--evaluate" && i + 1 < argc)
            evaluateFile = argv[++i];
        else if (a == "--threads" && i + 1 < argc && std::atoi(argv[i + 1]) > 0)
            threads = std::atoi(argv[++i]);
        else if (a == "--pairs" && i + 1 < argc)
        {
            std::stringstream list(argv[++i]);
            std::string item;
            while (std::getline(list, item, ','))
            {
                int t = -1, c = -1;
                if (std::sscanf(item.c_str(), "%d:%d", &t, &c) != 2 || t < 0 || t > 18 || c < 0 || c > 2)
                {
                    std::fprintf(stderr, "calibrate_levels: bad pair '%s'\n", item.c_str());
                    return 2;
                }
                pairs.emplace_back(t, c);
            }
        }
        else
        {
            std::fprintf(stderr, "usage: calibrate_levels [--pairs T:C,...] [--threads N] [--report] "
                                 "[--check FILE | --evaluate FILE | --survey] < reference rows\n");
            return 2;
        }
    }
    if (pairs.empty())
        for (int t = 0; t < kTypeCount; ++t)
            for (int c = 0; c < kCharacterCount; ++c)
                pairs.emplace_back(t, c);

    ReferenceRows ref;
    if (!readRows(std::cin, false, &ref, nullptr, "reference"))
        return 2;
    if (runSurvey)
        return survey(threads, ref);
    if (!evaluateFile.empty())
    {
        std::ifstream stored(evaluateFile);
        if (!stored || !readRows(stored, true, nullptr, &ref, "stored"))
        {
            std::fprintf(stderr, "calibrate_levels: cannot read %s\n", evaluateFile.c_str());
            return 2;
        }
    }

    std::vector<PairResult> results(pairs.size());
    forEachOnThreads(static_cast<int>(pairs.size()), threads, [&](Meter& m, int k) {
        const auto i = static_cast<std::size_t>(k);
        const auto [t, c] = pairs[i];
        if (evaluateFile.empty())
            fitPair(m, t, c, ref, results[i]);
        if (report || !evaluateFile.empty())
            reportPair(m, t, c, ref, results[i]);
    });
    if (!evaluateFile.empty())
    {
        printReport(pairs, results);
        return 0;
    }

    std::vector<std::string> rows;
    for (const char* table : { "B", "C", "OFF" })
        for (std::size_t i = 0; i < pairs.size(); ++i)
        {
            const auto [t, c] = pairs[i];
            const PairResult& r = results[i];
            if (table[0] == 'B' && !r.bHow.empty())
                rows.push_back(rowText(table, t, c, r.bHow, calib::tableB[t][c], 6, 4));
            else if (table[0] == 'C' && !r.cHow.empty())
                rows.push_back(rowText(table, t, c, r.cHow, calib::tableC[t][c], 17, 2));
            else if (table[0] == 'O' && !r.offHow.empty())
                rows.push_back(rowText(table, t, c, r.offHow, calib::tableOff[t][c], 9, 2));
        }
    int status = 0;
    if (!checkFile.empty())
    {
        // Every row measured now must be in the stored file, character for character.
        std::ifstream stored(checkFile);
        std::set<std::string> lines;
        for (std::string l; std::getline(stored, l);)
            lines.insert(l);
        if (lines.empty())
        {
            std::fprintf(stderr, "calibrate_levels: cannot read %s\n", checkFile.c_str());
            return 2;
        }
        for (const std::string& row : rows)
            if (lines.count(row) == 0)
            {
                std::fprintf(stderr, "calibrate_levels: measured row not stored: %s\n", row.c_str());
                status = 1;
            }
    }
    else
    {
        std::printf("# Written by tools/calibrate (calibrate_levels) from the drive engine's heard level on its\n"
                    "# calibration signal; read by tools/level_tables.py. <table> <type> <character> <how> <values>\n");
        for (const std::string& row : rows)
            std::printf("%s\n", row.c_str());
        std::fflush(stdout);
    }
    if (report)
        printReport(pairs, results);
    return status;
}
