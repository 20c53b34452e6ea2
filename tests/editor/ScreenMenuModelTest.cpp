// The popup menu model on its own: rows, layout, keys, pointer, item controls, scrolling, picking
// and closing through a recording shell with a hand-driven clock, and the drawing into a raster
// at fixed reveal values (dots printed as text on failure).
#include "editor/ScreenMenuModel.h"

#include "screen/PixelFonts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

using vantle::MenuEntry;
using vantle::MenuHit;
using vantle::MenuItemControls;
using vantle::MenuKey;
using vantle::MenuList;
using vantle::MenuModifiers;
using vantle::MenuPage;
using vantle::MenuPoint;
using vantle::MenuRow;
using vantle::ScreenMenuModel;
using vantle::ScreenRaster;

namespace {

const float kWhite[3] { 1.0f, 1.0f, 1.0f };

// Nothing here runs by itself: starting the timer merely sets a flag, and time stands still until
// a test moves `now`. A test therefore decides to the millisecond when timerStep sees a delay as
// over.
struct Shell : vantle::MenuShell
{
    double now = 1000.0;
    bool running = false;
    int changes = 0, takenDown = 0;
    double menuNow() override { return now; }
    bool menuTimerRunning() override { return running; }
    void startMenuTimer() override { running = true; }
    void stopMenuTimer() override { running = false; }
    void menuChanged() override { ++changes; }
    void takeMenuDown() override { ++takenDown; }
};

// The shortcut text "[]" acts as a marker: buildMenuRows gives such an item a tick box even when
// nothing in its group is ticked. The row and control tests rely on this.
MenuEntry item(std::string text, int id, bool ticked = false, bool enabled = true, std::string shortcut = {})
{
    MenuEntry e;
    e.text = std::move(text);
    e.id = id;
    e.ticked = ticked;
    e.enabled = enabled;
    e.shortcut = std::move(shortcut);
    return e;
}
MenuEntry separator()
{
    MenuEntry e;
    e.kind = MenuEntry::separator;
    return e;
}
MenuEntry heading(std::string text)
{
    MenuEntry e;
    e.kind = MenuEntry::heading;
    e.text = std::move(text);
    return e;
}
// The list is moved into a shared const object, so the entry can be copied together with its
// parent list without copying the submenu again.
MenuEntry submenu(std::string text, int id, MenuList sub)
{
    MenuEntry e = item(std::move(text), id);
    e.subMenu = std::make_shared<const MenuList>(std::move(sub));
    return e;
}
// Texts count from 0 but ids count from firstId, so "ITEM 0" has id 1 by default. Id 0 has to stay
// free because the menu reports 0 when it closes without a pick.
MenuList numbered(int n, int firstId = 1)
{
    MenuList m;
    for (int i = 0; i < n; ++i)
        m.push_back(item("ITEM " + std::to_string(i), firstId + i));
    return m;
}

MenuModifiers ctrl()
{
    MenuModifiers m;
    m.ctrl = true;
    return m;
}

// A menu model on the 512 × 368 unit screen, with the picks it reported.
struct Menu
{
    // The shell is declared before the model because the model is constructed with it and is
    // destroyed first, so the shell is still there while the model shuts down.
    Shell shell;
    ScreenMenuModel model { shell, 512.0f, 368.0f };
    std::vector<int> picks;

    explicit Menu(MenuList list, MenuPoint at = { 20.0f, 20.0f })
    {
        // The lambda captures this, so a Menu must stay where it was built. Tests that need
        // another callback overwrite model.onPick afterwards, and picks then stays empty unless
        // their callback fills it.
        model.open(std::make_shared<const MenuList>(std::move(list)), at, [this](int id) { picks.push_back(id); });
    }
    // Runs the 16 ms timer for ms milliseconds (while it runs).
    void run(double ms)
    {
        for (double t = 0; t < ms; t += 16.0)
        {
            // The clock moves before the step, so timerStep sees the new time. It also moves while
            // the timer is stopped, in which case the model isn't stepped.
            shell.now += 16.0;
            if (shell.running)
                model.timerStep();
        }
    }
    // The reference points into model.pages, which grows and shrinks as submenus open and close.
    // Tests that keep one take it after the pages they need are open, and otherwise call page()
    // again after each change.
    MenuPage& page(int level = 0) { return model.pages[static_cast<std::size_t>(level)]; }
    // The centre of row of page level, in menu units.
    MenuPoint rowCentre(int row, int level = 0)
    {
        const MenuPage& p = page(level);
        const MenuRow& r = p.rows[static_cast<std::size_t>(row)];
        // Row positions are stored unscrolled, so the page's scroll offset is subtracted to get
        // the place on the screen. Nothing checks that the row is inside the viewport.
        return { p.x + p.w / 2.0f, r.y - p.scroll + r.height / 2.0f };
    }
    bool key(MenuKey k, MenuModifiers m = {}) { return model.keyPressed(k, m); }
};

// Flattens rows to strings so that a mismatch prints readably: a separator becomes "-", and a tick
// box adds "[x]" or "[ ]". The ticked flag of a row without a box is not shown.
std::vector<std::string> texts(const std::vector<MenuRow>& rows)
{
    std::vector<std::string> t;
    for (const MenuRow& r : rows)
        t.push_back(r.kind == MenuEntry::separator ? "-" : r.text + (r.tickBox ? (r.ticked ? "[x]" : "[ ]") : ""));
    return t;
}

} // namespace

// --- Rows ------------------------------------------------------------------------------------

TEST(MenuRows, SeparatorsCollapseAndGroupsGetTheirTickBoxes)
{
    struct Case
    {
        const char* name;
        MenuList menu;
        std::vector<std::string> rows;
    };
    // Separators bound the groups. One ticked item gives its whole group boxes, as A, B and C show
    // in the radio group, while a "[]" item gets a box of its own and leaves its neighbours
    // without one. A separator survives only between two items, and a run of them counts as one.
    const std::vector<Case> cases {
        { "leading, doubled and trailing separators", { separator(), item("A", 1), separator(), separator(), item("B", 2), separator() }, { "A", "-", "B" } },
        { "a radio group", { item("A", 1), item("B", 2, true), item("C", 3) }, { "A[ ]", "B[x]", "C[ ]" } },
        { "an unticked group", { item("A", 1), item("B", 2), separator(), item("C", 3, true) }, { "A", "B", "-", "C[x]" } },
        { "a [] item alone", { item("A", 1), item("B", 2, false, true, "[]") }, { "A", "B[ ]" } },
        { "[] items beside a ticked item", { item("A", 1), item("B", 2, true), item("C", 3, false, true, "[]") }, { "A", "B[x]", "C[ ]" } },
        { "a ticked submenu item gets no box", { submenu("S", 1, { item("X", 2) }), item("B", 2) }, { "S", "B" } },
        { "only separators", { separator(), separator() }, {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(texts(vantle::buildMenuRows(c.menu)), c.rows) << c.name;
}

// --- Layout ----------------------------------------------------------------------------------

TEST(MenuLayout, WidthCountsCodePointsTickBoxesAndSubmenuArrows)
{
    // "ÉTÉ" is 5 bytes, 3 characters.
    Menu m({ item("AB", 1, true), item("ÉTÉ", 2), submenu("SIXCHR", 3, { item("X", 4) }) });
    const MenuPage& p = m.page();
    // The widest row decides: "SIXCHR" takes 6 · 12 = 72 units, its submenu arrow 18 and the side
    // margins 28, together 118.
    EXPECT_FLOAT_EQ(p.w, 6 * 12 + 18 + 28);
    EXPECT_FLOAT_EQ(p.contentHeight, 72.0f);
    // Three rows of 24 make 72 units of content, and the page adds 12 around them, 4 of which lie
    // above the first row.
    EXPECT_FLOAT_EQ(p.h, 84.0f);
    EXPECT_FLOAT_EQ(p.rows[0].y, p.y + 4.0f);

    Menu wide({ item("ÉTÉ", 2, true) });
    // This is the check that tells characters from bytes: 3 characters give 36 + 20 + 28 = 84,
    // while counting 5 bytes would give 108. In the menu above, the wider submenu row would hide
    // that mistake.
    EXPECT_FLOAT_EQ(wide.page().w, 3 * 12 + 20 + 28);
}

TEST(MenuLayout, TallMenusScrollAndOpenWithTheirFirstTickedItemCentred)
{
    // Twenty rows need 480 units but the screen offers 368 − 2 · 6 = 356, so the page is cut to
    // that height and scrolls. The requested y of 0 is moved to the 6-unit margin.
    Menu twenty(numbered(20), { 100.0f, 0.0f });
    const MenuPage& p = twenty.page();
    EXPECT_FLOAT_EQ(p.contentHeight, 480.0f);
    EXPECT_TRUE(p.scrolls);
    EXPECT_FLOAT_EQ(p.h, 356.0f);
    EXPECT_FLOAT_EQ(p.y, 6.0f);
    EXPECT_FLOAT_EQ(p.scroll, 0.0f);
    EXPECT_EQ(p.fullyVisibleRows, 13); // 316 units of viewport hold 13 rows of 24

    MenuList thirty = numbered(30);
    thirty[15].ticked = true;
    thirty[25].ticked = true; // a later ticked item is never looked at
    Menu m(thirty);
    const MenuPage& q = m.page();
    // With h = 356 the viewport is 316 units high, so its centre lies 18 + 158 = 176 units below
    // the top of the page. Centring row 25 instead would need a different scroll and fail here.
    const MenuRow& row = q.rows[15];
    // The row's centre sits at the viewport's centre: y + 18 + (h − 40)/2.
    EXPECT_FLOAT_EQ(row.y - q.scroll + row.height / 2.0f, q.y + 18.0f + (q.h - 40.0f) / 2.0f);

    MenuList early = numbered(30);
    early[3].ticked = true;
    EXPECT_FLOAT_EQ(Menu(early).page().scroll, 0.0f) << "a ticked item already in view does not scroll";

    Menu huge(numbered(500));
    EXPECT_TRUE(huge.page().scrolls);
    // The furthest scroll is the content minus the viewport: 12000 − 316 = 11684 units.
    EXPECT_FLOAT_EQ(huge.page().maxScroll(), 500 * 24 - (356 - 40));
}

TEST(MenuLayout, SubmenusNearTheRightEdgeOpenToTheLeftAndStayOnTheScreen)
{
    // The root is 4 · 12 + 18 + 28 = 94 units wide, so opening at x = 450 would reach 544. It is
    // pushed back to 412 to end at 506. The submenu is 19 · 12 + 28 = 256 wide and goes to 412 −
    // 256 + 6 = 162.
    Menu m({ submenu("OPEN", 1, { item("A LONG SUBMENU ITEM", 2) }) }, { 450.0f, 40.0f });
    m.model.highlightItem(0, 0);
    ASSERT_EQ(m.model.pages.size(), 2u);
    const MenuPage& root = m.page(0);
    const MenuPage& sub = m.page(1);
    EXPECT_FLOAT_EQ(root.x + root.w, 506.0f) << "the root keeps 6 units from the right edge";
    EXPECT_FLOAT_EQ(sub.x, root.x - sub.w + 6.0f) << "left of its parent, overlapping by 6 units";
    // Starting 4 units above the parent row makes up for the page's own top margin, so the
    // submenu's first row lines up with the row that opened it.
    EXPECT_FLOAT_EQ(sub.y, root.rows[0].y - 4.0f);

    // Nested deeper than the screen is wide: every page stays inside, clamped to 6 units.
    MenuList inner { item("END", 99) };
    // The menu is built from the inside out: each pass wraps the list so far in one more submenu,
    // so "LEVEL 11" ends up on the root page.
    for (int depth = 0; depth < 12; ++depth)
        inner = { submenu("LEVEL " + std::to_string(depth), depth + 1, inner) };
    Menu deep(inner, { 300.0f, 20.0f });
    // Highlighting row 0 of a page opens the next one, so the levels have to be opened in rising
    // order. Twelve submenus plus the page holding END make 13 pages.
    for (int level = 0; level < 12; ++level)
        deep.model.highlightItem(level, 0);
    ASSERT_EQ(deep.model.pages.size(), 13u);
    for (const MenuPage& p : deep.model.pages)
    {
        EXPECT_GE(p.x, 6.0f);
        EXPECT_LE(p.x + p.w, 506.0f);
    }
}

// --- Hovering, keys and picking -----------------------------------------------------------------

TEST(MenuInput, HoverOpensASubmenuAtOnceAndLeavingItClosesIt)
{
    Menu m({ item("PLAIN", 1), submenu("MORE", 2, { item("X", 3) }) });
    m.model.pointerMove(m.rowCentre(1));
    ASSERT_EQ(m.model.pages.size(), 2u);
    EXPECT_FALSE(m.page(1).closing);
    // Copied as a value because the page at level 1 is replaced further down, and its new openTime
    // is compared with this one.
    const double firstOpen = m.page(1).openTime;

    // Without moving the clock, the reopened page would get the same openTime as the first and the
    // comparison below could not tell them apart.
    m.shell.now += 20.0;
    m.model.pointerMove(m.rowCentre(0));
    // A page that is closing stays in the list while it animates, so the count is still 2. It goes
    // once the timer has run long enough.
    ASSERT_EQ(m.model.pages.size(), 2u);
    EXPECT_TRUE(m.page(1).closing);

    m.shell.now += 5.0;
    m.model.pointerMove(m.rowCentre(1));
    ASSERT_EQ(m.model.pages.size(), 2u);
    EXPECT_FALSE(m.page(1).closing) << "moving back reopens a fresh page";
    EXPECT_GT(m.page(1).openTime, firstOpen);

    m.model.pointerMove(m.rowCentre(0));
    m.run(300);
    EXPECT_EQ(m.model.pages.size(), 1u) << "a closed page is dropped";
    EXPECT_TRUE(m.picks.empty());
}

TEST(MenuInput, UpAndDownWrapOverEnabledItemsOnly)
{
    // Row indices count headings and separators too: HEAD is 0, A 1, the separator 2, OFF 3, B 4
    // and C 5. The highlights expected below are these indices, not ids.
    Menu m({ heading("HEAD"), item("A", 1), separator(), item("OFF", 2, false, false), item("B", 3), item("C", 4) });
    m.key(MenuKey::down);
    EXPECT_EQ(m.page().highlight, 1) << "the first enabled item";
    m.key(MenuKey::up);
    EXPECT_EQ(m.page().highlight, 5) << "up from the first enabled item wraps to the last";
    m.key(MenuKey::up);
    EXPECT_EQ(m.page().highlight, 4);
    m.key(MenuKey::up);
    EXPECT_EQ(m.page().highlight, 1) << "the disabled item, separator and heading are skipped";
    Menu fresh({ item("A", 1), item("B", 2) });
    fresh.key(MenuKey::up);
    EXPECT_EQ(fresh.page().highlight, 1) << "up with nothing highlighted starts at the last";
}

TEST(MenuInput, RightAndEnterGoIntoSubmenusAndLeftClosesOnlyThatPage)
{
    for (MenuKey into : { MenuKey::right, MenuKey::enter })
    {
        // The submenu starts with a disabled item, so entering it has to land on row 1. Landing on
        // row 0 would mean that the enabled check was skipped.
        Menu m({ submenu("MORE", 1, { item("OFF", 2, false, false), item("X", 3) }), item("B", 4) });
        m.key(MenuKey::down);
        ASSERT_EQ(m.model.pages.size(), 2u) << "highlighting a submenu item opens its page";
        // Left closes the page that down had opened but leaves the root highlight on MORE. The
        // next key therefore has to open a new page rather than step into the closing one.
        m.key(MenuKey::left);
        EXPECT_TRUE(m.page(1).closing);
        EXPECT_TRUE(m.key(into));
        ASSERT_EQ(m.model.pages.size(), 2u);
        EXPECT_FALSE(m.page(1).closing) << "a fresh page";
        EXPECT_EQ(m.page(1).highlight, 1) << "the first enabled item of the new page";
        EXPECT_TRUE(m.key(MenuKey::left));
        EXPECT_TRUE(m.page(1).closing);
        // The page's closing flag and the model's are separate: the first marks a single page
        // going away, the second the whole menu. Left on a submenu page may set only the first.
        EXPECT_FALSE(m.model.closing);
        m.run(200);
        EXPECT_EQ(m.model.pages.size(), 1u);
        EXPECT_EQ(m.page().highlight, 0);
        EXPECT_TRUE(m.picks.empty());
    }
}

TEST(MenuInput, EnterPicksAfterTheFlashWithTheActionJustBeforeTheReport)
{
    std::vector<std::string> log;
    MenuList list { item("A", 1), item("B", 7) };
    list[1].action = [&] { log.push_back("action"); };
    Menu m(list);
    // Replaces the callback that the Menu constructor installed, so that action and report land in
    // one log and their order can be compared.
    m.model.onPick = [&](int id) { log.push_back("pick " + std::to_string(id)); };
    m.key(MenuKey::down);
    m.key(MenuKey::down);
    EXPECT_TRUE(m.key(MenuKey::enter));
    EXPECT_TRUE(m.key(MenuKey::up)) << "keys are taken while the pick flashes";
    EXPECT_EQ(m.page().highlight, 1) << "and do nothing";
    // The clock is moved by hand because run() works in 16 ms ticks and could not stop at 59 ms.
    // The two steps check both sides of the 60 ms limit.
    m.shell.now += 59.0;
    m.model.timerStep();
    EXPECT_FALSE(m.model.closing);
    m.shell.now += 1.0;
    m.model.timerStep();
    EXPECT_TRUE(m.model.closing) << "the menu closes 60 ms after the pick";
    m.run(400);
    // The extra parentheses keep the preprocessor from splitting the macro's arguments at the
    // comma inside the braces.
    EXPECT_EQ(log, (std::vector<std::string> { "action", "pick 7" }));
    EXPECT_EQ(m.shell.takenDown, 1);
    EXPECT_FALSE(m.shell.running);
}

TEST(MenuInput, EveryWayOfClosingReportsExactlyOnce)
{
    struct Case
    {
        const char* name;
        std::function<void(Menu&)> close;
        int result;
    };
    // Result 0 stands for closing without a pick. Escape during the flash belongs here because it
    // must drop the pick already made by enter. The last two cases check that repeated closing,
    // and a dismiss from inside the report itself, don't report a second time.
    const std::vector<Case> cases {
        { "escape", [](Menu& m) { m.key(MenuKey::escape); }, 0 },
        { "a press outside", [](Menu& m) { m.model.pointerDown({ 400.0f, 300.0f }, true, false, {}); }, 0 },
        { "a press that cannot be mapped", [](Menu& m) { m.model.pointerDown({}, false, false, {}); }, 0 },
        { "a press on an item", [](Menu& m) { m.model.pointerDown(m.rowCentre(1), true, false, {}); }, 2 },
        { "escape during the pick flash", [](Menu& m) { m.key(MenuKey::down); m.key(MenuKey::enter); m.key(MenuKey::escape); }, 0 },
        { "dismissed at once", [](Menu& m) { m.model.dismiss(); m.model.dismiss(); m.model.closeMenu(); }, 0 },
        { "a callback that dismisses", [](Menu& m) { m.model.onPick = [&m](int id) { m.picks.push_back(id); m.model.dismiss(); }; m.model.dismiss(); }, 0 },
    };
    for (const Case& c : cases)
    {
        Menu m({ item("A", 1), item("B", 2) });
        c.close(m);
        // The early look at picks applies only when the close started an animation. Closes that
        // leave model.closing false are judged by the count after the run alone.
        if (c.result == 0 && m.model.closing)
        {
            EXPECT_TRUE(m.picks.empty()) << c.name << ": reported only after the closing animation";
        }
        m.run(600);
        // The braces make a vector holding the one value c.result, not a vector of that length. A
        // missing report and a doubled one both fail the comparison.
        EXPECT_EQ(m.picks, std::vector<int> { c.result }) << c.name;
        EXPECT_EQ(m.shell.takenDown, 1) << c.name;
    }
}

TEST(MenuInput, EmptyMenusShowNoBoxAndReportZeroOnce)
{
    // A menu with nothing but headings and separators counts as empty, just like a list without
    // entries. The keys and the press that follow must not add a second report.
    for (MenuList list : { MenuList {}, MenuList { separator(), heading("ONLY A HEADING"), separator() } })
    {
        Menu m(list);
        EXPECT_TRUE(m.model.pages.empty()) << "no box";
        EXPECT_FALSE(m.key(MenuKey::other));
        m.key(MenuKey::down);
        m.key(MenuKey::enter);
        m.model.pointerDown({ 500.0f, 360.0f }, true, false, {});
        m.run(600);
        EXPECT_EQ(m.picks, std::vector<int> { 0 });
    }
}

// --- Item controls ----------------------------------------------------------------------------

namespace {

// A control over a plain value, counting its gestures.
struct Control
{
    double v = 0.5;
    int begins = 0, ends = 0;
    bool emptyStep = true;
    MenuItemControls make()
    {
        MenuItemControls c;
        c.value = [this] { return v; };
        // Whether a step function is present is settled here, when make() runs. Changing emptyStep
        // later has no effect until the controls are made again.
        if (!emptyStep)
            c.step = [] { return 0.1; };
        c.text = [this] { return std::to_string(static_cast<int>(std::lround(v * 100))); };
        c.set = [this](double x) { v = x; };
        c.gesture = [this](bool on) { ++(on ? begins : ends); };
        return c;
    }
};

// A live menu whose control row (id 5) has a 200-unit track: a 15-character "[]" item gives
// w = 15·12 + 20 + 28 = 228.
struct LiveMenu : Menu
{
    Control control;
    int rebuilds = 0;
    // The list function is static because the base class is built from it before the members of
    // LiveMenu exist.
    LiveMenu() : Menu(list(0))
    {
        // Passing a rebuild function is what makes the menu live. It counts its calls and puts the
        // count into the text of row 1, so a row's text tells which refresh it came from.
        model.setItemControls({ { 5, control.make() } }, [this] { return list(++rebuilds); });
    }
    static MenuList list(int generation)
    {
        return { item("FIFTEEN CHARS X", 5, false, true, "[]"), item("PICK " + std::to_string(generation), 6), submenu("SUB", 7, { item("S", 8) }) };
    }
};

} // namespace

TEST(MenuControls, DragsMoveByTheTravelAndPressesJumpToThePointer)
{
    LiveMenu m;
    const MenuPage& p = m.page();
    // The track is the page width without its 14-unit margins, so it starts at p.x + 14. A press
    // 60 units along it gives 60 / 200 = 0.3.
    ASSERT_FLOAT_EQ(p.w - 28.0f, 200.0f);
    const float y = m.rowCentre(0).y;

    m.model.pointerDown({ p.x + 14.0f + 60.0f, y }, true, false, {});
    EXPECT_NEAR(m.control.v, 0.3, 1e-6) << "a press without Ctrl jumps to the pointer";
    m.model.pointerDrag({ p.x + 14.0f + 80.0f, y }, {});
    EXPECT_NEAR(m.control.v, 0.4, 1e-6) << "20 units on a 200-unit track";
    // Travel counts from the previous pointer position, not from the press: these 20 units are
    // worth 0.1, and a tenth of that with Ctrl, so 0.4 becomes 0.41.
    m.model.pointerDrag({ p.x + 14.0f + 100.0f, y }, ctrl());
    EXPECT_NEAR(m.control.v, 0.41, 1e-6) << "a tenth with Ctrl";
    m.model.pointerUp();
    EXPECT_EQ(m.control.begins, 1);
    EXPECT_EQ(m.control.ends, 1);

    // This point is 186 units along the track, so a jump would set 0.93. The value staying at 0.41
    // shows that Ctrl keeps the press from moving it.
    m.model.pointerDown({ p.x + 200.0f, y }, true, false, ctrl());
    EXPECT_NEAR(m.control.v, 0.41, 1e-6) << "a press with Ctrl grabs without jumping";
    // The 1800 units of travel would add 9.0 to the value. It has to stop at exactly 1.0.
    m.model.pointerDrag({ p.x + 2000.0f, y }, {});
    EXPECT_DOUBLE_EQ(m.control.v, 1.0);
    m.model.pointerUp();
    EXPECT_EQ(m.control.begins, m.control.ends);
    EXPECT_TRUE(m.picks.empty()) << "a control is never picked";
}

TEST(MenuControls, ArrowKeysStepTheHighlightedControlAndEnterDoesNothing)
{
    struct Case
    {
        bool emptyStep;
        MenuKey key;
        MenuModifiers mods;
        double expected;
    };
    // Without a step function an arrow key moves the value by 0.02, or by 0.002 with Ctrl. With
    // one, its 0.1 is used as it is even with Ctrl, hence 0.6 and not 0.51.
    for (const Case& c : { Case { true, MenuKey::right, {}, 0.52 }, Case { true, MenuKey::right, ctrl(), 0.502 },
                           Case { true, MenuKey::left, {}, 0.48 }, Case { false, MenuKey::right, ctrl(), 0.6 } })
    {
        LiveMenu m;
        m.control.emptyStep = c.emptyStep;
        // The constructor already registered a control made with emptyStep true, so it has to be
        // made again for the case's setting to count.
        m.model.itemControls[5] = m.control.make();
        m.key(MenuKey::down);
        ASSERT_EQ(m.page().highlight, 0);
        EXPECT_TRUE(m.key(c.key, c.mods));
        EXPECT_NEAR(m.control.v, c.expected, 1e-12);
        EXPECT_EQ(m.control.begins, 1);
        EXPECT_EQ(m.control.ends, 1);
        EXPECT_TRUE(m.key(MenuKey::enter));
        // 100 ms is longer than the 60 ms flash, so a pick wrongly started by enter would have
        // begun to close the menu by now.
        m.run(100);
        EXPECT_FALSE(m.model.closing);
        EXPECT_TRUE(m.picks.empty());
    }
}

TEST(MenuControls, ALiveMenuStaysOpenAfterAPickAndShowsTheRefreshedTexts)
{
    LiveMenu m;
    m.model.items = std::make_shared<const MenuList>(LiveMenu::list(0));
    m.model.pointerDown(m.rowCentre(1), true, false, {});
    // The pick is reported within the press itself, with no timer step in between. A menu without
    // a rebuild function reports after its closing animation instead.
    EXPECT_EQ(m.picks, std::vector<int> { 6 });
    EXPECT_FALSE(m.model.closing);
    EXPECT_EQ(m.page().rows[1].text, "PICK " + std::to_string(m.rebuilds)) << "refreshed at once after the pick";
    m.run(50);
    EXPECT_EQ(m.page().rows[1].text, "PICK " + std::to_string(m.rebuilds)) << "and every 16 ms";

    // Esc on a live submenu page closes only that page; on the root, the whole menu.
    m.model.highlightItem(0, 2);
    ASSERT_EQ(m.model.pages.size(), 2u);
    m.key(MenuKey::escape);
    EXPECT_TRUE(m.page(1).closing);
    EXPECT_FALSE(m.model.closing);
    // The submenu page has to be dropped before the next escape, so that the key reaches the root
    // and closes the whole menu.
    m.run(200);
    m.key(MenuKey::escape);
    m.run(600);
    EXPECT_EQ(m.picks, (std::vector<int> { 6, 0 }));

    LiveMenu unmapped;
    unmapped.model.pointerDown({}, false, false, {});
    EXPECT_FALSE(unmapped.model.closing) << "a press off the screen is ignored by a live menu";
}

TEST(MenuControls, GesturesStayBalancedWhateverEndsTheDrag)
{
    struct Case
    {
        const char* name;
        std::function<void(LiveMenu&)> end;
    };
    // The last two cases differ in what is lost: one clears the controls while the row stays, the
    // other replaces the rows with ids 1 to 4 while the control for id 5 stays registered. In the
    // first, the end is expected after the map is cleared, so it can't be looked up there by id.
    const std::vector<Case> cases {
        { "dismissed", [](LiveMenu& m) { m.model.dismiss(); } },
        { "taken down", [](LiveMenu& m) { m.model.closeMenu(); } },
        { "closed by escape", [](LiveMenu& m) { m.key(MenuKey::escape); } },
        { "its id vanished", [](LiveMenu& m) { m.model.itemControls.clear(); m.model.pointerDrag({ 300.0f, 30.0f }, {}); } },
        { "rows changed under it", [](LiveMenu& m) { m.model.rebuildItems = [] { return numbered(4); }; m.model.refreshItems(); } },
    };
    for (const Case& c : cases)
    {
        LiveMenu m;
        // The centre of the row is also the centre of the track, so the press starts a gesture but
        // leaves the value at 0.5.
        m.model.pointerDown(m.rowCentre(0), true, false, {});
        ASSERT_EQ(m.control.begins, 1) << c.name;
        c.end(m);
        EXPECT_EQ(m.control.ends, 1) << c.name;
        // An id of 0 here means that no control is held. This is another reason why items need ids
        // other than 0.
        EXPECT_EQ(m.model.pressedControlId, 0) << c.name;
        const double v = m.control.v;
        m.model.pointerDrag({ 10.0f, 30.0f }, {});
        EXPECT_EQ(m.control.v, v) << c.name << ": no set after the drag ended";
    }
    // The menu destroyed mid-drag.
    Control control;
    {
        Menu m({ item("C", 5) });
        m.model.setItemControls({ { 5, control.make() } }, {});
        m.model.pointerDown(m.rowCentre(0), true, false, {});
    }
    EXPECT_EQ(control.begins, 1);
    EXPECT_EQ(control.ends, 1);
}

// --- Scrolling --------------------------------------------------------------------------------

TEST(MenuScrolling, WheelArrowsAndTheLastVisibleRow)
{
    Menu m(numbered(40));
    MenuPage& p = m.page();
    // A full wheel unit is 8 rows or 192 units, so −0.25 scrolls down by 48. The full unit back up
    // would pass the top and is stopped at 0.
    m.model.wheel(m.rowCentre(2), -0.25);
    EXPECT_FLOAT_EQ(p.scroll, 48.0f) << "a quarter wheel unit is 2 rows";
    m.model.wheel(m.rowCentre(4), 1.0);
    EXPECT_FLOAT_EQ(p.scroll, 0.0f);

    const MenuPoint down { p.x + p.w / 2.0f, p.y + p.h - 10.0f };
    // For an arrow hit, row holds the direction rather than a row index: 1 is down.
    EXPECT_EQ(m.model.scrollArrowAt(down).row, 1);
    m.model.pointerDown(down, true, false, {});
    EXPECT_FLOAT_EQ(p.scroll, 72.0f) << "a click on an arrow scrolls 3 rows";

    m.model.pointerMove(down);
    m.shell.now += 16.0;
    m.model.timerStep();
    // One 16 ms step at 0.192 units per millisecond adds 3.072 units. The furthest scroll is 40 ·
    // 24 − 316 = 644, which takes about 3 s from here, well within the 10 s that follow.
    EXPECT_NEAR(p.scroll, 72.0f + 16.0f * 0.192f, 1e-3) << "192 units per second";
    m.run(10000);
    EXPECT_FLOAT_EQ(p.scroll, p.maxScroll()) << "to the end";
    EXPECT_EQ(m.model.hoverArrowLevel, -1);
    EXPECT_FALSE(m.shell.running) << "the timer stops at the end";

    // A hit on the lower part of the last visible row lands on that row.
    p.scroll = 0.0f;
    const MenuRow& last = p.rows[12];
    ASSERT_LE(last.y + last.height, p.y + p.h - 22.0f + 0.5f);
    EXPECT_EQ(m.model.hitTest({ p.x + 20.0f, last.y + last.height - 2.0f }).row, 12);
    // Row 13 would begin directly under row 12, yet a point 1 unit further down has to hit no row.
    EXPECT_EQ(m.model.hitTest({ p.x + 20.0f, last.y + last.height + 1.0f }).row, -1) << "the arrow strip";
}

// --- Animation and drawing --------------------------------------------------------------------

namespace {

// The fixture page: at (20, 20), w 108, h 173; in dots columns 10..63, rows 10..96.
MenuList drawnMenu()
{
    return { heading("MODE"), item("ALPHA", 1, true), item("BETA", 2), separator(), item("GAMMA", 3, false, false),
             submenu("MORE", 4, { item("X", 9) }), item("LEVEL", 5) };
}

struct Drawn
{
    ScreenRaster raster;
    Menu menu { drawnMenu() };
    Control control;

    // The control is put straight into the map, without a rebuild function, so the page keeps the
    // rows and size it was opened with.
    Drawn() { menu.model.itemControls[5] = control.make(); }
    void draw(double r, bool closing = false)
    {
        // Cleared before each drawing so that a test can draw several reveal values in turn
        // without dots left over from the last one.
        raster.levels.fill(0.0f);
        menu.page().closing = closing ? 1 : 0;
        auto body = [this](int x, int y, float level, int mode) { vantle::plotDot(raster, kWhite, x, y, level, mode); };
        const vantle::DotPlotter plot(body);
        // The time is the same for each call, so two drawings differ only by the reveal value, the
        // closing flag and what the test changed itself. The reveal is passed in directly and the
        // clock plays no part.
        menu.model.drawPage(menu.page(), plot, 4096.0, r);
    }
    float at(int x, int y) const { return raster.levelAt(x, y); }
    int lit() const
    {
        int n = 0;
        // Counts the whole raster and not just the box, so a stray dot anywhere changes the
        // result.
        for (int i = 0; i < ScreenRaster::kDots; ++i)
            n += raster.levels[static_cast<std::size_t>(i)] > 0.0f ? 1 : 0;
        return n;
    }
    // The box's dots as text: '.' dark, '#' above 1, else the level's tenths.
    std::string picture() const
    {
        std::ostringstream s;
        for (int y = 6; y < 100; ++y)
        {
            for (int x = 6; x < 68; ++x)
            {
                const float l = at(x, y);
                // A level of 0.95 prints as 9 and 0.22 as 2. Exactly 1.0 would come out as 10 and
                // is held at 9, and a level above 0 but under 0.1 prints as 0, which is still a
                // lit dot.
                s << (l <= 0.0f ? '.' : l > 1.0f ? '#' : static_cast<char>('0' + std::min(9, static_cast<int>(l * 10.0f))));
            }
            s << '\n';
        }
        return s.str();
    }
};

// The first lit dot of a character's glyph drawn at dot (x0, y0).
std::pair<int, int> glyphDot(char c, int x0, int y0)
{
    const vantle::GlyphRows& rows = vantle::glyphForChar(static_cast<unsigned char>(c));
    for (int r = 0; r < 7; ++r)
        for (int col = 0; col < 5; ++col)
            if (rows[static_cast<std::size_t>(r)] & (0x10 >> col))
                return { x0 + col, y0 + r };
    return { -1, -1 };
}

} // namespace

TEST(MenuDrawing, TheLineSweepsFirstThenTheBoxDropsOpenWithStatic)
{
    Drawn d;
    ASSERT_FLOAT_EQ(d.menu.page().w, 108.0f);
    ASSERT_FLOAT_EQ(d.menu.page().h, 173.0f);

    d.draw(30.0);
    EXPECT_FLOAT_EQ(d.at(30, 10), 0.95f) << d.picture();
    EXPECT_FLOAT_EQ(d.at(59, 9), 1.4f) << "the head at the line's moving end\n" << d.picture();
    EXPECT_FLOAT_EQ(d.at(57, 11), 1.4f);
    // The line has 49 dots and the head 9, covering columns 57..59 of rows 9..11. Two of the
    // head's dots lie on the line, so 49 + 9 − 2 = 56.
    EXPECT_EQ(d.lit(), 56) << "only the line (columns 10..58 of row 10) and its 3 × 3 head\n" << d.picture();

    d.draw(90.0);
    EXPECT_FLOAT_EQ(d.at(30, 77), 1.4f) << "the bright bottom edge of the dropping box\n" << d.picture();
    EXPECT_FLOAT_EQ(d.at(30, 78), 0.0f) << d.picture();
    EXPECT_FLOAT_EQ(d.at(30, 10), 0.9f) << "the outline";
    int staticDots = 0;
    // The range stays inside the outline, the inner frame and the bright bottom edge, which leaves
    // 48 × 62 = 2976 dots. Static has to light more than 2000 of them to at least 0.1.
    for (int y = 13; y <= 74; ++y)
        for (int x = 13; x <= 60; ++x)
        {
            const float l = d.at(x, y);
            ASSERT_LE(l, 0.4f) << "no rows yet, only static, at " << x << "," << y << "\n" << d.picture();
            staticDots += l >= 0.1f ? 1 : 0;
        }
    EXPECT_GT(staticDots, 2000) << d.picture();
}

TEST(MenuDrawing, RowsFlickerOnOneAfterAnother)
{
    Drawn d;
    const auto head = glyphDot('M', 17, 15); // heading text at units (34, 30)
    // Two units make one dot: x = 54 becomes 27, and y = 83 becomes 41.5, rounded up to 42.
    const auto beta = glyphDot('B', 27, 42); // after its tick box, at units (54, 83)
    d.draw(170.0);
    EXPECT_FLOAT_EQ(d.at(head.first, head.second), 0.5f) << "the first row at the first entry of its flicker\n" << d.picture();
    EXPECT_LT(d.at(beta.first, beta.second), 0.4f) << "later rows still dark";

    const float flicker[5] { 1.0f, 0.15f, 0.9f, 0.3f, 1.0f };
    for (int i = 0; i < 5; ++i)
    {
        // BETA is row k = 2: its flicker runs over R = 188..232, after the static has gone.
        d.draw(188.0 + 44.0 * (i + 0.5) / 5.0);
        EXPECT_FLOAT_EQ(d.at(beta.first, beta.second), 0.95f * flicker[i]) << "entry " << i << "\n" << d.picture();
        d.draw(188.0 + 44.0 * (i + 0.5) / 5.0, true);
        // Closing dims only the entries below 1: the second gives 0.95 · 0.15 · 0.6 = 0.0855,
        // while the first and last stay at 0.95.
        EXPECT_FLOAT_EQ(d.at(beta.first, beta.second), 0.95f * flicker[i] * (flicker[i] < 1.0f ? 0.6f : 1.0f)) << "closing, entry " << i;
    }
}

TEST(MenuDrawing, TheFullyOpenPage)
{
    Drawn d;
    // Set on the page directly, because highlightItem would also open the submenu. The index
    // counts the heading and the separator.
    d.menu.page().highlight = 5; // MORE
    d.draw(1000.0);
    const std::string pic = d.picture();

    // Bevel and outline: corners cut three dots deep, the edge at 0.9, the inner frame at 0.22.
    EXPECT_FLOAT_EQ(d.at(10, 10), 0.0f) << pic;
    EXPECT_FLOAT_EQ(d.at(12, 10), 0.0f) << pic;
    // The cut corner runs diagonally: (13, 10), (12, 11) and (10, 13) all have x + y = 23, and the
    // dots closer to the corner stay dark.
    EXPECT_FLOAT_EQ(d.at(13, 10), 0.9f) << pic;
    EXPECT_FLOAT_EQ(d.at(12, 11), 0.9f) << pic;
    EXPECT_FLOAT_EQ(d.at(10, 13), 0.9f) << pic;
    EXPECT_FLOAT_EQ(d.at(30, 96), 0.9f) << "no bright edge once open\n" << pic;
    EXPECT_FLOAT_EQ(d.at(12, 50), 0.22f) << pic;
    EXPECT_FLOAT_EQ(d.at(30, 94), 0.22f) << pic;
    EXPECT_FLOAT_EQ(d.at(30, 40), 0.0f) << "no static left\n" << pic;

    // The heading at 0.5 with its underline at 0.25; the separator's dots every 4 units at 0.3.
    const auto m = glyphDot('M', 17, 15);
    EXPECT_FLOAT_EQ(d.at(m.first, m.second), 0.5f) << pic;
    EXPECT_FLOAT_EQ(d.at(17, 24), 0.25f) << pic;
    EXPECT_FLOAT_EQ(d.at(56, 24), 0.25f) << pic;
    EXPECT_FLOAT_EQ(d.at(17, 53), 0.3f) << pic;
    EXPECT_FLOAT_EQ(d.at(18, 53), 0.0f) << pic;
    EXPECT_FLOAT_EQ(d.at(55, 53), 0.3f) << pic;
    // The dots sit on every second column starting at 17, so 57 would be the next after 55. It is
    // dark because the line ends before the margin.
    EXPECT_FLOAT_EQ(d.at(57, 53), 0.0f) << "the dotted line stops 14 units from the right edge\n" << pic;

    // Tick boxes: ALPHA ticked (filled 8 × 8 units: dots 17..20 × 31..34), BETA an outline.
    EXPECT_FLOAT_EQ(d.at(17, 31), 0.95f) << pic;
    EXPECT_FLOAT_EQ(d.at(19, 33), 0.95f) << pic;
    EXPECT_FLOAT_EQ(d.at(21, 33), 0.0f) << pic;
    EXPECT_FLOAT_EQ(d.at(17, 43), 0.45f) << pic;
    EXPECT_FLOAT_EQ(d.at(20, 46), 0.45f) << pic;
    EXPECT_FLOAT_EQ(d.at(18, 44), 0.0f) << pic;

    // Enabled text 0.95, disabled 0.3.
    const auto beta = glyphDot('B', 27, 42), gamma = glyphDot('G', 17, 59);
    EXPECT_FLOAT_EQ(d.at(beta.first, beta.second), 0.95f) << pic;
    EXPECT_FLOAT_EQ(d.at(gamma.first, gamma.second), 0.3f) << pic;

    // The highlight bar at 0.8 over MORE (rows 69..79), its text and ">" dark on it.
    const auto more = glyphDot('M', 17, 71), arrow = glyphDot('>', 52, 71);
    EXPECT_FLOAT_EQ(d.at(40, 69), 0.8f) << pic;
    EXPECT_FLOAT_EQ(d.at(40, 79), 0.8f) << pic;
    EXPECT_FLOAT_EQ(d.at(more.first, more.second), 0.0f) << pic;
    EXPECT_FLOAT_EQ(d.at(arrow.first, arrow.second), 0.0f) << pic;

    // The control row: label, track at 0.35 on row 91, the knob at the value (units 73..75:
    // dots 36..37, an odd start), the value text "50" ending 14 units from the right edge.
    EXPECT_FLOAT_EQ(d.at(20, 91), 0.35f) << pic;
    EXPECT_FLOAT_EQ(d.at(36, 89), 0.95f) << pic;
    EXPECT_FLOAT_EQ(d.at(37, 91), 0.95f) << pic;
    EXPECT_FLOAT_EQ(d.at(38, 89), 0.0f) << pic;
    EXPECT_FLOAT_EQ(d.at(35, 89), 0.0f) << pic;
    const auto five = glyphDot('5', 45, 82);
    EXPECT_FLOAT_EQ(d.at(five.first, five.second), 0.95f) << pic;
    // Two characters of 6 dots each, starting at column 45, take up columns up to 56. Column 57 is
    // the first one in the right margin and must stay empty for the whole height of the text.
    for (int y = 82; y < 89; ++y)
        EXPECT_FLOAT_EQ(d.at(57, y), 0.0f) << pic;

    // A value that is not finite or beyond 0..1 draws its knob clamped.
    for (double v : { std::nan(""), -3.0, 7.0 })
    {
        d.control.v = v;
        d.draw(1000.0);
        // NaN is not greater than 1, so it shares the left end with −3: the knob then starts at
        // dot 16, and for 7 at dot 56.
        const int knob = v > 1.0 ? 56 : 16;
        EXPECT_FLOAT_EQ(d.at(knob, 89), 0.95f) << v << "\n" << d.picture();
    }
}

TEST(MenuDrawing, ScrollArrowsLightWhenHovered)
{
    ScreenRaster raster;
    Menu m(numbered(40));
    // At 100 of at most 644 units there is content both above and below, so the page can scroll
    // either way.
    m.page().scroll = 100.0f;
    auto body = [&](int x, int y, float level, int mode) { vantle::plotDot(raster, kWhite, x, y, level, mode); };
    const vantle::DotPlotter plot(body);
    const MenuPage& p = m.page();
    const int cx = vantle::roundToDot((p.x + p.w / 2.0f) / 2.0f);
    const int upY = vantle::floorToDot((p.y + 4.0f) / 2.0f) + 2, downY = vantle::floorToDot((p.y + p.h - 8.0f) / 2.0f) - 2;
    m.model.hoverArrowLevel = 0;
    // Direction 1 is the down arrow. The up arrow must keep its plain 0.7 while this one is drawn
    // at 1.0.
    m.model.hoverArrowDir = 1;
    m.model.drawPage(p, plot, 0.0, 2000.0);
    EXPECT_FLOAT_EQ(raster.levelAt(cx, upY), 0.7f);
    EXPECT_FLOAT_EQ(raster.levelAt(cx + 2, upY + 2), 0.7f) << "the up arrow widens downwards";
    EXPECT_FLOAT_EQ(raster.levelAt(cx, downY), 1.0f) << "the hovered arrow";
    EXPECT_FLOAT_EQ(raster.levelAt(cx - 2, downY - 2), 1.0f);
    // Rows are clipped to the viewport: nothing of a row between the arrows and the outline.
    for (int x = cx + 4; x < cx + 20; ++x)
        EXPECT_LE(raster.levelAt(x, downY), 0.22f);
}

TEST(MenuAnimation, RevealRunsItsLengthInTheOpeningTimeAndAnimationEnds)
{
    Menu m(numbered(5));
    const MenuPage& p = m.page();
    EXPECT_DOUBLE_EQ(m.model.revealLength(p), 265.0);
    EXPECT_NEAR(m.model.reveal(p, p.openTime + 200.0), 265.0, 1e-9);
    // The reveal covers 265 / 200 = 1.325 per millisecond and the limit is 265 + 24 = 289. At 218
    // ms it has reached 288.85, at 219 ms 290.2.
    EXPECT_TRUE(m.model.isAnimating(p.openTime + 218.0)) << "until the reveal passes its length + 24";
    EXPECT_FALSE(m.model.isAnimating(p.openTime + 219.0));

    m.model.highlightItem(0, 0);
    m.key(MenuKey::enter);
    EXPECT_TRUE(m.model.isAnimating(p.openTime + 1000.0)) << "while a pick is pending";
    // Well past the 60 ms flash, so a single timer step is enough to turn the pending pick into
    // closing.
    m.shell.now += 300.0;
    m.model.timerStep();
    ASSERT_TRUE(m.model.closing);
    const double from = m.page().closeFrom;
    // Closing counts down from the reveal at which it began. The speed is 1.325 / 0.65, about 2.04
    // per millisecond, so 100 ms take off about 203.8.
    EXPECT_NEAR(m.model.reveal(m.page(), m.shell.now + 100.0), from - 100.0 * 265.0 / 200.0 / 0.65, 1e-9)
        << "closing runs at 1/0.65 of the opening speed";
    EXPECT_TRUE(m.model.isAnimating(m.shell.now + 5000.0)) << "while closing";

    Menu sub({ submenu("S", 1, numbered(3)) });
    sub.model.highlightItem(0, 0);
    // The opening time differs by level, 200 ms for the root and 80 ms here, but the reveal still
    // covers the page's own full length in it.
    EXPECT_NEAR(sub.model.reveal(sub.page(1), sub.page(1).openTime + 80.0), sub.model.revealLength(sub.page(1)), 1e-9)
        << "a submenu page opens in 80 ms";
}
