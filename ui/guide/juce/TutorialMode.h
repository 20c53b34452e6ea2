// The tutorial controller: a guided tour of the machine in the host's steps, each with a caption
// that types itself out and anchors the user acts on. It starts by itself on a first run for a
// machine without a demo script, follows the frame loop and the keys, and puts the follow switch
// back after the step that asks for it. The editor owns one. Message thread only.
#pragma once

#include "editor/juce/TutorialSpotlight.h"
#include "guide/AnchorRect.h"
#include "guide/CaptionBox.h"
#include "guide/TutorialAnchors.h"
#include "guide/TutorialCaptionLayout.h"
#include "guide/TutorialDimming.h"
#include "guide/TypingClock.h"
#include "host/MachineRecords.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <string_view>
#include <vector>

namespace juce {
class RangedAudioParameter;
} // namespace juce

namespace vantle {

class MachineEditor;

class TutorialMode
{
public:
    /// The component over the whole editor while the tour shows: it takes the clicks off the
    /// step's anchors (the dimmed machine does not react), works the caption's buttons and paints
    /// the dimmed face into the screen's square corners.
    class Layer : public juce::Component
    {
    public:
        explicit Layer(TutorialMode& owner) : tutorial(&owner) {}
        ~Layer() override = default;
        /// Hover: the button under the pointer; a pointing hand over a button. No repaint.
        void mouseMove(const juce::MouseEvent& event) override;
        void mouseExit(const juce::MouseEvent& event) override;
        /// handleClick at the event's editor position.
        void mouseDown(const juce::MouseEvent& event) override;
        /// True where the tour takes the mouse (editor pixels).
        bool hitTest(int x, int y) override;
        /// paintScreenCorners.
        void paint(juce::Graphics& g) override;

        TutorialMode* tutorial; ///< not owned
    };

    /// Adds the hidden layer as the editor's last child and takes the host's steps once; editor
    /// owns the controller and outlives it.
    explicit TutorialMode(MachineEditor& editor);
    /// Removes the layer from the editor.
    ~TutorialMode();

    /// Opens the tour at step 0 (again from step 0 while it runs): closes an open menu and page,
    /// saves the follow value, the first text types 0.166 s from now. Nothing without steps.
    void start();
    /// NEXT: finishes the typing, else goes to the next step, else closes. Only while active.
    void next();
    /// Makes step (clamped to the list) current and types its text from now; leaving another
    /// step first puts follow back when that step asks for it.
    void goToStep(int step);
    /// Shows the whole text of the current step at once (nothing when it is already shown).
    void finishTyping();
    /// Ends the tour (after putting follow back when the step asks for it) and hides the layer.
    void close();
    /// The current step's text is fully shown.
    bool isStepReady();
    /// Editor time (s) at which the current step's text is (or was) fully shown.
    double typingEndTime();
    /// The caret behind the text: on while typing, then 500 ms on, 500 ms off.
    bool caretVisible();
    /// Escape closes, Right and Return go on, Left finishes the typing or steps back; true when
    /// consumed. Only while active, no page is open and no Shift, Ctrl or Alt is held.
    bool keyPressed(const juce::KeyPress& key);
    /// Per frame: the first-run start (marker written when the tour is offered), the layer's
    /// bounds, and hiding the layer while a screen page is open.
    void tick();
    /// The rectangles of one anchor name; empty for a name the grammar does not know.
    std::vector<AnchorRect> resolveAnchor(const std::string& name);
    /// The rectangles of all anchors of the current step, in the step's anchor shape.
    std::vector<AnchorRect> stepAnchorRects();
    /// Leaving a step that asks for it: follow back to its value at the start, flashing the
    /// step's leave message when that switched follow off.
    void restoreFollowOnLeave();
    /// The first-run marker in the editor's application-data folder.
    juce::File markerFile();
    /// The marker exists as a regular file.
    bool wasSeen();
    /// Writes the marker unless it exists; silent on failure.
    void markSeen();
    /// Marks the dot screen for re-rendering, repaints the editor and wakes the frame timer.
    void repaint();
    /// The editor shows a screen page.
    bool isScreenPageOpen();
    /// The caption of step (clamped) laid out for anchors in half dots: wrapped, sized and placed
    /// clear of the screen anchors; the current step's place is kept until goToStep or start.
    CaptionBox layoutCaption(int step, const std::vector<AnchorRect>& anchors);

    // --- Layer, caption buttons and drawing ----------------------------------------------------
    /// The caption button (0 BACK, 1 NEXT, 2 SKIP) under editor point p in the caption last drawn;
    /// −1 for none, off the screen, without caption lines, while closed or under a page.
    int buttonAt(juce::Point<float> p);
    /// Button i's hit area in dots, from the caption last drawn.
    CaptionRect buttonRect(int i) const noexcept;
    /// True where a click at editor point p reaches the machine (the layer's hit test negated).
    bool passesThrough(juce::Point<float> p);
    /// A press at editor point p: BACK steps back at once, NEXT goes on, SKIP closes, elsewhere
    /// the typing finishes; then the frame timer wakes.
    void handleClick(juce::Point<float> p);
    /// Per rendered frame, after the screen's own content: dims levels (the raster's level plane)
    /// around the step's screen anchors, lays the caption out with its typing and blink, keeps it
    /// for the hit test and draws it through plot. Nothing while closed or under a page.
    void drawIntoRaster(float* levels, const DotPlotter& plot);
    /// The dimmed face in the screen's four square corners, from the corner picture; nothing
    /// while closed, under a page or before the spotlight built it.
    void paintScreenCorners(juce::Graphics& g);
    /// The editor's face as the spotlight reads it: its size, background (the face paint's, at
    /// its pixel size), screen bounds, power state and control painting.
    SpotlightFace spotlightFace(const juce::Image& background);
    /// The face paint while the tour shows: the dimmed face (rebuilt for a new size or power
    /// state) with the current step's face anchors lit live.
    void paintSpotlight(juce::Graphics& g, const juce::Image& background);
    /// An anchor's margin in dots (7 for a negative one).
    static float anchorMargin(const AnchorRect& anchor) noexcept { return tutorialAnchorMargin(anchor); }
    /// Signed distance in dots from (px, py) to the anchor grown by margin; negative inside.
    static float anchorDistance(const AnchorRect& anchor, float margin, float px, float py) noexcept
    {
        return tutorialAnchorDistance(anchor, margin, px, py);
    }
    /// The caption's lines of text at most maxChars code points wide.
    static std::vector<std::string> wrapCaptionText(std::string_view text, int maxChars) { return wrapTutorialText(text, maxChars); }
    /// Greedy wrap of words into lines of at most width code points.
    static std::vector<std::string> wrapWords(const std::vector<std::string>& words, int width)
    {
        return wrapTutorialWords(words, width);
    }

    /// The layer component over the editor.
    juce::Component* layer() noexcept { return &tutorialLayer; }

    // --- State ---------------------------------------------------------------------------------
    CaptionBox caption;            ///< the caption as last laid out and drawn
    MachineEditor* editor;         ///< owner
    std::vector<TutorialStep> steps; ///< the host's steps, taken once
    bool active = false;           ///< the tour is shown
    bool autoStartPending = false; ///< the next tick offers the tour (first run)
    bool hiddenForPage = false;    ///< the layer is hidden because a screen page is open
    TypingClock typing;            ///< the current step's typing (start, early finish)
    int currentStep = 0;           ///< index into steps
    int hoveredButton = -1;        ///< caption button under the mouse: 0 BACK, 1 NEXT, 2 SKIP
    int cachedStep = -1;           ///< step whose caption position is cached
    float cachedY = 0.0f;          ///< that caption's top, caption units
    double startTime = 0.0;        ///< editor time of the last start
    float savedFollow = -1.0f;     ///< follow (its own units) at the last start; −1 without one
    SpotlightImages spotlight;     ///< the dimmed face and the screen's corner pieces, by size and power
    TutorialDimmer dimmer;         ///< the screen's distance field, made once

private:
    int clampedStep(int step) const noexcept;
    int typedCharacters();
    AnchorMachine describeMachine();
    TourPoint tourPoint(juce::Point<float> p);
    juce::RangedAudioParameter* followParameter();

    Layer tutorialLayer { *this };

    JUCE_DECLARE_NON_COPYABLE(TutorialMode)
};

} // namespace vantle
