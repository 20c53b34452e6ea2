// The popup menu drawn on the dot screen, without JUCE: the menu description a caller hands over,
// the rows and pages built from it, their layout in half-dot menu units, the hit tests, every key
// and pointer rule, picking, closing, the refresh of a live menu and the reveal animation drawn
// into the raster. The JUCE component over the editor only maps its events onto this model.
#pragma once

#include "screen/ScreenRaster.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vantle {

struct MenuEntry;
/// A menu: its entries in order. Submenus are shared, immutable lists.
using MenuList = std::vector<MenuEntry>;

/// One entry of a menu as a caller describes it.
struct MenuEntry
{
    enum Kind : std::int32_t { item = 0, heading = 1, separator = 2 };
    std::int32_t kind = item;
    std::string text;                         ///< UTF-8; empty for separators
    std::int32_t id = 0;                      ///< the id a pick reports (items)
    bool ticked = false;
    bool enabled = true;
    std::string shortcut;                     ///< "[]" asks for an independent tick box
    std::shared_ptr<const MenuList> subMenu;  ///< null when none
    std::function<void()> action;             ///< runs just before the pick is reported; may be empty
};

/// A horizontal value control inside an item's row, supplied per item id by the caller.
struct MenuItemControls
{
    std::function<double()> value;       ///< current value, 0..1
    std::function<double()> step;        ///< one arrow key's step; empty: 0.02
    std::function<std::string()> text;   ///< value text at the row's right end (UTF-8)
    std::function<void(double)> set;     ///< sets the value from 0..1
    std::function<void(bool)> gesture;   ///< true begins a change, false ends it
};

/// One entry of an open page.
struct MenuRow
{
    std::int32_t kind = MenuEntry::item;  ///< 0 item, 1 heading, 2 separator
    std::string text;
    std::int32_t itemId = 0;
    std::uint8_t ticked = 0;
    std::uint8_t enabled = 0;
    std::uint8_t tickBox = 0;             ///< a tick box is drawn before the text
    const MenuList* subMenu = nullptr;    ///< owned by the menu description; null when none
    std::function<void()> action;
    float y = 0.0f;                       ///< top in menu units, before scrolling
    float height = 0.0f;                  ///< 30 heading, 11 separator, 24 item
};

/// One open level of the menu: the root first, then one per open submenu.
struct MenuPage
{
    std::vector<MenuRow> rows;
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f; ///< the box in menu units
    double openTime = 0.0;       ///< ms of the menu clock
    double closeStart = 0.0;     ///< ms
    double closeFrom = 0.0;      ///< reveal at which closing began
    double speed = 0.0;          ///< animation units per ms
    std::uint8_t closing = 0;
    std::int32_t highlight = -1;
    std::int32_t parentIndex = -1; ///< row of the previous page this page shows; −1 root
    std::uint8_t scrolls = 0;
    float scroll = 0.0f;
    float contentHeight = 0.0f;
    std::int32_t fullyVisibleRows = 0;
    const MenuList* menu = nullptr; ///< the list the rows were built from

    /// y + 4, plus 14 on a scrolling page.
    float firstRowY() const noexcept { return y + 4.0f + (scrolls ? 14.0f : 0.0f); }
    /// y + h − 8, less 14 on a scrolling page.
    float viewportEnd() const noexcept { return y + h - 8.0f - (scrolls ? 14.0f : 0.0f); }
    /// max(0, contentHeight − (h − 12 − 2s)).
    float maxScroll() const noexcept;
    /// The row lies inside the viewport at the current scroll (0.5 tolerance).
    bool rowFullyVisible(const MenuRow& row) const noexcept;
};

/// The rows of menu: separators collapsed (none first, doubled or last), tick boxes for groups
/// with a ticked plain item (every plain item, or only the ticked ones beside "[]" items) and for
/// every "[]" item without a submenu. Positions are left at 0.
std::vector<MenuRow> buildMenuRows(const MenuList& menu);

/// What the model needs of the component that shows it. Message thread only.
class MenuShell
{
public:
    virtual ~MenuShell() = default;
    /// The menu clock in milliseconds.
    virtual double menuNow() = 0;
    virtual bool menuTimerRunning() = 0;
    /// Starts the 16 ms timer.
    virtual void startMenuTimer() = 0;
    virtual void stopMenuTimer() = 0;
    /// Repaints and wakes the editor's frame loop.
    virtual void menuChanged() = 0;
    /// Hides the component, removes it from the editor, schedules its deletion and gives the
    /// editor the keyboard focus back. The model is still alive when it returns.
    virtual void takeMenuDown() = 0;
};

/// Key codes the menu reacts to, with the modifiers.
enum class MenuKey { up, down, left, right, enter, escape, other };
struct MenuModifiers
{
    bool shift = false, ctrl = false, alt = false, command = false;
    bool none() const noexcept { return !shift && !ctrl && !alt && !command; }
};

/// A point in menu units.
struct MenuPoint
{
    float x = -10000.0f, y = -10000.0f;
};

/// (level, row) or (level, direction) answers of the hit tests.
struct MenuHit
{
    int level = -1, row = -1;
};

/// The menu's state and rules. Units: with a dot mapping one dot is 2 menu units and the space is
/// 2·rasterWidth × 2·rasterHeight; times in ms of shell.menuNow(). Message thread only.
class ScreenMenuModel
{
public:
    /// A menu over a space of spaceW × spaceH units (512 × 368 on the 256 × 184 screen), drawn
    /// into a raster of rasterW × rasterH dots. Nothing opens until open.
    ScreenMenuModel(MenuShell& shell, float spaceW, float spaceH, int rasterW = ScreenRaster::kWidth,
                    int rasterH = ScreenRaster::kHeight);
    /// Releases a grabbed control (its gesture ends); reports nothing.
    ~ScreenMenuModel();
    ScreenMenuModel(const ScreenMenuModel&) = delete;
    ScreenMenuModel& operator=(const ScreenMenuModel&) = delete;

    /// Opens the root page of menu at anchor (menu units; (−10000, −10000) puts it top-left). A
    /// menu without items (separators and headings only) opens no page and reports 0 at the
    /// timer's first step.
    void open(std::shared_ptr<const MenuList> menu, MenuPoint anchor, std::function<void(int)> pick);

    /// Stores the controls by item id and the rebuild callable (may be empty) of a live menu;
    /// starts the timer when needed and refreshes.
    void setItemControls(std::map<int, MenuItemControls> controls, std::function<MenuList()> rebuild);

    // Input, in menu units. mapped is false for a point that could not be mapped onto the screen.
    void pointerMove(MenuPoint p);
    void pointerDown(MenuPoint p, bool mapped, bool rightButton, MenuModifiers mods);
    void pointerDrag(MenuPoint p, MenuModifiers mods);
    void pointerUp();
    void pointerExit();
    /// deltaY as the wheel reports it (already negated when the wheel is reversed); 1 unit = 8 rows.
    void wheel(MenuPoint p, double deltaY);
    /// True when the key is taken.
    bool keyPressed(MenuKey key, MenuModifiers mods);

    /// Highlights row of page level (−1 level: the open path); opens or closes submenus as hovering
    /// does. Also the demo's entry point.
    void highlightItem(int level, int row);
    /// Picks row of page level: a live menu runs the action and the callback and stays open; any
    /// other starts the 60 ms pick flash. Only enabled items without submenu or controls.
    void pickRow(int level, int row);
    /// Starts the closing animation of every page; r is reported when the last has gone.
    void closeAll(int r);
    /// Once: stops the timer, takes the component down, then runs the pending action and the pick
    /// callback with result (both moved out first).
    void closeMenu();
    /// Closes at once and reports 0 (no animation); nothing once taken down.
    void dismiss();
    /// The 16 ms timer's step.
    void timerStep();
    /// The menu is moving: closing, a pick pending, on an arrow, a page closing or still revealing.
    bool isAnimating(double now) const;
    /// Rebuilds every open level from the rebuild callable (live menus).
    void refreshItems();

    // Hit tests on the topmost page that is not closing and contains the point.
    MenuHit hitTest(MenuPoint p) const;
    /// (level, direction −1 up / +1 down) of the scroll arrow strip under p, else (−1, 0).
    MenuHit scrollArrowAt(MenuPoint p) const;
    void scrollPage(int level, float offset);
    void ensureRowVisible(int level, int row);

    /// Lays page out from menu at (x, y) beside parent (null for the root).
    void layoutPage(MenuPage& page, const MenuList& menu, float x, float y, const MenuPage* parent) const;
    /// 55 + 71 + 40 + 11·n + 44 with n the non-separator rows (at most fullyVisibleRows on a
    /// scrolling page).
    double revealLength(const MenuPage& page) const;
    /// The page's reveal position at now.
    double reveal(const MenuPage& page, double now) const;

    /// Draws every page (root first) with reveal > 0 at the clock's now.
    void renderIntoRaster(const DotPlotter& plot) const;
    /// Draws page at reveal r; now seeds the static.
    void drawPage(const MenuPage& page, const DotPlotter& plot, double now, double r) const;

    // Animation constants.
    double lineGrowUnits = 55, boxOpenUnits = 71, staticUnits = 40, rowStepUnits = 11, rowFlickerUnits = 44;
    double closeRate = 0.65, pickFlashMs = 60, rootOpenMs = 200, subOpenMs = 80;

    std::map<int, MenuItemControls> itemControls;
    std::function<MenuList()> rebuildItems;
    bool hasItemControls = false;

    int pressedControlId = 0;
    float dragLastX = 0.0f, dragWidth = 0.0f;
    double dragValue = 0.0;
    bool shiftHeld = false; ///< Shift at the last press or key on the menu (read by pick callbacks)

    std::shared_ptr<const MenuList> items;
    std::function<void(int)> onPick;

    float spaceWidth, spaceHeight;
    int rasterWidth, rasterHeight;
    std::vector<MenuPage> pages;
    bool closing = false, dismissed = false;
    int result = 0;
    std::function<void()> pendingAction;
    double pickFlashUntil = 0.0;
    int pickedId = 0;
    MenuPoint menuPointer;
    int hoverArrowLevel = -1, hoverArrowDir = 0;
    double arrowScrollTime = 0.0;

private:
    void pushPage(const MenuList& menu, float x, float y, int parentIndex, const MenuPage* parent);
    void startClosingPage(MenuPage& page, double now);
    void startTimerIfNeeded();
    void releaseControl();
    void changed() { shell.menuChanged(); }
    int activeLevel() const;
    const MenuItemControls* controlsOf(const MenuRow& row) const;

    MenuShell& shell;
    std::function<void(bool)> grabbedGesture; ///< the grabbed control's own gesture, ended on release
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace vantle
