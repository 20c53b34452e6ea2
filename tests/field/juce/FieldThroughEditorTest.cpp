// The scene and its field inside the real editor: the screen's raster draws the scene's field every
// frame, the scene goes before the parts of the editor it uses and after those that call it, drop
// pulses are stamped on the editor's clock, the host's undo brings back what the scene wrote, and
// a 100 Hz tone through the processor lights the left of the spectrum grid in the picture while
// its right stays dark.
#include "field/juce/DriveScene.h"

#include "support/EditorRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

using editortest::EditorRig;
using editortest::TestClock;

namespace {

DriveScene& driveScene(EditorRig& rig)
{
    auto* scene = dynamic_cast<DriveScene*>(rig.editor().scene.get());
    if (scene == nullptr)
        throw std::runtime_error("the editor holds no DriveScene");
    return *scene;
}

juce::MouseEvent mouseEvent(vantle::MachineEditor& editor, int clicks)
{
    const juce::Time now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &editor,
                            &editor, now, {}, now, clicks, false);
}

/// A press and release at (x, y) as the screen hands them on, at editor time t.
void fieldClick(DriveScene& scene, vantle::MachineEditor& editor, double t, double x, double y, int clicks)
{
    scene.setClock(t);
    scene.mouseDown(x, y, mouseEvent(editor, clicks));
    scene.setClock(t + 0.05);
    scene.mouseUp(mouseEvent(editor, clicks));
}

/// What the editor looked like while its scene was being destroyed.
struct TeardownView
{
    bool seen = false;
    bool frameTimerStopped = false;
    bool controllersGone = false;
    bool menuGone = false;
    bool settingsSaved = false;
    bool screenStillShowsTheField = false;
    bool hostStillAnswers = false;
};

/// The product's scene, noting at its destruction which parts of the editor are still there.
class WatchedScene : public DriveScene
{
public:
    WatchedScene(vantle::MachineEditor& e, RavelStrikeProcessor& p, TeardownView& v, juce::File settings)
        : DriveScene(e, p), view(v), settingsFile(std::move(settings))
    {
    }
    ~WatchedScene() override
    {
        vantle::MachineEditor& e = owner();
        view.seen = true;
        view.frameTimerStopped = e.frameTimerInterval() == 0;
        view.controllersGone = e.demo == nullptr && e.tutorial == nullptr;
        view.menuGone = e.menu.getComponent() == nullptr;
        view.settingsSaved = settingsFile.loadFileAsString().contains("name=\"uiW\" val=\"" + juce::String(e.getWidth()) + "\"");
        view.screenStillShowsTheField = e.screen.getParentComponent() == &e && e.screen.raster.fieldScene == fieldScene();
        view.hostStillAnswers = e.host->getValueTreeState().getParameter("follow") != nullptr;
    }

private:
    TeardownView& view;
    juce::File settingsFile;
};

/// The real machine, making the watched scene.
class WatchedSceneHost : public testsupport::ForwardingMachineHost
{
public:
    WatchedSceneHost(RavelStrikeProcessor& p, TeardownView& v, juce::File settings)
        : ForwardingMachineHost(p), processor(p), view(v), settingsFile(std::move(settings))
    {
    }
    std::unique_ptr<vantle::MachineScene> createScene(vantle::MachineEditor& editor) override
    {
        editor.sceneMode = 1;
        return std::make_unique<WatchedScene>(editor, processor, view, settingsFile);
    }

private:
    RavelStrikeProcessor& processor;
    TeardownView& view;
    juce::File settingsFile;
};

} // namespace

TEST(SceneThroughEditor, TheRasterDrawsTheScenesFieldEveryFrame)
{
    EditorRig rig;
    DriveScene& scene = driveScene(rig);
    ASSERT_NE(scene.fieldScene(), nullptr);
    EXPECT_EQ(rig.editor().screen.raster.fieldScene, scene.fieldScene());
    rig.tick();
    // In silence the grid's plus signs sit at the field's floor level, the gaps between them dark.
    const vantle::ScreenRaster& r = rig.raster();
    for (const int x : { 20, 132, 228 })
    {
        EXPECT_NEAR(r.levelAt(x, 100), 0.06f, 1e-6f) << x;
        EXPECT_NEAR(r.levelAt(x + 1, 100), 0.06f, 1e-6f) << x;
        EXPECT_NEAR(r.levelAt(x, 99), 0.06f, 1e-6f) << x;
        EXPECT_EQ(r.levelAt(x + 4, 104), 0.0f) << x;
    }
}

TEST(SceneThroughEditor, GoesAfterWhatCallsItAndBeforeWhatItUses)
{
    EditorRig rig;
    TeardownView view;
    {
        WatchedSceneHost host(*rig.processor, view, rig.settingsFile());
        rig.open(&host);
        ASSERT_NE(dynamic_cast<WatchedScene*>(rig.editor().scene.get()), nullptr);
        // An open menu's callback may act on the scene (the target menu's picks do): it hears its
        // dismissal while the scene is still there.
        bool pickWhileSceneLived = false;
        vantle::MenuEntry item;
        item.text = "ONE";
        item.id = 1;
        rig.editor().showMenu(vantle::MenuList { item }, { 10, 10, 1, 1 },
                              [&](int) { pickWhileSceneLived = !view.seen; });
        ASSERT_NE(rig.editor().menu.getComponent(), nullptr);
        rig.tick();
        rig.close();
        EXPECT_TRUE(pickWhileSceneLived);
    }
    ASSERT_TRUE(view.seen);
    EXPECT_TRUE(view.frameTimerStopped) << "no frame calls a scene being destroyed";
    EXPECT_TRUE(view.controllersGone) << "the tutorial and the demo call the scene";
    EXPECT_TRUE(view.menuGone);
    EXPECT_TRUE(view.settingsSaved);
    EXPECT_TRUE(view.screenStillShowsTheField) << "the screen, whose raster holds the field, goes after the scene";
    EXPECT_TRUE(view.hostStillAnswers);
}

TEST(SceneThroughEditor, PulsesStartOnTheEditorClock)
{
    EditorRig rig;
    DriveScene& scene = driveScene(rig);
    vantle::MachineEditor& e = rig.editor();
    // Far from the scene's own age: a pulse stamped on any other clock misses the frame's `now`.
    TestClock::advance(37.25);
    rig.tick();
    const double now = e.editorTimeNow();
    ASSERT_NEAR(now, 37.25 + 1.0 / 30.0, 1e-9);

    // A drop: a double click on the empty field.
    fieldClick(scene, e, now - 0.4, 100.0, 100.0, 1);
    fieldClick(scene, e, now - 0.1, 100.0, 100.0, 2);
    ASSERT_GT(processortest::plainOf(*rig.processor, "z1_db"), 0.0f) << "dropped";
    ASSERT_EQ(scene.nextPulseIndex(), 1);
    EXPECT_DOUBLE_EQ(scene.dropPulses()[0].startTime, now);

    TestClock::advance(2.0);
    scene.startPulse(0, 0.25);
    EXPECT_DOUBLE_EQ(scene.dropPulses()[1].startTime, e.editorTimeNow() + 0.25);
}

TEST(SceneThroughEditor, TheHostsUndoBringsBackWhatTheSceneWrote)
{
    EditorRig rig;
    DriveScene& scene = driveScene(rig);
    vantle::MachineEditor& e = rig.editor();
    auto& undo = rig.processor->getUndo();

    // Edits further apart than the history's quiet time, each committed as its own step.
    scene.writeTargetParameter(1, "focus", 440.0);
    undo.commit();
    scene.writeTargetSwitch(1, "eq", true);
    undo.commit();
    scene.writeTargetParameter(1, "db", -12.5);
    undo.commit();

    // Undo walks back one edit at a time, the scene reading each old value back.
    struct Step { const char* suffix; double before, after; };
    const Step steps[] = { { "db", 0.0, -12.5 }, { "eq", 0.0, 1.0 }, { "focus", 120.0, 440.0 } };
    for (const Step& s : steps)
    {
        EXPECT_NEAR(scene.readTargetParameter(1, s.suffix), s.after, 0.01) << s.suffix;
        e.undo();
        EXPECT_NEAR(scene.readTargetParameter(1, s.suffix), s.before, 0.01) << s.suffix;
        EXPECT_TRUE(e.screen.flashText.startsWith("UNDO: ")) << e.screen.flashText;
    }
    e.redo();
    EXPECT_NEAR(scene.readTargetParameter(1, "focus"), 440.0, 0.01);
    EXPECT_NEAR(scene.readTargetParameter(1, "db"), 0.0, 1e-9) << "only one step came back";
}

TEST(SceneThroughEditor, UndoOfADragPutsTheTargetBack)
{
    EditorRig rig;
    DriveScene& scene = driveScene(rig);
    vantle::MachineEditor& e = rig.editor();
    fieldClick(scene, e, 1.0, 100.0, 100.0, 1);
    fieldClick(scene, e, 1.2, 100.0, 100.0, 2);
    rig.processor->getUndo().commit();
    const double focus = scene.readTargetParameter(0, "focus");
    const double db = scene.readTargetParameter(0, "db");
    ASSERT_GT(db, 0.0);

    // Pressed on the target, dragged 30 dots right and 10 up, held still, released.
    scene.setClock(3.0);
    scene.mouseDown(100.0, 100.0, mouseEvent(e, 1));
    for (int k = 1; k <= 6; ++k)
    {
        scene.setClock(3.0 + 0.05 * k);
        scene.mouseDrag(100.0 + 5.0 * k, 100.0 - 5.0 * k / 3.0, mouseEvent(e, 1));
    }
    scene.setClock(3.8);
    scene.mouseUp(mouseEvent(e, 1));
    ASSERT_GT(scene.readTargetParameter(0, "focus"), focus * 2.0);

    e.undo();
    EXPECT_NEAR(scene.readTargetParameter(0, "focus"), focus, focus * 1e-4);
    EXPECT_NEAR(scene.readTargetParameter(0, "db"), db, 1e-3);
    EXPECT_EQ(scene.openGestureDepth(0, "focus"), 0);
}

namespace {

/// The grid's plus sign of column k and row y in the editor's picture: the mean brightness of
/// the pixels within half a dot of its centre, through the screen's curved mapping.
double plusBrightness(vantle::MachineEditor& e, const juce::Image& picture, int k, int y)
{
    const juce::Point<float> centre = e.getLocalPoint(&e.screen, e.screen.dotToScreen(20.0 + 16.0 * k + 0.5, y + 0.5));
    const juce::Point<float> nextDot = e.getLocalPoint(&e.screen, e.screen.dotToScreen(21.0 + 16.0 * k + 0.5, y + 0.5));
    const int half = std::max(1, static_cast<int>(std::lround((nextDot.x - centre.x) * 0.5)));
    const juce::Point<int> c = centre.roundToInt();
    const juce::Colour mean = editortest::meanColour(picture, { c.x - half, c.y - half, 2 * half + 1, 2 * half + 1 });
    return (mean.getRed() + mean.getGreen() + mean.getBlue()) / 3.0;
}

/// A column's brightness over the rows below the hints' band.
double columnBrightness(vantle::MachineEditor& e, const juce::Image& picture, int k)
{
    double sum = 0.0;
    int n = 0;
    for (int y = 52; y <= 160; y += 12, ++n)
        sum += plusBrightness(e, picture, k, y);
    return sum / n;
}

} // namespace

TEST(FieldThroughEditor, AToneAt100HzLightsTheGridsLeftAndLeavesItsRightDark)
{
    EditorRig rig;
    vantle::MachineEditor& e = rig.editor();
    rig.tick();
    const juce::Image silent = rig.snapshot();

    double phase = 0.0;
    // Long enough for the columns that the tone's onset lit to fall back.
    for (int i = 0; i < 70; ++i)
    {
        rig.runSine(100.0, 3, phase);
        rig.tick();
    }

    // The dots: the plus signs of the column around 100 Hz at the top level, the right half's at
    // the floor.
    const vantle::ScreenRaster& r = rig.raster();
    for (int y = 52; y <= 160; y += 12)
    {
        EXPECT_NEAR(r.levelAt(68, y), 0.76f, 1e-3f) << "row " << y;
        for (int k = 7; k < 14; ++k)
            EXPECT_NEAR(r.levelAt(20 + 16 * k, y), 0.06f, 1e-6f) << "column " << k << ", row " << y;
    }

    // The picture: the lit column stands far above its silent self and above every right-hand
    // column, which look as they did in silence.
    const juce::Image lit = rig.snapshot();
    const double toneColumn = columnBrightness(e, lit, 3);
    const double toneColumnSilent = columnBrightness(e, silent, 3);
    EXPECT_GT(toneColumn, toneColumnSilent + 40.0) << "silent " << toneColumnSilent << ", with the tone " << toneColumn;
    for (int k = 7; k < 14; ++k)
    {
        const double right = columnBrightness(e, lit, k);
        EXPECT_LT(right, toneColumn * 0.5) << "column " << k;
        EXPECT_NEAR(right, columnBrightness(e, silent, k), 6.0) << "column " << k;
    }
}
