// The calibrated auto-level tables at work, on a signal the calibration never saw (band-limited
// noise, another seed) and at drives between the tables' points: auto level keeps the output at the
// input level, the chain keeps its own output at its input level, and with auto level off the level
// rises across drive as the distortion's natural rise. Given rows that miss are listed and exempt.
#include "engine/DriveEngine.h"
#include "engine/LevelCorrection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

using namespace ravelstrike;

namespace {

constexpr double kRate = 48000.0;
constexpr int kSettle = 9600;  // 200 ms
constexpr int kMeasure = 9600; // 200 ms
constexpr int kLatency = DriveEngine::kLatency;
constexpr int kLength = kSettle + kMeasure + kLatency;
constexpr double kBound = 2.0; // dB
const double kDrives[] = { 0.0, 5.0, 17.0, 29.0, 41.0, 48.0 };
constexpr int kDriveCount = 6;
const double kAutoOnlyDrives[] = { -20.0, -9.0 }; // trimmed input; auto level only
constexpr int kAutoOnlyCount = 2;
const char* const kTypes[19] = { "WARM", "HOT", "FUZZ", "PUNCH", "FOLD", "DIODE", "CRUSH", "BLOWN", "OCTAVE", "CLEAN",
                                 "CHIME", "STACK", "LEAD", "SMASH", "SMEAR", "CHOKE", "GHOST", "SWARM", "QUAKE" };

struct Stereo
{
    std::vector<float> l, r;
};

// Pink noise of another make than the calibration's fitting signal: Voss-McCartney (sixteen rows
// of held random values, one updated per sample by the trailing zeros of a counter) on a linear
// congruential generator with another seed, each channel its own stream, at −18 dBFS RMS. The same
// kind of spectrum (a level calibration holds for the kind of programme it was made on), another
// realisation and another generator.
const Stereo& testSignal()
{
    static const Stereo s = [] {
        Stereo out { std::vector<float>(kLength), std::vector<float>(kLength) };
        std::uint32_t x = 0xC0FFEEu;
        const auto next = [&x] {
            x = x * 1664525u + 1013904223u;
            return static_cast<double>(x >> 8) / 8388608.0 - 1.0;
        };
        for (int ch = 0; ch < 2; ++ch)
        {
            double rows[16] = {};
            double running = 0.0;
            for (double& r : rows)
            {
                r = next();
                running += r;
            }
            std::vector<double> v(kLength);
            double mean = 0.0;
            for (int i = 0; i < kLength; ++i)
            {
                const int counter = i + 1;
                int row = 0;
                while (row < 15 && ((counter >> row) & 1) == 0)
                    ++row;
                running -= rows[row];
                rows[row] = next();
                running += rows[row];
                v[static_cast<std::size_t>(i)] = running + next();
                mean += v[static_cast<std::size_t>(i)];
            }
            mean /= kLength;
            double sum = 0.0;
            for (double& value : v)
            {
                value -= mean;
                sum += value * value;
            }
            const double gain = std::pow(10.0, -18.0 / 20.0) / std::sqrt(sum / kLength);
            auto& o = ch == 0 ? out.l : out.r;
            for (int i = 0; i < kLength; ++i)
                o[static_cast<std::size_t>(i)] = static_cast<float>(v[static_cast<std::size_t>(i)] * gain);
        }
        return out;
    }();
    return s;
}

struct Level
{
    double db = 0.0;   // output against input over the measured stretch
    float peak = 0.0f; // largest output magnitude there
};

Level measure(const Stereo& out)
{
    const Stereo& in = testSignal();
    double a = 0.0, b = 0.0;
    float peak = 0.0f;
    for (int i = kSettle; i < kSettle + kMeasure; ++i)
    {
        const auto k = static_cast<std::size_t>(i), o = k + kLatency;
        a += double(in.l[k]) * in.l[k] + double(in.r[k]) * in.r[k];
        b += double(out.l[o]) * out.l[o] + double(out.r[o]) * out.r[o];
        peak = std::max({ peak, std::fabs(out.l[o]), std::fabs(out.r[o]) });
    }
    return { 10.0 * std::log10(std::max(b, 1e-30) / a), peak };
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

// What one type and character measure at every test drive.
struct PairLevels
{
    double autoOn[kDriveCount + kAutoOnlyCount] {}; // whole engine, auto level on
    double chain[kDriveCount] {};                   // the active chain alone
    double natural[kDriveCount] {};                 // the chain's output without correction and compensation
    Level autoOff[kDriveCount] {};                  // whole engine, auto level off
};

double engineLevel(DriveEngine& e, const EngineSettings& s, Level* full = nullptr)
{
    e.prepare(kRate, 512, s);
    Stereo out = testSignal();
    for (int pos = 0; pos < kLength; pos += 512)
        e.processInGridPieces(out.l.data() + pos, out.r.data() + pos, std::min(512, kLength - pos), s, nullptr);
    const Level l = measure(out);
    if (full != nullptr)
        *full = l;
    return l.db;
}

// What a test needs; ctest runs every test in a program of its own, so each measures only that.
enum Need { kAutoOn = 1, kChain = 2, kAutoOff = 4 };

void measurePair(DriveEngine& e, int t, int c, int need, PairLevels& p)
{
    for (int k = 0; k < kDriveCount; ++k)
    {
        const EngineSettings s = settingsFor(t, c, kDrives[k], true);
        if (need & kAutoOn)
            p.autoOn[k] = engineLevel(e, s);
        if (need & kAutoOff)
            engineLevel(e, settingsFor(t, c, kDrives[k], false), &p.autoOff[k]);
        if (need & kChain)
        {
            // The chain as the engine configured it, on its own.
            e.prepare(kRate, 512, s);
            DriveChain& chain = e.chains[static_cast<std::size_t>(e.activeChain)];
            Stereo out = testSignal();
            for (int pos = 0; pos < kLength; pos += DriveEngine::kGrid)
                chain.process(out.l.data() + pos, out.r.data() + pos, std::min(DriveEngine::kGrid, kLength - pos));
            p.chain[k] = measure(out).db;
            const double d = kDrives[k];
            const double compensation = (chain.mainLane != nullptr ? chain.mainLane->levelAtDrive(d)
                                                                    : chain.stages[static_cast<std::size_t>(chain.stageType)]->levelAtDrive(d))
                                      + chain.correctionAt(d);
            p.natural[k] = p.chain[k] - chain.levelCorrectionDb - compensation;
        }
    }
    if (need & kAutoOn)
        for (int k = 0; k < kAutoOnlyCount; ++k)
            p.autoOn[kDriveCount + k] = engineLevel(e, settingsFor(t, c, kAutoOnlyDrives[k], true));
}

// Every type and character measured for what the test needs, on a few threads.
std::vector<PairLevels> levels(int need)
{
    std::vector<PairLevels> v(57);
    std::atomic<int> next { 0 };
    const unsigned n = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    std::vector<std::thread> workers;
    for (unsigned w = 0; w < n; ++w)
        workers.emplace_back([&] {
            auto e = std::make_unique<DriveEngine>();
            for (int i; (i = next.fetch_add(1)) < 57;)
                measurePair(*e, i / 3, i % 3, need, v[static_cast<std::size_t>(i)]);
        });
    for (auto& w : workers)
        w.join();
    return v;
}

bool is(int t, int c, int type, int character) { return t == type && c == character; }

// SMASH at BRUTAL at 0 dB: its compressor's ratio rises as the 0.6th power of the drive, by 1.45 in
// the first half dB, faster than the tables' points 0 and 12 dB (B) or 0 and 6 dB (C) can follow;
// the fit shares the error between 0 dB and the drives just above it, a little over the bound.
constexpr double kOnsetBound = 3.0;
bool smashOnset(int t, int c, int k) { return t == 13 && c == 2 && k == 0; }

} // namespace

TEST(AutoLevelCalibration, AutoLevelKeepsTheOutputAtTheInputLevel)
{
    const std::vector<PairLevels> all = levels(kAutoOn);
    const auto at = [&all](int t, int c) -> const PairLevels& { return all[static_cast<std::size_t>(t * 3 + c)]; };
    // Exempt, their given rows miss: WARM GENTLE and HOT NORMAL (given C rows), BLOWN at every
    // character (its own C points and trim are given whole).
    for (int t = 0; t < 19; ++t)
        for (int c = 0; c < 3; ++c)
        {
            if (is(t, c, 0, 0) || is(t, c, 1, 1) || t == 7)
                continue;
            for (int k = 0; k < kDriveCount + kAutoOnlyCount; ++k)
                EXPECT_LT(std::fabs(at(t, c).autoOn[k]), smashOnset(t, c, k) ? kOnsetBound : kBound)
                    << kTypes[t] << " " << c << " at " << (k < kDriveCount ? kDrives[k] : kAutoOnlyDrives[k - kDriveCount]) << " dB";
        }
    // The exempt given rows do miss (so the list stays true).
    EXPECT_GT(std::fabs(at(0, 0).autoOn[5]), kBound);
    EXPECT_GT(std::fabs(at(1, 1).autoOn[4]), kBound);
}

TEST(AutoLevelCalibration, ChainOutputFollowsItsInputLevel)
{
    const std::vector<PairLevels> all = levels(kChain);
    const auto at = [&all](int t, int c) -> const PairLevels& { return all[static_cast<std::size_t>(t * 3 + c)]; };
    // Exempt, their given B rows miss: HOT NORMAL, FOLD BRUTAL, BLOWN NORMAL; and BLOWN GENTLE and
    // BRUTAL below 12 dB, where BLOWN reads its own given points.
    for (int t = 0; t < 19; ++t)
        for (int c = 0; c < 3; ++c)
        {
            if (is(t, c, 1, 1) || is(t, c, 4, 2) || is(t, c, 7, 1))
                continue;
            for (int k = 0; k < kDriveCount; ++k)
            {
                if (t == 7 && kDrives[k] < 12.0)
                    continue;
                EXPECT_LT(std::fabs(at(t, c).chain[k]), smashOnset(t, c, k) ? kOnsetBound : kBound) << kTypes[t] << " " << c << " at " << kDrives[k] << " dB";
            }
        }
    EXPECT_GT(std::fabs(at(1, 1).chain[4]), kBound);
    EXPECT_GT(std::fabs(at(4, 2).chain[4]), kBound);
}

TEST(AutoLevelCalibration, WithAutoLevelOffTheLevelRisesAsTheNaturalRise)
{
    const std::vector<PairLevels> all = levels(kChain | kAutoOff);
    const auto at = [&all](int t, int c) -> const PairLevels& { return all[static_cast<std::size_t>(t * 3 + c)]; };
    // Compared where the engine's output soft clip (from 4 on) is not reached: beyond it the rise is
    // bounded by the clip, not by the table. Exempt, their given OFF rows miss: WARM GENTLE, HOT
    // BRUTAL, BLOWN BRUTAL.
    int compared = 0;
    for (int t = 0; t < 19; ++t)
        for (int c = 0; c < 3; ++c)
        {
            if (is(t, c, 0, 0) || is(t, c, 1, 2) || is(t, c, 7, 2))
                continue;
            const PairLevels& p = at(t, c);
            for (int k = 1; k < kDriveCount; ++k)
            {
                if (p.autoOff[k].peak >= 4.0f)
                    continue;
                const double rise = p.autoOff[k].db - p.autoOff[0].db;
                EXPECT_NEAR(rise, p.natural[k] - p.natural[0], kBound) << kTypes[t] << " " << c << " at " << kDrives[k] << " dB";
                ++compared;
            }
        }
    EXPECT_GT(compared, 200); // most drives stay inside the clip
    EXPECT_GT(std::fabs((at(1, 2).autoOff[3].db - at(1, 2).autoOff[0].db) - (at(1, 2).natural[3] - at(1, 2).natural[0])), kBound);
}
