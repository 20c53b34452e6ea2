// The drive chain's processing measured on its output: latency, the final soft clip, defended
// bands, the zone route, the dynamic drive, non-finite input, piece-size independence, allocation.
#include "AllocationCounter.h"

#include "engine/DriveChain.h"
#include "engine/EngineConfig.h"
#include "engine/LaneBank.h"
#include "stages/TypeMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace ravelstrike;

namespace {

constexpr double kRate = 48000.0;
constexpr double kPi = 3.14159265358979323846;
constexpr int kWire = 84; // a target type's main stage type: its lane passes the signal unchanged

// A bank and a chain prepared at a rate as the engine does; the chain points into the bank.
struct Rig
{
    std::unique_ptr<LaneBank> bank = std::make_unique<LaneBank>();
    std::unique_ptr<DriveChain> chain = std::make_unique<DriveChain>();

    explicit Rig(double rate = kRate)
    {
        buildLaneBank(*chain, *bank);
        chain->prepare(rate);
        chain->applyEngineDefaults();
    }
    ~Rig() { chain.reset(); }

    // Stage type, character, oversampling and zone types; drive and level correction 0, targets
    // not placed; then a reset.
    DriveChain& configure(int stageType, int character = 1, bool oversamplingOff = false,
                          std::array<int, 4> zones = { -1, -1, -1, -1 })
    {
        EngineConfig c;
        c.stageType = stageType;
        c.character = character;
        c.oversample = oversamplingOff ? 1 : 0;
        c.zoneType = zones;
        chain->applyConfig(c);
        chain->correctionTable = nullptr;
        chain->driveTargetDb = 0.0;
        chain->levelCorrectionDb = 0.0;
        chain->levelCorrectionTargetGain = 1.0;
        for (auto& t : chain->targets)
            t = { 1000.0, 1.0, 0.0 };
        chain->reset();
        return *chain;
    }
};

// One channel's signal on both channels, processed in pieces of `piece` samples; the left output.
std::vector<float> run(DriveChain& chain, const std::vector<float>& in, int piece = 256)
{
    std::vector<float> l = in, r = in;
    for (std::size_t i = 0; i < in.size(); i += static_cast<std::size_t>(piece))
    {
        const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(piece), in.size() - i));
        chain.process(l.data() + i, r.data() + i, n);
    }
    return l;
}

std::vector<float> impulse(int length, float height, int at = 0)
{
    std::vector<float> x(static_cast<std::size_t>(length), 0.0f);
    x[static_cast<std::size_t>(at)] = height;
    return x;
}

std::vector<float> sine(int length, double hz, double amplitude)
{
    std::vector<float> x(static_cast<std::size_t>(length));
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float>(amplitude * std::sin(2.0 * kPi * hz * static_cast<double>(i) / kRate));
    return x;
}

int peakIndex(const std::vector<float>& y)
{
    return static_cast<int>(std::max_element(y.begin(), y.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); })
                            - y.begin());
}

// Of y[from, from + n), n holding whole periods of hz: the fundamental's energy and everything
// else (harmonics, intermodulation, noise) with the mean removed.
struct Split
{
    double fundamental = 0.0, rest = 0.0;
    double restDb() const { return 10.0 * std::log10((rest + 1e-30) / (fundamental + 1e-30)); }
};
Split split(const std::vector<float>& y, std::size_t from, std::size_t n, double hz)
{
    double mean = 0.0;
    for (std::size_t i = from; i < from + n; ++i)
        mean += y[i];
    mean /= static_cast<double>(n);
    double s = 0.0, c = 0.0, total = 0.0;
    for (std::size_t i = from; i < from + n; ++i)
    {
        const double v = y[i] - mean, w = 2.0 * kPi * hz * static_cast<double>(i) / kRate;
        s += v * std::sin(w);
        c += v * std::cos(w);
        total += v * v;
    }
    Split out;
    out.fundamental = 2.0 * (s * s + c * c) / static_cast<double>(n);
    out.rest = std::max(0.0, total - out.fundamental);
    return out;
}

} // namespace

TEST(DriveChainProcess, AnImpulseLeavesEighteenSamplesLateWithOversamplingOnAndOff)
{
    Rig rig;
    // Plain stages (library and product), a voice lane, an amp lane, a wire lane; a mangle lane's
    // filters move its peak by a sample, but it starts at the same place.
    for (int stageType : { 0, 12, 40, 77, 80, 90, kWire })
        for (bool off : { false, true })
        {
            // Some curves are biased (their output at 0 is not 0): take the silent output away.
            DriveChain& chain = rig.configure(stageType, 1, off);
            const std::vector<float> silent = run(chain, std::vector<float>(256, 0.0f));
            chain.reset();
            std::vector<float> y = run(chain, impulse(256, 0.01f));
            for (std::size_t i = 0; i < y.size(); ++i)
                y[i] -= silent[i];
            if (stageType != 90)
            {
                EXPECT_EQ(peakIndex(y), 18) << "stage type " << stageType << (off ? " off" : " on");
            }
            if (off)
            {
                for (int i = 0; i < 18; ++i)
                    EXPECT_LT(std::fabs(y[static_cast<std::size_t>(i)]), 1e-9f) << stageType << " at " << i;
                EXPECT_GT(std::fabs(y[18]), 1e-4f) << stageType;
            }
        }
}

TEST(DriveChainProcess, TheSoftClipBoundsTheOutputAtTwo)
{
    Rig rig;
    DriveChain& chain = rig.configure(kWire, 1, true);
    // The wire path is linear: measure its gain at the impulse's output sample first.
    const double g = run(chain, impulse(32, 0.01f))[18] / 0.01;
    ASSERT_GT(g, 0.9);
    struct Case { double before, after, tolerance; };
    const Case cases[] { { 1.0, 1.0, 1e-6 }, { 0.5, 0.5, 1e-6 }, { 1.5, 1.4621, 1e-4 }, { 3.0, 1.0 + std::tanh(2.0), 1e-4 },
                         { 6.5, 2.0, 0.0 }, { 1e6, 2.0, 0.0 } };
    for (const Case& c : cases)
        for (double sign : { 1.0, -1.0 })
        {
            chain.reset();
            const std::vector<float> y = run(chain, impulse(32, static_cast<float>(sign * c.before / g)));
            EXPECT_NEAR(y[18], sign * c.after, c.tolerance) << c.before;
            for (float v : y)
                EXPECT_LE(std::fabs(v), 2.0f);
        }
}

TEST(DriveChainProcess, NonFiniteInputGivesZeroAndTheChainRecovers)
{
    Rig rig;
    for (int stageType : { 0, 80 })
        for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
        {
            DriveChain& chain = rig.configure(stageType, 2);
            chain.driveTargetDb = 24.0;
            chain.targets[0] = { 500.0, 1.0, -12.0 };
            chain.targets[1] = { 3000.0, 1.0, 9.0 };
            chain.reset();
            std::vector<float> first = sine(512, 440.0, 0.3);
            first[100] = bad;
            const std::vector<float> y = run(chain, first, 512);
            for (float v : y)
                ASSERT_TRUE(std::isfinite(v));
            EXPECT_FALSE(chain.resetPending);
            EXPECT_EQ(chain.sampleCounter, 0); // the chain was reset at the end of the piece
            EXPECT_EQ(y[140], 0.0f);
            EXPECT_EQ(y[511], 0.0f);

            // Recovered: the next piece sounds exactly as from a fresh reset.
            const std::vector<float> next = sine(1024, 440.0, 0.3);
            const std::vector<float> afterNan = run(chain, next, 1024);
            chain.reset();
            EXPECT_EQ(afterNan, run(chain, next, 1024)) << stageType;
            EXPECT_GT(std::fabs(afterNan[500]) + std::fabs(afterNan[510]), 0.01f);
        }
}

TEST(DriveChainProcess, TheOutputDoesNotDependOnThePieceSizes)
{
    Rig rig;
    for (bool off : { false, true })
    {
        DriveChain& chain = rig.configure(1, 2, off, { -1, 5, -1, -1 });
        chain.driveTargetDb = 30.0;
        chain.targets[0] = { 400.0, 1.0, -9.0 };
        chain.targets[1] = { 2000.0, 1.0, 9.0 };
        chain.eqBoostAmount = 1.0;
        chain.reset();
        const std::vector<float> x = sine(2000, 220.0, 0.5);
        const std::vector<float> whole = run(chain, x, 2000);
        chain.reset();
        std::vector<float> l = x, r = x;
        std::size_t at = 0;
        for (int piece : { 0, 1, 7, 16, 33, 0, 250, 5, 1000 })
        {
            chain.process(l.data() + at, r.data() + at, piece);
            at += static_cast<std::size_t>(piece);
        }
        chain.process(l.data() + at, r.data() + at, static_cast<int>(x.size() - at));
        EXPECT_EQ(whole, l) << (off ? "off" : "on");
    }
}

TEST(DriveChainProcess, ProcessingAllocatesNothing)
{
    Rig rig;
    struct Case { int stageType, character; bool off; std::array<int, 4> zones; };
    const Case cases[] { { 0, 1, false, { -1, -1, -1, -1 } }, { 0, 2, true, { -1, -1, -1, -1 } },
                         { 80, 2, false, { -1, -1, -1, -1 } }, { 40, 0, false, { -1, 86, -1, -1 } },
                         { 90, 2, true, { 80, -1, -1, -1 } } };
    auto feed = std::make_unique<ScopeFeed>();
    rig.chain->scope = feed.get();
    for (const Case& c : cases)
    {
        DriveChain& chain = rig.configure(c.stageType, c.character, c.off, c.zones);
        chain.driveTargetDb = 24.0;
        chain.targets[0] = { 300.0, 1.0, -9.0 };
        chain.targets[1] = { 1500.0, 1.0, 9.0 };
        chain.eqBoostAmount = 1.0;
        chain.reset();
        std::vector<float> l = sine(512, 330.0, 0.5), r = l;
        l[300] = std::numeric_limits<float>::quiet_NaN(); // the reset after a non-finite piece too
        feed->request(1 << 20);
        const long before = alloccount::allocations();
        for (int p = 0; p < 4; ++p)
            chain.process(l.data() + 128 * p, r.data() + 128 * p, 128);
        EXPECT_EQ(alloccount::allocations(), before) << c.stageType;
    }
    rig.chain->scope = nullptr;
}

TEST(DriveChainProcess, ADefendedBandPassesCleanWhileTheRestDistorts)
{
    Rig rig;
    const int hot = kerv::ravelstrike::characterStageType(1);
    // Whole periods of both tones in the analysed stretch.
    constexpr std::size_t from = 2048, n = 12288;
    for (int character : { 1, 2 })
        for (bool off : { false, true })
        {
            auto restDb = [&](double hz, double defendDb) {
                DriveChain& chain = rig.configure(hot, character, off);
                chain.driveTargetDb = 30.0;
                chain.targets[2] = { 3000.0, 1.0, defendDb };
                chain.reset();
                return split(run(chain, sine(static_cast<int>(from + n), hz, 0.3)), from, n, hz).restDb();
            };
            const double inBandDistorted = restDb(3000.0, 0.0), inBandDefended = restDb(3000.0, -18.0);
            const double outsideDistorted = restDb(187.5, 0.0), outsideDefended = restDb(187.5, -18.0);
            SCOPED_TRACE(testing::Message() << "character " << character << (off ? " off" : " on"));
            EXPECT_GT(inBandDistorted, -25.0);
            EXPECT_LT(inBandDefended, inBandDistorted - 10.0);
            EXPECT_GT(outsideDefended, -15.0);
            EXPECT_NEAR(outsideDefended, outsideDistorted, 3.0);
        }
}
