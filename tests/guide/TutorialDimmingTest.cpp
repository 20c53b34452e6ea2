// The tour's geometry on the dot screen: signed distances to boxes and ellipses, the dimming's
// three zones and dotted outline measured on the level plane, the caption buttons' rectangles and
// edges, and which points the tour takes and which reach the machine.
#include "guide/TutorialDimming.h"

#include "guide/TutorialAnchors.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

namespace
{
using vantle::AnchorRect;
using vantle::CaptionBox;

constexpr int kW = vantle::ScreenRaster::kWidth;
constexpr int kH = vantle::ScreenRaster::kHeight;

TEST(TutorialAnchorDistance, BoxesAreMeasuredOutsideAndNegativeInsideEllipsesByTheirScaledRadius)
{
    const AnchorRect box { 0, false, 10, 20, 40, 20, 0 };
    struct Case
    {
        float m, px, py, d;
    };
    const std::vector<Case> boxCases {
        { 0, 30, 30, -10 },                 // centre: 10 to the top and bottom edges
        { 0, 12, 30, -2 },                  // near the left edge
        { 0, 10, 30, 0 },                   // on the edge
        { 0, 5, 30, 5 },                    // left of it
        { 0, 30, 45, 5 },                   // below it
        { 0, 53, 44, 5 },                   // beyond a corner: hypot(3, 4)
        { 3, 5, 30, 2 },                    // the margin grows the box
        { 3, 30, 30, -13 },
    };
    for (const Case& c : boxCases)
        EXPECT_FLOAT_EQ(vantle::tutorialAnchorDistance(box, c.m, c.px, c.py), c.d) << c.px << "," << c.py << " m " << c.m;

    AnchorRect ellipse = box;
    ellipse.elliptic = true;
    // a = 20 + 2, b = 10 + 2 around (30, 30).
    EXPECT_FLOAT_EQ(vantle::tutorialAnchorDistance(ellipse, 2, 30, 30), -12.0f);
    EXPECT_NEAR(vantle::tutorialAnchorDistance(ellipse, 2, 52, 30), 0.0f, 1e-5);
    EXPECT_NEAR(vantle::tutorialAnchorDistance(ellipse, 2, 30, 54), 12.0f, 1e-5);
    EXPECT_NEAR(vantle::tutorialAnchorDistance(ellipse, 2, 63, 42), (std::hypot(33.0f / 22, 12.0f / 12) - 1) * 12, 1e-4);

    EXPECT_FLOAT_EQ(vantle::tutorialAnchorMargin({ 0, false, 0, 0, 1, 1, -1 }), 7.0f);
    EXPECT_FLOAT_EQ(vantle::tutorialAnchorMargin({ 0, false, 0, 0, 1, 1, 0 }), 0.0f);
    EXPECT_FLOAT_EQ(vantle::tutorialAnchorMargin({ 0, false, 0, 0, 1, 1, 2.5f }), 2.5f);
}

struct Plane
{
    std::vector<float> levels = std::vector<float>(static_cast<std::size_t>(kW * kH), 1.0f);
    std::set<std::pair<int, int>> outline;
    float& at(int x, int y) { return levels[static_cast<std::size_t>(y * kW + x)]; }
};

void dimPlane(vantle::TutorialDimmer& dimmer, Plane& p, const std::vector<AnchorRect>& anchors)
{
    auto body = [&p](int x, int y, float level, int mode) {
        EXPECT_EQ(mode, 0);
        EXPECT_FLOAT_EQ(level, 0.32f);
        p.outline.insert({ x, y });
        p.at(x, y) = std::max(p.at(x, y), level);
    };
    const vantle::DotPlotter plot(body);
    dimmer.dim(p.levels.data(), anchors, plot);
}

TEST(TutorialDimming, TheFieldStaysLitFallsOffInFourDotsToTwelvePercentWithADottedOutline)
{
    const std::vector<AnchorRect> field = vantle::resolveTutorialAnchor("field", {}); // x 14..242, y 21..168, margin 0
    vantle::TutorialDimmer dimmer;
    Plane p;
    dimPlane(dimmer, p, field);

    EXPECT_FLOAT_EQ(p.at(128, 90), 1.0f);
    EXPECT_FLOAT_EQ(p.at(14, 21), 1.0f);   // on the edge: lit
    EXPECT_FLOAT_EQ(p.at(242, 168), 1.0f);
    // Left of the field on row 90: 1 − 0.22 d out to 4 dots, then 0.12 (outline dots excepted).
    const std::vector<std::pair<int, float>> left { { 13, 0.78f }, { 12, 0.56f }, { 11, 0.34f }, { 10, 0.12f }, { 0, 0.12f } };
    for (const auto& [x, level] : left)
        EXPECT_NEAR(p.at(x, 91), level, 1e-5) << x;
    // The outline: distance 1 only, on even x + y, never darker than the fall-off.
    EXPECT_FLOAT_EQ(p.at(13, 91), 0.78f);  // 13 + 91 even, but 0.78 is brighter than 0.32
    EXPECT_TRUE(p.outline.count({ 13, 91 }));
    EXPECT_FALSE(p.outline.count({ 13, 90 })); // odd
    EXPECT_FALSE(p.outline.count({ 12, 90 })); // distance 2
    // Corners: far in the screen's corners everything is at the floor.
    EXPECT_FLOAT_EQ(p.at(0, 0), 0.12f);
    EXPECT_FLOAT_EQ(p.at(255, 183), 0.12f);
    // The outline runs all around, one dot out, on every other dot: the field's perimeter of
    // (229 + 148) · 2 dots at distance 1 plus its four diagonal corners (√2 ≤ 1.5), half of them even.
    for (const auto& [x, y] : p.outline)
    {
        EXPECT_EQ((x + y) % 2, 0);
        const float d = dimmer.field()[static_cast<std::size_t>(y * kW + x)];
        EXPECT_TRUE(d > 0.5f && d <= 1.5f) << x << "," << y;
    }
    EXPECT_EQ(p.outline.size(), ((229u + 148u) * 2u + 4u) / 2u);
}

TEST(TutorialDimming, WithoutScreenAnchorsAllIsDimmedAndNoFrameAllocates)
{
    vantle::TutorialDimmer dimmer;
    const std::vector<std::vector<AnchorRect>> steps {
        {},                                        // nothing resolved
        { { 1, false, 795, 262, 45, 60, -1 } },    // a face anchor: the whole screen dims
    };
    for (const auto& anchors : steps)
    {
        Plane p;
        dimPlane(dimmer, p, anchors);
        EXPECT_TRUE(p.outline.empty());
        for (float l : p.levels)
            ASSERT_FLOAT_EQ(l, 0.12f);
    }

    // Two anchors, one at the raster's edge (the neighbourhood clamps), one an ellipse.
    const std::vector<AnchorRect> two { { 0, false, 250, 178, 20, 20, 2 }, { 0, true, 60, 60, 30, 20, -1 } };
    Plane p;
    auto body = [&p](int x, int y, float level, int) { p.at(x, y) = std::max(p.at(x, y), level); };
    const vantle::DotPlotter plot(body);
    const testsupport::AllocationScope scope;
    dimmer.dim(p.levels.data(), two, plot);
    EXPECT_EQ(scope.count(), 0);
    EXPECT_FLOAT_EQ(p.at(255, 183), 1.0f);
    EXPECT_FLOAT_EQ(p.at(75, 70), 1.0f);
    EXPECT_FLOAT_EQ(p.at(75, 45), 0.12f); // above the ellipse's 7-dot margin by more than 4 dots
}

TEST(TutorialDimming, TheFieldHoldsEachDotsNearestAnchorDistanceWithinReach)
{
    // Boxes at fractional places and margins, overlapping, one off the raster's edge, and an
    // ellipse: the field is the smallest plain distance of every anchor whose reach holds the dot.
    const std::vector<AnchorRect> anchors { { 0, false, 20.3f, 30.7f, 50.2f, 9.9f, 2.5f }, { 0, false, 60, 35, 40, 40, -1 },
                                            { 0, false, 240.5f, -3, 30, 12, 0 }, { 0, true, 150, 100, 41, 23, 1 } };
    vantle::TutorialDimmer dimmer;
    Plane p;
    dimPlane(dimmer, p, anchors);
    int reached = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
        {
            float want = 1e9f;
            for (const AnchorRect& a : anchors)
            {
                const float m = vantle::tutorialAnchorMargin(a);
                if (x >= std::floor(a.x - m - 5) && x <= std::ceil(a.x + a.w + m + 5) && y >= std::floor(a.y - m - 5)
                    && y <= std::ceil(a.y + a.h + m + 5))
                    want = std::min(want, vantle::tutorialAnchorDistance(a, m, static_cast<float>(x), static_cast<float>(y)));
            }
            reached += want < 1e9f;
            ASSERT_EQ(dimmer.field()[static_cast<std::size_t>(y * kW + x)], want) << x << "," << y;
        }
    EXPECT_GT(reached, 3000);
}

CaptionBox caption(float x, float y, float w, int lines)
{
    CaptionBox box;
    box.x = x;
    box.y = y;
    box.width = w;
    box.lines.assign(static_cast<std::size_t>(lines), "LINE");
    return box;
}

TEST(TutorialButtons, ThreeButtonsSplitTheRowBelowTheLinesLeftAndTopInclusive)
{
    const CaptionBox box = caption(40, 168, 432, 4); // bw = 134.67, by = 168 + 30 + 96 + 6 = 300
    const float bw = (432.0f - 28.0f) / 3.0f;
    for (int i = 0; i < 3; ++i)
    {
        const vantle::CaptionRect r = vantle::tutorialButtonRect(box, i);
        EXPECT_FLOAT_EQ(r.x, (40 + 14 + i * bw) / 2);
        EXPECT_FLOAT_EQ(r.y, 150.0f);
        EXPECT_FLOAT_EQ(r.width, bw / 2);
        EXPECT_FLOAT_EQ(r.height, 12.0f);
        EXPECT_EQ(vantle::tutorialButtonAt(box, r.x, r.y), i);                         // left, top inclusive
        EXPECT_EQ(vantle::tutorialButtonAt(box, r.x + r.width - 0.01, r.y + 11.99), i);
        EXPECT_NE(vantle::tutorialButtonAt(box, r.x + r.width, r.y), i);              // right exclusive
        EXPECT_EQ(vantle::tutorialButtonAt(box, r.x + 1, r.y + 12), -1);              // bottom exclusive
    }
    EXPECT_EQ(vantle::tutorialButtonAt(box, 26.9, 155), -1);
    EXPECT_EQ(vantle::tutorialButtonAt(caption(40, 168, 432, 0), 60, 100), -1); // no lines: no buttons
}

TEST(TutorialHitDecision, ClicksReachTheMachineOnlyOnTheAnchors)
{
    const CaptionBox box = caption(40, 44, 432, 1); // dots x 20..236, y 22..70
    const AnchorRect target { 0, false, 100, 120, 10, 10, 0 };
    const AnchorRect knob { 1, false, 772, 190, 90, 61, 20 }; // its own margin plays no part
    const std::vector<AnchorRect> anchors { target, knob };
    const auto onScreen = [&](double x, double y) { return vantle::tutorialTakesPoint(box, anchors, { true, x, y, 0, 0 }); };
    const auto onFace = [&](double x, double y) { return vantle::tutorialTakesPoint(box, anchors, { false, 0, 0, x, y }); };

    EXPECT_FALSE(onScreen(105, 125));
    EXPECT_FALSE(onScreen(100, 125));  // distance 0
    EXPECT_TRUE(onScreen(99, 125));    // one dot further out
    EXPECT_TRUE(onScreen(20, 22));     // the caption's corner, inclusive
    EXPECT_TRUE(onScreen(236, 70));
    EXPECT_TRUE(onScreen(5, 150));     // dimmed screen
    // A caption over an anchor keeps its clicks.
    EXPECT_TRUE(vantle::tutorialTakesPoint(box, { { 0, false, 50, 30, 10, 10, 0 } }, { true, 55, 35, 0, 0 }));
    // Face anchors count off the screen only, within 7 face units, left and top inclusive.
    EXPECT_FALSE(onFace(765, 183));
    EXPECT_TRUE(onFace(764.9, 190));
    EXPECT_FALSE(onFace(868.9, 257.9));
    EXPECT_TRUE(onFace(869, 200));
    EXPECT_TRUE(onFace(800, 258));
    EXPECT_TRUE(vantle::tutorialTakesPoint(box, anchors, { true, 600, 400, 800, 200 })); // on the screen: not a face point
    // No anchors: everything but the caption is taken.
    EXPECT_TRUE(vantle::tutorialTakesPoint(box, {}, { true, 105, 125, 0, 0 }));
    EXPECT_TRUE(vantle::tutorialTakesPoint(box, {}, { false, 0, 0, 800, 200 }));
}

} // namespace
