// The scene's side of the demo and the tutorial: the demo's target verbs played on the real model
// and parameters of the tree in use (written without change gestures), their durations and ghost
// cursor, the interaction reset around a demo, and the field's tutorial anchors.
#include "field/juce/DriveScene.h"

#include "ParameterLayout.h"
#include "RavelStrikeProcessor.h"
#include "editor/juce/MachineEditor.h"
#include "field/FieldDemo.h"
#include "field/FieldGestures.h"
#include "field/ZoneSinkRules.h"
#include "field/juce/DriveSceneSupport.h"
#include "guide/DemoVerbs.h"
#include "motion/TargetBox.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kWander = 3; ///< the move a "rate" gives a target that has none

/// Argument i of the action, the verb's default when it is missing or not finite.
double argument (const vantle::DemoVerb& verb, const vantle::DemoAction& action, int i)
{
    // A missing argument and a NaN or infinite one end up the same: callers clamp or multiply the
    // result, and std::clamp would let a NaN through to a parameter.
    const double a = vantle::demoArgument (verb, action.args, i);
    return std::isfinite (a) ? a : verb.defaults[static_cast<std::size_t> (i)];
}

// Limits progress to 0..1. A NaN or infinite progress counts as 0, the start, so it can't be taken
// for the end, where a fling releases and a throw is pushed.
double clampedProgress (double progress)
{
    return std::isfinite (progress) ? std::clamp (progress, 0.0, 1.0) : 0.0;
}

} // namespace

// Builds the event that demoFling hands to mouseDown, mouseDrag and mouseUp. It carries no
// position and no modifiers: the coordinates go to those handlers as separate arguments, and they
// take from the event just its single click and the fact that Shift and Alt are up.
juce::MouseEvent DriveScene::demoMouseEvent() const
{
    auto& desktop = juce::Desktop::getInstance();
    const auto sources = desktop.getMouseSources();
    // The first source that isn't touch is preferred. With touch sources alone the first of them
    // stands, and with an empty list the desktop's main source is used.
    int chosen = sources.isEmpty() ? -1 : 0;
    for (int i = 0; i < sources.size(); ++i)
        if (!sources.getReference (i).isTouch())
        {
            chosen = i;
            break;
        }
    const juce::MouseInputSource source = chosen >= 0 ? sources.getReference (chosen) : desktop.getMainMouseSource();
    const juce::Time now = juce::Time::getCurrentTime();
    auto* component = static_cast<juce::Component*> (&editor);
    return juce::MouseEvent (source, {}, {}, juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                             juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, component,
                             component, now, {}, now, 1, false);
}

// Gives 0 for a verb that is done in one call, such as flip or spawn. demoFling refuses to play
// without a duration above 0, and demoRaiseOrThrow scales a throw's path by it.
double DriveScene::demoActionDuration (const vantle::DemoAction& action)
{
    // Only the scene's own timed verbs; the menu's walk is the controller's time.
    if (action.verb == "raise" || action.verb == "throw" || action.verb == "fling")
        return vantle::demoVerbDuration (action.verb, action.args);
    return 0.0;
}

// Plays one action at the given progress and tells whether it was accepted. The verbs that need no
// target are handled first, before the index is looked up. Raise, throw and fling expect repeated
// calls with rising progress; the other verbs ignore progress and do their whole work in each
// call.
bool DriveScene::applyDemoAction (const vantle::DemoAction& action, double progress)
{
    const std::string& verb = action.verb;
    // Goes through the scene's own key handling, so the demo selects exactly what a user's Ctrl+A
    // would.
    if (verb == "selectall")
        return keyPressed (juce::KeyPress ('a', juce::ModifierKeys::ctrlModifier, 'a'));
    if (verb == "key")
        return action.text == "DELETE" && keyPressed (juce::KeyPress (juce::KeyPress::deleteKey));
    if (verb == "still")
    {
        // Stops the targets marked as moving and leaves the others alone. With none moving the
        // verb still succeeds.
        for (int i = 0; i < rsface::ZoneModel::kZones; ++i)
            if (zones.moving[static_cast<std::size_t> (i)])
                zoneStopped (i);
        return true;
    }

    const vantle::DemoVerb* known = vantle::findDemoVerb (verb);
    // Past this check the verb is known to the table, which is why demoRate, demoSpawn, demoFling
    // and demoRaiseOrThrow can dereference findDemoVerb without a null test. Call them from here,
    // or repeat the check.
    if (known == nullptr || known->performer == vantle::DemoPerformer::controller)
        return false;
    const int index = rsface::demoTargetIndex (action.args);
    if (index < 0)
        return false;
    const double p = clampedProgress (progress);
    const auto k = static_cast<std::size_t> (index);

    if (verb == "menu")
        return openTargetMenu (index, true);
    if (verb == "rate")
        return demoRate (index, action);
    if (verb == "spawn")
        return demoSpawn (index, action);
    if (verb == "flip")
    {
        // The sign given to keptGain is the opposite of the present gain's: a target at +6 passes
        // -1, one at -6 passes 1. With a gain of 0 there is no target to keep, so the amount is
        // taken as it is, within -30..30.
        const double current = readTargetParameter (index, "db");
        double gain = argument (*known, action, 1);
        // A flip keeps the target it flips: an amount that would empty the slot is the smallest one.
        gain = current != 0.0 ? rsface::keptGain (gain, current > 0.0 ? -1.0 : 1.0) : std::clamp (gain, -30.0, 30.0);
        setZoneParameter (index, "db", gain);
        // The model's copy is written together with the parameter, because demoCursorPosition
        // places the cursor from zones.target and must see the new gain.
        zones.target[k].gainDb = gain;
        return true;
    }
    if (verb == "fling")
        return demoFling (index, action, p);
    if (verb == "raise" || verb == "throw")
        return demoRaiseOrThrow (index, action, p, verb == "throw");
    return false;
}

// Changes the rate of a target's move, or starts one. A target that already has a move keeps it
// and its depth; one without gets move 3 at depth 1.
bool DriveScene::demoRate (int index, const vantle::DemoAction& action)
{
    const auto k = static_cast<std::size_t> (index);
    const MotionOutputs& out = rsface::engineInUse (processor).motion.outputs;
    const int current = out.move[k].load (std::memory_order_relaxed);
    MotionCommand command;
    command.kind = MotionCommand::setMove;
    command.target = index;
    command.move = current != 0 ? current : kWander;
    // Read without the helper argument(), which would put the verb's default in place of a
    // non-finite value. Here such a value selects the default rate of the chosen move instead. A
    // finite rate is cut to a whole number and limited: 5.9 gives 5, and 9 gives 7.
    const double rate = vantle::demoArgument (*vantle::findDemoVerb ("rate"), action.args, 1);
    command.legacyRate = std::isfinite (rate) ? std::clamp (static_cast<int> (rate), 0, 7)
                                              : rsface::defaultLegacyRate (command.move);
    command.legacyDepth = current != 0 ? std::clamp (out.legacyDepth[k].load (std::memory_order_relaxed), 0, 2) : 1;
    command.keepParameters = false; // the processor writes the move parameters for rate and depth
    processor.pushMotionCommand (command, true);
    // Marked right after the push, so that a "still", "raise" or "throw" that follows finds the
    // target moving and stops it first.
    zones.moving[k] = zones.trailing[k] = true;
    return true;
}

// Puts a fresh target into the slot, whatever it held before: it stops an old move, resets the
// type and switches, then writes the position to both the parameters and the model.
bool DriveScene::demoSpawn (int index, const vantle::DemoAction& action)
{
    const vantle::DemoVerb& verb = *vantle::findDemoVerb ("spawn");
    const auto k = static_cast<std::size_t> (index);
    const MotionOutputs& out = rsface::engineInUse (processor).motion.outputs;
    // The engine may still be moving this slot for its previous target. The stop goes out before
    // the new position is written, so that the old move doesn't carry the new target away.
    if (out.flags[k].load (std::memory_order_relaxed) != 0u || out.move[k].load (std::memory_order_relaxed) != 0)
    {
        processor.pushMotionCommand (rsface::stopCommand (index), true);
        zones.moving[k] = zones.trailing[k] = zones.live[k] = false;
    }
    // The verb's arguments run frequency, gain, width, but ZoneTarget takes frequency, width,
    // gain, hence index 3 before index 2. demoCursorPosition repeats these limits for its spawn
    // cursor; change both together.
    const rsface::ZoneTarget t { std::clamp (argument (verb, action, 1), 40.0, 12000.0),
                                 std::clamp (argument (verb, action, 3), 0.25, 6.0),
                                 rsface::keptGain (argument (verb, action, 2), 1.0), 0 };
    // The same four resets as in prepareDroppedTarget, here without gestures, so nothing of the
    // slot's earlier target stays behind.
    for (const char* suffix : { "shape", "source", "eq", "nofollow" })
        setZoneParameter (index, suffix, 0.0);
    setZoneParameter (index, "on", 1.0);
    setZoneParameter (index, "focus", t.frequencyHz);
    setZoneParameter (index, "width", t.widthOctaves);
    setZoneParameter (index, "db", t.gainDb);
    zones.target[k] = t;
    startPulse (index, 0.0);
    return true;
}

// Throws a target the way a hand would: it presses at the target's centre, drags along a path and
// releases, all through the scene's own mouse handlers. The press stays down until a call arrives
// with progress 1, or until releaseHeldTargets ends the drag.
bool DriveScene::demoFling (int index, const vantle::DemoAction& action, double progress)
{
    const vantle::DemoVerb& verb = *vantle::findDemoVerb ("fling");
    const double duration = demoActionDuration (action);
    if (!(duration > 0.0))
        return false; // no time to move in: a press and release would only flip the target
    DemoScratch& d = demoScratch[static_cast<std::size_t> (index)];
    // The handlers don't read the time in the event: mouseDown counts clicks by zones.clock. The
    // scene's clock is therefore brought up to date before any of them runs.
    setClock (editor.editorTimeNow());
    const juce::MouseEvent event = demoMouseEvent();
    // The action's address tells a first call from a later one, so the press happens once. The
    // caller must keep the same action object in place while it plays. Clearing the pointer at the
    // end lets the same action start afresh later.
    if (d.action != &action)
    {
        d.action = &action;
        const rsface::ZoneTarget& t = zones.target[static_cast<std::size_t> (index)];
        const rsface::TargetBox box = rsface::targetBox (t.shape, t.frequencyHz, t.widthOctaves, t.gainDb);
        d.startX = d.cursorX = box.centreX;
        d.startY = d.cursorY = box.centreY;
        mouseDown (d.startX, d.startY, event);
    }
    // One travel factor scales both axes, so the path is a straight line from the press. The gain
    // part is subtracted because a higher gain lies further up the field, at a smaller y.
    const double s = rsface::flingTravel (duration, duration * progress);
    d.cursorX = d.startX + s * argument (verb, action, 1) * rsface::kDotsPerOctave;
    d.cursorY = d.startY - s * argument (verb, action, 2) * rsface::kDotsPerDb;
    mouseDrag (d.cursorX, d.cursorY, event);
    if (progress >= 1.0)
    {
        mouseUp (event); // the release's speed throws, as a user's would
        d.action = nullptr;
    }
    return true;
}

// Moves the target by writing its parameters, without the mouse. A raise changes the gain alone; a
// throw changes frequency and gain, then hands the target to the engine. The start values are
// recorded on the first call and every later position is computed from them, so skipped or
// repeated steps add no error.
bool DriveScene::demoRaiseOrThrow (int index, const vantle::DemoAction& action, double progress, bool isThrow)
{
    const vantle::DemoVerb& verb = *vantle::findDemoVerb (action.verb);
    const auto k = static_cast<std::size_t> (index);
    DemoScratch& d = demoScratch[k];
    if (d.action != &action)
    {
        d.action = &action;
        // The move is stopped before the start values are read; left running, it would go on
        // changing the target against the demo's own writes.
        if (zones.moving[k])
            zoneStopped (index);
        d.startFrequency = readTargetParameter (index, "focus");
        d.startGain = readTargetParameter (index, "db");
    }
    // Held below progress 1 and let go at 1. For a throw this comes before the throw command
    // further down, so the engine gets that command for a target no longer held.
    rsface::setEngineZoneHeld (processor, index, progress < 1.0);
    rsface::ZoneTarget& t = zones.target[k];
    if (!isThrow)
    {
        // A raise leaves d.action set when it ends, unlike a throw, so further calls at progress 1
        // still start from the first recorded gain instead of raising the result again.
        const double gain = rsface::raiseGain (d.startGain, argument (verb, action, 1), progress);
        setZoneParameter (index, "db", gain);
        t.gainDb = gain;
        return true;
    }

    const double vx = argument (verb, action, 1), vy = argument (verb, action, 2);
    const double duration = demoActionDuration (action);
    // Copied from the present target to keep its width and shape; just the two values that the
    // throw changes go back to their start.
    rsface::ZoneTarget start = t;
    start.frequencyHz = d.startFrequency;
    start.gainDb = d.startGain;
    // The speed grows evenly from zero, so the path time is half of progress squared times the
    // duration. With a duration of 2, progress 0.5 gives 0.25 and progress 1 gives 1. At the end
    // the target is moving at exactly vx and vy, the speed that the throw command then takes over.
    const rsface::ZoneTarget at = rsface::throwPoint (start, vx, vy, progress * progress * 0.5 * duration);
    setZoneParameter (index, "focus", at.frequencyHz);
    setZoneParameter (index, "db", at.gainDb);
    t.frequencyHz = at.frequencyHz;
    t.gainDb = at.gainDb;
    if (progress >= 1.0)
    {
        // The demo's own speed, not the pointer's: no window scale.
        processor.pushMotionCommand (rsface::throwCommand (index, at.frequencyHz, at.gainDb, vx, vy, 1.0), true);
        d.action = nullptr;
    }
    return true;
}

// Finds the point for the ghost cursor without changing the target or the demo's record. It
// returns false, with x and y untouched, for a verb that shows no cursor or an action without a
// target. It also works before the action has started, from the target's present box.
bool DriveScene::demoCursorPosition (const vantle::DemoAction& action, double progress, double& x, double& y)
{
    const std::string& verb = action.verb;
    const bool boxVerb = verb == "raise" || verb == "flip" || verb == "throw" || verb == "menu";
    if (!boxVerb && verb != "fling" && verb != "spawn")
        return false;
    const int index = rsface::demoTargetIndex (action.args);
    if (index < 0)
        return false;
    const vantle::DemoVerb& known = *vantle::findDemoVerb (verb);
    const double p = clampedProgress (progress);
    const DemoScratch& d = demoScratch[static_cast<std::size_t> (index)];
    const bool started = d.action == &action;
    rsface::ZoneTarget t = zones.target[static_cast<std::size_t> (index)];

    // At progress 1 demoFling has already cleared its action pointer, but the cursor fields still
    // hold the point of release, so they are used for a finished fling too. Before the start the
    // box centre further down serves, which is where the press will land.
    if (verb == "fling" && (started || p >= 1.0))
    {
        x = d.cursorX;
        y = d.cursorY;
        return true;
    }
    // The slot may be empty until the spawn happens, so the cursor is placed by the values the new
    // target is going to have.
    if (verb == "spawn")
        t = { std::clamp (argument (known, action, 1), 40.0, 12000.0), std::clamp (argument (known, action, 3), 0.25, 6.0),
              rsface::keptGain (argument (known, action, 2), 1.0), 0 };
    else if (verb == "throw" && p >= 1.0 && d.startFrequency > 0.0)
    {
        // Once thrown, the target flies on under the engine, but the cursor must stay where it let
        // go. That point is computed again from the recorded start: half the duration is the path
        // time demoRaiseOrThrow reaches at progress 1.
        rsface::ZoneTarget start = t;
        start.frequencyHz = d.startFrequency;
        start.gainDb = d.startGain;
        t = rsface::throwPoint (start, argument (known, action, 1), argument (known, action, 2),
                                0.5 * demoActionDuration (action));
    }
    else if (boxVerb && started && p <= 0.0)
    {
        // At progress 0 the cursor stands at the recorded start, even if the target has since been
        // moved away from it.
        t.frequencyHz = d.startFrequency;
        t.gainDb = d.startGain;
    }
    const rsface::TargetBox box = rsface::targetBox (t.shape, t.frequencyHz, t.widthOctaves, t.gainDb);
    x = box.centreX;
    y = box.centreY;
    return true;
}

// Forgets the selection, trails, effects, dot locks and demo records, and returns whether "follow"
// is on in the tree now in use. Targets and a drag in progress are not touched; releaseHeldTargets
// is what ends a drag.
bool DriveScene::resetInteraction()
{
    for (auto& trail : trails)
        trail.clear();
    zones.selected = {};
    pulses = {};
    effects = {};
    lockRecords = {};
    for (DemoScratch& d : demoScratch)
        d.action = nullptr;

    // The tick's counters catch up with the engine in use, so that no old event replays.
    const MotionOutputs& motion = rsface::engineInUse (processor).motion.outputs;
    bounces = {};
    eventSource = &motion;
    bounceRead = motion.boomCount.load (std::memory_order_acquire);
    collisionRead = motion.hitCount.load (std::memory_order_acquire);
    pendingPlacement = false;

    // The hints after a demo are as before it. The user's latch is kept at the first reset of a
    // demo only: a step replayed mid-demo resets again, when the demo's own targets have set it.
    if (processor.isDemoRunning())
    {
        // Suppose the latch is false before the demo. The first reset saves false, the demo's
        // targets set the latch to true, and a replayed step resets again without saving. The
        // reset after the demo then restores false.
        if (!hintsLatchSaved)
            savedHintsLatch = everHadTarget;
        hintsLatchSaved = true;
    }
    else if (hintsLatchSaved)
    {
        everHadTarget = savedHintsLatch;
        hintsLatchSaved = false;
    }

    // The tree in use changes at a demo's start and end: listen to the "follow" shown.
    auto* shown = static_cast<vantle::MachineHost&> (processor).getValueTreeState().getParameter ("follow");
    // Compared first so that the listener is added once per parameter and removed from the old one
    // before the switch. The parameter may be null on either side.
    if (shown != followParameter)
    {
        if (followParameter != nullptr)
            followParameter->removeListener (this);
        followParameter = shown;
        if (followParameter != nullptr)
            followParameter->addListener (this);
    }
    followGesture.store (false, std::memory_order_relaxed);
    followWasOn = shown != nullptr && ravelstrike::readPlainValue (*shown) >= 0.5f;
    return followWasOn;
}

// Lets go of everything a demo or the mouse may be holding, in order: the drag in the model, the
// engine's held flag of each slot, then the demo's records, so the next call of an action counts
// as its first.
void DriveScene::releaseHeldTargets()
{
    // The drag's index is read anew each round, because another target may lead the drag after a
    // release. The limit of four rounds and the break on a refused release make sure the loop
    // ends.
    for (int n = 0; n < 4 && zones.drag.index >= 0; ++n)
        if (!zones.releaseDrag (zones.drag.index, *this))
            break;
    for (int i = 0; i < rsface::ZoneModel::kZones; ++i)
        rsface::setEngineZoneHeld (processor, i, false);
    for (DemoScratch& d : demoScratch)
        d.action = nullptr;
}

// Empty slots are skipped, so a box's place in the list is not its slot number: with slots 0 and 2
// filled, the second entry carries index 2.
std::vector<vantle::SceneTargetBox> DriveScene::targetBoxes()
{
    std::vector<vantle::SceneTargetBox> boxes;
    for (int i = 0; i < rsface::ZoneModel::kZones; ++i)
    {
        const rsface::ZoneTarget& t = zones.target[static_cast<std::size_t> (i)];
        if (!t.isPresent())
            continue;
        const rsface::TargetBox b = rsface::targetBox (t.shape, t.frequencyHz, t.widthOctaves, t.gainDb);
        boxes.push_back ({ i, static_cast<float> (b.centreX), static_cast<float> (b.centreY), static_cast<float> (b.halfWidth),
                           static_cast<float> (b.halfHeight), t.gainDb > 0.0, zones.trailing[static_cast<std::size_t> (i)] });
    }
    return boxes;
}

std::vector<vantle::AnchorRect> DriveScene::tutorialAnchor (const std::string& name)
{
    return rsface::fieldAnchor (zones, name);
}
