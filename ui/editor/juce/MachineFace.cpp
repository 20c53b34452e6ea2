// The machine face painted by the editor: the cached case background, the three wheels with their
// scales and markers, the follow button's sprites and burst, the character slider and the power
// button's pressed look, each reading the machine's state at paint time.
#include "editor/juce/MachineFace.h"

#include "editor/juce/MachineEditor.h"
#include "screen/juce/PicturePreparation.h"

#include <algorithm>
#include <cmath>

namespace vantle {
namespace {

// Paints the editor's face from case pictures that hold two pixels per face unit, with the visible
// part starting at face unit (15, 10). paint() settles the display scale, draws the cached
// background and then lets paintFace() lay the changing parts over it in a fixed order. Wheels,
// bursts and the pressed power button are computed from the same case picture as the background.
// Read-only bitmap views feed the pixel functions, and toImage() turns their results back into
// JUCE images. The bypass state picks between the on and off pictures.
juce::Rectangle<float> scaled(const UnitRect& r, float k)
{
    return { static_cast<float>(r.x) * k, static_cast<float>(r.y) * k, static_cast<float>(r.w) * k, static_cast<float>(r.h) * k };
}

// Position, size and corner radius all grow by the same k, so a radius of 1.5 face units at k = 2
// becomes 3 pixels. A corner of zero or less takes the plain rectangle path.
void fillFace(juce::Graphics& g, const FaceFill& fill, float k)
{
    g.setColour(juce::Colour(fill.argb));
    if (fill.corner > 0.0)
        g.fillRoundedRectangle(scaled(fill.rect, k), static_cast<float>(fill.corner) * k);
    else
        g.fillRect(scaled(fill.rect, k));
}

// A sprite's picture, or null for an empty sprite or a picture that does not load.
const juce::Image* spritePicture(MachineEditor& editor, const FaceSprite& sprite)
{
    return sprite.image != nullptr ? editor.getImage(sprite.image) : nullptr;
}

// Yields component coordinates, so sprites must be drawn outside the translated block that
// paintFace() uses for scales and markers.
juce::Rectangle<float> spriteRect(const MachineEditor& editor, const FaceSprite& sprite)
{
    return editor.faceRectToComponent(sprite.x, sprite.y, sprite.w, sprite.h);
}

juce::Rectangle<float> faceRect(const MachineEditor& editor, const UnitRect& r)
{
    return editor.faceRectToComponent(static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.w), static_cast<float>(r.h));
}

} // namespace

PixelSource pixelSource(const juce::Image::BitmapData& data) noexcept
{
    PixelSource s;
    s.data = data.data;
    s.width = data.width;
    s.height = data.height;
    s.pixelStride = data.pixelStride;
    s.lineStride = data.lineStride;
    switch (data.pixelFormat)
    {
    case juce::Image::RGB:
        // JUCE's channel order depends on the platform, so the byte offsets come from its pixel
        // classes instead of fixed numbers.
        s.red = juce::PixelRGB::indexR, s.green = juce::PixelRGB::indexG, s.blue = juce::PixelRGB::indexB;
        break;
    case juce::Image::ARGB:
        s.red = juce::PixelARGB::indexR, s.green = juce::PixelARGB::indexG, s.blue = juce::PixelARGB::indexB;
        break;
    case juce::Image::SingleChannel:
    case juce::Image::UnknownFormat:
    default:
        // All three offsets name the same byte, so a single-channel pixel reads as equal red,
        // green and blue.
        s.red = s.green = s.blue = 0;
        break;
    }
    // An unknown format has no known layout. Data becomes null while width and height keep their
    // values, so a reader has to test data and not just the size.
    if (data.pixelFormat == juce::Image::UnknownFormat)
        s.data = nullptr;
    return s;
}

juce::Image toImage(const RgbaPixels& pixels)
{
    if (pixels.empty())
        return {};
    // The memory is left uncleared because the loops below write every pixel.
    juce::Image image(juce::Image::ARGB, pixels.width, pixels.height, false);
    juce::Image::BitmapData out(image, juce::Image::BitmapData::writeOnly);
    // The source is tightly packed, four bytes per pixel with no row padding, so p runs on across
    // rows. The destination may pad its rows and is therefore addressed line by line.
    const std::uint8_t* p = pixels.rgba.data();
    for (int y = 0; y < pixels.height; ++y)
    {
        auto* row = reinterpret_cast<juce::PixelARGB*>(out.getLinePointer(y));
        for (int x = 0; x < pixels.width; ++x, p += 4)
        {
            // The source has straight alpha but JUCE stores ARGB premultiplied. RGBA (200, 100, 0,
            // 128) is stored with red 100 and green 50; without the second step, translucent
            // pixels would come out too bright.
            row[x].setARGB(p[3], p[0], p[1], p[2]);
            row[x].premultiply();
        }
    }
    return image;
}

juce::Image renderFaceWheel(const juce::Image& casePicture, const FaceWheel& wheel, double value)
{
    if (!casePicture.isValid())
        return {};
    // The view has to outlive the render call, since the pixel source only points into it. The
    // returned strip is a separate image and does not depend on it.
    const juce::Image::BitmapData data(casePicture, juce::Image::BitmapData::readOnly);
    return toImage(renderWheelPixels(pixelSource(data), wheel, value));
}

void drawFaceWheel(const juce::Image& casePicture, juce::Graphics& g, double k, const FaceWheel& wheel, double value)
{
    const juce::Image strip = renderFaceWheel(casePicture, wheel, value);
    if (!strip.isValid())
        return;
    const PixelRect s = wheelStrip(wheel);
    // Halving turns case pixels into face units, and subtracting (15, 10) moves the origin to the
    // visible corner. A strip starting at case x 100 is at face unit 50, so at k = 2 it lands on
    // component x 70. The offset is already included here, so calling this under the face's
    // translation would shift the wheel twice.
    const UnitRect dest { (s.x / 2.0 - 15.0) * k, (s.y / 2.0 - 10.0) * k, s.w / 2.0 * k, s.h / 2.0 * k };
    g.drawImage(strip, scaled(dest, 1.0f), juce::RectanglePlacement::stretchToFit);
}

void drawWheelScale(juce::Graphics& g, float k, double x, double top, double height, int side)
{
    for (const FaceFill& fill : wheelScaleFills(x, top, height, side))
        fillFace(g, fill, k);
}

void drawWheelMarker(juce::Graphics& g, float k, double cx, double w, double top, double height, double value)
{
    for (const FaceFill& fill : wheelMarkerFills(cx, w, top, height, value))
        fillFace(g, fill, k);
}

void MachineEditor::paint(juce::Graphics& g)
{
    // The zoomed view paints black and returns before the scale check, so neither the screen
    // rebuild nor the background cache is touched here.
    if (zoomed)
    {
        g.fillAll(juce::Colours::black);
        return;
    }
    // The physical scale is known only from the context being painted into, which is why scale
    // changes are handled during paint. A non-finite value counts as 1.
    const float physical = g.getInternalContext().getPhysicalPixelScaleFactor();
    const float p = std::isfinite(physical) ? physical : 1.0f;
    const float screenScale = std::min(std::max(p, 1.0f), 1.5f);
    // The screen's scale is held to 1..1.5 and the background's to 1..2, so a display at 2 gives
    // 1.5 and 2. The tolerance keeps tiny float differences from rebuilding the screen on each
    // paint.
    if (std::abs(screenScale - screen.renderScale) > 0.01f)
    {
        rebuildScreenNow(screenScale);
        // No real width equals -1, so the next faceBackground() call must build a new image.
        faceBackgroundWidth = -1;
        deferredScreenRebuild = false;
    }
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    const float imageScale = std::min(std::max(p, 1.0f), 2.0f);
    const juce::Image background = faceBackground(!host->isBypassed(), imageScale);

    // Tutorial spotlight: while the tour shows, the dimmed face with the step's face anchors lit.
    if (tutorial != nullptr && tutorial->active && pageId == 0)
    {
        tutorial->paintSpotlight(g, background);
        return;
    }
    // At scale 1 the sizes agree and the pixels are copied without resampling. Otherwise the
    // larger image is stretched into the logical bounds, and the context's own scaling brings it
    // back to physical pixels.
    if (background.isValid() && background.getWidth() == getWidth() && background.getHeight() == getHeight())
        g.drawImageAt(background, 0, 0);
    else if (background.isValid())
        g.drawImage(background, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
    paintFace(g);
}

juce::Image MachineEditor::faceBackground(bool powerOn, float scale)
{
    // The cache is sized in physical pixels: a component 435 wide at scale 1.5 gives 652.5,
    // rounded to 653.
    const int w = static_cast<int>(std::lround(getWidth() * static_cast<double>(scale)));
    const int h = static_cast<int>(std::lround(getHeight() * static_cast<double>(scale)));
    if (faceBackgroundImage.isValid() && faceBackgroundWidth == w && faceBackgroundPowerOn == powerOn)
        return faceBackgroundImage;
    // Clearing the image first makes every early return below leave an invalid cache. The hit test
    // above demands a valid image, so a failed build is tried again on the next call even though
    // width and power state match.
    faceBackgroundImage = {};
    faceBackgroundWidth = w;
    faceBackgroundPowerOn = powerOn;
    const juce::Image& picture = powerOn ? caseOn2x : caseOff2x;
    if (!picture.isValid() || w < 1 || h < 1)
        return {};
    // The visible face is case pixels 30..1769 × 20..1179 (face units 15..885 × 10..590).
    const int cw = std::min(picture.getWidth(), 1770) - 30, ch = std::min(picture.getHeight(), 1180) - 20;
    if (cw < 1 || ch < 1)
        return {};
    // A full-size picture gives a crop of 1740 × 1160, which is exactly a component of 870 × 580
    // at scale 2. In that case the crop is used as it is and no downsampling takes place.
    const juce::Image crop = picture.getClippedImage({ 30, 20, cw, ch });
    // Opaque pixels: drawn as a plain copy rather than blended.
    faceBackgroundImage = (cw == w && ch == h ? crop : downsampleImage(crop, w, h)).convertedToFormat(juce::Image::RGB);
    ++faceBackgroundBuilds;
    return faceBackgroundImage;
}

namespace {

// The eq state index as the header actions define it (0 without an eq parameter).
int faceEqIndex(MachineEditor& e)
{
    if (!e.eqPresent)
        return 0;
    // The upper bound never drops below 1, even when the machine reports one state or none. With
    // four states it is 3, so a parameter value of 2.6 rounds to 3 and a value of 7 is held at 3.
    const int top = std::max(1, static_cast<int>(e.machineHost()->getNumEqStates()) - 1);
    return std::clamp(static_cast<int>(std::lround(e.parameterValue(juce::String(e.eqId)))), 0, top);
}

// A parameter's normalised value; 0 when the tree in use has none of that id.
float normalisedValue(MachineEditor& e, const std::string& id)
{
    const juce::RangedAudioParameter* p = e.findHostParameter(juce::String(id));
    return p != nullptr ? p->getValue() : 0.0f;
}

} // namespace

int MachineEditor::faceButtonSprite()
{
    if (faceLayout == nullptr)
        return 0;
    // A layout whose eq button area has no width ignores the eq state and uses 0. The clamp to
    // 0..3 limits the sprite choice even if the machine has more states.
    const int q = faceLayout->eqButtonArea[2] > 0.0f ? std::clamp(faceEqIndex(*this), 0, 3) : 0;
    const bool f = isFollowOn();
    const bool powerOn = !host->isBypassed();
    // The steady sprite is the fallback: it stays in use when the power is off, when no press
    // frame applies, or when that frame has no picture.
    int index = steadyButtonSprite(powerOn, q, f);
    if (powerOn)
    {
        // The newer of the two presses animates; a tie picks the eq button.
        const bool eqNewer = !(eqEvent.time < followEvent.time);
        const FaceEvent& newer = eqNewer ? eqEvent : followEvent;
        const int candidate = pressButtonSprite(eqNewer, q, f, nowSeconds() - newer.time, faceLayout->frameMs);
        // The range test must come before the lookup, because the candidate may be negative or
        // past the end of the sprite array.
        if (candidate >= 0 && candidate < FaceLayout::spriteCount
            && spritePicture(*this, faceLayout->sprites[static_cast<std::size_t>(candidate)]) != nullptr)
            index = candidate;
    }
    return index;
}

// The caller passes the time in, so that several bursts in one paint are measured at the same
// instant.
float MachineEditor::burstLevel(const FaceEvent& event, double now) const
{
    if (faceLayout == nullptr)
        return 0.0f;
    return static_cast<float>(burstStrength(event.switchedOn, now - event.time, faceLayout->frameMs, faceLayout->burstHoldMs,
                                            faceLayout->burstFadeMs, faceLayout->burstPeak));
}

// Builds a patch at the light picture's own pixel size: the case region first, the button sprite
// over it, then the light mixed in per pixel. Because the patch already contains what lies
// beneath, drawing it replaces that area instead of blending the light over it. Returns a null
// image when the overlay has no picture.
juce::Image MachineEditor::composeFaceOverlay(const juce::Image& casePicture, const FaceSprite* base, const FaceSprite& overlay, float level)
{
    const juce::Image* light = spritePicture(*this, overlay);
    if (light == nullptr)
        return {};
    const int iw = light->getWidth(), ih = light->getHeight();
    // Face units are doubled to reach case pixels; an overlay at x 100.5 starts at case pixel 201.
    // This corner is the patch's origin, and everything drawn into the patch is offset by it.
    const int x0 = juce::roundToInt(2.0f * overlay.x), y0 = juce::roundToInt(2.0f * overlay.y);
    juce::Image image(juce::Image::ARGB, iw, ih, true);
    {
        // The inner scope ends the graphics context before the bitmap views are opened, so that
        // all drawing has reached the image when its pixels are read.
        juce::Graphics cg(image);
        // An overlay may reach past the case picture. Only the shared region is copied, at its
        // offset within the patch, and the rest starts out transparent.
        const juce::Rectangle<int> region = juce::Rectangle<int>(x0, y0, iw, ih).getIntersection(casePicture.getBounds());
        if (casePicture.isValid() && !region.isEmpty())
            cg.drawImageAt(casePicture.getClippedImage(region), region.getX() - x0, region.getY() - y0);
        // The button's current state lies under the light.
        if (const juce::Image* under = base != nullptr ? spritePicture(*this, *base) : nullptr)
            cg.drawImage(*under, { 2.0f * base->x - x0, 2.0f * base->y - y0, 2.0f * base->w, 2.0f * base->h },
                         juce::RectanglePlacement::stretchToFit);
    }
    const juce::Image::BitmapData from(*light, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData to(image, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < ih; ++y)
        for (int x = 0; x < iw; ++x)
        {
            const juce::Colour o = from.getPixelColour(x, y); // unpremultiplied
            // The light's own alpha is scaled by the burst level: alpha 51 is 0.2, and at level
            // 0.5 the strength is 0.1. Pixels with no strength keep the case and button as drawn.
            const double a = o.getAlpha() / 255.0 * level;
            if (!(a > 0.0))
                continue;
            auto* pixel = reinterpret_cast<juce::PixelARGB*>(to.getPixelPointer(x, y));
            juce::PixelARGB c = *pixel;
            // Mixing works on straight colour, so the stored premultiplied pixel is converted
            // first. The result is written with alpha 255, where both forms are the same, and
            // needs no conversion back.
            c.unpremultiply();
            pixel->setARGB(255, litChannel(c.getRed(), o.getRed(), a), litChannel(c.getGreen(), o.getGreen(), a),
                           litChannel(c.getBlue(), o.getBlue(), a));
        }
    return image;
}

void MachineEditor::drawFaceOverlay(juce::Graphics& g, const juce::Image& casePicture, const FaceSprite* base, const FaceSprite& overlay, float level)
{
    const juce::Image image = composeFaceOverlay(casePicture, base, overlay, level);
    if (image.isValid())
        g.drawImage(image, spriteRect(*this, overlay), juce::RectanglePlacement::stretchToFit);
}

namespace {

// An image made by the face's pixel work from a case picture; null without the picture.
juce::Image fromCase(const juce::Image& picture, RgbaPixels (*make)(const PixelSource&))
{
    if (!picture.isValid())
        return {};
    // Like renderFaceWheel(), this keeps the bitmap view alive until make has returned its own
    // pixels.
    const juce::Image::BitmapData data(picture, juce::Image::BitmapData::readOnly);
    return toImage(make(pixelSource(data)));
}

} // namespace

juce::Image MachineEditor::buildPowerShadowPatch(bool powerOn)
{
    return fromCase(powerOn ? caseOn2x : caseOff2x, powerShadowPatch);
}

juce::Image MachineEditor::buildPowerButtonDown(bool powerOn)
{
    return fromCase(powerOn ? caseOn2x : caseOff2x, powerButtonDown);
}

// The meaning of value depends on the parameter. For the default drive id it is in the parameter's
// own units and is snapped to a legal step before being normalised; for another id it is already
// normalised and only limited to 0..1. Nothing happens when the parameter is missing.
void MachineEditor::setMainWheelValue(float value)
{
    juce::RangedAudioParameter* p = findHostParameter(juce::String(driveId));
    if (p == nullptr)
        return;
    if (isDefaultDriveId())
    {
        const auto& range = p->getNormalisableRange();
        p->setValueNotifyingHost(range.convertTo0to1(range.snapToLegalValue(value)));
    }
    else
    {
        p->setValueNotifyingHost(juce::jlimit(0.0f, 1.0f, value));
    }
}

void MachineEditor::paintFace(juce::Graphics& g)
{
    const double k = editorScale(getWidth());
    const float kf = static_cast<float>(k);
    const bool powerOn = !host->isBypassed();
    const juce::Image& casePicture = powerOn ? caseOn2x : caseOff2x;

    // 1–2. The wheels, then their scales and markers in face units.
    const double drive = isDefaultDriveId() ? (mainWheelValue() + 30.0) / 78.0 : mainWheelValue();
    // Each wheel needs a 0..1 position. The default drive runs from -30 to 48, so 9 gives 39 / 78
    // = 0.5; the default output runs from -24 to 24, so 0 gives 0.5; mix is a percentage. Other
    // ids use a normalised value directly. A changed parameter range has to be changed here too.
    const double output = outputId == "output" ? (parameterValue(juce::String(outputId)) + 24.0) / 48.0 : normalisedValue(*this, outputId);
    const double mix = parameterValue("mix") / 100.0;
    const std::pair<const FaceWheel*, double> wheels[] { { &kDriveWheel, drive }, { &kOutputWheel, output }, { &kMixWheel, mix } };
    for (const auto& [wheel, value] : wheels)
        drawFaceWheel(casePicture, g, k, *wheel, value);
    // The translation applies to the scales and markers only, since the wheels above include the
    // offset themselves. Restoring also drops the last fill colour, whose opacity JUCE would
    // otherwise apply to the images drawn next.
    g.saveState();
    g.addTransform(juce::AffineTransform::translation(static_cast<float>(-15.0 * k), static_cast<float>(-10.0 * k)));
    for (const auto& [wheel, value] : wheels)
    {
        drawWheelScale(g, kf, wheel->scaleX, wheel->scaleTop, wheel->scaleHeight, wheel->scaleSide);
        drawWheelMarker(g, kf, wheel->markerCx, wheel->markerW, wheel->markerTop, wheel->markerHeight, value);
    }
    g.setOpacity(1.0f);
    g.restoreState();

    // 3. The machine's inset picture: this machine has none, and the face draws nothing for it.
    (void) host->getFaceInsetImage();

    // 4. The follow button, then its bursts.
    if (faceLayout != nullptr && host->getFollowParameterId() != nullptr)
    {
        const FaceSprite& sprite = faceLayout->sprites[static_cast<std::size_t>(faceButtonSprite())];
        if (const juce::Image* picture = spritePicture(*this, sprite))
            g.drawImage(*picture, spriteRect(*this, sprite), juce::RectanglePlacement::stretchToFit);
        if (powerOn)
        {
            const double now = nowSeconds();
            const float eqLevel = burstLevel(eqEvent, now);
            // Sprites 64 to 67 are the eq bursts, one per state, and 68 is the follow burst. An eq
            // event with state 2 uses sprite 66, and the clamp keeps the index inside this block.
            const FaceSprite& eqBurst = faceLayout->sprites[static_cast<std::size_t>(64 + std::clamp(eqEvent.state, 0, 3))];
            if (eqLevel > 0.0f && spritePicture(*this, eqBurst) != nullptr)
                drawFaceOverlay(g, caseOn2x, &sprite, eqBurst, eqLevel);
            const float followLevel = burstLevel(followEvent, now);
            const FaceSprite& followBurst = faceLayout->sprites[68];
            if (followLevel > 0.0f && spritePicture(*this, followBurst) != nullptr)
                drawFaceOverlay(g, caseOn2x, &sprite, followBurst, followLevel);
        }
    }

    // 5. The character slider; the knob never paints right of the slot's end.
    if (characterPresent)
    {
        const int index = characterIndex(parameterValue(juce::String(characterId)), characterPositions);
        g.saveState();
        // The clip starts at face unit (0, 0), which is (-15k, -10k) in component coordinates. Its
        // third argument is a width, so the right edge falls at (kSliderClipRight - 15) × k.
        g.reduceClipRegion(juce::roundToInt(-15.0 * k), juce::roundToInt(-10.0 * k), juce::roundToInt(kSliderClipRight * k),
                           juce::roundToInt(600.0 * k));
        if (sliderKnob.isValid())
            g.drawImage(sliderKnob, faceRect(*this, characterKnobRect(index, characterPositions)), juce::RectanglePlacement::stretchToFit);
        g.restoreState();
    }

    // 6. The power button pressed: while the power is on or the button is held.
    if (powerOn || powerHeld)
    {
        // Both power images are kept between paints and rebuilt only when invalid or when the
        // power state changes, because each state takes its pixels from a different case picture.
        if (!powerShadowImage.isValid() || powerShadowPowerOn != powerOn)
        {
            powerShadowImage = buildPowerShadowPatch(powerOn);
            powerShadowPowerOn = powerOn;
            ++powerImageBuilds;
        }
        if (!powerDownImage.isValid() || powerDownPowerOn != powerOn)
        {
            powerDownImage = buildPowerButtonDown(powerOn);
            powerDownPowerOn = powerOn;
            ++powerImageBuilds;
        }
        // The shadow patch goes down first so that the button is drawn over it.
        if (powerShadowImage.isValid())
            g.drawImage(powerShadowImage, faceRect(*this, kPowerShadowRect), juce::RectanglePlacement::stretchToFit);
        if (powerDownImage.isValid())
            g.drawImage(powerDownImage, faceRect(*this, kPowerDownRect), juce::RectanglePlacement::stretchToFit);
    }
}

} // namespace vantle
