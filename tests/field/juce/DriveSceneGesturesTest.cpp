// The scene's gestures and sink against the real processor and editor: what a drop, a drag, a
// flick, the wheel and the keys write into the parameters, the held flags and the command ring,
// the screen's messages, and that every change gesture ends on the object it began on, also when
// the demo starts or the editor closes in mid-drag.
#include "field/juce/DriveScene.h"

#include "field/FieldGestures.h"
#include "field/ZoneSinkRules.h"
#include "motion/TargetBox.h"
#include "support/EditorRig.h"
#include "support/GestureBalance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

using editortest::EditorRig;
using editortest::GestureBalance;
using processortest::drainCommands;

namespace {

// Drives the scene by direct calls with its own clock, so double clicks, dead zones and flicks
// depend on the times a test passes and not on how fast it runs. The processor and editor are
// real, so each result can be read where it matters: parameters, held flags, command ring or
// screen message.
class SceneGestures : public ::testing::Test
{
protected:
    // Must stay the first member: members are initialised in this order, and the two references
    // below are taken from the rig.
    EditorRig rig;
    RavelStrikeProcessor& processor = *rig.processor;
    // Bound once for the life of the fixture, so a test that closes the editor has to turn to the
    // processor alone afterwards.
    DriveScene& scene = *dynamic_cast<DriveScene*> (rig.editor().scene.get());
    // The last time handed to the scene, which lets a test that repeats a gesture start it after
    // the previous one ended.
    double clock = 10.0;

    // Carries only the click count and the modifiers that matter here. Its position stays at the
    // origin, because the scene gets the position in dots as separate arguments.
    juce::MouseEvent event (int clicks, juce::ModifierKeys mods = {})
    {
        const juce::Time now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &rig.editor(), &rig.editor(), now, {}, now, clicks, false);
    }
    // Runs before the mouse call in down(), drag() and up(), so the scene stamps the gesture with
    // the new time and not the previous one.
    void at (double t)
    {
        clock = t;
        scene.setClock (t);
    }
    void down (double t, double x, double y, int clicks = 1, juce::ModifierKeys mods = {})
    {
        at (t);
        scene.mouseDown (x, y, event (clicks, mods));
    }
    void drag (double t, double x, double y, juce::ModifierKeys mods = {})
    {
        at (t);
        scene.mouseDrag (x, y, event (1, mods));
    }
    void up (double t)
    {
        at (t);
        scene.mouseUp (event (1));
    }
    /// A double click at (x, y) that is left pressed.
    void dropAt (double t, double x, double y)
    {
        down (t, x, y, 1);
        up (t + 0.05);
        // The second press comes 0.1 s after the first and carries the count of 2. No release
        // follows, so the caller can look at the gestures the drop opened and must call up()
        // itself.
        down (t + 0.1, x, y, 2);
    }
    // Targets count from 0 in the code but from 1 in parameter ids: plain (0, "focus") reads
    // "z1_focus".
    float plain (int target, const char* suffix) { return processortest::plainOf (processor, "z" + juce::String (target + 1) + "_" + suffix); }
    bool engineHeld (int target) { return processor.mainSet.heldTargets[static_cast<std::size_t> (target)].load(); }
    // Sets the parameters and the model's slot together. The centre helpers read the model, so a
    // press can be aimed right after this call without waiting for the editor to carry the
    // parameters over. A gain of 0 dB leaves the slot free.
    void place (int target, float hz, float width, float db)
    {
        processortest::setPlain (processor, "z" + juce::String (target + 1) + "_focus", hz);
        processortest::setPlain (processor, "z" + juce::String (target + 1) + "_width", width);
        processortest::setPlain (processor, "z" + juce::String (target + 1) + "_db", db);
        scene.model().target[static_cast<std::size_t> (target)] = rsface::ZoneTarget { hz, width, db, 0 };
    }
    double centreX (int i) { return rsface::fieldXForFrequency (scene.model().target[static_cast<std::size_t> (i)].frequencyHz); }
    // Goes through the target's box, since the vertical centre depends on shape, width and gain
    // together, while the horizontal one follows from the frequency alone.
    double centreY (int i)
    {
        const rsface::ZoneTarget& t = scene.model().target[static_cast<std::size_t> (i)];
        return rsface::targetBox (t.shape, t.frequencyHz, t.widthOctaves, t.gainDb).centreY;
    }
    /// A 100-dot flick to the right within 0.09 s, released at once, from target i's centre.
    void flick (int i, double t)
    {
        const double x = centreX (i), y = centreY (i);
        down (t, x, y);
        // Nine moves of about 11.1 dots, 10 ms apart, make some 1100 dots per second, or nearly 49
        // octaves per second at 22.88 dots per octave. Averaged over the whole 0.59 s press it
        // would be about 170 dots per second, so the result depends on the speed being taken from
        // the latest moves.
        for (int k = 1; k <= 9; ++k)
            drag (t + 0.5 + 0.01 * k, x + 100.0 * k / 9.0, y);
        up (t + 0.59);
    }
};

} // namespace

TEST_F (SceneGestures, DropWritesAPlainTargetAndItsGesturesCloseAtTheRelease)
{
    GestureBalance balance;
    balance.watch (processor.getParameters());
    // Leftovers of an earlier target in the slot. They differ from what a drop writes, so the
    // zeros and the 1 checked below can only come from the drop.
    processortest::setPlain (processor, "z1_shape", 2.0f);
    processortest::setPlain (processor, "z1_eq", 1.0f);
    processortest::setPlain (processor, "z1_nofollow", 1.0f);
    processortest::setPlain (processor, "z1_on", 0.0f);

    dropAt (10.0, 128.0, 100.0);
    // The field spans 14 to 242 dots for 20 Hz to 20 kHz, so x = 128 is the middle: 20 * 10^1.5 =
    // 632.46 Hz. The gain falls by 1 dB per 68/15 dots down to 0 dB at y = 164, so y = 100 gives
    // 64 / 4.5333 = 14.118 dB.
    EXPECT_NEAR (plain (0, "focus"), 632.46, 0.5);
    EXPECT_NEAR (plain (0, "db"), 14.118, 0.02);
    EXPECT_NEAR (plain (0, "width"), 1.5, 1e-6);
    for (const char* s : { "shape", "source", "eq", "nofollow" })
    {
        EXPECT_EQ (plain (0, s), 0.0f) << s;
        EXPECT_EQ (scene.openGestureDepth (0, s), 1) << s << " stays open until the release";
    }
    EXPECT_EQ (plain (0, "on"), 1.0f);
    EXPECT_EQ (scene.openGestureDepth (0, "on"), 1);
    EXPECT_EQ (scene.openGestureDepth (0, "focus"), 1);
    // A dropped target is held from the press on, unlike an existing one, which is held only once
    // the pointer leaves the dead zone.
    EXPECT_TRUE (engineHeld (0));
    // The drop also started a pulse in slot 0, which moves the next index on.
    EXPECT_EQ (scene.nextPulseIndex(), 1);

    // The odd distance is 76 * log10 (2) dots, exactly one octave on this axis, so the focus
    // doubles from 632.46 to 1264.9 Hz.
    drag (10.2, 128.0 + 22.87827967046257, 100.0);
    EXPECT_NEAR (plain (0, "focus"), 1264.9, 1.0);
    EXPECT_TRUE (engineHeld (0));
    up (10.3);
    EXPECT_FALSE (engineHeld (0));
    for (const char* s : { "focus", "width", "db", "shape", "source", "eq", "nofollow", "on" })
        EXPECT_EQ (scene.openGestureDepth (0, s), 0) << s;
    EXPECT_EQ (balance.begins, balance.ends);
    // Without this the equality above would also hold if the listener had heard nothing at all.
    EXPECT_GT (balance.begins, 0);
}

TEST_F (SceneGestures, FifthDropSaysTargetsMaxAndChangesNothing)
{
    // Fills all four slots with narrow targets at 100 to 400 Hz. The double click at x = 230 lies
    // near 13.9 kHz, far from them, so it asks for a new target and does not hit an old one.
    for (int i = 0; i < 4; ++i)
        place (i, 100.0f * static_cast<float> (i + 1), 0.25f, 6.0f);
    dropAt (10.0, 230.0, 40.0);
    EXPECT_EQ (rig.editor().screen.flashText, "4 TARGETS MAX");
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR (plain (i, "focus"), 100.0f * static_cast<float> (i + 1), 0.01f);
    EXPECT_TRUE (drainCommands (processor).empty());
    up (10.2);
}

TEST_F (SceneGestures, HeldFlagsFollowTheDragPastTheDeadZone)
{
    place (1, 1000.0f, 1.5f, 10.0f);
    const double x = centreX (1), y = centreY (1);
    down (10.0, x, y);
    // One dot is still inside the dead zone, so a click with a slightly shaky hand neither holds
    // nor moves the target.
    drag (10.05, x + 1.0, y);
    EXPECT_FALSE (engineHeld (1)) << "inside the dead zone nothing is held";
    // Moves up by 68/15 dots, which is 1 dB, with x back at the start. The full decibel arrives,
    // from 10 to 11, so the dead zone delays the drag but is not subtracted from it.
    drag (10.1, x, y - 4.533333333333333);
    EXPECT_TRUE (engineHeld (1));
    EXPECT_NEAR (plain (1, "db"), 11.0f, 0.01f);
    // The pointer has rested for 0.4 s since the last move, so no speed is left to throw with.
    up (10.5);
    EXPECT_FALSE (engineHeld (1));
    EXPECT_TRUE (drainCommands (processor).empty()) << "a slow release throws nothing";
}

TEST_F (SceneGestures, FlickPushesTheMappedThrowAndSaysThrown)
{
    rig.editor().setSize (1740, 1160);
    place (0, 200.0f, 1.5f, -10.0f);
    // Empties the ring first, so the count after the flick covers the flick alone.
    drainCommands (processor);
    flick (0, 10.0);
    const auto commands = drainCommands (processor);
    ASSERT_EQ (commands.size(), 1u);
    const MotionCommand& c = commands[0];
    EXPECT_EQ (c.kind, MotionCommand::throwTarget);
    EXPECT_EQ (c.target, 0);
    // The command's x is the base-2 logarithm of the frequency. The flick covers 100 dots, so 200
    // Hz becomes 200 * 10^(100/76), about 4138 Hz, and x is about 12.01.
    EXPECT_NEAR (c.x, std::log2 (scene.model().target[0].frequencyHz), 1e-9) << "from where it was let go";
    EXPECT_GT (scene.model().target[0].frequencyHz, 3000.0);
    EXPECT_NEAR (c.y, 10.0, 1e-4);
    // The window is twice the design width: the pointer's velocity counts double before mapping.
    const double vOct = scene.model().throwVelocityX / rsface::kDotsPerOctave;
    // The sign turns round because y grows downwards on the screen while the gain grows upwards.
    const double vDb = -scene.model().throwVelocityY / rsface::kDotsPerDb;
    const rsface::FlingVelocity mapped = rsface::flingVelocity (2.0 * vOct, 2.0 * vDb);
    EXPECT_GT (vOct, 10.0);
    EXPECT_NEAR (c.vx, mapped.octavesPerSecond, 1e-9);
    EXPECT_NEAR (c.vy, mapped.dbPerSecond, 1e-9);
    EXPECT_EQ (c.move, 0);
    EXPECT_EQ (c.legacyRate, 4);
    EXPECT_EQ (c.legacyDepth, 1);
    EXPECT_FALSE (c.keepParameters);
    EXPECT_EQ (c.sign, 1);
    EXPECT_EQ (rig.editor().screen.flashText, "THROWN");
    EXPECT_TRUE (scene.model().moving[0]);
}

TEST_F (SceneGestures, BlockedThrowsPushNothingAndPausedMotionIsResumed)
{
    // A parameter that is switched on before the flick, and whether it keeps the throw from
    // happening.
    struct Case { const char* id; bool blocks; };
    for (const Case c : { Case { "nothrow", true }, Case { "follow", true }, Case { "motionpause", false } })
    {
        // Needed in each round, because the flick before has dragged the target several octaves
        // up.
        place (0, 200.0f, 1.5f, 10.0f);
        processortest::setPlain (processor, c.id, 1.0f);
        rig.editor().screen.flashText = {};
        drainCommands (processor);
        // Starts a second after the last release, so the scene's time runs forward and the press
        // does not join the previous flick.
        flick (0, clock + 1.0);
        const auto commands = drainCommands (processor);
        EXPECT_EQ (commands.empty(), c.blocks) << c.id;
        EXPECT_EQ (rig.editor().screen.flashText == "THROWN", !c.blocks) << c.id;
        EXPECT_EQ (scene.model().moving[0], !c.blocks) << c.id << ": the model takes back a refused throw";
        if (!c.blocks)
        {
            EXPECT_EQ (processortest::plainOf (processor, "motionpause"), 0.0f) << "a throw un-pauses";
        }
        processortest::setPlain (processor, c.id, 0.0f);
        // No engine runs here to end a motion, so the accepted throw would otherwise leave its
        // flags set. The next case has to start from a target at rest.
        scene.model().moving = {};
        scene.model().trailing = {};
    }
}

TEST_F (SceneGestures, KeysDeleteAndSelectAll)
{
    place (0, 200.0f, 1.0f, 10.0f);
    place (2, 3000.0f, 1.0f, -6.0f);
    rig.editor().screen.flashText = {};
    // Returning false leaves the key unhandled, so with nothing selected it can still serve
    // someone else.
    EXPECT_FALSE (scene.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey))) << "nothing selected";
    EXPECT_TRUE (scene.keyPressed (juce::KeyPress ('a', juce::ModifierKeys::ctrlModifier, 'a')));
    EXPECT_EQ (scene.selectionMask(), 0b101);
    EXPECT_TRUE (scene.keyPressed (juce::KeyPress (juce::KeyPress::returnKey))) << "the selection's menu";
    EXPECT_FALSE (scene.keyPressed (juce::KeyPress ('x')));
    EXPECT_TRUE (scene.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey)));
    // Deleting means a gain of 0 dB; the parameters have no separate flag for presence.
    EXPECT_EQ (plain (0, "db"), 0.0f);
    EXPECT_EQ (plain (2, "db"), 0.0f);
    EXPECT_TRUE (rig.editor().screen.flashText.isEmpty()) << "deleting by key says nothing";
    // The capital letter works as well. Both targets are gone by now, so the selection comes out
    // empty, yet the key still counts as handled.
    EXPECT_TRUE (scene.keyPressed (juce::KeyPress ('A', juce::ModifierKeys::ctrlModifier, 'A')));
    EXPECT_EQ (scene.selectionMask(), 0);
}

TEST_F (SceneGestures, WheelWidensTheSelectionAndHitBoxesGrowByTwo)
{
    place (0, 200.0f, 1.0f, 10.0f);
    place (3, 4000.0f, 1.0f, 10.0f);
    scene.setSelectionMask (0b1001);
    // The pointer is over target 3 only, but that target belongs to the selection, so target 0
    // widens with it.
    EXPECT_TRUE (scene.mouseWheelMove (centreX (3), centreY (3), 1.0 / 3.0, false));
    EXPECT_NEAR (plain (0, "width"), 2.0f, 1e-4);
    EXPECT_NEAR (plain (3, "width"), 2.0f, 1e-4);
    EXPECT_EQ (scene.openGestureDepth (3, "width"), 1) << "the wheel gesture lives on";
    // A wheel has no release to end its gesture, so the gesture outlives the event. The test
    // closes it through the model, which reports the end back to the scene.
    scene.model().endWheelGesture (scene);
    EXPECT_EQ (scene.openGestureDepth (3, "width"), 0);

    const auto boxes = scene.targetHitBoxes();
    // The list holds present targets only, so a position in it is not a target number: entry 1 is
    // target 3.
    ASSERT_EQ (boxes.size(), 2u);
    EXPECT_EQ (boxes[1].index, 3);
    // Built with the width of 2 octaves that the wheel has just written. The hit box adds two dots
    // on each side to this one.
    const rsface::TargetBox b = rsface::targetBox (0, 4000.0, 2.0, 10.0);
    EXPECT_NEAR (boxes[1].halfWidth, b.halfWidth + 2.0, 1e-3);
    EXPECT_NEAR (boxes[1].halfHeight, b.halfHeight + 2.0, 1e-3);
    EXPECT_TRUE (scene.contextClick (centreX (3), centreY (3))) << "its menu";
    EXPECT_FALSE (scene.openMenuForTarget (1)) << "absent";
    EXPECT_TRUE (scene.openSelectionMenu());
}

TEST_F (SceneGestures, SinkFlipsAMovingTargetOnceAndHandsOverALiveOne)
{
    place (0, 500.0f, 1.0f, 10.0f);
    drainCommands (processor);
    rsface::ZoneModel& m = scene.model();
    // Set by hand in place of a running engine. The flag makes the sink send a command when the
    // gain changes sign.
    m.moving[0] = true;
    // The gain goes from +10 to -10 dB, which is a flip. The next call, from -10 to -12, keeps the
    // sign and must add nothing.
    scene.zoneMoved (0, 500.0, 1.0, -10.0);
    scene.zoneMoved (0, 520.0, 1.0, -12.0);
    auto commands = drainCommands (processor);
    ASSERT_EQ (commands.size(), 1u) << "the same sign again pushes nothing";
    EXPECT_EQ (commands[0].kind, MotionCommand::flip);
    EXPECT_EQ (commands[0].target, 0);

    HomeRecord::Home before;
    ASSERT_TRUE (processor.mainSet.motion.homes[0].load (before));
    // From -12 to +14 dB the sign changes again, but a live target gets a new home record in place
    // of a flip. The higher count shows that the record was really published, with x = log2 (800)
    // and y in decibels.
    m.live[0] = true;
    scene.zoneMoved (0, 800.0, 1.0, 14.0);
    HomeRecord::Home after;
    ASSERT_TRUE (processor.mainSet.motion.homes[0].load (after));
    EXPECT_GT (after.count, before.count);
    EXPECT_NEAR (after.x, std::log2 (800.0), 1e-3);
    EXPECT_NEAR (after.y, 14.0, 1e-3);
    EXPECT_EQ (after.sign, 1);
    EXPECT_TRUE (drainCommands (processor).empty()) << "a live target is handed over, not flipped";
}

TEST_F (SceneGestures, SinkReleaseStopAndMessages)
{
    GestureBalance balance;
    balance.watch (processor.getParameters());
    // A grab without a drop opens gestures for the three values a drag can change. The switches,
    // shape and source stay out of the host's automation.
    scene.zoneGrabbed (1);
    scene.zoneReleased (1);
    EXPECT_EQ (balance.begins, 3) << "focus, width and db only";
    EXPECT_EQ (balance.ends, 3);

    place (2, 700.0f, 1.0f, 8.0f);
    drainCommands (processor);
    scene.model().moving[2] = scene.model().live[2] = true;
    // Puts the shown target away from its stored 700 Hz and 8 dB. Stopping must write the place
    // where the target is seen, not leave the old one.
    scene.model().target[2] = rsface::ZoneTarget { 900.0, 1.0, -9.0, 0 };
    scene.zoneStopped (2);
    EXPECT_NEAR (plain (2, "focus"), 900.0f, 0.5f);
    EXPECT_NEAR (plain (2, "db"), -9.0f, 0.01f);
    const auto commands = drainCommands (processor);
    ASSERT_EQ (commands.size(), 1u);
    EXPECT_EQ (commands[0].kind, MotionCommand::stop);
    EXPECT_EQ (commands[0].target, 2);
    EXPECT_FALSE (scene.model().moving[2] || scene.model().live[2]);

    // The sink renames the prefix on the way to the screen, so the model may go on saying ZONES.
    scene.zoneMessage ("ZONES: ATTACK");
    EXPECT_EQ (rig.editor().screen.flashText, "TARGETS: ATTACK");
    scene.zoneMessage ("THROWN");
    scene.zoneMessage ("THROWN");
    EXPECT_EQ (rig.editor().screen.flashText, "THROWN") << "repetition is no reason to hide it";
}

TEST_F (SceneGestures, EveryBeginEndsWhenTheDemoStartsMidDrag)
{
    place (0, 1000.0f, 1.5f, 10.0f);
    GestureBalance mine;
    mine.watch (processor.getParameters());
    const double x = centreX (0), y = centreY (0);
    down (10.0, x, y);
    drag (10.1, x + 20.0, y);
    ASSERT_EQ (processor.startDemo(), 0);
    ASSERT_NE (processor.demoTree(), nullptr);
    // Watches the demo's own parameters from here on, so a gesture that began on the user's tree
    // and ended on this one would upset both balances.
    GestureBalance demo;
    demo.watch (processor.demoTree()->processor.getParameters());
    // The button is still down, so the scene gets moves for a drag whose gestures belong to the
    // tree it no longer shows.
    drag (10.2, x + 30.0, y);
    up (10.6);
    EXPECT_EQ (mine.begins, mine.ends) << "the gestures begun on the user's tree end there";
    EXPECT_GT (mine.begins, 0);
    EXPECT_EQ (demo.begins, demo.ends);
    processor.stopDemo();
}

TEST_F (SceneGestures, ClosingTheEditorMidDragEndsItsGesturesAndHolds)
{
    GestureBalance balance;
    balance.watch (processor.getParameters());
    dropAt (10.0, 128.0, 100.0);
    drag (10.2, 140.0, 90.0);
    ASSERT_TRUE (engineHeld (0));
    // Proves that gestures are open at the moment of closing; otherwise the balance after it would
    // say nothing.
    ASSERT_GT (balance.begins, balance.ends);
    // No release will arrive any more, so closing has to end the gestures and clear the held flag
    // itself.
    rig.close();
    EXPECT_EQ (balance.begins, balance.ends);
    EXPECT_FALSE (engineHeld (0));
}

TEST_F (SceneGestures, FollowedTargetsKeepTheirHomeUnlessDraggedOrMoving)
{
    std::array<ravelstrike::TargetFollow, 4> follow {};
    follow[0].boundId = 7;
    follow[0].shift = 1.0; // the sound sits an octave above the stored focus
    processor.mainSet.analysis.restoreTargetFollow (follow);

    struct Case { double shown; double stored; };
    // The stored focus is the shown one less the shift of one octave: 1000 Hz becomes 500. For 60
    // Hz that would be 30, below the range, so 40 is stored.
    for (const Case c : { Case { 1000.0, 500.0 }, Case { 60.0, 40.0 } })
    {
        scene.zoneMoved (0, c.shown, 1.0, 10.0);
        EXPECT_NEAR (plain (0, "focus"), c.stored, 0.05 * c.stored) << c.shown;
    }
    scene.model().moving[0] = true;
    scene.zoneMoved (0, 1000.0, 1.0, 10.0);
    EXPECT_NEAR (plain (0, "focus"), 1000.0f, 5.0f) << "a moving target is where the engine puts it";
    scene.model().moving[0] = false;

    place (0, 1000.0f, 1.5f, 10.0f);
    const double x = centreX (0), y = centreY (0);
    down (10.0, x, y);
    // One octave to the right of 1000 Hz. The result is 2000 and not 1000, so the shift is not
    // taken off while the user drags.
    drag (10.1, x + 22.87827967046257, y);
    EXPECT_NEAR (plain (0, "focus"), 2000.0f, 10.0f) << "a dragged target goes where the pointer is";
    up (10.5);
}

TEST_F (SceneGestures, AFullRingDropsTheCommandAndNothingElseChanges)
{
    place (0, 200.0f, 1.5f, 10.0f);
    drainCommands (processor);
    // The ring takes one command less than it has slots. The filler names target 3, so a throw or
    // stop for target 0 that got in would show up in the check below.
    for (int k = 0; k < MotionCommandRing::slotCount - 1; ++k)
        processor.mainSet.motion.pushCommand (rsface::stopCommand (3));
    flick (0, 10.0);
    EXPECT_EQ (rig.editor().screen.flashText, "THROWN");
    // The stop finds no room either, but the model's moving flag is cleared and the gestures are
    // closed all the same.
    scene.zoneStopped (0);
    const auto commands = drainCommands (processor);
    EXPECT_EQ (commands.size(), static_cast<std::size_t> (MotionCommandRing::slotCount - 1));
    for (const MotionCommand& c : commands)
        EXPECT_EQ (c.target, 3) << "neither the throw nor the stop found room";
    EXPECT_FALSE (scene.model().moving[0]);
    EXPECT_EQ (scene.openGestureDepth (0, "focus"), 0);
}
