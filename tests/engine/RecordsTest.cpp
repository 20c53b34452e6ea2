// The shared records: settings defaults, the scope feed's counters, the cleared band meter.
#include "engine/BandMeter.h"
#include "engine/EngineSettings.h"
#include "engine/ScopeFeed.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

using namespace ravelstrike;

// Pins the starting state and edge behaviour of three plain records. The settings must come up
// with usable defaults, the scope feed must clamp its request counter while its write counters
// wrap, and a cleared meter must output silence. The tests are independent of each other.
TEST(EngineSettings, DefaultsAreTheRecordsConstructorValues)
{
    const EngineSettings s;
    EXPECT_EQ(s.drive, 12.0f);
    EXPECT_EQ(s.type, 0);
    EXPECT_EQ(s.character, 1);
    EXPECT_EQ(s.oversample, 0);
    EXPECT_TRUE(s.autoLevel);
    EXPECT_EQ(s.mix, 1.0f);
    EXPECT_TRUE(s.cabAuto);
    EXPECT_EQ(s.cab, 1.0f);
    EXPECT_TRUE(s.limit);
    EXPECT_EQ(s.eqBoostTargets, 1);
    EXPECT_EQ(s.lawMode, 2);
    EXPECT_EQ(s.lawExemptions, 1);
    EXPECT_EQ(s.lawCurveMode, 4);
    EXPECT_EQ(s.lawScale, 1.0);
    for (const auto& t : s.targets)
    {
        EXPECT_EQ(t.focus, 1000.0f);
        EXPECT_EQ(t.width, 1.5f);
        EXPECT_EQ(t.amount, 0.0f);
        EXPECT_EQ(t.zoneCode, 0);
        EXPECT_TRUE(t.eq);
        EXPECT_TRUE(t.on);
        EXPECT_FALSE(t.fastGlide);
    }
}

TEST(ScopeFeed, CountDownStopsAtZeroAndWrittenWraps)
{
    auto feed = std::make_unique<ScopeFeed>();
    EXPECT_FALSE(feed->isActive());
    feed->request(5);
    EXPECT_TRUE(feed->isActive());
    // A block longer than the request is normal: 5 − 16 stops at 0 instead of going negative.
    feed->countDown(16);
    EXPECT_EQ(feed->activeSamples.load(), 0);
    EXPECT_FALSE(feed->isActive());
    feed->request(-3);
    EXPECT_EQ(feed->activeSamples.load(), 0);

    // The counter is unsigned and wraps modulo 2^32: starting 4 below the wrap, adding 16 gives
    // 12.
    feed->written.store(std::numeric_limits<std::uint32_t>::max() - 3);
    feed->addWritten(16);
    EXPECT_EQ(feed->written.load(), 12u);
}

TEST(ScopeFeed, PushWrapsTheRingIndex)
{
    auto feed = std::make_unique<ScopeFeed>();
    for (int i = 0; i < ScopeFeed::kRingSize + 3; ++i)
        feed->push(static_cast<float>(i));
    // The three extra pushes overwrite slots 0 to 2, so slot 3 still holds its first value.
    EXPECT_EQ(feed->writeIndex.load(), 3);
    EXPECT_EQ(feed->ring[2].load(), static_cast<float>(ScopeFeed::kRingSize + 2));
    EXPECT_EQ(feed->ring[3].load(), 3.0f);
}

TEST(BandMeter, ClearZeroesCoefficientsSoTheBandOutputsZero)
{
    auto m = std::make_unique<BandMeter>();
    m->band = designBandPass(1000.0, 1.0, 48000.0);
    m->dd = 1.0;
    m->history[7] = 2.0f;
    m->clear();
    // Zero coefficients silence the band even for a non-zero input of 1.0.
    EXPECT_EQ(biquadProcess(m->band, m->refState, 1.0), 0.0);
    EXPECT_EQ(m->dd, 0.0);
    EXPECT_EQ(m->history[7], 0.0f);
}
