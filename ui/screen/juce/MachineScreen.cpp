// The screen component's frame pipeline (chrome, layers, change test, conversion), its pictures
// and their mapping, and the mouse routing to the chrome and header items, the pages and the scene.
#include "screen/juce/MachineScreen.h"

#include "screen/ScreenChrome.h"
#include "screen/ScreenScheme.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace vantle {

namespace {

// The framed screen's pictures: the screen region of the 1800 × 1200 case, and glass and mask of
// that region's size. A picture of another size is not one of these and counts as missing.
constexpr int kCaseWidth = 1800, kCaseHeight = 1200;
const juce::Rectangle<int> kCaseScreenRegion { 105, 105, 1290, 990 };

constexpr double kFlashSeconds = 1.2;
constexpr double kWheelHoldSeconds = 0.4;
constexpr double kPastBoxAge = 0.12;   // the right-click also tries a target's box this long ago
constexpr double kNearestTarget = 1.5; // in half box sizes
constexpr int kLargestPicture = 16384; // a picture side beyond any display

// A picture side: size × scale rounded to the nearest whole pixel (halves to even), 8 or more.
int pictureSide(int size, float scale) noexcept
{
    // The product is formed in double, so a half stays exact: 645 at scale 1.5 is 967.5 and
    // becomes 968, the even neighbour.
    const double side = std::nearbyint(static_cast<double>(size) * static_cast<double>(scale));
    if (!(side >= 8.0)) // also a scale that is not a number
        return 8;
    // The limit is applied before the conversion because a double beyond the int range has no
    // defined int value; an infinite scale ends at 16384.
    return static_cast<int>(std::min(side, static_cast<double>(kLargestPicture)));
}

bool sizeIs(const juce::Image& image, int w, int h)
{
    return image.isValid() && image.getWidth() == w && image.getHeight() == h;
}

// Planes compared in blocks that the compiler vectorises, stopping at the first block that differs.
bool samePlane(const float* a, const float* b, std::size_t n) noexcept
{
    constexpr std::size_t kBlock = 256;
    std::size_t i = 0;
    for (; i + kBlock <= n; i += kBlock)
    {
        // Differences are gathered without a branch inside the block. A NaN differs from itself,
        // so a plane that holds one counts as changed.
        int differs = 0;
        for (std::size_t k = 0; k < kBlock; ++k)
            differs |= static_cast<int>(a[i + k] != b[i + k]);
        if (differs != 0)
            return false;
    }
    // The rest that fills no whole block: of 1000 values, three blocks cover 768 and this loop the
    // last 232.
    for (; i < n; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// How far a click is from a box, in half sizes of the box (at least one dot each way).
double boxDistance(const TargetHitBox& box, double x, double y) noexcept
{
    // Each axis is scaled by its own half size, so 1.0 is the middle of an edge and a corner is
    // about 1.41. For a box 10 dots in half width, a click 15 dots beside the centre gives 1.5.
    // The lower limit of one dot avoids dividing by zero.
    return std::hypot((x - box.centreX) / std::max(box.halfWidth, 1.0), (y - box.centreY) / std::max(box.halfHeight, 1.0));
}

} // namespace

double steadyClockMs() noexcept
{
    // The steady clock's starting point is arbitrary, so the value is good for differences and
    // deadlines, not for a time of day.
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

MachineScreen::MachineScreen(ScreenOwner& owner) : editor(&owner)
{
    // An opaque component promises to cover its whole area, which is why paint fills black while
    // there is no picture.
    setOpaque(true);
}

MachineScreen::~MachineScreen() = default;

// Drawing order is stacking order: the chrome goes into the raster first and each layer after it
// lands on top, the demo cursor last. The finished raster is then compared with the copy kept from
// the last conversion, and only a difference leads to the costly step into backImage.
double MachineScreen::renderFrame(const ScreenState& state)
{
    // The picture must have the width the renderer was prepared for, since the renderer writes
    // straight into its pixels.
    if (!imagesReady || !backImage.isValid() || backImage.getWidth() != crt.geometry.pixelWidth)
        return 0.0;
    const double t0 = hiResSeconds();
    // The index is capped at 12 while still unsigned, so a huge value cannot turn negative in the
    // cast; screenScheme then maps 12 to scheme 0.
    const ScreenScheme& scheme = screenScheme(static_cast<int>(std::min<std::uint32_t>(state.schemeIndex, kScreenSchemeCount)));

    drawScreenChrome(raster, state, scheme);

    const float* phosphor = scheme.phosphor;
    auto plotBody = [this, phosphor](int x, int y, float level, int mode) { plotDot(raster, phosphor, x, y, level, mode); };
    const auto drawLayer = [&](ScreenLayer layer) {
        const DotPlotter plot(plotBody);
        editor->drawLayer(layer, raster, plot);
    };
    // The tutorial gives way to an open page; the three layers below are drawn over a page as
    // well.
    if (editor->isLayerShown(ScreenLayer::tutorial) && editor->screenPageId() == 0)
        drawLayer(ScreenLayer::tutorial);
    if (editor->isLayerShown(ScreenLayer::demoOverlay))
        drawLayer(ScreenLayer::demoOverlay);
    if (editor->isLayerShown(ScreenLayer::popupMenu))
        drawLayer(ScreenLayer::popupMenu);
    if (editor->isLayerShown(ScreenLayer::demoCursor))
        drawLayer(ScreenLayer::demoCursor);

    const std::size_t levelCount = raster.levels.size(), colourCount = raster.colours.size();
    // The sizes are compared before the planes because the stored copies are empty until the first
    // conversion. The scheme index is compared as given, so going from 0 to 12 converts once more
    // although both show scheme 0.
    if (!forceRender && static_cast<std::int64_t>(state.schemeIndex) == lastScheme && previousLevels.size() == levelCount
        && previousColours.size() == colourCount && samePlane(raster.levels.data(), previousLevels.data(), levelCount)
        && samePlane(raster.colours.data(), previousColours.data(), colourCount))
    {
        frameUnchanged = true;
        return 0.0;
    }
    frameUnchanged = false;
    forceRender = false;
    lastScheme = static_cast<std::int64_t>(state.schemeIndex);
    // Assigning into the kept vectors reuses their memory once they have reached the raster's
    // size.
    previousLevels.assign(raster.levels.data(), raster.levels.data() + levelCount);
    previousColours.assign(raster.colours.data(), raster.colours.data() + colourCount);

    {
        // The pixel access ends with this block, before the picture is shared below. The line
        // stride is in bytes, hence the division by four for 32-bit pixels.
        const juce::Image::BitmapData pixels(backImage, juce::Image::BitmapData::writeOnly);
        renderCrtImage(crt, raster, scheme, reinterpret_cast<std::uint32_t*>(pixels.data), pixels.lineStride / 4);
    }
    // This assignment shares the pixels rather than copying them, so later frames write into the
    // picture on show. That works because rendering and painting both run on the message thread.
    frontImage = backImage;
    frontGeometry = crt.geometry;
    return (hiResSeconds() - t0) * 1000.0;
}

void MachineScreen::rebuildImages(float scale)
{
    renderScale = scale;
    const int w = pictureSide(getWidth(), scale), h = pictureSide(getHeight(), scale);
    // Only backImage is replaced here; frontImage keeps the old pixels, so paint still has a
    // picture until the next conversion. The software type keeps the pixels in ordinary memory,
    // which renderFrame writes to directly.
    backImage = juce::Image(juce::Image::ARGB, w, h, true, juce::SoftwareImageType());

    const bool zoomed = editor->isZoomed();
    // Zoomed, the smaller pitch wins so that both directions fit: 1290 × 990 pixels give min(5.21,
    // 4.89) = 4.89. The 264 × 190 dots leave a small margin around the 256 × 184 raster, and the
    // picture is flat.
    if (zoomed)
        renderBezel(crt, w, h, std::min(h / 190.0, w / 264.0), 0.0, {}, {}, {});
    else
    {
        // The pitch grows with the width, 2.4 pixels at 645 and 4.8 at 1290. Below 450 pixels the
        // curvature is dropped.
        const double pitch = w * 2.4 / 645.0, curvature = w < 450 ? 0.0 : 0.06;
        const ScreenPictures pictures = editor->screenPictures();
        // Without its case or its mask the screen cannot be set into the case: plain, framed geometry.
        if (!sizeIs(pictures.caseOn, kCaseWidth, kCaseHeight) || !sizeIs(pictures.mask, kCaseScreenRegion.getWidth(), kCaseScreenRegion.getHeight()))
            renderBezel(crt, w, h, pitch, curvature, {}, {}, {});
        else
        {
            // The case is cut to the screen region before it is scaled, so that case, glass and
            // mask cover the same area and match pixel for pixel at w × h.
            const auto caseBytes = downsampledRgbBytes(pictures.caseOn.getClippedImage(kCaseScreenRegion), w, h);
            const auto maskBytes = downsampledRedBytes(pictures.mask, w, h);
            std::vector<std::uint8_t> glassBytes;
            if (sizeIs(pictures.glass, kCaseScreenRegion.getWidth(), kCaseScreenRegion.getHeight()))
                glassBytes = downsampledRgbBytes(pictures.glass, w, h);
            renderBezel(crt, w, h, pitch, curvature, caseBytes, glassBytes, maskBytes);
        }
    }
    imagesReady = true;
    imagesZoomed = zoomed;
    // The new picture is blank, so even an unchanged raster has to be converted into it.
    forceRender = true;
}

void MachineScreen::flashMessage(const juce::String& text)
{
    flashText = text;
    flashUntil = secondsClock() + kFlashSeconds;
}

bool MachineScreen::screenToDot(juce::Point<float> p, double& x, double& y) const
{
    if (!imagesReady)
        return false;
    // After a rebuild crt.geometry already describes a picture that is not yet shown, so the
    // geometry saved with frontImage is used as soon as there is one.
    const CrtGeometry& g = frontImage.isValid() ? frontGeometry : crt.geometry;
    // Written as a negated "greater than", the test also refuses values that are not numbers.
    if (!(g.imageWidth > 0.0 && g.imageHeight > 0.0 && g.dotPitch > 0.0))
        return false;
    // The point is scaled by the component's size, because the picture is stretched over it: x 300
    // in a component 600 wide is u 600 in a picture 1200 wide.
    const double u = g.imageWidth * p.x / std::max(getWidth(), 1);
    const double v = g.imageHeight * p.y / std::max(getHeight(), 1);
    double dx = 0.0, dy = 0.0;
    g.imageToDot(u, v, dx, dy);
    // x and y are written only after this test, so the caller's values stay untouched when the
    // result is false.
    if (!std::isfinite(dx) || !std::isfinite(dy))
        return false;
    x = dx;
    y = dy;
    return true;
}

juce::Point<float> MachineScreen::dotToScreen(double x, double y) const
{
    const CrtGeometry& g = frontImage.isValid() ? frontGeometry : crt.geometry;
    // Unlike screenToDot this cannot report failure; without a usable geometry it falls through to
    // the linear mapping.
    if (imagesReady && g.imageWidth > 0.0 && g.imageHeight > 0.0 && g.dotPitch > 0.0)
    {
        double u = 0.0, v = 0.0;
        g.dotToImage(x, y, u, v);
        return { static_cast<float>(getWidth() * u / g.imageWidth), static_cast<float>(getHeight() * v / g.imageHeight) };
    }
    return { static_cast<float>(x * getWidth() / ScreenRaster::kWidth), static_cast<float>(y * getHeight() / ScreenRaster::kHeight) };
}

void MachineScreen::paint(juce::Graphics& g)
{
    if (!frontImage.isValid())
    {
        g.fillAll(juce::Colours::black);
        return;
    }
    const double t0 = hiResSeconds();
    g.setImageResamplingQuality(juce::Graphics::mediumResamplingQuality);
    g.drawImage(frontImage, getLocalBounds().toFloat());
    editor->setLastPaintMs((hiResSeconds() - t0) * 1000.0);
}

void MachineScreen::mouseMove(const juce::MouseEvent& event)
{
    double x = 0.0, y = 0.0;
    if (!screenToDot(event.position, x, y))
        return;
    // An open page takes the pointer whole: neither the header and chrome hover codes nor the
    // stored position are updated here.
    if (editor->screenPageId() != 0)
    {
        pointerOverField = false;
        editor->hoverPageRow(y);
        setMouseCursor(juce::MouseCursor::PointingHandCursor);
        return;
    }
    hoverHeaderCode = editor->headerItemAt(x, y);
    hoverChromeCode = editor->chromeItemAt(x, y);
    // A chrome item wins over a header item and the field, so at most one of the three is marked
    // as hovered.
    if (hoverChromeCode == 0)
    {
        MachineScene* scene = editor->machineScene();
        pointerOverField = hoverHeaderCode == 0 && scene != nullptr && scene->hitTestField(x, y);
        setMouseCursor(hoverHeaderCode != 0 ? juce::MouseCursor::PointingHandCursor
                       : pointerOverField   ? juce::MouseCursor::NoCursor
                                            : juce::MouseCursor::NormalCursor);
    }
    else
    {
        hoverHeaderCode = 0;
        pointerOverField = false;
        setMouseCursor(juce::MouseCursor::PointingHandCursor);
    }
    pointerX = x;
    pointerY = y;
}

void MachineScreen::mouseExit(const juce::MouseEvent&)
{
    pointerOverField = false;
    hoverHeaderCode = 0;
    hoverChromeCode = 0;
}

// A press is offered in a fixed order: open page, chrome items, header items, scene. The first
// taker ends the handling.
void MachineScreen::mouseDown(const juce::MouseEvent& event)
{
    double x = 0.0, y = 0.0;
    if (!screenToDot(event.position, x, y))
        return;
    pointerX = x;
    pointerY = y;
    MachineScene* scene = editor->machineScene();
    // The scene gets the time of the event before any other call, so what it does with this press
    // is dated by the press.
    if (scene != nullptr)
        scene->setClock(editor->eventTime(event));
    editor->takeKeyboardFocus();
    const bool right = event.mods.isRightButtonDown();

    if (editor->screenPageId() != 0)
    {
        // The gear opens page 3, so a left press on it while that page is open closes it again;
        // other presses go to the page.
        if (!right && editor->chromeItemAt(x, y) == 1 && editor->screenPageId() == 3)
            editor->closeScreenPage();
        else
            editor->pagePointerDown(x, y);
        return;
    }

    // A right press skips the chrome items, but the header items below answer either button.
    if (!right)
    {
        const int c = editor->chromeItemAt(x, y);
        if (c == 1)
            editor->openScreenPage(3);
        else if (c == 2)
        {
            if (scene != nullptr)
                scene->toggleMotionPause();
        }
        else if (c >= 3)
        {
            // The pressed look runs on steadyClock in milliseconds, not on secondsClock.
            editor->setPressedChrome(c, steadyClock() + 180.0);
            if (c == 3)
                editor->undo();
            else
                editor->redo();
        }
        if (c != 0)
            return;
    }

    const int h = editor->headerItemAt(x, y);
    switch (h)
    {
        case 1: stepMission(false); return;
        case 3: stepMission(true); return;
        case 2: editor->openScreenPage(2); return;
        case 5: editor->openScreenPage(1); return;
        case 8: editor->stepType(-1); return;
        case 9: editor->stepType(1); return;
        default: break;
    }
    if (scene == nullptr)
        return;
    // Codes from 16 up are the scene's own header items: 16 is item 0, 18 is item 2. Codes without
    // a case above and below 16 go on to the scene like a press on the field.
    if (h >= 16)
        scene->sceneItemClicked(h - 16);
    else if (!right)
        scene->mouseDown(x, y, event);
    else if (!scene->contextClick(x, y))
        rightClickOnField(*scene, x, y);
}

void MachineScreen::stepMission(bool forward)
{
    MachineHost* host = editor->machineHost();
    if (host == nullptr)
        return;
    // The count is made signed because the index may be negative and stepping back from 0 passes
    // through −1.
    const auto n = static_cast<long long>(host->listMissions().size());
    if (n == 0)
        return;
    const long long i = host->getCurrentMissionIndex();
    long long next = 0;
    // With no current mission, forward opens the first and back the last. Otherwise the step wraps
    // round; n is added because % keeps the sign: with 5 missions, back from 0 is (−1 % 5 + 5) % 5
    // = 4.
    if (i < 0)
        next = forward ? 0 : n - 1;
    else
        next = ((i + (forward ? 1 : -1)) % n + n) % n;
    editor->openMissionAt(static_cast<int>(next));
}

// A right-click the scene did not take: the menu of the nearest target within 1.5 half sizes of
// its present box or of its box a moment ago (a moving target is hit where it was drawn); the
// later box wins a tie. Without one, or when its menu does not open, the selection menu.
void MachineScreen::rightClickOnField(MachineScene& scene, double x, double y)
{
    const std::vector<TargetHitBox> boxes = scene.targetHitBoxes();
    const TargetHitHistory& history = editor->targetHitHistory();
    const double cutoff = editor->editorTimeNow() - kPastBoxAge;
    bool found = false;
    int nearest = 0;
    double nearestDistance = std::numeric_limits<double>::infinity();
    for (const TargetHitBox& box : boxes)
    {
        double d = boxDistance(box, x, y);
        TargetHitBox past;
        // The nearer of the two boxes counts: a target now 2.0 away whose past box is 0.8 away is
        // taken at 0.8.
        if (pastHitBox(history, box.index, cutoff, past))
            d = std::min(d, boxDistance(past, x, y));
        if (d <= kNearestTarget && d <= nearestDistance)
        {
            found = true;
            nearest = box.index;
            nearestDistance = d;
        }
    }
    if (found && scene.openMenuForTarget(nearest))
        return;
    scene.openSelectionMenu();
}

void MachineScreen::mouseDrag(const juce::MouseEvent& event)
{
    double x = 0.0, y = 0.0;
    if (!screenToDot(event.position, x, y))
        return;
    if (editor->screenPageId() != 0)
    {
        editor->pagePointerDrag(y);
        return;
    }
    pointerX = x;
    pointerY = y;
    MachineScene* scene = editor->machineScene();
    // A drag is passed to the scene wherever it goes, so it can run on beyond the field; the flag
    // only records whether the pointer is over it.
    pointerOverField = scene != nullptr && scene->hitTestField(x, y);
    if (scene == nullptr)
        return;
    scene->setClock(editor->eventTime(event));
    scene->mouseDrag(x, y, event);
}

void MachineScreen::mouseUp(const juce::MouseEvent& event)
{
    // The position is not mapped here, so a release reaches the page or the scene even where
    // screenToDot would fail.
    if (editor->screenPageId() != 0)
    {
        editor->pagePointerUp();
        return;
    }
    if (MachineScene* scene = editor->machineScene())
    {
        scene->setClock(editor->eventTime(event));
        scene->mouseUp(event);
    }
}

void MachineScreen::mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    double x = 0.0, y = 0.0;
    if (!screenToDot(event.position, x, y))
    {
        Component::mouseWheelMove(event, wheel);
        return;
    }
    // Undoing the system's reversed scrolling gives d the same sign for the same wheel movement
    // under either setting.
    const double d = wheel.isReversed ? -wheel.deltaY : wheel.deltaY;
    if (editor->screenPageId() != 0)
    {
        editor->pageWheel(d, y);
        return;
    }
    const int h = editor->headerItemAt(x, y);
    if (h == 5 || h == 8 || h == 9)
    {
        typeBoxWheel(d); // the type box takes the wheel, stepped or not
        return;
    }
    MachineScene* scene = editor->machineScene();
    if (scene != nullptr && scene->hitTestField(x, y))
    {
        pointerX = x;
        pointerY = y;
        pointerOverField = true;
        // The scene may decline the movement; it then goes on to the base class, which hands it to
        // the parent component, and no hold time is set.
        if (d != 0.0 && scene->mouseWheelMove(x, y, d, event.mods.isShiftDown()))
        {
            wheelHoldUntil = secondsClock() + kWheelHoldSeconds;
            return;
        }
    }
    Component::mouseWheelMove(event, wheel);
}

// The wheel over the type box steps the type once the movement since the last step (forgotten
// after 0.4 s without a wheel event, held within ±0.3) reaches 0.09, at most every 0.09 s:
// wheel up steps back through the menu.
void MachineScreen::typeBoxWheel(double delta)
{
    // A value that is not a number would stay in the sum and block later steps.
    if (!std::isfinite(delta))
        return;
    const double t = secondsClock();
    if (t - typeWheelLastEvent > 0.4)
        typeWheelSum = 0.0;
    typeWheelSum = std::clamp(typeWheelSum + delta, -0.3, 0.3);
    typeWheelLastEvent = t;
    // Too soon after a step the sum is kept, so a later event can still use it. Three events of
    // 0.04 add up to 0.12 and step once, back by one.
    if (std::abs(typeWheelSum) < 0.09 || t - typeWheelLastStep <= 0.09)
        return;
    editor->stepType(typeWheelSum > 0.0 ? -1 : 1);
    typeWheelLastStep = t;
    // The whole sum is dropped, not just 0.09 of it, so one strong turn makes a single step.
    typeWheelSum = 0.0;
}

} // namespace vantle
