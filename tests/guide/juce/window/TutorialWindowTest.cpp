// The tour as a new user meets it: the editor on a host without a demo script, in a real window on
// the fixture's display, driven by the real X pointer (xdotool). Each of the nine steps lets the
// pointer through to its lit anchor (the screen tracks it on a screen anchor; the face, not the
// tour, is under it on a face anchor), keeps clicks elsewhere from the machine, and goes on with
// NEXT; SKIP closes the tour.
#include "guide/juce/TutorialMode.h"

#include "support/TourRig.h"

#include <gtest/gtest.h>

#include <cstdio>

using editortest::pumpMessages;

namespace {

class TutorialWindow : public ::testing::Test, protected editortest::TourRig
{
protected:
    void SetUp() override
    {
        ASSERT_NE(rig.showInWindow(), nullptr);
        pumpMessages(300);
        ASSERT_TRUE(rig.editor().isShowing());
        rig.tick(); // the first run opens the tour
        rig.tick();
        ASSERT_TRUE(tour().active);
    }

    /// Runs xdotool's actions beside the message loop, which handles the pointer as it moves.
    void pointer(const juce::String& actions)
    {
        std::FILE* xdotool = popen(("xdotool " + actions).toRawUTF8(), "r");
        ASSERT_NE(xdotool, nullptr);
        pumpMessages(350);
        ASSERT_EQ(pclose(xdotool), 0);
        pumpMessages(50);
    }
    juce::String at(juce::Point<float> editorPoint)
    {
        const juce::Point<int> p = rig.editor().localPointToGlobal(editorPoint).roundToInt();
        return "mousemove " + juce::String(p.x) + " " + juce::String(p.y) + " sleep 0.15 ";
    }
    void moveTo(juce::Point<float> p) { pointer(at(p)); }
    void clickAt(juce::Point<float> p) { pointer(at(p) + "click 1 sleep 0.1"); }

    juce::Point<float> atDot(double x, double y)
    {
        vantle::MachineScreen& s = rig.editor().screen;
        return s.getPosition().toFloat() + s.dotToScreen(x, y);
    }
    juce::Point<float> atFace(double x, double y)
    {
        const double s = rig.editor().getWidth() / 870.0;
        return { static_cast<float>((x - 15.0) * s), static_cast<float>((y - 10.0) * s) };
    }
    juce::Point<float> button(int i)
    {
        const vantle::CaptionRect r = tour().buttonRect(i);
        return atDot(r.x + r.width / 2, r.y + r.height / 2);
    }
    /// A dot well inside a screen anchor and clear of the caption.
    bool freeDot(const vantle::AnchorRect& a, double& x, double& y)
    {
        const vantle::CaptionBox& c = tour().caption;
        for (double fy = 0.5; fy > 0.05; fy -= 0.1)
            for (double py : { a.y + a.h * fy, a.y + a.h * (1 - fy) })
            {
                x = a.x + a.w / 2;
                y = py;
                if (y < (c.y - 4) / 2 || y > (c.y + c.height() + 4) / 2)
                    return true;
            }
        return false;
    }
    juce::Component* underPointer()
    {
        return juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
    }
};

} // namespace

TEST_F(TutorialWindow, ANewUserWalksTheNineStepsOnTheLitAnchorsWithNext)
{
    vantle::MachineEditor& e = rig.editor();
    vantle::TutorialMode& t = tour();
    const float followBefore = e.parameterValue("follow");
    for (int step = 0; step < 9; ++step)
    {
        SCOPED_TRACE("step " + std::to_string(step + 1));
        ASSERT_EQ(t.currentStep, step);
        rig.tick();
        const std::vector<vantle::AnchorRect> anchors = t.stepAnchorRects();
        ASSERT_EQ(anchors.size(), 1u);
        const vantle::AnchorRect& a = anchors[0];
        if (a.space == 0)
        {
            // Through the hole in the dimming the screen has the pointer.
            double x = 0, y = 0;
            ASSERT_TRUE(freeDot(a, x, y));
            moveTo(atDot(x, y));
            EXPECT_EQ(underPointer(), &e.screen);
            EXPECT_NEAR(e.screen.pointerX, x, 1.0);
            EXPECT_NEAR(e.screen.pointerY, y, 1.0);
            // A click on the dimmed face does nothing but finish the typing.
            clickAt(atFace(120, 520));
        }
        else
        {
            moveTo(atFace(a.x + a.w / 2, a.y + a.h / 2));
            EXPECT_EQ(underPointer(), &e);
            // A click on the dimmed screen neither reaches it nor moves its pointer.
            const double px = e.screen.pointerX;
            clickAt(atDot(30, 100));
            EXPECT_EQ(underPointer(), t.layer());
            EXPECT_DOUBLE_EQ(e.screen.pointerX, px);
        }
        EXPECT_EQ(t.currentStep, step);
        EXPECT_TRUE(t.isStepReady());
        rig.tick();
        clickAt(button(1)); // NEXT
    }
    EXPECT_FALSE(t.active);
    EXPECT_FALSE(t.layer()->isVisible());
    EXPECT_FLOAT_EQ(e.parameterValue("follow"), followBefore);
    // With the tour closed the field gets the pointer again.
    moveTo(atDot(128, 120));
    EXPECT_EQ(underPointer(), &e.screen);
}

TEST_F(TutorialWindow, SkipClosesTheTourFromAnyStep)
{
    tour().goToStep(3);
    rig.tick();
    clickAt(button(2));
    EXPECT_FALSE(tour().active);
    EXPECT_FALSE(tour().layer()->isVisible());
    moveTo(atDot(30, 100));
    EXPECT_EQ(underPointer(), &rig.editor().screen);
}
