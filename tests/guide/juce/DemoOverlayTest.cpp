// The demo overlay in an editor off screen on the real processor: the caption's size and place
// while waiting, running, paused and on the end screen, the end screen moving away from targets,
// the standalone SKIP in the raster, the clicks on SKIP, the power switch, WATCH AGAIN and DONE,
// and the ghost cursor painted over the case in its colours.
#include "guide/juce/DemoSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using demotest::DemoRig;
using demotest::kSound;

namespace {

// The tests read levels only, so a plain white is enough for every dot.
constexpr float kWhite[3] { 1.0f, 1.0f, 1.0f };

// A raster the overlay draws into through the screen's plotter.
struct Raster
{
    std::unique_ptr<vantle::ScreenRaster> raster = std::make_unique<vantle::ScreenRaster>();
    void draw(vantle::DemoMode& demo)
    {
        // The ground of 0.3 differs from the 0 of dark dots and the 0.8 of the button, so a dot
        // the overlay did not touch can be told from one it darkened.
        raster->levels.fill(0.3f);
        auto body = [this](int x, int y, float level, int mode) { vantle::plotDot(*raster, kWhite, x, y, level, mode); };
        const vantle::DotPlotter plot(body);
        demo.drawIntoRaster(plot);
    }
    float at(int x, int y) const { return raster->levelAt(x, y); }
};

// The editor point that shows dot (x, y).
juce::Point<float> editorPointOfDot(vantle::MachineEditor& editor, double x, double y)
{
    // dotToScreen answers in the screen component's own coordinates, and the component's position
    // turns that into the editor's.
    return editor.screen.getPosition().toFloat() + editor.screen.dotToScreen(x, y);
}

juce::Point<float> editorPointOfFace(vantle::MachineEditor& editor, float fx, float fy)
{
    // The face is 870 units wide with its corner at (15, 10), scaled to the editor's width. In an
    // editor 870 pixels wide the face point (817, 80) lands on (802, 70).
    const float k = static_cast<float>(editor.getWidth()) / 870.0f;
    return { (fx - 15.0f) * k, (fy - 10.0f) * k };
}

// Stays in dots: a button at (189, 170) of 31 by 10 has its centre at (204.5, 175). Callers still
// have to convert it to an editor point.
juce::Point<float> centreOf(const vantle::DemoMode::DotRect& r)
{
    return { static_cast<float>(r.x + r.width / 2.0), static_cast<float>(r.y + r.height / 2.0) };
}

// Caption boxes are measured in half dots, so the raster is 512 wide here. A centred box has x =
// (512 - width) / 2: 396 gives 58, 420 gives 46, 432 gives 40 and 404 gives 54.
TEST(DemoOverlay, CaptionSizesAndPlaces)
{
    DemoRig r;
    vantle::DemoMode& demo = r.demo();
    ASSERT_EQ(demo.requestStart(true), 0);
    // After the delay of 0.166 s, 0.25 s at 40 characters a second make 10. The extra 0.001 s
    // keeps rounding from leaving the count at 9.
    r.rig.tick(0.166 + 0.25 + 0.001);
    vantle::CaptionBox box = demo.buildCaption(0.0);
    EXPECT_EQ(box.lines, std::vector<std::string> { "PLAY A SOUND TO START." });
    EXPECT_TRUE(box.inlineButton);
    EXPECT_EQ(box.buttons, std::vector<std::string> { "SKIP" });
    EXPECT_FLOAT_EQ(box.width, 396.0f);
    EXPECT_FLOAT_EQ(box.x, 58.0f);
    EXPECT_FLOAT_EQ(box.y, 44.0f);
    EXPECT_FLOAT_EQ(box.height(), 38.0f);
    EXPECT_EQ(box.typedChars, 10) << "40 characters a second after 0.166 s";

    r.frames(kSound, 0.4);
    ASSERT_TRUE(demo.running);
    r.frameAtScriptTime(0.5);
    box = demo.buildCaption(0.5);
    EXPECT_EQ(box.lines.size(), 2u);
    EXPECT_FLOAT_EQ(box.width, 420.0f);
    EXPECT_FLOAT_EQ(box.x, 46.0f);
    EXPECT_FLOAT_EQ(box.y, 44.0f);

    r.frameAtScriptTime(25.0);
    box = demo.buildCaption(25.0);
    EXPECT_EQ(box.lines[0], "18 TYPES.");
    EXPECT_FLOAT_EQ(box.x, 476.0f - 420.0f) << "bottom-right";
    EXPECT_FLOAT_EQ(box.y, 274.0f);

    // The pause is set by hand with its frozen time, to see its caption without two seconds of
    // silence. It is taken back right after building, as the script has to run on to its end.
    demo.paused = true;
    demo.frozenScriptTime = demo.scriptTime();
    box = demo.buildCaption(25.0);
    demo.paused = false;
    EXPECT_EQ(box.lines, std::vector<std::string> { "PLAY A SOUND TO CONTINUE." });
    EXPECT_FLOAT_EQ(box.width, 432.0f);
    EXPECT_FLOAT_EQ(box.x, 40.0f) << "centred while paused";
    EXPECT_EQ(box.typedChars, 25) << "shown complete";

    // Past the end of the script, so the demo changes to its end screen by itself.
    r.frameAtScriptTime(53.7);
    ASSERT_TRUE(demo.ended);
    // Draws straight after the end, while the end screen is still held back. The 0.46 s tick below
    // then passes the 0.45 s delay.
    Raster early;
    early.draw(demo);
    EXPECT_FALSE(demo.caption.shown) << "nothing before 0.45 s after the end";
    r.rig.tick(0.46);
    box = demo.buildCaption(demo.scriptTime());
    EXPECT_EQ(box.title, "YOUR TURN");
    EXPECT_EQ(box.buttons, (std::vector<std::string> { "WATCH AGAIN", "DONE" }));
    // Index 1 is DONE, the second of the two buttons.
    EXPECT_EQ(box.defaultButton, 1);
    EXPECT_FLOAT_EQ(box.width, 404.0f);
    EXPECT_FLOAT_EQ(box.x, 54.0f);
    EXPECT_FLOAT_EQ(box.height(), 96.0f);
    // Both places are accepted because this rig's real scene may have targets in the way. The next
    // test sets the targets itself and tells the two apart.
    EXPECT_TRUE(box.y == 240.0f || box.y == 44.0f);
}

TEST(DemoOverlay, EndScreenAvoidsTargets)
{
    DemoRig r(true);
    struct Boxes : demotest::DemoScene
    {
        using DemoScene::DemoScene;
        std::vector<vantle::SceneTargetBox> boxes;
        std::vector<vantle::SceneTargetBox> targetBoxes() override { return boxes; }
    };
    auto made = std::make_unique<Boxes>(r.rig.machine);
    // The editor takes ownership of the scene on the next line, so this plain pointer is kept for
    // changing the boxes later. It is valid only while the editor holds that scene.
    Boxes* scene = made.get();
    r.editor().scene = std::move(made);
    // The assignment above has destroyed the scene the host pointed to, so the pointer is cleared.
    r.host.scene = nullptr;
    r.startPlaying();
    r.frameAtScriptTime(53.7);
    r.rig.tick(0.5);
    vantle::DemoMode& demo = r.demo();
    EXPECT_FLOAT_EQ(demo.buildCaption(0.0).y, 240.0f) << "bottom with nothing in the way";
    // Bottom box spans 240..336 in half dots: 120..168 in dots; a target there sends it up.
    scene->boxes = { { 0, 100.0f, 130.0f, 5.0f, 5.0f } };
    // The box covers 54..458 across in half dots. The target at x 100 is at 200 in that measure
    // and its y of 130 lies inside 120..168, so both directions overlap and the box goes to the
    // top.
    EXPECT_FLOAT_EQ(demo.buildCaption(0.0).y, 44.0f);
    // Touching the bottom box's top edge only: not in the way (strict overlap).
    scene->boxes = { { 0, 100.0f, 115.0f, 5.0f, 5.0f } };
    EXPECT_FLOAT_EQ(demo.buildCaption(0.0).y, 240.0f);
}

// In a step without a caption there is no box to hold SKIP, so the button is drawn alone near the
// bottom of the raster.
TEST(DemoOverlay, StandaloneSkipWithoutCaption)
{
    DemoRig r;
    r.startPlaying();
    vantle::DemoMode& demo = r.demo();
    r.frameAtScriptTime(41.4);
    ASSERT_TRUE(demo.stepHasNoCaption()) << "step 9";
    for (const bool fifth : { true, false })
    {
        r.editor().faceFlags[4] = fifth;
        // The flag moves the button by 13 dots. The rest of the checks are relative to x0 and hold
        // for both places.
        const int x0 = fifth ? 189 : 176;
        Raster dots;
        dots.draw(demo);
        EXPECT_FALSE(demo.caption.shown);
        // The button covers columns x0 to x0 + 30 and rows 170 to 179, and the dark frame is one
        // dot wide around it. Column x0 - 1 and row 169 belong to the frame, as does column x0 +
        // 31, while x0 + 32 keeps the ground level.
        EXPECT_FLOAT_EQ(dots.at(x0 - 1, 169), 0.0f) << "dark frame";
        EXPECT_FLOAT_EQ(dots.at(x0 + 31, 180), 0.0f);
        EXPECT_FLOAT_EQ(dots.at(x0 + 32, 180), 0.3f) << "nothing beyond it";
        EXPECT_FLOAT_EQ(dots.at(x0, 170), 0.8f);
        EXPECT_FLOAT_EQ(dots.at(x0 + 6, 175), 0.0f) << "the middle of S, dark on the button";
        // Counts the dark dots in the 7 rows and 24 columns inside the button. The word is dark on
        // a lit ground, so a button without its letters would give 0.
        int letterDots = 0;
        for (int y = 172; y < 179; ++y)
            for (int x = x0 + 4; x < x0 + 28; ++x)
                letterDots += dots.at(x, y) == 0.0f ? 1 : 0;
        EXPECT_GT(letterDots, 30);
        // The area that takes clicks must equal the lit area and leave out the dark frame.
        const auto b = demo.skipButtonBounds();
        EXPECT_TRUE(b.valid);
        EXPECT_DOUBLE_EQ(b.x, x0);
        EXPECT_DOUBLE_EQ(b.y, 170.0);
        EXPECT_DOUBLE_EQ(b.width, 31.0);
        EXPECT_DOUBLE_EQ(b.height, 10.0);
    }
}

// Each block has its own rig because a click ends or restarts the demo. The clicks go through the
// same conversion from dots or face units to editor points that the layout uses.
TEST(DemoOverlay, ClicksOnSkipPowerAndTheEndButtons)
{
    {
        DemoRig r;
        vantle::DemoMode& demo = r.demo();
        ASSERT_EQ(demo.requestStart(true), 0);
        r.frame(0.0f);
        Raster dots;
        // Drawn for its effect on the controller. The dots themselves are not read in this block.
        dots.draw(demo);
        const auto skip = demo.skipButtonBounds();
        ASSERT_TRUE(skip.valid);
        demo.mouseDown(editorPointOfDot(r.editor(), 20.0, 100.0));
        EXPECT_TRUE(demo.waiting) << "other clicks do nothing";
        const juce::Point<float> c = centreOf(skip);
        // Moving over the button sets the hover index, which is 0 for SKIP. Pressing the same
        // point then acts without waiting for the release.
        demo.mouseMove(editorPointOfDot(r.editor(), c.x, c.y));
        EXPECT_EQ(demo.hoverButton, 0);
        demo.mouseDown(editorPointOfDot(r.editor(), c.x, c.y));
        EXPECT_TRUE(demo.isIdle());
        EXPECT_EQ(r.editor().screen.flashText, "DOUBLE-CLICK TO DROP A TARGET");
    }
    {
        DemoRig r;
        r.startPlaying();
        vantle::DemoMode& demo = r.demo();
        r.frameAtScriptTime(1.0);
        demo.mouseDown(editorPointOfFace(r.editor(), 817.0f, 80.0f));
        EXPECT_TRUE(demo.isIdle()) << "the power switch ends the demo";
        // The click on the switch is used up by the demo, so the bypass parameter stays as it was.
        EXPECT_FALSE(r.rig.processor->getBypassParameter()->getValue() > 0.5f) << "without switching the power";
        EXPECT_EQ(r.editor().screen.flashText, "DOUBLE-CLICK TO DROP A TARGET");
    }
    {
        DemoRig r;
        r.startPlaying();
        vantle::DemoMode& demo = r.demo();
        r.frameAtScriptTime(2.0);
        Raster dots;
        dots.draw(demo);
        ASSERT_TRUE(demo.caption.shown);
        const juce::Point<float> c = centreOf(demo.skipButtonBounds());
        demo.mouseDown(editorPointOfDot(r.editor(), c.x, c.y));
        EXPECT_TRUE(demo.isIdle()) << "SKIP while running finishes";
    }
    {
        DemoRig r;
        r.startPlaying();
        vantle::DemoMode& demo = r.demo();
        r.frameAtScriptTime(53.7);
        r.rig.tick(0.5);
        Raster dots;
        dots.draw(demo);
        ASSERT_TRUE(demo.caption.shown);
        // Index 0 is WATCH AGAIN and index 1 is DONE, in the order of the caption's button list.
        const juce::Point<float> watch = centreOf(demo.endButtonBounds(0));
        const juce::Point<float> done = centreOf(demo.endButtonBounds(1));
        demo.mouseMove(editorPointOfDot(r.editor(), done.x, done.y));
        EXPECT_EQ(demo.hoverButton, 1);
        demo.mouseDown(editorPointOfDot(r.editor(), watch.x, watch.y));
        EXPECT_TRUE(demo.waiting) << "WATCH AGAIN arms again";
        EXPECT_FALSE(demo.ended);
        // Watching again arms the demo and does not play it, so it needs its 0.3 s of sound once
        // more before the script can run.
        r.frames(kSound, 0.4);
        r.frameAtScriptTime(53.7);
        r.rig.tick(0.5);
        dots.draw(demo);
        // Uses the point worked out at the first end screen, so the second one has to place its
        // buttons in the same spot.
        demo.mouseDown(editorPointOfDot(r.editor(), done.x, done.y));
        EXPECT_TRUE(demo.isIdle()) << "DONE hands back";
        EXPECT_FALSE(r.rig.machine.isDemoRunning());
    }
}

TEST(DemoOverlay, CursorPaintedOverTheCase)
{
    DemoRig r;
    r.startPlaying();
    vantle::DemoMode& demo = r.demo();
    // The cursor is set by hand, fully opaque and without marks or a line, so the pixels read
    // below belong to the arrow and its glow alone.
    vantle::DemoMode::GhostCursor& c = demo.cursor;
    c.visible = true;
    c.onFace = true;
    c.x = 700.0f;
    c.y = 300.0f;
    c.alpha = 1.0f;
    c.marks.clear();
    c.hasLine = false;
    juce::Component* layer = demo.layer();
    const float k = static_cast<float>(r.editor().getWidth()) / 870.0f;
    // Paints into a new transparent image on each call, so nothing of an earlier state is left and
    // an alpha of 0 means nothing was painted there. The point is converted with the same scale
    // and offset as the clicks on the face.
    auto pixel = [&](float fx, float fy) {
        juce::Image image(juce::Image::ARGB, layer->getWidth(), layer->getHeight(), true);
        juce::Graphics g(image);
        layer->paint(g);
        return image.getPixelAt(juce::roundToInt((fx - 15.0f) * k), juce::roundToInt((fy - 10.0f) * k));
    };
    for (const bool pressed : { false, true })
    {
        c.pressed = pressed;
        // Pressing moves the arrow right and down by 2.4 units, one square of its pattern.
        // Unpressed, the outline is read at (701.2, 310.8) and the fill at (706, 310.8); pressed,
        // both move by 2.4.
        const float tip = pressed ? 2.4f : 0.0f;
        // Row 4 "X###X": column 0 outline, column 2 fill (centres of their 2.4-unit squares).
        const juce::Colour outline = pixel(700.0f + tip + 1.2f, 300.0f + tip + 4 * 2.4f + 1.2f);
        const juce::Colour fill = pixel(700.0f + tip + 2 * 2.4f + 1.2f, 300.0f + tip + 4 * 2.4f + 1.2f);
        EXPECT_EQ(outline.getRed(), 255);
        EXPECT_EQ(outline.getGreen(), 190);
        EXPECT_EQ(outline.getBlue(), 90);
        // Only the fill brightens on a press, the outline keeps its colour.
        EXPECT_EQ(fill.getRed(), pressed ? 240 : 120);
        EXPECT_EQ(fill.getGreen(), pressed ? 150 : 70);
        EXPECT_EQ(fill.getBlue(), pressed ? 40 : 15);
    }
    c.pressed = false;
    // Four units left of the tip lies outside the arrow's squares, so any colour there comes from
    // the glow.
    const juce::Colour glow = pixel(700.0f - 4.0f, 300.0f + 12.0f);
    EXPECT_GT(glow.getAlpha(), 0) << "the glow reaches past the outline";
    EXPECT_GT(glow.getRed(), glow.getBlue());
    c.onFace = false;
    EXPECT_EQ(pixel(700.0f + 1.2f, 300.0f + 4 * 2.4f + 1.2f).getAlpha(), 0) << "a cursor on the screen is not painted here";
}

} // namespace

// The layers follow the controller's state at a frame, so each change is followed by a tick before
// they are read.
TEST(DemoOverlay, TheEditorShowsTheDemoLayersOnlyWhileTheDemoIsNotIdle)
{
    DemoRig r;
    vantle::MachineEditor& editor = r.rig.editor();
    r.rig.tick();
    EXPECT_FALSE(editor.isLayerShown(vantle::ScreenLayer::demoOverlay));
    ASSERT_EQ(r.demo().requestStart(true), 0);
    r.rig.tick(0.5);
    EXPECT_TRUE(editor.isLayerShown(vantle::ScreenLayer::demoOverlay));
    EXPECT_FALSE(editor.isLayerShown(vantle::ScreenLayer::demoCursor)) << "no cursor while waiting";
    ASSERT_TRUE(r.demo().keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    // The key has made the demo idle, and this frame lets the editor take the layers down.
    r.rig.tick();
    EXPECT_FALSE(editor.isLayerShown(vantle::ScreenLayer::demoOverlay));
    EXPECT_FALSE(editor.isLayerShown(vantle::ScreenLayer::demoCursor));
}
