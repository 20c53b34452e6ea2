// The popup menu in the real editor window on the fixture's display: menus built as juce::PopupMenu
// and opened through the editor, input injected at the window's peer so that the menu's own hit
// test and its place over the editor decide, the rig's clock as the menu clock, and the frame
// tick drawing the menu into the real raster. Item controls bound to the processor's drive
// parameter show their change gestures balanced however the menu goes mid-drag.
#include "support/EditorRig.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using editortest::EditorRig;
using editortest::pumpMessages;
using editortest::TestClock;

namespace {

// Opens a real editor window for each test and drives a menu through it: mouse and key events go
// in at the window's peer, while clock and menu timer advance only inside run(). The tests then
// read the menu's model pages, the gesture counts, or the log into which openMenu's default
// callback and the SECOND action write. Nothing animates by itself, so a test can look at the
// state between a key press and the report that follows it.
class MenuWindow : public ::testing::Test
{
public:
    std::vector<std::string> log; // before the rig: the editor's last menu reports into it
    EditorRig rig;
    juce::ComponentPeer* peer = nullptr;

    void SetUp() override
    {
        peer = rig.showInWindow();
        pumpMessages(300);
        ASSERT_NE(peer, nullptr);
        rig.tick();
    }

    vantle::MachineEditor& editor() { return rig.editor(); }
    // Null once the menu component has been deleted, so a caller either has a menu open or checks
    // first.
    vantle::MachineMenu* menu() { return editor().menu.getComponent(); }

    // The editor point that shows menu point (u, v) (half-dot units).
    juce::Point<float> at(float u, float v)
    {
        // Two menu units make one dot, so menu point (40, 60) is dot (20, 30). dotToScreen answers
        // relative to the screen component, whose position is added to get editor coordinates.
        return editor().screen.dotToScreen(u / 2.0, v / 2.0) + editor().screen.getPosition().toFloat();
    }
    juce::Point<float> rowCentre(int row, int level = 0)
    {
        const vantle::MenuPage& p = menu()->model.pages.at(static_cast<std::size_t>(level));
        const vantle::MenuRow& r = p.rows.at(static_cast<std::size_t>(row));
        // Row positions ignore scrolling, so the page's scroll is taken off; 30 units in from the
        // left edge lies on the row.
        return at(p.x + 30.0f, r.y - p.scroll + r.height / 2.0f);
    }
    void mouse(juce::Point<float> p, juce::ModifierKeys mods = {}) { editortest::injectMouse(*peer, p, mods); }
    void click(juce::Point<float> p)
    {
        // The move without a button comes first so that the pointer is already over the spot when
        // the press arrives; the last event, again without a button, is the release.
        mouse(p);
        mouse(p, juce::ModifierKeys::leftButtonModifier);
        mouse(p);
    }
    void key(int code) { peer->handleKeyPress(juce::KeyPress(code)); }
    // Advances the clock by ms in steps of the menu's 16 ms timer, running it while the menu is up.
    void run(double ms)
    {
        // Whole steps only, so the time is rounded up: 600 ms takes 38 steps, which is 608 ms.
        for (double t = 0; t < ms; t += 16.0)
        {
            TestClock::advance(0.016);
            // The menu is fetched anew in each step because a timer callback may end it or put
            // another in its place.
            if (menu() != nullptr && menu()->isTimerRunning())
                menu()->timerCallback();
        }
    }

    // A menu of every kind of entry, opened at menu point (40, 60).
    void openMenu(std::function<void(int)> onPick = {})
    {
        // The rows count headers and separators too: MODES is 0, FIRST 1, SECOND 2, the separator
        // 3, OFF 4, MORE 5 and CHECK 6. The tests address rows by these numbers.
        juce::PopupMenu sub;
        sub.addItem(21, "INNER");
        juce::PopupMenu m;
        m.addSectionHeader("MODES");
        m.addItem(1, "FIRST", true, true);
        // Has both an id and an action of its own, so a pick leaves two log entries whose order
        // can be checked.
        m.addItem(juce::PopupMenu::Item("SECOND").setID(2).setAction([this] { log.push_back("action 2"); }));
        m.addSeparator();
        m.addItem(3, "OFF", false);
        m.addSubMenu("MORE", sub);
        juce::PopupMenu::Item check("CHECK");
        check.itemID = 4;
        check.shortcutKeyDescription = "[]";
        m.addItem(check);
        if (!onPick)
            onPick = [this](int id) { log.push_back("pick " + std::to_string(id)); };
        // The anchor is a one-pixel rectangle in global coordinates; rounding it to whole pixels
        // can shift the menu slightly from (40, 60).
        editor().showMenu(m, juce::Rectangle<int>(1, 1).withPosition(editor().localPointToGlobal(at(40.0f, 60.0f)).roundToInt()),
                          onPick);
        ASSERT_NE(menu(), nullptr);
    }
};

} // namespace

TEST_F(MenuWindow, KeysPickWithTheActionJustBeforeTheReport)
{
    openMenu();
    EXPECT_TRUE(editor().isMenuOpen());
    EXPECT_TRUE(menu()->hasKeyboardFocus(false));
    const vantle::MenuPage& p = menu()->model.pages.at(0);
    EXPECT_NEAR(p.x, 40.0f, 2.0f) << "opened at the anchor";
    EXPECT_NEAR(p.y, 60.0f, 2.0f);
    // The first press passes over the header to FIRST, row 1; the second reaches SECOND, row 2.
    key(juce::KeyPress::downKey);
    key(juce::KeyPress::downKey);
    EXPECT_EQ(menu()->model.pages.at(0).highlight, 2);
    key(juce::KeyPress::returnKey);
    run(48);
    EXPECT_FALSE(menu()->model.closing) << "the pick flashes for 60 ms";
    run(600);
    EXPECT_EQ(log, (std::vector<std::string> { "action 2", "pick 2" }));
    EXPECT_FALSE(editor().isMenuOpen());
    // The editor counts the menu as closed before the component is gone; deletion needs the
    // message loop, which run() does not turn.
    pumpMessages(50);
    EXPECT_EQ(menu(), nullptr) << "deleted by the message loop";
}

TEST_F(MenuWindow, EscapeAndAPressOutsideReportZeroAfterTheClosingAnimation)
{
    openMenu();
    key(juce::KeyPress::escapeKey);
    EXPECT_TRUE(log.empty());
    run(600);
    EXPECT_EQ(log, std::vector<std::string> { "pick 0" });

    log.clear();
    openMenu();
    click({ static_cast<float>(editor().getWidth() - 20), static_cast<float>(editor().getHeight() - 20) });
    EXPECT_TRUE(menu()->model.closing) << "the press outside the boxes, over the face, is the menu's";
    EXPECT_TRUE(log.empty());
    run(600);
    EXPECT_EQ(log, std::vector<std::string> { "pick 0" });
}

TEST_F(MenuWindow, HoverOpensSubmenusAndTheFrameDrawsTheMenu)
{
    openMenu();
    mouse(rowCentre(5)); // MORE
    ASSERT_EQ(menu()->model.pages.size(), 2u) << "hovering a submenu item opens its page at once";
    mouse(rowCentre(1));
    // A closing page stays in the list until its animation ends, so index 1 is still valid here.
    EXPECT_TRUE(menu()->model.pages.at(1).closing);
    mouse(rowCentre(5));
    EXPECT_FALSE(menu()->model.pages.at(1).closing) << "a fresh page";

    // Lets the opening animation finish before dots are read from the raster.
    run(400);
    rig.tick(0.0);
    const vantle::MenuPage& p = menu()->model.pages.at(0);
    // From menu units to dots: a page at x = 40 has its left edge at dot 20, so the checks read
    // dot 30 on the top edge and dot 24 one row below it.
    const int left = vantle::floorToDot(p.x / 2.0), top = vantle::floorToDot(p.y / 2.0);
    EXPECT_GE(rig.raster().levelAt(left + 10, top), 0.9f) << "the outline in the real raster";
    EXPECT_FLOAT_EQ(rig.raster().levelAt(left + 4, top + 1), 0.0f) << "the box hides what lies below it";

    // A new menu dismisses this one, which reports 0 at once.
    openMenu();
    // No time has run since the second openMenu, so this entry can only come from the first menu.
    EXPECT_EQ(log, std::vector<std::string> { "pick 0" });
}

TEST_F(MenuWindow, ACallbackMayOpenTheNextMenu)
{
    openMenu([this](int id) {
        log.push_back("first " + std::to_string(id));
        // Without an argument the second menu gets the default callback, so its report reads
        // "pick" and not "first".
        openMenu();
    });
    vantle::MachineMenu* first = menu();
    click(rowCentre(1)); // FIRST
    run(600);
    EXPECT_EQ(log, std::vector<std::string> { "first 1" });
    ASSERT_NE(menu(), nullptr);
    // Compared before messages are pumped: the first menu is not yet deleted, so the new one
    // cannot have reused its address.
    EXPECT_NE(menu(), first);
    EXPECT_TRUE(editor().isMenuOpen()) << "the menu the callback opened";
    pumpMessages(50);
    // Takes the focus away from the menu; Escape must still reach it.
    editor().grabKeyboardFocus(); // as a window system's focus event may do
    key(juce::KeyPress::escapeKey);
    run(600);
    EXPECT_EQ(log, (std::vector<std::string> { "first 1", "pick 0" }));
}

namespace {

// Counts the change gestures of one parameter.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    int begins = 0, ends = 0;
    void parameterValueChanged(int, float) override {}
    void parameterGestureChanged(int, bool starting) override { ++(starting ? begins : ends); }
};

} // namespace

TEST_F(MenuWindow, AControlsGestureEndsHoweverTheMenuGoesMidDrag)
{
    struct Case
    {
        const char* name;
        std::function<void(MenuWindow&)> end;
    };
    const std::vector<Case> cases {
        { "a resize", [](MenuWindow& t) { t.editor().setSize(1140, vantle::editorHeightForWidth(1140)); } },
        { "a second menu", [](MenuWindow& t) { t.openMenu(); } },
        { "the id vanished", [](MenuWindow& t) {
             // With an empty map id 9 loses its controls in mid-drag, and the next drag move lets
             // the menu find that out.
             t.menu()->setItemControls(std::map<int, vantle::MenuItemControls> {}, std::function<juce::PopupMenu()> {});
             t.mouse(t.rowCentre(0) + juce::Point<float>(40.0f, 0.0f), juce::ModifierKeys::leftButtonModifier);
         } },
        { "the editor closing", [](MenuWindow& t) { t.rig.close(); } },
    };
    for (const Case& c : cases)
    {
        if (!rig.isOpen())
        {
            rig.open();
            // The old peer went with the closed window, so SetUp has to fetch the new one.
            SetUp();
        }
        juce::RangedAudioParameter* drive = editor().findHostParameter("drive");
        ASSERT_NE(drive, nullptr);
        GestureCounter counter;
        drive->addListener(&counter);

        juce::PopupMenu items;
        items.addItem(9, "DRIVE LEVEL");
        int picks = 0;
        editor().showMenu(items, juce::Rectangle<int>(1, 1).withPosition(editor().localPointToGlobal(at(40.0f, 60.0f)).roundToInt()),
                          [&picks](int) { ++picks; });
        vantle::MenuItemControls controls;
        controls.value = [drive] { return static_cast<double>(drive->getValue()); };
        controls.text = [drive] { return drive->getCurrentValueAsText().toUpperCase().toStdString(); };
        controls.set = [drive](double v) { drive->setValueNotifyingHost(static_cast<float>(v)); };
        controls.gesture = [drive](bool on) { on ? drive->beginChangeGesture() : drive->endChangeGesture(); };
        // Binds the controls to id 9, the only row, which the drag below takes hold of.
        menu()->setItemControls({ { 9, controls } }, std::function<juce::PopupMenu()> {});

        const juce::Point<float> onRow = rowCentre(0);
        mouse(onRow);
        mouse(onRow, juce::ModifierKeys::leftButtonModifier);
        mouse(onRow + juce::Point<float>(20.0f, 0.0f), juce::ModifierKeys::leftButtonModifier);
        ASSERT_EQ(counter.begins, 1) << c.name;
        ASSERT_EQ(counter.ends, 0) << c.name;
        // The end of the gesture is checked straight after this, with no timer step or message
        // pump between, so it has to come synchronously.
        c.end(*this);
        EXPECT_EQ(counter.ends, 1) << c.name;
        // A menu that goes away reports once; the one whose id vanished stays open and has
        // reported nothing. The std::string makes this compare text, not pointers.
        EXPECT_EQ(picks, c.name == std::string("the id vanished") ? 0 : 1) << c.name;
        // Clears a menu that is still up, such as the second one, before the next case; a closed
        // rig has no editor to ask.
        if (rig.isOpen())
            vantle::dismissMachineMenu(menu());
        // The counter lives for one pass of the loop, so it must be unregistered here; the
        // parameter is still used after the editor has closed.
        drive->removeListener(&counter);
        pumpMessages(30);
    }
}
