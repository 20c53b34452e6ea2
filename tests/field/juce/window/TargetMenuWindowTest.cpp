// The target menu through the real window, as a user meets it: a right-click injected at the
// editor's peer on a target opens its menu on the screen, the TYPE submenu opens under the
// pointer, a drag along RATE changes the rate shown, and a click on MOVE makes the target sweep.
#include "field/juce/DriveScene.h"

#include "field/TargetMenu.h"
#include "motion/TargetBox.h"
#include "support/EditorRig.h"
#include "field/juce/window/FieldWindowFixture.h"

#include <gtest/gtest.h>

using editortest::EditorRig;
using editortest::pumpMessages;
using editortest::TestClock;

namespace {

class TargetMenuWindow : public FieldWindowFixture
{
protected:
    void at(double x, double y, juce::ModifierKeys mods)
    {
        TestClock::advance(0.03);
        editortest::injectMouse(*peer, pixel(x, y), mods);
        pumpMessages(20);
    }
    void click(double x, double y, juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier)
    {
        at(x, y, {});
        at(x, y, button);
        at(x, y, {});
    }
    vantle::MachineMenu* menu() { return rig.editor().menu.getComponent(); }
    /// The dot at the middle of row id on page level (menu units are half dots).
    bool rowDot(int id, double& x, double& y, int level = 0)
    {
        if (menu() == nullptr || menu()->model.pages.size() <= static_cast<std::size_t>(level))
            return false;
        const vantle::MenuPage& page = menu()->model.pages[static_cast<std::size_t>(level)];
        for (const vantle::MenuRow& r : page.rows)
            if (r.itemId == id && r.kind == vantle::MenuEntry::item)
            {
                x = (page.x + page.w * 0.5) * 0.5;
                y = (r.y + r.height * 0.5 - page.scroll) * 0.5;
                return true;
            }
        return false;
    }
};

} // namespace

TEST_F(TargetMenuWindow, RightClickTypeRateAndMoveAsAUserDoesThem)
{
    scene->writeTargetParameter(0, "focus", 400.0);
    scene->writeTargetParameter(0, "db", 9.0);
    scene->model().target[0] = { 400.0, 1.5, 9.0, 0 };
    const rsface::TargetBox box = rsface::targetBox(0, 400.0, 1.5, 9.0);

    click(box.centreX, box.centreY, juce::ModifierKeys::rightButtonModifier);
    ASSERT_NE(menu(), nullptr);
    ASSERT_TRUE(rig.editor().isMenuOpen());
    EXPECT_EQ(scene->targetMenuTargets(), std::vector<int> { 0 });
    EXPECT_EQ(menu()->model.pages.at(0).rows.at(0).text, "TARGET 1: BODY");
    rig.tick();
    EXPECT_TRUE(rig.editor().isLayerShown(vantle::ScreenLayer::popupMenu));

    // Hovering TYPE opens its submenu beside it.
    const vantle::MenuPage& root = menu()->model.pages.at(0);
    const vantle::MenuRow& typeRow = root.rows.at(1);
    at((root.x + root.w * 0.5) * 0.5, (typeRow.y + typeRow.height * 0.5) * 0.5, {});
    for (int i = 0; i < 20 && menu()->model.pages.size() < 2; ++i)
        at((root.x + root.w * 0.5) * 0.5, (typeRow.y + typeRow.height * 0.5) * 0.5, {});
    ASSERT_GE(menu()->model.pages.size(), 2u);
    EXPECT_EQ(menu()->model.pages[1].rows.at(0).text, "MAIN");

    // A click on MOVE: the target sweeps.
    double x = 0.0, y = 0.0;
    ASSERT_TRUE(rowDot(rsface::menuid::cycleMove, x, y));
    click(x, y);
    EXPECT_EQ(rig.editor().screen.flashText, "MOVE: SWEEP");
    rig.runBlocks(4);
    EXPECT_EQ(rig.processor->mainSet.motion.outputs.move[0].load(), 1);

    // The menu brings RATE in; a drag along it changes the rate shown.
    for (int i = 0; i < 5; ++i)
    {
        rig.tick();
        pumpMessages(20);
    }
    ASSERT_TRUE(rowDot(rsface::menuid::rate, x, y));
    const double noteBefore = scene->readTargetParameter(0, "movenote");
    at(x, y, {});
    at(x, y, juce::ModifierKeys::leftButtonModifier);
    for (int k = 1; k <= 8; ++k)
        at(x + 3.0 * k, y, juce::ModifierKeys::leftButtonModifier);
    at(x + 24.0, y, {});
    EXPECT_NE(scene->readTargetParameter(0, "movenote"), noteBefore);
    EXPECT_EQ(scene->openGestureDepth(0, "movenote"), 0);
    EXPECT_TRUE(rig.editor().isMenuOpen());

    // A drag cut short by the menu going away still ends its gesture.
    ASSERT_TRUE(rowDot(rsface::menuid::rate, x, y));
    at(x, y, juce::ModifierKeys::leftButtonModifier);
    at(x - 6.0, y, juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ(scene->openGestureDepth(0, "movenote"), 1);
    vantle::dismissMachineMenu(menu());
    EXPECT_EQ(scene->openGestureDepth(0, "movenote"), 0);
    at(x - 6.0, y, {});
}

TEST_F(TargetMenuWindow, RightClickBesideATargetOpensItsMenuFartherOffTheSelections)
{
    for (int i : { 0, 1 })
    {
        const double hz = i == 0 ? 200.0 : 4000.0;
        scene->writeTargetParameter(i, "focus", hz);
        scene->writeTargetParameter(i, "db", 9.0);
        scene->model().target[static_cast<std::size_t>(i)] = { hz, 1.0, 9.0, 0 };
    }
    rig.tick(); // the hit boxes are recorded
    const rsface::TargetBox box = rsface::targetBox(0, 4000.0, 1.0, 9.0);
    const juce::ModifierKeys right = juce::ModifierKeys::rightButtonModifier;

    // Just outside the box (grown by 2 dots) of target 2: still its menu.
    click(box.centreX + box.halfWidth + 2.0 + 0.3 * (box.halfWidth + 2.0), box.centreY, right);
    ASSERT_TRUE(rig.editor().isMenuOpen());
    EXPECT_EQ(scene->targetMenuTargets(), std::vector<int> { 1 });
    vantle::dismissMachineMenu(menu());
    pumpMessages(30);

    // Far from both: the selection's menu, or none without a selection.
    const double farX = 128.0, farY = 160.0;
    click(farX, farY, right);
    EXPECT_FALSE(rig.editor().isMenuOpen());
    scene->setSelectionMask(0b11);
    click(farX, farY, right);
    ASSERT_TRUE(rig.editor().isMenuOpen());
    EXPECT_EQ(scene->targetMenuTargets(), (std::vector<int> { 0, 1 }));
    EXPECT_EQ(menu()->model.pages.at(0).rows.at(0).text, "2 TARGETS");
}
