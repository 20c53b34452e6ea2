// The dot screen component: it composes each frame (the chrome, then the layers over it) into its
// raster, turns the raster into the curved phosphor picture only when the frame changed, paints
// that picture, maps the pointer from the picture back to dots and routes mouse input to the
// chrome and header items, the open screen page or the scene. It also holds the flash message.
// Message thread only.
#pragma once

#include "screen/CrtRenderer.h"
#include "screen/ScreenRaster.h"
#include "screen/ScreenState.h"
#include "screen/juce/PicturePreparation.h"
#include "screen/juce/ScreenOwner.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <vector>

namespace vantle {

/// The steady clock in milliseconds.
double steadyClockMs() noexcept;

class MachineScreen : public juce::Component
{
public:
    /// Builds the raster and the renderer (geometry 1290 × 990, pitch 4.8, curvature 0.06) and
    /// makes the component opaque; owner is the editor, not owned, and must outlive the screen.
    /// Until rebuildImages the screen renders nothing, screenToDot fails and dotToScreen is linear.
    explicit MachineScreen(ScreenOwner& owner);
    ~MachineScreen() override;

    /// Composes one frame from state: the chrome, then the tutorial, demo overlay, popup menu and
    /// demo cursor layers as the owner shows them; converts it into the picture only when the
    /// levels, colours or scheme index differ from the last converted frame or after a rebuild.
    /// Returns the milliseconds the frame took when it was converted, else 0 (frameUnchanged is
    /// then set). Does nothing and returns 0 before rebuildImages. Allocates nothing.
    double renderFrame(const ScreenState& state);

    /// Makes a new picture for the component's current size × scale (at least 8 × 8 pixels) and
    /// prepares the renderer for it: the plain picture when the owner is zoomed, else framed by
    /// the owner's case, glass and mask pictures (a missing or wrongly sized case or mask gives
    /// the plain picture at the framed geometry; a missing glass, none of its reflections). The
    /// picture on show stays until the next renderFrame, which converts whatever it holds.
    void rebuildImages(float scale);

    /// Shows text on the status line for 1.2 s from now (a newer message replaces it).
    void flashMessage(const juce::String& text);

    /// The dot under component point p, through the curved mapping of the picture on show (the
    /// picture stretched over the component). False before rebuildImages; the dot may lie
    /// outside the raster.
    bool screenToDot(juce::Point<float> p, double& x, double& y) const;

    /// The component point that shows dot (x, y) in the picture on show; linear over the
    /// component (dot (128, 92) at its centre) before rebuildImages.
    juce::Point<float> dotToScreen(double x, double y) const;

    void mouseMove(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    /// The picture on show stretched over the component (medium quality), timed for the owner;
    /// opaque black before the first picture.
    void paint(juce::Graphics& g) override;

    // State read by the editor's frame loop, the scene and the demo.
    ScreenRaster raster;             ///< the dot raster every layer draws into
    CrtRenderer crt;                 ///< the renderer, prepared by rebuildImages
    bool pointerOverField = false;   ///< the pointer is over the scene's field (move, drag, wheel)
    double pointerX = 0.0;           ///< last pointer position in dots
    double pointerY = 0.0;
    int hoverHeaderCode = 0;         ///< header item under the pointer (ScreenOwner::headerItemAt)
    int hoverChromeCode = 0;         ///< chrome item under the pointer: 1 gear, 2 pause, 3 undo, 4 redo
    juce::String flashText;          ///< the flash message
    double flashUntil = 0.0;         ///< clock seconds until which the flash message shows
    double wheelHoldUntil = 0.0;     ///< clock seconds until which a field wheel gesture goes on
    bool frameUnchanged = false;     ///< the last renderFrame found nothing new
    ScreenOwner* editor;             ///< the owning editor, not owned
    juce::Image backImage;           ///< the picture the renderer writes into
    float renderScale = 1.0f;        ///< scale of the last rebuildImages
    juce::Image frontImage;          ///< the picture on show; shares its pixels with backImage after a render
    bool imagesReady = false;        ///< rebuildImages has run
    bool forceRender = true;         ///< the next renderFrame converts even an unchanged frame
    bool imagesZoomed = false;       ///< the owner's zoom flag at the last rebuildImages
    std::int64_t lastScheme = -1;    ///< scheme index of the last converted frame, −1 before the first
    std::vector<float> previousLevels;  ///< the raster's levels at the last conversion
    std::vector<float> previousColours; ///< the raster's colours at the last conversion

    /// The geometry frontImage was rendered with: the mapping of the picture on show, which a
    /// rebuild does not change until its first frame is converted.
    CrtGeometry frontGeometry;

    /// The performance counter in seconds, for the flash, wheel and type-wheel times (tests
    /// replace it). Frame and paint costs are always measured on hiResSeconds.
    double (*secondsClock)() noexcept = hiResSeconds;
    /// The steady millisecond clock of the chrome buttons' pressed look (the editor gives its own).
    double (*steadyClock)() noexcept = steadyClockMs;

private:
    void stepMission(bool forward);
    void rightClickOnField(MachineScene& scene, double x, double y);
    void typeBoxWheel(double delta);

    double typeWheelSum = 0.0;        ///< wheel movement over the type box not yet stepped, −0.3..0.3
    double typeWheelLastEvent = -1e9; ///< clock seconds of the last wheel event over the type box
    double typeWheelLastStep = -1e9;  ///< clock seconds of the last type step by the wheel

    JUCE_DECLARE_NON_COPYABLE(MachineScreen)
};

} // namespace vantle
