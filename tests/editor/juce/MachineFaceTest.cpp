// The machine face painted by the real editor offscreen: the background crop and when it is
// rebuilt (size, power, display scale), black while zoomed, the values of the tree in use (the
// demo's while it plays), a drive change that touches only the drive wheel, the slider's knob
// and its clip, the follow button's sprites and burst over time, and the power button's pressed
// look, built only when needed and from the case of the power state.
#include "support/EditorRig.h"

#include "editor/juce/MachineFace.h"

#include <gtest/gtest.h>

using editortest::EditorRig;
using editortest::TestClock;

namespace {

// The editor's own painting (not its children) at a display scale.
juce::Image paintEditor(vantle::MachineEditor& e, float scale = 1.0f)
{
    juce::Image image(juce::Image::ARGB, std::max(1, juce::roundToInt(e.getWidth() * scale)), std::max(1, juce::roundToInt(e.getHeight() * scale)), true);
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(scale));
    e.paint(g);
    return image;
}

// The smallest rectangle holding every pixel where a and b differ (empty when none does).
juce::Rectangle<int> changedArea(const juce::Image& a, const juce::Image& b, int* count = nullptr)
{
    int x0 = a.getWidth(), y0 = a.getHeight(), x1 = -1, y1 = -1, n = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
            {
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
                ++n;
            }
    if (count != nullptr)
        *count = n;
    return x1 < 0 ? juce::Rectangle<int>() : juce::Rectangle<int>(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

// A face rectangle in editor pixels, widened to whole pixels plus margin.
juce::Rectangle<int> facePixels(const vantle::MachineEditor& e, float x, float y, float w, float h, int margin = 1)
{
    return e.faceRectToComponent(x, y, w, h).getSmallestIntegerContainer().expanded(margin);
}

// An RGB picture whose every pixel differs from its neighbours.
juce::Image gradientPicture(int w, int h)
{
    juce::Image picture(juce::Image::RGB, w, h, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            picture.setPixelAt(x, y, juce::Colour(static_cast<juce::uint8>(x % 256), static_cast<juce::uint8>(y % 256), static_cast<juce::uint8>((x / 7 + y / 5) % 256)));
    return picture;
}

void setPlain(juce::AudioProcessorValueTreeState& tree, const char* id, float value)
{
    juce::RangedAudioParameter* p = tree.getParameter(id);
    ASSERT_NE(p, nullptr) << id;
    p->setValueNotifyingHost(p->convertTo0to1(value));
}

} // namespace

TEST(FaceBackground, CropOfTheCaseAtItsSizeRebuiltForPowerAndDisplayScale)
{
    EditorRig rig;
    vantle::MachineEditor& e = rig.editor();

    // A whole case at two pixels per face unit: the crop at (30, 20) is the background itself.
    const juce::Image big = gradientPicture(1800, 1200);
    e.caseOn2x = big;
    e.setSize(1740, 1160);
    juce::Image background = e.faceBackground(true, 1.0f);
    ASSERT_EQ(background.getWidth(), 1740);
    ASSERT_EQ(background.getHeight(), 1160);
    for (auto [x, y] : { std::pair { 0, 0 }, { 1739, 1159 }, { 700, 333 } })
        EXPECT_EQ(background.getPixelAt(x, y), big.getPixelAt(30 + x, 20 + y)) << x << "," << y;

    // A smaller picture: min(width, 1770) − 30 by min(height, 1180) − 20.
    const juce::Image small = gradientPicture(1000, 687);
    e.caseOn2x = small;
    e.faceBackgroundWidth = -1;
    e.setSize(970, 667);
    background = e.faceBackground(true, 1.0f);
    ASSERT_EQ(background.getBounds(), juce::Rectangle<int>(0, 0, 970, 667));
    EXPECT_EQ(background.getPixelAt(969, 666), small.getPixelAt(999, 686));

    // Under 31 × 21 there is nothing to crop; painting goes on, also at no size at all.
    e.caseOn2x = gradientPicture(30, 21);
    e.faceBackgroundWidth = -1;
    EXPECT_FALSE(e.faceBackground(true, 1.0f).isValid());
    EXPECT_TRUE(paintEditor(e).isValid());
    e.setSize(0, 0);
    EXPECT_FALSE(e.faceBackground(true, 1.0f).isValid());
    EXPECT_TRUE(paintEditor(e).isValid());

    // The real case: a power change at an unchanged size rebuilds it from the other picture.
    rig.open();
    vantle::MachineEditor& real = rig.editor();
    ASSERT_EQ(real.getWidth(), 1050);
    paintEditor(real);
    const int builds = real.faceBackgroundBuilds;
    EXPECT_EQ(real.faceBackgroundImage.getWidth(), 1050);
    paintEditor(real);
    EXPECT_EQ(real.faceBackgroundBuilds, builds) << "cached";
    const juce::Colour on = editortest::meanColour(real.faceBackgroundImage, { 900, 100, 60, 60 });
    rig.setBypassed(true);
    paintEditor(real);
    EXPECT_EQ(real.faceBackgroundBuilds, builds + 1);
    EXPECT_FALSE(real.faceBackgroundPowerOn);
    EXPECT_NE(editortest::meanColour(real.faceBackgroundImage, { 900, 100, 60, 60 }), on);
    rig.setBypassed(false);

    // Display scales: 1.25 rebuilds the screen's pictures and the background; 2.0 to 2.5 neither
    // (the screen stops at 1.5, the background at 2).
    struct Step
    {
        float scale;
        bool rebuilds;
        float screenScale;
        int width;
    };
    paintEditor(real);
    for (const Step s : { Step { 1.25f, true, 1.25f, 1313 }, { 1.25f, false, 1.25f, 1313 }, { 2.0f, true, 1.5f, 2100 }, { 2.5f, false, 1.5f, 2100 } })
    {
        const int screens = real.screenRebuilds, backgrounds = real.faceBackgroundBuilds;
        paintEditor(real, s.scale);
        EXPECT_EQ(real.screenRebuilds, screens + (s.rebuilds ? 1 : 0)) << s.scale;
        EXPECT_EQ(real.faceBackgroundBuilds, backgrounds + (s.rebuilds ? 1 : 0)) << s.scale;
        EXPECT_FLOAT_EQ(real.screen.renderScale, s.screenScale);
        EXPECT_EQ(real.faceBackgroundWidth, s.width);
    }
}

TEST(FacePaint, BlackWhileZoomedAndTheDemosValuesWhileItPlays)
{
    EditorRig rig;
    vantle::MachineEditor& e = rig.editor();
    e.setZoom(true);
    const juce::Image zoomed = paintEditor(e);
    EXPECT_EQ(editortest::litPixels(zoomed, zoomed.getBounds(), 0), 0);
    EXPECT_EQ(zoomed.getPixelAt(500, 300).getAlpha(), 255);
    e.setZoom(false);

    ASSERT_EQ(rig.processor->startDemo(), 0);
    juce::AudioProcessorValueTreeState& user = rig.processor->parameters;
    juce::AudioProcessorValueTreeState& demo = rig.machine.getValueTreeState();
    ASSERT_NE(&demo, &user);
    setPlain(demo, "drive", -30.0f);
    setPlain(demo, "mix", 0.0f);
    const juce::Image before = paintEditor(e);
    setPlain(user, "drive", 48.0f);
    setPlain(user, "mix", 100.0f);
    setPlain(user, "character", 2.0f);
    EXPECT_TRUE(changedArea(before, paintEditor(e)).isEmpty()) << "the user's own tree is not shown";
    setPlain(demo, "drive", 48.0f);
    EXPECT_FALSE(changedArea(before, paintEditor(e)).isEmpty());
    rig.processor->stopDemo();
}

TEST(FaceWheelsPainted, ADriveChangeTurnsOnlyTheDriveWheel)
{
    EditorRig rig;
    rig.tick();
    vantle::MachineEditor& e = rig.editor();
    const auto setDrive = [&](float dB) {
        juce::RangedAudioParameter* p = e.findHostParameter("drive");
        p->beginChangeGesture();
        e.setMainWheelValue(dB);
        p->endChangeGesture();
    };
    setDrive(-30.0f);
    EXPECT_FLOAT_EQ(e.parameterValue("drive"), -30.0f);
    const juce::Image low = rig.snapshot();
    setDrive(5.0f);
    const juce::Image mid = rig.snapshot();
    setDrive(100.0f);
    EXPECT_FLOAT_EQ(e.parameterValue("drive"), 48.0f) << "snapped into the range";
    const juce::Image high = rig.snapshot();
    int changed = 0;
    const juce::Rectangle<int> area = changedArea(low, mid, &changed);
    EXPECT_GT(changed, 300);
    // The drive wheel's strip and its marker's travel, and nothing else: the screen and the rest
    // of the face stay as they were.
    EXPECT_TRUE(facePixels(e, 805, 350, 25, 60).contains(area)) << area.toString();
    EXPECT_FALSE(area.intersects(e.screen.getBounds()));
    // The whole range turns the wheel by 72 ridges exactly: the ends differ only in the marker.
    EXPECT_TRUE(facePixels(e, 807, 351, 21, 59).contains(changedArea(low, high)));

    // The marker: at the bottom of the slot for −30 dB (face y 407), the top for 48 dB (353).
    const auto markerRow = [&](const juce::Image& shot) {
        const juce::Rectangle<float> column = e.faceRectToComponent(817.5f, 350.0f, 1.0f, 60.0f);
        int best = -1;
        float brightest = -1.0f;
        for (int y = static_cast<int>(column.getY()); y < static_cast<int>(column.getBottom()); ++y)
        {
            const float b = shot.getPixelAt(static_cast<int>(column.getX()), y).getBrightness();
            if (b > brightest)
                brightest = b, best = y;
        }
        return best / (e.getWidth() / 870.0) + 10.0;
    };
    EXPECT_NEAR(markerRow(low), 407.0, 1.5);
    EXPECT_NEAR(markerRow(high), 353.0, 1.5);
}

TEST(FaceSliderPainted, KnobMovesByThirtyUnitsAndNeverPaintsPastTheSlot)
{
    EditorRig rig;
    vantle::MachineEditor& e = rig.editor();
    e.characterPresent = false;
    const juce::Image bare = paintEditor(e);
    e.characterPresent = true;
    const double k = e.getWidth() / 870.0;
    const int clipRight = juce::roundToInt(-15.0 * k) + juce::roundToInt(866.5 * k);
    std::vector<juce::Rectangle<int>> knobs;
    for (int index : { 0, 1, 2 })
    {
        e.setParameterValue("character", static_cast<float>(index));
        const juce::Rectangle<int> knob = changedArea(bare, paintEditor(e));
        ASSERT_FALSE(knob.isEmpty()) << index;
        EXPECT_LE(knob.getRight(), clipRight) << index;
        EXPECT_TRUE(facePixels(e, 769 + 30.0f * index, 193, 80, 84).contains(knob)) << knob.toString();
        knobs.push_back(knob);
    }
    EXPECT_NEAR(knobs[1].getX() - knobs[0].getX(), 30 * k, 1.5);
    EXPECT_NEAR(knobs[2].getX() - knobs[1].getX(), 30 * k, 1.5);
}

TEST(FaceFollowButtonPainted, SpritesAndBurstOverTime)
{
    EditorRig rig;
    vantle::MachineEditor& e = rig.editor();
    const auto press = [&](bool on) {
        e.setParameterValue("follow", on ? 1.0f : 0.0f);
        e.followEvent = { e.nowSeconds(), on, 0 };
    };
    EXPECT_EQ(e.faceButtonSprite(), 0) << "follow off, no recent press: nothing over the case";

    press(true);
    struct Step
    {
        double ms;
        int sprite;
        float burst;
    };
    double at = 0.0;
    for (const Step s : { Step { 10, 41, 0.0f }, { 30, 49, 0.0f }, { 60, 57, 1.6f }, { 130, 1, 1.6f * (1.0f - 42.0f / 260.0f) }, { 218, 1, 0.8f }, { 348, 1, 0.0f } })
    {
        TestClock::advance((s.ms - at) / 1000.0);
        at = s.ms;
        EXPECT_EQ(e.faceButtonSprite(), s.sprite) << s.ms;
        EXPECT_NEAR(e.burstLevel(e.followEvent, e.nowSeconds()), s.burst, 1e-3) << s.ms;
    }

    press(false);
    at = 0.0;
    for (const Step s : { Step { 10, 40, 0 }, { 40, 48, 0 }, { 60, 56, 0 }, { 90, 48, 0 }, { 100, 40, 0 }, { 130, 0, 0 } })
    {
        TestClock::advance((s.ms - at) / 1000.0);
        at = s.ms;
        EXPECT_EQ(e.faceButtonSprite(), s.sprite) << s.ms;
        EXPECT_EQ(e.burstLevel(e.followEvent, e.nowSeconds()), 0.0f);
    }

    // Power off: the steady off sprites only, no animation.
    rig.setBypassed(true);
    press(true);
    TestClock::advance(0.03);
    EXPECT_EQ(e.faceButtonSprite(), 9);
    press(false);
    TestClock::advance(0.03);
    EXPECT_EQ(e.faceButtonSprite(), 8);
    rig.setBypassed(false);

    // An eq press newer than the follow press looks up the eq frames (none here): steady sprite.
    press(true);
    TestClock::advance(0.01);
    e.eqEvent = { e.nowSeconds(), true, 1 };
    TestClock::advance(0.02);
    EXPECT_EQ(e.faceButtonSprite(), 1);

    // The burst lights the button's area while it lasts; without it the area shows the sprite.
    press(true);
    TestClock::advance(0.2);
    const juce::Image lit = paintEditor(e);
    TestClock::advance(0.3);
    const juce::Image after = paintEditor(e);
    const juce::Rectangle<int> burst = facePixels(e, 778, 260, 80, 80, 0);
    EXPECT_GT(editortest::meanColour(lit, burst).getBrightness(), editortest::meanColour(after, burst).getBrightness() + 0.01f);
    EXPECT_TRUE(facePixels(e, 778, 260, 80, 80).contains(changedArea(lit, after)));
}

TEST(FaceFollowButtonPainted, OverlayAddsTheLightToTheCasePixels)
{
    EditorRig rig;
    vantle::MachineEditor& e = rig.editor();
    const vantle::FaceSprite& burst = e.faceLayout->sprites[68];
    const juce::Image* light = e.getImage(burst.image);
    ASSERT_NE(light, nullptr);
    const juce::Image casePicture = gradientPicture(1800, 1200);
    for (float level : { 1.6f, 0.5f })
    {
        const juce::Image composite = e.composeFaceOverlay(casePicture, nullptr, burst, level);
        ASSERT_EQ(composite.getBounds(), light->getBounds());
        int litCount = 0;
        for (int y = 0; y < composite.getHeight(); ++y)
            for (int x = 0; x < composite.getWidth(); ++x)
            {
                const juce::Colour o = light->getPixelAt(x, y), c = casePicture.getPixelAt(1556 + x, 520 + y), got = composite.getPixelAt(x, y);
                const double a = o.getAlpha() / 255.0 * level;
                const juce::uint8 r = a > 0 ? vantle::litChannel(c.getRed(), o.getRed(), a) : c.getRed();
                const juce::uint8 b = a > 0 ? vantle::litChannel(c.getBlue(), o.getBlue(), a) : c.getBlue();
                ASSERT_NEAR(got.getRed(), r, 1) << x << "," << y << " at " << level;
                ASSERT_NEAR(got.getBlue(), b, 1) << x << "," << y;
                ASSERT_EQ(got.getAlpha(), 255);
                litCount += a > 0 ? 1 : 0;
            }
        EXPECT_GT(litCount, 1000);
    }
    // A missing picture draws nothing.
    const vantle::FaceSprite none { "no_such_sprite_png", 778, 260, 80, 80 };
    EXPECT_FALSE(e.composeFaceOverlay(casePicture, nullptr, none, 1.6f).isValid());
}

TEST(FacePowerButtonPainted, PressedLookWhilePoweredOrHeldBuiltOnlyWhenNeeded)
{
    EditorRig rig;
    vantle::MachineEditor& e = rig.editor();
    const juce::Rectangle<int> button = facePixels(e, 793, 45, 74, 84, 0);

    rig.setBypassed(true);
    const juce::Image off = paintEditor(e);
    EXPECT_EQ(e.powerImageBuilds, 0) << "power off, not held: nothing built";
    EXPECT_FALSE(e.powerDownImage.isValid());

    e.powerHeld = true;
    const juce::Image held = paintEditor(e);
    EXPECT_EQ(e.powerImageBuilds, 2);
    EXPECT_FALSE(e.powerDownPowerOn);
    EXPECT_FALSE(e.powerShadowPowerOn);
    EXPECT_TRUE(changedArea(off, held).intersects(button));
    EXPECT_TRUE(button.expanded(2).contains(changedArea(off, held)));
    // Built from the off picture: the same pixels as building them from it again.
    const juce::Image fresh = e.buildPowerButtonDown(false);
    EXPECT_TRUE(changedArea(fresh, e.powerDownImage).isEmpty());
    // The top of the pressed button sits darker than the raised one.
    const juce::Rectangle<int> top = facePixels(e, 808, 70, 20, 20, 0);
    EXPECT_LT(editortest::meanColour(held, top).getBrightness(), editortest::meanColour(off, top).getBrightness());

    e.powerHeld = false;
    EXPECT_TRUE(changedArea(off, paintEditor(e)).isEmpty()) << "released: the raised button again";
    EXPECT_EQ(e.powerImageBuilds, 2);

    // Power on: rebuilt once from the on picture, drawn over the on background, then cached.
    rig.setBypassed(false);
    const juce::Image on = paintEditor(e);
    EXPECT_EQ(e.powerImageBuilds, 4);
    EXPECT_TRUE(e.powerDownPowerOn);
    paintEditor(e);
    EXPECT_EQ(e.powerImageBuilds, 4);
    juce::Image bare(juce::Image::ARGB, e.getWidth(), e.getHeight(), true);
    {
        juce::Graphics g(bare);
        g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
        g.drawImage(e.faceBackground(true, 1.0f), e.getLocalBounds().toFloat());
    }
    EXPECT_FALSE(changedArea(juce::Image(on).getClippedImage(button), bare.getClippedImage(button)).isEmpty());
}

TEST(FaceFollowButtonPainted, APressAnimatesItsAreaUntilTheTimerStops)
{
    EditorRig rig;
    vantle::MachineEditor& e = rig.editor();
    std::vector<juce::Rectangle<int>> repaints;
    e.repaintHook = [&](juce::Rectangle<int> r) { repaints.push_back(r); };
    const juce::Rectangle<int> burst = facePixels(e, 778, 260, 80, 80, 0);
    const juce::Image before = paintEditor(e);

    // The follow switch turned on as its button does: the event stamped, the face timer started.
    e.setParameterValue("follow", 1.0f);
    e.followEvent = { e.nowSeconds(), true, 0 };
    e.animTimer.startTimer(16);
    double ms = 0.0;
    int frames = 0, lit = 0;
    juce::Image last;
    while (e.animTimer.isTimerRunning() && ms < 1000.0)
    {
        TestClock::advance(0.016);
        ms += 16.0;
        e.animTimer.timerCallback();
        const juce::Image shot = paintEditor(e);
        EXPECT_TRUE(e.faceAnimationArea().contains(changedArea(before, shot))) << ms;
        if (last.isValid() && !changedArea(last, shot).isEmpty())
            ++frames;
        lit += editortest::meanColour(shot, burst).getBrightness() > editortest::meanColour(before, burst).getBrightness() + 0.05f ? 1 : 0;
        last = shot;
    }
    EXPECT_FALSE(e.animTimer.isTimerRunning());
    EXPECT_NEAR(ms, 480.0, 16.0) << "468 ms of press frames and burst";
    EXPECT_GT(frames, 10) << "the press frames and the fading burst";
    EXPECT_GT(lit, 5);
    ASSERT_FALSE(repaints.empty());
    for (const juce::Rectangle<int>& r : repaints)
        EXPECT_TRUE(r.contains(burst.reduced(1))) << r.toString();
    EXPECT_EQ(e.faceButtonSprite(), 1) << "held down, follow on";
}
