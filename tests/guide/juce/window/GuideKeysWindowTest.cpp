// The guides' keys as the window delivers them: typed at the editor's peer in a real window on the
// fixture's display, they reach the tutorial (Escape, Right, Return, Left) and the demo (Esc while
// waiting, playing and on the end screen, Return there), and Ctrl+Z leaves the user's machine
// alone while the demo has the machine, then undoes again once it has gone.
#include "guide/juce/DemoSupport.h"

#include "MachineUndo.h"

#include <gtest/gtest.h>

using demotest::DemoRig;
using demotest::kSound;
using editortest::EditorRig;
using juce::KeyPress;

namespace {

const juce::String kHint = "DOUBLE-CLICK TO DROP A TARGET";
const juce::ModifierKeys kNone;
const juce::ModifierKeys kCtrl(juce::ModifierKeys::ctrlModifier);
const juce::ModifierKeys kShift(juce::ModifierKeys::shiftModifier);

// A key typed at the window, as the platform layer hands it to the framework; true when used.
bool type(juce::ComponentPeer& peer, int code, juce::ModifierKeys mods = kNone, juce::juce_wchar text = 0)
{
    return peer.handleKeyPress(KeyPress(code, mods, text));
}

juce::ComponentPeer& shown(EditorRig& rig)
{
    juce::ComponentPeer* peer = rig.showInWindow();
    editortest::pumpMessages(200);
    EXPECT_NE(peer, nullptr);
    EXPECT_TRUE(rig.editor().isShowing());
    return *peer;
}

TEST(GuideKeysWindow, TheTutorialsKeysReachItThroughTheWindow)
{
    // The tutorial runs only for a machine without a demo script: the rig's host double.
    EditorRig rig;
    testsupport::ForwardingMachineHost through(rig.machine);
    through.demoScriptEmpty = true;
    rig.open(&through);
    juce::ComponentPeer& peer = shown(rig);
    vantle::TutorialMode& tour = *rig.editor().tutorial;
    tour.start();
    rig.tick();
    ASSERT_TRUE(tour.active);
    ASSERT_EQ(tour.currentStep, 0);

    struct Step
    {
        const char* name;
        int code;
        juce::ModifierKeys mods;
        bool used;
        int step;   // the current step after the key
        bool ready; // the step's text fully typed after the key
    };
    const Step steps[] {
        { "Right finishes the typing first", KeyPress::rightKey, kNone, true, 0, true },
        { "then goes on", KeyPress::rightKey, kNone, true, 1, false },
        { "Return finishes the typing", KeyPress::returnKey, kNone, true, 1, true },
        { "then goes on", KeyPress::returnKey, kNone, true, 2, false },
        { "Left finishes the typing", KeyPress::leftKey, kNone, true, 2, true },
        { "then steps back", KeyPress::leftKey, kNone, true, 1, false },
        { "Shift+Right is not the tutorial's", KeyPress::rightKey, kShift, false, 1, false },
        { "Left finishes the typing again", KeyPress::leftKey, kNone, true, 1, true },
        { "Left steps back to the first", KeyPress::leftKey, kNone, true, 0, false },
        { "Left at the first finishes the typing", KeyPress::leftKey, kNone, true, 0, true },
        { "Left at the first is used and stays", KeyPress::leftKey, kNone, true, 0, true },
    };
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(type(peer, s.code, s.mods), s.used);
        EXPECT_TRUE(tour.active);
        EXPECT_EQ(tour.currentStep, s.step);
        EXPECT_EQ(tour.isStepReady(), s.ready);
    }

    // An open page takes the keys: Escape closes the page, not the tour.
    rig.editor().openScreenPage(3);
    EXPECT_TRUE(type(peer, KeyPress::escapeKey));
    EXPECT_EQ(rig.editor().screenPageId(), 0);
    EXPECT_TRUE(tour.active);

    EXPECT_TRUE(type(peer, KeyPress::escapeKey));
    EXPECT_FALSE(tour.active);
}

TEST(GuideKeysWindow, TheDemosEscAndReturnReachItThroughTheWindow)
{
    DemoRig r;
    juce::ComponentPeer& peer = shown(r.rig);
    vantle::DemoMode& demo = r.demo();
    vantle::MachineScreen& screen = r.editor().screen;

    // Waiting: Esc drops the hint.
    ASSERT_EQ(demo.requestStart(true), 0);
    editortest::pumpMessages(50);
    EXPECT_FALSE(type(peer, KeyPress::returnKey));
    EXPECT_TRUE(demo.waiting);
    EXPECT_TRUE(type(peer, KeyPress::escapeKey));
    EXPECT_TRUE(demo.isIdle());
    EXPECT_EQ(screen.flashText, kHint);

    // Playing: Esc (not Shift+Esc) ends the demo with the hint; the processor's own stop is
    // another path, so no "DEMO STOPPED" follows.
    screen.flashMessage("");
    r.startPlaying();
    EXPECT_FALSE(type(peer, KeyPress::escapeKey, kShift));
    EXPECT_TRUE(demo.running);
    EXPECT_TRUE(type(peer, KeyPress::escapeKey));
    EXPECT_TRUE(demo.isIdle());
    EXPECT_FALSE(r.rig.machine.isDemoRunning());
    r.frames(kSound, 0.2);
    EXPECT_EQ(screen.flashText, kHint);
    EXPECT_FALSE(demo.layer()->isVisible());

    // The end screen: Return closes it without the hint.
    screen.flashMessage("");
    r.startPlaying();
    demo.showEnd();
    EXPECT_TRUE(type(peer, KeyPress::returnKey));
    EXPECT_TRUE(demo.isIdle());
    EXPECT_TRUE(screen.flashText.isEmpty());
}

TEST(GuideKeysWindow, CtrlZDoesNothingToTheUsersMachineWhileTheDemoPlays)
{
    DemoRig r;
    juce::ComponentPeer& peer = shown(r.rig);
    RavelStrikeProcessor& p = *r.rig.processor;
    vantle::MachineUndo& undo = r.rig.machine.getUndo();
    undo.commit();
    juce::RangedAudioParameter* drive = p.parameters.getParameter("drive");
    drive->beginChangeGesture();
    drive->setValueNotifyingHost(0.75f);
    drive->endChangeGesture();
    undo.commit();
    const float userDrive = drive->getValue();
    const int entries = undo.getNumEntries();

    r.startPlaying();
    const float demoDrive = r.editor().findHostParameter("drive")->getValue();
    r.editor().screen.flashMessage("");
    for (const juce::ModifierKeys mods : { kCtrl, kCtrl.withFlags(juce::ModifierKeys::shiftModifier) })
    {
        EXPECT_FALSE(type(peer, 'Z', mods));
        EXPECT_FALSE(type(peer, 'z', mods));
    }
    r.frames(kSound, 0.2);
    EXPECT_TRUE(r.demo().running);
    EXPECT_EQ(drive->getValue(), userDrive);
    EXPECT_EQ(r.editor().findHostParameter("drive")->getValue(), demoDrive);
    EXPECT_EQ(undo.getNumEntries(), entries);
    EXPECT_FALSE(r.editor().screen.flashText.startsWith("UNDO")) << r.editor().screen.flashText;

    // Once the demo has handed the machine back, Ctrl+Z undoes the user's last change.
    EXPECT_TRUE(type(peer, KeyPress::escapeKey));
    EXPECT_TRUE(type(peer, 'Z', kCtrl));
    EXPECT_NE(drive->getValue(), userDrive);
    EXPECT_EQ(r.editor().screen.flashText, "UNDO: DRIVE");
}

} // namespace
