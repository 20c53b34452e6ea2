// The fonts as drawn: glyph rows read back from the raster, the segment font and its fall-back to
// the 5 × 7 font, small and wide text, clipping, advances of unknown and non-ASCII bytes, marking.
#include "RasterText.h"

#include "screen/PixelFonts.h"
#include "screen/ScreenRaster.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

using vantle::GlyphRows;
using vantle::ScreenRaster;
using namespace rastertext;

namespace {

// The bit rows of the cell of `columns` × `rows` dots with its top-left dot at (x, y).
std::vector<int> rowsAt(const ScreenRaster& r, int x, int y, int rows = 7, int columns = 5)
{
    std::vector<int> out;
    for (int row = 0; row < rows; ++row)
    {
        int bits = 0;
        // The leftmost column ends in the highest bit, as in the glyph tables: five columns give
        // 0x10 for the left dot and 0x01 for the right one, three columns give 4 to 1. Any level
        // above zero counts as lit, so dim text reads the same as bright text.
        for (int j = 0; j < columns; ++j)
            bits = (bits << 1) | (r.levelAt(x + j, y + row) > 0.0f ? 1 : 0);
        out.push_back(bits);
    }
    return out;
}

// Turns a font's glyph into the form rowsAt() returns, so table rows, drawn rows and literal lists
// compare directly.
std::vector<int> rowsOf(const GlyphRows& g)
{
    return std::vector<int>(g.begin(), g.end());
}

std::set<int> litColumns(const ScreenRaster& r)
{
    std::set<int> columns;
    // The whole raster is scanned, not just the text cell, so a dot that lands far from its place
    // also fails a comparison with the expected columns.
    for (int y = 0; y < ScreenRaster::kHeight; ++y)
        for (int x = 0; x < ScreenRaster::kWidth; ++x)
            if (r.levelAt(x, y) > 0.0f)
                columns.insert(x);
    return columns;
}

} // namespace

TEST(PixelFonts, FontsHoldTheirCharacters)
{
    EXPECT_EQ(vantle::pixelFontRows().size(), 55u);
    EXPECT_EQ(vantle::smallFontRows().size(), 28u);
    // The sizes tie in with the two loops below: space, 26 letters, 10 digits and 12 signs make
    // the 49 segment glyphs, and the six characters without one bring the 5 × 7 font to 55. A
    // glyph added to either font has to change these counts too.
    EXPECT_EQ(vantle::segmentFontForText().size(), 49u);
    for (char c : std::string("!()?*_"))
    {
        EXPECT_EQ(vantle::segmentFontForText().count(c), 0u) << c;
        // This compares addresses, not rows: an unknown character yields the space glyph itself,
        // so a different address shows that the character was found in the 5 × 7 font.
        EXPECT_NE(&vantle::glyphForChar(static_cast<std::uint32_t>(c)), &vantle::glyphForChar(' ')) << c;
    }
    for (char c : std::string(" ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789:.,'-+/<>=%&"))
        EXPECT_EQ(vantle::segmentFontForText().at(c), vantle::glyphForChar(static_cast<std::uint32_t>(c))) << c;
}

TEST(PixelFonts, GlyphForCharGivesSegmentRowsAndTheSpaceGlyphOtherwise)
{
    // "?" has no segment glyph, so these are its 5 × 7 rows; "~" is in neither font and comes out
    // blank.
    EXPECT_EQ(rowsOf(vantle::glyphForChar('?')), (std::vector<int> { 0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04 }));
    EXPECT_EQ(rowsOf(vantle::glyphForChar('~')), std::vector<int>(7, 0));
    EXPECT_EQ(&vantle::glyphForChar('q'), &vantle::glyphForChar('Q'));
    const vantle::GlyphRows* space = &vantle::glyphForChar(' ');
    EXPECT_EQ(rowsOf(*space), std::vector<int>(7, 0));
    const char e[] = "é";
    // Codes outside ASCII must not wrap onto a letter: 'a' + 128 is 225 and would be "a" again if
    // the top bit were dropped. The first byte of "é" is negative where char is signed, so its
    // cast gives a huge code, which has to end at the space glyph as well.
    for (std::uint32_t code : { 0xE9u, 128u, 200u, 0x2014u, static_cast<std::uint32_t>(e[0]),
                                static_cast<std::uint32_t>('a' + 128), 0u, 127u })
        EXPECT_EQ(&vantle::glyphForChar(code), space) << code;
}

TEST(PixelFonts, SegmentAndFiveBySevenGlyphsAsDrawn)
{
    struct Case { char c; std::vector<int> segment, pixel; };
    // The pairs show how the fonts differ: the top bar of the segment "E" is 0x0E, three middle
    // dots with open corners, while the 5 × 7 one is 0x1F, all five dots.
    const Case cases[] {
        { 'E', { 0x0E, 0x10, 0x10, 0x0E, 0x10, 0x10, 0x0E }, { 0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F } },
        { '4', { 0x11, 0x11, 0x11, 0x0E, 0x01, 0x01, 0x01 }, { 0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02 } },
        { '%', { 0x19, 0x19, 0x02, 0x04, 0x08, 0x13, 0x13 }, { 0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03 } },
        { 'W', { 0x11, 0x11, 0x11, 0x11, 0x15, 0x1B, 0x11 }, { 0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A } },
        { '&', { 0x0C, 0x12, 0x12, 0x0C, 0x15, 0x12, 0x0D }, { 0x0C, 0x12, 0x14, 0x08, 0x15, 0x12, 0x0D } },
        { '-', { 0x00, 0x00, 0x00, 0x0E, 0x00, 0x00, 0x00 }, { 0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00 } },
        { 'Z', { 0x1E, 0x01, 0x02, 0x04, 0x08, 0x10, 0x0F }, { 0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F } },
    };
    for (const Case& c : cases)
    {
        for (bool segments : { true, false })
        {
            ScreenRaster r;
            r.segmentFont = segments;
            // The advance of 6 is five glyph columns plus one gap column, so a cell at 40 has its
            // gap at 45.
            EXPECT_EQ(r.drawText(std::string(1, c.c), 40, 30, 1.0f, false, false), 6);
            EXPECT_EQ(rowsAt(r, 40, 30), segments ? c.segment : c.pixel) << c.c << (segments ? " segment" : " 5x7")
                                                                         << "\n" << region(r, 38, 28, 46, 38);
            EXPECT_EQ(rowsAt(r, 45, 30, 7, 1), std::vector<int>(7, 0)) << c.c; // the gap column stays dark
        }
        // glyphForChar() takes no raster, so it gives the segment rows whichever font the raster
        // is set to.
        EXPECT_EQ(rowsOf(vantle::glyphForChar(static_cast<std::uint32_t>(c.c))), c.segment) << c.c;
    }
}

TEST(PixelFonts, SegmentTextFallsBackToFiveBySevenAndSmallTextIgnoresIt)
{
    ScreenRaster r;
    r.segmentFont = true;
    // Six cells of 6 dots start at 10, 16, 22, 28, 34 and 40. The fall-back is made per character:
    // only "!" leaves the segment font, and it keeps the same advance.
    EXPECT_EQ(r.drawText("HELLO!", 10, 20, 1.0f, false, false), 36);
    EXPECT_EQ(rowsAt(r, 10, 20)[3], 0x0E); // segment H: its bar has gaps at the corners (5 × 7: 1F)
    EXPECT_EQ(rowsAt(r, 16, 20), (std::vector<int> { 0x0E, 0x10, 0x10, 0x0E, 0x10, 0x10, 0x0E }));
    EXPECT_EQ(rowsAt(r, 28, 20).back(), 0x0E); // segment L
    EXPECT_EQ(rowsAt(r, 40, 20), (std::vector<int> { 0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04 })); // "!" in 5 × 7

    ScreenRaster small;
    small.segmentFont = true;
    // A small cell is three columns plus a gap, so "K" starts at 14, ":" at 18, and the advance is
    // 3 × 4 = 12.
    EXPECT_EQ(small.drawText("EK:", 10, 20, 1.0f, false, true), 12);
    EXPECT_EQ(rowsAt(small, 10, 20, 5, 3), (std::vector<int> { 7, 4, 6, 4, 7 }));
    EXPECT_EQ(rowsAt(small, 14, 20, 5, 3), (std::vector<int> { 5, 5, 6, 5, 5 }));
    EXPECT_EQ(rowsAt(small, 18, 20, 5, 3), (std::vector<int> { 0, 2, 0, 2, 0 }));
    EXPECT_EQ(rowsAt(small, 10, 25, 2, 12), std::vector<int>(2, 0)); // five rows only

    ScreenRaster wideSegments; // wide widens the advance but does not thicken segment glyphs
    wideSegments.segmentFont = true;
    EXPECT_EQ(wideSegments.drawText("II", 10, 20, 1.0f, true, false), 14);
    // The second cell starts at 17. Thickened strokes would also light columns 14 and 21.
    EXPECT_EQ(litColumns(wideSegments), (std::set<int> { 11, 12, 13, 18, 19, 20 }));
}

TEST(PixelFonts, WideTextIsBoldAndAdvancesBySeven)
{
    struct Case { const char* text; std::set<int> columns; };
    // Bold repeats each dot one column to the right: "I" covers 1 to 3 and gains 4. The second "I"
    // starts at 7 and so covers 8 to 11.
    const Case cases[] { { "H", { 0, 1, 2, 3, 4, 5 } }, { "I", { 1, 2, 3, 4 } }, { "II", { 1, 2, 3, 4, 8, 9, 10, 11 } } };
    for (const Case& c : cases)
    {
        ScreenRaster r;
        // drawText() must return what textWidth() measures, or text placed by its measured width
        // would end elsewhere.
        EXPECT_EQ(r.drawText(c.text, 0, 50, 1.0f, true, false), vantle::textWidth(c.text, true));
        EXPECT_EQ(litColumns(r), c.columns) << c.text;
    }
    ScreenRaster plain;
    plain.drawText("H", 0, 50, 1.0f, false, false);
    EXPECT_EQ(litColumns(plain), (std::set<int> { 0, 1, 2, 3, 4 }));
}

TEST(PixelFonts, WidthsCountBytesAndUnknownCharactersTakeTheirAdvance)
{
    struct Case { const char* text; bool wide, small; int width; int bAt; };
    // bAt is the offset of "B" from the start of the text: in "A~B" two cells of 6 put it at 12.
    // The literals with "é" are split before "B" because B is a hex digit and would otherwise be
    // read as part of the escape.
    const Case cases[] {
        { "ABC", false, false, 18, 6 },    { "ABC", true, false, 21, 7 },   { "AB", false, true, 8, 4 },
        { "A~B", false, false, 18, 12 },   { "A\xC3\xA9" "B", false, false, 24, 18 }, // "é" is two bytes
        { "A\xC3\xA9" "B", true, false, 28, 21 }, { "a@b", false, true, 12, 8 },
    };
    for (const Case& c : cases)
    {
        ScreenRaster r;
        EXPECT_EQ(r.drawText(c.text, 30, 40, 1.0f, c.wide, c.small), c.width) << c.text;
        if (!c.small)
        {
            EXPECT_EQ(vantle::textWidth(c.text, c.wide), c.width) << c.text;
        }
        const std::vector<int> b = c.small ? std::vector<int> { 6, 5, 6, 5, 6 }
                                           : std::vector<int> { 0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E };
        // Wide text thickens the strokes, so its "B" would not match these plain rows; wide cases
        // check the advance and the dark gap only.
        if (!c.wide)
        {
            EXPECT_EQ(rowsAt(r, 30 + c.bAt, 40, c.small ? 5 : 7, c.small ? 3 : 5), b) << c.text;
        }
        // Nothing is drawn between A and B.
        for (int x = 30 + (c.small ? 4 : 6) + (c.wide ? 1 : 0); x < 30 + c.bAt; ++x)
            EXPECT_EQ(rowsAt(r, x, 40, 7, 1), std::vector<int>(7, 0)) << c.text << " column " << x;
    }
    ScreenRaster accent;
    EXPECT_EQ(accent.drawText("\xC3\xA9", 0, 0, 1.0f, false, false), 12);
    EXPECT_EQ(litDots(accent), 0);
}

TEST(PixelFonts, LowerCaseDrawsAsUpperCase)
{
    for (bool segments : { false, true })
        for (bool small : { false, true })
        {
            ScreenRaster lower, upper;
            lower.segmentFont = upper.segmentFont = segments;
            lower.drawText("hello zap", 3, 3, 1.0f, false, small);
            upper.drawText("HELLO ZAP", 3, 3, 1.0f, false, small);
            EXPECT_EQ(region(lower, 0, 0, 60, 10), region(upper, 0, 0, 60, 10)) << segments << small;
            // Two blank rasters would compare equal too, so this makes sure that text was drawn.
            EXPECT_GT(litDots(upper), 40);
        }
}

TEST(PixelFonts, TextIsClippedAtBothEdgesAndToTheClipRows)
{
    ScreenRaster right;
    // Columns 256 and 257 of the cell fall off the raster, yet the full advance comes back. The
    // top row of "A", 01110, keeps its first three dots, 011, hence 0x3 below.
    EXPECT_EQ(right.drawText("A", 253, 10, 1.0f, false, false), 6);
    EXPECT_EQ(litColumns(right), (std::set<int> { 253, 254, 255 }));
    EXPECT_EQ(rowsAt(right, 253, 10, 7, 3), (std::vector<int> { 0x3, 0x4, 0x4, 0x7, 0x4, 0x4, 0x4 }));

    ScreenRaster left;
    // Only the last two glyph columns are on the raster, so the top row 01110 leaves 10, which is
    // 0x2.
    EXPECT_EQ(left.drawText("A", -3, 10, 1.0f, false, false), 6);
    EXPECT_EQ(litColumns(left), (std::set<int> { 0, 1 }));
    EXPECT_EQ(rowsAt(left, 0, 10, 7, 2), (std::vector<int> { 0x2, 0x1, 0x1, 0x3, 0x1, 0x1, 0x1 }));

    ScreenRaster far; // a cell far beyond either edge is dropped whole
    // The positions lie within 650 of the int limits, so position arithmetic must not overflow
    // before the cell is dropped.
    EXPECT_EQ(far.drawText("AB", 2147483000, 10, 1.0f, true, false), 14);
    EXPECT_EQ(far.drawText("AB", -2147483000, 10, 1.0f, true, false), 14);
    EXPECT_EQ(litDots(far), 0);

    ScreenRaster clipped;
    // Both clip rows are inclusive: glyph rows 2 to 5 land on raster rows 22 to 25 and stay, the
    // others are dropped.
    clipped.clipTop = 22;
    clipped.clipBottom = 25;
    clipped.drawText("8", 10, 20, 1.0f, false, false);
    EXPECT_EQ(rowsAt(clipped, 10, 20), (std::vector<int> { 0, 0, 0x11, 0x0E, 0x11, 0x11, 0 }));
}

TEST(PixelFonts, MarkingMarksEveryTextDot)
{
    ScreenRaster r;
    r.marking = true;
    r.levels[at(10, 21)] = 1.0f; // a brighter field dot under the text keeps its level
    r.drawText("MW", 10, 20, 0.6f, true, false);
    int lit = 0;
    for (int i = 0; i < ScreenRaster::kDots; ++i)
        if (r.levels[static_cast<std::size_t>(i)] > 0.0f)
        {
            ++lit;
            // A mark holds the level the text was drawn with, not the level the dot ends up with:
            // at (10, 21) the level is 1.0 and the mark 0.6.
            EXPECT_FLOAT_EQ(r.marks[static_cast<std::size_t>(i)], 0.6f) << i;
        }
    // Bold strokes overlap themselves, but a dot may enter the touched list once only.
    EXPECT_EQ(static_cast<int>(r.touched.size()), lit);
    EXPECT_EQ(r.levelAt(10, 21), 1.0f);

    ScreenRaster off;
    off.drawText("MW", 10, 20, 0.6f, true, false);
    EXPECT_TRUE(off.touched.empty());
}
