// The raster's initial state, its read and plotting rules (clip rows, max and coloured rules, the
// screen plotter), the disk, ellipse and dashed-line primitives, marked plots and the noise draws.
#include "RasterText.h"

#include "screen/ScreenRaster.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

using vantle::ScreenRaster;
using namespace rastertext;

namespace {

const float kRed[3] { 1.0f, 0.0f, 0.0f };
const float kGreen[3] { 0.0f, 1.0f, 0.0f };

} // namespace

TEST(ScreenRaster, StartsDarkWithAlignedPlanesAndTheDefaultState)
{
    auto r = std::make_unique<ScreenRaster>();
    EXPECT_EQ(r->clipTop, 0);
    EXPECT_EQ(r->clipBottom, 183);
    EXPECT_EQ(r->shake, 0.0f);
    EXPECT_EQ(r->fieldScene, nullptr);
    EXPECT_FALSE(r->segmentFont);
    EXPECT_FALSE(r->marking);
    EXPECT_TRUE(r->touched.empty());
    EXPECT_EQ(r->noiseState, 0x2545F491u);
    const vantle::DotPlane* planes[] { &r->levels, &r->colours, &r->glowLevels, &r->glowColours,
                                       &r->scratchLevels, &r->scratchColours, &r->marks };
    const std::size_t sizes[] { 47104, 141312, 47104, 141312, 47104, 141312, 47104 };
    for (std::size_t p = 0; p < 7; ++p)
    {
        ASSERT_EQ(planes[p]->size(), sizes[p]) << "plane " << p;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(planes[p]->data()) % 32, 0u) << "plane " << p;
        for (std::size_t i = 0; i < sizes[p]; ++i)
            ASSERT_EQ((*planes[p])[i], 0.0f) << "plane " << p << " value " << i;
    }
}

TEST(ScreenRaster, MarkedPlotOnAFreshRasterGoesIntoTheMarkPlaneOnly)
{
    // The mark plane exists from construction, so marking before any frame has run is safe.
    ScreenRaster r;
    r.plotMarked(3, 4, 0.7f); // marking off: nothing
    EXPECT_TRUE(r.touched.empty());
    EXPECT_EQ(r.marks[at(3, 4)], 0.0f);

    r.marking = true;
    r.plotMarked(3, 4, 0.7f);
    r.plotMarked(3, 4, 0.5f); // dimmer: the mark keeps 0.7 and the dot is listed once
    r.plotMarked(5, 4, 0.9f);
    r.plotMarked(256, 4, 1.0f); // outside the raster
    r.clipBottom = 100;
    r.plotMarked(5, 101, 1.0f); // outside the clip rows
    EXPECT_EQ(r.touched, (std::vector<std::uint32_t> { 4 * 256 + 3, 4 * 256 + 5 }));
    EXPECT_FLOAT_EQ(r.marks[at(3, 4)], 0.7f);
    EXPECT_FLOAT_EQ(r.marks[at(5, 4)], 0.9f);
    EXPECT_EQ(r.marks[at(5, 101)], 0.0f);
    EXPECT_EQ(litDots(r), 0);
}

TEST(ScreenRaster, LevelAtIsZeroOutsideTheRasterAndIgnoresTheClipRows)
{
    ScreenRaster r;
    r.levels.fill(0.5f);
    r.clipTop = 50;
    r.clipBottom = 60;
    struct Case { int x, y; float level; };
    const Case cases[] { { 256, 0, 0.0f }, { -1, 5, 0.0f }, { 0, 184, 0.0f }, { 10, -1, 0.0f },
                         { 0, 0, 0.5f },   { 255, 183, 0.5f }, { 10, 10, 0.5f } };
    for (const Case& c : cases)
        EXPECT_EQ(r.levelAt(c.x, c.y), c.level) << c.x << ", " << c.y;
}

TEST(ScreenRaster, PrimitivesDropDotsOutsideTheClipRows)
{
    ScreenRaster r;
    r.clipTop = 10;
    r.clipBottom = 11;
    r.fillDisk(20, 10, 2, 1.0f);
    r.drawDashedLine(30, 8, 30, 14, 1.0f, 0, nullptr);
    EXPECT_EQ(region(r, 18, 8, 30, 13), lines({ ".............",
                                                ".............",
                                                "#####.......#",
                                                ".###........#",
                                                ".............",
                                                "............." }));
}

TEST(ScreenPlotter, ModesPhosphorColourAndDroppedPoints)
{
    ScreenRaster r;
    const float phosphor[3] { 0.2f, 0.9f, 0.4f };
    const auto body = [&](int x, int y, float level, int mode) { vantle::plotDot(r, phosphor, x, y, level, mode); };
    const vantle::DotPlotter plot(body);

    plot(0, 183, 0.0f, 0); // 0 ≥ 0: written, colour set
    EXPECT_EQ(r.levelAt(0, 183), 0.0f);
    EXPECT_EQ(r.colours[3 * at(0, 183) + 1], 0.9f);
    plot(256, 10, 1.0f, 1);
    plot(10, -1, 1.0f, 1);
    plot(-1, 10, 1.0f, 1);
    plot(10, 184, 1.0f, 1);
    EXPECT_EQ(litDots(r), 0);

    r.levels[at(5, 5)] = 0.8f;
    plot(5, 5, 0.3f, 0); // keep-brighter modes drop a dimmer level and keep the colour
    plot(5, 5, 0.3f, 2);
    EXPECT_EQ(r.levelAt(5, 5), 0.8f);
    EXPECT_EQ(r.colours[3 * at(5, 5)], 0.0f);
    plot(5, 5, 0.3f, 1); // mode 1 overwrites with a darker level
    EXPECT_EQ(r.levelAt(5, 5), 0.3f);
    EXPECT_EQ(r.colours[3 * at(5, 5)], 0.2f);
    EXPECT_EQ(r.colours[3 * at(5, 5) + 2], 0.4f);

    r.clipTop = 21; // layers reach the whole raster whatever the clip rows
    plot(7, 2, 1.0f, 0);
    EXPECT_EQ(r.levelAt(7, 2), 1.0f);
}

TEST(ScreenRaster, DiskLightsItsDotsByTheMaxRule)
{
    struct Case { int r, dots; };
    const Case cases[] { { -1, 0 }, { 0, 1 }, { 1, 5 }, { 2, 13 }, { 3, 29 } };
    for (const Case& c : cases)
    {
        ScreenRaster r;
        r.fillDisk(100, 100, c.r, 0.6f);
        EXPECT_EQ(litDots(r), c.dots) << "r " << c.r;
    }
    ScreenRaster r;
    r.levels[at(1, 0)] = 0.9f;
    r.fillDisk(0, 0, 1, 0.6f); // at the corner only three dots fall on the raster
    EXPECT_EQ(region(r, 0, 0, 2, 1), lines({ "69.", "6.." }));
}

TEST(ScreenRaster, EllipseOfRadiusOneLightsSixDots)
{
    ScreenRaster r;
    r.drawEllipse(10.0, 10.0, 1.0, 1.0, 1.0f, nullptr);
    EXPECT_EQ(region(r, 8, 8, 12, 12), lines({ ".....", ".##..", ".###.", "..#..", "....." }));
}

TEST(ScreenRaster, EllipseWalksEnoughPointsToStayClosed)
{
    // Even a tiny ellipse takes its 24 points: with only a few its diagonal dot (9, 9) is missed.
    ScreenRaster tiny;
    tiny.drawEllipse(10.0, 10.0, 0.5, 0.5, 1.0f, nullptr);
    EXPECT_EQ(region(tiny, 9, 9, 10, 10), lines({ "##", "##" }));

    // A large circle has a dot in every column and every row it spans, on both sides.
    ScreenRaster r;
    r.drawEllipse(100.0, 90.0, 30.0, 30.0, 1.0f, nullptr);
    for (int v = -29; v <= 29; ++v)
    {
        bool up = false, down = false, left = false, right = false;
        for (int d = 0; d <= 31; ++d)
        {
            up = up || r.levelAt(100 + v, 90 - d) > 0.0f;
            down = down || r.levelAt(100 + v, 89 + d) > 0.0f;
            left = left || r.levelAt(100 - d, 90 + v) > 0.0f;
            right = right || r.levelAt(99 + d, 90 + v) > 0.0f;
        }
        EXPECT_TRUE(up && down && left && right) << "offset " << v << "\n" << region(r, 68, 58, 131, 121);
    }
}

TEST(ScreenRaster, ColouredShapesWriteOnlyOverDimmerDots)
{
    ScreenRaster r;
    r.levels[at(10, 5)] = 0.9f;
    r.drawDashedLine(8, 5, 12, 5, 0.5f, 0, kRed);
    EXPECT_EQ(region(r, 8, 5, 12, 5), "55955");
    EXPECT_EQ(r.colours[3 * at(10, 5)], 0.0f); // the brighter dot kept its level and colour
    EXPECT_EQ(r.colours[3 * at(9, 5)], 1.0f);
    r.drawEllipse(40.0, 40.0, 3.0, 3.0, 0.5f, kGreen);
    r.drawEllipse(40.0, 40.0, 3.0, 3.0, 0.5f, kRed); // equal level: written again
    EXPECT_EQ(r.colours[3 * at(43, 40)], 1.0f);
    EXPECT_EQ(r.colours[3 * at(43, 40) + 1], 0.0f);
}

TEST(ScreenRaster, DashedLinePatterns)
{
    struct Case { int period; const char* row; };
    const Case cases[] { { 0, "################" }, { 4, "##..##..##..##.." }, { 2, "#.#.#.#.#.#.#.#." },
                         { 1, "................" }, { 3, "#..#..#..#..#..#" }, { -2, "################" } };
    for (const Case& c : cases)
    {
        ScreenRaster r;
        r.drawDashedLine(0, 5, 15, 5, 1.0f, c.period, nullptr);
        EXPECT_EQ(region(r, 0, 5, 15, 5), c.row) << "period " << c.period;
    }
}

TEST(ScreenRaster, DashedLineFollowsBresenhamAndStopsAfter2048Points)
{
    ScreenRaster r;
    r.drawDashedLine(0, 0, 4, 2, 1.0f, 0, nullptr);
    EXPECT_EQ(region(r, 0, 0, 5, 3), lines({ "#.....", ".##...", "...##.", "......" }));

    // Starting 2040 dots left of the raster: the walk ends after x = 7 instead of reaching x = 100.
    ScreenRaster longLine;
    longLine.drawDashedLine(-2040, 10, 100, 10, 1.0f, 0, nullptr);
    EXPECT_EQ(litDots(longLine), 8);
    EXPECT_EQ(longLine.levelAt(7, 10), 1.0f);
    // Exactly 2048 points still reach the end.
    ScreenRaster exact;
    exact.drawDashedLine(-2000, 10, 47, 10, 1.0f, 0, nullptr);
    EXPECT_EQ(litDots(exact), 48);
    // Ends far outside any int range of a raster do not disturb the walk.
    ScreenRaster wild;
    wild.drawDashedLine(0, 0, 2147483647, -2147483647 - 1, 1.0f, 0, nullptr);
    EXPECT_EQ(wild.levelAt(0, 0), 1.0f);
}

TEST(ScreenRaster, NoiseStartsFromTheSameStateInEveryRaster)
{
    ScreenRaster a;
    const std::uint32_t states[] { 0xE124B63Au, 0x8B9A74ABu, 0x64E1B3ACu };
    const float draws[] { 0.14340555667877197f, 0.6033427119255066f, 0.8816478252410889f };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_FLOAT_EQ(a.nextNoise(), draws[i]) << "draw " << i;
        EXPECT_EQ(a.noiseState, states[i]) << "draw " << i;
    }
    ScreenRaster b;
    for (int i = 0; i < 1000; ++i)
    {
        const float v = b.nextNoise();
        ASSERT_GE(v, 0.0f);
        ASSERT_LT(v, 1.0f);
    }
}
