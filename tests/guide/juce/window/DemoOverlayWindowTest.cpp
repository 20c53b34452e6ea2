// The demo layer in a real window on the fixture's display, with the mouse injected at the
// window's peer so that the layer's hit test decides as for a user: SKIP while waiting, the wheel
// stopped while the demo plays, and the power switch ending it; once idle the editor gets the
// mouse again.
#include "guide/juce/DemoSupport.h"

#include <gtest/gtest.h>

using demotest::DemoRig;
using demotest::kSound;
using editortest::injectMouse;
using editortest::pumpMessages;

namespace {

juce::Point<float> pointOfDot(vantle::MachineEditor& editor, double x, double y)
{
    return editor.screen.getPosition().toFloat() + editor.screen.dotToScreen(x, y);
}

void click(juce::ComponentPeer& peer, juce::Point<float> p)
{
    injectMouse(peer, p);
    injectMouse(peer, p, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier));
    injectMouse(peer, p);
    pumpMessages(50);
}

void wheel(juce::ComponentPeer& peer, juce::Point<float> p)
{
    juce::MouseWheelDetails w {};
    w.deltaY = 0.5f;
    peer.handleMouseWheel(juce::MouseInputSource::InputSourceType::mouse, p, editortest::TestClock::wallMs, w);
    pumpMessages(50);
}

// The demo's layer of the frame into the screen's raster, as the frame renderer draws it.
void drawDemoLayer(vantle::MachineEditor& editor)
{
    const float white[3] { 1.0f, 1.0f, 1.0f };
    auto body = [&](int x, int y, float level, int mode) { vantle::plotDot(editor.screen.raster, white, x, y, level, mode); };
    const vantle::DotPlotter plot(body);
    editor.demo->drawIntoRaster(plot);
}

int wheelCalls(const demotest::DemoScene& scene)
{
    int n = 0;
    for (const std::string& call : scene.calls)
        n += call.rfind("mouseWheelMove", 0) == 0 ? 1 : 0;
    return n;
}

TEST(DemoOverlayWindow, ClicksAndWheelGoToTheLayerWhileActive)
{
    DemoRig r(true);
    juce::ComponentPeer* peer = r.rig.showInWindow();
    pumpMessages(300);
    ASSERT_NE(peer, nullptr);
    vantle::MachineEditor& editor = r.editor();
    demotest::DemoScene& scene = *r.host.scene;
    const juce::Point<float> field = pointOfDot(editor, 128.0, 100.0);

    // Waiting: the wheel stops at the layer; a click on SKIP drops the hint.
    ASSERT_EQ(r.demo().requestStart(true), 0);
    r.frame(0.0f);
    drawDemoLayer(editor);
    pumpMessages(50);
    wheel(*peer, field);
    EXPECT_EQ(wheelCalls(scene), 0);
    const auto skip = r.demo().skipButtonBounds();
    ASSERT_TRUE(skip.valid) << "the waiting caption was drawn";
    click(*peer, pointOfDot(editor, skip.x + skip.width / 2.0, skip.y + skip.height / 2.0));
    EXPECT_TRUE(r.demo().isIdle());
    EXPECT_EQ(editor.screen.flashText, "DOUBLE-CLICK TO DROP A TARGET");

    // Playing: the wheel still stops there; the power switch ends the demo, power left on.
    r.startPlaying();
    r.frameAtScriptTime(1.0);
    pumpMessages(50);
    wheel(*peer, field);
    EXPECT_EQ(wheelCalls(scene), 0);
    const float k = static_cast<float>(editor.getWidth()) / 870.0f;
    click(*peer, { (817.0f - 15.0f) * k, (80.0f - 10.0f) * k });
    EXPECT_TRUE(r.demo().isIdle());
    EXPECT_FALSE(r.rig.processor->getBypassParameter()->getValue() > 0.5f);

    // Idle: the layer lets everything through.
    r.frame(kSound);
    wheel(*peer, field);
    EXPECT_EQ(wheelCalls(scene), 1);
}

} // namespace
