// Field gestures through the real window: mouse events injected at the editor's peer at dot
// positions (through the screen's curved-picture mapping), with the window system's own click
// counting and the rig's clock, reach the scene and become target parameters.
#include "field/juce/DriveScene.h"

#include "support/EditorRig.h"
#include "field/juce/window/FieldWindowFixture.h"

#include <gtest/gtest.h>

using editortest::EditorRig;
using editortest::pumpMessages;
using editortest::TestClock;

namespace {

class FieldWindow : public FieldWindowFixture
{
protected:
    // One event at the peer after `seconds` on the rig's clock; button down when `pressed`.
    void at(double seconds, double x, double y, bool pressed, juce::ModifierKeys extra = {})
    {
        TestClock::advance(seconds);
        const juce::ModifierKeys mods = pressed ? extra.withFlags(juce::ModifierKeys::leftButtonModifier) : extra;
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, pixel(x, y), mods,
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               TestClock::wallMs);
    }
    void click(double x, double y, double hold = 0.05)
    {
        at(0.05, x, y, true);
        at(hold, x, y, false);
    }
    float plain(const char* id) { return processortest::plainOf(*rig.processor, id); }
};

} // namespace

TEST_F(FieldWindow, DoubleClickOnEmptyFieldDropsWhereThePointerIs)
{
    struct Case { double x, y, hz, db, hzTolerance; };
    const Case cases[] = {
        { 128.0, 160.0, 632.46, 4.0, 10.0 },   { 128.0, 22.5, 632.46, 30.0, 10.0 },
        { 12.4, 100.0, 40.0, 14.118, 0.01 },    { 243.6, 100.0, 12000.0, 14.118, 0.5 },
        { 128.0, 100.0, 632.46, 14.118, 10.0 },
    };
    for (const Case& c : cases)
    {
        click(c.x, c.y);
        click(c.x, c.y); // the window system counts the second press as a double click
        EXPECT_NEAR(plain("z1_focus"), c.hz, c.hzTolerance) << c.x << ", " << c.y;
        EXPECT_NEAR(plain("z1_db"), c.db, 0.3) << c.x << ", " << c.y;
        EXPECT_EQ(plain("z1_width"), 1.5f);
        EXPECT_EQ(plain("z1_on"), 1.0f);
        // Cleared for the next case, far enough in time that the clicks do not chain.
        processortest::setPlain(*rig.processor, "z1_db", 0.0f);
        scene->model().target[0].gainDb = 0.0;
        at(1.0, 200.0, 150.0, false);
    }
}

TEST_F(FieldWindow, ThreeQuickClicksDropThenGrabWithoutDeletingOrFlipping)
{
    click(128.0, 100.0);
    click(128.0, 100.0);
    click(128.0, 100.0);
    EXPECT_GT(plain("z1_db"), 10.0f) << "present and still attack";
    EXPECT_EQ(plain("z2_db"), 0.0f);

    // Later, a quick still click flips it to defend; a slow one does nothing.
    at(1.0, 200.0, 150.0, false);
    click(128.0, 100.0);
    EXPECT_LT(plain("z1_db"), -10.0f);
    EXPECT_EQ(rig.editor().screen.flashText, "DEFEND");
    at(1.0, 200.0, 150.0, false);
    click(128.0, 100.0, 0.3);
    EXPECT_LT(plain("z1_db"), -10.0f);
}

TEST_F(FieldWindow, DragMovesTheTargetAndHoldsItMeanwhile)
{
    click(128.0, 100.0);
    at(0.05, 128.0, 100.0, true);
    at(0.3, 128.0, 100.0, false);
    const float before = plain("z1_focus");
    at(1.0, 128.0, 100.0, true);
    at(0.05, 140.0, 95.0, true);
    at(0.05, 150.0, 90.0, true);
    EXPECT_TRUE(rig.processor->mainSet.heldTargets[0].load());
    at(0.5, 150.0, 90.0, false);
    EXPECT_FALSE(rig.processor->mainSet.heldTargets[0].load());
    EXPECT_NEAR(plain("z1_focus"), before * std::exp2(22.0 / 22.87827967046257), before * 0.03);
    EXPECT_NEAR(plain("z1_db"), 14.118f + 10.0f / 4.5333f, 0.3f);
}
