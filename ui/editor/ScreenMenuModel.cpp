// The popup menu's rows, layout, input rules, picking, closing and refresh, and its drawing: every
// page is redrawn from its record each frame, clipped dot by dot before the plotter.
#include "editor/ScreenMenuModel.h"

#include "screen/PixelFonts.h"

#include <algorithm>
#include <cmath>

namespace vantle {
namespace {

// Turns a nested menu list into a stack of pages and animates, drives and draws them. open lays
// out the root page; highlightItem adds a page for a submenu row and starts closing those that no
// longer apply, so pages[i + 1] belongs to a row of pages[i]. Input and timerStep share the
// closing, pickFlashUntil and dismissed flags, which decide what is still accepted. A pick or a
// cancel goes through closeAll, the pages shrink over timer steps, and closeMenu reports the
// result once. Layout is in units, drawing in dots of two units.
constexpr float kHeadingHeight = 30.0f, kSeparatorHeight = 11.0f, kItemHeight = 24.0f;
constexpr float kArrowStrip = 22.0f; // the scroll arrow strips end 22 units above the page's bottom

float rowHeight(std::int32_t kind)
{
    return kind == MenuEntry::heading ? kHeadingHeight : kind == MenuEntry::separator ? kSeparatorHeight : kItemHeight;
}

// Submenu rows are left out because they neither count as ticked in a radio group nor receive a
// box.
bool isPlainItem(const MenuRow& r)
{
    return r.kind == MenuEntry::item && r.subMenu == nullptr;
}

// The rows the keyboard can stop on. Submenu rows count, so the arrow keys can reach them and open
// their page.
bool isEnabledItem(const MenuRow& r)
{
    return r.kind == MenuEntry::item && r.enabled;
}

// std::clamp would let a NaN through, so a value that is not finite becomes 0 first. An infinite
// value gives 0 too, not 1.
double clamp01(double v)
{
    return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
}

// Rounding up is rounding down with the sign turned: 2.5 becomes -2.5, floors to -3 and comes back
// as 3.
int ceilToDot(double v)
{
    return -floorToDot(-v);
}

// The static's hash: the fractional part of sin(v)·43758.5453.
double noiseHash(double v)
{
    const double s = std::sin(v) * 43758.5453;
    return s - std::floor(s);
}

// Drawing of one page in dots: the bevelled shape, the row clip and the raster's bounds.
struct PagePainter : BevelBox
{
    PagePainter(const DotPlotter& p, int w, int h, BevelBox shape) : BevelBox(shape), plot(p), rasterW(w), rasterH(h) {}

    // Held by reference, so the plotter must outlive the painter; drawPage builds one painter per
    // page and drops it on return.
    const DotPlotter& plot;
    int rasterW, rasterH;
    // The defaults lie far outside the raster and mean no clipping. drawPage narrows them only for
    // a page that scrolls.
    int clipTop = -1000000, clipBottom = 1000000; // rows of texts and row drawings

    bool inShape(int px, int py) const { return inside(px, py); }
    // The shape's columns lo..hi of row py within the raster; false for a row with none there.
    bool rasterSpan(int py, int& lo, int& hi) const
    {
        if (py < 0 || py >= rasterH || !span(py, lo, hi))
            return false;
        lo = std::max(lo, 0);
        hi = std::min(hi, rasterW - 1);
        return lo <= hi;
    }
    // Raster bounds are tested for every dot, while the shape and row clip tests are chosen by the
    // caller. The outline and the opening line pass shape = false; texts and row drawings also ask
    // for the row clip so they stay out of the arrow strips.
    void dot(int px, int py, float level, int mode, bool shape = true, bool rowClip = false) const
    {
        if (px < 0 || py < 0 || px >= rasterW || py >= rasterH)
            return;
        if (shape && !inShape(px, py))
            return;
        if (rowClip && (py < clipTop || py > clipBottom))
            return;
        plot(px, py, level, mode);
    }
    // Units a..a + n cover dots floor(a/2)..ceil((a + n)/2) − 1.
    void fillRect(double x, double y, double w, double h, float level, int mode, bool rowClip) const
    {
        const int c0 = std::max(floorToDot(x / 2.0), std::max(left, 0));
        const int c1 = std::min(ceilToDot((x + w) / 2.0) - 1, std::min(right, rasterW - 1));
        const int r0 = std::max(floorToDot(y / 2.0), std::max(top, 0));
        const int r1 = std::min(ceilToDot((y + h) / 2.0) - 1, std::min(bottom, rasterH - 1));
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                dot(c, r, level, mode, true, rowClip);
    }
    // Glyphs are 5 by 7 dots on a pitch of 6, so a character takes 12 units, the figure layoutPage
    // uses for widths. Bit 0x10 is the leftmost column. The cell position is 64 bits wide so a
    // very long string cannot overflow it, and the loop stops at the first cell beyond the right
    // edge.
    void text(const std::string& s, double x, double y, float level, int mode) const
    {
        const long long x0 = roundToDot(x / 2.0);
        const int y0 = roundToDot(y / 2.0);
        std::size_t pos = 0;
        for (long long k = 0; pos < s.size(); ++k)
        {
            const GlyphRows& rows = glyphForChar(nextCodePoint(s, pos));
            const long long cell = x0 + 6 * k;
            if (cell > right)
                break;
            for (int row = 0; row < 7; ++row)
                for (int col = 0; col < 5; ++col)
                    if ((rows[static_cast<std::size_t>(row)] & (0x10 >> col)) != 0 && cell + col >= left)
                        dot(static_cast<int>(cell + col), y0 + row, level, mode, true, true);
        }
    }
    // Rows of 1, 3 and 5 dots starting from the tip at y. Direction 1 widens downwards, which
    // points the arrow up; -1 points it down.
    void arrow(int x, int y, int direction, float level) const
    {
        for (int k = 0; k < 3; ++k)
            for (int c = x - k; c <= x + k; ++c)
                dot(c, y + k * direction, level, 0);
    }
};

} // namespace

// The viewport is the page less 12 units of frame and, when it scrolls, 14 more at each end. With
// h = 300 and 500 units of rows that is 500 - (300 - 40) = 240. Content that fits gives 0, never a
// negative range.
float MenuPage::maxScroll() const noexcept
{
    const float s = scrolls ? 14.0f : 0.0f;
    return std::max(0.0f, contentHeight - (h - 12.0f - 2.0f * s));
}

// Row positions are stored unscrolled, so the scroll is taken off here. Half a unit of slack at
// each end keeps float rounding from hiding a row that lies exactly on the edge.
bool MenuPage::rowFullyVisible(const MenuRow& row) const noexcept
{
    const float top = row.y - scroll;
    return top >= firstRowY() - 0.5f && top + row.height <= viewportEnd() + 0.5f;
}

// Rows keep raw subMenu pointers into the list's entries, so the list must outlive them; the items
// member holds it for the pages. Row indices can differ from entry indices because some separators
// are dropped.
std::vector<MenuRow> buildMenuRows(const MenuList& menu)
{
    std::vector<MenuRow> rows;
    rows.reserve(menu.size());
    for (const MenuEntry& e : menu)
    {
        MenuRow r;
        // A kind other than heading or separator is treated as an item, so later code has three
        // cases only.
        r.kind = e.kind == MenuEntry::heading || e.kind == MenuEntry::separator ? e.kind : MenuEntry::item;
        if (r.kind == MenuEntry::separator)
        {
            // Drops a leading separator and the second of two in a row; the trailing one is
            // removed after the loop. The groups below are therefore never empty.
            if (rows.empty() || rows.back().kind == MenuEntry::separator)
                continue;
        }
        else
            r.text = e.text;
        if (r.kind == MenuEntry::item)
        {
            r.itemId = e.id;
            r.ticked = e.ticked ? 1 : 0;
            r.enabled = e.enabled ? 1 : 0;
            r.subMenu = e.subMenu.get();
            r.action = e.action;
            // The shortcut text "[]" marks an item that shows its box even when unticked. Submenu
            // rows never get one.
            r.tickBox = (r.subMenu == nullptr && e.shortcut == "[]") ? 1 : 0;
        }
        r.height = rowHeight(r.kind);
        rows.push_back(std::move(r));
    }
    while (!rows.empty() && rows.back().kind == MenuEntry::separator)
        rows.pop_back();

    // Groups between separators: a ticked plain item makes the group a radio group (every plain
    // item gets a box) unless the group holds "[]" items, which keep theirs beside the ticked ones.
    for (std::size_t begin = 0; begin < rows.size();)
    {
        std::size_t end = begin;
        while (end < rows.size() && rows[end].kind != MenuEntry::separator)
            ++end;
        bool anyTicked = false, anyCheck = false;
        for (std::size_t i = begin; i < end; ++i)
            if (isPlainItem(rows[i]))
            {
                anyTicked = anyTicked || rows[i].ticked;
                anyCheck = anyCheck || rows[i].tickBox;
            }
        // Headings do not end a group. For plain items A, B ticked and C, all three get boxes; if
        // C carries "[]", then B and C have them and A stays without.
        if (anyTicked)
            for (std::size_t i = begin; i < end; ++i)
                if (isPlainItem(rows[i]) && (!anyCheck || rows[i].ticked))
                    rows[i].tickBox = 1;
        begin = end + 1;
    }
    return rows;
}

ScreenMenuModel::ScreenMenuModel(MenuShell& s, float spaceW, float spaceH, int rasterW, int rasterH)
    : spaceWidth(spaceW), spaceHeight(spaceH), rasterWidth(rasterW), rasterHeight(rasterH), shell(s)
{
}

// A gesture still held gets its closing call even when the model goes away in the middle of a
// drag.
ScreenMenuModel::~ScreenMenuModel()
{
    *alive = false;
    releaseControl();
}

// The list is stored in items before the page is built, since the page keeps pointers into it. A
// null menu is replaced by an empty list and then takes the nothing-to-pick path below.
void ScreenMenuModel::open(std::shared_ptr<const MenuList> menu, MenuPoint anchor, std::function<void(int)> pick)
{
    items = menu != nullptr ? std::move(menu) : std::make_shared<const MenuList>();
    onPick = std::move(pick);
    pages.clear();
    pushPage(*items, anchor.x, anchor.y, -1, nullptr);
    const auto& rows = pages.front().rows;
    if (std::none_of(rows.begin(), rows.end(), [](const MenuRow& r) { return r.kind == MenuEntry::item; }))
    {
        // Nothing to pick: no box, and the timer's first step reports 0.
        pages.clear();
        closing = true;
        startTimerIfNeeded();
    }
}

// Having controls changes the mode of the whole menu: a pick no longer closes it, Escape can close
// one submenu at a time, and each timer step rebuilds the items. An empty map keeps the ordinary
// behaviour.
void ScreenMenuModel::setItemControls(std::map<int, MenuItemControls> controls, std::function<MenuList()> rebuild)
{
    itemControls = std::move(controls);
    rebuildItems = std::move(rebuild);
    hasItemControls = !itemControls.empty();
    startTimerIfNeeded();
    changed();
}

// Measures the rows, sizes and places the page, then sets the starting scroll. The steps depend on
// that order: row positions need the final y, the scroll needs the row positions, and the visible
// count needs the scroll. It also resets any earlier scroll, so refreshItems saves and restores
// that itself.
void ScreenMenuModel::layoutPage(MenuPage& page, const MenuList& menu, float x, float y, const MenuPage* parent) const
{
    page.menu = &menu;
    page.rows = buildMenuRows(menu);
    page.scrolls = 0;
    page.scroll = 0.0f;

    float widest = 0.0f, total = 0.0f;
    for (const MenuRow& r : page.rows)
    {
        // Twelve units per character, 20 for a tick box and 18 for the submenu mark. With the 14
        // unit margins added below, a four-letter item makes a page of 48 + 28 = 76 units, or 96
        // with a box.
        const float wr = static_cast<float>(codePointCount(r.text)) * 12.0f + (r.tickBox ? 20.0f : 0.0f) + (r.subMenu != nullptr ? 18.0f : 0.0f);
        widest = std::max(widest, wr);
        total += r.height;
    }
    const float w = widest + 28.0f;
    float h = total + 12.0f;
    page.contentHeight = total;

    const float aw = spaceWidth, ah = spaceHeight;
    if (h > ah - 12.0f)
    {
        page.scrolls = 1;
        // Rounded down to an even number of units so the height is a whole number of dots: a space
        // of 301 leaves 289, which becomes 288.
        h = 2.0f * std::floor((ah - 12.0f) / 2.0f);
    }
    if (x + w > aw - 6.0f)
        x = parent != nullptr ? parent->x - w + 6.0f : aw - 6.0f - w;
    x = std::max(x, 6.0f);
    if (y + h > ah - 6.0f)
        y = ah - 6.0f - h;
    y = std::max(y, 6.0f);
    page.x = x;
    page.y = y;
    page.w = w;
    page.h = h;

    float rowY = page.firstRowY();
    for (MenuRow& r : page.rows)
    {
        // Stored without the scroll, which is subtracted wherever the row is used. Scrolling then
        // changes one number instead of every row.
        r.y = rowY;
        rowY += r.height;
    }

    // Opens a long page with its first ticked item in the middle when that item would lie below
    // the view. With view = 200, top = 24 and a 24 unit row at 324, the scroll is 12 + 324 - 124 =
    // 212, if the content reaches that far.
    if (page.scrolls)
    {
        const float view = h - 40.0f, top = y + 18.0f;
        for (const MenuRow& r : page.rows)
            if (r.kind == MenuEntry::item && r.ticked)
            {
                if (r.y + r.height > top + view)
                    page.scroll = std::clamp(r.height / 2.0f + r.y - (view / 2.0f + top), 0.0f, std::max(0.0f, total - view));
                break;
            }
    }

    // Only feeds revealLength, so that a long scrolling page does not spend its opening time on
    // rows nobody can see. Separators take no step of their own and are not counted.
    int visible = 0;
    for (const MenuRow& r : page.rows)
        if (r.kind != MenuEntry::separator && page.rowFullyVisible(r))
            ++visible;
    page.fullyVisibleRows = visible;
}

// The full length of the opening in abstract units: line, box, static, then one step per text row
// and the last row's flicker. drawPage splits its progress at the same boundaries, so the two must
// change together.
double ScreenMenuModel::revealLength(const MenuPage& page) const
{
    int n = 0;
    for (const MenuRow& r : page.rows)
        n += r.kind != MenuEntry::separator ? 1 : 0;
    if (page.scrolls)
        n = std::min(n, page.fullyVisibleRows);
    return lineGrowUnits + boxOpenUnits + staticUnits + rowStepUnits * n + rowFlickerUnits;
}

// Progress in the units of revealLength. While open it grows without limit; while closing it runs
// down from closeFrom to 0, which plays the same drawing backwards.
double ScreenMenuModel::reveal(const MenuPage& page, double now) const
{
    if (page.closing)
        return std::max(0.0, page.closeFrom - (now - page.closeStart) * page.speed / closeRate);
    return (now - page.openTime) * page.speed;
}

void ScreenMenuModel::pushPage(const MenuList& menu, float x, float y, int parentIndex, const MenuPage* parent)
{
    MenuPage page;
    layoutPage(page, menu, x, y, parent);
    page.parentIndex = parentIndex;
    // Speed is length divided by duration, so a page with many rows opens in the same time as a
    // short one. The lower bound of 1 ms keeps the division valid.
    page.speed = revealLength(page) / std::max(1.0, parent != nullptr ? subOpenMs : rootOpenMs);
    // The push may move the stored pages to new memory, so references to pages taken before this
    // call must not be used after it.
    page.openTime = shell.menuNow();
    pages.push_back(std::move(page));
}

// Progress is capped at the full length because an open page keeps counting; without the cap, a
// page open for a minute would wait before it visibly shrank. The closing flag is set last since
// reveal switches formula on it. A page caught halfway through opening shrinks from where it is.
void ScreenMenuModel::startClosingPage(MenuPage& page, double now)
{
    page.closeFrom = std::min(revealLength(page), reveal(page, now));
    page.closeStart = now;
    page.closing = 1;
}

// Once the menu is dismissed the timer must stay stopped, so late input cannot start it again.
void ScreenMenuModel::startTimerIfNeeded()
{
    if (!shell.menuTimerRunning() && !dismissed)
        shell.startMenuTimer();
}

// The id and the gesture are cleared before the callback runs, so a call that comes back in here
// finds nothing held and gesture(false) is sent once per grab.
void ScreenMenuModel::releaseControl()
{
    if (pressedControlId == 0)
        return;
    pressedControlId = 0;
    auto gesture = std::move(grabbedGesture);
    grabbedGesture = nullptr;
    if (gesture)
        gesture(false);
}

// The pointer leads into itemControls and goes stale when setItemControls replaces the map.
// Callers that run callbacks which could do that copy the record first.
const MenuItemControls* ScreenMenuModel::controlsOf(const MenuRow& row) const
{
    if (row.kind != MenuEntry::item)
        return nullptr;
    const auto it = itemControls.find(row.itemId);
    return it != itemControls.end() ? &it->second : nullptr;
}

// The deepest page that is not closing takes the keys. The answer is 0 even with no pages at all,
// so callers check for an empty stack beforehand.
int ScreenMenuModel::activeLevel() const
{
    for (int i = static_cast<int>(pages.size()) - 1; i > 0; --i)
        if (!pages[static_cast<std::size_t>(i)].closing)
            return i;
    return 0;
}

// Searches from the deepest page because submenus overlap their parents. Closing pages are passed
// through, so the pointer reaches what lies beneath. A row of -1 means the point is on the page
// but not on a usable row, which is different from being outside the menu.
MenuHit ScreenMenuModel::hitTest(MenuPoint p) const
{
    for (int level = static_cast<int>(pages.size()) - 1; level >= 0; --level)
    {
        const MenuPage& page = pages[static_cast<std::size_t>(level)];
        if (page.closing || p.x < page.x || p.x > page.x + page.w || p.y < page.y || p.y > page.y + page.h)
            continue;
        if (page.scrolls && (p.y < page.firstRowY() || p.y >= page.y + page.h - kArrowStrip))
            return { level, -1 };
        for (std::size_t i = 0; i < page.rows.size(); ++i)
        {
            const MenuRow& r = page.rows[i];
            const float top = r.y - page.scroll;
            // The lower edge is excluded, so a point on the border of two rows belongs to the
            // lower one only.
            if (p.y >= top && p.y < top + r.height)
            {
                // Must match the test in drawPage, which skips partly visible rows; otherwise a
                // row that is not drawn could be picked.
                if (page.scrolls && !page.rowFullyVisible(r))
                    continue;
                return { level, static_cast<int>(i) };
            }
        }
        return { level, -1 };
    }
    return {};
}

// Reuses MenuHit with row as the direction: -1 up, 1 down, 0 none. An arrow counts only while
// there is something left to scroll that way. The topmost page under the point decides, and pages
// beneath it are not tried.
MenuHit ScreenMenuModel::scrollArrowAt(MenuPoint p) const
{
    for (int level = static_cast<int>(pages.size()) - 1; level >= 0; --level)
    {
        const MenuPage& page = pages[static_cast<std::size_t>(level)];
        if (page.closing || p.x < page.x || p.x > page.x + page.w || p.y < page.y || p.y > page.y + page.h)
            continue;
        if (!page.scrolls)
            return { -1, 0 };
        if (p.y < page.firstRowY())
            return page.scroll > 0.0f ? MenuHit { level, -1 } : MenuHit { -1, 0 };
        if (p.y >= page.y + page.h - kArrowStrip)
            return page.scroll < page.maxScroll() ? MenuHit { level, 1 } : MenuHit { -1, 0 };
        return { -1, 0 };
    }
    return { -1, 0 };
}

void ScreenMenuModel::scrollPage(int level, float offset)
{
    if (level < 0 || level >= static_cast<int>(pages.size()))
        return;
    MenuPage& page = pages[static_cast<std::size_t>(level)];
    if (!page.scrolls)
        return;
    const float next = std::clamp(page.scroll + offset, 0.0f, page.maxScroll());
    // Leaving early when nothing moves matters: scrolling against the end would otherwise close an
    // open submenu.
    if (std::abs(next - page.scroll) < 0.0001f)
        return;
    page.scroll = next;
    const double now = shell.menuNow();
    // Deeper pages were placed beside a row that has now moved, so they close instead of floating
    // at the old spot.
    for (std::size_t i = static_cast<std::size_t>(level) + 1; i < pages.size(); ++i)
        if (!pages[i].closing)
            startClosingPage(pages[i], now);
    startTimerIfNeeded();
    changed();
}

// Scrolls by the smallest amount that brings the row in. A 24 unit row with its top at 300 and a
// limit of 310 moves the page by 300 + 24 - 310 = 14.
void ScreenMenuModel::ensureRowVisible(int level, int row)
{
    if (level < 0 || level >= static_cast<int>(pages.size()))
        return;
    const MenuPage& page = pages[static_cast<std::size_t>(level)];
    if (!page.scrolls || row < 0 || row >= static_cast<int>(page.rows.size()))
        return;
    const MenuRow& r = page.rows[static_cast<std::size_t>(row)];
    const float top = r.y - page.scroll, limit = page.y + page.h - kArrowStrip;
    if (top < page.firstRowY())
        scrollPage(level, top - page.firstRowY());
    else if (top + r.height > limit)
        scrollPage(level, top + r.height - limit);
}

// The single place where submenus open, used by pointer and keys alike. It keeps the chain
// consistent: pages above the level highlight the row that leads to the next page, deeper pages
// lose their highlight. Opening a submenu can reallocate the page stack, so callers must fetch
// pages again by index afterwards.
void ScreenMenuModel::highlightItem(int level, int row)
{
    if (closing || pages.empty())
        return;
    const int n = static_cast<int>(pages.size());
    bool anything = false;
    auto setHighlight = [&](MenuPage& page, int h) {
        if (page.highlight != h)
        {
            page.highlight = h;
            anything = true;
        }
    };
    // With the pointer outside every page, a row whose submenu is open stays lit and other
    // highlights go out. No page closes.
    if (level < 0)
    {
        for (int i = 0; i < n; ++i)
        {
            const bool next = i + 1 < n && !pages[static_cast<std::size_t>(i + 1)].closing;
            setHighlight(pages[static_cast<std::size_t>(i)], next ? pages[static_cast<std::size_t>(i + 1)].parentIndex : -1);
        }
        if (anything)
            changed();
        return;
    }
    if (level >= n)
        return;
    MenuPage& page = pages[static_cast<std::size_t>(level)];
    if (row >= static_cast<int>(page.rows.size()))
        row = -1;
    for (int i = 0; i < level; ++i)
        setHighlight(pages[static_cast<std::size_t>(i)], pages[static_cast<std::size_t>(i + 1)].parentIndex);
    setHighlight(page, row);
    for (int i = level + 1; i < n; ++i)
        setHighlight(pages[static_cast<std::size_t>(i)], -1);

    // A row of -1, such as the frame or an arrow strip, leaves open submenus alone.
    if (row >= 0)
    {
        const MenuRow& r = page.rows[static_cast<std::size_t>(row)];
        if (r.subMenu == nullptr || !r.enabled)
        {
            const double now = shell.menuNow();
            for (int i = level + 1; i < n; ++i)
                if (!pages[static_cast<std::size_t>(i)].closing)
                {
                    startClosingPage(pages[static_cast<std::size_t>(i)], now);
                    anything = true;
                }
            startTimerIfNeeded();
        }
        else
        {
            // Hovering the same parent row again must not rebuild its page, or the opening
            // animation would restart with every pointer move. A page that is already closing does
            // not count and is replaced.
            const bool shown = level + 1 < n && !pages[static_cast<std::size_t>(level + 1)].closing
                               && pages[static_cast<std::size_t>(level + 1)].parentIndex == row;
            if (!shown)
            {
                const MenuList* sub = r.subMenu;
                const float x = page.x + page.w - 6.0f, y = r.y - page.scroll - 4.0f;
                // A small copy is passed so the layout does not depend on an element of the vector
                // that is being resized and extended. The submenu pointer and position are read
                // before that for the same reason.
                MenuPage parent; // the layout reads only the parent's x
                parent.x = page.x;
                // Drops deeper pages at once, including ones still shrinking, so the new page
                // lands at level + 1.
                pages.resize(static_cast<std::size_t>(level) + 1);
                pushPage(*sub, x, y, row, &parent);
                anything = true;
                startTimerIfNeeded();
            }
        }
    }
    if (anything)
        changed();
}

// Returns true when the key is used up. Escape works in every state; while the menu closes or a
// pick flashes, unmodified navigation keys are swallowed without effect. Modified keys are refused
// unless they act on a control.
bool ScreenMenuModel::keyPressed(MenuKey key, MenuModifiers mods)
{
    shiftHeld = mods.shift;
    // Shift with Enter is handled as plain Enter; the shift state was recorded on the line before,
    // so it is not lost.
    if (key == MenuKey::enter && mods.shift && !mods.ctrl && !mods.alt && !mods.command)
        mods.shift = false;
    const bool plain = mods.none();
    if (key == MenuKey::escape && plain)
    {
        const int n = static_cast<int>(pages.size());
        // With item controls, Escape steps back one submenu at a time and closes the menu only
        // from the root, or when the last page is already closing.
        if (hasItemControls && n >= 2 && !pages.back().closing)
        {
            startClosingPage(pages.back(), shell.menuNow());
            startTimerIfNeeded();
            changed();
        }
        else
            closeAll(0);
        return true;
    }
    const bool navigation = key == MenuKey::up || key == MenuKey::down || key == MenuKey::left || key == MenuKey::right
                            || key == MenuKey::enter;
    if (closing || pickFlashUntil > 0.0 || pages.empty())
        return navigation && plain;

    const int level = activeLevel();
    MenuPage* page = &pages[static_cast<std::size_t>(level)];
    const int hl = page->highlight;
    const MenuRow* hlRow = hl >= 0 && hl < static_cast<int>(page->rows.size()) ? &page->rows[static_cast<std::size_t>(hl)] : nullptr;

    if (hlRow != nullptr && hlRow->enabled)
        if (const MenuItemControls* found = controlsOf(*hlRow))
        {
            // Enter is swallowed on a control row, as such a row has a value to adjust and nothing
            // to pick.
            if (key == MenuKey::enter && plain)
                return true;
            const bool ctrlAlone = mods.ctrl && !mods.shift && !mods.alt && !mods.command;
            if ((key == MenuKey::left || key == MenuKey::right) && (plain || ctrlAlone))
            {
                const MenuItemControls c = *found; // the callbacks may change the controls
                // The size of one key step as a share of the range. Without a callback, or with a
                // result that is not finite, it is 0.02.
                double s = c.step ? c.step() : 0.02;
                if (!std::isfinite(s))
                    s = 0.02;
                if (c.gesture)
                    c.gesture(true);
                // Ctrl makes small steps ten times finer, 0.02 becoming 0.002. Steps of 0.04 and
                // above stay whole.
                if (ctrlAlone && s < 0.04)
                    s *= 0.1;
                const double v = c.value ? clamp01(c.value()) : 0.0;
                if (c.set)
                    c.set(std::clamp(key == MenuKey::left ? v - s : v + s, 0.0, 1.0));
                if (c.gesture)
                    c.gesture(false);
                changed();
                return true;
            }
        }

    if (!plain)
        return false;
    const int count = static_cast<int>(page->rows.size());
    if (key == MenuKey::up || key == MenuKey::down)
    {
        const int dir = key == MenuKey::down ? 1 : -1;
        if (count == 0)
            return true;
        // With nothing highlighted the search starts one place before its first candidate: Down
        // begins at the last row and wraps to 0, Up begins at 0 and wraps to the last.
        const int start = hl >= 0 ? hl : (dir > 0 ? count - 1 : 0);
        for (int i = 1; i <= count; ++i)
        {
            // The added count keeps the index positive: from row 0 going up in five rows, -1 % 5
            // is -1, plus 5 gives 4. The loop runs count times, so it can come back to the row it
            // started from, and it changes nothing if no row is enabled.
            const int idx = ((start + dir * i) % count + count) % count;
            if (isEnabledItem(page->rows[static_cast<std::size_t>(idx)]))
            {
                highlightItem(level, idx);
                ensureRowVisible(level, idx);
                break;
            }
        }
        return true;
    }
    if ((key == MenuKey::right || key == MenuKey::enter) && hlRow != nullptr)
    {
        if (hlRow->subMenu == nullptr || !hlRow->enabled)
        {
            if (key == MenuKey::enter)
                pickRow(level, hl);
            return true;
        }
        // Opens the submenu if it is not already open. From here page and hlRow may point to
        // released memory, so only level and hl are used.
        highlightItem(level, hl);
        const int sub = level + 1;
        if (sub < static_cast<int>(pages.size()))
        {
            const MenuPage& subPage = pages[static_cast<std::size_t>(sub)];
            // Opening by key moves the highlight to the first enabled row, while opening by
            // pointer leaves the new page unlit.
            for (std::size_t i = 0; i < subPage.rows.size(); ++i)
                if (isEnabledItem(subPage.rows[i]))
                {
                    highlightItem(sub, static_cast<int>(i));
                    ensureRowVisible(sub, static_cast<int>(i));
                    break;
                }
        }
        return true;
    }
    // Left closes the current submenu and hands the keys back to its parent. On the root it does
    // nothing but is still used up.
    if (key == MenuKey::left)
    {
        if (level > 0)
        {
            startClosingPage(*page, shell.menuNow());
            startTimerIfNeeded();
            changed();
        }
        return true;
    }
    return navigation;
}

// The pointer position is recorded even during a flash. Entering an arrow sets arrowScrollTime, so
// automatic scrolling counts from that moment and not from an older hover.
void ScreenMenuModel::pointerMove(MenuPoint p)
{
    menuPointer = p;
    if (pickFlashUntil > 0.0)
        return; // the picked row keeps its highlight while it flashes
    const MenuHit hit = hitTest(p);
    highlightItem(hit.level, hit.row);
    const MenuHit arrow = scrollArrowAt(p);
    if (arrow.level != hoverArrowLevel || arrow.row != hoverArrowDir)
    {
        hoverArrowLevel = arrow.level;
        hoverArrowDir = arrow.row;
        arrowScrollTime = shell.menuNow();
        if (hoverArrowLevel >= 0)
            startTimerIfNeeded();
        changed();
    }
}

// Picks happen on the press, not on release. The tests run in order: arrow strip, outside,
// unusable row or right button, then pick or control. A disabled control row goes to pickRow,
// which refuses it.
void ScreenMenuModel::pointerDown(MenuPoint p, bool mapped, bool rightButton, MenuModifiers mods)
{
    shiftHeld = mods.shift;
    if (closing || pickFlashUntil > 0.0)
        return;
    const MenuHit arrow = scrollArrowAt(p);
    if (arrow.level >= 0)
    {
        // One click moves three item rows, 72 units, limited by scrollPage to what is left.
        scrollPage(arrow.level, static_cast<float>(arrow.row) * 3.0f * kItemHeight);
        return;
    }
    const MenuHit hit = hitTest(p);
    if (hit.level < 0)
    {
        // A menu with controls ignores an outside press unless mapped is set; without controls any
        // outside press cancels.
        if (hasItemControls && !mapped)
            return;
        closeAll(0);
        return;
    }
    if (hit.row < 0 || rightButton)
        return;
    const MenuPage& page = pages[static_cast<std::size_t>(hit.level)];
    const MenuRow& row = page.rows[static_cast<std::size_t>(hit.row)];
    const MenuItemControls* found = row.enabled ? controlsOf(row) : nullptr;
    if (found == nullptr)
    {
        pickRow(hit.level, hit.row);
        return;
    }
    // Everything needed is copied before highlightItem and the callbacks, since those can replace
    // the pages or the control map and leave page, row and found dangling.
    const MenuItemControls c = *found;
    const float left = page.x + 14.0f, width = page.w - 28.0f;
    const int id = row.itemId;
    highlightItem(hit.level, hit.row);
    pressedControlId = id;
    grabbedGesture = c.gesture;
    dragLastX = p.x;
    dragWidth = width;
    dragValue = c.value ? clamp01(c.value()) : 0.0;
    // The token expires when the model is destroyed. A callback can cause that, so it is checked
    // after each one before a member is touched again.
    const std::weak_ptr<bool> token = alive;
    if (c.gesture)
        c.gesture(true);
    if (token.expired())
        return;
    if (!mods.ctrl && c.set)
    {
        // The value jumps to the pointer: with left = 114 and a width of 200, a press at 164 gives
        // 0.25. With Ctrl held there is no jump and the drag starts from the present value.
        c.set(std::clamp((p.x - left) / std::max(width, 1.0f), 0.0f, 1.0f));
        if (token.expired())
            return;
        // Read back because the setter may store something other than what it was given; the drag
        // then goes on from the real value.
        dragValue = c.value ? clamp01(c.value()) : dragValue;
    }
    changed();
}

// With nothing grabbed, a drag counts as a move, so highlights and submenus follow a held button.
void ScreenMenuModel::pointerDrag(MenuPoint p, MenuModifiers mods)
{
    if (pressedControlId == 0)
    {
        pointerMove(p);
        return;
    }
    const auto it = itemControls.find(pressedControlId);
    if (it == itemControls.end())
    {
        releaseControl(); // the control went away: the drag ends, its gesture with it
        return;
    }
    const MenuItemControls c = it->second;
    const double factor = mods.ctrl ? 0.1 : 1.0;
    // Works from the distance since the last event, so pressing or letting go of Ctrl in the
    // middle does not make the value jump. Ten units over a width of 200 add 0.05, or 0.005 with
    // Ctrl. dragValue keeps the exact sum even if the setter rounds.
    dragValue = std::clamp(dragValue + (p.x - dragLastX) * factor / std::max(dragWidth, 1.0f), 0.0, 1.0);
    dragLastX = p.x;
    if (c.set)
        c.set(dragValue);
    changed();
}

void ScreenMenuModel::pointerUp()
{
    releaseControl();
}

// Rows that lead to a submenu keep their highlight, so the path to an open page stays visible
// while the pointer is outside.
void ScreenMenuModel::pointerExit()
{
    for (MenuPage& page : pages)
        if (page.highlight >= 0 && page.highlight < static_cast<int>(page.rows.size())
            && page.rows[static_cast<std::size_t>(page.highlight)].subMenu == nullptr)
        {
            page.highlight = -1;
            changed();
        }
}

// Scrolls the page under the pointer, or else the deepest open page that can scroll. A positive
// delta moves towards the top, and 0.125 makes one item row: 0.125 * 24 * 8 = 24 units.
void ScreenMenuModel::wheel(MenuPoint p, double deltaY)
{
    if (closing)
        return;
    int level = hitTest(p).level;
    if (level < 0 || !pages[static_cast<std::size_t>(level)].scrolls)
    {
        level = -1;
        for (int i = static_cast<int>(pages.size()) - 1; i >= 0; --i)
            if (pages[static_cast<std::size_t>(i)].scrolls && !pages[static_cast<std::size_t>(i)].closing)
            {
                level = i;
                break;
            }
    }
    if (level < 0)
        return;
    scrollPage(level, static_cast<float>(-deltaY * kItemHeight * 8.0));
    // The rows have moved under a pointer that stands still, so the highlight is worked out again.
    const MenuHit hit = hitTest(p);
    if (hit.level == level && hit.row >= 0)
        highlightItem(hit.level, hit.row);
}

// Two ways to finish. With item controls the action and the pick callback run at once and the menu
// stays open with fresh rows. Otherwise the pick is only stored; after the flash timerStep calls
// closeAll, and closeMenu runs the callbacks when the pages are gone.
void ScreenMenuModel::pickRow(int level, int row)
{
    if (level < 0 || level >= static_cast<int>(pages.size()))
        return;
    const MenuPage& page = pages[static_cast<std::size_t>(level)];
    if (row < 0 || row >= static_cast<int>(page.rows.size()))
        return;
    const MenuRow& r = page.rows[static_cast<std::size_t>(row)];
    if (r.kind != MenuEntry::item || !r.enabled || r.subMenu != nullptr || controlsOf(r) != nullptr)
        return;
    if (hasItemControls)
    {
        const std::weak_ptr<bool> token = alive;
        // Copied because the action may rebuild the rows that r refers to, or destroy the model.
        const auto action = r.action;
        const int id = r.itemId;
        if (action)
            action();
        if (token.expired() || dismissed)
            return;
        const auto pick = onPick;
        if (pick)
            pick(id);
        if (!token.expired() && !dismissed)
            refreshItems();
        return;
    }
    pickedId = r.itemId;
    pendingAction = r.action;
    pickFlashUntil = shell.menuNow() + pickFlashMs;
    startTimerIfNeeded();
    changed();
}

// Starts the closing animation; the first call wins and later ones are ignored. A result of 0
// stands for no pick, so the stored action is dropped with it. Setting pickFlashUntil to 0 lets
// Escape cut a flash short.
void ScreenMenuModel::closeAll(int r)
{
    if (closing)
        return;
    releaseControl();
    result = r;
    closing = true;
    pickFlashUntil = 0.0;
    if (r == 0)
        pendingAction = nullptr;
    const double now = shell.menuNow();
    for (MenuPage& page : pages)
        if (!page.closing)
            startClosingPage(page, now);
    startTimerIfNeeded();
    changed();
}

// Runs once, guarded by dismissed, which is set before any outside call so that a nested call
// returns at once.
void ScreenMenuModel::closeMenu()
{
    if (dismissed)
        return;
    dismissed = true;
    releaseControl();
    shell.stopMenuTimer();
    // Callbacks and result move to locals because takeMenuDown may end the model's life. Nothing
    // after that call may use a member. The item's own action runs before the pick callback.
    auto pick = std::move(onPick);
    auto action = std::move(pendingAction);
    onPick = nullptr;
    pendingAction = nullptr;
    const int r = result;
    shell.takeMenuDown();
    if (action)
        action();
    if (pick)
        pick(r);
}

// Ends the menu at once, without the shrinking pages, and reports 0 even if a pick was flashing.
void ScreenMenuModel::dismiss()
{
    if (dismissed)
        return;
    result = 0;
    pendingAction = nullptr;
    closeMenu();
}

// One frame of upkeep, in a fixed order: arrow scrolling, end of the flash, removal of shrunken
// pages, then the finish. The finish must be followed by a return, as closeMenu can destroy the
// model.
void ScreenMenuModel::timerStep()
{
    const double now = shell.menuNow();
    if (hoverArrowLevel >= 0)
    {
        if (hoverArrowLevel < static_cast<int>(pages.size()))
        {
            // Speed is 192 units a second, eight item rows, scaled by the time really passed: 16
            // ms moves about 3 units. A late timer step therefore does not slow the scrolling.
            scrollPage(hoverArrowLevel, static_cast<float>((now - arrowScrollTime) * hoverArrowDir * 192.0 / 1000.0));
            arrowScrollTime = now;
            const MenuPage& page = pages[static_cast<std::size_t>(hoverArrowLevel)];
            if ((hoverArrowDir < 0 && page.scroll <= 0.0f) || (hoverArrowDir > 0 && page.scroll >= page.maxScroll()))
                hoverArrowLevel = -1, hoverArrowDir = 0;
        }
        else
            hoverArrowLevel = -1, hoverArrowDir = 0;
    }
    if (pickFlashUntil > 0.0 && now >= pickFlashUntil)
    {
        pickFlashUntil = 0.0;
        closeAll(pickedId);
    }
    pages.erase(std::remove_if(pages.begin(), pages.end(), [&](const MenuPage& p) { return p.closing && reveal(p, now) <= 0.0; }),
                pages.end());
    changed();
    if (closing && pages.empty())
    {
        closeMenu();
        return;
    }
    // The timer keeps running for menus with controls, so items that change elsewhere show up
    // without any input.
    if (hasItemControls)
    {
        refreshItems();
        return;
    }
    if (!isAnimating(now))
        shell.stopMenuTimer();
}

bool ScreenMenuModel::isAnimating(double now) const
{
    if (closing || pickFlashUntil > 0.0 || hoverArrowLevel >= 0)
        return true;
    // The extra 24 units keep frames coming a little beyond the computed end, so the timer does
    // not stop on a half-finished one.
    for (const MenuPage& page : pages)
        if (page.closing || reveal(page, now) < revealLength(page) + 24.0)
            return true;
    return false;
}

// Replaces the item list under the open pages. The old list can be freed on assignment, so every
// page must get new rows and a new menu pointer or be removed; the loop walks down from the root
// following parentIndex. An equal row count keeps size, scroll and highlight, so a longer label
// does not widen the page.
void ScreenMenuModel::refreshItems()
{
    if (!rebuildItems || closing || dismissed)
        return;
    const std::weak_ptr<bool> token = alive;
    auto fresh = std::make_shared<const MenuList>(rebuildItems());
    // The rebuild callback may have closed or destroyed the menu, so its result is used only if
    // the menu is still open.
    if (token.expired() || closing || dismissed)
        return;
    items = fresh;
    const MenuList* menu = items.get();
    for (std::size_t level = 0; level < pages.size() && menu != nullptr; ++level)
    {
        MenuPage& page = pages[level];
        std::vector<MenuRow> rows = buildMenuRows(*menu);
        if (rows.size() == page.rows.size())
        {
            for (std::size_t i = 0; i < rows.size(); ++i)
            {
                rows[i].y = page.rows[i].y;
                rows[i].height = page.rows[i].height;
            }
            page.rows = std::move(rows);
            page.menu = menu;
            if (level + 1 >= pages.size())
                break;
            const int parentRow = pages[level + 1].parentIndex;
            const MenuList* next = parentRow >= 0 && parentRow < static_cast<int>(page.rows.size())
                                       ? page.rows[static_cast<std::size_t>(parentRow)].subMenu
                                       : nullptr;
            // The row no longer leads to a submenu, so the deeper pages have no list left to show
            // and are removed.
            if (next == nullptr)
            {
                pages.resize(level + 1);
                break;
            }
            menu = next;
            continue;
        }
        // A different row count needs a new layout, which would shift the slider under a held
        // pointer, so the drag ends first.
        releaseControl();
        // Taken before layoutPage replaces the rows. The highlight is then restored by item id,
        // since the row index may have changed.
        const int oldId = page.highlight >= 0 && page.highlight < static_cast<int>(page.rows.size())
                              ? page.rows[static_cast<std::size_t>(page.highlight)].itemId
                              : 0;
        const bool hadHighlight = page.highlight >= 0;
        const float oldScroll = page.scroll;
        const MenuPage* parent = level > 0 ? &pages[level - 1] : nullptr;
        layoutPage(page, *menu, page.x, page.y, parent);
        page.highlight = -1;
        if (hadHighlight)
            for (std::size_t i = 0; i < page.rows.size(); ++i)
                if (page.rows[i].kind == MenuEntry::item && page.rows[i].itemId == oldId)
                {
                    page.highlight = static_cast<int>(i);
                    break;
                }
        if (page.scrolls)
            page.scroll = std::clamp(oldScroll, 0.0f, page.maxScroll());
        // Deeper pages go because their position and parentIndex belonged to the former rows.
        pages.resize(level + 1);
        break;
    }
    changed();
}

// Pages are drawn from root to deepest, so a submenu covers the part of its parent it overlaps.
void ScreenMenuModel::renderIntoRaster(const DotPlotter& plot) const
{
    const double now = shell.menuNow();
    for (const MenuPage& page : pages)
    {
        const double r = reveal(page, now);
        if (r > 0.0)
            drawPage(page, plot, now, r);
    }
}

// Draws everything from the progress r alone, so opening and closing share one path. Layers follow
// in order: backing, static, rows, scroll arrows, outline, and the bright lower edge while the box
// is opening. Mode 1 goes with level 0 here, for the backing and for marks on a lit row.
void ScreenMenuModel::drawPage(const MenuPage& page, const DotPlotter& plot, double now, double r) const
{
    const double x = page.x, y = page.y, w = page.w, h = page.h;
    const double t = std::clamp((r - lineGrowUnits) / boxOpenUnits, 0.0, 1.0);
    // The box opens fast and settles slowly: at t = 0.5 it has 1 - 0.5^2.2, about 78 percent of
    // its height. The minimum of 2 units is one dot, so the box always has a row.
    const double bh = std::max(2.0, h * (1.0 - std::pow(1.0 - t, 2.2)));
    PagePainter p(plot, rasterWidth, rasterHeight,
                  BevelBox { floorToDot(x / 2.0), floorToDot(y / 2.0), ceilToDot((x + w) / 2.0) - 1, ceilToDot((y + bh) / 2.0) - 1 });
    if (page.scrolls)
    {
        // The clip rows leave 18 units free at the top and 22 at the bottom, where the arrows go.
        p.clipTop = ceilToDot((y + 18.0) / 2.0);
        p.clipBottom = floorToDot((y + h - kArrowStrip) / 2.0) - 1;
    }

    if (t <= 0.0)
    {
        // The line sweeping across the top, and its bright head.
        const double e = 1.0 - std::pow(1.0 - std::clamp(r / lineGrowUnits, 0.0, 1.0), 3.0);
        const double end = x + w * e;
        for (int py = p.top; py <= ceilToDot((y + 2.0) / 2.0) - 1; ++py)
            for (int px = p.left; px <= ceilToDot(end / 2.0) - 1; ++px)
                p.dot(px, py, 0.95f, 0, false);
        for (int py = floorToDot((y - 2.0) / 2.0); py <= ceilToDot((y + 4.0) / 2.0) - 1; ++py)
            for (int px = floorToDot((end - 3.0) / 2.0); px <= ceilToDot((end + 1.0) / 2.0) - 1; ++px)
                p.dot(px, py, 1.4f, 0, false);
        return;
    }

    int lo = 0, hi = -1;
    for (int py = p.top; py <= p.bottom; ++py)
        if (p.rasterSpan(py, lo, hi))
            for (int px = lo; px <= hi; ++px)
                plot(px, py, 0.0f, 1);

    const double openEnd = lineGrowUnits + boxOpenUnits, staticEnd = openEnd + staticUnits, fadeEnd = staticEnd + 20.0;
    if (r < fadeEnd)
    {
        // The seed changes every 16 ms of clock time, so the pattern holds still between changes
        // however often the page is drawn.
        const double s = std::floor(now / 16.0) * 78.233;
        // 0.1 while the box opens, then 0.22 sinking to 0 over the static stage, with 0.08 added
        // on some frames. After the stage the rest fades over 20 units.
        double base = (t < 1.0 ? 0.1 : 0.22 * (1.0 - std::clamp((r - openEnd) / staticUnits, 0.0, 1.0)))
                      + (noiseHash(s + 12.9898) > 0.5 ? 0.08 : 0.0);
        base *= r < staticEnd ? 1.0 : (fadeEnd - r) / 20.0;
        for (int py = p.top; py <= p.bottom; ++py)
        {
            const double c = y + 2.0 * py;
            int streakEnd = p.left - 1;
            double streak = base;
            // Roughly one row in five gets a brighter streak from the left edge. Offsets of 1 and
            // 2 on the same row coordinate give separate numbers for its strength, 0.18 to 0.38,
            // and its length.
            if (noiseHash(c * 12.9898 + s) > 0.82)
            {
                streak = std::max(base, noiseHash((c + 1.0) * 12.9898 + s) * 0.2 + 0.18);
                streakEnd = p.left + static_cast<int>(noiseHash((c + 2.0) * 12.9898 + s) * (p.right - p.left));
            }
            if (!p.rasterSpan(py, lo, hi))
                continue;
            for (int px = lo; px <= hi; ++px)
            {
                const double level = px <= streakEnd ? streak : base;
                if (level > 0.01)
                    plot(px, py, static_cast<float>(level), 0);
            }
        }
    }

    static constexpr float kFlicker[5] { 1.0f, 0.15f, 0.9f, 0.3f, 1.0f };
    const bool highlightOn = !page.closing;
    int k = 0;
    for (std::size_t i = 0; i < page.rows.size(); ++i)
    {
        const MenuRow& row = page.rows[i];
        const double rowTop = row.y - page.scroll;
        // Rows lie in order from top to bottom, so the first one well below the growing box ends
        // the loop.
        if (rowTop > y + bh + 24.0)
            break;
        // A separator takes the slot of the row after it and appears together with it, matching
        // revealLength, which gives separators no step.
        const int slot = k;
        if (row.kind != MenuEntry::separator)
            ++k;
        if (page.scrolls && !page.rowFullyVisible(row))
            continue;
        const double d = r - staticEnd - rowStepUnits * slot;
        // Each row starts one step after the one before and runs through five brightness values. A
        // third of the way in, floor(1.67) = 1 picks 0.15. The limit of 4 guards the array against
        // rounding at the end.
        float rho = d <= 0.0 ? 0.0f : d < rowFlickerUnits ? kFlicker[std::min(static_cast<int>(std::floor(d / rowFlickerUnits * 5.0)), 4)] : 1.0f;
        if (page.closing && rho < 1.0f)
            rho *= 0.6f;
        if (rho <= 0.0f)
            continue;

        if (row.kind == MenuEntry::heading)
        {
            p.text(row.text, x + 14.0, rowTop + 6.0, 0.5f * rho, 0);
            p.fillRect(x + 14.0, rowTop + 24.0, w - 28.0, 1.0, 0.25f * rho, 0, true);
            continue;
        }
        if (row.kind == MenuEntry::separator)
        {
            // A step of 4 units lights every second dot, which makes a dotted line.
            for (double u = x + 14.0; u < x + w - 14.0; u += 4.0)
                p.dot(floorToDot(u / 2.0), floorToDot((rowTop + 5.0) / 2.0), 0.3f * rho, 0, true, true);
            continue;
        }

        const bool lit = highlightOn && row.enabled && page.highlight == static_cast<int>(i);
        float level = row.enabled ? 0.95f * rho : 0.3f * rho;
        int mode = 0;
        // A lit row is inverted: a bright bar first, then its text and marks at level 0 on top.
        if (lit)
        {
            p.fillRect(x + 4.0, rowTop + 1.0, w - 8.0, row.height - 2.0, 0.8f * rho, 0, true);
            level = 0.0f;
            mode = 1;
        }
        double tx = x + 14.0;
        if (row.tickBox)
        {
            const float boxLevel = lit ? 0.0f : (row.ticked ? 0.95f : 0.45f) * rho;
            if (row.ticked)
                p.fillRect(tx, rowTop + 8.0, 8.0, 8.0, boxLevel, mode, true);
            else
            {
                // Four strips, each one dot thick, form the empty box, with the same outer size as
                // the filled one.
                p.fillRect(tx, rowTop + 8.0, 8.0, 2.0, boxLevel, mode, true);
                p.fillRect(tx, rowTop + 14.0, 8.0, 2.0, boxLevel, mode, true);
                p.fillRect(tx, rowTop + 8.0, 2.0, 8.0, boxLevel, mode, true);
                p.fillRect(tx + 6.0, rowTop + 8.0, 2.0, 8.0, boxLevel, mode, true);
            }
            tx += 20.0;
        }
        // The label sits 3 units higher than on other rows to make room for the track. Track and
        // marker use the same 14 unit margins as pointerDown, so a pressed point and the marker
        // agree. The record is used in place, so value and text must not replace the controls
        // while drawing.
        if (const MenuItemControls* c = controlsOf(row))
        {
            p.text(row.text, tx, rowTop + 2.0, level, mode);
            p.fillRect(x + 14.0, rowTop + 21.0, w - 28.0, 2.0, lit ? 0.0f : 0.35f * rho, mode, true);
            const double v = c->value ? clamp01(c->value()) : 0.0;
            p.fillRect(v * (w - 28.0) + x + 14.0 - 1.0, rowTop + 18.0, 2.0, 6.0, level, mode, true);
            if (c->text)
            {
                const std::string valueText = c->text();
                // Right-aligned by its character count at 12 units each, ending at the 14 unit
                // margin.
                p.text(valueText, x + w - 14.0 - 12.0 * codePointCount(valueText), rowTop + 2.0, level, mode);
            }
        }
        else
        {
            p.text(row.text, tx, rowTop + 5.0, level, mode);
            // The mark is 10 units wide and ends at the right margin; the other 8 of the 18 units
            // reserved in layoutPage separate it from the label.
            if (row.subMenu != nullptr)
                p.text(">", x + w - 24.0, rowTop + 5.0, level, mode);
        }
    }

    if (page.scrolls && r >= staticEnd)
    {
        const int cx = roundToDot((x + w / 2.0) / 2.0);
        // The hovered page is recognised by address, so drawPage must be given an element of pages
        // and not a copy.
        const auto arrowLevel = [&](int dir) { return hoverArrowLevel >= 0 && &pages[static_cast<std::size_t>(hoverArrowLevel)] == &page && hoverArrowDir == dir ? 1.0f : 0.7f; };
        if (page.scroll > 0.01f)
            p.arrow(cx, floorToDot((y + 4.0) / 2.0) + 2, 1, arrowLevel(-1));
        if (page.scroll < page.maxScroll() - 0.01f)
            p.arrow(cx, floorToDot((y + h - 8.0) / 2.0) - 2, -1, arrowLevel(1));
    }

    // The outline: the ends of each row's span and the dots the rows above or below do not cover.
    for (int py = p.top; py <= p.bottom; ++py)
    {
        if (!p.span(py, lo, hi))
            continue;
        int loUp, hiUp, loDown, hiDown;
        // With no row above or below, the neighbour's span is made empty, so the whole first or
        // last row counts as outline.
        if (!p.span(py - 1, loUp, hiUp))
            loUp = hi + 1, hiUp = lo - 1;
        if (!p.span(py + 1, loDown, hiDown))
            loDown = hi + 1, hiDown = lo - 1;
        // With a row spanning 5 to 20 and the one above 7 to 18, the inside is 7 to 18 and the
        // dots 5, 6, 19 and 20 are drawn. This closes the steps of the bevel without gaps.
        const int innerLo = std::max({ lo + 1, loUp, loDown }), innerHi = std::min({ hi - 1, hiUp, hiDown });
        for (int px = lo; px <= hi; ++px)
        {
            if (px >= innerLo && px <= innerHi)
                px = innerHi + 1; // the dots between are inside on every side
            if (px <= hi)
                p.dot(px, py, 0.9f, 0, false);
        }
    }

    // A faint second frame two dots inside the outline. The height test keeps its two horizontal
    // lines from meeting or crossing while the box is still low.
    for (int u = p.left + 2; u <= p.right - 2; ++u)
        if (p.bottom - p.top > 4)
        {
            p.dot(u, p.top + 2, 0.22f, 0, false);
            p.dot(u, p.bottom - 2, 0.22f, 0, false);
        }
    for (int v = p.top + 2; v <= p.bottom - 2; ++v)
    {
        p.dot(p.left + 2, v, 0.22f, 0, false);
        p.dot(p.right - 2, v, 0.22f, 0, false);
    }

    // A bright edge rides on the bottom of the box while it opens or closes, and disappears at
    // full height.
    if (t < 1.0)
        for (int px = p.left; px <= p.right; ++px)
            p.dot(px, p.bottom, 1.4f, 0);
}

} // namespace vantle
