// Building the tour's dimmed face and painting its lit anchors.
#include "editor/juce/TutorialSpotlight.h"

#include "editor/FacePainting.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace vantle {

namespace {

/// The warm glow, opaque; its alpha comes with each ring.
constexpr juce::uint32 kGlow = 0xffffdca8;
/// The dim black's alpha: 0.58 of full (alphaByte(0.58)).
constexpr juce::uint8 kDimAlpha = 148;

juce::Colour glow(double a)
{
    return juce::Colour(kGlow).withAlpha(alphaByte(a));
}

// Converts to int with the range pinned first, since casting a double outside the int range is
// undefined behaviour. The negated test also catches NaN, which fails every comparison and so
// becomes INT_MIN.
int saturated(double v) noexcept
{
    if (!(v > static_cast<double>(INT_MIN)))
        return INT_MIN;
    if (v >= static_cast<double>(INT_MAX))
        return INT_MAX;
    return static_cast<int>(v);
}

// Shared by the cached dim picture and the live lit areas, so both show the same face in the same
// place. Needs a valid background, which SpotlightImages::update checks before either use.
void drawFace(juce::Graphics& g, const SpotlightFace& face)
{
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    g.drawImage(face.background, 0.0f, 0.0f, static_cast<float>(face.width), static_cast<float>(face.height),
                0, 0, face.background.getWidth(), face.background.getHeight());
    // Calling an empty std::function throws, so a face without a painter shows its background
    // alone.
    if (face.paintFace)
        face.paintFace(g);
}

} // namespace

// At k = 1 an anchor at (100, 50) sized 40 by 20 gives (78, 33) sized 54 by 34: the margin of 7 on
// each side, then the shift to editor units. At k = 2 all four numbers double.
juce::Rectangle<float> spotlightRect(const AnchorRect& a, float k) noexcept
{
    // Face units sit 15 right and 10 down of editor units.
    return { (a.x - 7.0f - 15.0f) * k, (a.y - 7.0f - 10.0f) * k, (a.w + 14.0f) * k, (a.h + 14.0f) * k };
}

bool SpotlightImages::update(const SpotlightFace& face)
{
    const bool usable = face.width > 0 && face.height > 0 && face.background.isValid();
    if (!usable)
    {
        // The old pictures go along with their key, and -1 can't match a usable size, so the next
        // usable face builds anew.
        dim = {};
        corner = {};
        keyWidth = keyHeight = -1;
        return false;
    }
    // The controls inside the dim picture stay as they looked at the last build. Only the lit
    // areas are painted live.
    if (dim.isValid() && keyWidth == face.width && keyHeight == face.height && keyBypassed == face.bypassed
        && dim.getWidth() == face.background.getWidth())
        return true;

    const float w = static_cast<float>(face.width), h = static_cast<float>(face.height);
    const float k = w / 870.0f;
    // Background pixels per editor pixel: an 870 wide editor with a 1740 wide background gives 2.
    const float s = static_cast<float>(face.background.getWidth()) / std::max(w, 1.0f);
    dim = juce::Image(juce::Image::RGB, face.background.getWidth(), face.background.getHeight(), true);
    {
        juce::Graphics g(dim);
        // From here drawing is in editor coordinates while the picture keeps the background's full
        // resolution.
        g.addTransform(juce::AffineTransform::scale(s));
        drawFace(g, face);
        g.setColour(juce::Colours::black.withAlpha(kDimAlpha));
        g.fillRect(0.0f, 0.0f, w, h);
        const juce::Rectangle<float> screen = face.screenBounds.toFloat();
        // Ring 1 has alpha 0.05 and ring 6 about 0.008, growing outward from 1.5 to 9 units. The
        // 1.6 stroke is a little wider than the 1.5 step, so neighbours overlap without dark gaps.
        for (int i = 1; i <= 6; ++i)
        {
            const float grow = 1.5f * static_cast<float>(i) * k;
            g.setColour(glow((7 - i) * 0.05 / 6.0));
            g.drawRoundedRectangle(screen.getX() - grow, screen.getY() - grow, std::max(screen.getWidth() + 2 * grow, 0.0f),
                                   std::max(screen.getHeight() + 2 * grow, 0.0f), (1.5f * static_cast<float>(i) + 22.0f) * k,
                                   1.6f * k);
        }
    }

    // Only the four corners of the screen's square outside its rounded outline.
    const juce::Rectangle<float> screen = face.screenBounds.toFloat();
    const float cw = s * screen.getWidth(), ch = s * screen.getHeight();
    // An image needs at least one pixel each way, so an empty screen rectangle still gives a 1 by
    // 1 picture.
    corner = juce::Image(juce::Image::ARGB, std::max(1, static_cast<int>(std::ceil(cw))), std::max(1, static_cast<int>(std::ceil(ch))), true);
    {
        juce::Graphics g(corner);
        juce::Path corners;
        corners.addRectangle(0.0f, 0.0f, cw, ch);
        corners.addRoundedRectangle(0.0f, 0.0f, cw, ch, 22.0f * k * s);
        // With the even-odd rule the rounded shape cancels the rectangle wherever both cover,
        // leaving the four corner pieces. Non-zero winding would fill the whole square.
        corners.setUsingNonZeroWinding(false);
        g.reduceClipRegion(corners);
        // Moves the dim picture so the screen's top left lands on (0, 0). The offset is in whole
        // background pixels, so the copy isn't resampled.
        g.drawImageAt(dim, -static_cast<int>(std::lround(s * screen.getX())), -static_cast<int>(std::lround(s * screen.getY())));
    }
    keyWidth = face.width;
    keyHeight = face.height;
    keyBypassed = face.bypassed;
    ++builds;
    return true;
}

void paintTutorialSpotlight(juce::Graphics& g, SpotlightImages& images, const SpotlightFace& face,
                            const std::vector<AnchorRect>& anchors)
{
    // Must come first: it makes the dim picture and vouches for the background that drawFace reads
    // again below.
    if (!images.update(face))
        return;
    const float w = static_cast<float>(face.width), h = static_cast<float>(face.height);
    const float k = w / 870.0f;
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    g.drawImage(images.dim, 0.0f, 0.0f, w, h, 0, 0, images.dim.getWidth(), images.dim.getHeight());

    std::vector<juce::Rectangle<float>> lit;
    juce::RectangleList<int> clip;
    for (const AnchorRect& a : anchors)
    {
        if (a.space != 1)
            continue;
        const juce::Rectangle<float> r = spotlightRect(a, k);
        lit.push_back(r);
        // Rounds outward so that partly covered edge pixels are lit too.
        const int left = saturated(std::floor(r.getX())), top = saturated(std::floor(r.getY()));
        const int right = saturated(std::ceil(r.getRight())), bottom = saturated(std::ceil(r.getBottom()));
        clip.add(juce::Rectangle<int>::leftTopRightBottom(left, top, right, bottom));
    }
    if (lit.empty())
        return;

    {
        // The clip must end with this block, because the warm rings below lie outside the lit
        // rectangles and would be cut off.
        juce::Graphics::ScopedSaveState saved(g);
        g.reduceClipRegion(clip);
        drawFace(g, face);
    }

    // The soft edge starts at the dim's own alpha, so a lit area meets its dark surroundings
    // without a step, and ends in transparent black to keep the fade free of other tints.
    const juce::Colour edge = juce::Colours::black.withAlpha(kDimAlpha), clear = juce::Colours::black.withAlpha(static_cast<juce::uint8>(0));
    const float m = 5.0f * k, strip = std::max(m, 0.0f);
    for (const juce::Rectangle<float>& r : lit)
    {
        const float x = r.getX(), y = r.getY(), rw = r.getWidth(), rh = r.getHeight();
        const auto soft = [&](float fx, float fy, float tx, float ty, juce::Rectangle<float> area) {
            g.setGradientFill(juce::ColourGradient(edge, fx, fy, clear, tx, ty, false));
            g.fillRect(area);
        };
        soft(x, y, x, y + m, { x, y, rw, strip });
        soft(x, y + rh, x, y + rh - m, { x, y + rh - m, rw, strip });
        soft(x, y, x + m, y, { x, y, strip, rh });
        soft(x + rw, y, x + rw - m, y, { x + rw - m, y, strip, rh });
        // Alpha falls from 0.055 at ring 1 to about 0.014 at ring 4, while the rings grow from 1.6
        // to 6.4 units.
        for (int i = 1; i <= 4; ++i)
        {
            const float grow = 1.6f * static_cast<float>(i) * k;
            g.setColour(glow((5 - i) * 0.055 * 0.25));
            g.drawRoundedRectangle(x - grow, y - grow, std::max(rw + 2 * grow, 0.0f), std::max(rh + 2 * grow, 0.0f),
                                   (static_cast<float>(i) + 3.0f) * k, 1.8f * k);
        }
    }
}

} // namespace vantle
