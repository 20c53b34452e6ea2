// The caption box drawn into a real raster: the opening line, the panel growing behind its scan
// line, text from 166 ms, heights and button places in dots, the blinking cursor and the more-mark,
// hover underlines, empty labels and clipping at the outline. Assertions count lit dots.
#include "guide/CaptionBox.h"

#include "screen/ScreenRaster.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace
{
using vantle::CaptionBox;
using vantle::ScreenRaster;

constexpr float kWhite[3] { 1.0f, 1.0f, 1.0f };

// A raster, optionally pre-lit everywhere, that a box is painted into through the screen's plotter.
struct Canvas
{
    std::unique_ptr<ScreenRaster> raster = std::make_unique<ScreenRaster>();

    explicit Canvas (float background = 0.0f) { raster->levels.fill (background); }

    void paint (const CaptionBox& box)
    {
        auto body = [this] (int x, int y, float level, int mode) { vantle::plotDot (*raster, kWhite, x, y, level, mode); };
        const vantle::DotPlotter plot (body);
        CaptionBox::paint (plot, box);
    }

    float at (int c, int r) const { return raster->levelAt (c, r); }

    int count (int c0, int r0, int c1, int r1, const std::function<bool (float)>& lit) const
    {
        int n = 0;
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                n += lit (at (c, r)) ? 1 : 0;
        return n;
    }

    int countAll (const std::function<bool (float)>& lit) const
    {
        return count (0, 0, ScreenRaster::kWidth - 1, ScreenRaster::kHeight - 1, lit);
    }

    int lowestLitRow() const
    {
        for (int r = ScreenRaster::kHeight - 1; r >= 0; --r)
            if (count (0, r, ScreenRaster::kWidth - 1, r, [] (float v) { return v > 0.0f; }) > 0)
                return r;
        return -1;
    }
};

bool isLit (float v) { return v > 0.0f; }
bool isText (float v) { return v == 0.95f; }

// One line of text with an inline button, at dots 20..119 from row 20: 38 units tall.
CaptionBox inlineBox (double ageMs)
{
    CaptionBox box;
    box.x = 40.0f;
    box.y = 40.0f;
    box.width = 200.0f;
    box.lines = { "HELLO THERE" };
    box.typedChars = 100;
    box.buttons = { "OK" };
    box.inlineButton = true;
    box.defaultButton = -1;
    box.ageMs = ageMs;
    return box;
}

// Three lines with a button row of the box's own buttons: 144 units tall.
CaptionBox rowBox (std::vector<std::string> buttons, double ageMs = 1000.0)
{
    CaptionBox box;
    box.x = 20.0f;
    box.y = 20.0f;
    box.width = 300.0f;
    box.title = "TITLE";
    box.tag = "1/3";
    box.lines = { "FIRST LINE", "SECOND LINE", "THIRD" };
    box.typedChars = 1000;
    box.buttons = std::move (buttons);
    box.ageMs = ageMs;
    return box;
}

TEST (CaptionBox, OpensWithALineThenGrowsThePanelBehindAScanLineThenShowsText)
{
    {
        Canvas at0;
        at0.paint (inlineBox (0.0));
        EXPECT_EQ (at0.countAll (isLit), 1);
        EXPECT_FLOAT_EQ (at0.at (20, 20), 0.95f);
    }
    int previous = 0;
    for (const double age : { 10.0, 27.5, 45.0, 55.0 })
    {
        Canvas c;
        c.paint (inlineBox (age));
        const int lit = c.countAll (isLit);
        EXPECT_EQ (c.count (0, 20, 255, 20, isLit), lit) << age; // one row only
        EXPECT_GT (lit, previous) << age;
        previous = lit;
        if (age == 55.0)
        {
            EXPECT_FLOAT_EQ (c.at (20, 20), 0.95f);
            EXPECT_FLOAT_EQ (c.at (119, 20), 0.95f); // the whole width
        }
    }

    // The panel grows down from 55 ms to 126 ms behind a 1.4 scan line on its lowest row.
    int lastBottom = 20;
    for (const double age : { 60.0, 80.0, 100.0, 125.0 })
    {
        Canvas c;
        c.paint (inlineBox (age));
        const int bottom = c.lowestLitRow();
        EXPECT_GT (bottom, lastBottom) << age;
        EXPECT_LE (bottom, 38) << age;
        EXPECT_EQ (c.count (20, bottom, 119, bottom, [] (float v) { return v == 1.4f; }), 100) << age;
        EXPECT_EQ (c.countAll ([] (float v) { return v == 1.4f; }), 100) << age;
        EXPECT_EQ (c.countAll (isText), 0) << age;
        lastBottom = bottom;
    }
    Canvas opened;
    opened.paint (inlineBox (126.0));
    EXPECT_EQ (opened.lowestLitRow(), 38);
    EXPECT_EQ (opened.countAll ([] (float v) { return v == 1.4f; }), 0);

    Canvas before, after;
    before.paint (inlineBox (165.9));
    after.paint (inlineBox (166.0));
    EXPECT_EQ (before.countAll (isText), 0);
    EXPECT_GT (after.countAll (isText), 30);
}

TEST (CaptionBox, PanelBlanksWhatLiesUnderItAndCutsItsCorners)
{
    Canvas c (0.5f);
    c.paint (inlineBox (1000.0));
    EXPECT_FLOAT_EQ (c.at (19, 30), 0.5f);  // left of the box
    EXPECT_FLOAT_EQ (c.at (60, 39), 0.5f);  // under it
    EXPECT_FLOAT_EQ (c.at (60, 26), 0.0f);  // inside, between the frame and the text
    EXPECT_FLOAT_EQ (c.at (60, 20), 0.9f);  // the outline
    EXPECT_FLOAT_EQ (c.at (60, 22), 0.22f); // the inner frame
    // The corner cut: (20, 20) .. (22, 20) lie outside, (23, 20) is the outline.
    EXPECT_FLOAT_EQ (c.at (20, 20), 0.5f);
    EXPECT_FLOAT_EQ (c.at (21, 21), 0.5f);
    EXPECT_FLOAT_EQ (c.at (23, 20), 0.9f);
    EXPECT_FLOAT_EQ (c.at (20, 23), 0.9f);
}

TEST (CaptionBox, HeightsAndButtonPlacesMatchWhatIsDrawn)
{
    EXPECT_FLOAT_EQ (inlineBox (0.0).height(), 38.0f);
    EXPECT_FLOAT_EQ (rowBox ({}).height(), 3 * 24.0f + 72.0f);
    Canvas tall;
    tall.paint (rowBox ({ "OK", "CANCEL" }));
    EXPECT_EQ (tall.lowestLitRow(), (20 + 144) / 2 - 1);

    // Own buttons: the first padded from the left, the last from the right.
    const CaptionBox own = rowBox ({ "OK", "CANCEL" });
    EXPECT_FLOAT_EQ (own.buttonX (0), 50.0f);
    EXPECT_FLOAT_EQ (own.buttonX (1), 218.0f);
    const auto r0 = own.buttonBounds (0), r1 = own.buttonBounds (1);
    EXPECT_FLOAT_EQ (r0.x, 36.0f);
    EXPECT_FLOAT_EQ (r0.y, 20.0f + 72.0f + 38.0f);
    EXPECT_FLOAT_EQ (r0.width, 52.0f);
    EXPECT_FLOAT_EQ (r0.height, 26.0f);
    EXPECT_FLOAT_EQ (r1.x, 204.0f);
    EXPECT_FLOAT_EQ (r1.width, 100.0f);
    // Button 0 is the default: filled over its bounds; button 1 framed at 0.75 along them.
    const int top = static_cast<int> (r1.y / 2);
    EXPECT_EQ (tall.count (102, top, 151, top, [] (float v) { return v == 0.75f; }), 50);
    EXPECT_FLOAT_EQ (tall.at (101, top), 0.0f);
    EXPECT_GT (tall.count (18, top, 43, top + 12, [] (float v) { return v == 0.8f; }), 200);

    // The default row: BACK at the left edge, NEXT centred, SKIP at the right edge.
    const CaptionBox row = rowBox ({});
    EXPECT_FLOAT_EQ (row.buttonX (0), 34.0f);
    EXPECT_FLOAT_EQ (row.buttonX (1), 134.0f);
    EXPECT_FLOAT_EQ (row.buttonX (2), 258.0f);
    EXPECT_FLOAT_EQ (inlineBox (0.0).inlineButtonX(), 40.0f + 200.0f - 22.0f - 24.0f);
    EXPECT_FLOAT_EQ (rowBox ({}).inlineButtonX(), 0.0f);
}

TEST (CaptionBox, CursorBlinksAfterTheLastTypedCharacterAndTheMoreMarkFollowsFullText)
{
    CaptionBox box = rowBox ({ "OK" });
    box.typedChars = 10 + 3; // the first line and "SEC"
    const auto textDots = [&] (double age) {
        box.ageMs = age;
        Canvas c;
        c.paint (box);
        return c;
    };
    // 140 ms on, 110 ms off.
    for (const auto& [age, on] : std::vector<std::pair<double, bool>> {
             { 1000.0, true }, { 1139.0, true }, { 1140.0, false }, { 1249.0, false }, { 1250.0, true } })
    {
        SCOPED_TRACE (age);
        Canvas c = textDots (age);
        // Line 1 at half-dot row 79 (dot row 40): "SEC" in columns 17..33; the cursor block
        // (10 × 14 units from half-dot row 79) covers columns 36..40 and rows 39..46.
        EXPECT_EQ (c.count (36, 39, 40, 46, isText), on ? 40 : 0);
        EXPECT_GT (c.count (17, 40, 33, 46, isText), 0);
        EXPECT_EQ (c.count (41, 39, 140, 46, isText), 0);
        EXPECT_EQ (c.count (17, 52, 140, 58, isText), 0); // the third line not begun
    }

    // On whole dot rows (an odd y puts the last line's top on one) the mark is 5, 3 and 1 dots.
    box.y = 21.0f;
    box.typedChars = 1000;
    box.moreMark = false;
    const int plain = textDots (1000.0).countAll (isText);
    box.moreMark = true;
    EXPECT_EQ (textDots (1000.0).countAll (isText) - plain, 5 + 3 + 1);
}

TEST (CaptionBox, HoverUnderlinesAllButNextInTheDefaultRowAndEmptyLabelsMakeNoButton)
{
    // Default row: its underline row is y_s + 21 = 20 + 36 + 72 + 21 units, dot row 74.
    const auto underline = [] (int hover) {
        CaptionBox box = rowBox ({});
        box.defaultButton = -1;
        box.hoverButton = hover;
        Canvas c;
        c.paint (box);
        return c.count (0, 74, 255, 74, isText);
    };
    EXPECT_EQ (underline (-1), 0);
    EXPECT_EQ (underline (0), 36); // "< BACK": 6 characters of 6 dots
    EXPECT_EQ (underline (1), 0);
    EXPECT_EQ (underline (2), 24);

    const auto frameDots = [] (std::vector<std::string> labels) {
        CaptionBox box = rowBox (std::move (labels));
        box.defaultButton = 0;
        Canvas c;
        c.paint (box);
        const auto r = box.buttonBounds (1);
        return c.count (static_cast<int> (r.x / 2), static_cast<int> (r.y / 2), static_cast<int> ((r.x + r.width) / 2),
                        static_cast<int> ((r.y + r.height) / 2), isLit);
    };
    EXPECT_GT (frameDots ({ "OK", "MID", "CANCEL" }), 40);
    EXPECT_EQ (frameDots ({ "OK", "", "CANCEL" }), 0);
}

TEST (CaptionBox, TextLongerThanTheBoxIsCutAtTheOutline)
{
    CaptionBox box = inlineBox (1000.0);
    box.buttons.clear();
    box.lines = { "A LINE MUCH TOO LONG FOR THIS SMALL BOX TO HOLD" };
    box.x = 300.0f; // dots 150..249, text would run to the raster's edge
    Canvas c;
    c.paint (box);
    EXPECT_GT (c.count (150, 20, 249, 38, isText), 100);
    EXPECT_EQ (c.count (250, 0, 255, 183, isLit), 0);
    EXPECT_EQ (c.count (246, 20, 249, 38, isText), 0); // the outline and frame columns stay text-free
}

TEST (CaptionBox, CopyingLeavesShownToTheOwner)
{
    CaptionBox a = rowBox ({ "OK" });
    a.shown = true;
    const CaptionBox b (a);
    EXPECT_FALSE (b.shown);
    EXPECT_EQ (b.lines, a.lines);
    CaptionBox c;
    c = a;
    EXPECT_FALSE (c.shown);
    EXPECT_EQ (c.buttons, a.buttons);
    EXPECT_EQ (CaptionBox::characterCount ("\xC3\x89T\xC3\x89"), 3); // "ÉTÉ": one character per code point
}

} // namespace
