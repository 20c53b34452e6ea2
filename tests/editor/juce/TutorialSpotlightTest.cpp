// The tour's spotlight on a face of known colours: the dim picture (the face at 148 of black with
// the screen's warm glow), its rebuild key, the corner pieces outside the screen's rounded corners,
// and a face anchor lit live with soft inner edges and warm rings, measured on the painted pixels.
#include "editor/juce/TutorialSpotlight.h"

#include "support/TourRig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using vantle::AnchorRect;

constexpr int kW = 1050, kH = 700;
const juce::Colour kGrey(0xff808080);
const juce::Colour kControl(0xff40c0ff);

// A grey face whose controls paint one blue square (face 795..840 × 262..322, the follow button).
struct Face
{
    vantle::SpotlightFace face;
    int faceCalls = 0;

    Face()
    {
        face.width = kW;
        face.height = kH;
        face.background = juce::Image(juce::Image::RGB, kW, kH, true);
        juce::Graphics(face.background).fillAll(kGrey);
        face.screenBounds = { 120, 100, 600, 460 };
        face.paintFace = [this](juce::Graphics& g) {
            ++faceCalls;
            const float k = kW / 870.0f;
            g.setColour(kControl);
            g.fillRect((795 - 15) * k, (262 - 10) * k, 45 * k, 60 * k);
        };
    }
};

juce::Image paint(vantle::SpotlightImages& images, const Face& f, const std::vector<AnchorRect>& anchors)
{
    juce::Image out(juce::Image::RGB, kW, kH, true);
    juce::Graphics g(out);
    vantle::paintTutorialSpotlight(g, images, f.face, anchors);
    return out;
}

// 148 of black over c.
int dimmed(int c)
{
    return static_cast<int>(std::lround(c * (255 - 148) / 255.0));
}

TEST(TutorialSpotlight, TheFaceIsDimmedWithAWarmGlowAroundTheScreenAndNothingLitWithoutFaceAnchors)
{
    Face f;
    vantle::SpotlightImages images;
    const juce::Image out = paint(images, f, { { 0, false, 10, 10, 20, 20, -1 } }); // a screen anchor only
    EXPECT_EQ(images.builds, 1);
    EXPECT_EQ(f.faceCalls, 1); // the live face is not painted without a face anchor
    EXPECT_TRUE(images.dim.getFormat() == juce::Image::RGB);
    EXPECT_NEAR(out.getPixelAt(30, 650).getRed(), dimmed(0x80), 1);
    // The controls are dimmed too.
    const float k = kW / 870.0f;
    const juce::Colour control = out.getPixelAt(static_cast<int>((817 - 15) * k), static_cast<int>((292 - 10) * k));
    EXPECT_NEAR(control.getBlue(), dimmed(0xff), 1);
    EXPECT_NEAR(control.getRed(), dimmed(0x40), 1);
    // The glow: warm (red over blue) on the innermost ring just outside the screen's top edge, and
    // fading outwards; nothing of it far from the screen.
    const juce::Colour ring1 = out.getPixelAt(420, static_cast<int>(std::lround(100 - 1.5 * k)));
    const juce::Colour ring5 = out.getPixelAt(420, static_cast<int>(std::lround(100 - 7.5 * k)));
    EXPECT_GT(ring1.getRed() - ring1.getBlue(), ring5.getRed() - ring5.getBlue());
    EXPECT_GE(ring5.getRed(), ring5.getBlue());
    const juce::Colour far = out.getPixelAt(420, 40);
    EXPECT_EQ(far.getRed(), far.getBlue());

    // The corner pieces: the screen's square at the picture's scale, its corners filled with the
    // dimmed face, the rest clear.
    ASSERT_TRUE(images.corner.isValid());
    EXPECT_EQ(images.corner.getWidth(), 600);
    EXPECT_EQ(images.corner.getHeight(), 460);
    EXPECT_EQ(images.corner.getPixelAt(1, 1).getAlpha(), 255);
    EXPECT_EQ(images.corner.getPixelAt(598, 458).getAlpha(), 255);
    EXPECT_EQ(images.corner.getPixelAt(300, 230).getAlpha(), 0);
    EXPECT_EQ(images.corner.getPixelAt(300, 2).getAlpha(), 0);
}

TEST(TutorialSpotlight, AFaceAnchorIsLitLiveWithSoftEdgesAndWarmRings)
{
    Face f;
    vantle::SpotlightImages images;
    const AnchorRect follow { 1, false, 795, 262, 45, 60, -1 };
    const float k = kW / 870.0f;
    const juce::Rectangle<float> lit = vantle::spotlightRect(follow, k);
    EXPECT_FLOAT_EQ(lit.getX(), (795 - 22) * k);
    EXPECT_FLOAT_EQ(lit.getY(), (262 - 17) * k);
    EXPECT_FLOAT_EQ(lit.getWidth(), 59 * k);
    EXPECT_FLOAT_EQ(lit.getHeight(), 74 * k);

    const juce::Image out = paint(images, f, { follow });
    EXPECT_EQ(f.faceCalls, 2); // the dim picture's and the lit anchor's
    // Inside: the live face at full brightness (the control itself and the grey margin around it).
    const juce::Point<int> middle = lit.getCentre().toInt();
    EXPECT_EQ(out.getPixelAt(middle.x, middle.y), kControl);
    const int marginX = static_cast<int>(lit.getX() + 6 * k);
    EXPECT_EQ(out.getPixelAt(marginX, middle.y), kGrey);
    // The inner edge: dimmed at the edge, clear 5 units in.
    const int edgeX = static_cast<int>(std::ceil(lit.getX()));
    EXPECT_LT(out.getPixelAt(edgeX, middle.y).getRed(), 0x80 - 40);
    EXPECT_GT(out.getPixelAt(edgeX, middle.y).getRed(), dimmed(0x80) - 2);
    // Outside: dimmed, with a warm ring just off the edge that fades outwards.
    const juce::Colour ring1 = out.getPixelAt(static_cast<int>(std::lround(lit.getX() - 1.6 * k)), middle.y);
    const juce::Colour ring4 = out.getPixelAt(static_cast<int>(std::lround(lit.getX() - 6.4 * k)), middle.y);
    EXPECT_GT(ring1.getRed() - ring1.getBlue(), ring4.getRed() - ring4.getBlue());
    EXPECT_GE(ring4.getRed(), ring4.getBlue());
    const juce::Colour outside = out.getPixelAt(static_cast<int>(lit.getX() - 15 * k), middle.y);
    EXPECT_NEAR(outside.getRed(), dimmed(0x80), 1);
    EXPECT_EQ(outside.getRed(), outside.getBlue());

    // Two overlapping anchors: both lit through their union.
    Face two;
    vantle::SpotlightImages twoImages;
    const AnchorRect knob { 1, false, 800, 300, 60, 60, -1 };
    const juce::Image both = paint(twoImages, two, { follow, knob });
    const juce::Rectangle<float> knobLit = vantle::spotlightRect(knob, k);
    EXPECT_EQ(both.getPixelAt(static_cast<int>(knobLit.getRight() - 8 * k), static_cast<int>(knobLit.getBottom() - 8 * k)), kGrey);
    EXPECT_EQ(both.getPixelAt(middle.x, static_cast<int>(lit.getY() + 8 * k)), kControl);
}

TEST(TutorialSpotlight, ThePicturesAreRebuiltOnlyForANewSizePowerStateOrBackground)
{
    Face f;
    vantle::SpotlightImages images;
    EXPECT_TRUE(images.update(f.face));
    EXPECT_TRUE(images.update(f.face));
    EXPECT_EQ(images.builds, 1);
    f.face.bypassed = true;
    EXPECT_TRUE(images.update(f.face));
    EXPECT_EQ(images.builds, 2);
    EXPECT_TRUE(images.keyBypassed);
    // A background at twice the pixels (a scaled display) makes a picture at its size.
    f.face.background = juce::Image(juce::Image::RGB, 2 * kW, 2 * kH, true);
    EXPECT_TRUE(images.update(f.face));
    EXPECT_EQ(images.builds, 3);
    EXPECT_EQ(images.dim.getWidth(), 2 * kW);
    EXPECT_EQ(images.corner.getWidth(), 1200);
    f.face.width = 900;
    f.face.height = 600;
    EXPECT_TRUE(images.update(f.face));
    EXPECT_EQ(images.builds, 4);

    // A zero-size editor or no background: no pictures, nothing painted.
    f.face.width = 0;
    EXPECT_FALSE(images.update(f.face));
    EXPECT_FALSE(images.dim.isValid());
    EXPECT_FALSE(images.corner.isValid());
    Face none;
    none.face.background = {};
    vantle::SpotlightImages noImages;
    const juce::Image out = paint(noImages, none, { { 1, false, 795, 262, 45, 60, -1 } });
    EXPECT_EQ(out.getPixelAt(500, 300), juce::Colour(0xff000000));
    EXPECT_EQ(none.faceCalls, 0);
}

} // namespace

namespace
{
// The real editor on a host without a demo script, with the tour open, painted offscreen.
struct SpotlitEditor : editortest::TourRig
{
    SpotlitEditor()
    {
        rig.editor().setSize(1050, 700);
        rig.tick();
    }
    juce::Image picture() { return rig.editor().createComponentSnapshot(rig.editor().getLocalBounds(), true, 1.0f); }
    /// The brightness of a region: the sum of its mean's channels.
    static int brightness(const juce::Image& p, juce::Rectangle<int> area)
    {
        const juce::Colour c = editortest::meanColour(p, area);
        return c.getRed() + c.getGreen() + c.getBlue();
    }
};

TEST(TutorialSpotlightOnTheEditor, TheFaceDimsAroundTheLitFollowButtonUntilAPageOpensAndPowerRebuilds)
{
    SpotlitEditor s;
    vantle::TutorialMode& tour = s.tour();
    ASSERT_TRUE(tour.active);
    const float k = 1050.0f / 870.0f;
    // The follow button's lit rectangle, 6 units in (inside the soft edges), and a patch of plain
    // case on the left, off the screen.
    const juce::Rectangle<int> follow = vantle::spotlightRect({ 1, false, 795, 262, 45, 60, -1 }, k).reduced(6 * k).toNearestInt();
    const juce::Rectangle<int> casePatch(8, 300, 40, 100);

    tour.close();
    const juce::Image plain = s.picture();
    const int followPlain = SpotlitEditor::brightness(plain, follow), casePlain = SpotlitEditor::brightness(plain, casePatch);
    ASSERT_GT(casePlain, 60);

    // Step 1 (the field): the whole face dimmed, the follow button too.
    tour.start();
    s.rig.tick();
    const juce::Image first = s.picture();
    EXPECT_NEAR(SpotlitEditor::brightness(first, casePatch), casePlain * 107 / 255, 6);
    EXPECT_NEAR(SpotlitEditor::brightness(first, follow), followPlain * 107 / 255, 6);
    EXPECT_EQ(tour.spotlight.builds, 1);
    EXPECT_EQ(tour.spotlight.keyWidth, 1050);

    // The FOLLOW step lights its button live; the rest stays dimmed, from the same pictures.
    tour.goToStep(4);
    s.rig.tick();
    const juce::Image lit = s.picture();
    EXPECT_NEAR(SpotlitEditor::brightness(lit, follow), followPlain, 6);
    EXPECT_NEAR(SpotlitEditor::brightness(lit, casePatch), casePlain * 107 / 255, 6);
    EXPECT_EQ(tour.spotlight.builds, 1);

    // The screen's square corners show the dimmed case, not the plain one.
    const juce::Rectangle<int> screen = s.rig.editor().screen.getBounds();
    const juce::Rectangle<int> corner(screen.getX(), screen.getY(), 3, 3);
    EXPECT_LT(SpotlitEditor::brightness(lit, corner), SpotlitEditor::brightness(plain, corner) * 0.7 + 3);

    // Switching the power rebuilds the dim picture at the next paint.
    s.rig.setBypassed(true);
    s.rig.tick();
    s.picture();
    EXPECT_EQ(tour.spotlight.builds, 2);
    EXPECT_TRUE(tour.spotlight.keyBypassed);
    s.rig.setBypassed(false);
    s.rig.tick();

    // An open page returns the face to its normal painting.
    s.rig.editor().openScreenPage(3);
    s.rig.tick();
    ASSERT_NE(s.rig.editor().screenPageId(), 0);
    const juce::Image paged = s.picture();
    EXPECT_NEAR(SpotlitEditor::brightness(paged, casePatch), casePlain, 3);
    EXPECT_NEAR(SpotlitEditor::brightness(paged, follow), followPlain, 3);
}

} // namespace
