// The target band meters: their windows and smoothing, the feed's count-down, the silence values,
// the residual from a clean to a clipped tone, and their state across a non-finite piece.
#include "ChainRig.h"

#include "engine/ScopeFeed.h"
#include "stages/TypeMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace chainrig;

namespace {

struct MeteredRig : Rig
{
    std::unique_ptr<ScopeFeed> feed = std::make_unique<ScopeFeed>();

    explicit MeteredRig(double rate = kRate) : Rig(rate) { chain->scope = feed.get(); }
    ~MeteredRig() { chain->scope = nullptr; }

    // A tone through the chain in pieces of 256 with the feed asking all the time.
    void play(const std::vector<float>& x)
    {
        feed->request(1 << 30);
        run(*chain, x);
    }
    float residual(int k) const { return feed->residualDb[static_cast<std::size_t>(k)].load(); }
    float level(int k) const { return feed->bandLevelDb[static_cast<std::size_t>(k)].load(); }
    float excess(int k) const { return feed->targetAmountDb[static_cast<std::size_t>(k)].load(); }
};

} // namespace

TEST(BandMeter, WindowAndSmoothingFollowTheCentre)
{
    struct Case { double rate, hz; int window; double tau; };
    const Case cases[] { { 48000.0, 100.0, 120, 0.05 }, { 48000.0, 40.0, 300, 0.125 }, { 48000.0, 4000.0, 3, 0.02 },
                         { 192000.0, 40.0, 1023, 0.125 }, { 48000.0, 12000.0, 1, 0.02 } };
    for (const Case& c : cases)
    {
        MeteredRig rig(c.rate);
        DriveChain& chain = rig.configure(0);
        chain.targets[2] = { c.hz, 1.0, 0.0 };
        chain.reset();
        rig.play(std::vector<float>(16, 0.0f));
        const BandMeter& m = chain.bandMeters[2];
        EXPECT_EQ(m.window, c.window) << c.rate << " " << c.hz;
        EXPECT_NEAR(m.smoothing, 1.0 - std::exp(-1.0 / (c.tau * c.rate)), 1e-12) << c.hz;
        EXPECT_FLOAT_EQ(rig.feed->centreHz[2].load(), static_cast<float>(c.hz));
    }
}

TEST(BandMeter, MeasuresOnlyThePiecesThatBeginWhileTheFeedAsks)
{
    MeteredRig rig;
    DriveChain& chain = rig.configure(0);
    std::vector<float> l = sine(16, 1000.0, 0.5), r = l;
    rig.feed->request(5);
    chain.process(l.data(), r.data(), 16);
    EXPECT_EQ(rig.feed->activeSamples.load(), 0);
    EXPECT_EQ(chain.scopeRingIndex, 16u); // the whole piece was measured
    rig.feed->residualDb[0].store(123.0f);
    chain.process(l.data(), r.data(), 16);
    EXPECT_EQ(chain.scopeRingIndex, 16u);
    EXPECT_EQ(rig.feed->residualDb[0].load(), 123.0f);
    // A piece of no samples still writes the feed from the averages.
    rig.feed->request(1);
    chain.process(l.data(), r.data(), 0);
    EXPECT_NE(rig.feed->residualDb[0].load(), 123.0f);
    EXPECT_EQ(rig.feed->activeSamples.load(), 1);
}

TEST(BandMeter, SilenceReadsMinusSixtyAndMinusOneTwentyAndTheExcessDecays)
{
    MeteredRig rig;
    DriveChain& chain = rig.configure(0);
    chain.targets[1] = { 1000.0, 1.0, 6.0 };
    chain.reset();
    rig.play(std::vector<float>(4800, 0.0f));
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(rig.residual(k), -60.0f);
        EXPECT_EQ(rig.level(k), -120.0f);
        EXPECT_EQ(rig.excess(k), 0.0f);
    }
    // A jump 40 dB above a steady quiet tone raises the excess; silence afterwards lets it decay.
    rig.play(sine(24000, 1000.0, 0.005));
    EXPECT_LT(rig.excess(1), 0.5f);
    rig.play(sine(480, 1000.0, 0.5));
    const float raised = rig.excess(1);
    EXPECT_GT(raised, 10.0f);
    EXPECT_GT(rig.level(1), -40.0f);
    rig.play(std::vector<float>(2880, 0.0f)); // 60 ms
    const float decayed = rig.excess(1);
    EXPECT_LT(decayed, raised * 0.5f);
    rig.play(std::vector<float>(48000, 0.0f));
    EXPECT_LT(rig.excess(1), 0.01f);
    EXPECT_EQ(rig.residual(1), -60.0f);
}

TEST(BandMeter, TheResidualGrowsFromACleanToAClippedTone)
{
    MeteredRig rig;
    const int hot = kerv::ravelstrike::characterStageType(1);
    // Two octaves wide, so that the band holds some of the harmonics.
    const double width = 2.0;
    auto residual = [&](double driveDb, double amplitude, double targetDb) {
        DriveChain& chain = rig.configure(hot);
        chain.driveTargetDb = driveDb;
        for (int k = 0; k < 4; ++k)
            chain.targets[static_cast<std::size_t>(k)] = { 1000.0, width, targetDb };
        chain.reset();
        rig.play(sine(9600, 1000.0, amplitude));
        return rig.residual(0);
    };
    const float clean = residual(0.0, 0.003, 0.0);
    const float driven = residual(18.0, 0.1, 0.0);
    const float clipped = residual(42.0, 0.5, 0.0);
    EXPECT_LT(clean, -50.0f);
    EXPECT_GT(driven, clean + 15.0f);
    EXPECT_GT(clipped, driven + 10.0f);
    EXPECT_GT(clipped, -20.0f);
    // An attacking target's emphasis is taken back out before the fit: a clean band stays clean.
    EXPECT_LT(residual(0.0, 0.001, 9.0), -50.0f);
}

TEST(BandMeter, ANonFinitePieceLeavesTheAveragesClearedNotStuck)
{
    MeteredRig rig;
    DriveChain& chain = rig.configure(0);
    rig.play(sine(4800, 1000.0, 0.5));
    EXPECT_GT(chain.bandLevelAvgDb[0], -60.0);
    std::vector<float> bad = sine(256, 1000.0, 0.5);
    bad[10] = std::numeric_limits<float>::quiet_NaN();
    rig.play(bad);
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(chain.bandLevelAvgDb[static_cast<std::size_t>(k)], -120.0);
        EXPECT_EQ(chain.bandExcessDb[static_cast<std::size_t>(k)], 0.0);
        EXPECT_TRUE(std::isfinite(rig.residual(k)));
        EXPECT_TRUE(std::isfinite(rig.level(k)));
        EXPECT_TRUE(std::isfinite(rig.excess(k)));
    }
    rig.play(sine(4800, 1000.0, 0.5));
    EXPECT_GT(rig.level(0), -60.0f);
    EXPECT_TRUE(std::isfinite(chain.bandLevelAvgDb[0]));
}
