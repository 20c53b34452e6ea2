// The screen component's frames and pictures in-process: nothing before the first rebuild, a
// conversion only when the frame changed, the picture sizes and geometry of the plain and framed
// screen, the mapping between component points and dots (through the picture on show between a
// resize and the next frame), the layers over the chrome, the flash message, missing pictures,
// no allocation per frame, and a snapshot of the chrome in the Amber scheme.
#include "ScreenTestSupport.h"

#include "screen/ScreenScheme.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using screentest::machineState;
using screentest::RecordingScreenOwner;
using vantle::MachineScreen;
using vantle::ScreenLayer;

namespace {

// A screen of the default window's size (870 units wide) on a recording owner.
class MachineScreenFrames : public ::testing::Test
{
protected:
    RecordingScreenOwner owner;
    std::unique_ptr<MachineScreen> screen = [this] {
        auto s = std::make_unique<MachineScreen>(owner);
        s->setSize(646, 496);
        return s;
    }();
};

bool allBlack(const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getARGB() != 0xff000000u)
                return false;
    return true;
}

// The mean absolute difference of two pictures of one size over their colour channels.
double meanDifference(const juce::Image& a, const juce::Image& b)
{
    double sum = 0.0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const juce::Colour p = a.getPixelAt(x, y), q = b.getPixelAt(x, y);
            sum += std::abs(p.getRed() - q.getRed()) + std::abs(p.getGreen() - q.getGreen()) + std::abs(p.getBlue() - q.getBlue());
        }
    return sum / (3.0 * a.getWidth() * a.getHeight());
}

// The component as the editor's window paints it, at one pixel per component pixel.
juce::Image snapshot(MachineScreen& screen)
{
    return screen.createComponentSnapshot(screen.getLocalBounds(), true, 1.0f);
}

} // namespace

TEST_F(MachineScreenFrames, BeforeTheFirstRebuildNothingRendersAndTheMappingIsLinear)
{
    EXPECT_EQ(screen->renderFrame(machineState()), 0.0);
    EXPECT_FALSE(screen->frontImage.isValid());
    EXPECT_FALSE(screen->frameUnchanged);
    double x = -1.0, y = -1.0;
    EXPECT_FALSE(screen->screenToDot({ 323.0f, 248.0f }, x, y));
    EXPECT_EQ(screen->dotToScreen(128.0, 92.0), juce::Point<float>(323.0f, 248.0f));
    EXPECT_EQ(screen->dotToScreen(0.0, 0.0), juce::Point<float>(0.0f, 0.0f));
    EXPECT_EQ(screen->dotToScreen(256.0, 184.0), juce::Point<float>(646.0f, 496.0f));

    // A press does nothing at all; the wheel goes on to the parent.
    screen->mouseDown(screentest::mouseEventAt(*screen, { 323.0f, 248.0f }));
    EXPECT_TRUE(owner.calls.empty());
    EXPECT_TRUE(owner.scene.calls.empty());
    EXPECT_EQ(owner.focusTaken, 0);

    EXPECT_TRUE(screen->isOpaque());
    EXPECT_TRUE(allBlack(snapshot(*screen))) << "opaque black before the first picture";
    EXPECT_EQ(owner.lastPaintMs, -1.0);
}

TEST_F(MachineScreenFrames, ConvertsOnlyWhenTheFrameOrItsSchemeChanged)
{
    owner.pictures = screentest::machinePictures();
    screen->rebuildImages(1.0f);
    vantle::ScreenState s = machineState();

    EXPECT_GT(screen->renderFrame(s), 0.0);
    EXPECT_FALSE(screen->frameUnchanged);
    ASSERT_TRUE(screen->frontImage.isValid());
    EXPECT_EQ(screen->frontImage.getPixelData(), screen->backImage.getPixelData()) << "one shared picture";
    const juce::Image first = screen->frontImage.createCopy();

    EXPECT_EQ(screen->renderFrame(s), 0.0);
    EXPECT_TRUE(screen->frameUnchanged);

    s.schemeIndex = 12; // the same Amber dots under another index: converted again
    EXPECT_GT(screen->renderFrame(s), 0.0);
    EXPECT_FALSE(screen->frameUnchanged);
    EXPECT_TRUE(screentest::samePixels(screen->frontImage, first));
    EXPECT_EQ(screen->renderFrame(s), 0.0);

    s.schemeIndex = 2; // Teal
    EXPECT_GT(screen->renderFrame(s), 0.0);
    EXPECT_FALSE(screentest::samePixels(screen->frontImage, first));
    EXPECT_EQ(screen->renderFrame(s), 0.0);

    s.statusText = "FOLLOW ON"; // a changed dot
    EXPECT_GT(screen->renderFrame(s), 0.0);
    EXPECT_EQ(screen->renderFrame(s), 0.0);

    screen->rebuildImages(1.0f); // a rebuild converts the next frame, changed or not
    EXPECT_GT(screen->renderFrame(s), 0.0);
    EXPECT_FALSE(screen->frameUnchanged);
    EXPECT_EQ(screen->renderFrame(s), 0.0);

    // The painted picture is the converted one, and paint reports its time to the owner.
    EXPECT_TRUE(screentest::samePixels(snapshot(*screen), screen->frontImage));
    EXPECT_GE(owner.lastPaintMs, 0.0);
}

TEST_F(MachineScreenFrames, PictureSizeDotPitchAndCurvature)
{
    // Component sizes of the screen in the 870-, 900- and 1050-wide windows, a zoomed 1050 × 700
    // window, the display scales, halves rounding to even, and a zero-size component.
    struct Case { int w, h; float scale; bool zoomed; int pw, ph; double pitch, curvature; };
    const Case cases[] {
        { 646, 496, 1.0f, false, 646, 496, 646 * 2.4 / 645, 0.06 },
        { 669, 514, 1.0f, false, 669, 514, 669 * 2.4 / 645, 0.06 },
        { 779, 598, 1.0f, false, 779, 598, 779 * 2.4 / 645, 0.06 },
        { 1050, 700, 1.0f, true, 1050, 700, 700 / 190.0, 0.0 },
        { 870, 580, 1.0f, true, 870, 580, 580 / 190.0, 0.0 },
        { 646, 496, 1.5f, false, 969, 744, 969 * 2.4 / 645, 0.06 },
        { 645, 331, 1.5f, false, 968, 496, 968 * 2.4 / 645, 0.06 },  // 967.5 and 496.5
        { 643, 333, 1.5f, false, 964, 500, 964 * 2.4 / 645, 0.06 },  // 964.5 and 499.5
        { 400, 300, 1.0f, false, 400, 300, 400 * 2.4 / 645, 0.0 },   // narrower than 450: flat
        { 0, 0, 1.0f, false, 8, 8, 8 * 2.4 / 645, 0.0 },
        { 0, 0, 1.0f, true, 8, 8, 8 / 264.0, 0.0 },
    };
    owner.pictures = screentest::machinePictures();
    for (const Case& c : cases)
    {
        owner.zoomed = c.zoomed;
        screen->setSize(c.w, c.h);
        screen->rebuildImages(c.scale);
        const auto where = ::testing::Message() << c.w << " x " << c.h << " at " << c.scale << (c.zoomed ? " zoomed" : "");
        EXPECT_EQ(screen->backImage.getWidth(), c.pw) << where;
        EXPECT_EQ(screen->backImage.getHeight(), c.ph) << where;
        EXPECT_EQ(screen->crt.geometry.pixelWidth, c.pw) << where;
        EXPECT_EQ(screen->crt.geometry.pixelHeight, c.ph) << where;
        EXPECT_NEAR(screen->crt.geometry.dotPitch, c.pitch, 1e-9) << where;
        EXPECT_EQ(screen->crt.geometry.curvature, c.curvature) << where;
        EXPECT_EQ(screen->crt.plain, c.zoomed) << where;
        EXPECT_EQ(screen->imagesZoomed, c.zoomed) << where;
        EXPECT_EQ(screen->renderScale, c.scale) << where;
        EXPECT_GT(screen->renderFrame(machineState()), 0.0) << where;
    }
    EXPECT_NEAR(700 / 190.0, 3.6842, 1e-4);
}

TEST_F(MachineScreenFrames, DotsRoundTripThroughThePictureOnShowAcrossAResize)
{
    owner.pictures = screentest::machinePictures();
    screen->rebuildImages(1.0f);
    screen->renderFrame(machineState());
    const auto roundTrips = [&](const char* when) {
        for (double y = 0.0; y <= 184.0; y += 23.0)
            for (double x = 0.0; x <= 256.0; x += 32.0)
            {
                double u = 0.0, v = 0.0;
                ASSERT_TRUE(screen->screenToDot(screen->dotToScreen(x, y), u, v)) << when;
                EXPECT_NEAR(u, x, 1e-3) << when << ": dot " << x << ", " << y;
                EXPECT_NEAR(v, y, 1e-3) << when << ": dot " << x << ", " << y;
            }
    };
    roundTrips("framed");
    const juce::Point<float> centre = screen->dotToScreen(128.0, 92.0);
    EXPECT_NEAR(centre.x, 323.0f, 1e-3f);
    EXPECT_NEAR(centre.y, 248.0f, 1e-3f);
    const juce::Point<float> corner = screen->dotToScreen(0.0, 0.0);
    const auto pitch = static_cast<float>(screen->crt.geometry.dotPitch);
    EXPECT_GT(corner.x, 323.0f - 128.0f * pitch + 1.0f) << "the bulge pulls the corner in";
    EXPECT_GT(corner.y, 248.0f - 92.0f * pitch + 1.0f);
    const juce::Image shown = snapshot(*screen);

    // The window grows: until the editor rebuilds, the old picture is stretched over the larger
    // component and points are mapped through it.
    screen->setSize(779, 598);
    const juce::Point<float> stretched = screen->dotToScreen(0.0, 0.0);
    EXPECT_NEAR(stretched.x, corner.x * 779.0f / 646.0f, 1e-3f);
    EXPECT_NEAR(stretched.y, corner.y * 598.0f / 496.0f, 1e-3f);
    roundTrips("stretched");
    const juce::Image grown = snapshot(*screen);
    EXPECT_LT(meanDifference(grown.rescaled(646, 496, juce::Graphics::highResamplingQuality), shown), 3.0)
        << "the old picture, stretched";

    // The editor switches to the zoomed screen and rebuilds: the old picture and its mapping stay
    // on show until the first frame of the new one.
    owner.zoomed = true;
    screen->rebuildImages(1.0f);
    EXPECT_EQ(screen->dotToScreen(0.0, 0.0), stretched);
    roundTrips("rebuilt, not yet shown");
    EXPECT_TRUE(screentest::samePixels(snapshot(*screen), grown)) << "the old picture, never a blank one";
    screen->renderFrame(machineState());
    const juce::Point<float> flat = screen->dotToScreen(0.0, 0.0);
    EXPECT_NEAR(flat.x, 779.0f / 2.0f - 128.0f * static_cast<float>(screen->crt.geometry.dotPitch), 1e-3f);
    EXPECT_NEAR(flat.y, 598.0f / 2.0f - 92.0f * static_cast<float>(screen->crt.geometry.dotPitch), 1e-3f);
    roundTrips("zoomed");
}

TEST_F(MachineScreenFrames, LayersDrawOverTheChromeInOrderThroughThePhosphorPlotter)
{
    owner.pictures = screentest::machinePictures();
    screen->rebuildImages(1.0f);
    owner.shownLayers = { ScreenLayer::tutorial, ScreenLayer::demoOverlay, ScreenLayer::popupMenu, ScreenLayer::demoCursor };
    // Each layer writes dot (40, 100): tutorial 0.5, overlay a dimmer 0.3 (dropped), menu 0.2 in
    // mode 1 (overwrites), cursor 0.25; and dots off the raster, which are dropped.
    owner.layerBody = [](ScreenLayer layer, vantle::ScreenRaster&, const vantle::DotPlotter& plot) {
        const float level[] { 0.5f, 0.3f, 0.2f, 0.25f };
        plot(40, 100, level[static_cast<int>(layer)], layer == ScreenLayer::popupMenu ? 1 : 0);
        plot(256, 100, 1.0f, 1);
        plot(40, -1, 1.0f, 1);
    };
    vantle::ScreenState s = machineState();
    s.schemeIndex = 14; // counts as Amber
    screen->renderFrame(s);
    const std::vector<ScreenLayer> all { ScreenLayer::tutorial, ScreenLayer::demoOverlay, ScreenLayer::popupMenu,
                                         ScreenLayer::demoCursor };
    EXPECT_EQ(owner.drawnLayers, all);
    EXPECT_EQ(screen->raster.levelAt(40, 100), 0.25f);
    const vantle::ScreenScheme& amber = vantle::screenScheme(0);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(screen->raster.colours[3 * (100 * 256 + 40) + static_cast<std::size_t>(c)], amber.phosphor[c]);

    // With a page open the tutorial is not drawn; a layer the owner does not show is not either.
    owner.drawnLayers.clear();
    owner.pageId = 2;
    owner.shownLayers.erase(ScreenLayer::popupMenu);
    screen->renderFrame(s);
    EXPECT_EQ(owner.drawnLayers, (std::vector<ScreenLayer> { ScreenLayer::demoOverlay, ScreenLayer::demoCursor }));
}

TEST_F(MachineScreenFrames, FlashShowsForOnePointTwoSecondsAndANewerOneReplacesIt)
{
    screen->secondsClock = screentest::fakeClock;
    screentest::fakeSeconds = 100.0;
    screen->flashMessage("COULD NOT LOAD");
    EXPECT_EQ(screen->flashText, "COULD NOT LOAD");
    EXPECT_DOUBLE_EQ(screen->flashUntil, 101.2);
    screentest::fakeSeconds = 100.7;
    screen->flashMessage("4 TARGETS MAX");
    EXPECT_EQ(screen->flashText, "4 TARGETS MAX");
    EXPECT_DOUBLE_EQ(screen->flashUntil, 101.9);
}

TEST_F(MachineScreenFrames, MissingOrWronglySizedPicturesRenderPlain)
{
    const vantle::ScreenPictures good = screentest::machinePictures();
    struct Case { const char* name; vantle::ScreenPictures pictures; bool plain, glass; };
    const Case cases[] {
        { "all three", good, false, true },
        { "no glass", { good.caseOn, {}, good.mask }, false, false },
        { "small glass", { good.caseOn, screentest::flatPicture(645, 495, juce::Colours::grey), good.mask }, false, false },
        { "no case", { {}, good.glass, good.mask }, true, false },
        { "the 1x case", { screentest::flatPicture(900, 600, juce::Colours::grey), good.glass, good.mask }, true, false },
        { "no mask", { good.caseOn, good.glass, {} }, true, false },
        { "a mask of the case's size", { good.caseOn, good.glass, good.caseOn }, true, false },
        { "none", {}, true, false },
    };
    for (const Case& c : cases)
    {
        owner.pictures = c.pictures;
        screen->rebuildImages(1.0f);
        EXPECT_EQ(screen->crt.plain, c.plain) << c.name;
        EXPECT_EQ(!screen->crt.picture2.empty(), c.glass) << c.name;
        EXPECT_EQ(screen->crt.mask.empty(), c.plain) << c.name;
        EXPECT_NEAR(screen->crt.geometry.dotPitch, 646 * 2.4 / 645, 1e-9) << c.name << ": the framed geometry";
        EXPECT_EQ(screen->crt.geometry.curvature, 0.06) << c.name;
        EXPECT_GT(screen->renderFrame(machineState()), 0.0) << c.name;
        EXPECT_FALSE(allBlack(screen->frontImage)) << c.name;
    }
}

TEST_F(MachineScreenFrames, FramesAllocateNothingAfterTheFirst)
{
    owner.pictures = screentest::machinePictures();
    screen->rebuildImages(1.0f);
    owner.shownLayers = { ScreenLayer::tutorial, ScreenLayer::demoOverlay, ScreenLayer::popupMenu, ScreenLayer::demoCursor };
    owner.layerBody = [](ScreenLayer layer, vantle::ScreenRaster&, const vantle::DotPlotter& plot) {
        plot(20 + static_cast<int>(layer), 100, 0.8f, 0);
    };
    vantle::ScreenState a = machineState();
    vantle::ScreenState b = machineState();
    b.statusText = "A STATUS LINE OF MORE THAN THIRTY-ONE CHARACTERS";
    b.page.isOpen = true;
    b.page.title = "TYPE SELECT";
    b.page.rows.assign(20, "A ROW OF TEXT");
    b.page.selectedRow = 3;
    screen->renderFrame(a);
    screen->renderFrame(b);
    owner.drawnLayers.reserve(64); // the double's own record

    testsupport::AllocationScope scope;
    for (int frame = 0; frame < 6; ++frame)
        screen->renderFrame(frame % 3 == 2 ? a : b); // changed, unchanged and changed again
    EXPECT_EQ(scope.count(), 0);
}

TEST_F(MachineScreenFrames, SnapshotShowsTheChromeInAmber)
{
    owner.pictures = screentest::machinePictures();
    screen->rebuildImages(1.0f);
    vantle::ScreenState s = machineState();
    s.statusText = "DROP A TARGET ON THE FIELD";
    screen->renderFrame(s);
    const juce::Image amber = snapshot(*screen);

    // The header rule (row 18, level 0.4) and the type box's top (row 3, 0.6) shine in the
    // phosphor's hue, far above the dark field beside them.
    const auto at = [&](const juce::Image& image, double x, double y) {
        const juce::Point<float> p = screen->dotToScreen(x + 0.5, y + 0.5); // the dot's centre
        return image.getPixelAt(juce::roundToInt(p.x), juce::roundToInt(p.y));
    };
    for (const auto& dot : { juce::Point<double>(60.0, 18.0), juce::Point<double>(200.0, 3.0), juce::Point<double>(128.0, 18.0) })
    {
        const juce::Colour lit = at(amber, dot.x, dot.y);
        const juce::Colour dark = at(amber, dot.x, 60.0);
        EXPECT_GT(lit.getRed(), 150) << dot.toString();
        EXPECT_GT(lit.getRed(), lit.getGreen()) << dot.toString();
        EXPECT_GT(lit.getGreen(), lit.getBlue() + 40) << dot.toString();
        EXPECT_GT(lit.getBrightness(), dark.getBrightness() + 0.3f) << dot.toString();
    }

    // The same frame in Teal: the hue follows the scheme.
    s.schemeIndex = 2;
    screen->renderFrame(s);
    const juce::Colour teal = at(snapshot(*screen), 60.0, 18.0);
    EXPECT_GT(teal.getGreen(), teal.getRed() + 40);
}
