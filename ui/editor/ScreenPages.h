// The screen pages' navigation and row texts that need no framework: the selection, scrolling,
// the pointer's press, drag, release, hover and wheel over a list, the name entry's characters,
// the SETUP page's item order and its scheme and cab cycles. The editor applies them to its page.
#pragma once

#include "screen/ScreenPage.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantle {

/// The pointer over an open page. Message thread only.
struct PagePointer
{
    int mode = 0;                ///< 0 idle, 1 pressed on a row, 2 drag-scrolling the list, 3 dragging the thumb
    double pressY = 0.0;         ///< dot y of the press
    int pressScroll = 0;         ///< scrollRow at the press
    int pressedRow = -1;         ///< row under the press
    double wheelRemainder = 0.0; ///< wheel movement not yet turned into whole rows
};

/// scrollRow clamped into 0 … maxScroll.
void clampPageScroll(ScreenPage& page) noexcept;

/// Moves the selection by direction (±1) to the next row that is not a heading, wrapping at both
/// ends, and scrolls just enough to show it. Nothing for an empty list.
void movePageSelection(ScreenPage& page, int direction) noexcept;

/// Scrolls by rows (clamped into 0 … maxScroll); the selection stays.
void scrollPage(ScreenPage& page, int rows) noexcept;

/// The selection a page opens with: its current row (row 0 without one), moved on to the next
/// selectable row when that is a heading, shown with up to 5 rows above it.
void selectOnOpening(ScreenPage& page) noexcept;

/// The row to highlight after a rebuild when row oldRow showed oldValue before it: the row that
/// shows oldValue again (the one nearest oldRow when several do), else the selectable row nearest
/// oldRow (the upper one on a tie), else −1. −1 when oldRow was −1.
int keptSelection(const ScreenPage& page, const std::vector<std::int32_t>& values, int oldRow,
                  std::int32_t oldValue) noexcept;

/// The list has more rows than are visible at once, so it scrolls and shows its scroll bar.
bool pageScrolls(const ScreenPage& page) noexcept;

/// The dot lies inside the pages' area for the mouse (x 10 … 248, y 21 up to 158).
bool insidePageArea(double x, double y) noexcept;

/// A press on a list page (not the name entry) at dot (x, y): grabs the scroll bar's thumb
/// (jumping it there when the press is beside it) or presses a row, selecting it unless it is a
/// heading. False when the press lies outside the page area (the page is to close).
bool pressPage(ScreenPage& page, PagePointer& pointer, double x, double y) noexcept;

/// The pointer pressed on the page moved to dot row y: a press that moves more than 3 dots on a
/// list that scrolls turns into a drag of the list; the list or the thumb follows the pointer.
void dragPage(ScreenPage& page, PagePointer& pointer, double y) noexcept;

/// The pointer was released: the row to activate (a press that did not turn into a scroll, on a
/// row of the list) or −1. The pointer is idle afterwards.
int releasePage(const ScreenPage& page, PagePointer& pointer) noexcept;

/// The pointer hovers dot row y: the row under it is selected unless it is a heading (nothing
/// while the list or the thumb is dragged).
void hoverPage(ScreenPage& page, const PagePointer& pointer, double y) noexcept;

/// The wheel moved by deltaY (0.1 = one row; up, positive, scrolls towards the top) with the
/// pointer at dot row y; the row then under the pointer is selected. Nothing on a list that
/// does not scroll.
void wheelPage(ScreenPage& page, PagePointer& pointer, double deltaY, double y) noexcept;

/// Longest mission name the name entry takes.
constexpr std::size_t kMissionNameLength = 32;

/// What a typed character did on the name entry.
enum class NameCharacter
{
    typed,    ///< appended, upper-cased
    full,     ///< a name character, ignored because the name is full
    notAName  ///< not a name character (space ! & ' - 0-9 A-Z after upper-casing)
};

/// Types character c (a code point) onto name: upper-cased, kept when it is a space, ! & ' -, a
/// digit or a letter A-Z and name has fewer than kMissionNameLength characters.
NameCharacter typeNameCharacter(std::string& name, char32_t c);

/// A TYPE SELECT row: name padded with spaces or cut to 7 characters, then the blurb.
std::string typeRowText(std::string_view name, std::string_view blurb);

/// A heading row: "- " + heading + " -".
std::string headingRowText(std::string_view heading);

/// The SETUP page's item codes.
namespace setupitem {
constexpr int autoLevel = 0;
constexpr int oversample = 2;
constexpr int process = 3;
constexpr int screen = 4;
constexpr int cab = 7;
constexpr int limit = 8;
constexpr int friction = 9;
constexpr int hitGrit = 10;
constexpr int freezeAll = 11;
constexpr int tutorial = 12;
constexpr int switchBase = 100; ///< 100 + s: the host's switch s
} // namespace setupitem

/// The SETUP rows' codes in page order and their divider flags: the processing group (auto
/// level, limit, cab, process, oversample), the switches (freeze all; switchOrder, whose −1 stands
/// for friction and hit grit) and the screen group (screen, tutorial), each code 0 … 12 kept only
/// when bit `code` of present is set; a divider under the last row of every group but the last,
/// empty groups skipped.
void setupItemCodes(std::uint32_t present, const std::vector<std::int32_t>& switchOrder,
                    std::vector<std::int32_t>& codes, std::vector<std::uint8_t>& dividers);

/// The screen scheme SETUP steps to from current: the five shared schemes 0 … 4 in turn, then the
/// machine's own defaultScheme when that lies above 4.
int nextScreenScheme(int current, int defaultScheme) noexcept;

/// The cab amount (%) SETUP steps to from a fixed amount cab: 25 less, and 100 after OFF.
int nextCabAmount(double cab) noexcept;

/// "CAB: OFF", "CAB: " + amount + " %"; automatic shows 100.
std::string cabLabelText(bool automatic, double cab);

} // namespace vantle
