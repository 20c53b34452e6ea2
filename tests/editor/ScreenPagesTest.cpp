// The pages' list geometry and navigation in dots (rows under the pointer, selection, scrolling,
// press, drag, thumb, wheel), the name entry's characters and the SETUP page's order and cycles.
#include "editor/ScreenPages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using vantle::PagePointer;
using vantle::ScreenPage;

namespace {

// A list of n rows "ROW i"; the rows in headings become headings.
ScreenPage list(int n, std::vector<int> headings = {})
{
    ScreenPage page;
    page.isOpen = true;
    for (int i = 0; i < n; ++i)
        page.rows.push_back("ROW " + std::to_string(i));
    // Only the row's text changes, so the text is what marks a heading. Each index in headings
    // must be below n.
    for (int h : headings)
        page.rows[static_cast<std::size_t>(h)] = "- HEADING -";
    // One flag per row, all off, so a test can switch on a divider by row index without resizing.
    page.dividerAfter.assign(static_cast<std::size_t>(n), 0);
    return page;
}

// The dot row in the middle of visible row k.
double rowY(int k)
{
    // Rows are 11 dots tall and +5 is the middle of dots 0 to 10. With the list top at 35, rowY(2)
    // is 35 + 22 + 5 = 62.
    return ScreenPage::kListTop + 11.0 * k + 5.0;
}

} // namespace

TEST(PageGeometry, RowUnderThePointer)
{
    ScreenPage page = list(20);
    // The view starts at row 3, so the visible row found from y has to be shifted by 3: y 46.0 is
    // visible row 1, which is row 4.
    page.scrollRow = 3;
    page.dividerAfter[4] = 1; // visible row 1: its divider line is dot row 35 + 11 + 9 = 55
    struct Case { double y; int row; };
    // A fractional y counts as the dot row it lies in: 45.99 is still dot row 45 and 55.7 is still
    // the divider. The divider line belongs to no row, yet dot row 56 below it is row 4 again, and
    // the next row starts at 57.
    const Case cases[] {
        { 34.9, -1 }, { 35.0, 3 }, { 45.99, 3 }, { 46.0, 4 }, { 54.5, 4 }, { 55.0, -1 }, { 55.7, -1 }, { 56.0, 4 }, { 57.0, 5 },
        { 35.0 + 11 * 10 + 10.9, 13 }, // the last visible row
        { 35.0 + 11 * 11, -1 },        // below the 11 visible rows
    };
    for (const Case& c : cases)
        EXPECT_EQ(page.rowAtY(c.y), c.row) << "y " << c.y;

    ScreenPage shortList = list(3);
    EXPECT_EQ(shortList.rowAtY(rowY(2)), 2);
    // y is 73 here, inside the 11-row window, so the number of rows has to be checked as well as
    // the window's edge.
    EXPECT_EQ(shortList.rowAtY(rowY(3)), -1) << "past the last row";
}

TEST(PageGeometry, ThumbLengthsAndTheEndOfTheTrack)
{
    struct Case { int rows, length; };
    // The track has 120 dots (35 to 154) and the thumb takes the share 11 / rows of it, rounded
    // down: 120 * 11 / 23 = 57.4 gives 57, 120 * 11 / 30 gives 44.
    for (const Case c : { Case { 23, 57 }, Case { 12, 110 }, Case { 30, 44 } })
    {
        const vantle::ScrollBarGeometry g = list(c.rows).scrollBarGeometry();
        // thumbBottom is the thumb's last dot row, not the one after it, hence the + 1.
        EXPECT_EQ(g.thumbBottom - g.thumbTop + 1, c.length) << c.rows << " rows";
    }
    ScreenPage page = list(23);
    // At the last scroll position the thumb has to end exactly on the track's last dot: 120 - 57
    // leaves 63 free dots, so the top is 35 + 63 = 98 and the bottom 98 + 57 - 1 = 154.
    page.scrollRow = page.maxScroll();
    EXPECT_EQ(page.maxScroll(), 12);
    EXPECT_EQ(page.scrollBarGeometry().thumbTop, 98);
    EXPECT_EQ(page.scrollBarGeometry().thumbBottom, 154);
}

TEST(PageNavigation, SelectionWrapsSkipsHeadingsAndStaysInView)
{
    ScreenPage page = list(23, { 0, 5, 22 });
    page.selectedRow = 1;
    // Row 0 is a heading, the step wraps to 22, also a heading, and lands on 21. The view then
    // moves until 21 is its last visible row: 21 - 10 = 11.
    vantle::movePageSelection(page, -1);
    EXPECT_EQ(page.selectedRow, 21) << "up from the first selectable row wraps past the headings at both ends";
    EXPECT_EQ(page.scrollRow, 11) << "scrolled just enough to show it";
    // The way back passes 22 and 0. The view stops at 1 because it moves only as far as the
    // selected row needs, so the heading at row 0 stays above it.
    vantle::movePageSelection(page, +1);
    EXPECT_EQ(page.selectedRow, 1);
    EXPECT_EQ(page.scrollRow, 1);
    page.selectedRow = 4;
    vantle::movePageSelection(page, +1);
    EXPECT_EQ(page.selectedRow, 6) << "the heading is skipped";
    EXPECT_EQ(page.scrollRow, 1);

    ScreenPage headingsOnly = list(2, { 0, 1 });
    headingsOnly.selectedRow = 0;
    vantle::movePageSelection(headingsOnly, +1); // no endless search
    // A default page has no rows and a selection of -1, and the step must leave that -1 alone
    // instead of wrapping into a list of length zero.
    ScreenPage empty;
    vantle::movePageSelection(empty, +1);
    EXPECT_EQ(empty.selectedRow, -1);
}

TEST(PageNavigation, PagingMovesTheViewByElevenRowsAndLeavesTheSelection)
{
    ScreenPage page = list(30);
    page.selectedRow = 2;
    vantle::scrollPage(page, 11);
    EXPECT_EQ(page.scrollRow, 11);
    vantle::scrollPage(page, 11);
    EXPECT_EQ(page.scrollRow, 19) << "clamped to 30 − 11";
    vantle::scrollPage(page, -11);
    EXPECT_EQ(page.scrollRow, 8);
    EXPECT_EQ(page.selectedRow, 2);
    // Exactly 11 rows fill the view, so the largest scroll is 0 and paging has nowhere to go.
    ScreenPage shortList = list(11);
    vantle::scrollPage(shortList, 11);
    EXPECT_EQ(shortList.scrollRow, 0);
}

TEST(PageNavigation, OpeningSelectsTheCurrentRowNearTheMiddle)
{
    struct Case { int rows; std::vector<int> headings; int current, selected, scroll; };
    // The scroll is the selected row less 5, clamped to 0 and rows - 11: 14 gives 9, 21 gives 16
    // and is cut to 23 - 11 = 12, and 2 gives -3 and is raised to 0.
    const Case cases[] {
        { 23, { 0, 8 }, 14, 14, 9 },  // five rows above it
        { 23, { 0, 8 }, 21, 21, 12 }, // as far as the list allows
        { 23, { 0, 8 }, 2, 2, 0 },
        { 23, { 0, 8 }, -1, 1, 0 },   // no current type: the first type row after the heading
        { 5, {}, -1, 0, 0 },
    };
    for (const Case& c : cases)
    {
        ScreenPage page = list(c.rows, c.headings);
        page.currentRow = c.current;
        vantle::selectOnOpening(page);
        EXPECT_EQ(page.selectedRow, c.selected) << "current " << c.current;
        EXPECT_EQ(page.scrollRow, c.scroll) << "current " << c.current;
    }
}

TEST(PageNavigation, KeptSelectionFollowsTheItemWhenRowsComeAndGo)
{
    // SETUP with the cab row (7) at index 2, then without it: the highlight on PROCESS (3) stays
    // on PROCESS, not on the row that took its index.
    ScreenPage withCab = list(6);
    ScreenPage withoutCab = list(5);
    const std::vector<std::int32_t> before { 0, 8, 7, 3, 2, 101 }, after { 0, 8, 3, 2, 101 };
    // The arguments after the item codes are the old row and the old item. The item is searched
    // first: PROCESS (3) was at row 3 and is now at index 2.
    EXPECT_EQ(vantle::keptSelection(withoutCab, after, 3, 3), 2);
    EXPECT_EQ(vantle::keptSelection(withCab, before, 2, 3), 3);
    EXPECT_EQ(vantle::keptSelection(withoutCab, after, 2, 7), 2) << "the item is gone: the nearest row";
    // Item 55 is not in the list and row 9 is past its end, so the old row is clamped to the last
    // one, 4.
    EXPECT_EQ(vantle::keptSelection(withoutCab, after, 9, 55), 4);
    EXPECT_EQ(vantle::keptSelection(withoutCab, after, -1, 0), -1) << "no selection stays none";
    ScreenPage typeList = list(4, { 0, 2 });
    // Headings carry the item code -1, so a search for -1 must not count as a match. Old row 2 is
    // a heading itself, and the selection moves to its neighbour, row 1.
    EXPECT_EQ(vantle::keptSelection(typeList, { -1, 5, -1, 6 }, 2, -1), 1) << "never a heading";
}

TEST(PagePointerInput, APressActivatesUnlessItMovedMoreThanThreeDotsOnAScrollingList)
{
    struct Case { int rows; double move; bool activates; int scroll; };
    // The scroll is 3 - round(move / 11): -40 / 11 rounds to -4 and gives 7. Exactly 3 dots still
    // count as a press, and 3.5 dots cancel it even though 3.5 / 11 rounds to no scrolling.
    const Case cases[] {
        { 23, 3.0, true, 3 },
        { 23, -3.0, true, 3 },
        { 23, 3.5, false, 3 },   // a scroll, though less than half a row
        { 23, 17.0, false, 1 },  // the list follows the pointer: 17/11 rounds to 2 rows
        { 23, -40.0, false, 7 },
        { 11, 30.0, true, 0 },   // a list that does not scroll: the press stays a press
    };
    for (const Case& c : cases)
    {
        ScreenPage page = list(c.rows);
        // Starting at 3 leaves room to scroll both ways, so the clamp at either end does not hide
        // the result of a drag.
        page.scrollRow = c.rows > 11 ? 3 : 0;
        PagePointer pointer;
        ASSERT_TRUE(vantle::pressPage(page, pointer, 100.0, rowY(2)));
        EXPECT_EQ(page.selectedRow, page.scrollRow + 2);
        vantle::dragPage(page, pointer, rowY(2) + c.move);
        const int activated = vantle::releasePage(page, pointer);
        EXPECT_EQ(activated >= 0, c.activates) << c.rows << " rows, moved " << c.move;
        if (c.activates)
        {
            // The row activated is the one pressed, not the one under the pointer at release. On
            // the 11-row list the pointer ends at 62 + 30 = 92, over row 5, but row 2 is returned.
            EXPECT_EQ(activated, c.scroll + 2);
        }
        EXPECT_EQ(page.scrollRow, c.scroll) << c.rows << " rows, moved " << c.move;
        EXPECT_EQ(pointer.mode, 0);
    }
}

TEST(PagePointerInput, HeadingsOutsideAndTheScrollBarColumnOfAShortList)
{
    ScreenPage page = list(8, { 0 });
    page.selectedRow = 3;
    PagePointer pointer;
    ASSERT_TRUE(vantle::pressPage(page, pointer, 100.0, rowY(0)));
    EXPECT_EQ(page.selectedRow, 3) << "a press on a heading keeps the selection";
    // Release hands back a heading's index like that of any pressed row, so the caller must check
    // for headings before it acts on the result.
    EXPECT_EQ(vantle::releasePage(page, pointer), 0) << "released on the heading (activation ignores it)";

    ASSERT_TRUE(vantle::pressPage(page, pointer, 245.0, rowY(5)));
    EXPECT_EQ(pointer.mode, 1) << "no scroll bar on 8 rows: the bar column presses the row";
    EXPECT_EQ(page.selectedRow, 5);
    vantle::releasePage(page, pointer);

    // Each point misses the area on one side only. Its left edge is x = 10 and counts as inside;
    // the bottom edge y = 158 is already outside.
    for (auto [x, y] : { std::pair { 9.9, 60.0 }, { 248.1, 60.0 }, { 100.0, 20.9 }, { 100.0, 158.0 } })
        EXPECT_FALSE(vantle::pressPage(page, pointer, x, y)) << x << ", " << y << " is outside";
    // The return value says that the page took the press, not that a row was hit: 8 rows end at y
    // = 35 + 88 = 123, so nothing is pressed here and the mode stays 0.
    EXPECT_TRUE(vantle::pressPage(page, pointer, 10.0, 157.9)) << "the area's own corner";
    EXPECT_EQ(pointer.mode, 0) << "a press below the rows is no row press";
}

TEST(PagePointerInput, AnEmptyListTakesThePointerQuietly)
{
    ScreenPage page = list(0);
    PagePointer pointer;
    // The press lands in the scroll bar column. With no rows, any share of the list or row index
    // worked out from it has nothing to divide by or point to.
    EXPECT_TRUE(vantle::pressPage(page, pointer, 245.0, rowY(0)));
    vantle::dragPage(page, pointer, rowY(5));
    vantle::hoverPage(page, pointer, rowY(1));
    vantle::wheelPage(page, pointer, -1.0, rowY(1));
    EXPECT_EQ(vantle::releasePage(page, pointer), -1);
    EXPECT_EQ(page.selectedRow, -1);
    EXPECT_EQ(page.scrollRow, 0);
}

TEST(PagePointerInput, TheThumbFollowsThePointerAndTheTrackJumps)
{
    // 23 rows: a 57-dot thumb over 63 free dots for 12 rows of scrolling, about 5 dots a row.
    ScreenPage page = list(23);
    PagePointer pointer;
    ASSERT_TRUE(vantle::pressPage(page, pointer, 245.0, 40.0));
    EXPECT_EQ(pointer.mode, 3);
    vantle::dragPage(page, pointer, 40.0 + 10.6);
    EXPECT_EQ(page.scrollRow, 2) << "12/63 rows a dot: 10.6 dots is 2 rows";
    vantle::dragPage(page, pointer, 40.0 + 63.0);
    EXPECT_EQ(page.scrollRow, 12);
    vantle::dragPage(page, pointer, 400.0);
    EXPECT_EQ(page.scrollRow, 12);
    vantle::dragPage(page, pointer, 40.0 - 2.0);
    EXPECT_EQ(page.scrollRow, 0);
    EXPECT_EQ(vantle::releasePage(page, pointer), -1) << "a thumb drag activates nothing";

    // Below the thumb: it jumps to be centred on the press, and the press holds it.
    ASSERT_TRUE(vantle::pressPage(page, pointer, 250.0 - 5.0, 154.0));
    EXPECT_EQ(page.scrollRow, 12);
    EXPECT_EQ(pointer.mode, 3);
    // The thumb is at 98 to 154 now, so this press is above it. Its top goes to 94.5 - 28 = 66.5,
    // which is 31.5 dots down the track, and 31.5 * 12 / 63 = 6.
    ASSERT_TRUE(vantle::pressPage(page, pointer, 245.0, 35.0 + 28.0 + 31.5));
    EXPECT_EQ(page.scrollRow, 6) << "centred 31.5 dots down the free track is half way";
    // A jump would show: centring on 70 puts the top 7 dots down the track, and 7 * 12 / 63 rounds
    // to row 1 instead of 6.
    ASSERT_TRUE(vantle::pressPage(page, pointer, 245.0, 70.0));
    EXPECT_EQ(page.scrollRow, 6) << "on the thumb (dot rows 67 … 123) grabs it without a jump";
}

TEST(PagePointerInput, WheelTenthsAreRowsAndHoverFollows)
{
    ScreenPage page = list(30);
    page.scrollRow = 5;
    PagePointer pointer;
    vantle::wheelPage(page, pointer, 0.1, rowY(4));
    EXPECT_EQ(page.scrollRow, 4) << "up scrolls towards the top";
    EXPECT_EQ(page.selectedRow, 8) << "the row now under the pointer";
    vantle::wheelPage(page, pointer, -0.3, rowY(4));
    EXPECT_EQ(page.scrollRow, 7);
    // The part of a row not yet scrolled is carried from one wheel event to the next, so the same
    // pointer has to be passed each time.
    vantle::wheelPage(page, pointer, -0.05, rowY(4));
    EXPECT_EQ(page.scrollRow, 7) << "half a row waits";
    vantle::wheelPage(page, pointer, -0.05, rowY(4));
    EXPECT_EQ(page.scrollRow, 8);
    // Seven sevenths of 0.1 need not add up to exactly 0.1 in floating point, so the row count
    // must tolerate a sum that falls a hair short.
    for (int i = 0; i < 7; ++i)
        vantle::wheelPage(page, pointer, -0.1 / 7.0, rowY(4));
    EXPECT_EQ(page.scrollRow, 9) << "small steps add up to whole rows";

    ScreenPage shortList = list(11);
    vantle::wheelPage(shortList, pointer, -1.0, rowY(4));
    EXPECT_EQ(shortList.scrollRow, 0);
    // The wheel moves nothing on a list that does not scroll, and the row under the pointer is not
    // selected either.
    EXPECT_EQ(shortList.selectedRow, -1);

    // The mode is set by hand to stand for a list drag. The selection stays at 9 + 4 = 13 from the
    // last wheel step until the mode is 0 again.
    pointer.mode = 2;
    vantle::hoverPage(page, pointer, rowY(0));
    EXPECT_EQ(page.selectedRow, 13) << "no hover while the list is dragged";
    pointer.mode = 0;
    vantle::hoverPage(page, pointer, rowY(0));
    EXPECT_EQ(page.selectedRow, 9);
}

TEST(NameEntry, TypesNameCharactersUpperCasedUpToThirtyTwo)
{
    std::string name;
    // The characters after the exclamation mark are all refused. The last one is a single code
    // point outside ASCII and must not leave part of itself in the name.
    const std::u32string typed = U"my tune-2 & 'B'!._?/\u00e9";
    for (char32_t c : typed)
        vantle::typeNameCharacter(name, c);
    EXPECT_EQ(name, "MY TUNE-2 & 'B'!");
    EXPECT_EQ(vantle::typeNameCharacter(name, U'.'), vantle::NameCharacter::notAName);
    name.assign(31, 'A');
    EXPECT_EQ(vantle::typeNameCharacter(name, U'b'), vantle::NameCharacter::typed);
    // The 32nd character still fits and the next is refused with the name unchanged. The refusal
    // has its own result, so a full name can be told from a wrong character.
    EXPECT_EQ(vantle::typeNameCharacter(name, U'c'), vantle::NameCharacter::full);
    EXPECT_EQ(name, std::string(31, 'A') + "B");
}

TEST(PageRows, TypeRowsPadOrCutNamesToSevenCharacters)
{
    EXPECT_EQ(vantle::typeRowText("TUBE", "WARM"), "TUBE   WARM");
    // The second text follows the seven characters directly and no space is put between them, so
    // the one before HOT comes from the argument.
    EXPECT_EQ(vantle::typeRowText("OVERDRIVE", " HOT"), "OVERDRI HOT");
    EXPECT_EQ(vantle::headingRowText("TUBE & TAPE"), "- TUBE & TAPE -");
}

TEST(SetupPage, ItemsInGroupsWithDividers)
{
    using namespace vantle::setupitem;
    // Each item code is a bit number, so only codes below 32 can go in. The editor rows, numbered
    // from 100, come from the order list instead.
    auto mask = [](std::initializer_list<int> codes) {
        std::uint32_t m = 0;
        for (int c : codes)
            m |= 1u << c;
        return m;
    };
    // An entry of 0 or more becomes row 100 + entry, and -1 marks where the switch rows go: 1, -1,
    // 2, 3, 0 gives 101, 9, 102, 103, 100.
    const std::vector<std::int32_t> order { 1, -1, 2, 3, 0 };
    std::vector<std::int32_t> codes;
    std::vector<std::uint8_t> dividers;

    // This machine without a cabinet type: no hit grit parameter, no freeze row.
    vantle::setupItemCodes(mask({ autoLevel, oversample, process, screen, limit, friction, tutorial }), order, codes, dividers);
    EXPECT_EQ(codes, (std::vector<std::int32_t> { 0, 8, 3, 2, 101, 9, 102, 103, 100, 4, 12 }));
    EXPECT_EQ(dividers, (std::vector<std::uint8_t> { 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0 }));

    // The same vectors are passed again, so each call has to replace their contents; appending
    // would keep the 11 rows of the call before.
    vantle::setupItemCodes(mask({ autoLevel, oversample, process, screen, cab, limit, friction, hitGrit, freezeAll }), order,
                           codes, dividers);
    EXPECT_EQ(codes, (std::vector<std::int32_t> { 0, 8, 7, 3, 2, 11, 101, 9, 10, 102, 103, 100, 4 }));
    EXPECT_EQ(dividers, (std::vector<std::uint8_t> { 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0 }));

    // No switches and no editor rows: the empty middle group is skipped with its divider.
    vantle::setupItemCodes(mask({ limit, screen }), {}, codes, dividers);
    EXPECT_EQ(codes, (std::vector<std::int32_t> { 8, 4 }));
    EXPECT_EQ(dividers, (std::vector<std::uint8_t> { 1, 0 }));
}

TEST(SetupPage, SchemeAndCabCycles)
{
    struct Case { int current, defaultScheme, next; };
    // A default outside 0 to 4 joins the cycle after 4, so 4 goes to 7 and 7 to 0. With a default
    // of 0, a stored 7 goes to 3, the same as (7 + 1) mod 5.
    const Case schemes[] {
        { 0, 0, 1 }, { 3, 0, 4 }, { 4, 0, 0 }, { 7, 0, 3 }, // a stored scheme outside the shared five
        { 4, 7, 7 }, { 7, 7, 0 }, { 2, 7, 3 }, { 9, 7, 7 },  // a machine of its own scheme 7
    };
    for (const Case& c : schemes)
        EXPECT_EQ(vantle::nextScreenScheme(c.current, c.defaultScheme), c.next) << c.current << " on default " << c.defaultScheme;

    // With the flag true the label reads 100 % whatever the amount, here 40.
    std::vector<std::string> labels { vantle::cabLabelText(true, 40.0) };
    double cab = 75.0;
    for (int i = 0; i < 6; ++i)
    {
        // The label is taken before the step, so the run shows 75, 50, 25, OFF, then the wrap to
        // 100 and 75 again.
        labels.push_back(vantle::cabLabelText(false, cab));
        cab = vantle::nextCabAmount(cab);
    }
    EXPECT_EQ(labels, (std::vector<std::string> { "CAB: 100 %", "CAB: 75 %", "CAB: 50 %", "CAB: 25 %", "CAB: OFF", "CAB: 100 %",
                                                  "CAB: 75 %" }));
    // 60 is 10 from 50 and 15 from 75, so it counts as 50 and the next step down is 25.
    EXPECT_EQ(vantle::nextCabAmount(60.0), 25) << "an amount off the grid steps from its nearest quarter";
    // An amount that rounds to zero reads OFF, not 0 %.
    EXPECT_EQ(vantle::cabLabelText(false, 0.4), "CAB: OFF");
}
