// The editor in a real window on the fixture's display (Xvfb with openbox): input injected at
// the window's peer reaches the waker once whatever child is under it, a run of resizes through
// the window rebuilds the screen picture once 0.15 s after the last, and dragging the resize
// corner with the real X pointer (xdotool) keeps the aspect ratio 1.5.
#include "support/EditorRig.h"
#include "support/WindowFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

using editortest::EditorRig;
using editortest::pumpMessages;

namespace {

// The editor on the desktop as a host's window shows it, mapped and managed.
class EditorWindow : public editortest::WindowFixture
{
protected:
    void mouse(juce::Point<float> p, juce::ModifierKeys mods = {}) { editortest::injectMouse(*peer, p, mods); }
};

} // namespace

TEST_F(EditorWindow, PointerActivityAnywhereWakesTheFrameLoopOnce)
{
    vantle::MachineEditor& e = rig.editor();
    int wakes = 0;
    e.waker.onActivity = [&] { ++wakes; };
    const juce::Point<float> overScreen = e.screen.getBounds().getCentre().toFloat();
    mouse(overScreen);
    EXPECT_GE(wakes, 1);
    const int afterEnter = wakes;
    mouse(overScreen + juce::Point<float>(3.0f, 2.0f));
    EXPECT_EQ(wakes, afterEnter + 1) << "one move, one wake: the waker is registered once";
    mouse({ 1000.0f, 650.0f }); // over the face, outside the screen
    mouse({ 1002.0f, 651.0f }, juce::ModifierKeys::leftButtonModifier);
    mouse({ 1002.0f, 651.0f });
    EXPECT_GE(wakes, afterEnter + 4);

    e.waker.onActivity = [&e] { e.wake(); };
    e.idle = true;
    e.idleFrames = 12;
    mouse(overScreen);
    EXPECT_FALSE(e.idle);
    EXPECT_EQ(e.idleFrames, 0);
}

TEST_F(EditorWindow, ARunOfResizesRebuildsOnceAfterTheLast)
{
    vantle::MachineEditor& e = rig.editor();
    rig.tick();
    const int rebuilds = e.screenRebuilds;
    for (int w : { 1080, 1110, 1140 })
    {
        editortest::TestClock::advance(0.05);
        e.setSize(w, vantle::editorHeightForWidth(w));
    }
    EXPECT_EQ(e.screenRebuilds, rebuilds);
    EXPECT_TRUE(e.deferredScreenRebuild);
    EXPECT_DOUBLE_EQ(e.rebuildRequestTime, e.editorTimeNow());
    rig.tick(0.1);
    EXPECT_EQ(e.screenRebuilds, rebuilds) << "0.1 s after the last resize";
    rig.tick(0.06);
    EXPECT_EQ(e.screenRebuilds, rebuilds + 1);
    EXPECT_FALSE(e.deferredScreenRebuild);
    EXPECT_EQ(e.screen.backImage.getWidth(), e.screen.getWidth());
    rig.tick(0.5);
    EXPECT_EQ(e.screenRebuilds, rebuilds + 1);

    // A change of zoom rebuilds at once, window or not.
    e.setZoom(true);
    EXPECT_EQ(e.screenRebuilds, rebuilds + 2);
    EXPECT_FALSE(e.deferredScreenRebuild);
}

TEST_F(EditorWindow, DraggingTheCornerWithTheRealPointerKeepsTheAspect)
{
    vantle::MachineEditor& e = rig.editor();
    const juce::Rectangle<int> before = e.getScreenBounds();
    const juce::Point<int> corner = before.getBottomRight() - juce::Point<int>(4, 4);
    const juce::String command = "xdotool mousemove " + juce::String(corner.x) + " " + juce::String(corner.y)
                               + " sleep 0.2 mousedown 1 sleep 0.1 mousemove " + juce::String(corner.x + 60) + " "
                               + juce::String(corner.y + 10) + " sleep 0.1 mousemove " + juce::String(corner.x + 150) + " "
                               + juce::String(corner.y + 20) + " sleep 0.2 mouseup 1";
    // xdotool runs beside the message loop, which handles the pointer as it moves.
    std::FILE* xdotool = popen(command.toRawUTF8(), "r");
    ASSERT_NE(xdotool, nullptr);
    pumpMessages(1500);
    ASSERT_EQ(pclose(xdotool), 0);
    pumpMessages(200);
    EXPECT_GT(e.getWidth(), before.getWidth() + 50);
    EXPECT_NEAR(static_cast<double>(e.getWidth()) / e.getHeight(), 1.5, 0.01);
    EXPECT_EQ(e.screen.getBounds().getX(), vantle::screenBounds(e.getWidth(), e.getHeight(), false).x);
}

int main(int argc, char** argv)
{
    // The fixture's display: its number and cookie from the folder it was started in.
    if (const char* dir = std::getenv("CINDER_XDISPLAY_DIR"))
    {
        const juce::File folder(dir);
        setenv("DISPLAY", folder.getChildFile("display").loadFileAsString().trim().toRawUTF8(), 1);
        setenv("XAUTHORITY", folder.getChildFile("xauthority").getFullPathName().toRawUTF8(), 1);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
