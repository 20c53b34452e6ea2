// The demo's first run in a real window on the fixture's display: it arms once the editor shows
// and the first-run marker is absent, waits for sound, writes the marker when playback begins or
// when Esc dismisses it, retries silently while the power is off, and never starts with the marker
// present. The layer covers the editor without taking the keyboard focus.
#include "guide/juce/DemoSupport.h"

#include <gtest/gtest.h>

using demotest::DemoRig;
using demotest::kSound;
using editortest::pumpMessages;

namespace {

// The editor on the desktop as a host's window shows it.
void show(vantle::MachineEditor& editor)
{
    editor.addToDesktop(0);
    editor.setTopLeftPosition(60, 60);
    editor.setVisible(true);
    for (int i = 0; i < 100 && !editor.isShowing(); ++i)
        pumpMessages(20);
    pumpMessages(200);
    ASSERT_TRUE(editor.isShowing());
}

editortest::EditorRig::Options firstRun()
{
    editortest::EditorRig::Options o;
    o.firstRun = true;
    return o;
}

TEST(DemoFirstRun, ArmsWhenShownAndWritesTheMarkerWhenPlaybackBegins)
{
    DemoRig r(false, firstRun());
    ASSERT_FALSE(r.rig.markerFile().exists());
    r.frame(0.0f);
    EXPECT_TRUE(r.demo().isIdle()) << "not before the editor shows";
    EXPECT_TRUE(r.demo().autoStartPending);

    show(r.editor());
    r.frame(0.0f);
    EXPECT_TRUE(r.demo().waiting);
    EXPECT_TRUE(r.demo().armedAutomatically);
    EXPECT_FALSE(r.demo().autoStartPending);
    pumpMessages(100);
    EXPECT_TRUE(r.demo().layer()->isShowing());
    EXPECT_FALSE(r.demo().layer()->hasKeyboardFocus(false)) << "the layer never takes the keys";
    EXPECT_TRUE(r.editor().hasKeyboardFocus(true)) << "the editor takes them, so that Esc reaches the demo";
    EXPECT_FALSE(r.rig.markerFile().exists()) << "not while waiting";

    r.frames(kSound, 0.4);
    EXPECT_TRUE(r.demo().running);
    EXPECT_EQ(r.rig.machine.getMissionName(), "DEMO");
    EXPECT_TRUE(r.rig.markerFile().existsAsFile());

    r.demo().finish(false);
    r.frames(kSound, 0.2);
    EXPECT_TRUE(r.demo().isIdle()) << "the first run starts once";
}

TEST(DemoFirstRun, EscWhileWaitingWritesTheMarkerAndAMarkerKeepsItIdle)
{
    {
        DemoRig r(false, firstRun());
        show(r.editor());
        r.frame(0.0f);
        ASSERT_TRUE(r.demo().waiting);
        EXPECT_TRUE(r.demo().keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
        EXPECT_TRUE(r.demo().isIdle());
        EXPECT_EQ(r.editor().screen.flashText, "DOUBLE-CLICK TO DROP A TARGET");
        EXPECT_TRUE(r.rig.markerFile().existsAsFile());
    }

    DemoRig r;
    show(r.editor());
    r.frames(kSound, 0.5);
    EXPECT_TRUE(r.demo().isIdle()) << "with the marker present nothing starts by itself";
    EXPECT_FALSE(r.rig.machine.isDemoRunning());
}

TEST(DemoFirstRun, PowerOffRetriesEachFrameSilentlyAndArmsOncePowerIsOn)
{
    DemoRig r(false, firstRun());
    r.rig.setBypassed(true);
    show(r.editor());
    r.editor().screen.flashMessage("");
    r.frames(kSound, 0.5);
    EXPECT_TRUE(r.demo().isIdle());
    EXPECT_TRUE(r.demo().autoStartPending) << "tried again next frame";
    EXPECT_TRUE(r.editor().screen.flashText.isEmpty()) << "without a message";
    EXPECT_FALSE(r.rig.markerFile().exists());

    r.rig.setBypassed(false);
    r.frame(kSound);
    EXPECT_TRUE(r.demo().waiting);
    r.frames(kSound, 0.4);
    EXPECT_TRUE(r.demo().running);
    EXPECT_TRUE(r.rig.markerFile().existsAsFile());
}

} // namespace
