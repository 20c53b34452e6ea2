// The frame loop in a real window: once a still screen has slowed the timer to 200 ms, a mouse
// move anywhere over the window, on the screen or on the face, brings it back to 33 ms at once.
#include "support/EditorRig.h"

#include <gtest/gtest.h>

using editortest::EditorRig;

TEST(FrameRateWindow, AMouseMoveAnywhereLeavesTheIdleRateAtOnce)
{
    EditorRig rig;
    vantle::MachineEditor& e = rig.editor();
    juce::ComponentPeer* peer = rig.showInWindow();
    ASSERT_NE(peer, nullptr);

    const juce::Point<float> overScreen = e.screen.getBounds().getCentre().toFloat();
    for (const juce::Point<float> at : { overScreen, juce::Point<float>(1000.0f, 650.0f) })
    {
        for (int i = 0; i < 200 && !e.idle; ++i)
            rig.tick();
        ASSERT_TRUE(e.idle);
        ASSERT_EQ(e.frameTimerInterval(), 200);
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, {}, juce::MouseInputSource::defaultPressure,
                               juce::MouseInputSource::defaultOrientation, editortest::TestClock::wallMs);
        EXPECT_FALSE(e.idle) << at.toString();
        EXPECT_EQ(e.frameTimerInterval(), 33) << at.toString();
    }
}
