// The demo controller: it arms on request or on the first opening, waits for sound at the input,
// starts the processor's demo engine (a second parameter tree and engine, so the user's settings
// stay untouched), walks the script's timed steps, pauses and resumes with the audio, and hands the
// machine back as it was. The editor owns it and ticks it every frame. Message thread only.
#pragma once

#include "guide/CaptionBox.h"
#include "host/MachineHost.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

namespace vantle {

class MachineEditor;

class DemoMode
{
public:
    /// The state at the start of a step, so that a resumed step replays from there.
    struct StepSnapshot
    {
        double scriptTime = 0.0; ///< script time at which the step became current, s
        int selectionMask = 0;   ///< the scene's 4-bit target selection then
    };

    /// The play state of one action of the script.
    struct ActionState
    {
        bool started = false;  ///< performed at least once
        bool done = false;     ///< reached progress 1; not performed again
        double menuPhase = 0.; ///< "menu": last stage reached, 0..3
    };

    /// A click mark of the ghost cursor.
    struct CursorMark
    {
        float x = 0.0f, y = 0.0f;
        double age = 0.0; ///< seconds since the click
        int kind = 0;     ///< 0 click, 1 release after a throw, 2 the click that opens a menu
    };

    /// The ghost cursor of this frame.
    struct GhostCursor
    {
        bool visible = false;
        bool onFace = false;  ///< x, y in face units (870 across the editor), else screen dots
        bool pressed = false;
        float x = 0.0f, y = 0.0f; ///< tip of the pointer
        float alpha = 1.0f;
        std::vector<CursorMark> marks;
        bool hasLine = false;
        float lineX = 0.0f, lineY = 0.0f;
    };

    /// A cached screen position of a menu path's item, in dots.
    struct MenuPoint
    {
        float x = 0.0f, y = 0.0f;
        bool valid = false;
    };

    /// The transparent child of the editor that covers it while the demo waits, runs or shows its
    /// end screen, so that every mouse event then reaches the demo and none reaches the editor.
    class Layer : public juce::Component
    {
    public:
        explicit Layer(DemoMode& owner) : demo(&owner) {}
        // --- Interpreter and overlay: the layer's mouse and the cursor over the case -----------
        /// Hover over SKIP or the end buttons (editor coordinates: the layer covers the editor).
        void mouseMove(const juce::MouseEvent& event) override;
        /// No button hovered.
        void mouseExit(const juce::MouseEvent& event) override;
        /// SKIP, the power switch, WATCH AGAIN and DONE; every other click does nothing.
        void mouseDown(const juce::MouseEvent& event) override;
        /// Wheel events stop here.
        void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}
        /// True exactly while the demo is not idle.
        bool hitTest(int x, int y) override;
        /// The ghost cursor over the case while the demo runs and the cursor is on the face.
        void paint(juce::Graphics& g) override;

    private:
        DemoMode* demo;
    };

    /// A rectangle in screen dots (x ≤ px < x + width, y ≤ py < y + height).
    struct DotRect
    {
        double x = 0.0, y = 0.0, width = 0.0, height = 0.0;
        bool valid = false; ///< false: no such button
        bool contains(double px, double py) const noexcept
        {
            return valid && px >= x && px < x + width && py >= y && py < y + height;
        }
    };

    /// Performs one action at progress 0..1 (framework verbs here, the rest through the scene).
    void performAction(const DemoAction& action, ActionState& state, double progress);
    /// Seconds the action lasts: "menu" 2.4, "char" 0.35, "main" args[2] (else 1), other framework
    /// verbs 0, the scene's verbs as the scene says.
    double actionDuration(const DemoAction& action);
    /// "type", "char", "main", "follow", "home" or "menu".
    static bool isFrameworkVerb(const std::string& verb);
    /// The cursor's place for the action at progress p: face units when onFace, else dots. False
    /// when the action has no cursor. A "menu" action caches its rows' places in menuPoints.
    bool cursorTarget(const DemoAction& action, double p, float& x, float& y, bool& onFace);
    /// False for "home" and for a scene verb without a cursor place at progress 0.
    bool actionHasCursor(const DemoAction& action);
    /// The face point (870 units across, shifted by (15, 10)) of a dot of the curved picture.
    void dotToFace(double dotX, double dotY, float& faceX, float& faceY);
    /// The dot under a face point; false off the screen component or outside the 256 × 184 dots.
    bool faceToDot(float faceX, float faceY, double& dotX, double& dotY);
    /// The cursor into the raster while it is visible, on the screen and the demo runs.
    void drawCursor(const DotPlotter& plot);
    /// The demo's part of the frame: the caption, the standalone SKIP or the end screen.
    void drawIntoRaster(const DotPlotter& plot);
    /// This frame's caption at script time t.
    CaptionBox buildCaption(double t);
    /// text split into sentences and wrapped (27 characters on the first line, 34 later).
    static juce::StringArray captionLines(const juce::String& text);
    /// The standalone SKIP button at the screen's bottom right.
    void drawSkipButton(const DotPlotter& plot);
    /// The SKIP button's dots: the caption's inline one, else the standalone one while it shows.
    DotRect skipButtonBounds();
    /// End-screen button i's dots (0 WATCH AGAIN, 1 DONE).
    DotRect endButtonBounds(int i);
    /// The pointer at p (editor pixels) moved.
    void mouseMove(juce::Point<float> p);
    /// A press at p (editor pixels).
    void mouseDown(juce::Point<float> p);

    /// editor owns the controller and outlives it; host is the editor's machine, whose script is
    /// fetched once here. The layer is added to the editor as an invisible child.
    DemoMode(MachineEditor& editor, MachineHost& host);
    /// Removes the layer from the editor.
    ~DemoMode();

    /// Arms the demo (it then waits for sound). Returns 2 for a script without steps (or a machine
    /// that cannot run a demo), 0 when armed or already waiting or running, 1 when another
    /// instance plays its demo, 3 when the machine is switched off. userAsked false is the
    /// first-run start, which shows no message for status 3.
    int requestStart(bool userAsked);
    /// One editor frame, before the frame is rendered.
    void tick();
    /// Ends a demo in any state and hands the machine back; showHint flashes the drop hint.
    void finish(bool showHint);
    /// Cancels the waiting state; showHint flashes the drop hint (and writes the first-run marker
    /// when the demo armed itself).
    void dropHint(bool showHint);
    /// Playing (or paused) to the end screen: the machine is handed back first.
    void showEnd();
    /// The demo's keys, before anything else of the editor: Esc ends or cancels, Return closes the
    /// end screen. True when the key was taken.
    bool keyPressed(const juce::KeyPress& key);
    /// The editor goes: finish(false) when running, then no end screen.
    void close();
    /// Seconds into the script: frozen while paused, running on while playing and on the end
    /// screen, 0 otherwise.
    double scriptTime();
    /// Playing, and the current step (or the time before the first) has no caption.
    bool stepHasNoCaption() const;
    /// "DEMO RUNNING IN ANOTHER " + the product name in upper case.
    juce::String otherInstanceText();
    /// Marks the screen for re-rendering, repaints the editor and wakes the frame loop.
    void repaintAll();

    /// Performs every due action at script time t. The interpreter's; nothing until it is built.
    void runActions(double t);
    /// Plans the ghost cursor at script time t. The interpreter's; nothing until it is built.
    void updateCursor(double t);

    /// The layer component over the editor.
    juce::Component* layer() noexcept { return &demoLayer; }
    /// The script has no steps (this machine has no demo).
    bool scriptIsEmpty() const noexcept { return script.steps.empty(); }
    /// Idle: neither waiting, running nor ended.
    bool isIdle() const noexcept { return !waiting && !running && !ended; }

    // --- State (declaration order is construction order) -----------------------------------------
    CaptionBox caption;       ///< the caption drawn last frame
    Layer demoLayer;          ///< the editor's child covering it while the demo is not idle
    MachineEditor* editor;    ///< the owner, not owned
    DemoScript script;        ///< fetched once
    bool running = false;     ///< the demonstration plays (also while paused)
    bool ended = false;       ///< the end screen is up
    bool autoStartPending = false; ///< the first-run start is still to be tried
    double playbackStart = -1.0;   ///< editor clock; script time = clock − playbackStart
    double endScreenAt = -1.0;     ///< editor clock from which the end screen is drawn
    double silenceSince = -1.0;    ///< script time the current silence began while playing; −1 sound
    int currentStep = -1;          ///< −1 before the first step
    int doneActions = 0;
    int hoverButton = -1;          ///< −1 none, 0 SKIP or the first end button, 1 the second
    bool paused = false;
    bool heardSound = false;       ///< sound since the current step began or was replayed
    bool readyToResume = false;    ///< paused and settled: returning sound may resume
    bool waiting = false;          ///< armed, waiting for sound
    bool armedAutomatically = false; ///< armed by the first-run start
    int lastTransport = -1;        ///< −1 no play head, 0 stopped, 1 playing
    double pauseSilenceSince = -1.0; ///< editor clock
    double pauseSoundSince = -1.0;   ///< editor clock
    double armedAt = -1.0;           ///< editor clock
    double waitSoundSince = -1.0;    ///< editor clock
    double pausedAt = -1.0;          ///< editor clock
    int resumePhase = 0;             ///< 0 none, 1 fading the demo out, 2 restoring the step
    double frozenScriptTime = -1.0;  ///< script time when paused
    double runSilenceSince = -1.0;   ///< editor clock: silence after sound while playing
    double phaseStartedAt = -1.0;    ///< editor clock when resumePhase last changed
    std::vector<StepSnapshot> stepSnapshots;            ///< one per step
    std::vector<std::vector<ActionState>> actionStates; ///< one per action of each step
    juce::String statusText;         ///< "PLAY A SOUND TO HEAR IT" or empty
    GhostCursor cursor;
    juce::Rectangle<int> lastCursorRepaint; ///< editor area repainted last frame for the cursor
    std::array<MenuPoint, 2> menuPoints {};

private:
    int beginPlayback();
    void trackSound();
    bool soundPresent() const;
    double clock() const;
    MachineHost& host() const;
    void flash(const juce::String& text);
    void markForRender();
    void showLayer();
    void hideLayer();
    void resetCursor();
    void dismissMenu();
    void handBackControls();
    void handBack();
    void releaseUserGestures();
    juce::File markerFile() const;

    JUCE_DECLARE_NON_COPYABLE(DemoMode)
};

} // namespace vantle
