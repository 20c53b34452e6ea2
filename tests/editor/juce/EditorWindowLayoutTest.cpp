// The editor's layout offscreen: the screen's bounds at its opening size and when zoomed, the
// rebuilds a resize asks for without a window (at once), sizes a host forces, and a snapshot of
// the opened editor after one frame: the lit screen in the Amber phosphor at its laid-out bounds
// inside the case, compared with a reference picture.
#include "support/EditorRig.h"

#include <gtest/gtest.h>

#include <cstdlib>

using editortest::EditorRig;

namespace {

// Compares picture with the reference PNG of that name within tolerance per channel (and at
// most 0.1 % of pixels beyond it). On a failure writes the actual picture and a difference image
// beside the test output. CINDER_RECORD_REFERENCES=1 re-records the reference instead:
//   CINDER_RECORD_REFERENCES=1 build/plugin_tests --gtest_filter='EditorSnapshot.*'
void expectMatchesReference(const juce::Image& picture, const juce::String& name, int tolerance = 8)
{
    const juce::File reference = juce::File(CINDER_TESTS_DIR).getChildFile("editor/juce/references/" + name + ".png");
    if (std::getenv("CINDER_RECORD_REFERENCES") != nullptr)
    {
        reference.deleteFile();
        juce::FileOutputStream out(reference);
        ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(picture, out));
        return;
    }
    const juce::Image expected = juce::ImageFileFormat::loadFrom(reference);
    ASSERT_TRUE(expected.isValid()) << "no reference " << reference.getFullPathName();
    ASSERT_EQ(expected.getBounds(), picture.getBounds());
    juce::Image difference(juce::Image::RGB, picture.getWidth(), picture.getHeight(), true);
    int beyond = 0;
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
        {
            const juce::Colour a = picture.getPixelAt(x, y), b = expected.getPixelAt(x, y);
            const int d = std::max({ std::abs(a.getRed() - b.getRed()), std::abs(a.getGreen() - b.getGreen()),
                                     std::abs(a.getBlue() - b.getBlue()) });
            difference.setPixelAt(x, y, juce::Colour::greyLevel(std::min(1.0f, d / 32.0f)));
            beyond += d > tolerance ? 1 : 0;
        }
    if (beyond * 1000 > picture.getWidth() * picture.getHeight())
    {
        const juce::File out = juce::File::getCurrentWorkingDirectory().getChildFile("picture-failures");
        out.createDirectory();
        for (auto [suffix, image] : { std::pair { ".actual.png", &picture }, { ".difference.png", &difference } })
        {
            juce::FileOutputStream stream(out.getChildFile(name + suffix));
            juce::PNGImageFormat().writeImageToStream(*image, stream);
        }
        ADD_FAILURE() << name << ": " << beyond << " pixels differ by more than " << tolerance
                      << "; pictures in " << out.getFullPathName();
    }
}

} // namespace

TEST(EditorLayoutOffscreen, ScreenBoundsZoomAndImmediateRebuilds)
{
    EditorRig rig;
    vantle::MachineEditor& e = rig.editor();
    ASSERT_EQ(e.getWidth(), 1050);
    // k = 1050 / 870: (45.26, 51.29, 778.45, 597.41) enlarged to whole pixels.
    EXPECT_EQ(e.screen.getBounds(), juce::Rectangle<int>(45, 51, 779, 598));
    EXPECT_TRUE(e.screen.imagesReady);
    EXPECT_FLOAT_EQ(e.screen.renderScale, 1.0f);

    // Without a window every resize rebuilds at once and nothing is deferred.
    const int rebuilds = e.screenRebuilds;
    e.setSize(1200, 800);
    e.setSize(1210, 807);
    EXPECT_EQ(e.screenRebuilds, rebuilds + 2);
    EXPECT_FALSE(e.deferredScreenRebuild);

    e.setZoom(true);
    EXPECT_EQ(e.screen.getBounds(), e.getLocalBounds());
    EXPECT_TRUE(e.screen.imagesZoomed);
    EXPECT_EQ(e.screenRebuilds, rebuilds + 3);
    e.setZoom(true); // no change: nothing laid out
    EXPECT_EQ(e.screenRebuilds, rebuilds + 3);
    e.setZoom(false);
    EXPECT_FALSE(e.screen.imagesZoomed);
    EXPECT_EQ(e.screen.getBounds(), juce::Rectangle<int>(52, 59, 898, 689));
}

TEST(EditorLayoutOffscreen, SizesAHostForcesAreLaidOutAtWidthOver870)
{
    EditorRig rig;
    vantle::MachineEditor& e = rig.editor();
    struct Case
    {
        int w, h;
    };
    for (const Case c : { Case { 0, 0 }, Case { 300, 100 }, Case { 1000, 300 }, Case { 3000, 3000 }, Case { 1, 1 } })
    {
        e.setSize(c.w, c.h);
        rig.tick();
        const vantle::PixelRect expected = vantle::screenBounds(c.w, c.h, false);
        EXPECT_EQ(e.screen.getBounds(), juce::Rectangle<int>(expected.x, expected.y, expected.w, expected.h)) << c.w << "×" << c.h;
        if (c.w > 0 && c.h > 0)
        {
            EXPECT_TRUE(rig.snapshot().isValid());
        }
    }
}

TEST(EditorSnapshot, OpenedEditorShowsTheLitAmberScreenInTheCase)
{
    EditorRig rig;
    rig.tick();
    const juce::Image shot = rig.snapshot();
    ASSERT_EQ(shot.getWidth(), 1050);
    ASSERT_EQ(shot.getHeight(), 700);
    const juce::Rectangle<int> screen = rig.editor().screen.getBounds();

    // The screen shows lit dots in an orange-amber hue; the case around it is grey metal.
    const juce::Rectangle<int> inner = screen.reduced(screen.getWidth() / 10, screen.getHeight() / 10);
    EXPECT_GT(editortest::litPixels(shot, screen, 90), 2000);
    int amber = 0, other = 0;
    for (int y = screen.getY(); y < screen.getBottom(); y += 2)
    {
        for (int x = screen.getX(); x < screen.getRight(); x += 2)
        {
            const juce::Colour c = shot.getPixelAt(x, y);
            if (c.getRed() < 90)
                continue;
            if (c.getRed() > c.getGreen() && c.getGreen() > c.getBlue() + 20)
                ++amber;
            else
                ++other;
        }
    }
    EXPECT_GT(amber, 20 * std::max(other, 1));
    const juce::Colour caseColour = editortest::meanColour(shot, { 920, 150, 60, 60 });
    EXPECT_LT(std::abs(caseColour.getRed() - caseColour.getBlue()), 16) << "grey case beside the screen";
    EXPECT_GT(caseColour.getBrightness(), 0.1f);
    EXPECT_NE(editortest::meanColour(shot, inner), editortest::meanColour(shot, { 0, 0, 20, 20 }));

    // Power off: the case darkens, and a new frame dims the screen.
    rig.setBypassed(true);
    rig.tick();
    const juce::Image off = rig.snapshot();
    EXPECT_LT(editortest::meanColour(off, { 920, 150, 60, 60 }).getBrightness(), caseColour.getBrightness() * 0.8f);

    expectMatchesReference(shot.rescaled(525, 350, juce::Graphics::highResamplingQuality), "editor_1050x700_amber");
}
