// The target menu on the dot screen: opening it at the mouse or at the target, its items built
// from the listed targets' values, the actions behind them (type, switches, follow, dot lock,
// attack/defend, delete, moves and sync) and the RATE and DEPTH controls inside the open menu.
#include "field/juce/DriveScene.h"

#include "ParameterLayout.h"
#include "RavelStrikeProcessor.h"
#include "editor/juce/MachineEditor.h"
#include "field/DriveField.h"
#include "field/TargetMenu.h"
#include "field/juce/DriveSceneSupport.h"
#include "motion/TargetBox.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace {

bool isTarget (int index)
{
    return index >= 0 && index < rsface::ZoneModel::kZones;
}

// setMoveAction opens and closes gestures on these four, and compares them with their defaults to
// learn whether the user has set any.
constexpr const char* kMoveSuffixes[4] = { "movedepth", "moverate", "movesync", "movenote" };

/// Where a followed target's sound sits: its home moved by the follow shift, on the field.
double followedFrequency (double focusHz, double shiftOctaves)
{
    // exp2 turns octaves into a factor: 440 Hz shifted by 0.5 gives about 622 Hz. 8000 Hz shifted
    // by 1 would be 16000, and stops at 12000.
    return std::clamp (focusHz * std::exp2 (shiftOctaves), 40.0, 12000.0);
}

/// "follow" of the tree in use is on: the field shows the follow dots.
bool followIsOn (RavelStrikeProcessor& processor)
{
    const auto* f = static_cast<vantle::MachineHost&> (processor).getValueTreeState().getParameter ("follow");
    return f != nullptr && ravelstrike::readPlainValue (*f) >= 0.5f;
}

/// The controls' gesture record: the parameters a grab began on, ended at the release.
struct ControlGesture
{
    std::vector<std::pair<int, const char*>> open;
};

} // namespace

// Gathers which slots are filled and which are selected, and lets targetMenuList choose the ones
// the menu acts on. An empty result means there is no menu to open.
std::vector<int> DriveScene::menuTargetList (int index)
{
    std::array<bool, 4> present {}, selected {};
    for (int j = 0; j < rsface::ZoneModel::kZones; ++j)
    {
        present[static_cast<std::size_t> (j)] = zones.target[static_cast<std::size_t> (j)].isPresent();
        selected[static_cast<std::size_t> (j)] = zones.isSelected (j);
    }
    return rsface::targetMenuList (index, present, selected);
}

// A moving target counts as not bound even if the report names a track for it, and so does every
// target while "follow" is off or no report can be read.
bool DriveScene::isBoundToTrack (int index)
{
    if (!isTarget (index) || !followIsOn (processor) || zones.moving[static_cast<std::size_t> (index)])
        return false;
    ravelstrike::FollowReport report;
    return rsface::engineInUse (processor).analysis.readReport (report)
           && report.boundTrackId[static_cast<std::size_t> (index)] != 0;
}

// Reads all values anew on each call, because the open menu calls it again with the same list to
// refresh its items. One index out of range gives an empty menu instead of a partial one.
vantle::MenuList DriveScene::buildTargetMenu (const std::vector<int>& list)
{
    rsface::TargetMenuInput in;
    in.list = list;
    if (list.empty())
        return {};
    const MotionOutputs& out = rsface::engineInUse (processor).motion.outputs;
    for (const int i : list)
    {
        if (!isTarget (i))
            return {};
        rsface::TargetMenuFacts& f = in.facts[static_cast<std::size_t> (i)];
        f.type = targetSourceType (readTargetParameter (i, "source"));
        f.defend = zones.target[static_cast<std::size_t> (i)].gainDb < 0.0;
        f.on = readTargetSwitch (i, "on");
        f.eq = readTargetSwitch (i, "eq");
        f.noFollow = readTargetSwitch (i, "nofollow");
        f.synced = readTargetSwitch (i, "movesync");
        f.move = out.move[static_cast<std::size_t> (i)].load (std::memory_order_relaxed);
        f.bound = isBoundToTrack (i);
    }
    const int first = list.front();
    // openTargetMenu empties menuBand before the first build, so that build names the band itself.
    // Rebuilds use the text stored at opening, and the band named in the menu doesn't change while
    // the target moves.
    in.band = menuBand.isNotEmpty() ? menuBand.toStdString()
                                    : std::string (rsface::bandName (zones.effective (first).frequencyHz));
    in.followOn = followIsOn (processor);
    auto& host = static_cast<vantle::MachineHost&> (processor);
    for (int t = 0; t < static_cast<int> (in.typeNames.size()); ++t)
        if (const char* name = host.getTypeName (t))
            in.typeNames[static_cast<std::size_t> (t)] = name;
    return rsface::buildTargetMenuList (in);
}

// Opens the menu for the target at index, or for the list menuTargetList makes of it. The order
// counts: the old band text is cleared, the menu is built and shown, and only then are the menu's
// targets, program and mission noted and the controls attached.
bool DriveScene::openTargetMenu (int index, bool fromKeyboard)
{
    const std::vector<int> list = menuTargetList (index);
    if (list.empty())
        return false;
    menuBand = {};

    juce::Rectangle<int> anchor; // empty at the origin: the mouse position
    if (fromKeyboard)
    {
        const rsface::ZoneTarget& t = zones.target[static_cast<std::size_t> (index)];
        const rsface::TargetBox box = rsface::targetBox (t.shape, t.frequencyHz, t.widthOctaves, t.gainDb);
        const juce::Point<float> onScreen = editor.screen.dotToScreen (box.centreX, box.centreY);
        // A menu opened by a key belongs at the target, since the mouse can be anywhere. The
        // target's centre is converted from dots to screen coordinates, as a rectangle of one
        // pixel.
        anchor = juce::Rectangle<int> (1, 1).withPosition (editor.screen.localPointToGlobal (onScreen).roundToInt());
    }

    // The menu's callbacks can run after this scene is gone. They hold a weak pointer to menuLife
    // and test it before touching any member. They also hold their own copy of the list, so a
    // later change of selection doesn't alter what the menu acts on.
    std::weak_ptr<char> life = menuLife;
    editor.showMenu (buildTargetMenu (list), anchor, [this, life, list] (int id) {
        if (!life.expired())
            targetMenuAction (id, list);
    });

    // Set after showMenu, not before: if that call closes an earlier menu, the earlier one's
    // callback with id 0 clears menuBand in targetMenuAction.
    menuTargets = list;
    openMenu = editor.menu.getComponent();
    menuBand = rsface::bandName (zones.effective (index).frequencyHz);
    menuProgram = processor.getCurrentProgram();
    menuMission = static_cast<vantle::MachineHost&> (processor).getMissionName();

    // The menu may not have opened or may already be on its way out, so controls are attached just
    // to one that is present and staying.
    if (auto* open = editor.menu.getComponent(); open != nullptr && !open->model.dismissed && !open->model.closing)
        open->setItemControls (targetMenuControls (list), std::function<vantle::MenuList()> ([this, life, list] {
                                   return life.expired() ? vantle::MenuList {} : buildTargetMenu (list);
                               }));
    return true;
}

// Builds the DEPTH and RATE controls, keyed by menu item. Both show the value of the first listed
// target but write to every listed target that is still present. Each function tests the life
// pointer before it uses the scene.
std::map<int, vantle::MenuItemControls> DriveScene::targetMenuControls (const std::vector<int>& list)
{
    std::map<int, vantle::MenuItemControls> controls;
    if (list.empty())
        return controls;
    const std::weak_ptr<char> life = menuLife;
    const int m = list.front();

    // Values are written inside the grab's gestures; a set without a grab (a key) is one edit.
    auto gestureFor = [this, life, list] (auto suffixOf) {
        // Shared between the control's gesture function and its set function, so that set can see
        // whether a grab is under way.
        auto record = std::make_shared<ControlGesture>();
        return std::make_pair (record, std::function<void (bool)> ([this, life, list, record, suffixOf] (bool starting) {
                                   if (life.expired())
                                       return;
                                   // Gestures left from the last grab are ended before new ones
                                   // begin, so each begin gets its end even if two starts arrive
                                   // in a row. The names recorded at the start are used, because
                                   // the sync switch may change during the grab and suffixOf would
                                   // then name another parameter.
                                   for (const auto& [i, suffix] : record->open)
                                       endTargetGesture (i, suffix);
                                   record->open.clear();
                                   if (!starting)
                                       return;
                                   for (const int i : list)
                                       if (zones.target[static_cast<std::size_t> (i)].isPresent())
                                       {
                                           const char* suffix = suffixOf (i);
                                           beginTargetGesture (i, suffix);
                                           record->open.emplace_back (i, suffix);
                                       }
                               }));
    };
    auto write = [this] (const std::shared_ptr<ControlGesture>& record, int i, const char* suffix, double value) {
        if (record->open.empty())
            writeTargetParameter (i, suffix, value);
        else
            setZoneParameter (i, suffix, value);
    };

    {
        auto [record, gesture] = gestureFor ([] (int) { return "movedepth"; });
        vantle::MenuItemControls c;
        // The parameter runs 0..100 and the control 0..1: a depth of 35 shows as 0.35, and setting
        // 0.35 writes 35.
        c.value = [this, life, m] { return life.expired() ? 0.0 : std::clamp (readTargetParameter (m, "movedepth") * 0.01, 0.0, 1.0); };
        c.text = [this, life, m] { return life.expired() ? std::string() : rsface::depthText (readTargetParameter (m, "movedepth")); };
        c.set = [this, life, list, record = record, write] (double v) {
            if (life.expired() || !std::isfinite (v))
                return;
            for (const int i : list)
                if (zones.target[static_cast<std::size_t> (i)].isPresent())
                    write (record, i, "movedepth", std::clamp (v, 0.0, 1.0) * 100.0);
        };
        c.gesture = gesture;
        controls[rsface::menuid::depth] = std::move (c);
    }
    {
        // RATE edits the note of a synced target and the free rate of one that isn't. This is
        // decided for each target, so in a mixed list the set function below writes each one in
        // its own kind.
        auto suffixOf = [this] (int i) { return readTargetSwitch (i, "movesync") ? "movenote" : "moverate"; };
        auto [record, gesture] = gestureFor (suffixOf);
        vantle::MenuItemControls c;
        c.value = [this, life, m] {
            if (life.expired())
                return 0.0;
            return rsface::rateControlValue (readTargetSwitch (m, "movesync"), readTargetParameter (m, "moverate"),
                                             readTargetParameter (m, "movenote"));
        };
        // For a synced target 23 steps span the whole control, so one step goes from one note to
        // the next. The free rate moves by a fiftieth of the range.
        c.step = [this, life, m] { return life.expired() ? 0.0 : readTargetSwitch (m, "movesync") ? 1.0 / 23.0 : 0.02; };
        c.text = [this, life, m] {
            if (life.expired())
                return std::string();
            return rsface::rateText (readTargetSwitch (m, "movesync"), readTargetParameter (m, "moverate"),
                                     readTargetParameter (m, "movenote"));
        };
        c.set = [this, life, list, record = record, write] (double v) {
            if (life.expired() || !std::isfinite (v))
                return;
            for (const int i : list)
            {
                if (!zones.target[static_cast<std::size_t> (i)].isPresent())
                    continue;
                if (readTargetSwitch (i, "movesync"))
                    write (record, i, "movenote", rsface::noteFromControl (v));
                else
                    write (record, i, "moverate", rsface::rateFromControl (v));
            }
        };
        c.gesture = gesture;
        controls[rsface::menuid::rate] = std::move (c);
    }
    return controls;
}

// Carries out the chosen menu item on the requested targets that still exist. Id 0 means nothing
// was chosen and just drops the stored band text. The actions called from here can count on a list
// that isn't empty and holds valid, present slots.
void DriveScene::targetMenuAction (int id, const std::vector<int>& requested)
{
    if (id == 0)
    {
        menuBand = {};
        return;
    }
    // A target gone since the menu opened (the engine, a mission, automation) is left out.
    std::vector<int> list;
    for (const int i : requested)
        if (isTarget (i) && zones.target[static_cast<std::size_t> (i)].isPresent())
            list.push_back (i);
    if (list.empty())
        return;
    const bool one = list.size() == 1;
    zones.clock = editor.editorTimeNow();

    if (id == rsface::menuid::deleteTargets)
    {
        if (one)
            zones.deleteZone (list.front(), *this);
        else
        {
            // deleteSelected works on the selection, so the selection is first made equal to the
            // list. Targets that were selected already keep their selection time; newly added ones
            // get the present time.
            std::array<bool, 4> wasSelected = zones.selected;
            zones.selected = {};
            for (const int i : list)
            {
                const auto k = static_cast<std::size_t> (i);
                zones.selected[k] = true;
                if (!wasSelected[k])
                    zones.selectedAt[k] = zones.clock;
            }
            zones.deleteSelected (*this);
        }
        // The menu is dismissed because the targets it was built for are gone. The branches below
        // leave it open.
        editor.screen.flashMessage (one ? "TARGET DELETED" : "TARGETS DELETED");
        vantle::dismissMachineMenu (editor.menu.getComponent());
        return;
    }
    if (id == rsface::menuid::attackDefend)
    {
        // Flips towards defend unless every target defends already. With gains of +6 and -3 just
        // the first is flipped and both end up defending; with -6 and -3 both are flipped to
        // attack.
        const bool allDefend = std::all_of (list.begin(), list.end(),
                                            [this] (int i) { return zones.target[static_cast<std::size_t> (i)].gainDb < 0.0; });
        std::vector<int> flip;
        for (const int i : list)
            if (allDefend || zones.target[static_cast<std::size_t> (i)].gainDb > 0.0)
                flip.push_back (i);
        zones.toggleAttackDefend (flip.data(), static_cast<int> (flip.size()), *this);
        return;
    }
    if (id >= rsface::menuid::typeMain && id <= rsface::menuid::typeMain + 19)
    {
        // The first id stands for the main type and gives -1; the ids after it count from 0, so
        // typeMain + 1 is type 0 and typeMain + 19 is type 18.
        const int type = id == rsface::menuid::typeMain ? -1 : id - rsface::menuid::typeMain - 1;
        const int source = sourceValueForType (type);
        if (source < 0)
            return; // FOLD is not a target type
        for (const int i : list)
        {
            beginTargetGesture (i, "source");
            setZoneParameter (i, "source", source);
            endTargetGesture (i, "source");
        }
        auto& host = static_cast<vantle::MachineHost&> (processor);
        editor.screen.flashMessage ("TARGET TYPE: " + (type < 0 ? juce::String ("MAIN") : juce::String (host.getTypeName (type))));
        return;
    }
    if (id == rsface::menuid::on || id == rsface::menuid::eq)
    {
        switchAction (id == rsface::menuid::on ? "on" : "eq", list);
        return;
    }
    if (id == rsface::menuid::noFollow)
    {
        followAction (list);
        return;
    }
    if (id == rsface::menuid::dotLock)
    {
        dotAction (list);
        return;
    }
    if (id == rsface::menuid::cycleMove)
    {
        // The next move is worked out once, from the first target's present move in the engine,
        // and given to the whole list. Targets with different moves therefore end up on the same
        // one.
        const int current = rsface::engineInUse (processor).motion.outputs.move[static_cast<std::size_t> (list.front())].load (
            std::memory_order_relaxed);
        // Shift is taken from the menu's own state, and counts as up if the menu is already gone.
        const bool shift = editor.menu != nullptr && editor.menu->model.shiftHeld;
        setMoveAction (rsface::nextMove (current, shift), list);
        return;
    }
    // The distance from setMove is the move number itself, 0 to 4; choosing 0 leads to a stop in
    // setMoveAction.
    if (id >= rsface::menuid::setMove && id <= rsface::menuid::setMove + 4)
    {
        setMoveAction (id - rsface::menuid::setMove, list);
        return;
    }
    if (id == rsface::menuid::sync)
        syncAction (list);
}

// Turns the switch off when it is on for every target and otherwise on for all, so a mixed list
// comes out equal. All gestures begin before the first write and end after the last, which keeps
// the writes inside one stretch of open gestures.
void DriveScene::switchAction (const char* suffix, const std::vector<int>& list)
{
    const bool allOn = std::all_of (list.begin(), list.end(), [&] (int i) { return readTargetSwitch (i, suffix); });
    for (const int i : list)
        beginTargetGesture (i, suffix);
    for (const int i : list)
        setZoneParameter (i, suffix, allOn ? 0.0 : 1.0);
    for (const int i : list)
        endTargetGesture (i, suffix);
    const bool one = list.size() == 1;
    if (std::string_view (suffix) == "on")
        editor.screen.flashMessage (allOn ? (one ? "TARGET OFF" : "TARGETS OFF") : (one ? "TARGET ON" : "TARGETS ON"));
    else
    {
        editor.screen.flashMessage (allOn ? (one ? "EQ OFF FOR THIS TARGET" : "EQ OFF FOR THESE TARGETS") : "EQ ON");
        editor.repaint();
    }
}

// Toggles "nofollow" for the list: if all targets have it they follow again, otherwise all stop
// following. The state is read once at the top, because the undo name, the values and the message
// all depend on how it was before the writes.
void DriveScene::followAction (const std::vector<int>& list)
{
    const bool allNo = std::all_of (list.begin(), list.end(), [this] (int i) { return readTargetSwitch (i, "nofollow"); });
    // A gesture still open on any target belongs to an edit in progress, and a new named undo step
    // must not begin in the middle of it.
    bool gestureOpen = false;
    for (int i = 0; i < rsface::ZoneModel::kZones; ++i)
        for (const char* s : { "focus", "width", "db", "shape", "source", "eq", "nofollow", "on" })
            gestureOpen = gestureOpen || openGestureDepth (i, s) > 0;
    if (!gestureOpen)
        processor.getUndo().beginNamedStep (allNo ? "FOLLOW" : "DON'T FOLLOW");

    for (const int i : list)
        beginTargetGesture (i, "nofollow");
    // Switching follow off keeps each followed target where it sounds: its home becomes the
    // followed frequency.
    std::vector<std::pair<int, double>> baked;
    ravelstrike::FollowReport report;
    const bool read = rsface::engineInUse (processor).analysis.readReport (report);
    if (!allNo && read)
        for (const int i : list)
        {
            const float shift = report.shiftOctaves[static_cast<std::size_t> (i)];
            if (shift != 0.0f && std::isfinite (shift) && !zones.moving[static_cast<std::size_t> (i)])
            {
                // A home of 1000 Hz with a shift of 0.25 octaves sounds at about 1189 Hz, and that
                // becomes the new home, so the target doesn't jump when the shift ends. Moving
                // targets and those without a shift are not recorded and keep their home.
                baked.emplace_back (i, followedFrequency (readTargetParameter (i, "focus"), shift));
                beginTargetGesture (i, "focus");
            }
        }
    for (const int i : list)
        setZoneParameter (i, "nofollow", allNo ? 0.0 : 1.0);
    for (const auto& [i, hz] : baked)
    {
        setZoneParameter (i, "focus", hz);
        zones.target[static_cast<std::size_t> (i)].frequencyHz = hz;
    }
    if (!allNo)
        for (const int i : list)
        {
            processor.requestFollow (i, 0.0, 0); // sets the reset bit, then queues the release
            // Drops a pending dot lock, which would otherwise outlive the switch to not following.
            lockRecords[static_cast<std::size_t> (i)] = LockRecord {};
        }
    for (const auto& b : baked)
        endTargetGesture (b.first, "focus");
    for (const int i : list)
        endTargetGesture (i, "nofollow");
    const bool one = list.size() == 1;
    editor.screen.flashMessage (allNo ? (one ? "THIS TARGET FOLLOWS" : "THESE TARGETS FOLLOW")
                                      : (one ? "THIS TARGET DOESN'T FOLLOW" : "THESE TARGETS DON'T FOLLOW"));
}

// Works as a toggle for the whole list. If at least one target is bound to a track, all of them
// are let go, including the unbound ones. Otherwise each looks for its own nearest dot.
void DriveScene::dotAction (const std::vector<int>& list)
{
    const bool anyBound = std::any_of (list.begin(), list.end(), [this] (int i) { return isBoundToTrack (i); });
    if (anyBound)
    {
        for (const int i : list)
        {
            processor.requestFollow (i, 0.0, 0);
            lockRecords[static_cast<std::size_t> (i)] = LockRecord {};
        }
        editor.screen.flashMessage ("LET GO: NOT FOLLOWING");
        return;
    }
    bool locked = false;
    // The call stands to the left of the ||, so it runs for every target; the other way round the
    // loop would stop trying after the first success.
    for (const int i : list)
        locked = lockToNearestDot (i) || locked;
    if (!locked)
        editor.screen.flashMessage ("NO DOT");
}

// Locks the target to the closest dot on the user's request. Unlike nearestDot, which serves the
// mouse release, it has no limit on distance and measures in octaves. For a target at 1000 Hz a
// dot at 500 is 1 octave away and one at 1800 about 0.85, so 1800 wins.
bool DriveScene::lockToNearestDot (int index)
{
    if (!isTarget (index) || !followIsOn (processor))
        return false;
    ravelstrike::FollowReport report;
    if (!rsface::engineInUse (processor).analysis.readReport (report))
        return false;
    const double targetHz = zones.effective (index).frequencyHz;
    // The logarithm below needs a positive ratio, so both the target's frequency and each track's
    // are checked. The negated form also turns away a NaN.
    if (!(targetHz > 0.0))
        return false;
    int best = -1;
    double bestOctaves = INFINITY;
    const int shown = std::min (std::max (report.trackCount, 0), 4);
    for (int t = 0; t < shown; ++t)
    {
        const auto s = static_cast<std::size_t> (t);
        if (!(report.trackPresence[s] >= 0.3f) || !(report.trackHz[s] > 0.0f) || report.trackId[s] == 0)
            continue;
        const double d = std::fabs (std::log2 (report.trackHz[s] / targetHz));
        if (d < bestOctaves)
        {
            bestOctaves = d;
            best = t;
        }
    }
    if (best < 0)
        return false;
    const auto s = static_cast<std::size_t> (best);
    lockToDot (index, report.trackHz[s], static_cast<std::uint32_t> (report.trackId[s]));
    return true;
}

double DriveScene::motionTempo()
{
    // One plain copy under the motion lock (the audio thread only tries it); read afterwards.
    const MotionState state = rsface::engineInUse (processor).motion.stateToSave();
    return rsface::usableTempo (state.tempoBpm);
}

// Gives the listed targets a move, or stops them with 0, in three passes: open the gestures and
// note the followed frequencies, write the homes and push the commands, close the gestures. The
// parameters that the processor writes while a command is pushed thus fall inside open gestures.
void DriveScene::setMoveAction (int move, const std::vector<int>& list)
{
    processor.getUndo().beginNamedStep ("MOVE");
    ravelstrike::FollowReport report;
    const bool read = rsface::engineInUse (processor).analysis.readReport (report);
    // Indexed by slot; -1 means the home stays as it is. The last pass tests the same values to
    // know which focus gestures it has to close, so a noted value must not be reset on the way.
    std::array<double, 4> bakedHz { -1.0, -1.0, -1.0, -1.0 };
    for (const int i : list)
    {
        for (const char* s : kMoveSuffixes)
            beginTargetGesture (i, s);
        const auto k = static_cast<std::size_t> (i);
        // As in followAction, a followed target's home becomes the frequency where it sounds, so
        // it starts its move from there. Stopping leaves the home alone.
        if (move != 0 && read && report.shiftOctaves[k] != 0.0f && std::isfinite (report.shiftOctaves[k]) && !zones.moving[k])
        {
            bakedHz[k] = followedFrequency (readTargetParameter (i, "focus"), report.shiftOctaves[k]);
            beginTargetGesture (i, "focus");
        }
    }

    const MotionOutputs& out = rsface::engineInUse (processor).motion.outputs;
    for (const int i : list)
    {
        const auto k = static_cast<std::size_t> (i);
        const int cur = out.move[k].load (std::memory_order_relaxed);
        const std::uint32_t flags = out.flags[k].load (std::memory_order_relaxed);
        // The choice depends on the target's present move, rate and depth as well as on the wanted
        // move, so it is made for each target and can differ within the list.
        const rsface::MoveChoice choice = rsface::chooseMove (move, cur, out.legacyRate[k].load (std::memory_order_relaxed),
                                                              out.legacyDepth[k].load (std::memory_order_relaxed));
        if (choice.move == 0)
        {
            // Stops just what is running by the model's mark or the engine's flags. The early
            // continue is harmless for the gestures: they are closed in the last pass for every
            // listed target.
            if (zones.moving[k] || flags != 0u)
                zoneStopped (i);
            continue;
        }
        if (bakedHz[k] > 0.0)
        {
            setZoneParameter (i, "focus", bakedHz[k]);
            zones.target[k].frequencyHz = bakedHz[k];
        }
        // Move controls the user set stay; a target without a move and untouched controls takes
        // the legacy preset, written by the processor as it forwards the command.
        bool keep = cur != 0;
        // The default is stored as 0..1, so it is converted to the parameter's own units before
        // the comparison, and the small tolerance absorbs rounding. One control off its default is
        // enough to keep all four.
        for (const char* s : kMoveSuffixes)
            if (const auto* p = targetParameter (i, s))
                keep = keep || std::fabs (readTargetParameter (i, s) - p->convertFrom0to1 (p->getDefaultValue())) >= 1.0e-6;
        MotionCommand c;
        c.kind = MotionCommand::setMove;
        c.target = i;
        c.move = choice.move;
        c.legacyRate = choice.legacyRate;
        c.legacyDepth = choice.legacyDepth;
        c.keepParameters = keep;
        c.sign = 1;
        processor.pushMotionCommand (c, true);
        zones.moving[k] = zones.trailing[k] = true;
        // Tests the flags read before the command was pushed, so it reflects the state the target
        // was in when the move was chosen.
        zones.live[k] = (flags & 4u) == 0u;
    }

    for (const int i : list)
    {
        if (bakedHz[static_cast<std::size_t> (i)] > 0.0)
            endTargetGesture (i, "focus");
        for (const char* s : kMoveSuffixes)
            endTargetGesture (i, s);
    }
    editor.screen.flashMessage (juce::String ("MOVE: ") + rsface::moveName (move));
}

// Syncs all targets unless every one is synced already, in which case all go back to a free rate.
// Targets that are already in the wanted state are left out, so their values aren't converted
// twice.
void DriveScene::syncAction (const std::vector<int>& list)
{
    const bool allSynced = std::all_of (list.begin(), list.end(), [this] (int i) { return readTargetSwitch (i, "movesync"); });
    const bool newSync = !allSynced;
    // Read once, so that all targets are converted with the same tempo even if it changes
    // meanwhile.
    const double tempo = motionTempo();
    std::vector<int> changing;
    for (const int i : list)
        if (readTargetSwitch (i, "movesync") != newSync)
            changing.push_back (i);
    if (!changing.empty())
        processor.getUndo().beginNamedStep ("SYNC");
    for (const int i : changing)
    {
        const char* valueSuffix = newSync ? "movenote" : "moverate";
        // The pace is read from the side being left and written to the side being entered: a free
        // rate becomes the nearest note at this tempo, and a note becomes its rate in Hz.
        const double value = newSync ? rsface::nearestMotionNote (readTargetParameter (i, "moverate"), tempo)
                                     : rsface::noteRateHz (rsface::noteIndex (readTargetParameter (i, "movenote")), tempo);
        beginTargetGesture (i, valueSuffix);
        beginTargetGesture (i, "movesync");
        // The value is written before the switch, so that once "movesync" changes, the parameter
        // it brings into use already holds the matching pace.
        setZoneParameter (i, valueSuffix, value);
        setZoneParameter (i, "movesync", newSync ? 1.0 : 0.0);
        endTargetGesture (i, "movesync");
        endTargetGesture (i, valueSuffix);
    }
    // The message reads the first target's values back after the writes. It relies on the list not
    // being empty, which targetMenuAction makes sure of before it calls.
    const int m = list.front();
    editor.screen.flashMessage ("RATE: "
                                + juce::String (rsface::rateText (newSync, readTargetParameter (m, "moverate"),
                                                                  readTargetParameter (m, "movenote"))));
}
