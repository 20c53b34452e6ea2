// The machine's target field behind the framework's scene interface: four targets on the
// spectrum field, their model, the one way to their parameters, the drop pulses and the "follow"
// listener. It is the product's side: it holds the processor itself, not only its host interface.
#pragma once

#include "field/DriveField.h"
#include "field/ZoneModel.h"
#include "field/ZoneSink.h"
#include "host/MachineScene.h"
#include "motion/FollowReport.h"
#include "motion/TargetMotion.h"

#include "editor/ScreenMenuModel.h" // the target menu's description

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

class RavelStrikeProcessor;

namespace vantle {
class MachineEditor;
}

/// The field scene. Message thread only, except the "follow" listener's callbacks (see below).
/// Operations whose behaviour belongs to the gestures, the sink, the drawing, the tick, the menu
/// and the demo verbs answer neutrally (false, empty, nothing) until those are built.
class DriveScene : public vantle::MachineScene,
                   public rsface::ZoneSink,
                   private juce::AudioProcessorParameter::Listener
{
public:
    /// A drop pulse, drawn by the field from startTime on (editor seconds).
    struct Pulse
    {
        double startTime = -1e9;
        double x = 0.0, y = 0.0; ///< dots
        bool attack = true;
    };

    /// Message thread. Reads "follow" of the tree in use (`getValueTreeState`) and attaches itself
    /// to `machine`'s own "follow" when that exists. `editor` and `machine` outlive the scene.
    DriveScene (vantle::MachineEditor& editor, RavelStrikeProcessor& machine);
    /// Detaches from "follow" first: no callback reaches the scene once this returns.
    ~DriveScene() override;

    // --- vantle::MachineScene, in the interface's order ---
    rsface::FieldScene* fieldScene() override;
    /// True for 12 ≤ x ≤ 244 and 22 ≤ y ≤ 166; false for points that are not finite.
    bool hitTestField (double x, double y) override;
    /// Stores the editor time of the coming mouse event as the model's clock.
    void setClock (double seconds) override;
    /// Press, drag and release on the field in dots at the clock `setClock` stored: drop,
    /// delete, flip, select, drag, box selection and throw. A point that is not finite is ignored.
    void mouseDown (double x, double y, const juce::MouseEvent& event) override;
    void mouseDrag (double x, double y, const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    /// Changes the width of the target under the wheel (the selection with it); true when consumed.
    bool mouseWheelMove (double x, double y, double delta, bool fine) override;
    /// Opens the menu of the target under the point; true when one opened.
    bool contextClick (double x, double y) override;
    /// Opens the menu of the first selected target when nothing is dragged; true when one opened.
    bool openSelectionMenu() override;
    /// Each present target's box grown by 2 dots, in index order.
    std::vector<vantle::TargetHitBox> targetHitBoxes() override;
    /// Opens target index's menu unless it is absent or a drag or box selection runs.
    bool openMenuForTarget (int index) override;
    /// Return (the menu), Delete and Backspace (the selection), Ctrl+A; true when used.
    bool keyPressed (const juce::KeyPress& key) override;
    /// Catches the model up with the parameters, the motion engine and the follow analysis of
    /// the engine in use: read-back, trails, bursts, removals, collisions, locks, placement.
    void tick() override;
    /// Completes the frame state with the targets, their meters, trails, effects and selection.
    void fillFrameState (vantle::ScreenState& state) override;
    /// The status line: selection counts, the dragged or hovered target's caption, else the
    /// frequency under the pointer; empty off the field.
    juce::String statusText (const vantle::ScreenState& state, double now) override;
    /// Targets from their parameters, pulses one after another, no selection.
    void syncFromParameters() override;
    /// Some target's `moving` flag is set.
    bool isAnythingMoving() override;
    /// Stops every moving target and says "FROZEN", or "NOTHING MOVES" with nothing stopped.
    void freezeAll() override;
    /// None: the field adds no header items.
    std::vector<vantle::SceneItem> sceneItems() override { return {}; }
    void sceneItemClicked (int) override {}
    /// Always: the targets move.
    bool hasMotionControls() override { return true; }
    /// "motionpause" of the tree in use is on.
    bool isMotionPaused() override;
    /// Switches "motionpause" of the tree in use in one gesture and flashes the new state.
    void toggleMotionPause() override;
    /// "all", "attack", "defend" or "object" on the field (screen dots, elliptic, default margin);
    /// empty for other names or with no target present.
    std::vector<vantle::AnchorRect> tutorialAnchor (const std::string& name) override;
    /// Performs a scene verb of the demo at progress 0..1 on the tree and engine in use, writing
    /// without change gestures; false (nothing changes) for any other verb, a target index
    /// missing or outside 0..3, or "key" with any text but "DELETE".
    bool applyDemoAction (const vantle::DemoAction& action, double progress) override;
    /// "raise" args[2] or 1.0, "throw" args[3] or 0.18, "fling" args[3] or 0.2 s; 0 otherwise.
    double demoActionDuration (const vantle::DemoAction& action) override;
    /// The ghost cursor of a scene verb at progress 0..1 in dots; false for verbs without one.
    /// Changes nothing.
    bool demoCursorPosition (const vantle::DemoAction& action, double progress, double& x, double& y) override;
    /// Clears trails, selections, pulses, effects, lock records and the demo's actions; keeps the
    /// hints latch of the user across a demo; listens to "follow" of the tree in use from now on;
    /// returns whether that "follow" is on.
    bool resetInteraction() override;
    /// Ends the drag in progress on every target it holds, clears the engine's held flags and
    /// forgets the demo's actions.
    void releaseHeldTargets() override;
    /// Bit i set when target i is selected and present.
    int selectionMask() override;
    /// Clears the selection, then selects each present target whose bit (0..3) is set, stamped
    /// with the model's clock; higher bits are ignored.
    void setSelectionMask (int mask) override;
    /// One box per present target in index order, with its attack and trailing flags.
    std::vector<vantle::SceneTargetBox> targetBoxes() override;

    // --- rsface::ZoneSink ---
    /// Opens the gestures on "focus", "width" and "db" of index; the target is held.
    void zoneGrabbed (int index) override;
    /// Writes the three values (a followed, undragged target's home frequency), hands a live
    /// moving target's position to the engine or flips a moving one on a sign change.
    void zoneMoved (int index, double frequencyHz, double widthOctaves, double gainDb) override;
    /// Ends the gestures zoneGrabbed opened, and a drop's five when they are open.
    void zoneReleased (int index) override;
    /// Flashes the text in TARGET wording ("THROWN" not while throws are blocked).
    void zoneMessage (std::string_view text) override;
    /// Pushes the throw into the engine in use (un-pausing first); nothing while blocked.
    void zoneThrown (int index, double frequencyHz, double gainDb, double octavesPerSecond,
                     double dbPerSecond) override;
    /// Writes the moving target's position and pushes the stop.
    void zoneStopped (int index) override;

    // --- The per-target parameters (index 0..3, suffix such as "focus"), of the tree in use ---
    /// The parameter as the host answers it now; null when it has none. Never kept.
    juce::RangedAudioParameter* targetParameter (int index, const char* suffix);
    /// Plain value: the normalised value clamped, converted and snapped. A parameter the host does
    /// not answer reads as the layout's default, a normalised value that is not finite as the
    /// parameter's default.
    double readTargetParameter (int index, const char* suffix);
    /// readTargetParameter ≥ 0.5.
    bool readTargetSwitch (int index, const char* suffix);
    /// One edit: a change gesture around one host notification of the plain value (snapped and
    /// normalised). Nothing for an absent parameter or a value that is not finite.
    void writeTargetParameter (int index, const char* suffix, double plain);
    /// One edit of a switch, written as the normalised 0.0 or 1.0.
    void writeTargetSwitch (int index, const char* suffix, bool on);
    /// The write without a gesture, for gestures already open. Same guards as the write.
    void setZoneParameter (int index, const char* suffix, double plain);
    /// Opens (closes) a change gesture on the parameter; nothing when the host does not answer
    /// it, so that each begin still meets its end. The end goes to the object the begin found,
    /// also when the tree in use changed meanwhile; an end without a begin does nothing.
    void beginTargetGesture (int index, const char* suffix);
    void endTargetGesture (int index, const char* suffix);

    /// Type of a "source" value (rounded): −1 main (≤ 0), 0..3 for 1..4, 5..18 for 5..18, −2 above.
    static int targetSourceType (double sourceValue) noexcept;
    /// "source" value of a picked type: 0 for main (−1), t + 1 for t < 4, t for 5..18; −1 (not
    /// applied) for type 4 and anything else.
    static int sourceValueForType (int type) noexcept;

    /// Fills the pulse at the pulse index for target index from its parameter-side record (its
    /// frequency's x, its box's centre y, attack when its gain is above 0), starting `delay`
    /// seconds after the editor time, and advances the index. Nothing for index outside 0..3.
    void startPulse (int index, double delay);

    // --- Field gestures and the target parameter sink (DriveSceneGestures.cpp, DriveSceneSink.cpp) ---
    /// A new target's extra gestures: its pulse, "shape", "source", "eq", "nofollow" 0 and "on"
    /// on, open until its release; a stop when the engine still moves the slot; held; lock cleared.
    void prepareDroppedTarget (int index);
    /// The processor's own "nothrow" or "follow" of the tree in use is on.
    bool isThrowBlocked();
    /// Id of the shown dot nearest target index on the frequency axis (within 12 dots, presence
    /// ≥ 0.3); 0 with follow off, for an index outside 0..3 or a target moving with a live position.
    std::uint32_t dotNearTarget (int index);
    /// Binds target index to the track and records the lock for the tick to confirm.
    void lockToDot (int index, double frequencyHz, std::uint32_t trackId);
    /// Opens target index's menu (fromKeyboard: by Return, anchored at the target, else at the
    /// mouse); false (nothing opens) when its target list is empty.
    bool openTargetMenu (int index, bool fromKeyboard);
    /// Change gestures now open through the scene on target index's suffix (tests).
    int openGestureDepth (int index, const char* suffix) const;
    // --- Target menu and its motion controls (DriveSceneMenu.cpp) ---
    /// The targets a menu on index acts on: index, then the other selected ones when it is one of
    /// two or more selected; empty for an index outside 0..3 or an absent target.
    std::vector<int> menuTargetList (int index);
    /// The menu of the listed targets (the first is the menu's own), from their values now.
    vantle::MenuList buildTargetMenu (const std::vector<int>& list);
    /// Runs a picked item on the listed targets still present (0: the menu closed, no pick).
    void targetMenuAction (int id, const std::vector<int>& list);
    /// Locks target index to the shown dot (presence ≥ 0.3) nearest in octaves; false without one.
    bool lockToNearestDot (int index);
    /// The RATE and DEPTH controls of a menu on the listed targets.
    std::map<int, vantle::MenuItemControls> targetMenuControls (const std::vector<int>& list);
    /// The motion engine's tempo in BPM (120 when its state holds none usable); takes the motion
    /// lock for one copy of the state.
    double motionTempo();
    /// The open target menu's targets and the band word of its title (tests and the tick).
    const std::vector<int>& targetMenuTargets() const noexcept { return menuTargets; }
    const juce::String& targetMenuBand() const noexcept { return menuBand; }
private:
    void setMoveAction (int move, const std::vector<int>& list);
    void syncAction (const std::vector<int>& list);
    void followAction (const std::vector<int>& list);
    void dotAction (const std::vector<int>& list);
    void switchAction (const char* suffix, const std::vector<int>& list);
    bool isBoundToTrack (int index);
    std::shared_ptr<char> menuLife = std::make_shared<char> (0); ///< callbacks hold it weakly
public:

    // --- Demo verbs, tutorial anchors and the interaction reset (DriveSceneDemo.cpp) ---
    /// The fling's synthetic mouse event: the desktop's first mouse source that is not a touch
    /// source (else the first), at the editor, one click.
    juce::MouseEvent demoMouseEvent() const;
private:
    /// The demo action played on one target, from its first call on (see applyDemoAction).
    struct DemoScratch
    {
        const vantle::DemoAction* action = nullptr; ///< identity of the action; null when none
        double startFrequency = 0.0, startGain = 0.0; ///< "focus" and "db" when it started
        double cursorX = 0.0, cursorY = 0.0, startX = 0.0, startY = 0.0; ///< the fling's pointer, dots
    };
    std::array<DemoScratch, 4> demoScratch {};
    bool hintsLatchSaved = false;   ///< the user's hints latch is kept while the demo runs
    bool savedHintsLatch = false;
    bool demoFling (int index, const vantle::DemoAction& action, double progress);
    bool demoRaiseOrThrow (int index, const vantle::DemoAction& action, double progress, bool isThrow);
    bool demoSpawn (int index, const vantle::DemoAction& action);
    bool demoRate (int index, const vantle::DemoAction& action);
private:
    /// A gesture the scene opened, with the parameter object it was opened on: its end goes to the
    /// same object even when the tree in use changed meanwhile.
    struct OpenGesture { juce::RangedAudioParameter* parameter = nullptr; int depth = 0; };
    std::array<std::array<OpenGesture, 12>, 4> openGestures {};
    /// The held flags of the engine in use from the drag in progress.
    void applyDragHeldFlags();
    /// The shown dot nearest target index, as dotNearTarget; hz gets its frequency.
    std::uint32_t nearestDot (int index, double& hz);
    /// Ends every gesture still open and clears the engine's held flags of held targets.
    void endOpenGestures();
public:

    // --- For the field's later parts and tests ---
    /// The editor that owns the scene.
    vantle::MachineEditor& owner() const noexcept { return editor; }
    rsface::ZoneModel& model() noexcept { return zones; }
    const std::array<Pulse, 4>& dropPulses() const noexcept { return pulses; }
    int nextPulseIndex() const noexcept { return pulseIndex; }
    /// "follow" of the tree in use was on when the scene was made (the tick updates it later).
    bool followDisplayOn() const noexcept { return followWasOn; }
    /// A change gesture of the processor's own "follow" began since the scene was made. Any thread.
    bool followGestureSeen() const noexcept { return followGesture.load (std::memory_order_relaxed); }
    /// The processor's own "follow" the scene listens to; null when it has none.
    juce::AudioProcessorParameter* listenedFollowParameter() const noexcept { return followParameter; }

private:
    struct TrailPoint { double time = 0.0, x = 0.0, y = 0.0; };
    struct Effect { double time = -1e9, x = 0.0, y = 0.0; float strength = 1.0f; };
    struct LockRecord { std::uint32_t reportFrame = 0; double deadline = -1.0; std::uint32_t trackId = 0; };

    /// Runs on whichever thread changed "follow" (the audio thread under automation): nothing.
    void parameterValueChanged (int, float) override {}
    /// Runs on whichever thread began the gesture: only raises the gesture flag for the tick.
    void parameterGestureChanged (int, bool gestureIsStarting) override;

    /// The editor's clock in seconds (its editorTimeNow), the clock the frame state's `now` and
    /// the mouse events' times are on. Valid once the editor is made.
    double editorTime() const;

    vantle::MachineEditor& editor;
    rsface::ZoneModel zones;
    rsface::DriveField field;                     ///< the drawing, handed out as the FieldScene
    std::array<Pulse, 4> pulses {};
    int pulseIndex = 0;                           ///< the pulse written next
    std::array<std::vector<TrailPoint>, 4> trails;
    std::array<Effect, 6> effects {};
    std::array<LockRecord, 4> lockRecords {};
    std::array<bool, 4> dropGestureOpen {};       ///< a drop's five gestures are open
    std::array<bool, 4> held {};                  ///< between zoneGrabbed and zoneReleased
    std::vector<int> menuTargets;                 ///< targets of the open menu
    juce::Component::SafePointer<juce::Component> openMenu;
    int menuProgram = -1;
    juce::String menuMission;
    juce::String menuBand;
    int lastJuceClicks = 0;
    int clickCount = 0;
    double lastClickTime = -1e9;
    RavelStrikeProcessor& processor;
    std::atomic<bool> followGesture { false };
    bool followWasOn = false;
    juce::AudioProcessorParameter* followParameter = nullptr;

    // --- Scene tick, frame state, status line and follow placement (DriveSceneTick.cpp) ---
public:
    /// Drops targets on the follow report's uncovered present peaks, binds them and says so.
    void placeFollowTargets();
    /// The tick on the given motion outputs and follow report (null: none could be read); tick
    /// passes those of the engine in use. The report is kept for the frame state.
    void tickWith (const MotionOutputs& motion, const ravelstrike::FollowReport* report);
    /// Follow was switched on by a gesture and targets wait for a present peak (tests).
    bool isPlacementPending() const noexcept { return pendingPlacement; }
private:
    struct Burst { double time = -1e9, x = 0.0, y = 0.0; };
    /// The tree in use's parameter by slot (the per-target suffixes, then "follow" and "source"),
    /// looked up once per tree so that a frame allocates nothing.
    juce::RangedAudioParameter* tickParameter (int index, int slot);
    /// Target index's parameter by suffix, the scene's one way to it for reads and writes: from
    /// the tick's per-tree cache (no allocation, so demo verbs and drags can write every frame)
    /// when the cache holds the suffix, else looked up; null when the tree in use has none.
    juce::RangedAudioParameter* zoneParameter (int index, const char* suffix);
    double tickValue (int index, int slot);
    void placeFollowTargets (const ravelstrike::FollowReport& report);
    void readBack (const MotionOutputs& motion, const ravelstrike::FollowReport* report);
    void takeEngineEvents (const MotionOutputs& motion, double now);
    void removeMarkedTargets (const MotionOutputs& motion, double now);
    void confirmLocks (const ravelstrike::FollowReport* report, double now);
    void closeMenuWithoutSubject();
    std::array<Burst, 4> bounces {};
    int bounceWrite = 0;
    std::uint32_t bounceRead = 0;
    std::array<double, 4> removedSince { -1.0, -1.0, -1.0, -1.0 };
    int collisionWrite = 0;
    std::uint32_t collisionRead = 0;
    const MotionOutputs* eventSource = nullptr;   ///< the engine whose counters were read last
    bool pendingPlacement = false;
    std::array<double, 4> glowSmoothed {};
    bool everHadTarget = false;
    ravelstrike::FollowReport lastReport {};
    bool reportRead = false;
    const juce::AudioProcessorValueTreeState* cachedTree = nullptr;
    std::array<std::array<juce::RangedAudioParameter*, 14>, 4> cachedParameters {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DriveScene)
};
