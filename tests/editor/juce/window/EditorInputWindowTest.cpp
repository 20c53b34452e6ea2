// The editor's input through a real window on the fixture's display, every event injected at the
// window's peer: wheel strokes on the face (drive, output, mix, with Shift's fine mode and its
// re-anchoring), the character slider, the power button released on and off it, double-click
// resets, nothing while zoomed, one gesture and one undo step per drag also when the demo's tree
// comes into use mid-drag; Ctrl+Z and its variants and the keys that go on to the scene; the
// screen's undo button, type arrows and mission arrows; the face's follow button.
#include "support/EditorRig.h"
#include "support/ForwardingMachineHost.h"
#include "support/RecordingMachineScene.h"

#include "MachineUndo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using editortest::EditorRig;
using editortest::pumpMessages;
using editortest::TestClock;

namespace {

// The change gestures a processor's parameters report, as "begin id" and "end id" lines.
class GestureLog : public juce::AudioProcessorListener
{
public:
    // Registers for its whole lifetime and deregisters in the destructor, so the processor has to
    // outlive the log.
    explicit GestureLog(juce::AudioProcessor& p) : processor(p) { processor.addListener(this); }
    ~GestureLog() override { processor.removeListener(this); }

    // In order of arrival. A test compares the whole vector, so a stray gesture on another
    // parameter fails it as surely as a missing end.
    std::vector<std::string> lines;

    // Value changes are ignored on purpose: a drag sends many of them, and only its begin and end
    // are counted.
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor* p, int index) override
    {
        lines.push_back("begin " + id(*p, index));
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor* p, int index) override
    {
        lines.push_back("end " + id(*p, index));
    }

private:
    // Turns the listener's index into a parameter ID, so that expectations don't depend on the
    // order of the parameters. A parameter without an ID is logged as "?".
    static std::string id(juce::AudioProcessor& p, int index)
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(p.getParameters()[index]);
        return withId != nullptr ? withId->paramID.toStdString() : "?";
    }
    juce::AudioProcessor& processor;
};

// The machine with a scene that records what reaches it.
class RecordingSceneHost : public testsupport::ForwardingMachineHost
{
public:
    using ForwardingMachineHost::ForwardingMachineHost;
    // Not owned: createScene() hands the scene to its caller and keeps only this pointer to the
    // latest one. It is null until an editor has asked for a scene, so tests check it after
    // reopening.
    testsupport::RecordingMachineScene* scene = nullptr;
    bool noMissions = false; ///< listMissions answers an empty list

    // The pointer is taken before the unique_ptr is moved out, as made is empty afterwards.
    std::unique_ptr<vantle::MachineScene> createScene(vantle::MachineEditor&) override
    {
        auto made = std::make_unique<testsupport::RecordingMachineScene>();
        scene = made.get();
        return made;
    }
    std::vector<vantle::MissionEntry> listMissions() override
    {
        return noMissions ? std::vector<vantle::MissionEntry>() : ForwardingMachineHost::listMissions();
    }
};

// Shows a fresh editor before each test and turns face units and screen dots into window pixels.
// Input then goes through the peer, so the framework's own routing, dragging and click counting
// take part, while results are read straight from the editor, the machine and its undo list.
class EditorInput : public ::testing::Test
{
protected:
    EditorRig rig;
    // Belongs to the window now showing. show() fetches it again after each reopening, and all
    // injected input goes through it.
    juce::ComponentPeer* peer = nullptr;

    void SetUp() override { show(); }

    // Shows the rig's editor in a window, with no button held.
    void show()
    {
        // The assertions below leave only show(). When SetUp() called it, GoogleTest then skips
        // the test body, but a test that came here through reopenThrough() runs on.
        peer = rig.showInWindow();
        pumpMessages(200);
        ASSERT_NE(peer, nullptr);
        ASSERT_TRUE(rig.editor().isShowing());
        // The pointer is the process's: a test that closed its window mid-drag left a button down.
        mouse({ 2.0f, 2.0f }, {});
        rig.tick();
    }

    // Opens the editor again on host (a double over the machine), in the window.
    void reopenThrough(vantle::MachineHost& host)
    {
        rig.open(&host);
        show();
    }

    // Looked up on each call, so the helpers follow the editor that reopenThrough() puts in place.
    // A reference held from before the reopening does not.
    vantle::MachineEditor& editor() { return rig.editor(); }
    // Window pixels per face unit, with 870 units across the editor's width: a width of 1044 would
    // give 1.2.
    double k() { return editor().getWidth() / 870.0; }

    // A face point (face units) in window pixels.
    juce::Point<float> face(double fx, double fy)
    {
        // Face point (15, 10) is the window's top left corner. At a scale of 1.2 the drive wheel's
        // centre (817.5, 380) lands on pixel (963, 444).
        return { static_cast<float>((fx - 15.0) * k()), static_cast<float>((fy - 10.0) * k()) };
    }
    // A screen dot in window pixels, through the curved picture's mapping.
    juce::Point<float> dot(double x, double y)
    {
        // dotToScreen() answers in the screen component's own coordinates, so the component's
        // position in the editor is added.
        return editor().screen.getPosition().toFloat() + editor().screen.dotToScreen(x, y);
    }

    // The one way in for pointer input. JUCE tells press, drag, move and release apart by
    // comparing the button flags with those of the event before, so the helpers below differ only
    // in the modifiers they pass.
    void mouse(juce::Point<float> p, juce::ModifierKeys mods)
    {
        // The platform layer sets the keyboard's modifiers before it hands a mouse event on; the
        // framework's events read them from there.
        juce::ModifierKeys::currentModifiers = mods;
        // The event carries the test clock's time, not the real one. Whether two presses make a
        // double-click therefore depends on TestClock::advance() and not on how fast the test
        // runs.
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, p, mods, juce::MouseInputSource::defaultPressure,
                               juce::MouseInputSource::defaultOrientation, TestClock::wallMs);
    }
    void press(juce::Point<float> p, juce::ModifierKeys extra = {})
    {
        mouse(p, extra.withFlags(juce::ModifierKeys::leftButtonModifier));
    }
    // The same event as a press: with the button already down, JUCE reports it as a drag.
    void drag(juce::Point<float> p, juce::ModifierKeys extra = {}) { press(p, extra); }
    // Leaves out the button flag, which is what ends the press. A Shift still held can be passed
    // in extra.
    void release(juce::Point<float> p, juce::ModifierKeys extra = {}) { mouse(p, extra); }
    void click(juce::Point<float> p)
    {
        press(p);
        release(p);
        TestClock::advance(1.0); // the next press never counts as a double-click
    }
    // Both presses carry the same clock time and place, so the second counts as a double-click.
    // The advance at the end keeps the next press from joining the series.
    void doubleClick(juce::Point<float> p)
    {
        press(p);
        release(p);
        press(p);
        release(p);
        TestClock::advance(1.0);
    }

    // Answers whether anything took the key. The modifiers travel in the KeyPress itself, so the
    // state left by mouse() plays no part in it.
    bool key(int code, juce::ModifierKeys mods = {}, juce::juce_wchar text = 0)
    {
        return peer->handleKeyPress(juce::KeyPress(code, mods, text));
    }

    float value(const char* id) { return editor().parameterValue(id); }
    void set(const char* id, float v) { editor().setParameterValue(id, v); }
    // The stored message itself, not the status line that pollHost() makes up. Tests that expect
    // no flash empty the field first, since an earlier message could still be in it.
    juce::String flash() { return editor().screen.flashText; }
    vantle::MachineUndo& undo() { return rig.machine.getUndo(); }
};

const juce::ModifierKeys shift(juce::ModifierKeys::shiftModifier);
const juce::ModifierKeys ctrl(juce::ModifierKeys::ctrlModifier);

// The drive wheel's centre and a stroke of `units` editor units upwards from it.
constexpr double kDriveX = 817.5, kDriveY = 380.0;

} // namespace

// Runs one stroke of 220 units in two halves for each case, with a single extra pixel between them
// to expose a jump when Shift goes down.
TEST_F(EditorInput, ADriveStrokeMovesThirtySixDecibelsAFifthWithShiftAndShiftHalfwayDoesNotJump)
{
    // The expected value leaves out the extra pixel between the halves, which is added as step
    // below.
    struct Case
    {
        bool shiftFromStart, shiftHalfway;
        float expected;
    };
    // 220 units: 36 dB; with Shift 7.2 dB; Shift pressed after 110 units: 18 dB, then 3.6 dB.
    const Case cases[] { { false, false, 36.0f }, { true, true, 7.2f }, { false, true, 21.6f } };
    const float unit = static_cast<float>(k());
    for (const Case& c : cases)
    {
        set("drive", 0.0f);
        const juce::ModifierKeys first = c.shiftFromStart ? shift : juce::ModifierKeys();
        const juce::ModifierKeys second = c.shiftHalfway ? shift : juce::ModifierKeys();
        const juce::Point<float> start = face(kDriveX, kDriveY);
        press(start, first);
        // The wheels have codes here: 1 is the drive, 4 the output, 5 the mix, and 0 means no
        // drag.
        EXPECT_EQ(editor().faceDrag, 1);
        drag(start - juce::Point<float>(0.0f, unit * 55.0f), first);
        const juce::Point<float> halfway = start - juce::Point<float>(0.0f, unit * 110.0f);
        drag(halfway, first);
        // 18 dB after the first half at full rate, or 3.6 dB when Shift was held from the start.
        const float reached = value("drive");
        // The first event after Shift changes anchors the drag where it is: no jump, and that
        // one-pixel step moves nothing; without a change it moves at the drag's own rate.
        const juce::Point<float> anchor = halfway - juce::Point<float>(0.0f, 1.0f);
        drag(anchor, second);
        // One pixel is 1/k units and a unit is 36/220 dB. At a scale of 1.2 the step is about
        // 0.136 dB, or 0.027 dB with Shift. When Shift has just changed, the pixel is spent on
        // anchoring and the step is 0.
        const float step = c.shiftFromStart == c.shiftHalfway ? static_cast<float>(36.0 / 220.0 / k() * (c.shiftFromStart ? 0.2 : 1.0)) : 0.0f;
        EXPECT_NEAR(value("drive"), reached + step, 2e-3f);
        // A further 110 units from the anchor. In the third case that adds 110 * 36/220 * 0.2 =
        // 3.6 dB to the 18 dB already reached, giving 21.6 dB.
        drag(anchor - juce::Point<float>(0.0f, unit * 110.0f), second);
        EXPECT_NEAR(value("drive"), c.expected + step, 2e-3f) << "shift " << c.shiftFromStart << c.shiftHalfway;
        // The readout is there only while the wheel is held: it follows the value during the drag
        // and is empty after the release.
        EXPECT_EQ(editor().hoverText, editor().mainWheelText(value("drive")));
        release(anchor - juce::Point<float>(0.0f, unit * 110.0f), second);
        EXPECT_EQ(editor().faceDrag, 0);
        EXPECT_TRUE(editor().hoverText.isEmpty());
        // The next case presses at the same spot. Without the pause that would be a double-click,
        // which resets the drive.
        TestClock::advance(1.0);
    }

    // Far beyond the wheel's travel the drive stops at its ends.
    set("drive", 40.0f);
    // From 40 dB the upper end is 8 dB away, about 49 units, and the lower end 70 dB, about 428
    // units. Both strokes go well past that.
    const juce::Point<float> start = face(kDriveX, kDriveY);
    press(start);
    drag(start - juce::Point<float>(0.0f, 600.0f));
    EXPECT_FLOAT_EQ(value("drive"), 48.0f);
    drag(start + juce::Point<float>(0.0f, 2000.0f));
    EXPECT_FLOAT_EQ(value("drive"), -30.0f);
    release(start);
}

// Full travel is 150 units for both wheels, whatever their range: 0.32 dB a unit for the output
// and two thirds of a percent for the mix.
TEST_F(EditorInput, OutputAndMixSpanTheirRangesOverOneHundredFiftyUnitsWithTheirReadouts)
{
    const float unit = static_cast<float>(k());
    set("output", 0.0f);
    const juce::Point<float> output = face(800.0, 465.5);
    press(output);
    EXPECT_EQ(editor().faceDrag, 4);
    // 4.6875 * 48/150 = 1.5 dB up, and the 9.375 units down from the start below make -3.0 dB. The
    // pair covers both signs of the readout, each with one decimal.
    drag(output - juce::Point<float>(0.0f, unit * 4.6875f)); // 1.5 dB
    EXPECT_NEAR(value("output"), 1.5f, 1e-3f);
    EXPECT_EQ(editor().hoverText, "OUTPUT +1.5DB");
    drag(output + juce::Point<float>(0.0f, unit * 9.375f));
    EXPECT_EQ(editor().hoverText, "OUTPUT -3.0DB");
    drag(output - juce::Point<float>(0.0f, unit * 75.0f));
    EXPECT_NEAR(value("output"), 24.0f, 1e-3f);
    // 400 units would be 128 dB, so the value has to be held at the end of the range.
    drag(output - juce::Point<float>(0.0f, unit * 400.0f));
    EXPECT_FLOAT_EQ(value("output"), 24.0f);
    drag(output + juce::Point<float>(0.0f, unit * 75.0f));
    EXPECT_NEAR(value("output"), -24.0f, 1e-3f) << "48 dB over 150 units";
    drag(output + juce::Point<float>(0.0f, unit * 400.0f));
    EXPECT_FLOAT_EQ(value("output"), -24.0f);
    release(output);
    TestClock::advance(1.0);

    set("mix", 100.0f);
    const juce::Point<float> mix = face(835.0, 465.5);
    press(mix);
    EXPECT_EQ(editor().faceDrag, 5);
    // Half the travel takes off half the range: 75 * 100/150 = 50 %.
    drag(mix + juce::Point<float>(0.0f, unit * 75.0f));
    EXPECT_NEAR(value("mix"), 50.0f, 1e-2f);
    EXPECT_EQ(editor().hoverText, "MIX 50%");
    drag(mix + juce::Point<float>(0.0f, unit * 150.0f));
    EXPECT_NEAR(value("mix"), 0.0f, 1e-3f) << "100 % over 150 units";
    drag(mix + juce::Point<float>(0.0f, unit * 500.0f));
    EXPECT_FLOAT_EQ(value("mix"), 0.0f);
    drag(mix - juce::Point<float>(0.0f, unit * 500.0f));
    EXPECT_FLOAT_EQ(value("mix"), 100.0f);
    release(mix);
    EXPECT_TRUE(editor().hoverText.isEmpty());
}

TEST_F(EditorInput, EachWheelDragIsOneGestureOnOneParameterAndOneUndoStep)
{
    set("mix", 50.0f);
    // Closes the step that the mix change opened. Otherwise that change could be counted together
    // with the drag.
    undo().commit();
    const int entries = undo().getNumEntries();
    // Attached after the mix is set, so the log holds nothing but the drag.
    GestureLog log(*rig.processor);
    const juce::Point<float> start = face(kDriveX, kDriveY);
    press(start);
    for (int i = 1; i <= 20; ++i)
        drag(start - juce::Point<float>(0.0f, static_cast<float>(i * 6)));
    release(start - juce::Point<float>(0.0f, 120.0f));
    EXPECT_EQ(log.lines, (std::vector<std::string> { "begin drive", "end drive" }));
    // The label already names the drag before commit() closes the step.
    EXPECT_EQ(undo().getUndoLabel(), "DRIVE");
    undo().commit();
    EXPECT_EQ(undo().getNumEntries(), entries + 1);

    // Ctrl+Z puts the drive back where the drag found it and says so.
    const float moved = value("drive");
    // Capital and small z are both tried, as the shortcut has to work with either key code.
    EXPECT_TRUE(key('Z', ctrl));
    EXPECT_EQ(flash(), "UNDO: DRIVE");
    // 12 dB is the value the drive starts with: nothing in this test set it before the drag.
    EXPECT_NEAR(value("drive"), 12.0f, 1e-3f);
    EXPECT_TRUE(key('z', ctrl.withFlags(juce::ModifierKeys::shiftModifier)));
    EXPECT_EQ(flash(), "REDO: DRIVE");
    EXPECT_NEAR(value("drive"), moved, 1e-3f);
    EXPECT_TRUE(key('z', ctrl.withFlags(juce::ModifierKeys::altModifier))) << "only Ctrl is asked for";
    EXPECT_EQ(flash(), "UNDO: DRIVE");
    // undo() answers the label of the step it took back, and an empty one when none is left, so
    // this empties the list.
    while (!undo().undo().isEmpty())
    {
    }
    // The editor takes the key even when there is nothing to undo, and answers with a message.
    EXPECT_TRUE(key('Z', ctrl));
    EXPECT_EQ(flash(), "NOTHING TO UNDO");
    while (!undo().redo().isEmpty())
    {
    }
    EXPECT_TRUE(key('Z', ctrl.withFlags(juce::ModifierKeys::shiftModifier)));
    EXPECT_EQ(flash(), "NOTHING TO REDO");
}

// Starts the demo halfway through a stroke, when the machine switches to another parameter tree.
// The open gesture must end on the tree it began on, and the rest of the stroke must reach neither
// tree.
TEST_F(EditorInput, TheDemoStartingMidDragLeavesTheGestureOnTheUserTreeAndStopsTheDrag)
{
    GestureLog user(*rig.processor);
    set("drive", 0.0f);
    undo().commit();
    const int entries = undo().getNumEntries();
    // Drops whatever the setup reported, so that the exact comparison below sees the drag alone.
    user.lines.clear();

    const juce::Point<float> start = face(kDriveX, kDriveY);
    const float unit = static_cast<float>(k());
    press(start);
    drag(start - juce::Point<float>(0.0f, unit * 110.0f));
    EXPECT_NEAR(value("drive"), 18.0f, 2e-3f);
    // Fetched while the user's tree is still in use. Once the demo runs, the machine's
    // getValueTreeState() answers the demo's tree, and this pointer is the way to the user's
    // drive.
    juce::RangedAudioParameter* userDrive = rig.processor->getValueTreeState().getParameter("drive");

    ASSERT_EQ(rig.machine.startDemo(), 0);
    juce::AudioProcessorValueTreeState& demoTree = rig.machine.getValueTreeState();
    ASSERT_NE(demoTree.getParameter("drive"), userDrive) << "the demo's own tree is in use";
    // A second log on the demo tree's own processor, to show that no gesture begins or ends there.
    GestureLog shown(demoTree.processor);
    const float demoDrive = demoTree.getParameter("drive")->getValue();

    // If the drag were still alive, these 220 units would take the user's drive to 36 dB. It has
    // to stay at the 18 dB reached before the demo.
    drag(start - juce::Point<float>(0.0f, unit * 220.0f));
    release(start - juce::Point<float>(0.0f, unit * 220.0f));
    EXPECT_EQ(user.lines, (std::vector<std::string> { "begin drive", "end drive" }));
    EXPECT_TRUE(shown.lines.empty());
    EXPECT_FLOAT_EQ(demoTree.getParameter("drive")->getValue(), demoDrive) << "the drag never reaches the demo's tree";
    const auto& range = userDrive->getNormalisableRange();
    EXPECT_NEAR(range.convertFrom0to1(userDrive->getValue()), 18.0f, 2e-3f) << "the user's drive stays where the drag left it";

    // The demo is stopped before the undo, so that value() reads the user's tree again and can
    // find the drive back at 0 dB.
    rig.machine.stopDemo();
    undo().commit();
    EXPECT_EQ(undo().getNumEntries(), entries + 1) << "one step for the drag";
    EXPECT_EQ(undo().undo(), "DRIVE");
    EXPECT_NEAR(value("drive"), 0.0f, 1e-3f);
}

// No release is ever sent: closing the editor alone must report the end. The log listens to the
// processor, which is still there after rig.close().
TEST_F(EditorInput, TheEditorClosingMidDragEndsTheGesture)
{
    GestureLog log(*rig.processor);
    const juce::Point<float> start = face(kDriveX, kDriveY);
    press(start);
    drag(start - juce::Point<float>(0.0f, 30.0f));
    rig.close();
    EXPECT_EQ(log.lines, (std::vector<std::string> { "begin drive", "end drive" }));
}

TEST_F(EditorInput, TheSliderPicksTheCharacterUnderThePointerAndFlashesOnlyAChange)
{
    set("character", 0.0f);
    // The character starts at 0, so each of these clicks is a change, including the jump from 2
    // straight back to 0.
    for (int i : { 1, 2, 0, 1 })
    {
        editor().screen.flashText = {};
        // The three positions lie 30 units apart, at 787.5, 817.5 and 847.5.
        click(face(787.5 + 30.0 * i, 215.0));
        EXPECT_FLOAT_EQ(value("character"), static_cast<float>(i));
        EXPECT_EQ(flash().toStdString(), editor().characterKnobText());
    }
    EXPECT_EQ(flash(), "CHARACTER: NORMAL");
    editor().screen.flashText = {};
    // At 829.5 the pointer is 12 units from position 1 and 18 from position 2, so the value stays
    // and nothing may flash.
    click(face(787.5 + 30.0 + 12.0, 215.0)); // still nearest to NORMAL
    EXPECT_TRUE(flash().isEmpty());

    // Dragging along the slider steps through the positions; beyond its ends it stays at them.
    press(face(775.0, 215.0));
    EXPECT_FLOAT_EQ(value("character"), 0.0f);
    // One jump from left of the first position to just right of the last: the value comes from
    // where the pointer is, not from how far it moved.
    drag(face(850.0, 215.0));
    EXPECT_FLOAT_EQ(value("character"), 2.0f);
    drag(face(700.0, 215.0));
    EXPECT_FLOAT_EQ(value("character"), 0.0f);
    release(face(700.0, 215.0));
}

// The wheels start away from their defaults of 12 dB, 0 dB and 100 %, so each reset shows. The
// power button is then pressed twice, with the release on it and 70 units below it.
TEST_F(EditorInput, DoubleClicksResetTheWheelsAndThePowerButtonTogglesOnlyWhenReleasedOnIt)
{
    set("drive", -10.0f);
    set("output", 7.0f);
    set("mix", 30.0f);
    doubleClick(face(kDriveX, kDriveY));
    doubleClick(face(800.0, 465.5));
    doubleClick(face(835.0, 465.5));
    EXPECT_FLOAT_EQ(value("drive"), 12.0f);
    EXPECT_FLOAT_EQ(value("output"), 0.0f);
    EXPECT_FLOAT_EQ(value("mix"), 100.0f);

    std::vector<juce::Rectangle<int>> repaints;
    // Holds a reference to the local vector, so the hook is removed at the end of the test, before
    // the vector goes.
    editor().repaintHook = [&](juce::Rectangle<int> area) { repaints.push_back(area); };
    const bool before = rig.machine.isBypassed();
    press(face(817.0, 80.0));
    EXPECT_TRUE(editor().powerHeld);
    // Fatal, because back() on an empty vector is undefined.
    ASSERT_FALSE(repaints.empty());
    EXPECT_EQ(repaints.back(), editor().getLocalBounds()) << "pressed, the whole face repaints";
    repaints.clear();
    release(face(817.0, 80.0));
    EXPECT_FALSE(editor().powerHeld);
    // The press alone only sets powerHeld; the bypass is compared after the release, which is what
    // switches it.
    EXPECT_NE(rig.machine.isBypassed(), before);
    EXPECT_FALSE(repaints.empty());
    TestClock::advance(1.0);

    repaints.clear();
    press(face(817.0, 80.0));
    release(face(817.0, 150.0)); // let go below the button
    // Still different from before, because the first click switched the bypass and this one did
    // not switch it back.
    EXPECT_NE(rig.machine.isBypassed(), before) << "released off the button: unchanged";
    EXPECT_FALSE(editor().powerHeld);
    ASSERT_FALSE(repaints.empty());
    // A release off the button changes no state, but the face must still be repainted to show the
    // button up again.
    EXPECT_EQ(repaints.back(), editor().getLocalBounds());
    editor().repaintHook = nullptr;
}

// Sends a whole drive stroke and a double-click on the mix, which unzoomed would move the drive
// and reset the mix to 100 %.
TEST_F(EditorInput, NothingMovesWhileZoomed)
{
    vantle::MachineEditor& e = editor();
    e.setZoom(true);
    set("drive", 0.0f);
    set("mix", 40.0f);
    // The screen covers the whole window when zoomed, so the face's handlers are called directly.
    const juce::Point<float> drive = face(kDriveX, kDriveY);
    // Builds by hand what the peer would otherwise deliver, with the editor as the component and
    // the drive's centre as the point of the press. clicks is the click count the handler sees.
    auto event = [&](juce::Point<float> p, int clicks) {
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys::leftButtonModifier,
                                1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &e, &e, juce::Time::getCurrentTime(), drive,
                                juce::Time::getCurrentTime(), clicks, false);
    };
    e.mouseDown(event(drive, 1));
    e.mouseDrag(event(drive - juce::Point<float>(0.0f, 200.0f), 1));
    e.mouseUp(event(drive - juce::Point<float>(0.0f, 200.0f), 1));
    e.mouseDoubleClick(event(face(835.0, 465.5), 2));
    EXPECT_FLOAT_EQ(value("drive"), 0.0f);
    EXPECT_FLOAT_EQ(value("mix"), 40.0f);
    EXPECT_EQ(e.faceDrag, 0);
}

// A key returns false here when neither the editor nor the recording scene takes it. Ctrl+Z is the
// one the editor keeps, so it must be missing from the scene's list.
TEST_F(EditorInput, KeysWithoutAnEditorUseGoOnToTheScene)
{
    RecordingSceneHost host(rig.machine);
    reopenThrough(host);
    ASSERT_NE(host.scene, nullptr);
    EXPECT_FALSE(key(juce::KeyPress::deleteKey));
    EXPECT_FALSE(key('a', {}, 'a'));
    EXPECT_FALSE(key(juce::KeyPress::escapeKey, ctrl));
    EXPECT_TRUE(key('Z', ctrl));
    EXPECT_FALSE(key('Z', juce::ModifierKeys::altModifier)) << "Z without Ctrl is the scene's";
    const std::vector<std::string> expected { "keyPressed " + juce::KeyPress(juce::KeyPress::deleteKey).getTextDescription().toStdString(),
                                              "keyPressed " + juce::KeyPress('a', {}, 'a').getTextDescription().toStdString(),
                                              "keyPressed " + juce::KeyPress(juce::KeyPress::escapeKey, ctrl, 0).getTextDescription().toStdString(),
                                              "keyPressed " + juce::KeyPress('Z', juce::ModifierKeys::altModifier, 0).getTextDescription().toStdString() };
    std::vector<std::string> keys;
    // The scene records other calls too. rfind() with position 0 matches only at the start of the
    // line, which picks out the key lines in their order.
    for (const std::string& line : host.scene->calls)
        if (line.rfind("keyPressed", 0) == 0)
            keys.push_back(line);
    EXPECT_EQ(keys, expected);
}

TEST_F(EditorInput, TheUndoButtonShowsPressedForOneHundredEightyMillisecondsAndUndoes)
{
    vantle::MachineEditor& e = editor();
    set("mix", 60.0f);
    // Closes the mix change as a step of its own, so the button has exactly that to take back,
    // from 60 to 100 %.
    undo().commit();
    const juce::Point<float> undoButton = dot(227.0, 175.0);
    mouse(undoButton, {});
    // 3 is the undo button's code, both for hovering and for the pressed look polled below.
    EXPECT_EQ(e.screen.hoverChromeCode, 3);
    press(undoButton);
    release(undoButton);
    EXPECT_EQ(flash(), "UNDO: MIX");
    EXPECT_FLOAT_EQ(value("mix"), 100.0f);
    EXPECT_EQ(e.pollHost().pressedChromeCode, 3);
    // Checked on both sides of the limit: 0.17 s after the click the button still shows pressed,
    // at 0.19 s it no longer does.
    TestClock::advance(0.17);
    EXPECT_EQ(e.pollHost().pressedChromeCode, 3);
    TestClock::advance(0.02);
    EXPECT_EQ(e.pollHost().pressedChromeCode, 0);

    // Hovering it with nothing left to undo says so, dimmed, unless a flash or a drag text shows.
    while (!undo().undo().isEmpty())
    {
    }
    // Lets the flash from the click run out, as it would otherwise hide the hint.
    TestClock::advance(2.0);
    // One pixel further, so that JUCE sees a move and not a repeat of the last position.
    mouse(undoButton + juce::Point<float>(1.0f, 0.0f), {});
    vantle::ScreenState s = e.pollHost();
    EXPECT_EQ(s.statusText, "NOTHING TO UNDO");
    EXPECT_TRUE(s.statusDim);
    e.screen.flashMessage("HELLO");
    s = e.pollHost();
    EXPECT_EQ(s.statusText, "HELLO");
    EXPECT_FALSE(s.statusDim);
    TestClock::advance(2.0);
    // Set by hand in place of a real wheel drag. It must win over the hint although the pointer is
    // still on the undo button.
    e.hoverText = "MIX 50%";
    s = e.pollHost();
    EXPECT_EQ(s.statusText, "MIX 50%");
    EXPECT_FALSE(s.statusDim);
    e.hoverText = {};
}

TEST_F(EditorInput, TheTypeArrowsStepThroughTheTypeMenuAndWrapBothWays)
{
    vantle::MachineHost& m = rig.machine;
    const int n = m.getTypeMenuSize();
    // With more than two entries the first, second and last are distinct, so a step in the wrong
    // direction can't pass.
    ASSERT_GT(n, 2);
    set("source", static_cast<float>(m.getTypeAtMenuPosition(0)));
    // The arrow at 160 steps back and the one at 236 steps on: position 0, then n - 1, 0 and 1.
    click(dot(160.0, 8.0));
    EXPECT_EQ(static_cast<int>(value("source")), m.getTypeAtMenuPosition(n - 1)) << "back from the first wraps to the last";
    click(dot(236.0, 8.0));
    EXPECT_EQ(static_cast<int>(value("source")), m.getTypeAtMenuPosition(0)) << "on from the last wraps to the first";
    click(dot(236.0, 8.0));
    EXPECT_EQ(static_cast<int>(value("source")), m.getTypeAtMenuPosition(1));
}

TEST_F(EditorInput, TheMissionArrowsOpenTheNeighbouringMissionsCyclically)
{
    vantle::MachineHost& m = rig.machine;
    ASSERT_TRUE(m.saveMission("ALPHA"));
    ASSERT_TRUE(m.saveMission("BETA"));
    const std::vector<vantle::MissionEntry> list = m.listMissions();
    const int n = static_cast<int>(list.size());
    ASSERT_EQ(n, 17) << "15 built-in missions and the two user missions";
    // Starts on index 16, the last one. The arrows then lead to 0, back to 16 and on to 15, which
    // is the other user mission.
    ASSERT_TRUE(m.openMission(n - 1));
    rig.tick();
    click(dot(130.0, 8.0));
    EXPECT_EQ(m.getCurrentMissionIndex(), 0) << "on from the last user mission to the first built-in one";
    click(dot(16.0, 8.0));
    EXPECT_EQ(m.getCurrentMissionIndex(), n - 1);
    click(dot(16.0, 8.0));
    EXPECT_EQ(m.getCurrentMissionIndex(), n - 2);
    EXPECT_TRUE(list[static_cast<size_t>(n - 2)].isUser);

    // A machine that lists no missions: the arrows do nothing.
    RecordingSceneHost host(rig.machine);
    // Set before the editor opens, so the new editor gets an empty list from the start.
    host.noMissions = true;
    reopenThrough(host);
    // Read from the machine itself, not through the host with the empty list, so a mission opened
    // by mistake would show.
    const int before = m.getCurrentMissionIndex();
    editor().screen.flashText = {};
    click(dot(130.0, 8.0));
    click(dot(16.0, 8.0));
    EXPECT_EQ(m.getCurrentMissionIndex(), before);
    EXPECT_TRUE(flash().isEmpty());
}

// Clicks twice within one animation: the second click must turn follow off again and also give the
// animation a new start time.
TEST_F(EditorInput, TheFollowButtonSwitchesFollowAndRestartsItsPressAnimation)
{
    vantle::MachineEditor& e = editor();
    ASSERT_FALSE(e.isFollowOn());
    press(face(817.5, 285.0));
    release(face(817.5, 285.0));
    EXPECT_TRUE(e.isFollowOn());
    EXPECT_EQ(flash(), "FOLLOW ON");
    EXPECT_TRUE(e.animTimer.isTimerRunning());
    EXPECT_TRUE(e.followEvent.switchedOn);
    // The clock stands still during the click, so the second start time can be expected exactly
    // 0.2 s later.
    const double first = e.followEvent.time;

    TestClock::advance(0.2); // within the first click's animation
    press(face(817.5, 285.0));
    release(face(817.5, 285.0));
    EXPECT_FALSE(e.isFollowOn());
    EXPECT_EQ(flash(), "FOLLOW OFF");
    EXPECT_FALSE(e.followEvent.switchedOn);
    EXPECT_NEAR(e.followEvent.time, first + 0.2, 1e-9) << "the animation starts again from the second click";
    EXPECT_TRUE(e.animTimer.isTimerRunning());
}
