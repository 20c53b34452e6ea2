// The chain's target gains, correction look-up and level estimation with its cache.
#include "ChainTestSupport.h"

#include "stages/CharacterLevelCorrection.h"

#include <gtest/gtest.h>

using namespace ravelstrike;
using chaintest::chainWithTube;
using chaintest::glide;

TEST(DriveChainTargets, EffectiveGainExpandsAtBrutalExceptAttacksOnTheDiodeTypes)
{
    struct Case { int character, stageType, zoneType; bool muted; double gain, expected; };
    const Case cases[] {
        { 1, 0, -1, false, 6.0, 6.0 },
        { 0, 0, -1, false, -12.0, -12.0 },
        { 2, 0, -1, false, 6.0, 12.0 },
        { 2, 0, -1, false, -12.0, -24.0 },
        { 2, 0, -1, false, 30.0, 36.0 },
        { 2, 0, -1, false, -30.0, -36.0 },
        { 2, 32, -1, false, 6.0, 6.0 },   // DIODE, no own type: unexpanded
        { 2, 86, -1, false, 6.0, 6.0 },
        { 2, 32, -1, false, -6.0, -12.0 }, // a defend is expanded there too
        { 2, 32, 84, false, 6.0, 12.0 },  // a target with its own type is expanded
        { 2, 0, -1, true, 6.0, 0.0 },
    };
    for (const Case& c : cases)
    {
        auto chain = chainWithTube(c.character);
        chain->stageType = c.stageType;
        chain->zoneType[1] = c.zoneType;
        chain->muted[1] = c.muted;
        chain->targets[1].gainDb = c.gain;
        EXPECT_DOUBLE_EQ(chain->effectiveTargetDb(1), c.expected) << c.character << " " << c.stageType << " " << c.gain;
    }
}

TEST(DriveChainLevel, CorrectionAtReadsTheTypeTableInThreeDbSteps)
{
    auto chain = chainWithTube();
    EXPECT_EQ(chain->correctionAt(12.0), 0.0);
    chain->correctionTable = characterLevelCorrectionTable(1); // HOT
    ASSERT_NE(chain->correctionTable, nullptr);
    chain->correctionCount = 17;
    EXPECT_NEAR(chain->correctionAt(4.5), (-0.59 - 0.66) / 2.0, 1e-6);
    EXPECT_NEAR(chain->correctionAt(-3.0), -0.55, 1e-6);
    EXPECT_NEAR(chain->correctionAt(48.0), -4.46, 1e-6);
    EXPECT_NEAR(chain->correctionAt(70.0), -4.46, 1e-6);
    EXPECT_EQ(chain->correctionAt(6.0), static_cast<double>(chain->correctionTable[2]));
}

TEST(DriveChainLevel, ExtendedLevelFollowsTheStageAndExtrapolatesBeyondIt)
{
    auto chain = chainWithTube();
    const Stage& tube = *chain->stages[0];
    EXPECT_DOUBLE_EQ(chain->levelAtDriveExtended(20.0), tube.levelAtDriveFor(20.0, 4));
    EXPECT_DOUBLE_EQ(chain->levelAtDriveExtended(-6.0), tube.levelAtDriveFor(0.0, 4) + 6.0);
    const double top = tube.levelAtDriveFor(84.0, 4), below = tube.levelAtDriveFor(78.0, 4);
    EXPECT_DOUBLE_EQ(chain->levelAtDriveExtended(90.0), top + (top - below));
}

TEST(DriveChainLevel, EstimateIsTheClampedRiseWeightedByTheDefendingTargets)
{
    auto chain = chainWithTube();
    chain->driveDb = 18.0;

    // No rise: the rise itself, nothing stored.
    EXPECT_EQ(chain->estimateLevelChange(0.0, 2), 0.0);
    EXPECT_EQ(chain->levelEstimateSlots[2].riseDb, -1.0);
    EXPECT_EQ(chain->estimateLevelChange(-3.0, 2), -3.0);

    // No defending target: the level rise, clamped to 0..Δ. A driven tube compresses, so less.
    const double delta = chain->levelDelta(6.0);
    EXPECT_GT(delta, 0.0);
    EXPECT_LT(delta, 6.0);
    EXPECT_DOUBLE_EQ(chain->estimateLevelChange(6.0, 0), std::clamp(delta, 0.0, 6.0));

    // A defend of −12 dB, 1.5 octaves wide, at NORMAL: full weight, the estimate is Δ.
    glide(*chain, 3, 300.0, 1.5, -12.0);
    EXPECT_DOUBLE_EQ(chain->defendWeight(), 1.0);
    EXPECT_DOUBLE_EQ(chain->estimateLevelChange(6.0, 0), 6.0);

    // Half depth and two thirds of the width: a third of the weight.
    glide(*chain, 3, 300.0, 1.0, -6.0);
    EXPECT_NEAR(chain->defendWeight(), 1.0 / 3.0, 1e-12);
    EXPECT_NEAR(chain->estimateLevelChange(6.0, 0), delta + (6.0 - delta) / 3.0, 1e-12);
}

TEST(DriveChainLevel, DefendWeightUndoesTheBrutalExpansion)
{
    auto chain = chainWithTube(2);
    glide(*chain, 0, 300.0, 1.5, -12.0); // −6 dB set by the user
    EXPECT_DOUBLE_EQ(chain->defendWeight(), 0.5);
    glide(*chain, 0, 300.0, 1.5, -36.0); // −30 dB
    EXPECT_DOUBLE_EQ(chain->defendWeight(), 1.0);
    glide(*chain, 1, 300.0, 3.0, -4.0);
    glide(*chain, 0, 300.0, 3.0, 0.0);
    EXPECT_DOUBLE_EQ(chain->defendWeight(), 2.0 / 12.0);
}

TEST(DriveChainLevel, EstimateIsCachedUntilAnInputChanges)
{
    auto chain = chainWithTube();
    chain->driveDb = 12.0;
    const double first = chain->estimateLevelChange(6.0, 9); // slot 9 is slot 4
    EXPECT_EQ(chain->levelEstimateSlots[4].riseDb, 6.0);
    // Tamper with the stored result: a request with the same inputs returns it.
    chain->levelEstimateSlots[4].result = 123.0;
    EXPECT_EQ(chain->estimateLevelChange(6.0, 4), 123.0);
    // Each input that changes forces a new estimate.
    chain->driveDb = 24.0;
    const double second = chain->estimateLevelChange(6.0, 4);
    EXPECT_NE(second, 123.0);
    EXPECT_NE(second, first);
    chain->levelEstimateSlots[4].result = 123.0;
    chain->trimDb = -6.0;
    EXPECT_NE(chain->estimateLevelChange(6.0, 4), 123.0);
    chain->levelEstimateSlots[4].result = 123.0;
    chain->character = 0;
    EXPECT_NE(chain->estimateLevelChange(6.0, 4), 123.0);
    chain->levelEstimateSlots[4].result = 123.0;
    glide(*chain, 2, 500.0, 2.0, -3.0);
    EXPECT_NE(chain->estimateLevelChange(6.0, 4), 123.0);
}
