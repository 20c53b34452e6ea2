// The page record's row and scroll-bar geometry and the word-aware text cut.
#include "screen/ScreenPage.h"

#include "screen/ScreenRaster.h"

#include <algorithm>
#include <cmath>

namespace vantle {

// Works out which list row lies under a dot row, where the scroll-bar thumb sits, and how much of
// a text fits a width. The page methods only read the record and use scrollRow as it stands,
// without limiting it to maxScroll.
bool ScreenPage::isSeparator(int i) const noexcept
{
    if (i < 0 || static_cast<std::size_t>(i) >= rows.size())
        return false;
    const std::string& text = rows[static_cast<std::size_t>(i)];
    return text.empty() || text.front() == '-';
}

int ScreenPage::maxScroll() const noexcept
{
    return std::max(0, static_cast<int>(rows.size()) - kVisibleRows);
}

int ScreenPage::rowAtY(double y) const noexcept
{
    if (!(y >= kListTop))
        return -1; // above the list, or not a number
    const double k = std::floor((y - kListTop) / kRowHeight);
    // Tested while still a double, so a huge or infinite y is rejected before the conversion to
    // int.
    if (k >= kVisibleRows)
        return -1;
    const int row = static_cast<int>(k);
    const long long i = static_cast<long long>(scrollRow) + row;
    if (i < 0 || i >= static_cast<long long>(rows.size()))
        return -1;
    const auto index = static_cast<std::size_t>(i);
    // dividerAfter may be shorter than rows; a missing entry counts as no divider. With a divider
    // after the first visible row, y = 44.6 floors to 44 = 35 + 9 and hits nothing.
    if (index < dividerAfter.size() && dividerAfter[index] != 0 && std::floor(y) == kListTop + kRowHeight * row + 9)
        return -1;
    return static_cast<int>(i);
}

ScrollBarGeometry ScreenPage::scrollBarGeometry() const noexcept
{
    constexpr double kTrackLength = kTrackBottom + 1 - kListTop; // 120 dots
    const double n = static_cast<double>(rows.size());
    // With 22 rows the thumb is 120 · 11 / 22 = 60 dots long, leaving 60 of travel; scrollRow 11
    // of 11 puts it at 95..154, flush with the track's end.
    const int thumbLength =
        std::max(5, static_cast<int>(std::lround(kTrackLength * kVisibleRows / std::max(n, 1.0))));
    const double travel = kTrackLength - thumbLength;
    const double scrollRange = std::max(n - kVisibleRows, 1.0);
    ScrollBarGeometry g;
    g.trackTop = kListTop;
    g.trackBottom = kTrackBottom;
    g.thumbTop = kListTop + roundToDot(scrollRow * travel / scrollRange); // saturates for a wild scrollRow
    g.thumbBottom = g.thumbTop + thumbLength - 1;
    return g;
}

std::string_view truncateAtWordView(std::string_view text, int n) noexcept
{
    const std::size_t limit = static_cast<std::size_t>(std::max(n, 0));
    if (text.size() <= limit)
        return text;
    if (text.back() == '*')
    {
        text.remove_suffix(1);
        if (text.size() <= limit)
            return text;
    }
    std::string_view cut = text.substr(0, limit);
    // "HELLO WORLD" at n = 8 would split the second word, so it falls back to "HELLO"; at n = 5
    // the next character is a space and the cut stands.
    if (text[limit] != ' ')
    {
        const std::size_t space = cut.rfind(' ');
        if (space != std::string_view::npos && space > 0)
            cut = cut.substr(0, space);
    }
    while (!cut.empty() && (cut.back() == ' ' || cut.back() == ',' || cut.back() == '-'))
        cut.remove_suffix(1);
    return cut;
}

std::string truncateAtWord(std::string_view text, int n)
{
    return std::string(truncateAtWordView(text, n));
}

} // namespace vantle
