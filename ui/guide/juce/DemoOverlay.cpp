// The demo's overlay: what goes into the caption box and where it sits (the waiting prompt, the
// step's caption, the paused prompt, the end screen), the standalone SKIP button, the buttons'
// dots, the layer's clicks, and the ghost cursor painted over the case.
#include "guide/juce/DemoMode.h"

#include "editor/FaceHitArea.h"
#include "editor/juce/MachineEditor.h"
#include "guide/DemoCaptionLines.h"
#include "guide/DemoCursor.h"
#include "screen/PixelFonts.h"

#include <algorithm>
#include <cmath>

namespace vantle {
namespace {

// Captions are laid out in half dots and converted to whole dots for hit tests. On each frame
// drawIntoRaster has buildCaption make a box for the current state, paints it and keeps it in
// caption; the bounds methods read that kept box, so clicks are tested against what was last
// drawn. A running step without a caption gets the standalone SKIP instead, whose rectangle
// drawing and hit testing share. The layer passes its mouse events on in editor pixels, and
// hoverButton carries the hover from mouseMove back into the end screen's next box. The ghost
// cursor takes a separate path, painted by the layer in face units.
constexpr float kSpace = 512.0f;     // the caption space across, half-dot units
constexpr float kTopY = 44.0f;       // a box at the top
constexpr float kBottomEdge = 336.0f; // a box at the bottom ends here
constexpr double kTypeDelay = 0.166; // the text starts typing this long after the box appears
constexpr double kTypeStep = 0.025;  // then one character per 25 ms
const char* const kStartPrompt = "PLAY A SOUND TO START.";
const char* const kPausedPrompt = "PLAY A SOUND TO CONTINUE.";

int chars(const std::string& text)
{
    return CaptionBox::characterCount(text);
}

// Rounded to a whole half dot: width 301 leaves 211, whose half, 105.5, becomes 106.
float centred(float width)
{
    return static_cast<float>(std::lround((kSpace - width) / 2.0f));
}

// Before the delay has passed the maximum holds the count at 0, and the limit ends it at the full
// text. At 0.3 s, 0.134 s of typing gives 5.36 steps, so 5 characters show. The inner maximum
// keeps the clamp's range valid for a negative limit.
int typed(double seconds, int limit)
{
    const int n = static_cast<int>(std::floor(std::max(0.0, seconds - kTypeDelay) / kTypeStep));
    return std::clamp(n, 0, std::max(0, limit));
}

// Targets whose span (doubled into half-dot units) overlaps (y, y + h), strictly.
int targetsInTheWay(const std::vector<SceneTargetBox>& boxes, float y, float h)
{
    int n = 0;
    // Targets are in dots and y and h in half dots, hence the doubling. A target at centre 20 with
    // half height 5 spans 30 to 50 and overlaps a box from 44; one that ends exactly at 44 only
    // touches it and is not counted.
    for (const SceneTargetBox& b : boxes)
        if ((b.centreY + b.halfHeight) * 2.0f > y && (b.centreY - b.halfHeight) * 2.0f < y + h)
            ++n;
    return n;
}

// The standalone SKIP at the screen's bottom right, left of the footer's gear when the gear sits
// there (the fifth face flag off).
DemoMode::DotRect standaloneSkip(bool gearInHeader)
{
    // These are whole dots, not the caption's half dots. drawSkipButton has its label's row
    // written out as a number, so a change of y here needs the same change there.
    DemoMode::DotRect r;
    r.x = gearInHeader ? 189.0 : 176.0;
    r.y = 170.0;
    r.width = 31.0;
    r.height = 10.0;
    r.valid = true;
    return r;
}

juce::uint8 opacityByte(float opacity)
{
    // Written as a negated comparison so that a NaN opacity also ends here, before it can reach
    // the rounding and the cast. In between, 0.5 gives 127.5 and rounds to 128.
    if (!(opacity > 0.0f))
        return 0;
    if (opacity >= 1.0f)
        return 255;
    return static_cast<juce::uint8>(std::lround(opacity * 255.0f));
}

juce::Colour colour(int r, int g, int b, float opacity)
{
    return juce::Colour(static_cast<juce::uint8>(r), static_cast<juce::uint8>(g), static_cast<juce::uint8>(b), opacityByte(opacity));
}

} // namespace

juce::StringArray DemoMode::captionLines(const juce::String& text)
{
    juce::StringArray lines;
    // The lines come back as UTF-8 bytes, so they are wrapped in CharPointer_UTF8 to keep
    // characters beyond ASCII whole.
    for (const std::string& line : demoCaptionLines(text.toStdString()))
        lines.add(juce::String(juce::CharPointer_UTF8(line.c_str())));
    return lines;
}

// Makes the box for one of three states, tested in this order: ended, waiting, then a step, paused
// or not. The end screen and the waiting prompt are timed by clock(), while a step's caption is
// timed by the script time t, so its typing follows the script. The result is only returned;
// drawIntoRaster stores it.
CaptionBox DemoMode::buildCaption(double t)
{
    const double now = clock();
    CaptionBox box;
    box.defaultButton = 1;
    box.hoverButton = -1;
    std::vector<SceneTargetBox> targets;
    if (editor->scene != nullptr)
        targets = editor->scene->targetBoxes();

    if (ended)
    {
        box.title = script.endTitle;
        box.lines = { script.endText };
        box.buttons = { "WATCH AGAIN", "DONE" };
        box.defaultButton = 1;
        // Only a hover over WATCH AGAIN is passed on; DONE is already the default button, and a
        // hover over it leaves the box unchanged.
        box.hoverButton = hoverButton == 0 ? 0 : -1;
        // The wider of the text and the button row decides, at 12 half dots a character. The row
        // takes 11 + 4 + 4 = 19 characters, so the box is at least 19 * 12 + 44 = 272 wide.
        box.width = static_cast<float>(std::max(chars(box.lines[0]), chars(box.buttons[0]) + 4 + chars(box.buttons[1])) * 12 + 44);
        box.x = centred(box.width);
        const float h = box.height();
        // The top has to be strictly clearer of targets; on a tie the end screen goes to the
        // bottom.
        const bool top = targetsInTheWay(targets, kTopY, h) < targetsInTheWay(targets, kBottomEdge - h, h);
        box.y = top ? kTopY : kBottomEdge - h;
        box.ageMs = (now - endScreenAt) * 1000.0;
        box.typedChars = typed(now - endScreenAt, chars(box.lines[0]));
        return box;
    }

    box.inlineButton = true;
    box.buttons = { "SKIP" };
    box.defaultButton = 0;
    if (waiting)
    {
        box.lines = demoCaptionLines(kStartPrompt);
        const int first = box.lines.empty() ? 0 : chars(box.lines[0]);
        // SKIP shares the prompt's line: 4 characters, a gap of 4, then the text. With the
        // 22-character prompt on one line that is 30 * 12 + 36 = 396, which centred puts the box
        // at x 58.
        box.width = static_cast<float>((chars(box.buttons[0]) + 4 + first) * 12 + 36);
        box.y = kTopY;
        box.x = centred(box.width);
        box.ageMs = (now - armedAt) * 1000.0;
        box.typedChars = typed(now - armedAt, first);
        return box;
    }

    // The index is checked at both ends, since currentStep can be negative before the first step.
    // Without a step the pointer stays null, and each later use falls back to empty text, no
    // placement and a start of 0.
    const DemoStep* step = currentStep >= 0 && static_cast<size_t>(currentStep) < script.steps.size()
                             ? &script.steps[static_cast<size_t>(currentStep)]
                             : nullptr;
    box.lines = demoCaptionLines(paused ? std::string(kPausedPrompt) : step != nullptr ? step->caption : std::string());
    int m = 0, all = 0;
    for (size_t i = 0; i < box.lines.size(); ++i)
    {
        const int n = chars(box.lines[i]);
        all += n;
        // The first line also holds SKIP and a gap, 7 characters more. Lines of 20 and 25
        // characters give a maximum of 27 and a width of 28 * 12 + 36 = 372, while the typing
        // limit counts the text alone, 45.
        m = std::max(m, i == 0 ? n + chars(box.buttons[0]) + 3 : n);
    }
    box.width = static_cast<float>((m + 1) * 12 + 36);
    const float h = box.height();
    const std::string placement = step != nullptr ? step->placement : std::string();
    // The word has to open the placement to count; left and right are looked for anywhere in it.
    bool bottom = placement.rfind("bottom", 0) == 0;
    if (paused)
    {
        const int atTop = targetsInTheWay(targets, kTopY, h);
        const int atBottom = targetsInTheWay(targets, kBottomEdge - h, h);
        // The paused prompt moves to the side with fewer targets in its way. On a tie it stays on
        // the side the step asked for, so it does not jump without need.
        if (atTop != atBottom)
            bottom = atBottom < atTop;
        box.x = centred(box.width);
    }
    else if (placement.find("left") != std::string::npos)
        box.x = 36.0f;
    else if (placement.find("right") != std::string::npos)
        box.x = 476.0f - box.width;
    else
        box.x = centred(box.width);
    box.y = bottom ? kBottomEdge - h : kTopY;
    const double stepStart = step != nullptr ? step->start : 0.0;
    if (paused)
    {
        // The paused prompt appears whole and with a constant age, because it does not belong to
        // the step's own timing.
        box.typedChars = all;
        box.ageMs = 1000000.0;
    }
    else
    {
        box.ageMs = (t - stepStart) * 1000.0;
        box.typedChars = typed(t - stepStart, all);
    }
    return box;
}

void DemoMode::drawIntoRaster(const DotPlotter& plot)
{
    if (isIdle())
        return;
    // Cleared before the early returns, so that a frame without a caption leaves no old box for
    // the mouse to hit. skipButtonBounds also needs it cleared before it will consider the
    // standalone button.
    caption.shown = false;
    const double t = scriptTime();
    // Until the end screen is due nothing is drawn, and its buttons cannot be hit because
    // caption.shown is already false.
    if (ended && clock() < endScreenAt)
        return;
    if (running && !ended && !waiting)
    {
        if (stepHasNoCaption())
        {
            drawSkipButton(plot);
            return;
        }
        if (currentStep < 0)
            return;
    }
    const CaptionBox box = buildCaption(t);
    CaptionBox::paint(plot, box);
    caption = box;
    caption.shown = true;
}

void DemoMode::drawSkipButton(const DotPlotter& plot)
{
    const DotRect r = standaloneSkip(editor->faceFlags[4]);
    const int x0 = static_cast<int>(r.x), y0 = static_cast<int>(r.y);
    const int w = static_cast<int>(r.width), h = static_cast<int>(r.height);
    // This pass covers one dot more than the button on each side, 33 by 12. The next one fills the
    // inner 31 by 10, which leaves a dark rim, so the order matters.
    for (int y = y0 - 1; y <= y0 + h; ++y)
        for (int x = x0 - 1; x <= x0 + w; ++x)
            plot(x, y, 0.0f, 1);
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            plot(x, y, 0.8f, 0);
    const char* label = "SKIP";
    for (int i = 0; label[i] != '\0'; ++i)
    {
        const GlyphRows& glyph = glyphForChar(static_cast<std::uint32_t>(label[i]));
        // Letters are 5 dots wide at a pitch of 6, so four take 23 dots; starting 4 dots in, they
        // leave 4 free on the right of the 31.
        const int gx = x0 + 4 + 6 * i;
        for (int row = 0; row < 7; ++row)
            for (int col = 0; col < 5; ++col)
                if ((glyph[static_cast<size_t>(row)] >> (4 - col)) & 1)
                    plot(gx + col, 172 + row, 0.0f, 1);
    }
}

DemoMode::DotRect DemoMode::skipButtonBounds()
{
    DotRect r;
    if (caption.shown)
    {
        if (caption.inlineButton && !caption.buttons.empty())
        {
            // Halving turns half dots into dots. The area starts 8 half dots before the label and
            // is (12 * 4 + 16) / 2 = 32 dots wide for SKIP.
            r.x = (caption.inlineButtonX() - 8.0) / 2.0;
            r.y = (caption.y + 4.0) / 2.0;
            r.width = (12.0 * chars(caption.buttons[0]) + 16.0) / 2.0;
            r.height = 10.0;
            r.valid = true;
        }
        // A shown caption settles the answer: the end screen has no inline button, so the result
        // stays without a valid area and the standalone button is not tried.
        return r;
    }
    if (running && !paused && stepHasNoCaption())
        r = standaloneSkip(editor->faceFlags[4]);
    return r;
}

DemoMode::DotRect DemoMode::endButtonBounds(int i)
{
    DotRect r;
    // An inline caption has SKIP instead of the end buttons, and the size check ensures that both
    // indexes the callers pass exist.
    if (!caption.shown || caption.inlineButton || caption.buttons.size() < 2)
        return r;
    const CaptionRect b = caption.buttonBounds(i);
    r.x = b.x / 2.0;
    r.y = b.y / 2.0;
    r.width = b.width / 2.0;
    r.height = b.height / 2.0;
    r.valid = true;
    return r;
}

void DemoMode::mouseMove(juce::Point<float> p)
{
    hoverButton = -1;
    const MachineScreen& screen = editor->screen;
    double dx = 0.0, dy = 0.0;
    // screenToDot takes a point relative to the screen component, so its position is subtracted
    // first. dx and dy are used only when the conversion succeeds.
    if (screen.getBounds().toFloat().contains(p) && screen.screenToDot(p - screen.getPosition().toFloat(), dx, dy))
    {
        if ((waiting || running) && skipButtonBounds().contains(dx, dy))
            hoverButton = 0;
        else if (ended && endButtonBounds(0).contains(dx, dy))
            hoverButton = 0;
        else if (ended && endButtonBounds(1).contains(dx, dy))
            hoverButton = 1;
    }
    demoLayer.setMouseCursor(hoverButton >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void DemoMode::mouseDown(juce::Point<float> p)
{
    const MachineScreen& screen = editor->screen;
    double dx = 0.0, dy = 0.0;
    const bool inScreen = screen.getBounds().toFloat().contains(p)
                       && screen.screenToDot(p - screen.getPosition().toFloat(), dx, dy);
    // Undoes the layer's paint transform to get face units. At a width of 1740 the scale is 2, and
    // editor point (200, 100) becomes (115, 60). The minimum width of 1 prevents a division by
    // zero.
    const double k = std::max(editor->getWidth(), 1) / 870.0;
    const bool onPower = faceHitArea(p.x / k + 15.0, p.y / k + 10.0) == FaceArea::powerButton;
    if (waiting)
    {
        if ((inScreen && skipButtonBounds().contains(dx, dy)) || onPower)
            dropHint(true);
        // Returning here keeps one click from acting twice, since the call above may change the
        // flags that the later branches test.
        return;
    }
    if (running)
    {
        if ((inScreen && skipButtonBounds().contains(dx, dy)) || onPower)
            finish(true);
        return;
    }
    if (ended)
    {
        if (inScreen && endButtonBounds(0).contains(dx, dy))
        {
            // The ended state is cleared first, so that requestStart does not run with the end
            // screen still up.
            ended = false;
            requestStart(true);
        }
        else if (inScreen && endButtonBounds(1).contains(dx, dy))
            finish(false);
        else if (onPower)
            finish(false);
    }
}

void DemoMode::Layer::mouseMove(const juce::MouseEvent& event)
{
    demo->mouseMove(event.position + getPosition().toFloat());
}

void DemoMode::Layer::mouseExit(const juce::MouseEvent&)
{
    demo->hoverButton = -1;
}

void DemoMode::Layer::mouseDown(const juce::MouseEvent& event)
{
    demo->mouseDown(event.position + getPosition().toFloat());
}

void DemoMode::Layer::paint(juce::Graphics& g)
{
    const GhostCursor& c = demo->cursor;
    if (!demo->running || !c.visible || !c.onFace)
        return;
    const float k = static_cast<float>(demo->editor->getWidth()) / 870.0f;
    // Moves the face origin before scaling, so a face point lands at (x - 15) * k and (y - 10) *
    // k. All coordinates below are face units, and mouseDown's conversion must stay the inverse of
    // this.
    g.addTransform(juce::AffineTransform::translation(-15.0f, -10.0f).scaled(k));
    const float a = c.alpha;
    // A pressed cursor shifts by 2.4 units, one sprite pixel, down and to the right.
    const float tipX = c.x + (c.pressed ? 2.4f : 0.0f);
    const float tipY = c.y + (c.pressed ? 2.4f : 0.0f);

    if (c.hasLine)
    {
        g.setColour(colour(255, 170, 50, 0.5f * a));
        const float dx = c.x - c.lineX, dy = c.y - c.lineY;
        const float length = std::hypot(dx, dy);
        // Places a square every 6 units from the line's start towards the cursor; a length of 20
        // gives four, at 0, 6, 12 and 18. A zero length skips the loop, and with it the division
        // by length.
        for (float d = 0.0f; d < length; d += 6.0f)
            g.fillRect(c.lineX + dx * d / length - 1.0f, c.lineY + dy * d / length - 1.0f, 2.4f, 2.4f);
    }
    for (const CursorMark& m : c.marks)
    {
        // Over its life a mark grows from radius 4 to 22 while it fades from the cursor's own
        // opacity to nothing.
        const float f = static_cast<float>(m.age / kCursorMarkLife);
        const float r = 18.0f * f + 4.0f;
        g.setColour(colour(255, 176, 60, (1.0f - f) * a));
        g.drawEllipse(m.x - r, m.y - r, 2.0f * r, 2.0f * r, 2.0f);
    }
    g.setColour(colour(0, 0, 0, 0.85f * a));
    for (const CursorPixel& p : cursorOutline())
        g.fillRect(tipX + 2.4f * static_cast<float>(p.column), tipY + 2.4f * static_cast<float>(p.row), 2.4f, 2.4f);
    juce::Path glow;
    for (const CursorPixel& p : cursorSprite())
        glow.addRectangle(tipX + 2.4f * static_cast<float>(p.column), tipY + 2.4f * static_cast<float>(p.row), 2.6f, 2.6f);
    // The glow goes over the dark outline but under the sprite, so the sprite's own pixels stay
    // crisp.
    juce::DropShadow(colour(255, 170, 50, 0.8f * a), 8, {}).drawForPath(g, glow);
    const juce::Colour outline = colour(255, 190, 90, a);
    const juce::Colour fill = c.pressed ? colour(240, 150, 40, a) : colour(120, 70, 15, a);
    for (const CursorPixel& p : cursorSprite())
    {
        g.setColour(p.isOutline ? outline : fill);
        // Each square is 2.6 wide on a pitch of 2.4, so neighbours overlap slightly and no seams
        // show between them when scaled.
        g.fillRect(tipX + 2.4f * static_cast<float>(p.column), tipY + 2.4f * static_cast<float>(p.row), 2.6f, 2.6f);
    }
}

} // namespace vantle
