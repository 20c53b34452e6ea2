// The page record's separators and scroll-bar geometry, and the word-aware cut of screen texts.
#include "screen/ScreenPage.h"

#include <gtest/gtest.h>

#include <string>

using vantle::ScreenPage;

TEST(TruncateAtWord, FitsTextsToAWidthAtWordBoundaries)
{
    struct Case { const char* text; int n; const char* fitted; };
    const Case cases[] {
        { "FREEZE ALL", 8, "FREEZE" },          // back to the last space
        { "AB-CD", 3, "AB" },                   // no space to go back to; the trailing hyphen goes
        { "MY MISSION*", 10, "MY MISSION" },    // the star goes first and the rest fits
        { "MY LONG MISSION*", 10, "MY LONG" },  // the star goes, then the cut backs up to a space
        { "WARM", 10, "WARM" },
        { "SLOW BURN*", 10, "SLOW BURN*" },     // fits with its star
        { "FREEZE ALL", 6, "FREEZE" },          // the cut falls on a space: the word is whole
        { " ABCDEF", 4, " ABC" },               // a space at position 0 is no word boundary
        { "A, B, C", 5, "A, B" },               // trailing commas and spaces go
        { "----------", 4, "" },
        { "MIDNIGHT OIL", 0, "" },
        { "MIDNIGHT OIL", -3, "" },
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(vantle::truncateAtWord(c.text, c.n), c.fitted) << '"' << c.text << "\" to " << c.n;
        const std::string text = c.text;
        EXPECT_EQ(vantle::truncateAtWordView(text, c.n).data(), text.data()) << "a prefix of the text itself";
    }
}

TEST(ScreenPageRecord, HeadingsAreSeparatorsAndIndicesOutsideTheListAreNot)
{
    ScreenPage page;
    page.rows = { "- TUBE & TAPE -", "WARM   VALVE", "", "A-B" };
    const bool separator[] { true, false, true, false };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(page.isSeparator(i), separator[i]) << "row " << i;
    EXPECT_FALSE(page.isSeparator(-1));
    EXPECT_FALSE(page.isSeparator(4));
}

TEST(ScreenPageRecord, ScrollBarThumbSpansTheTrackInProportion)
{
    struct Case { int rows, scroll, thumbTop, thumbBottom; };
    const Case cases[] {
        { 12, 0, 35, 144 },     // 110 dots long for 11 of 12 rows
        { 12, 1, 45, 154 },     // at the end it reaches the track's last row
        { 14, 2, 52, 145 },     // 94 long; 2 of 3 steps of 26 free dots, rounded
        { 1000, 0, 35, 39 },    // never shorter than 5 dots
        { 1000, 989, 150, 154 },
    };
    for (const Case& c : cases)
    {
        ScreenPage page;
        page.rows.assign(static_cast<std::size_t>(c.rows), "ROW");
        page.scrollRow = c.scroll;
        const vantle::ScrollBarGeometry bar = page.scrollBarGeometry();
        EXPECT_EQ(bar.trackTop, 35);
        EXPECT_EQ(bar.trackBottom, 154);
        EXPECT_EQ(bar.thumbTop, c.thumbTop) << c.rows << " rows from " << c.scroll;
        EXPECT_EQ(bar.thumbBottom, c.thumbBottom) << c.rows << " rows from " << c.scroll;
    }
}
