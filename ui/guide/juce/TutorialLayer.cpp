// The tour's visible side: the layer's mouse handling over the editor, the caption's buttons, the
// screen's dimming and caption drawn into the raster each frame, and the screen's dimmed corners.
#include "guide/juce/TutorialMode.h"

#include "editor/juce/MachineEditor.h"

#include <algorithm>
#include <cmath>

namespace vantle {

// Mouse positions are turned into editor points, and tourPoint gives each as a screen dot and a
// face position. Button hits are tested against the caption that drawIntoRaster last stored, so
// clicks match the picture on show. The hit test lets points that the tour does not take fall
// through to the machine below. In the raster the dimming comes first and the caption is painted
// over it. The screen's corners are copied from a picture held by spotlight, and stay unpainted
// until that picture is valid.
void TutorialMode::Layer::mouseMove(const juce::MouseEvent& event)
{
    tutorial->hoveredButton = tutorial->buttonAt(event.getEventRelativeTo(tutorial->editor).position);
    setMouseCursor(tutorial->hoveredButton >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void TutorialMode::Layer::mouseExit(const juce::MouseEvent&)
{
    tutorial->hoveredButton = -1;
}

void TutorialMode::Layer::mouseDown(const juce::MouseEvent& event)
{
    tutorial->handleClick(event.getEventRelativeTo(tutorial->editor).position);
}

// JUCE offers the mouse to the components behind when this returns false, which is how a step's
// anchors stay usable under the layer.
bool TutorialMode::Layer::hitTest(int x, int y)
{
    // The layer spans the editor from its origin, so its points are the editor's.
    return !tutorial->passesThrough(getBounds().getPosition().toFloat() + juce::Point<float>(static_cast<float>(x), static_cast<float>(y)));
}

void TutorialMode::Layer::paint(juce::Graphics& g)
{
    tutorial->paintScreenCorners(g);
}

// The dot fields are set only for a point on the screen, so callers check onScreen before using
// them. The face position is filled in for every point: at an editor width of 435 the scale is
// 0.5, and (100, 50) becomes (215, 110).
TourPoint TutorialMode::tourPoint(juce::Point<float> p)
{
    TourPoint point;
    const juce::Rectangle<float> screen = editor->screen.getBounds().toFloat();
    double dx = 0.0, dy = 0.0;
    if (screen.contains(p) && editor->screen.screenToDot(p - screen.getPosition(), dx, dy))
    {
        point.onScreen = true;
        point.dotX = dx;
        point.dotY = dy;
    }
    const double s = std::max(editor->getWidth(), 1) / 870.0;
    point.faceX = p.x / s + 15.0;
    point.faceY = p.y / s + 10.0;
    return point;
}

int TutorialMode::buttonAt(juce::Point<float> p)
{
    // The caption outlives the tour's closing, so active is tested as well; empty lines mean that
    // no caption has been laid out yet.
    if (!active || isScreenPageOpen() || caption.lines.empty())
        return -1;
    const TourPoint point = tourPoint(p);
    return point.onScreen ? tutorialButtonAt(caption, point.dotX, point.dotY) : -1;
}

CaptionRect TutorialMode::buttonRect(int i) const noexcept
{
    return tutorialButtonRect(caption, i);
}

bool TutorialMode::passesThrough(juce::Point<float> p)
{
    // With no tour showing, or under a page, every point goes to the machine, even if the layer is
    // still visible until the next tick.
    if (!active || isScreenPageOpen())
        return true;
    return !tutorialTakesPoint(caption, stepAnchorRects(), tourPoint(p));
}

void TutorialMode::handleClick(juce::Point<float> p)
{
    switch (buttonAt(p))
    {
        case 0:
            // Back at once: the step left need not finish typing first.
            if (active && currentStep >= 1)
                goToStep(currentStep - 1);
            break;
        case 1:
            // While the text is still typing this press only completes it; a second one moves on.
            next();
            break;
        case 2:
            close();
            break;
        default:
            // A press that the layer took away from the buttons completes the text, and does
            // nothing more once it is complete.
            if (active && !isStepReady())
                finishTyping();
            break;
    }
    editor->wake();
}

void TutorialMode::drawIntoRaster(float* levels, const DotPlotter& plot)
{
    if (!active || isScreenPageOpen() || steps.empty())
        return;
    const std::vector<AnchorRect> anchors = stepAnchorRects();
    // Has to run before the caption is painted, or the caption would be dimmed along with the
    // screen.
    dimmer.dim(levels, anchors, plot);

    CaptionBox box = layoutCaption(currentStep, anchors);
    int total = 0;
    for (const std::string& line : box.lines)
        total += CaptionBox::characterCount(line);
    const double now = editor->editorTimeNow();
    // typingStart can lie ahead of now, because start() delays the first text; the inner maximum
    // then keeps the count at 0.
    box.typedChars = typing.typedOut
                         ? total
                         : std::clamp(static_cast<int>(std::floor(std::max(now - typing.typingStart, 0.0) / TypingClock::kSecondsPerCharacter)), 0, total);
    // NEXT blinks with the caret; it never shows a hover of its own.
    box.defaultButton = caretVisible() ? 1 : -1;
    box.hoverButton = hoveredButton == 0 || hoveredButton == 2 ? hoveredButton : -1;
    // The age counts from the start of the tour, not of the step, so it does not jump back when
    // the step changes.
    box.ageMs = (now - startTime) * 1000.0;
    // The mark is on for 340 ms of each 600: at 700 ms the remainder is 100 and it shows, at 1000
    // ms it is 400 and it does not.
    box.moreMark = std::fmod(box.ageMs, 600.0) < 340.0;
    // Kept in the form in which it is painted, because buttonAt, buttonRect and passesThrough read
    // this copy until the next frame.
    caption = box;
    caption.shown = true;
    CaptionBox::paint(plot, caption);
}

SpotlightFace TutorialMode::spotlightFace(const juce::Image& background)
{
    SpotlightFace face;
    face.width = editor->getWidth();
    face.height = editor->getHeight();
    face.background = background;
    face.screenBounds = editor->screen.getBounds();
    face.bypassed = editor->machineHost()->isBypassed();
    // The callback holds the plain editor pointer, so the returned face must not be used after the
    // editor is gone.
    MachineEditor* owner = editor;
    face.paintFace = [owner](juce::Graphics& g) { owner->paintFace(g); };
    return face;
}

void TutorialMode::paintSpotlight(juce::Graphics& g, const juce::Image& background)
{
    paintTutorialSpotlight(g, spotlight, spotlightFace(background), stepAnchorRects());
}

void TutorialMode::paintScreenCorners(juce::Graphics& g)
{
    const juce::Image& corners = spotlight.corner;
    if (!active || isScreenPageOpen() || !corners.isValid())
        return;
    const juce::Rectangle<int> screen = editor->screen.getBounds();
    // The corner's side in editor pixels, rounded up with one pixel spare: 23 at a width of 870.
    const int c = static_cast<int>(std::ceil(editor->getWidth() / 870.0 * 22.0)) + 1;
    // The same side in the picture's pixels. A picture twice as wide as the screen turns 23 into
    // 46. The width ratio serves for both directions, so the picture has to keep the screen's
    // proportions.
    const int sc = static_cast<int>(std::ceil(corners.getWidth() / static_cast<double>(std::max(screen.getWidth(), 1)) * c));
    const int right = screen.getRight() - c, bottom = screen.getBottom() - c;
    const int srcRight = corners.getWidth() - sc, srcBottom = corners.getHeight() - sc;
    g.setImageResamplingQuality(juce::Graphics::mediumResamplingQuality);
    g.drawImage(corners, screen.getX(), screen.getY(), c, c, 0, 0, sc, sc);
    g.drawImage(corners, right, screen.getY(), c, c, srcRight, 0, sc, sc);
    g.drawImage(corners, screen.getX(), bottom, c, c, 0, srcBottom, sc, sc);
    g.drawImage(corners, right, bottom, c, c, srcRight, srcBottom, sc, sc);
}

} // namespace vantle
