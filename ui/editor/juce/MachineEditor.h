// The plug-in window: it owns the dot screen, the scene its machine makes, the tutorial and demo
// controllers, the popup look-and-feel, the face pictures and the settings file; it lays the
// screen out on the 870-unit design, keeps the window's size within its limits at aspect 1.5,
// and offers the helpers through which the screen, the pages, the scene, the tutorial and the
// demo read and write the machine's parameters. It reaches the machine only through its host
// interface. Message thread only.
#pragma once

#include "editor/EditorLayout.h"
#include "editor/ScreenPages.h"
#include "editor/SpectrumColumns.h"
#include "editor/juce/EditorEnvironment.h"
#include "editor/juce/PhosphorLnf.h"
#include "editor/juce/ScreenMenu.h"
#include "guide/juce/DemoMode.h"
#include "guide/juce/TutorialMode.h"
#include "host/MachineHost.h"
#include "host/MachineScene.h"
#include "screen/juce/MachineScreen.h"
#include "screen/juce/ScreenOwner.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vantle {

/// The last press of the eq or follow button, for the face's press animation.
struct FaceEvent
{
    double time = -1e9;      ///< `nowSeconds` of the press
    bool switchedOn = false; ///< the press switched the button on
    int state = 0;           ///< the button's state after the press
};

class MachineEditor : public juce::AudioProcessorEditor, public ScreenOwner, private juce::Timer
{
public:
    /// Builds the window on host's processor (host outlives the editor): the scene from the host
    /// before the parameter ids are read, the pictures, the settings file (in the environment's
    /// application-data folder), the size (the stored width, else 70 % of the main display's
    /// height) and the frame timer at 33 ms.
    explicit MachineEditor(MachineHost& host);
    /// Stops both timers, ends the controllers, stores the width (unless zoomed) and saves the
    /// settings file; a failed save is silent.
    ~MachineEditor() override;

    /// Black while zoomed; else the cached case background of the power state and the face's
    /// controls over it (a display scale change first rebuilds the screen's pictures).
    void paint(juce::Graphics& g) override;
    /// Places the screen (the whole window when zoomed) and rebuilds its pictures: at once for a
    /// new scale or zoom state or without a window, else 0.15 s after the last of a run of resizes.
    void resized() override;

    // --- Helpers for the screen, the pages, the scene, the tutorial and the demo ------------------

    /// The parameter id names in the host's tree in use; null when absent.
    juce::RangedAudioParameter* findHostParameter(const juce::String& id);
    /// The parameter's value in its own units (normalised value clamped, converted, snapped); 0
    /// when the tree in use has no such parameter.
    float parameterValue(const juce::String& id);
    /// Sets the parameter to value in its own units inside one change gesture, notifying the host;
    /// nothing (and no gesture) when the tree in use has no such parameter.
    void setParameterValue(const juce::String& id, float value);
    /// The editor clock: seconds since the editor was made.
    double editorTimeNow() override;
    /// The editor-clock time the event happened at: now less its age, the age clamped to 0..0.25 s.
    double eventTime(const juce::MouseEvent& event) override;
    /// The high-resolution counter in seconds (no offset).
    double nowSeconds();
    // --- Popup menu ---------------------------------------------------------------------------
    /// A popup menu is shown and not closing.
    bool isMenuOpen();
    /// Opens items as the popup menu on the screen at anchor (screen coordinates; all four 0: the
    /// mouse position), dismissing any open menu (its callback gets 0) and closing an open page.
    /// onPick gets the picked id or 0, exactly once.
    void showMenu(const juce::PopupMenu& items, juce::Rectangle<int> anchor, std::function<void(int)> onPick);
    /// The same for items described without JUCE.
    void showMenu(const MenuList& items, juce::Rectangle<int> anchor, std::function<void(int)> onPick);
    /// The eq parameter exists and is on.
    bool isEqOn();
    /// The drive id is exactly "drive".
    bool isDefaultDriveId() const;
    /// The embedded picture of that name, decoded once and cached (a failed load too); null for a
    /// null name or when the picture is missing or undecodable.
    const juce::Image* getImage(const char* name);
    /// The popup colours from the scheme of `schemeIndex`.
    void applyScreenScheme();
    /// Shows the screen over the whole window (on) or in the case; lays out again when it changes.
    void setZoom(bool on);
    /// A face rectangle (face units) in editor pixels.
    juce::Rectangle<float> faceRectToComponent(float x, float y, float w, float h) const;
    /// The face's animated area (the follow button and its burst) in whole pixels.
    juce::Rectangle<int> faceAnimationArea() const;
    /// A follow or eq press is still animating (false without a face layout).
    bool isFaceAnimating();
    /// Leaves the idle frame rate at once (mouse activity, keys, the controllers).
    void wake();

    // --- Machine face: painting, wheels, slider, follow button and power button look ------------
    /// Paints every control over the painted background in editor coordinates of g, reading each
    /// value from the tree in use now (also called by the tutorial on an offscreen image).
    void paintFace(juce::Graphics& g);
    /// The case crop of the power state for this size at scale (1..2), rebuilt when the pixel
    /// width or the power state changed; a null image without a usable case picture.
    juce::Image faceBackground(bool powerOn, float scale);
    /// The burst strength of event at now (high-resolution seconds); 0 without a face layout.
    float burstLevel(const FaceEvent& event, double now) const;
    /// The overlay lit at level over the power-on case and base (or none), at case pixels.
    juce::Image composeFaceOverlay(const juce::Image& casePicture, const FaceSprite* base, const FaceSprite& overlay, float level);
    /// composeFaceOverlay drawn into the overlay's rectangle; nothing when its picture is missing.
    void drawFaceOverlay(juce::Graphics& g, const juce::Image& casePicture, const FaceSprite* base, const FaceSprite& overlay, float level);
    /// The sprite index the follow button shows now (its picture may be empty).
    int faceButtonSprite();
    /// The power button's shadow patch and pressed top from the case of that power state.
    juce::Image buildPowerShadowPatch(bool powerOn);
    juce::Image buildPowerButtonDown(bool powerOn);
    /// Sets the drive parameter (dB when the id is "drive", else normalised, clamped to 0..1),
    /// notifying the host; the caller holds the change gesture.
    void setMainWheelValue(float value);
    juce::Image faceBackgroundImage;    ///< the cached background ...
    int faceBackgroundWidth = -1;       ///< ... its pixel width (−1: rebuild)
    bool faceBackgroundPowerOn = false; ///< ... and its power state
    int faceBackgroundBuilds = 0;
    juce::Image powerShadowImage, powerDownImage; ///< cached pressed look ...
    bool powerShadowPowerOn = false, powerDownPowerOn = false; ///< ... for these power states
    int powerImageBuilds = 0;

    // --- Frame loop: host polling, the status texts, the spectrum and the frame rate ------------
    /// The undo history's buttons: canUndo while a step is pending or the current entry is not
    /// the first; canRedo only without a pending step and with an entry after the current one;
    /// the undo label and the label of the entry after the current one (empty without redo).
    /// True when the host has an undo history (this machine always has one).
    bool undoHistoryState(bool& canUndo, bool& canRedo, juce::String& undoLabel, juce::String& redoLabel);
    /// Fills the state's undo fields and, while the pointer is over undo or redo and the status is
    /// not the editor's own bright message, replaces the status with a dim undo or redo hint.
    /// Does nothing while the state shows a page.
    void undoStatusText(ScreenState& state);
    /// The current type's name (the "source" parameter), centred in spaces to the longest type
    /// name of the type menu when face flag 2 asks for padded names.
    std::string typeNameText();
    /// The host's follow parameter exists and is on.
    bool isFollowOn();
    /// The drive in dB when the drive id is "drive", else its parameter's normalised value (0
    /// when the tree has no such parameter).
    float mainWheelValue();
    /// The drive readout: the host's own text when it formats one, else the main knob's label
    /// with the value as "+12.0DB" (drive id "drive") or as a whole percentage.
    juce::String mainWheelText(float value);
    /// The header's mission text: "NEW" without a mission name, else the name, with "*" when
    /// the mission was changed since it was opened or saved.
    std::string missionTitle();

    /// The frame state: the host's values, the scene's part, the pointer, the spectrum and the
    /// status line (flash, drag text, drive readout, else the scene's; a page's hover or footer).
    ScreenState pollHost();
    /// Takes the scope's new samples and moves the spectrum's columns into state.
    void pollSpectrum(ScreenState& state);
    /// Records the scene's target boxes at editor time t (seconds): each target keeps about its
    /// last half second of boxes, a target the list no longer names is forgotten and a clock that
    /// went back starts that target's record again.
    void updateTargetHitHistory(double t, const std::vector<TargetHitBox>& boxes);
    /// Repaints area of the editor (pixels), telling repaintHook first when it is set.
    void repaintEditor(juce::Rectangle<int> area);
    /// An editor rectangle in design units (870 to the width) enlarged to whole pixels.
    juce::Rectangle<int> designAreaToPixels(double x, double y, double w, double h) const;

    /// Sees every repaint the frame loop and the face timer ask for (tests).
    std::function<void(juce::Rectangle<int>)> repaintHook;
    /// The face values of the last frame, to repaint only what changed; eqFollow −1 before the
    /// first frame.
    struct FaceValues
    {
        float drive = -1e9f;
        float character = 0.0f;
        float eqFollow = -1.0f; ///< 16 with follow on, plus the eq value
        bool bypassed = false;
    };
    FaceValues faceValues;
    float lastOutput = -1e9f, lastMix = -1e9f;
    float inputLevel = 0.0f;      ///< the input's level while sound is present, else 0
    double inputLevelTime = -1.0; ///< editor clock of the last sound; −1 before any
    /// The face control being dragged: 0 none, 1 drive, 2 character, 3 power, 4 output, 5 mix.
    int faceDrag = 0;

    // --- ScreenOwner: what the screen asks of the window (pages, header and chrome hits, undo,
    // the layers drawn over the field) -----------------------------------------------------------
    MachineHost* machineHost() override { return host; }
    MachineScene* machineScene() override { return scene.get(); }
    int chromeItemAt(double x, double y) override;
    int headerItemAt(double x, double y) override;
    int screenPageId() override { return pageId; }
    void openMissionAt(int index) override;
    void stepType(int direction) override;
    void undo() override;
    void redo() override;
    void setPressedChrome(int code, double untilMs) override;
    void takeKeyboardFocus() override;
    bool isLayerShown(ScreenLayer layer) override;
    void drawLayer(ScreenLayer layer, ScreenRaster& raster, const DotPlotter& plot) override;
    const TargetHitHistory& targetHitHistory() override { return targetHitHistoryRecords; }
    bool isZoomed() override { return zoomed; }
    ScreenPictures screenPictures() override;
    void setLastPaintMs(double ms) override { lastPaintMs = ms; }

    // --- Screen pages: TYPE SELECT, MISSION SELECT, SETUP, SAVE MISSION, REPLACE ------------------
    /// Opens page id (1..5; any open page is replaced), built from the host, with the current row
    /// selected and shown near the middle of the list.
    void openScreenPage(int id) override;
    /// Closes the open page (the field gets the input again); pendingName stays.
    void closeScreenPage() override;
    /// The screen's pointer input while a page is open, in dots.
    void pagePointerDown(double x, double y) override;
    void pagePointerDrag(double y) override;
    void pagePointerUp() override;
    void hoverPageRow(double y) override;
    void pageWheel(double deltaY, double y) override;
    /// Rebuilds the open page's rows from the host (TYPE SELECT itself, the others through
    /// buildMenuPage), keeping the highlight on the item it showed and the scroll position
    /// (clamped). The frame loop calls it every frame while TYPE SELECT or SETUP is open.
    void buildTypePage();
    /// The rows of MISSION SELECT (listing the missions), SETUP, SAVE MISSION and REPLACE.
    void buildMenuPage();
    /// Moves the highlight by direction (±1), skipping headings, wrapping at the ends.
    void moveSelection(int direction);
    /// Scrolls the open list by deltaRows; the highlight stays.
    void scrollScreenPage(int deltaRows);
    /// Activates row (ignored outside the list and on headings): picks the type, the mission or
    /// its action, changes the setting, or answers REPLACE.
    void activatePageRow(int row);
    /// A key while a page is open, the name entry's own keys first: true when the page used it.
    /// Keys with Shift, Ctrl or Alt are left to others, except characters typed on the name entry.
    bool pageKeyPressed(const juce::KeyPress& key);
    /// The name entry's own keys (Escape, Backspace, Delete, Return, name characters): true when used.
    bool nameEntryKey(const juce::KeyPress& key);
    /// Saves the settings as pendingName, closes the page and flashes the outcome.
    void saveTypedMission();
    /// Returns from REPLACE to the name entry with pendingName typed.
    void backToNameEntry();
    /// The SETUP row's label for item code.
    std::string setupItemLabel(int code);
    /// "CAB: OFF", "CAB: 75 %" (100 % while the cab follows the type).
    std::string cabItemLabel();
    /// SETUP lists item code on this machine now.
    bool setupItemPresent(int code);
    /// The SETUP row's action for item code (one change gesture per parameter written).
    void applySetupItem(int code);
    /// The cab's next step: off automatic to 75 %, then 25 % less each time, 100 % after OFF.
    void cycleCab();
    /// Stores screen scheme index (clamped to 0..11) in the editor and its settings file and
    /// recolours the popup look; the screen takes it with the next frame.
    void setScreenScheme(int index);

    ScreenPage screenPage;                  ///< the open page as the chrome draws it
    std::vector<std::int32_t> rowValues;    ///< one value per row: type, mission index, item code or answer
    PagePointer pagePointer;                ///< the pointer's press over the page
    std::string pendingName;                ///< the legal name waiting to be saved or confirmed (UTF-8)
    std::vector<MissionEntry> pageMissions; ///< the list MISSION SELECT was built from

    // --- Keys, the face mouse, undo, and the chrome's follow and eq buttons ---------------------
    /// Routes a key: the demo, the tutorial (no page open), the open page, Ctrl+Z (with Shift:
    /// redo) and then the scene; true when one of them used it.
    bool keyPressed(const juce::KeyPress& key) override;
    /// The face controls: a press on a wheel opens a change gesture on its parameter that the
    /// release closes; the slider and the power button write with gestures of their own. Nothing
    /// happens while zoomed but the release's bookkeeping.
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    /// Resets the wheel under the pointer: drive 12 dB, output 0 dB, mix 100 %.
    void mouseDoubleClick(const juce::MouseEvent& event) override;
    /// Switches follow, flashes it and starts the follow button's press animation; nothing
    /// without a follow parameter.
    void toggleFollow();
    /// The eq state the face shows, 0..max(1, states − 1); 0 without an eq parameter.
    int eqIndex();
    /// Steps the eq state round its states, flashes it and starts the press animation.
    void stepEq();
    /// The character readout, for example "CHARACTER: NORMAL".
    std::string characterKnobText();
    /// Ends the open face gesture on the parameter it began on; nothing when none is open.
    void endFaceGesture();

    float dragStartValue = 0.0f;  ///< the dragged value at the anchor (own units; drive by mainWheelValue)
    float dragStartY = 0.0f;      ///< the pointer's y at the anchor, editor pixels
    bool dragFine = false;        ///< Shift held at the anchor: a fifth of the travel
    bool powerHeld = false;       ///< the power button is held down
    /// The parameter a wheel drag's gesture is open on, kept for the drag's lifetime.
    juce::RangedAudioParameter* faceGestureParameter = nullptr;

    /// One frame: keeps the analysis alive, ticks the controllers and the scene, runs a due
    /// deferred rebuild, repaints the face areas whose values changed, renders the screen from
    /// pollHost, repaints it when its picture changed and sets the timer's period (33 ms; 16 ms
    /// while something moves and frames are cheap; 200 ms after 20 unchanged frames). The
    /// framework's timer calls it; tests call it directly after advancing the clock.
    void timerCallback() override;
    /// The frame timer's period in ms; 0 while it is stopped.
    int frameTimerInterval() const { return isTimerRunning() ? getTimerInterval() : 0; }

    // --- State (declaration order is construction order) -----------------------------------------
    std::string characterId = "character";
    std::string eqId = "eq";
    std::string outputId = "output";
    std::string driveId = "drive";
    int characterPositions = 3;   ///< 2..4
    bool characterPresent = true; ///< characterId names a parameter of the tree in use
    bool eqPresent = true;        ///< eqId names a parameter of the tree in use
    /// The host's face options: segment font, halo text, padded type names, type-change effect,
    /// settings gear in the header.
    std::array<bool, 5> faceFlags {};
    const FaceLayout* faceLayout = nullptr;
    int pressedChromeCode = 0;        ///< 3 undo, 4 redo
    double pressedChromeUntil = 0.0;  ///< steady-clock ms
    double typeChangeTime = -1e9;     ///< editor clock
    int typeIndexSeen = -1;
    /// Which scene the window lays out: 0 none, 1 the field scene (set by the host's createScene).
    std::int32_t sceneMode = 0;
    MachineHost* host;                ///< not owned
    EditorEnvironment environment;    ///< clocks, display and folder, as they were at construction
    MachineScreen screen;
    std::unique_ptr<MachineScene> scene;
    std::unique_ptr<PhosphorLnf> phosphorLnf;
    /// The open popup menu; null once it has been deleted.
    juce::Component::SafePointer<MachineMenu> menu;
    bool fastFrames = false;
    std::unique_ptr<TutorialMode> tutorial;
    std::unique_ptr<DemoMode> demo;
    double frameCost = 0.0;  ///< smoothed, ms
    bool cheapFrames = true;
    TargetHitHistory targetHitHistoryRecords;
    std::map<std::string, juce::Image> imageCache;
    int imageLoads = 0;      ///< resource lookups getImage made (each name once)
    FaceEvent eqEvent, followEvent;

    /// Repaints the face's animated area every 16 ms while a press animates.
    class AnimTimer : public juce::Timer
    {
    public:
        explicit AnimTimer(MachineEditor& e) : editor(e) {}
        void timerCallback() override;

    private:
        MachineEditor& editor;
    };
    AnimTimer animTimer { *this };

    juce::ComponentBoundsConstrainer constrainer;

    /// The resize corner's look: it draws nothing, so the window resizes by its corner with no grip.
    class CornerLook : public juce::LookAndFeel_V4
    {
    public:
        void drawCornerResizer(juce::Graphics&, int, int, bool, bool) override {}
    };
    CornerLook cornerLook;

    std::unique_ptr<juce::PropertiesFile> settings;
    juce::Image caseOn2x, caseOff2x, caseOn1x, caseOff1x, glass, mask, sliderKnob, slotEmpty, eqDownOn, eqDownOff;
    int schemeIndex = 0;
    bool zoomed = false;
    bool deferredScreenRebuild = false;
    double rebuildRequestTime = 0.0;
    float rebuildScale = 1.0f;
    int screenRebuilds = 0;  ///< picture rebuilds the editor asked of the screen
    int pageId = 0;          ///< the open screen page: 0 none, 1 TYPE SELECT … 5 REPLACE
    ScopeSpectrum spectrum;  ///< the scope history, the transforms and the columns
    double lastPollTime = 0.0;
    double lastDriveChange = -1e9;
    std::uint32_t frameCounter = 0;
    double startTime = 0.0;  ///< the editor clock's zero, high-resolution seconds
    juce::String hoverText;
    bool idle = false;
    int idleFrames = 0;
    double lastPaintMs = 0.0;
    float inputPeak = 0.0f;  ///< the input peak the last frame took from the machine

    /// Wakes the frame loop on any mouse activity anywhere in the window.
    class Waker : public juce::MouseListener
    {
    public:
        std::function<void()> onActivity;
        void mouseMove(const juce::MouseEvent&) override { call(); }
        void mouseEnter(const juce::MouseEvent&) override { call(); }
        void mouseExit(const juce::MouseEvent&) override { call(); }
        void mouseDown(const juce::MouseEvent&) override { call(); }
        void mouseDrag(const juce::MouseEvent&) override { call(); }
        void mouseUp(const juce::MouseEvent&) override { call(); }
        void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override { call(); }

    private:
        void call()
        {
            if (onActivity)
                onActivity();
        }
    };
    Waker waker;

private:
    juce::Image loadGenericPicture(const char* name);
    void rebuildScreenNow(float scale);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MachineEditor)
};

} // namespace vantle
