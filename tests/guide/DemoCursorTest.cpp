// The ghost cursor's dots in a real raster through the screen's plotter: the sprite and its outline
// as pixel lists, the pointer's levels pressed and not, the dark cut-out only while opaque, the
// marks' rings and squares as they grow, the dotted drag line, the easing curves' ends and a pointer
// at the raster's edge drawn clipped.
#include "guide/DemoCursor.h"

#include "screen/ScreenRaster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <utility>

namespace {

using vantle::ScreenRaster;

// All dots share this one colour, because the checks read levels through levelAt and never a
// colour.
constexpr float kWhite[3] { 1.0f, 1.0f, 1.0f };

// A raster filled with one background level, drawn on only through plotDot. A non-zero background
// separates a dot written as 0 from a dot never touched: over 0.5 a cut-out reads 0 while its
// untouched neighbour still reads 0.5.
struct Canvas
{
    std::unique_ptr<ScreenRaster> raster = std::make_unique<ScreenRaster>();
    explicit Canvas(float background = 0.0f) { raster->levels.fill(background); }

    template <typename Draw>
    void draw(Draw&& d)
    {
        // body is a named local declared before plot, so it outlives the plotter for the whole
        // call of d.
        auto body = [this](int x, int y, float level, int mode) { vantle::plotDot(*raster, kWhite, x, y, level, mode); };
        const vantle::DotPlotter plot(body);
        d(plot);
    }
    float at(int x, int y) const { return raster->levelAt(x, y); }
    // Counts the dots strictly above the threshold. On a black canvas the default finds what was
    // drawn with a positive level; dots cut to 0 do not count.
    int lit(float above = 0.0f) const
    {
        int n = 0;
        for (int y = 0; y < ScreenRaster::kHeight; ++y)
            for (int x = 0; x < ScreenRaster::kWidth; ++x)
                n += at(x, y) > above ? 1 : 0;
        return n;
    }
};

TEST(DemoCursorSprite, RowsAndOutline)
{
    // X is a sprite pixel with isOutline set, # a fill pixel and a full stop a gap; a row ends at
    // its last pixel. These X pixels belong to the sprite, unlike cursorOutline(), which holds the
    // pixels around it.
    const char* rows[] = { "X", "XX", "X#X", "X##X", "X###X", "X####X", "X#####X", "X###XXXX", "X#X#X", "XX.X#X", "X...X#X", ".....XX" };
    std::vector<std::string> drawn(12);
    for (const vantle::CursorPixel& p : vantle::cursorSprite())
    {
        std::string& row = drawn[static_cast<size_t>(p.row)];
        // A row grows only as far as its furthest pixel and fills the gap with full stops, so the
        // sprite may list its pixels in any order. In the last row, column 5 alone gives five
        // stops and an X.
        if (row.size() <= static_cast<size_t>(p.column))
            row.resize(static_cast<size_t>(p.column) + 1, '.');
        row[static_cast<size_t>(p.column)] = p.isOutline ? 'X' : '#';
    }
    for (size_t r = 0; r < 12; ++r)
        EXPECT_EQ(drawn[r], rows[r]) << "row " << r;

    std::set<std::pair<int, int>> sprite, outline;
    for (const auto& p : vantle::cursorSprite())
        sprite.insert({ p.column, p.row });
    for (const auto& p : vantle::cursorOutline())
    {
        EXPECT_TRUE(outline.insert({ p.column, p.row }).second) << "listed once";
        EXPECT_EQ(sprite.count({ p.column, p.row }), 0u);
    }
    // Every empty pixel around the sprite is in the outline exactly when a side touches it.
    for (int r = -2; r < 14; ++r)
        for (int c = -2; c < 10; ++c)
        {
            // Sprite pixels were already shown to be absent from the outline. The sprite covers
            // columns 0 to 7 and rows 0 to 11, so its side neighbours end at -1, 8 and 12; the
            // loops go one pixel further and also catch a stray outline pixel there.
            if (sprite.count({ c, r }))
                continue;
            const bool touches = sprite.count({ c - 1, r }) || sprite.count({ c + 1, r }) || sprite.count({ c, r - 1 }) || sprite.count({ c, r + 1 });
            EXPECT_EQ(outline.count({ c, r }) == 1, touches) << c << "," << r;
        }
    // Row 10 has a gap at column 1, with sprite pixels to its left at (0, 10) and above it at (1,
    // 9).
    EXPECT_EQ(outline.count({ 1, 10 }), 1u) << "the hole inside the tail is cut out too";
    EXPECT_EQ(outline.count({ -1, -1 }), 0u) << "no diagonal neighbours";
}

TEST(DemoCursorDots, PointerLevelsPressAndCutOut)
{
    Canvas idle(0.5f);
    idle.draw([](const vantle::DotPlotter& p) { vantle::plotCursorPointer(p, 100.4f, 50.4f, 1.0f, false); });
    EXPECT_FLOAT_EQ(idle.at(100, 50), 1.15f) << "the tip, rounded";
    // Offset (1, 2) from the tip is the # in the sprite's third row. The pressed check below reads
    // the same pixel at (102, 53), since pressing shifts the whole pointer by one dot each way.
    EXPECT_FLOAT_EQ(idle.at(101, 52), 0.42f) << "fill, released";
    EXPECT_FLOAT_EQ(idle.at(99, 50), 0.0f) << "outline cut left of the tip";
    EXPECT_FLOAT_EQ(idle.at(100, 49), 0.0f) << "outline cut above the tip";
    EXPECT_FLOAT_EQ(idle.at(99, 49), 0.5f) << "diagonal untouched";

    Canvas pressed(0.5f);
    pressed.draw([](const vantle::DotPlotter& p) { vantle::plotCursorPointer(p, 100.0f, 50.0f, 1.0f, true); });
    EXPECT_FLOAT_EQ(pressed.at(101, 51), 1.15f) << "one dot down and right";
    EXPECT_FLOAT_EQ(pressed.at(102, 53), 0.9f) << "fill, pressed";

    Canvas faded(0.5f);
    // At alpha 0.4 the tip is 1.15 × 0.4 = 0.46, below the 0.5 already there. Reading 0.46 shows
    // that the pointer replaces the level instead of keeping the brighter of the two.
    faded.draw([](const vantle::DotPlotter& p) { vantle::plotCursorPointer(p, 100.0f, 50.0f, 0.4f, false); });
    EXPECT_FLOAT_EQ(faded.at(99, 50), 0.5f) << "no cut-out at alpha 0.5 or less";
    EXPECT_NEAR(faded.at(100, 50), 0.46f, 1e-6) << "overwrites even a brighter dot";
}

TEST(DemoCursorDots, MarksGrowAndFade)
{
    struct Case { int kind; double age; float level; int radius; };
    // Kinds 0 and 1 are rings and differ at the start only in level, 1.1 against 0.77; kind 2 is a
    // square. By age 0.128 the kind 0 ring has grown from radius 2 to 5 and faded to 0.66, which
    // is 0.6 of its first level.
    for (const Case c : { Case { 0, 0.0, 1.1f, 2 }, Case { 1, 0.0, 0.77f, 2 }, Case { 0, 0.128, 0.66f, 5 }, Case { 2, 0.0, 1.1f, 2 } })
    {
        // A new canvas for each case keeps the count of lit dots below to this mark alone.
        Canvas canvas;
        canvas.draw([&](const vantle::DotPlotter& p) { vantle::plotCursorMark(p, 60.0f, 60.0f, c.age, c.kind); });
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " age " << c.age);
        EXPECT_NEAR(canvas.at(60 + c.radius, 60), c.level, 1e-4) << "right of the centre";
        EXPECT_FLOAT_EQ(canvas.at(60, 60), 0.0f) << "hollow";
        if (c.kind == 2)
        {
            EXPECT_NEAR(canvas.at(60 + c.radius, 60 + c.radius), c.level, 1e-4) << "a square has corners";
            // Radius 2 spans 58 to 62 both ways: 25 dots less the hollow 3 × 3 inside leaves 16.
            EXPECT_EQ(canvas.lit(), 16) << "the sides of a 5 × 5 square";
        }
        else
        {
            EXPECT_FLOAT_EQ(canvas.at(60 + c.radius, 60 + c.radius), 0.0f) << "a ring has none";
        }
    }
}

TEST(DemoCursorDots, DragLineEveryThirdDotAndClipping)
{
    Canvas line;
    line.draw([](const vantle::DotPlotter& p) { vantle::plotCursorLine(p, 10.0f, 20.0f, 22.0f, 20.0f, 0.8f); });
    // Dots fall at 10, 13, 16 and 19 with half the 0.8 passed in. 22 is also a multiple of three
    // steps away, but the end point itself stays dark.
    for (int x = 10; x <= 22; ++x)
        EXPECT_FLOAT_EQ(line.at(x, 20), (x - 10) % 3 == 0 && x < 22 ? 0.4f : 0.0f) << x;

    Canvas edge;
    edge.draw([](const vantle::DotPlotter& p) {
        vantle::plotCursorPointer(p, 253.0f, 180.0f, 1.0f, false);
        // Every dot of this pointer lies outside the raster and must be dropped. 1e9 still fits a
        // 32-bit int after rounding.
        vantle::plotCursorPointer(p, -500.0f, 1e9f, 1.0f, false);
        vantle::plotCursorMark(p, 255.0f, 0.0f, 0.1, 2);
    });
    EXPECT_FLOAT_EQ(edge.at(253, 180), 1.15f);
    EXPECT_GT(edge.lit(), 5);
    // The whole sprite has 52 pixels, all drawn above 0, so a count below 40 shows that part of it
    // was clipped.
    EXPECT_LT(edge.lit(), 40) << "only what lies inside the raster";
}

TEST(DemoCursorEasing, EaseOutEndsAndMiddle)
{
    EXPECT_DOUBLE_EQ(vantle::easeOutCubic(0.5), 0.875);
    // Inputs are clamped to 0 to 1 first: the bare curve 1 − (1 − t)³ would give 1.125 here and
    // −2.375 for −0.5.
    EXPECT_DOUBLE_EQ(vantle::easeOutCubic(1.5), 1.0);
    EXPECT_DOUBLE_EQ(vantle::easeOutCubic(-0.5), 0.0);
}

} // namespace
