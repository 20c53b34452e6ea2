// The demo's lookups in an open popup menu's pages: the first plain item a token begins, byte for
// byte, on the topmost page that is not closing, and where a row's text ends.
#include "guide/DemoMenuWalk.h"

#include <gtest/gtest.h>

namespace {

// The menu model needs a shell to be built. These tests set its pages by hand and only search
// them, so the clock stands still and the callbacks do nothing.
struct NoShell : vantle::MenuShell
{
    double menuNow() override { return 0.0; }
    bool menuTimerRunning() override { return false; }
    void startMenuTimer() override {}
    void stopMenuTimer() override {}
    void menuChanged() override {}
    void takeMenuDown() override {}
};

// Kind 0 is the plain item that a lookup may return; kind 1 is a heading.
vantle::MenuRow row(int kind, const char* text)
{
    vantle::MenuRow r;
    r.kind = kind;
    r.text = text;
    return r;
}

TEST(DemoMenuWalk, FindsTheFirstPlainItemOnTheTopmostOpenPage)
{
    NoShell shell;
    vantle::ScreenMenuModel menu(shell, 512.0f, 368.0f);
    vantle::MenuPage root, sub;
    root.rows = { row(1, "MOVE"), row(0, "MOVER"), row(2, ""), row(0, "MOVE: SWEEP"), row(0, "MOVE: WANDER") };
    sub.rows = { row(0, "SLOW"), row(0, "FAST") };
    menu.pages = { root, sub };

    // Starting at -2, which no check expects, proves that the lookup writes the page. A miss still
    // reports the page it searched, and -1 means that no page was open.
    int page = -2;
    EXPECT_EQ(vantle::findMenuItem(menu, "FAST", page), 1);
    EXPECT_EQ(page, 1);
    EXPECT_EQ(vantle::findMenuItem(menu, "MOVE", page), -1) << "only the topmost open page";
    EXPECT_EQ(page, 1);

    menu.pages[1].closing = 1;
    // A token needs no word boundary: MOVE begins MOVER at index 1, ahead of both longer items,
    // while MOVE: with its colon skips to index 3.
    EXPECT_EQ(vantle::findMenuItem(menu, "MOVE", page), 1) << "not the heading; the first item it begins";
    EXPECT_EQ(page, 0);
    EXPECT_EQ(vantle::findMenuItem(menu, "MOVE:", page), 3);
    EXPECT_EQ(vantle::findMenuItem(menu, "move", page), -1) << "byte for byte";
    EXPECT_EQ(vantle::findMenuItem(menu, "MOVE: SWEEPING", page), -1) << "the whole token";
    EXPECT_EQ(vantle::findMenuItem(menu, "WANDER", page), -1);

    menu.pages[0].closing = 1;
    EXPECT_EQ(vantle::findMenuItem(menu, "MOVE", page), -1);
    EXPECT_EQ(page, -1);
}

TEST(DemoMenuWalk, RightEndOfTheText)
{
    vantle::MenuPage page;
    page.x = 100.0f;
    vantle::MenuRow plain = row(0, "MOVE: SWEEP");
    // The text starts 14 in from the page's left edge and takes 12 for each of its 11 characters,
    // ending at 246. A tick box pushes it 20 further, to 266.
    EXPECT_FLOAT_EQ(vantle::menuItemRight(page, plain), 100.0f + 14.0f + 12.0f * 11.0f);
    plain.tickBox = 1;
    EXPECT_FLOAT_EQ(vantle::menuItemRight(page, plain), 100.0f + 14.0f + 20.0f + 12.0f * 11.0f);
}

} // namespace
