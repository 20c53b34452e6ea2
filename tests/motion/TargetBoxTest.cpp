// Target boxes on the dot field for bells and shelves: position, minimum spans, height cap.
#include "motion/TargetBox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// A decade is 76 dots wide, so an octave is 76 · log10(2) dots.
constexpr double dpo = 22.87827967046257; // dots per octave
constexpr double tol = 1e-9;

// Edges are listed beside centre and half sizes so that both are checked against written values,
// and not merely against each other.
struct Expected { double centreX, centreY, halfWidth, halfHeight, left, right, top, bottom; };

void expectBox(const rsface::TargetBox& b, const Expected& e)
{
    EXPECT_NEAR(b.centreX, e.centreX, tol);
    EXPECT_NEAR(b.centreY, e.centreY, tol);
    EXPECT_NEAR(b.halfWidth, e.halfWidth, tol);
    EXPECT_NEAR(b.halfHeight, e.halfHeight, tol);
    EXPECT_NEAR(b.left, e.left, tol);
    EXPECT_NEAR(b.right, e.right, tol);
    EXPECT_NEAR(b.top, e.top, tol);
    EXPECT_NEAR(b.bottom, e.bottom, tol);
}

} // namespace

TEST(TargetBox, BoxesForEachShape)
{
    struct Case { const char* name; int shape; double hz, octaves, db; Expected box; };
    // 200 Hz lies 76 dots right of 20 Hz (x 90), 2 kHz 152 (x 166); 68/15 dots per dB.
    const double hBell2 = std::min(18.0, dpo * 0.4 + 4.0 + 0.5 * 6.0);
    // A shelf's height comes from its octave setting and not from its drawn span: the low shelf is
    // 38 dots to each side, but 2 octaves at 9 dB give 4.58 + 4 + 1.8 = 10.38.
    const double hLow = 2.0 * dpo * 0.25 * 0.4 + 4.0 + 0.3 * 6.0;
    const double hHigh = 3.0 * dpo * 0.25 * 0.4 + 4.0 + 0.8 * 6.0;
    const double hEdge = 1.0 * dpo * 0.25 * 0.4 + 4.0 + 0.1 * 6.0;
    // A bell is centred on its frequency. A low shelf reaches from the field's left edge (14) to
    // its frequency, a high shelf from there to the right edge (242). A shelf at the edge itself
    // would have no width, so it keeps 4 dots and grows outwards, past the field.
    const Case cases[] = {
        { "narrow bell keeps 3 dots", 0, 200.0, 0.1, -6.0, { 90, 136.8, 3, 6.4, 87, 93, 130.4, 143.2 } },
        { "bell of 2 octaves", 0, 2000.0, 2.0, 15.0, { 166, 96, dpo, hBell2, 166 - dpo, 166 + dpo, 96 - hBell2, 96 + hBell2 } },
        { "low shelf", 1, 200.0, 2.0, -9.0, { 52, 123.2, 38, hLow, 14, 90, 123.2 - hLow, 123.2 + hLow } },
        { "high shelf", 2, 2000.0, 3.0, 24.0, { 204, 55.2, 38, hHigh, 166, 242, 55.2 - hHigh, 55.2 + hHigh } },
        { "low shelf at 20 Hz widens leftwards", 1, 20.0, 1.0, 3.0, { 12, 150.4, 2, hEdge, 10, 14, 150.4 - hEdge, 150.4 + hEdge } },
        { "high shelf at 20 kHz widens rightwards", 2, 20000.0, 1.0, 3.0, { 244, 150.4, 2, hEdge, 242, 246, 150.4 - hEdge, 150.4 + hEdge } },
        { "wide loud bell is capped at 18 dots", 0, 200.0, 6.0, 30.0, { 90, 28, 3 * dpo, 18, 90 - 3 * dpo, 90 + 3 * dpo, 10, 46 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        expectBox(rsface::targetBox(c.shape, c.hz, c.octaves, c.db), c.box);
    }
}

TEST(TargetBox, InputsAtTheirLimits)
{
    // Shelves take at most 6 octaves into their height.
    EXPECT_EQ(rsface::targetBox(1, 500.0, 9.0, 10.0).halfHeight, rsface::targetBox(1, 500.0, 6.0, 10.0).halfHeight);
    // Gains beyond 30 dB add no more height; the sign of the gain does not matter.
    EXPECT_EQ(rsface::targetBox(2, 500.0, 0.5, 45.0).halfHeight, rsface::targetBox(2, 500.0, 0.5, 30.0).halfHeight);
    // Vertical position uses the size of the gain, so boost and cut of equal strength share one
    // box.
    const auto up = rsface::targetBox(0, 700.0, 1.5, 12.0), down = rsface::targetBox(0, 700.0, 1.5, -12.0);
    EXPECT_EQ(up.centreY, down.centreY);
    EXPECT_EQ(up.halfHeight, down.halfHeight);
    // Frequencies below 1 Hz count as 1 Hz.
    const auto one = rsface::targetBox(0, 1.0, 1.0, 6.0);
    // log10(1 / 20) is negative, which puts the centre near x = −85, left of the field: the
    // frequency is limited but the position is not.
    EXPECT_NEAR(one.centreX, 14.0 - 76.0 * std::log10(20.0), tol);
    EXPECT_EQ(rsface::targetBox(0, 0.0, 1.0, 6.0).centreX, one.centreX);
    EXPECT_EQ(rsface::targetBox(0, -50.0, 1.0, 6.0).centreX, one.centreX);
    // Shapes outside 0..2 clamp to the nearest shape.
    EXPECT_EQ(rsface::targetBox(7, 900.0, 1.0, 6.0).left, rsface::targetBox(2, 900.0, 1.0, 6.0).left);
    EXPECT_EQ(rsface::targetBox(-3, 900.0, 1.0, 6.0).halfWidth, rsface::targetBox(0, 900.0, 1.0, 6.0).halfWidth);
}

TEST(TargetBox, FieldAxes)
{
    struct Case { double hz, x; };
    // x = 14 + 76 · log10(hz / 20), so 1 kHz lies at 14 + 76 · 1.699 = 143.12.
    const Case cases[] = { { 20.0, 14.0 }, { 1000.0, 143.1217 }, { 20000.0, 242.0 }, { 0.5, 14.0 - 76.0 * std::log10(20.0) } };
    for (const Case& c : cases)
        EXPECT_NEAR(rsface::fieldXForFrequency(c.hz), c.x, 1e-4) << c.hz;
    // 30 dB is 30 · 68 / 15 = 136 dots above the zero line at 164, which leaves 28.
    EXPECT_NEAR(rsface::fieldYForGain(30.0), 28.0, 1e-12);
    EXPECT_NEAR(rsface::fieldYForGain(-30.0), 28.0, 1e-12);
    EXPECT_EQ(rsface::fieldYForGain(0.0), 164.0);
}
