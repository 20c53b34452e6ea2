// The screen's mouse routing through built events: chrome and header items, the mission arrows,
// presses, drags and releases on the field, the right-click's nearest target with the hit-box
// history, the open page's pointer, hover codes and cursors, and the wheel over the type box,
// the field and elsewhere. The screen is zoomed at one pixel per dot, so that every event lies
// exactly on the dot it is built for.
#include "ScreenTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

using screentest::mouseEventAtDot;
using screentest::RecordingScreenOwner;
using vantle::MachineScreen;
using Calls = std::vector<std::string>;

namespace {

// Built mouse events go straight into the screen's handlers, and a recording owner, its scene and
// this parent note what comes out. The fixture maps pixels to dots and fixes the clock. A test
// sets the code or page the owner reports, sends an event and compares the recorded calls as
// ordered strings, so the order of calls is checked as well as their content. This parent counts
// the wheel events the screen passes on; calls pile up in the owner until a test clears them.
struct WheelParent : juce::Component
{
    int wheels = 0;
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++wheels; }
};

const juce::ModifierKeys kLeft { juce::ModifierKeys::leftButtonModifier };
const juce::ModifierKeys kRight { juce::ModifierKeys::rightButtonModifier };
const juce::ModifierKeys kMiddle { juce::ModifierKeys::middleButtonModifier };

class MachineScreenMouse : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The screen is built on the owner by reference, then sized, and its images are rebuilt
        // last. Without the rebuild there is no pixel-to-dot mapping, and moves, presses and drags
        // are dropped, as the last test shows.
        screen = std::make_unique<MachineScreen>(owner);
        parent.addAndMakeVisible(*screen);
        parent.setSize(264, 190);
        screen->setSize(264, 190); // zoomed: dot pitch 1, dot x = pixel x − 4, dot y = pixel y − 3
        owner.zoomed = true;
        screen->rebuildImages(1.0f);
        screen->secondsClock = screentest::fakeClock;
        // The fake time is shared by the tests and not part of the fixture, so it is set again
        // here; otherwise a test would start at the time the one before it left behind.
        screentest::fakeSeconds = 100.0;
    }
    // The parent refers to the screen without owning it, since the unique_ptr deletes it, so the
    // two are separated while both still exist.
    void TearDown() override { parent.removeAllChildren(); }

    void press(double x, double y, juce::ModifierKeys mods = kLeft) { screen->mouseDown(mouseEventAtDot(*screen, x, y, mods)); }
    // The delta goes in as the vertical turn, with the horizontal one zero. Reversal is passed as
    // a flag and the sign left alone, so the screen itself has to turn 0.5 into -0.5.
    void wheel(double x, double y, double delta, bool reversed = false, juce::ModifierKeys mods = {})
    {
        screen->mouseWheelMove(mouseEventAtDot(*screen, x, y, mods), { 0.0f, static_cast<float>(delta), reversed, false, false });
    }

    // Members are destroyed in reverse order, so the screen goes before the owner it refers to.
    // Keep it declared last.
    RecordingScreenOwner owner;
    WheelParent parent;
    std::unique_ptr<MachineScreen> screen;
};

} // namespace

// The other tests compare coordinates exactly, so the mapping must be exact in both directions:
// dot (100, 90) lies at pixel (100 + 4, 90 + 3) = (104, 93) and comes back without rounding.
TEST_F(MachineScreenMouse, EventsLieOnTheirDots)
{
    EXPECT_EQ(screen->dotToScreen(100.0, 90.0), juce::Point<float>(104.0f, 93.0f));
    double x = 0.0, y = 0.0;
    ASSERT_TRUE(screen->screenToDot({ 104.0f, 93.0f }, x, y));
    EXPECT_EQ(x, 100.0);
    EXPECT_EQ(y, 90.0);
}

// A press sets the scene's clock before anything else, even when a chrome item then takes it. The
// item comes from the code the owner reports, not from the position, so one point serves for all
// the cases.
TEST_F(MachineScreenMouse, ChromeItemsActOnAPressWithoutTheRightButton)
{
    struct Case { int chrome; juce::ModifierKeys mods; Calls owner, scene; };
    const Case cases[] {
        { 1, kLeft, { "openScreenPage 3" }, { "setClock 9.5" } },
        { 2, kLeft, {}, { "setClock 9.5", "toggleMotionPause" } },
        { 3, kLeft, { "setPressedChrome 3", "undo" }, { "setClock 9.5" } },
        { 4, kMiddle, { "setPressedChrome 4", "redo" }, { "setClock 9.5" } },
        { 3, kRight, {}, { "setClock 9.5", "contextClick 230 175", "openSelectionMenu" } }, // to the scene
    };
    for (const Case& c : cases)
    {
        owner.calls.clear();
        owner.scene.calls.clear();
        owner.chromeCode = c.chrome;
        // Read before the press, so that the 180 ms for which an item stays pressed cannot end
        // before this time plus 180. The extra second in the upper bound allows for a slow
        // machine.
        const double before = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
        press(230.0, 175.0, c.mods);
        EXPECT_EQ(owner.calls, c.owner) << "chrome " << c.chrome;
        EXPECT_EQ(owner.scene.calls, c.scene) << "chrome " << c.chrome;
        // Undo and redo are the items that show as pressed. The right-button case on code 3 is
        // left out because that press goes to the scene and sets no new end time.
        if (c.chrome >= 3 && !c.mods.isRightButtonDown())
        {
            EXPECT_GE(owner.pressedUntilMs, before + 180.0);
            EXPECT_LT(owner.pressedUntilMs, before + 180.0 + 1000.0);
        }
    }
    EXPECT_EQ(owner.focusTaken, 5) << "every press takes the keyboard focus";
    // The pointer position follows a press even when a chrome item takes it.
    EXPECT_EQ(screen->pointerX, 230.0);
    EXPECT_EQ(screen->pointerY, 175.0);
}

// Codes 8 and 9 step the type back and forward, and the scene items count from 16, so 18 is item
// 2. Codes 4, 7, 10 and 15 do nothing in the header, and a press on them is treated like one on
// the field: a right press becomes a context click, another button a mouseDown.
TEST_F(MachineScreenMouse, HeaderItemsActForEitherButtonAndTheRestGoesToTheScene)
{
    struct Case { int header; juce::ModifierKeys mods; Calls owner, scene; };
    const Case cases[] {
        { 2, kLeft, { "openScreenPage 2" }, {} },
        { 5, kLeft, { "openScreenPage 1" }, {} },
        { 8, kRight, { "stepType -1" }, {} },
        { 9, kLeft, { "stepType 1" }, {} },
        { 16, kLeft, {}, { "sceneItemClicked 0" } },
        { 18, kRight, {}, { "sceneItemClicked 2" } },
        { 0, kLeft, {}, { "mouseDown 100 90" } },
        { 0, kMiddle, {}, { "mouseDown 100 90 middle" } },
        { 4, kLeft, {}, { "mouseDown 100 90" } },
        { 7, kLeft, {}, { "mouseDown 100 90" } },
        { 10, kLeft, {}, { "mouseDown 100 90" } },
        { 15, kRight, {}, { "contextClick 100 90", "openSelectionMenu" } },
    };
    for (const Case& c : cases)
    {
        owner.calls.clear();
        owner.scene.calls = {};
        owner.headerCode = c.header;
        press(100.0, 90.0, c.mods);
        // The clock call comes first in each case, including those the header handles, so it is
        // added here and not repeated in the table.
        Calls scene { "setClock 9.5" };
        scene.insert(scene.end(), c.scene.begin(), c.scene.end());
        EXPECT_EQ(owner.calls, c.owner) << "header " << c.header;
        EXPECT_EQ(owner.scene.calls, scene) << "header " << c.header;
    }

    // Without a scene, presses on the field are dropped and the header still works.
    owner.hasScene = false;
    owner.calls.clear();
    owner.headerCode = 0;
    press(100.0, 90.0);
    owner.headerCode = 9;
    press(100.0, 90.0);
    EXPECT_EQ(owner.calls, Calls { "stepType 1" });
}

// Header code 1 goes back and 3 goes forward, modulo the number of missions: from 0 of 3, back
// gives 2. Having no current mission (-1) needs its own rule for going back, because -1 - 1 = -2
// would wrap to 1 and not to the last mission, 2. Going forward needs none: -1 + 1 = 0. The stale
// index 7 gives (7 + 1) mod 3 = 2.
TEST_F(MachineScreenMouse, MissionArrowsWrapAroundTheListedMissions)
{
    struct Case { int missions, current, header; int opened; }; // opened −1: nothing
    const Case cases[] {
        { 3, 1, 1, 0 }, { 3, 0, 1, 2 }, { 3, 2, 3, 0 }, { 3, 0, 3, 1 },
        { 3, -1, 1, 2 }, { 3, -1, 3, 0 },   // no current mission: the last, or the first
        { 1, 0, 1, 0 }, { 1, 0, 3, 0 },
        { 3, 7, 3, 2 },                     // a stale index still lands in the list
        { 0, -1, 1, -1 }, { 0, 0, 3, -1 },  // nothing listed: nothing happens
    };
    for (const Case& c : cases)
    {
        owner.calls.clear();
        owner.host.setBuiltInMissions(c.missions);
        owner.host.currentMission = c.current;
        owner.headerCode = c.header;
        // The back arrow is pressed with the left button and the forward arrow with the right, so
        // both buttons are covered.
        press(30.0, 8.0, c.header == 1 ? kLeft : kRight);
        EXPECT_EQ(owner.calls, c.opened < 0 ? Calls {} : Calls { "openMissionAt " + std::to_string(c.opened) })
            << c.missions << " missions, current " << c.current << ", header " << c.header;
    }
    // One listing per press over the eleven cases, including those where the list is empty.
    EXPECT_EQ(owner.host.listMissionsCalls, 11);
}

// A box's distance is measured in its own half sizes, and it counts up to 1.5. With a half width
// of 4, a centre at 106 is 6 / 4 = 1.5 away and is taken, while 106.4 gives 1.6 and is not. If no
// target is near enough, or its menu does not open, the selection menu opens.
TEST_F(MachineScreenMouse, RightClickOpensTheMenuOfTheNearestTargetNowOrAMomentAgo)
{
    using Box = vantle::TargetHitBox;
    using Sample = vantle::TargetHitSample;
    // The click is at (100, 90); the editor clock reads 10, so the past box is the one of 9.88 s
    // or before.
    struct Case
    {
        const char* name;
        std::vector<Box> boxes;
        // Past boxes by target, each list running from oldest to newest. In the case of the target
        // that moved away, the limit is 10 - 0.12 = 9.88, so the sample of 9.85 is used: its box
        // at 101 is 0.25 away, while those at 200 and 120 are far out of reach. History counts
        // only for targets that also have a current box.
        vantle::TargetHitHistory history;
        Calls expected; // after setClock and contextClick
    };
    const Case cases[] {
        { "inside a box", { { 0, 103, 90, 4, 4 } }, {}, { "openMenuForTarget 0" } },
        { "at 1.5 half sizes", { { 0, 106, 90, 4, 4 } }, {}, { "openMenuForTarget 0" } },
        { "beyond 1.5", { { 0, 106.4, 90, 4, 4 } }, {}, { "openSelectionMenu" } },
        { "half sizes below 1 count as 1", { { 0, 101.4, 90, 0, 0.5 } }, {}, { "openMenuForTarget 0" } },
        { "the nearer of two", { { 0, 104, 90, 4, 4 }, { 2, 98, 91, 4, 4 } }, {}, { "openMenuForTarget 2" } },
        { "a tie goes to the later box", { { 2, 96, 90, 4, 4 }, { 0, 104, 90, 4, 4 } }, {}, { "openMenuForTarget 0" } },
        { "moved away: its box of 0.12 s ago",
          { { 1, 130, 90, 4, 4 } },
          { { 1, { Sample { 9.5, { 1, 200, 90, 4, 4 } }, Sample { 9.85, { 1, 101, 90, 4, 4 } }, Sample { 9.95, { 1, 120, 90, 4, 4 } } } } },
          { "openMenuForTarget 1" } },
        { "only newer samples: the oldest one",
          { { 1, 130, 90, 4, 4 } },
          { { 1, { Sample { 9.9, { 1, 102, 90, 4, 4 } }, Sample { 9.95, { 1, 120, 90, 4, 4 } } } } },
          { "openMenuForTarget 1" } },
        { "the past box of another target does not count",
          { { 1, 130, 90, 4, 4 } },
          { { 3, { Sample { 9.5, { 3, 100, 90, 4, 4 } } } } },
          { "openSelectionMenu" } },
        { "a menu that does not open", { { 3, 100, 90, 4, 4 } }, {}, { "openMenuForTarget 3", "openSelectionMenu" } },
        { "no targets", {}, {}, { "openSelectionMenu" } },
    };
    // Target 3 is left out so that its menu refuses to open, which leads to the selection menu.
    owner.scene.targetsWithMenu = { 0, 1, 2 };
    for (const Case& c : cases)
    {
        owner.scene.calls.clear();
        owner.scene.hitBoxes = c.boxes;
        owner.history = c.history;
        press(100.0, 90.0, kRight);
        Calls expected { "setClock 9.5", "contextClick 100 90" };
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(owner.scene.calls, expected) << c.name;
    }

    owner.scene.calls.clear();
    owner.scene.contextClickTaken = true; // the scene found something itself
    // This box lies right under the click and would open target 0's menu, so the absence of any
    // menu call shows that the scene's own answer ends the search.
    owner.scene.hitBoxes = { { 0, 100, 90, 4, 4 } };
    press(100.0, 90.0, kRight);
    EXPECT_EQ(owner.scene.calls, (Calls { "setClock 9.5", "contextClick 100 90" }));
}

// The page is asked before the header, the chrome and the field. Codes 5 and 1 are set so that an
// event slipping past the page would show up as another call.
TEST_F(MachineScreenMouse, AnOpenPageTakesThePointer)
{
    owner.pageId = 2;
    owner.headerCode = 5;
    owner.chromeCode = 1;
    screen->mouseMove(mouseEventAtDot(*screen, 100.0, 90.0));
    EXPECT_FALSE(screen->pointerOverField);
    EXPECT_TRUE(screen->getMouseCursor() == juce::MouseCursor::PointingHandCursor);
    press(100.0, 90.0); // the gear while MISSION SELECT is open: that page's own handling
    screen->mouseDrag(mouseEventAtDot(*screen, 100.0, 95.0));
    screen->mouseUp(mouseEventAtDot(*screen, 100.0, 95.0));
    // Header code 5 would otherwise make this a turn over the type box; the open page takes it
    // first, and also keeps it from the parent.
    wheel(100.0, 95.0, 0.5);
    wheel(100.0, 95.0, 0.5, true);
    EXPECT_EQ(owner.calls, (Calls { "hoverPageRow 90", "pagePointerDown 100 90", "pagePointerDrag 95", "pagePointerUp",
                                    "pageWheel 0.5 95", "pageWheel -0.5 95" }));
    // The whole sequence sets the clock once and passes no mouse call to the scene.
    EXPECT_EQ(owner.scene.calls, Calls { "setClock 9.5" });
    EXPECT_EQ(parent.wheels, 0);

    // The gear closes SETUP, unless pressed with the right button.
    owner.calls.clear();
    // The chrome code is still 1, the item that opens page 3, so a left press on it now closes
    // that page. The right press falls through to the page as an ordinary pointer press.
    owner.pageId = 3;
    press(240.0, 8.0);
    press(240.0, 8.0, kRight);
    EXPECT_EQ(owner.calls, (Calls { "closeScreenPage", "pagePointerDown 240 8" }));
}

// Chrome wins over the header: with codes 3 and 5 together, only the chrome hover is set. Either
// code also takes the point off the field, though (100, 90) alone is on it. Dots (244, 166) and
// (100, 167) test the field's edge from both sides.
TEST_F(MachineScreenMouse, MovingSetsTheHoverCodesThePointerAndTheCursor)
{
    struct Case { int chrome, header; double x, y; bool field; int hoverHeader, hoverChrome; juce::MouseCursor::StandardCursorType cursor; };
    const Case cases[] {
        { 0, 0, 100, 90, true, 0, 0, juce::MouseCursor::NoCursor },
        { 0, 0, 244, 166, true, 0, 0, juce::MouseCursor::NoCursor },
        { 0, 0, 5, 90, false, 0, 0, juce::MouseCursor::NormalCursor },
        { 0, 0, 100, 167, false, 0, 0, juce::MouseCursor::NormalCursor },
        { 0, 5, 100, 90, false, 5, 0, juce::MouseCursor::PointingHandCursor },
        { 3, 5, 100, 90, false, 0, 3, juce::MouseCursor::PointingHandCursor },
        { 1, 0, 100, 90, false, 0, 1, juce::MouseCursor::PointingHandCursor },
    };
    for (const Case& c : cases)
    {
        owner.chromeCode = c.chrome;
        owner.headerCode = c.header;
        screen->mouseMove(mouseEventAtDot(*screen, c.x, c.y));
        const auto where = ::testing::Message() << "chrome " << c.chrome << ", header " << c.header << " at " << c.x << ", " << c.y;
        EXPECT_EQ(screen->pointerOverField, c.field) << where;
        EXPECT_EQ(screen->hoverHeaderCode, c.hoverHeader) << where;
        EXPECT_EQ(screen->hoverChromeCode, c.hoverChrome) << where;
        EXPECT_EQ(screen->pointerX, c.x) << where;
        EXPECT_EQ(screen->pointerY, c.y) << where;
        EXPECT_TRUE(screen->getMouseCursor() == c.cursor) << where;
    }

    // Hovering an item first gives the exit something to clear.
    owner.chromeCode = 3;
    screen->mouseMove(mouseEventAtDot(*screen, 100.0, 90.0));
    screen->mouseExit(mouseEventAtDot(*screen, 300.0, 90.0));
    EXPECT_EQ(screen->hoverChromeCode + screen->hoverHeaderCode, 0);
    EXPECT_FALSE(screen->pointerOverField);
    // The calls are never cleared in this test, so this covers all its moves and the exit:
    // hovering does not even set the scene's clock.
    EXPECT_TRUE(owner.calls.empty() && owner.scene.calls.empty()) << "hovering acts on nothing";
}

// A drag that leaves the field still reaches the scene, so a gesture can go on outside it; only
// the over-field flag drops.
TEST_F(MachineScreenMouse, DragsAndReleasesGoToTheSceneWithTheEventTime)
{
    screen->mouseDrag(mouseEventAtDot(*screen, 100.0, 90.0));
    EXPECT_TRUE(screen->pointerOverField);
    screen->mouseDrag(mouseEventAtDot(*screen, 5.0, 90.0));
    EXPECT_FALSE(screen->pointerOverField);
    EXPECT_EQ(screen->pointerX, 5.0);
    // Changed between the drag and the release to show that the time is read anew for each event
    // and not kept from the start of the gesture.
    owner.eventSeconds = 9.75;
    screen->mouseUp(mouseEventAtDot(*screen, 5.0, 90.0));
    EXPECT_EQ(owner.scene.calls, (Calls { "setClock 9.5", "mouseDrag 100 90", "setClock 9.5", "mouseDrag 5 90",
                                          "setClock 9.75", "mouseUp" }));
}

// Turns add up until the sum reaches 0.1 either way; a step then clears it. Within 90 ms of a step
// the sum still grows but is held to 0.3, and a later event can release it even with no turn of
// its own. The hold matters at 100.625: 0.3 - 0.35 = -0.05 stays below a step, where an unlimited
// 1.0 - 0.35 = 0.65 would have stepped. A long enough pause drops what was left over.
TEST_F(MachineScreenMouse, TheWheelOverTheTypeBoxStepsOnceEnoughHasTurnedAtMostEvery90ms)
{
    struct Event { double t, delta; bool reversed; int header; int step; }; // step 0: none
    // The times are multiples of 1/64 s, which a double holds exactly, so the gaps are free of
    // rounding. Codes 5, 8 and 9 share one sum.
    const Event events[] {
        { 100.0, 0.05, false, 5, 0 },
        { 100.015625, 0.05, false, 5, -1 },     // 0.1 turned: wheel up steps back
        { 100.0625, 0.2, false, 8, 0 },         // 47 ms after the step: too soon
        { 100.09375, 0.0, false, 9, 0 },        // 78 ms: still too soon, though 0.2 has turned
        { 100.125, 0.0, false, 9, -1 },         // 109 ms: the 0.2 steps
        { 100.25, 0.05, true, 5, 0 },           // reversed: −0.05
        { 100.265625, 0.05, true, 5, 1 },       // −0.1: wheel down steps forward
        { 100.5, 1.0, false, 5, -1 },           // held to 0.3, stepped
        { 100.5625, 1.0, false, 5, 0 },         // 0.3 again, 62 ms after the step...
        { 100.625, -0.35, false, 5, 0 },        // ...held at 0.3, so −0.35 leaves −0.05
        { 101.25, 0.08, false, 5, 0 },          // 0.625 s after the last event: the sum restarts
        { 101.75, 0.07, false, 5, 0 },          // and again: 0.07, not 0.1
        { 101.765625, 0.05, false, 5, -1 },     // 0.12
        { 101.78125, 0.1, false, 5, 0 },        // 16 ms after the step
    };
    for (const Event& e : events)
    {
        owner.calls.clear();
        owner.headerCode = e.header;
        screentest::fakeSeconds = e.t;
        wheel(200.0, 8.0, e.delta, e.reversed);
        EXPECT_EQ(owner.calls, e.step == 0 ? Calls {} : Calls { "stepType " + std::to_string(e.step) }) << "at " << e.t;
    }
    EXPECT_TRUE(owner.scene.calls.empty());
    EXPECT_EQ(parent.wheels, 0) << "the type box keeps the wheel";
}

TEST_F(MachineScreenMouse, TheWheelOnTheFieldHoldsItsGestureElseGoesToTheParent)
{
    screentest::fakeSeconds = 200.0;
    wheel(100.0, 90.0, 0.25, false, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ(owner.scene.calls, Calls { "mouseWheelMove 100 90 0.25 fine" });
    // A turn the scene takes holds the gesture for 0.4 s from the clock's time: 200 + 0.4.
    EXPECT_DOUBLE_EQ(screen->wheelHoldUntil, 200.4);
    EXPECT_TRUE(screen->pointerOverField);
    EXPECT_EQ(parent.wheels, 0);

    owner.scene.calls.clear();
    screentest::fakeSeconds = 201.0;
    wheel(100.0, 90.0, 0.0); // no movement: not offered to the scene
    owner.scene.wheelTaken = false;
    wheel(110.0, 95.0, 0.25, true); // the scene declines
    wheel(5.0, 90.0, 0.25);         // off the field
    EXPECT_EQ(owner.scene.calls, Calls { "mouseWheelMove 110 95 -0.25" });
    // One each for the turn without movement, the one the scene declined and the one off the
    // field. None of them extends the hold, which stays at 200.4 although the clock reads 201.
    EXPECT_EQ(parent.wheels, 3);
    EXPECT_DOUBLE_EQ(screen->wheelHoldUntil, 200.4);
    EXPECT_EQ(screen->pointerX, 110.0) << "the pointer follows the wheel on the field only";
}

TEST_F(MachineScreenMouse, BeforeTheFirstRebuildOnlyReleasesAndExitsGetThrough)
{
    RecordingScreenOwner fresh;
    WheelParent box;
    MachineScreen unready(fresh);
    box.addAndMakeVisible(unready);
    unready.setSize(264, 190);
    // A live header item, so that a move or press getting through would set a hover code or open a
    // page.
    fresh.headerCode = 5;
    // Built from a pixel position, since this screen has a size but no dot mapping yet.
    const juce::MouseEvent e = screentest::mouseEventAt(unready, { 100.0f, 90.0f });
    unready.mouseMove(e);
    unready.mouseDown(e);
    unready.mouseDrag(e);
    unready.mouseWheelMove(e, { 0.0f, 0.5f, false, false, false });
    EXPECT_EQ(unready.hoverHeaderCode, 0);
    EXPECT_TRUE(fresh.calls.empty());
    EXPECT_TRUE(fresh.scene.calls.empty());
    EXPECT_EQ(box.wheels, 1) << "an unmapped wheel goes on to the parent";
    // The release must get through even here, so that the scene can end a gesture whatever the
    // state of the mapping; its call carries no position.
    unready.mouseUp(e); // a release needs no dot
    EXPECT_EQ(fresh.scene.calls, (Calls { "setClock 9.5", "mouseUp" }));
    box.removeAllChildren();
}
