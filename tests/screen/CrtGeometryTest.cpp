// The screen's barrel mapping: known positions, the Newton inverse against the forward mapping,
// and the linear mapping without curvature.
#include "screen/CrtRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using vantle::CrtGeometry;

namespace {

CrtGeometry geometry(double w, double h, double pitch, double curvature)
{
    CrtGeometry g;
    g.imageWidth = w;
    g.imageHeight = h;
    g.dotPitch = pitch;
    g.curvature = curvature;
    return g;
}

} // namespace

// At a picture corner the uncurved distance from the centre is 645 / 4.8 = 134.375 dots across and
// 495 / 4.8 = 103.125 down. The curvature stretches both by 1.081, to 145.259375 and 111.478125,
// which from the centre dot (128, 92) gives −17.259375 and −19.478125. The grid's own corners
// therefore lie inside the picture.
TEST(CrtGeometry, CornersAndCentreOfTheDefaultPicture)
{
    const CrtGeometry g; // 1290 × 990, pitch 4.8, curvature 0.06
    struct Case { double u, v, x, y; };
    const Case cases[] { { 645, 495, 128, 92 },
                         { 0, 0, -17.259375, -19.478125 },
                         { 1290, 0, 273.259375, -19.478125 },
                         { 0, 990, -17.259375, 203.478125 },
                         { 1290, 990, 273.259375, 203.478125 } };
    for (const Case& c : cases)
    {
        double x = 0, y = 0;
        g.imageToDot(c.u, c.v, x, y);
        EXPECT_NEAR(x, c.x, 1e-9) << c.u << ", " << c.v;
        EXPECT_NEAR(y, c.y, 1e-9) << c.u << ", " << c.v;
    }

    // The dot grid's corners, solved independently of the Newton steps.
    const Case corners[] { { 66.2770919508, 79.0429098396, 0, 0 },
                           { 1223.7229080492, 79.0429098396, 256, 0 },
                           { 66.2770919508, 910.9570901604, 0, 184 },
                           { 1223.7229080492, 910.9570901604, 256, 184 },
                           { 645, 495, 128, 92 } };
    // The inverse is iterative, so its tolerance is wider: 1e-6 of a picture pixel, against 1e-9
    // of a dot for the forward mapping.
    for (const Case& c : corners)
    {
        double u = 0, v = 0;
        g.dotToImage(c.x, c.y, u, v);
        EXPECT_NEAR(u, c.u, 1e-6) << c.x << ", " << c.y;
        EXPECT_NEAR(v, c.v, 1e-6) << c.x << ", " << c.y;
    }
}

TEST(CrtGeometry, InverseReturnsEveryDotWithinAThousandthThroughTheForwardMapping)
{
    // The screen's sizes: the default, an odd size (real halves), the largest window, a small
    // framed screen and a zoomed one without curvature.
    const CrtGeometry cases[] { geometry(1290, 990, 4.8, 0.06), geometry(645, 495, 2.4, 0.06), geometry(647, 497, 647 * 2.4 / 645, 0.06),
                                geometry(2670, 2049, 2670 * 2.4 / 645, 0.06), geometry(400, 300, 400 * 2.4 / 645, 0.0),
                                geometry(870, 580, 580 / 190.0, 0.0) };
    for (const CrtGeometry& g : cases)
    {
        double worst = 0.0;
        // The grid is 256 by 184 dots. The points reach up to 11 dots outside it, where the
        // curvature bends the mapping more than inside, and the fractional steps also test
        // positions between whole dots.
        for (double y = -11.0; y <= 195.0; y += 2.75)
            for (double x = -11.0; x <= 267.0; x += 3.25)
            {
                double u = 0, v = 0, bx = 0, by = 0;
                g.dotToImage(x, y, u, v);
                g.imageToDot(u, v, bx, by);
                worst = std::max({ worst, std::fabs(bx - x), std::fabs(by - y) });
            }
        EXPECT_LT(worst, 0.001) << g.imageWidth << " x " << g.imageHeight;
    }
}

// Without curvature neither axis affects the other, so each can be checked with the other held
// fixed. For example, u = 0 gives 128 − 435.5 / 3, about −17.17, and dot row 40 gives 290 − 52 × 3
// = 134.
TEST(CrtGeometry, WithoutCurvatureTheMappingIsLinear)
{
    const CrtGeometry g = geometry(871, 580, 3.0, 0.0);
    for (const double u : { 0.0, 100.25, 435.5, 871.0 })
    {
        double x = 0, y = 0;
        g.imageToDot(u, 290.0, x, y);
        EXPECT_DOUBLE_EQ(x, 128.0 + (u - 435.5) / 3.0) << u;
        EXPECT_DOUBLE_EQ(y, 92.0);
        double back = 0, v = 0;
        g.dotToImage(x, 40.0, back, v);
        EXPECT_NEAR(back, u, 1e-9);
        EXPECT_NEAR(v, 290.0 + (40.0 - 92.0) * 3.0, 1e-9);
    }
}
