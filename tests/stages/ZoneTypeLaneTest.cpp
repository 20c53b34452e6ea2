// ZoneTypeLane: the make-up gain from the stage's level table and the correction table, the drive
// and gain around the stage's curve, and characterisation handed in from another stage.
#include "stages/CharacterLevelCorrection.h"
#include "stages/StageFactory.h"
#include "stages/TypeMap.h"
#include "stages/ZoneTypeLane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using ravelstrike::ZoneTypeLane;

double gainOf(double db) { return std::pow(10.0, db / 20.0); }

// A separate stage of the type, as the factories make it.
std::unique_ptr<kerv::vesk::Stage> stageOf(int type)
{
    const int stageType = kerv::ravelstrike::characterStageType(type);
    auto stage = stageType < 75 ? kerv::vesk::makeStage(stageType) : kerv::ravelstrike::makeProductStage(stageType - 75);
    stage->prepare(192000.0);
    stage->setSmallSignalMode(true);
    return stage;
}

// The target types: product stages, and for Diode (5) a measured curve.
class ZoneTypeLaneTypes : public ::testing::TestWithParam<int>
{
};

TEST_P(ZoneTypeLaneTypes, LevelQuerySetsOnlyTheOutputGain)
{
    ZoneTypeLane lane(GetParam());
    lane.prepare(192000.0, 192000.0);
    const float* t = lane.correctionTable();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t, ravelstrike::characterLevelCorrectionTable(GetParam()));
    const auto& a = lane.stage().levelCompensation;

    struct Case { double drive, expectedDb; };
    const Case cases[] {
        { 60.0, a[48] + t[16] },                                    // clamped to the last entries
        { 48.0, a[48] + t[16] },
        { -5.0, a[0] + t[0] },
        { 0.0, a[0] + t[0] },
        { 4.5, (a[4] + a[5]) / 2.0 + (t[1] + t[2]) / 2.0 },         // midpoints of both tables
        { 24.0, a[24] + t[8] },
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(lane.levelAtDrive(c.drive), 0.0) << c.drive;
        EXPECT_NEAR(lane.outputGain(), gainOf(c.expectedDb), 1e-6 * gainOf(c.expectedDb)) << c.drive;
    }
    lane.levelAtDrive(std::nan(""));
    EXPECT_NEAR(lane.outputGain(), gainOf(a[0] + t[0]), 1e-9);
    // The default levelAtDriveFor goes through levelAtDrive and so also sets the gain.
    EXPECT_EQ(lane.levelAtDriveFor(24.0, 2), 0.0);
    EXPECT_NEAR(lane.outputGain(), gainOf(a[24] + t[8]), 1e-6);
}

TEST_P(ZoneTypeLaneTypes, ShapeDrivesTheCurveAndAppliesTheGain)
{
    ZoneTypeLane lane(GetParam());
    lane.prepare(48000.0, 192000.0);
    const auto curve = stageOf(GetParam());
    lane.setDrive(6.0);
    lane.levelAtDrive(18.0);
    EXPECT_NEAR(lane.driveGain(), gainOf(6.0), 1e-12);
    for (double x : { -0.8, -0.1, 0.0, 0.05, 0.4, 0.9 })
        EXPECT_NEAR(lane.shape(1, x), curve->shape(x * lane.driveGain()) * lane.outputGain(), 1e-12) << x;
    EXPECT_NEAR(lane.smallSignalGain(), lane.stage().smallSignalGain * lane.driveGain() * lane.outputGain(), 1e-15);
    EXPECT_NEAR(lane.levelChange(12.0, 6.0), lane.stage().levelChangeAt(12.0, 6.0, 4), 1e-15);
    EXPECT_NEAR(lane.levelChange(-10.0, 10.0), 10.0, 1e-9);
}

TEST_P(ZoneTypeLaneTypes, HandedInCharacterisationMatchesMeasuredOne)
{
    ZoneTypeLane measured(GetParam());
    ZoneTypeLane handed(GetParam(), &measured.stage());
    EXPECT_EQ(handed.stage().levelCompensation, measured.stage().levelCompensation);
    EXPECT_EQ(handed.stage().levelCompensationByTestLevel, measured.stage().levelCompensationByTestLevel);
    EXPECT_EQ(handed.stage().smallSignalGain, measured.stage().smallSignalGain);
    // Preparing at the processing rate keeps the tables.
    handed.prepare(96000.0, 384000.0);
    EXPECT_EQ(handed.stage().levelCompensation, measured.stage().levelCompensation);
    EXPECT_EQ(handed.stage().sampleRate, 384000.0);
}

INSTANTIATE_TEST_SUITE_P(TargetTypes, ZoneTypeLaneTypes, ::testing::Values(1, 3, 5, 6, 7, 8));

TEST(ZoneTypeLane, ProcessSampleRunsPreShapePostAndResetRepeats)
{
    ZoneTypeLane lane(3);
    lane.prepare(48000.0, 48000.0);
    lane.setDrive(12.0);
    lane.levelAtDrive(12.0);
    std::vector<double> first;
    for (int i = 0; i < 2000; ++i)
        first.push_back(lane.processSample(i & 1, 0.5 * std::sin(i * 0.07)));
    lane.reset();
    double energy = 0.0;
    for (int i = 0; i < 2000; ++i)
    {
        const double y = lane.processSample(i & 1, 0.5 * std::sin(i * 0.07));
        ASSERT_EQ(y, first[static_cast<size_t>(i)]);
        energy += y * y;
    }
    EXPECT_GT(energy, 0.0);
}

} // namespace
