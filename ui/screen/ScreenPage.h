// The record of an open screen page (a list or the name entry that replaces the field), its row
// and scroll-bar geometry in dots, and the word-aware cut that fits screen texts to a width.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantle {

/// The vertical scroll bar of a list page, in dot rows (all inclusive).
struct ScrollBarGeometry
{
    int trackTop = 0;
    int trackBottom = 0;
    int thumbTop = 0;
    int thumbBottom = 0;
};

/// One screen page as the editor keeps it and the chrome draws it. A default record is closed,
/// with empty texts and lists and no selection. Message thread only.
struct ScreenPage
{
    static constexpr int kListTop = 35;      ///< dot row where the list starts
    static constexpr int kRowHeight = 11;    ///< dots per row
    static constexpr int kVisibleRows = 11;  ///< rows shown at once
    static constexpr int kTrackBottom = 154; ///< last dot row of the scroll-bar track

    bool isOpen = false;                     ///< the page is shown
    std::string title;                       ///< page title
    std::string footer;                      ///< key hint line
    std::vector<std::string> rows;           ///< row texts, top to bottom
    std::int32_t selectedRow = -1;           ///< highlighted row, −1 none
    std::int32_t currentRow = -1;            ///< row of the current value, marked "*"; −1 none
    std::int32_t scrollRow = 0;              ///< index of the first visible row
    std::vector<std::uint8_t> dividerAfter;  ///< 1: a divider is drawn under this row
    bool textEntry = false;                  ///< the page is the name entry
    std::string typedName;                   ///< the name typed on the name entry

    /// True for a heading row (empty or beginning with "-"), which is never selected; false for
    /// any index outside 0 … rows − 1.
    bool isSeparator(int i) const noexcept;

    /// The highest scrollRow for the rows: max(0, rows − kVisibleRows).
    int maxScroll() const noexcept;

    /// The row under dot row y, or −1: above the list, below its kVisibleRows visible rows, past
    /// its last row, or on the divider line drawn under a row (its dot row 9 within the row).
    int rowAtY(double y) const noexcept;

    /// The scroll bar for the current rows and scrollRow: the track runs from kListTop to
    /// kTrackBottom; the thumb is max(5, 120·11 / rows) dots long (rounded) and moves over the rest
    /// of the track as scrollRow goes from 0 to rows − 11. Meaningful only when rows > 11.
    ScrollBarGeometry scrollBarGeometry() const noexcept;
};

/// text fitted to n characters (n < 0 counts as 0): unchanged when it fits; else without a
/// trailing "*" when that makes it fit; else cut to n characters, back to its last space (not
/// one at position 0) when the cut falls inside a word, then without trailing spaces, commas and
/// "-". The result is always a prefix of text, returned as a view into it (allocates nothing).
std::string_view truncateAtWordView(std::string_view text, int n) noexcept;

/// truncateAtWordView as a string of its own.
std::string truncateAtWord(std::string_view text, int n);

} // namespace vantle
