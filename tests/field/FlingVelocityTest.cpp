// The throw speed mapping: slow flicks damped, fast ones steepened up to the cap, direction kept.
#include "field/ZoneModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {
// Builds velocities from a speed and an angle in screen dots, maps them, and measures the result
// in dots again. The two scales convert between dots and the octaves and dB that the function
// works in; 228 dots over the log2(1000) octaves from 20 Hz to 20 kHz give the first.
constexpr double dotsPerOctave = 22.87827967046257;
constexpr double dotsPerDb = 4.533333333333333;
} // namespace

TEST(FlingVelocity, MapsSpeedKeepingDirection)
{
    struct Case { double dotsPerSecond, mapped; };
    // Slow flicks are scaled by 0.3, so 400 becomes 120; 2000 is held at 640.
    const Case cases[] = { { 200.0, 60.0 }, { 400.0, 120.0 }, { 1000.0, 624.41 }, { 2000.0, 640.0 } };
    // Three directions: mostly sideways, diagonal downwards, straight up.
    const double angles[] = { 0.3, -2.2, 1.5707963267948966 };
    for (const Case& c : cases)
        for (double a : angles)
        {
            SCOPED_TRACE(testing::Message() << c.dotsPerSecond << " dots/s at " << a);
            const double oct = c.dotsPerSecond * std::cos(a) / dotsPerOctave;
            const double db = c.dotsPerSecond * std::sin(a) / dotsPerDb;
            const rsface::FlingVelocity v = rsface::flingVelocity(oct, db);
            // Speed and angle mean something in dots alone, since an octave and a dB differ in
            // size on screen.
            EXPECT_NEAR(std::hypot(v.octavesPerSecond * dotsPerOctave, v.dbPerSecond * dotsPerDb), c.mapped, 0.01);
            EXPECT_NEAR(std::atan2(v.dbPerSecond * dotsPerDb, v.octavesPerSecond * dotsPerOctave), a, 1e-12);
        }
}

TEST(FlingVelocity, NoSpeedGivesNone)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // One component that is not finite stops both.
    const double inputs[][2] = { { 0.0, 0.0 }, { nan, 1.0 }, { 1.0, inf }, { -0.0, 0.0 } };
    for (const auto& in : inputs)
    {
        const rsface::FlingVelocity v = rsface::flingVelocity(in[0], in[1]);
        EXPECT_EQ(v.octavesPerSecond, 0.0);
        EXPECT_EQ(v.dbPerSecond, 0.0);
    }
}
