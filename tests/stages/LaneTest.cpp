// Lane interface defaults, the pass-through lane and the character level correction tables.
#include "stages/CharacterLevelCorrection.h"
#include "stages/RsLane.h"
#include "stages/WireLane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using kerv::ravelstrike::RsLane;

// Adds nothing on purpose: it can only be instantiated while RsLane has no pure virtual methods,
// and whatever it returns is the base class's default.
struct DefaultLane : RsLane
{
};

// Doubles in shape and records the channel order of its calls.
struct DoublingLane : RsLane
{
    // One entry for each shape() call, in call order.
    std::vector<int> channels;
    double shape(int channel, double x) override
    {
        channels.push_back(channel);
        return 2.0 * x;
    }
};

// Overrides the parts processSample and levelAtDriveFor must reach through the virtual table.
struct ComposedLane : RsLane
{
    // The three steps don't commute, so a wrong order shows: 0.5 gives (0.5 + 1)·2 − 3 = 0, while
    // shape before pre would give −1.
    double pre(int, double x) override { return x + 1.0; }
    double shape(int, double x) override { return 2.0 * x; }
    double post(int, double x) override { return x - 3.0; }
    double levelAtDrive(double driveDb) override { return -0.5 * driveDb; }
};

// Channel 3 is included because the defaults must not depend on a stereo index. With a level that
// doesn't vary with drive, levelChange() returns its second argument as it came, also for drives
// below 0 and above 48 dB.
TEST(RsLane, DefaultsArePassThroughWithNeutralLevels)
{
    DefaultLane lane;
    lane.prepare(48000.0, 192000.0);
    lane.reset();
    lane.setDrive(24.0);
    lane.setVariant(2);
    for (double x : { -0.7, 0.0, 0.3, 5.0 })
        for (int ch : { 0, 1, 3 })
        {
            EXPECT_EQ(lane.pre(ch, x), x);
            EXPECT_EQ(lane.shape(ch, x), x);
            EXPECT_EQ(lane.post(ch, x), x);
            EXPECT_EQ(lane.processSample(ch, x), x);
            EXPECT_EQ(lane.preOversampled(ch, x), x);
            EXPECT_EQ(lane.postOversampled(ch, x), x);
        }
    for (double d : { -5.0, 0.0, 24.0, 60.0 })
    {
        EXPECT_EQ(lane.levelAtDrive(d), 0.0);
        EXPECT_EQ(lane.toneCutoffHz(d), 0.0);
        EXPECT_EQ(lane.levelChange(d, 6.0), 6.0);
        EXPECT_EQ(lane.levelAtDriveFor(d, 2), lane.levelAtDrive(d));
    }
    EXPECT_EQ(lane.smallSignalGain(), 1.0);
    EXPECT_FALSE(lane.handlesVariant());
    EXPECT_EQ(lane.variantDynamicsWeight(), 1.0);
    EXPECT_EQ(lane.driveScale(), 1.0);
    EXPECT_EQ(lane.maxDriveDb(), 48.0);
}

// The order matters to lanes that keep state in shape(): channel 0's four sub-samples must run
// before channel 1's. The recorded channels check the order, and the distinct values check that
// each result returns to its own slot.
TEST(RsLane, DefaultFrameRunsShapeOnChannelZeroFirst)
{
    DoublingLane lane;
    double frame[2][4] { { 1, 2, 3, 4 }, { -1, -2, -3, -4 } };
    lane.processFrame(frame);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(frame[0][i], 2.0 * (i + 1));
        EXPECT_EQ(frame[1][i], -2.0 * (i + 1));
    }
    EXPECT_EQ(lane.channels, (std::vector<int> { 0, 0, 0, 0, 1, 1, 1, 1 }));
}

// The base class's processSample() and levelAtDriveFor() must call the overrides. Every test level
// gives −0.5·30 = −15, so the default ignores that argument.
TEST(RsLane, DefaultsComposeThroughOverrides)
{
    ComposedLane lane;
    EXPECT_EQ(lane.processSample(0, 0.5), (0.5 + 1.0) * 2.0 - 3.0);
    for (int testLevel : { 0, 2, 3, 7 })
        EXPECT_EQ(lane.levelAtDriveFor(30.0, testLevel), -15.0);
}

// Exact comparison from 1e-30 up to 1e30 rules out any flush to zero, clamp or rounding on the way
// through.
TEST(WireLane, PassesEverySampleAndReportsNoLevel)
{
    ravelstrike::WireLane lane;
    lane.prepare(44100.0, 176400.0);
    lane.setDrive(36.0);
    for (double x : { -1e30, -1.0, -1e-30, 0.0, 0.25, 1e6 })
        for (int ch : { 0, 1, 2 })
            EXPECT_EQ(lane.processSample(ch, x), x);
    // NaN never compares equal to itself, so it needs a check of its own.
    EXPECT_TRUE(std::isnan(lane.processSample(0, std::numeric_limits<double>::quiet_NaN())));
    for (double d : { 0.0, 12.0, 48.0, 84.0 })
        EXPECT_EQ(lane.levelAtDrive(d), 0.0);
    EXPECT_EQ(lane.smallSignalGain(), 1.0);
    EXPECT_FALSE(lane.handlesVariant());
}

// A null result means that the type has no correction, so a caller has to test the pointer before
// indexing. Types outside the range, such as −1 and 1000, must give null as well.
TEST(CharacterLevelCorrection, TablesExistForTheCorrectedTypesOnly)
{
    using ravelstrike::characterLevelCorrectionTable;
    struct Case { int type; float first, last; };
    const Case cases[] {
        { 1, -0.55f, -4.46f }, { 3, -7.52f, -5.56f }, { 4, 0.01f, -0.36f }, { 5, 0.68f, 1.0f },
        { 6, -0.25f, -4.0f }, { 7, 0.76f, -4.49f }, { 8, 2.74f, -3.84f },
    };
    for (const Case& c : cases)
    {
        const float* t = characterLevelCorrectionTable(c.type);
        // ASSERT rather than EXPECT: the next lines read through the pointer.
        ASSERT_NE(t, nullptr) << c.type;
        EXPECT_EQ(t[0], c.first) << c.type;
        EXPECT_EQ(t[ravelstrike::kCharacterCorrectionPoints - 1], c.last) << c.type;
    }
    // The end points alone would miss an error in the middle; here the inner value 1.48 lies above
    // the final 1.0.
    EXPECT_EQ(characterLevelCorrectionTable(5)[14], 1.48f); // DIODE's peak before it falls off
    for (int type : { -1, 0, 2, 9, 10, 11, 12, 13, 18, 19, 1000 })
        EXPECT_EQ(characterLevelCorrectionTable(type), nullptr) << type;
}

} // namespace
