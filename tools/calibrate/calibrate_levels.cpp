// Measures the built drive engine per type, character and drive on pink noise at −18 dBFS RMS
// (250 ms to settle, then 1 s measured) and fits the rows of the auto-level tables B, C and OFF that
// are not given, in the tables' own points and interpolation.
//
// Input (stdin): the given rows, one per line, "<B|C|OFF> <type> <character> <values…>"
// (tools/level_tables.py --given). Output (stdout): the fitted rows in the same form with a word on
// how each was made after the character; tools/level_tables.py turns them into the table source.
// Options: --pairs T:C,T:C… measures only those (type, character) pairs; --report measures the errors
// again with the final rows (--trace also prints them per drive); --check FILE writes nothing and
// fails unless every row measured is in FILE as it stands. The errors reached go to stderr.
//
// Every row depends only on its own type and character, which one thread measures; the engine is
// measured at every drive of a 1.5 dB grid (with the tables' points), and each row is fitted to what
// is wanted there (fitRow):
// - B: the chain's level correction that makes the chain's output level equal its input level,
//   found by measurement (Newton steps of slope 1), less the rest of the lane correction. BLOWN reads
//   its own given points below 12 dB, so its rows take those at 0 and 12 dB (no step at 12 dB).
// - C, with the final B: auto level acts after the chain as a plain gain, so the value wanted is the
//   one that brings the engine's output level (auto level on) back to the input level. BLOWN reads
//   its own 21 given points instead; its rows hold those points at C's breakpoints.
// - OFF: with auto level off the output level is to rise across drive as the chain's shaping does
//   with its compensation and correction taken away (the natural rise); the value wanted puts that
//   rise back onto what the engine leaves when OFF is 0 (from the same runs, auto level being a
//   plain gain), and is 0 at 0 dB.
// Fitted values are rounded to the given rows' precision (B four decimals, C and OFF two).
#include "engine/DriveEngine.h"
#include "engine/LevelCorrection.h"
#include "engine/LevelTables.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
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

using ravelstrike::DriveChain;
using ravelstrike::DriveEngine;
using ravelstrike::EngineSettings;

constexpr double kRate = 48000.0;
constexpr int kSettle = 12000;   // 250 ms before the measurement
constexpr int kMeasure = 48000;  // 1 s measured
constexpr int kLatency = DriveEngine::kLatency;
constexpr int kLength = kSettle + kMeasure + kLatency;
constexpr double kBound = 2.0;   // dB
const char* const kTypes[19] = { "WARM", "HOT", "FUZZ", "PUNCH", "FOLD", "DIODE", "CRUSH", "BLOWN", "OCTAVE", "CLEAN",
                                 "CHIME", "STACK", "LEAD", "SMASH", "SMEAR", "CHOKE", "GHOST", "SWARM", "QUAKE" };
const char* const kCharacters[3] = { "GENTLE", "NORMAL", "BRUTAL" };

constexpr double kBPoints[6] = { 0, 12, 24, 30, 36, 48 };
constexpr double kCPoints[17] = { -30, -26, -22, -18, -15, -11, -8, -4, 0, 6, 12, 18, 24, 30, 36, 42, 48 };
constexpr double kOffPoints[9] = { 0, 6, 12, 18, 24, 30, 36, 42, 48 };
constexpr int kBlown = 7;

struct Stereo
{
    std::vector<float> l, r;
};

// Pink noise: white noise from a 64-bit xorshift through a seven-term pink filter, each channel
// from its own stream, scaled to −18 dBFS RMS (RMS 10^(−18/20) of full scale 1.0).
Stereo pinkNoise(int n, std::uint64_t seed)
{
    Stereo s { std::vector<float>(static_cast<std::size_t>(n)), std::vector<float>(static_cast<std::size_t>(n)) };
    for (int ch = 0; ch < 2; ++ch)
    {
        std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + static_cast<std::uint64_t>(ch + 1) * 0xD1B54A32D192ED03ull;
        double b[7] = {};
        std::vector<double> v(static_cast<std::size_t>(n));
        double sum = 0.0;
        for (int i = 0; i < n; ++i)
        {
            x ^= x >> 12;
            x ^= x << 25;
            x ^= x >> 27;
            const double w = static_cast<double>((x * 0x2545F4914F6CDD1Dull) >> 11) / 9007199254740992.0 * 2.0 - 1.0;
            b[0] = 0.99886 * b[0] + w * 0.0555179;
            b[1] = 0.99332 * b[1] + w * 0.0750759;
            b[2] = 0.96900 * b[2] + w * 0.1538520;
            b[3] = 0.86650 * b[3] + w * 0.3104856;
            b[4] = 0.55000 * b[4] + w * 0.5329522;
            b[5] = -0.7616 * b[5] - w * 0.0168980;
            const double p = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + w * 0.5362;
            b[6] = w * 0.115926;
            v[static_cast<std::size_t>(i)] = p;
            sum += p * p;
        }
        const double gain = std::pow(10.0, -18.0 / 20.0) / std::sqrt(sum / n);
        auto& out = ch == 0 ? s.l : s.r;
        for (int i = 0; i < n; ++i)
            out[static_cast<std::size_t>(i)] = static_cast<float>(v[static_cast<std::size_t>(i)] * gain);
    }
    return s;
}

const Stereo& fittingSignal()
{
    static const Stereo s = pinkNoise(kLength, 18);
    return s;
}

// Output level against input level in dB over the measured second, the output 18 samples late.
double levelDb(const Stereo& in, const Stereo& out)
{
    double a = 0.0, b = 0.0;
    for (int i = 0; i < kMeasure; ++i)
    {
        const auto k = static_cast<std::size_t>(kSettle + i);
        a += double(in.l[k]) * in.l[k] + double(in.r[k]) * in.r[k];
        b += double(out.l[k + kLatency]) * out.l[k + kLatency] + double(out.r[k + kLatency]) * out.r[k + kLatency];
    }
    return 10.0 * std::log10(std::max(b, 1e-30) / a);
}

EngineSettings settingsFor(int type, int character, double drive, bool autoLevel)
{
    EngineSettings s;
    s.type = type;
    s.character = character;
    s.drive = static_cast<float>(drive);
    s.autoLevel = autoLevel;
    s.limit = false;
    return s;
}

struct Meter
{
    std::unique_ptr<DriveEngine> engine = std::make_unique<DriveEngine>();

    // The whole engine's output level.
    double engineLevel(const EngineSettings& s)
    {
        engine->prepare(kRate, 512, s);
        Stereo out = fittingSignal();
        for (int pos = 0; pos < kLength; pos += 512)
        {
            const int n = std::min(512, kLength - pos);
            engine->processInGridPieces(out.l.data() + pos, out.r.data() + pos, n, s, nullptr);
        }
        return levelDb(fittingSignal(), out);
    }

    // The output level of the engine's active chain alone (drive 0..48 dB, so no input trim) with its
    // level correction set to correctionDb instead of the tables' value. Also gives the chain's
    // compensation in dB at that drive.
    double chainLevel(const EngineSettings& s, double correctionDb, double* compensationDb = nullptr)
    {
        engine->prepare(kRate, 512, s);
        DriveChain& chain = engine->chains[static_cast<std::size_t>(engine->activeChain)];
        chain.levelCorrectionDb = correctionDb;
        chain.levelCorrectionTargetGain = std::pow(10.0, correctionDb / 20.0);
        chain.reset();
        Stereo out = fittingSignal();
        for (int pos = 0; pos < kLength; pos += DriveEngine::kGrid)
        {
            const int n = std::min(DriveEngine::kGrid, kLength - pos);
            chain.process(out.l.data() + pos, out.r.data() + pos, n);
        }
        if (compensationDb != nullptr)
        {
            const double d = s.drive;
            const double c = chain.mainLane != nullptr ? chain.mainLane->levelAtDrive(d)
                                                       : chain.stages[static_cast<std::size_t>(chain.stageType)]->levelAtDrive(d);
            *compensationDb = c + chain.correctionAt(d);
        }
        return levelDb(fittingSignal(), out);
    }

    // The chain's level correction that makes its output level equal its input level.
    double levelNeutralCorrection(const EngineSettings& s, double* compensationDb)
    {
        double correction = 0.0;
        for (int step = 0; step < 8; ++step)
        {
            const double level = chainLevel(s, correction, compensationDb);
            if (std::fabs(level) < 0.001)
                break;
            correction -= level;
        }
        return correction;
    }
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
// ends and spoils no other stretch. Values with fixed[j] set are kept.
void fitRow(const std::vector<double>& bp, const std::vector<double>& x, const std::vector<double>& want,
            const std::vector<bool>& fixed, double* v)
{
    const std::size_t k = bp.size(), n = x.size();
    for (std::size_t j = 0; j < k; ++j)
        for (std::size_t i = 0; i < n; ++i)
            if (!fixed[j] && x[i] == bp[j])
                v[j] = want[i];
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
            double a = v[j] - 12.0, b = v[j] + 12.0;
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

// Drives in steps of 1.5 dB over lo..hi together with the breakpoints.
std::vector<double> grid(double lo, double hi, const double* points, int count)
{
    std::set<double> g(points, points + count);
    for (double d = lo; d <= hi + 1e-9; d += 1.5)
        g.insert(d);
    return { g.begin(), g.end() };
}

struct GivenRows
{
    std::set<std::pair<int, int>> b, c, off;
};

// The largest error in dB and the drive where it is.
struct Worst
{
    double error = 0.0, drive = 0.0;
    void add(double e, double d)
    {
        if (std::fabs(e) > std::fabs(error))
        {
            error = e;
            drive = d;
        }
    }
};

// What a pair's fit found: how its rows were made and the errors reached on the fitting signal,
// as the fit predicts them and, with --report, as measured again with the final rows.
struct PairResult
{
    std::string bHow, cHow, offHow;
    Worst chain, heard, rise;                   // predicted from the fit's measurements
    Worst chainBlownPoints;                     // BLOWN below 12 dB, where its own given B points hold
    Worst chainMeasured, heardMeasured, riseMeasured; // measured again (--report)
    std::vector<double> trace;                  // --trace: drive, chain, auto, rise per drive
};

void fitPair(Meter& m, int t, int c, const GivenRows& given, bool report, PairResult& r)
{
    const bool givenB = given.b.count({ t, c }) != 0, givenC = given.c.count({ t, c }) != 0,
               givenOff = given.off.count({ t, c }) != 0;
    double* rowB = calib::tableB[t][c];
    double* rowC = calib::tableC[t][c];
    double* rowOff = calib::tableOff[t][c];
    const std::vector<double> bPoints(kBPoints, kBPoints + 6), cPoints(kCPoints, kCPoints + 17),
        offPoints(kOffPoints, kOffPoints + 9);
    const std::vector<double> driveGrid = grid(0.0, 48.0, kBPoints, 6); // holds OFF's points too
    const std::vector<double> autoGrid = grid(-30.0, 48.0, kCPoints, 17);

    // B: the level correction that makes the chain level-neutral, and the natural rise.
    std::vector<double> wantB, natural, bDrives;
    for (double d : driveGrid)
    {
        double comp = 0.0;
        const EngineSettings s = settingsFor(t, c, d, true);
        const double neutral = m.levelNeutralCorrection(s, &comp);
        natural.push_back(-neutral - comp);
        const double rest = ravelstrike::laneLevelCorrection(s) - ravelstrike::characterLevelCorrectionB(t, c, d);
        wantB.push_back(neutral - rest);
    }
    if (!givenB)
    {
        std::vector<bool> fixed(6, false);
        std::vector<double> x, want;
        for (std::size_t i = 0; i < driveGrid.size(); ++i)
            if (t != kBlown || driveGrid[i] >= 12.0) // BLOWN reads its own points below 12 dB
            {
                x.push_back(driveGrid[i]);
                want.push_back(wantB[i]);
            }
        if (t == kBlown)
        {
            // BLOWN's own points at 0 dB and toward 12 dB (read at 9 and 10.5 dB, one segment).
            rowB[0] = ravelstrike::characterLevelCorrectionB(t, c, 0.0);
            rowB[1] = 2.0 * ravelstrike::characterLevelCorrectionB(t, c, 10.5) - ravelstrike::characterLevelCorrectionB(t, c, 9.0);
            fixed[0] = fixed[1] = true;
        }
        fitRow(bPoints, x, want, fixed, rowB);
        for (int k = 0; k < 6; ++k)
            rowB[k] = round(rowB[k], 1e4);
        r.bHow = t == kBlown ? "fitted-blown" : "fitted";
    }
    for (std::size_t i = 0; i < driveGrid.size(); ++i)
        (t == kBlown && driveGrid[i] < 12.0 ? r.chainBlownPoints : r.chain)
            .add(ravelstrike::characterLevelCorrectionB(t, c, driveGrid[i]) - wantB[i], driveGrid[i]);

    // C through the whole engine with the final B; auto level is a plain gain after the chain.
    std::vector<double> heard, usedC, wantC;
    for (double d : autoGrid)
    {
        heard.push_back(m.engineLevel(settingsFor(t, c, d, true)));
        usedC.push_back(ravelstrike::characterLevelCorrectionC(t, c, d));
        wantC.push_back(usedC.back() - heard.back());
    }
    if (!givenC)
    {
        if (t == kBlown)
            for (int k = 0; k < 17; ++k) // not read: BLOWN's own points at these breakpoints
                rowC[k] = ravelstrike::characterLevelCorrectionC(t, c, kCPoints[k]);
        else
            fitRow(cPoints, autoGrid, wantC, std::vector<bool>(17, false), rowC);
        for (int k = 0; k < 17; ++k)
            rowC[k] = round(rowC[k], 100.0);
        r.cHow = t == kBlown ? "blown-points" : "fitted";
    }
    for (std::size_t i = 0; i < autoGrid.size(); ++i)
        r.heard.add(ravelstrike::characterLevelCorrectionC(t, c, autoGrid[i]) - wantC[i], autoGrid[i]);

    // OFF: with auto level off the engine leaves heard − C − the lane correction, plus OFF.
    std::vector<double> wantOff, left;
    for (std::size_t i = 0; i < driveGrid.size(); ++i)
    {
        const double d = driveGrid[i];
        const auto at = static_cast<std::size_t>(std::find(autoGrid.begin(), autoGrid.end(), d) - autoGrid.begin());
        left.push_back(heard[at] - usedC[at] - ravelstrike::laneLevelCorrection(settingsFor(t, c, d, true)));
        wantOff.push_back((natural[i] - natural[0]) - (left[i] - left[0]));
    }
    if (!givenOff)
    {
        std::vector<bool> fixed(9, false);
        rowOff[0] = 0.0; // no rise at 0 dB
        fixed[0] = true;
        fitRow(offPoints, driveGrid, wantOff, fixed, rowOff);
        for (int k = 0; k < 9; ++k)
            rowOff[k] = round(rowOff[k], 100.0);
        r.offHow = "fitted";
    }
    for (std::size_t i = 0; i < driveGrid.size(); ++i)
        r.rise.add(readRow(offPoints, rowOff, driveGrid[i]) - wantOff[i], driveGrid[i]);

    if (report)
    {
        // Measured again with the final rows: the chain and the rise with auto level off over the
        // drive grid, the output with auto level on over the auto-level grid.
        double off0 = 0.0;
        for (std::size_t i = 0; i < driveGrid.size(); ++i)
        {
            const double d = driveGrid[i];
            const EngineSettings s = settingsFor(t, c, d, true);
            const double chain = m.chainLevel(s, ravelstrike::laneLevelCorrection(s));
            const double off = m.engineLevel(settingsFor(t, c, d, false));
            if (i == 0)
                off0 = off;
            const double rise = (off - off0) - (natural[i] - natural[0]);
            r.chainMeasured.add(chain, d);
            r.riseMeasured.add(rise, d);
            r.trace.insert(r.trace.end(), { d, chain, rise });
        }
        for (double d : autoGrid)
        {
            const double level = m.engineLevel(settingsFor(t, c, d, true));
            r.heardMeasured.add(level, d);
            r.trace.insert(r.trace.end(), { d, level, 1e9 });
        }
    }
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

std::string worst(const Worst& w, bool isGiven)
{
    char text[64];
    std::snprintf(text, sizeof text, "%6.2f @%5.1f%s", w.error, w.drive, isGiven ? " g" : "  ");
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    bool report = false, trace = false;
    std::string checkFile;
    std::vector<std::pair<int, int>> pairs;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        if (a == "--report")
            report = true;
        else if (a == "--check" && i + 1 < argc)
            checkFile = argv[++i];
        else if (a == "--trace")
            report = trace = true;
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
            std::fprintf(stderr, "usage: calibrate_levels [--pairs T:C,...] [--report | --trace] [--check FILE] < given rows\n");
            return 2;
        }
    }
    if (pairs.empty())
        for (int t = 0; t < 19; ++t)
            for (int c = 0; c < 3; ++c)
                pairs.emplace_back(t, c);

    GivenRows given;
    std::string line;
    while (std::getline(std::cin, line))
    {
        std::stringstream in(line);
        std::string table;
        int t = -1, c = -1;
        if (!(in >> table >> t >> c))
            continue;
        if (t < 0 || t > 18 || c < 0 || c > 2)
        {
            std::fprintf(stderr, "calibrate_levels: bad given row '%s'\n", line.c_str());
            return 2;
        }
        const int width = table == "B" ? 6 : table == "C" ? 17 : table == "OFF" ? 9 : 0;
        double* row = table == "B" ? calib::tableB[t][c] : table == "C" ? calib::tableC[t][c] : calib::tableOff[t][c];
        int n = 0;
        for (double v; n < width && in >> v; ++n)
            row[n] = v;
        if (width == 0 || n != width)
        {
            std::fprintf(stderr, "calibrate_levels: bad given row '%s'\n", line.c_str());
            return 2;
        }
        (table == "B" ? given.b : table == "C" ? given.c : given.off).insert({ t, c });
    }

    // The first preparation builds the stages and their characterisation once; then one engine per thread.
    std::vector<PairResult> results(pairs.size());
    std::atomic<std::size_t> next { 0 };
    const unsigned threads = std::max(1u, std::min<unsigned>(std::thread::hardware_concurrency(), static_cast<unsigned>(pairs.size())));
    {
        Meter warm;
        warm.engineLevel(settingsFor(0, 1, 0.0, true));
    }
    std::vector<std::thread> workers;
    for (unsigned w = 0; w < threads; ++w)
        workers.emplace_back([&] {
            Meter m;
            for (std::size_t i; (i = next.fetch_add(1)) < pairs.size();)
                fitPair(m, pairs[i].first, pairs[i].second, given, report, results[i]);
        });
    for (auto& w : workers)
        w.join();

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
        std::printf("# Written by tools/calibrate (calibrate_levels) from the drive engine measured on pink noise at\n"
                    "# -18 dBFS RMS; read by tools/level_tables.py. <table> <type> <character> <how> <values>\n");
        for (const std::string& row : rows)
            std::printf("%s\n", row.c_str());
        std::fflush(stdout);
    }

    // The errors reached: the signed largest error in dB and its drive; g marks a given row.
    std::fprintf(stderr, "%-6s %-6s | %-16s %-16s %-16s%s\n", "type", "char", "chain (B)", "auto on (C)",
                 "rise off (OFF)", report ? " | measured again: chain, auto on, rise off" : "");
    for (std::size_t i = 0; i < pairs.size(); ++i)
    {
        const auto [t, c] = pairs[i];
        const PairResult& r = results[i];
        const bool gb = given.b.count({ t, c }) != 0, gc = given.c.count({ t, c }) != 0, go = given.off.count({ t, c }) != 0;
        std::fprintf(stderr, "%-6s %-6s | %s %s %s", kTypes[t], kCharacters[c], worst(r.chain, gb).c_str(),
                     worst(r.heard, gc).c_str(), worst(r.rise, go).c_str());
        if (report)
            std::fprintf(stderr, " | %s %s %s", worst(r.chainMeasured, gb).c_str(), worst(r.heardMeasured, gc).c_str(),
                         worst(r.riseMeasured, go).c_str());
        std::fprintf(stderr, "\n");
        const auto miss = [&](bool isGiven, const Worst& w, const char* table) {
            if (isGiven && std::fabs(w.error) > kBound)
                std::fprintf(stderr, "    the given %s row misses the %.0f dB bound\n", table, kBound);
        };
        miss(gb, r.chain, "B");
        miss(gc, r.heard, "C");
        if (t == kBlown)
        {
            // BLOWN's auto level reads its own given C points and trim; below 12 dB its own B points.
            std::fprintf(stderr, "    BLOWN's own given points: B below 12 dB %s, C and trim %s\n",
                         worst(r.chainBlownPoints, true).c_str(), worst(r.heard, true).c_str());
            miss(true, r.chainBlownPoints, "BLOWN B points");
            miss(true, r.heard, "BLOWN C points");
        }
        miss(go, r.rise, "OFF");
        if (trace)
        {
            for (std::size_t k = 0; k + 2 < r.trace.size(); k += 3)
                std::fprintf(stderr, r.trace[k + 2] > 1e8 ? "    %5.1f dB: auto on %6.2f\n" : "    %5.1f dB: chain %6.2f  rise off %6.2f\n",
                             r.trace[k], r.trace[k + 1], r.trace[k + 2]);
        }
    }
    return status;
}
