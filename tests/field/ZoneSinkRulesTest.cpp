// The sink's pure rules: the TARGET wording, the window's throw scale, the home frequency of a
// followed target and the fields of the commands it pushes.
#include "field/ZoneSinkRules.h"

#include "field/ZoneModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(ZoneSinkRules, WordingSaysTargets)
{
    // The word is replaced wherever it occurs, so "ZONEZONES" changes twice and the plural's S
    // stays. Text without the word, and the empty string, come back as they were.
    const std::pair<const char*, const char*> cases[] = {
        { "4 ZONES MAX", "4 TARGETS MAX" }, { "ZONES: ATTACK", "TARGETS: ATTACK" },
        { "1 ZONE SELECTED", "1 TARGET SELECTED" }, { "ZONEZONES", "TARGETTARGETS" },
        { "THROWN", "THROWN" }, { "", "" },
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(rsface::targetWording(in), out) << in;
}

TEST(ZoneSinkRules, WindowScaleIsHeldTo075Through3)
{
    // Scale is width / 870: 1740 gives 2 and 652.5 gives 0.75. 400 would give about 0.46 and is
    // held to 0.75; 5000 would give about 5.7 and is held to 3. NaN has to land on the lower
    // bound, since it would otherwise pass into every speed.
    const std::pair<double, double> cases[] = { { 870.0, 1.0 }, { 1740.0, 2.0 }, { 652.5, 0.75 }, { 400.0, 0.75 },
                                                { 2610.0, 3.0 }, { 5000.0, 3.0 },
                                                { std::numeric_limits<double>::quiet_NaN(), 0.75 } };
    for (const auto& [width, scale] : cases)
        EXPECT_DOUBLE_EQ(rsface::throwWindowScale(width), scale) << width;
}

TEST(ZoneSinkRules, HomeFrequencyUndoesTheShiftWithinTheRange)
{
    // Home is the shown frequency divided by 2^shift: 1000 / 2 = 500, and 1000 / 2^-2 = 4000. 60 /
    // 2 = 30 is held to 40, and 8000 * 2 = 16000 to 12000.
    EXPECT_DOUBLE_EQ(rsface::homeFrequency(1000.0, 1.0), 500.0);
    EXPECT_DOUBLE_EQ(rsface::homeFrequency(1000.0, -2.0), 4000.0);
    EXPECT_DOUBLE_EQ(rsface::homeFrequency(60.0, 1.0), 40.0);
    EXPECT_DOUBLE_EQ(rsface::homeFrequency(8000.0, -1.0), 12000.0);
}

TEST(ZoneSinkRules, CommandsCarryTheirKindsAndIdleFields)
{
    // The gain goes in as -12 and comes out as 12, because the command carries its size without
    // the sign. Frequency travels as log2 of Hz.
    const MotionCommand t = rsface::throwCommand(2, 1000.0, -12.0, 1.0, 2.0, 2.0);
    EXPECT_EQ(t.kind, MotionCommand::throwTarget);
    EXPECT_EQ(t.target, 2);
    EXPECT_DOUBLE_EQ(t.x, std::log2(1000.0));
    EXPECT_DOUBLE_EQ(t.y, 12.0);
    // Doubled by the window, then mapped as a throw's speed.
    const rsface::FlingVelocity v = rsface::flingVelocity(2.0, 4.0);
    EXPECT_DOUBLE_EQ(t.vx, v.octavesPerSecond);
    EXPECT_DOUBLE_EQ(t.vy, v.dbPerSecond);
    EXPECT_NE(t.vx, 2.0);
    for (const MotionCommand& c : { t, rsface::stopCommand(3), rsface::flipCommand(1) })
    {
        EXPECT_EQ(c.move, 0);
        EXPECT_EQ(c.legacyRate, 4);
        EXPECT_EQ(c.legacyDepth, 1);
        EXPECT_FALSE(c.keepParameters);
        EXPECT_EQ(c.sign, 1);
    }
    const MotionCommand s = rsface::stopCommand(3), f = rsface::flipCommand(1);
    EXPECT_EQ(s.kind, MotionCommand::stop);
    EXPECT_EQ(s.target, 3);
    EXPECT_EQ(f.kind, MotionCommand::flip);
    EXPECT_EQ(f.x + f.y + f.vx + f.vy + s.x + s.y + s.vx + s.vy, 0.0);
    // log2(0) is minus infinity, so the frequency is raised to 1 Hz first.
    EXPECT_DOUBLE_EQ(rsface::throwCommand(0, 0.0, 5.0, 0, 0, 1).x, 0.0) << "log2 of at least 1 Hz";
}
