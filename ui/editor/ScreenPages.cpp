// Page navigation in dots, the name entry's characters and the SETUP page's order and cycles.
// The scroll bar's pointer rules are computed in double and rounded once at the end: in integers
// their ratios would truncate to 0 for most lists and the thumb would never move.
#include "editor/ScreenPages.h"

#include "screen/ScreenRaster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vantle {
namespace {

// Both end dots belong to the track, hence the + 1. Being a double, it keeps the divisions below
// in floating point.
constexpr double kTrackLength = ScreenPage::kTrackBottom + 1 - ScreenPage::kListTop; // 120 dots
constexpr int kScrollBarColumn = 242; // x beyond which a press is on the scroll bar
constexpr double kDragThreshold = 3.0; // dots a press may move and still activate its row

int rowCount(const ScreenPage& page) noexcept
{
    return static_cast<int>(page.rows.size());
}

// Takes a long long so that callers can add or subtract int offsets without overflow; the clamp
// then brings the sum back into range.
void setScroll(ScreenPage& page, long long row) noexcept
{
    page.scrollRow = static_cast<int>(std::clamp<long long>(row, 0, page.maxScroll()));
}

int thumbLength(const ScreenPage& page) noexcept
{
    const ScrollBarGeometry g = page.scrollBarGeometry();
    return g.thumbBottom - g.thumbTop + 1;
}

} // namespace

void clampPageScroll(ScreenPage& page) noexcept
{
    setScroll(page, page.scrollRow);
}

void movePageSelection(ScreenPage& page, int direction) noexcept
{
    const int n = rowCount(page);
    if (n == 0)
        return;
    // At most n tries, so a list of headings alone still ends the loop. The inner + n keeps the
    // remainder from going negative: from row 0 with direction −1 in 10 rows, (−1 % 10 + 10) % 10
    // = 9.
    int s = page.selectedRow;
    for (int tries = 0; tries < n; ++tries)
    {
        s = static_cast<int>(((static_cast<long long>(s) + direction) % n + n) % n);
        if (!page.isSeparator(s))
            break;
    }
    page.selectedRow = s;
    // Above the window the selected row becomes the top row, inside it the scroll stays, and below
    // it the row lands on the last visible line.
    int v = s;
    if (s >= page.scrollRow)
        v = s < page.scrollRow + ScreenPage::kVisibleRows ? page.scrollRow : s - ScreenPage::kVisibleRows + 1;
    page.scrollRow = std::min(page.maxScroll(), v);
}

void scrollPage(ScreenPage& page, int rows) noexcept
{
    setScroll(page, static_cast<long long>(page.scrollRow) + rows);
}

void selectOnOpening(ScreenPage& page) noexcept
{
    page.selectedRow = std::max(0, page.currentRow);
    if (page.isSeparator(page.selectedRow))
        movePageSelection(page, +1);
    // Replaces whatever scroll movePageSelection left: row 20 asks for scroll 15, while row 3 asks
    // for −2 and gets 0.
    setScroll(page, static_cast<long long>(page.selectedRow) - 5);
}

int keptSelection(const ScreenPage& page, const std::vector<std::int32_t>& values, int oldRow, std::int32_t oldValue) noexcept
{
    if (oldRow < 0)
        return -1;
    // The values and the rows may differ in number, so only indexes valid in both are compared.
    const int n = std::min(rowCount(page), static_cast<int>(values.size()));
    int best = -1;
    // The strict < keeps the earlier row on a tie: with oldRow 5 and matches at 3 and 7, row 3
    // stays.
    for (int i = 0; i < n; ++i)
        if (values[static_cast<std::size_t>(i)] == oldValue && !page.isSeparator(i)
            && (best < 0 || std::abs(i - oldRow) < std::abs(best - oldRow)))
            best = i;
    if (best >= 0)
        return best;
    for (int i = 0; i < rowCount(page); ++i)
        if (!page.isSeparator(i) && (best < 0 || std::abs(i - oldRow) < std::abs(best - oldRow)))
            best = i;
    return best;
}

bool pageScrolls(const ScreenPage& page) noexcept
{
    return rowCount(page) > ScreenPage::kVisibleRows;
}

bool insidePageArea(double x, double y) noexcept
{
    return x >= 10.0 && x <= 248.0 && y >= 21.0 && y < 158.0;
}

bool pressPage(ScreenPage& page, PagePointer& pointer, double x, double y) noexcept
{
    pointer.mode = 0;
    if (!insidePageArea(x, y))
        return false;
    if (x > kScrollBarColumn && pageScrolls(page) && y >= ScreenPage::kListTop - 2 && y <= 156.0)
    {
        const ScrollBarGeometry g = page.scrollBarGeometry();
        if (!(y >= g.thumbTop && y <= g.thumbBottom))
        {
            // Beside the thumb: jump so that the thumb is centred on the press.
            const double length = thumbLength(page);
            // Inverts the thumb's position into a scroll row. With 40 hidden rows and a 20-dot
            // thumb, a press 60 dots below the list top gives 40 · (60 − 9.5) / 100 = 20.2, so row
            // 20. The max keeps the divisor positive when the thumb fills the track.
            const double rows = (rowCount(page) - ScreenPage::kVisibleRows)
                                * (y - ScreenPage::kListTop - (length - 1.0) / 2.0) / std::max(kTrackLength - length, 1.0);
            setScroll(page, roundToDot(rows));
        }
        // Stored after the jump, so a following drag continues from the new position.
        pointer.pressScroll = page.scrollRow;
        pointer.pressY = y;
        pointer.mode = 3;
        return true;
    }
    const int r = page.rowAtY(y);
    // The press is taken and the page stays open, but the mode remains 0, so the release activates
    // nothing.
    if (r < 0)
        return true;
    pointer.pressScroll = page.scrollRow;
    pointer.pressY = y;
    pointer.mode = 1;
    pointer.pressedRow = r;
    // A pressed heading leaves the selection alone, yet its row is recorded and releasePage
    // returns it like any other.
    if (!page.isSeparator(r))
        page.selectedRow = r;
    return true;
}

void dragPage(ScreenPage& page, PagePointer& pointer, double y) noexcept
{
    if (pointer.mode == 1)
    {
        // On a list that does not scroll the press never becomes a drag, so its row still
        // activates however far the pointer moves.
        if (!(std::abs(y - pointer.pressY) > kDragThreshold) || !pageScrolls(page))
            return;
        pointer.mode = 2;
    }
    // Measured from the press rather than the last event, so rounding errors do not add up. The
    // minus makes the rows follow the pointer: dragging down shows earlier rows.
    if (pointer.mode == 2)
        setScroll(page, static_cast<long long>(pointer.pressScroll) - roundToDot((y - pointer.pressY) / ScreenPage::kRowHeight));
    else if (pointer.mode == 3)
    {
        // With 40 hidden rows and a 20-dot thumb this is 40 / 100 = 0.4, so 10 dots move the list
        // 4 rows.
        const double rowsPerDot = std::max(rowCount(page) - ScreenPage::kVisibleRows, 1)
                                  / std::max(kTrackLength - thumbLength(page), 1.0);
        setScroll(page, static_cast<long long>(pointer.pressScroll) + roundToDot(rowsPerDot * (y - pointer.pressY)));
    }
}

int releasePage(const ScreenPage& page, PagePointer& pointer) noexcept
{
    // The row count is checked again because the list may have become shorter since the press.
    const bool press = pointer.mode == 1 && pointer.pressedRow >= 0 && pointer.pressedRow < rowCount(page);
    pointer.mode = 0;
    return press ? pointer.pressedRow : -1;
}

void hoverPage(ScreenPage& page, const PagePointer& pointer, double y) noexcept
{
    if (pointer.mode == 2 || pointer.mode == 3)
        return;
    const int r = page.rowAtY(y);
    if (r >= 0 && !page.isSeparator(r))
        page.selectedRow = r;
}

void wheelPage(ScreenPage& page, PagePointer& pointer, double deltaY, double y) noexcept
{
    if (!pageScrolls(page) || !std::isfinite(deltaY))
        return;
    pointer.wheelRemainder -= deltaY / 0.1;
    // Division can fall just short of a whole row: 0.3 / 0.1 gives 2.9999999999999996, which would
    // truncate to 2 without the nudge.
    const double nudged = pointer.wheelRemainder + (pointer.wheelRemainder > 0.0 ? 1e-6 : -1e-6);
    const int k = roundToDot(std::trunc(nudged));
    if (k == 0)
        return;
    // Only whole rows are taken off, even when the scroll is clamped: a delta of 0.25 scrolls 2
    // rows up and leaves −0.5 for the next event.
    pointer.wheelRemainder -= k;
    scrollPage(page, k);
    hoverPage(page, pointer, y);
}

NameCharacter typeNameCharacter(std::string& name, char32_t c)
{
    if (c >= U'a' && c <= U'z')
        c = c - U'a' + U'A';
    const bool allowed = c == U' ' || c == U'!' || c == U'&' || c == U'\'' || c == U'-' || (c >= U'0' && c <= U'9')
                         || (c >= U'A' && c <= U'Z');
    // Tested before the length, so a character that is not allowed reports notAName even on a full
    // name. Those that pass are ASCII, one byte each, so size() counts characters.
    if (!allowed)
        return NameCharacter::notAName;
    if (name.size() >= kMissionNameLength)
        return NameCharacter::full;
    name.push_back(static_cast<char>(c));
    return NameCharacter::typed;
}

std::string typeRowText(std::string_view name, std::string_view blurb)
{
    std::string text(name.substr(0, 7));
    text.resize(7, ' ');
    text.append(blurb);
    return text;
}

std::string headingRowText(std::string_view heading)
{
    std::string text = "- ";
    text.append(heading);
    text.append(" -");
    return text;
}

void setupItemCodes(std::uint32_t present, const std::vector<std::int32_t>& switchOrder, std::vector<std::int32_t>& codes,
                    std::vector<std::uint8_t>& dividers)
{
    codes.clear();
    dividers.clear();
    auto shown = [present](int code) { return (present >> code & 1u) != 0; };
    auto add = [&](int code) {
        // Switch codes skip the mask, and the order of the test matters: shifting a 32-bit value
        // by 100 or more would be undefined.
        if (code >= setupitem::switchBase || shown(code))
        {
            codes.push_back(code);
            dividers.push_back(0);
        }
    };
    auto endGroup = [&](std::size_t groupStart) {
        // Without this test an empty group would mark the previous group's last row, or call
        // back() on an empty vector.
        if (codes.size() > groupStart)
            dividers.back() = 1;
    };

    std::size_t start = codes.size();
    for (int code : { setupitem::autoLevel, setupitem::limit, setupitem::cab, setupitem::process, setupitem::oversample })
        add(code);
    endGroup(start);

    start = codes.size();
    add(setupitem::freezeAll);
    for (std::int32_t s : switchOrder)
    {
        if (s == -1)
        {
            add(setupitem::friction);
            add(setupitem::hitGrit);
        }
        else if (s >= 0)
            add(setupitem::switchBase + s);
    }
    endGroup(start);

    add(setupitem::screen);
    add(setupitem::tutorial);
    // The last group draws no divider under it, whichever group that is.
    if (!dividers.empty())
        dividers.back() = 0;
}

int nextScreenScheme(int current, int defaultScheme) noexcept
{
    if (defaultScheme < 5)
        return ((current + 1) % 5 + 5) % 5;
    // With defaultScheme 7 the cycle runs 3, 4, 7, 0.
    if (current != defaultScheme)
        return current + 1 < 5 ? current + 1 : defaultScheme;
    return 0;
}

int nextCabAmount(double cab) noexcept
{
    // Works in steps of 25: 60 rounds to step 2 and gives 25, 25 gives 0, and 0 wraps to 100.
    const int n = roundToDot(cab / 25.0);
    return n >= 1 ? (n - 1) * 25 : 100;
}

std::string cabLabelText(bool automatic, double cab)
{
    const int amount = automatic ? 100 : roundToDot(cab);
    // Tested after rounding, so 0.4 reads OFF rather than 0 %.
    if (amount <= 0)
        return "CAB: OFF";
    return "CAB: " + std::to_string(amount) + " %";
}

} // namespace vantle
