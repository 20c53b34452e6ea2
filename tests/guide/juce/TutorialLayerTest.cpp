// The tour's layer on the real editor (the rig's processor behind a host without a demo script):
// which points of the window it takes and which reach the screen and the face, the caption's
// buttons and hover, the caption's typing and blink as drawn each frame, and the screen dimmed
// around the step's anchors in the real frame.
#include "guide/juce/TutorialMode.h"

#include "support/TourRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{

// The tour open on its first step, the editor shown as a host shows it (the component search then
// looks inside it).
struct LayerRig : editortest::TourRig
{
    LayerRig()
    {
        rig.editor().setVisible(true);
        rig.tick(); // the first run opens the tour
        rig.tick(); // and its first frame lays the caption out
    }
    vantle::MachineEditor& editor() { return rig.editor(); }

    /// The editor point that shows dot (x, y).
    juce::Point<float> atDot(double x, double y)
    {
        return editor().screen.getPosition().toFloat() + editor().screen.dotToScreen(x, y);
    }
    /// The editor point of face position (x, y).
    juce::Point<float> atFace(double x, double y)
    {
        const double s = editor().getWidth() / 870.0;
        return { static_cast<float>((x - 15.0) * s), static_cast<float>((y - 10.0) * s) };
    }
    /// The tour's layer is what a click at p reaches.
    bool taken(juce::Point<float> p) { return editor().getComponentAt(p) == tour().layer(); }
    /// The centre of caption button i, in the editor.
    juce::Point<float> button(int i)
    {
        const vantle::CaptionRect r = tour().buttonRect(i);
        return atDot(r.x + r.width / 2, r.y + r.height / 2);
    }
    void goTo(int step)
    {
        tour().goToStep(step);
        rig.tick();
    }
};

juce::MouseEvent mouseAt(juce::Component& c, juce::Point<float> p)
{
    const juce::Time now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f,
                            0.0f, 0.0f, 0.0f, &c, &c, now, p, now, 1, false);
}

TEST(TutorialLayer, ClicksReachTheMachineOnlyThroughTheLitAnchors)
{
    LayerRig t;
    ASSERT_TRUE(t.tour().active);
    ASSERT_EQ(t.tour().caption.lines.size(), 4u) << "the first frame drew step 1's caption";
    // Step 1 lights the field: its middle reaches the screen, the header and the face do not.
    EXPECT_FALSE(t.taken(t.atDot(128, 60)));
    EXPECT_EQ(t.editor().getComponentAt(t.atDot(128, 60)), &t.editor().screen);
    EXPECT_TRUE(t.taken(t.atDot(128, 8)));   // header
    EXPECT_TRUE(t.taken(t.atDot(2, 100)));    // left of the field
    EXPECT_TRUE(t.taken(t.atFace(800, 290))); // the follow button, dimmed
    // The caption over the field keeps its own clicks.
    const vantle::CaptionBox& c = t.tour().caption;
    EXPECT_TRUE(t.taken(t.atDot((c.x + c.width / 2) / 2, (c.y + 30) / 2)));

    // The FOLLOW step lights its button on the face, 7 face units around it; the field is dimmed.
    t.goTo(4);
    EXPECT_FALSE(t.taken(t.atFace(817, 292)));
    EXPECT_FALSE(t.taken(t.atFace(795 - 6.5, 292)));
    EXPECT_TRUE(t.taken(t.atFace(795 - 7.5, 292)));
    EXPECT_FALSE(t.taken(t.atFace(840 + 6.5, 262 + 66.5)));
    EXPECT_TRUE(t.taken(t.atFace(840 + 7.5, 292)));
    EXPECT_TRUE(t.taken(t.atDot(128, 60)));
    EXPECT_TRUE(t.tour().passesThrough(t.atFace(817, 292)));
    EXPECT_FALSE(t.tour().passesThrough(t.atDot(128, 60)));

    // Under a page and once closed everything reaches the machine.
    t.editor().pageId = 3;
    t.rig.tick();
    EXPECT_FALSE(t.tour().layer()->isVisible());
    EXPECT_TRUE(t.tour().passesThrough(t.atDot(128, 60)));
    EXPECT_EQ(t.tour().buttonAt(t.button(1)), -1);
    t.editor().pageId = 0;
    t.rig.tick();
    EXPECT_TRUE(t.taken(t.atDot(128, 60)));
    t.tour().close();
    EXPECT_FALSE(t.taken(t.atDot(2, 100)));
    EXPECT_TRUE(t.tour().passesThrough(t.atFace(800, 100)));
}

TEST(TutorialLayer, BackGoesBackAtOnceNextFinishesThenGoesOnSkipClosesElsewhereFinishesTheTyping)
{
    LayerRig t;
    vantle::TutorialMode& tour = t.tour();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(tour.buttonAt(t.button(i)), i);
    EXPECT_EQ(tour.buttonAt(t.atDot(128, 8)), -1);
    EXPECT_EQ(tour.buttonAt(t.atFace(800, 290)), -1);

    // BACK on a step that is still typing: straight to the step before.
    t.goTo(2);
    ASSERT_FALSE(tour.isStepReady());
    tour.layer()->mouseDown(mouseAt(*tour.layer(), t.button(0)));
    EXPECT_EQ(tour.currentStep, 1);
    t.rig.tick();
    // NEXT while typing shows the whole text; then it goes on.
    tour.handleClick(t.button(1));
    EXPECT_EQ(tour.currentStep, 1);
    EXPECT_TRUE(tour.isStepReady());
    tour.handleClick(t.button(1));
    EXPECT_EQ(tour.currentStep, 2);
    t.rig.tick();
    // A click on the caption's text, or on the dimmed machine, finishes the typing and stays.
    const vantle::CaptionBox& c = tour.caption;
    tour.handleClick(t.atDot((c.x + 40) / 2, (c.y + 40) / 2));
    EXPECT_TRUE(tour.isStepReady());
    EXPECT_EQ(tour.currentStep, 2);
    t.goTo(3);
    tour.handleClick(t.atFace(100, 600));
    EXPECT_TRUE(tour.isStepReady());
    EXPECT_EQ(tour.currentStep, 3);
    // BACK on the first step does nothing.
    t.goTo(0);
    tour.handleClick(t.button(0));
    EXPECT_EQ(tour.currentStep, 0);
    EXPECT_TRUE(tour.active);
    // SKIP closes the tour and hides its layer.
    tour.handleClick(t.button(2));
    EXPECT_FALSE(tour.active);
    EXPECT_FALSE(tour.layer()->isVisible());
}

TEST(TutorialLayer, HoverHighlightsBackAndSkipButNeverNextAndNextBlinksWithTheCaret)
{
    LayerRig t;
    vantle::TutorialMode& tour = t.tour();
    vantle::TutorialMode::Layer& layer = *static_cast<vantle::TutorialMode::Layer*>(tour.layer());
    for (int i = 0; i < 3; ++i)
    {
        layer.mouseMove(mouseAt(layer, t.button(i)));
        EXPECT_EQ(tour.hoveredButton, i);
        EXPECT_EQ(layer.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::PointingHandCursor));
        t.rig.tick();
        EXPECT_EQ(tour.caption.hoverButton, i == 1 ? -1 : i);
    }
    layer.mouseMove(mouseAt(layer, t.atDot(128, 8)));
    EXPECT_EQ(tour.hoveredButton, -1);
    EXPECT_EQ(layer.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::NormalCursor));
    layer.mouseMove(mouseAt(layer, t.button(2)));
    layer.mouseExit(mouseAt(layer, t.button(2)));
    EXPECT_EQ(tour.hoveredButton, -1);

    // Typing: one character each 0.025 s from the typing start, NEXT filled while the caret shows.
    t.goTo(1);
    const double start = tour.typing.typingStart;
    t.rig.tick(0.25);
    const double typed = t.editor().editorTimeNow() - start;
    EXPECT_EQ(tour.caption.typedChars, static_cast<int>(std::floor(typed / 0.025)));
    EXPECT_EQ(tour.caption.defaultButton, 1);
    // Typed out: the caret blinks 500 ms on and 500 ms off and NEXT with it.
    tour.finishTyping();
    std::vector<int> filled;
    for (int i = 0; i < 8; ++i)
    {
        t.rig.tick(0.25);
        filled.push_back(tour.caption.defaultButton);
        EXPECT_EQ(tour.caption.defaultButton == 1, tour.caretVisible());
        EXPECT_EQ(tour.caption.typedChars, 19 + 21); // "DRAG IT UP AND THAT" + "PART DISTORTS HARDER."
        EXPECT_EQ(tour.caption.moreMark, std::fmod(tour.caption.ageMs, 600.0) < 340.0);
        EXPECT_NEAR(tour.caption.ageMs, (t.editor().editorTimeNow() - tour.startTime) * 1000.0, 1e-6);
    }
    EXPECT_NE(std::count(filled.begin(), filled.end(), 1), 0);
    EXPECT_NE(std::count(filled.begin(), filled.end(), -1), 0);
}

TEST(TutorialLayer, TheFrameDimsTheScreenAroundTheAnchorsAndDrawsTheCaption)
{
    LayerRig t;
    vantle::MachineEditor& e = t.editor();
    // The header's brightest dot (its mission name) with the tour shown and without it.
    const auto headerPeak = [&] {
        float peak = 0.0f;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 256; ++x)
                peak = std::max(peak, e.screen.raster.levels[static_cast<std::size_t>(y * 256 + x)]);
        return peak;
    };
    const float dimmed = headerPeak();
    EXPECT_TRUE(t.tour().caption.shown);
    t.tour().close();
    t.rig.tick();
    const float lit = headerPeak();
    ASSERT_GT(lit, 0.2f);
    EXPECT_NEAR(dimmed, lit * 0.12f, 0.02f);

    // A face step dims the whole screen but its caption.
    t.tour().start();
    t.goTo(7);
    t.rig.tick();
    EXPECT_NEAR(headerPeak(), lit * 0.12f, 0.02f);
    EXPECT_EQ(t.tour().caption.lines, (std::vector<std::string> { "HOW THE TYPE BEHAVES,", "FROM GENTLE TO BRUTAL." }));
    EXPECT_FLOAT_EQ(t.tour().caption.x, 196.0f);
    EXPECT_FLOAT_EQ(t.tour().caption.width, 300.0f);
}

} // namespace
