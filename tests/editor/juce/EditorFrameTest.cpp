// The editor's frame loop on the real machine with the rig's clock: the period table (normal,
// idle, fast, the cost hysteresis), the face repaints, the poll's clocks and type-change age,
// input presence, the status line's priorities and the demo fit, the spectrum through the
// processor's own scope feed, and the target hit-box history with its reader.
#include "support/AllocationCounter.h"
#include "support/EditorRig.h"
#include "support/RecordingMachineScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using editortest::EditorRig;
using editortest::TestClock;

namespace {

// A scene with a status text and hit boxes of the test's choosing.
class StatusScene : public testsupport::RecordingMachineScene
{
public:
    juce::String status = "SCENE STATUS";
    bool moving = false;
    juce::String statusText(const vantle::ScreenState&, double) override { return status; }
    bool isAnythingMoving() override { return moving; }
};

// Puts a StatusScene in place of the machine's (the field is not drawn any more).
StatusScene& useStatusScene(vantle::MachineEditor& e)
{
    e.screen.raster.fieldScene = nullptr;
    auto owned = std::make_unique<StatusScene>();
    StatusScene& scene = *owned;
    e.scene = std::move(owned);
    return scene;
}

// Holds the given mouse buttons for the scope's lifetime, as the framework records them.
struct HeldButtons
{
    explicit HeldButtons(juce::ModifierKeys mods) { juce::ModifierKeys::currentModifiers = mods; }
    ~HeldButtons() { juce::ModifierKeys::currentModifiers = {}; }
};

// One frame that the screen converts (a changed frame) whose paint cost paintMs.
void changedFrame(EditorRig& rig, double paintMs)
{
    rig.editor().screen.forceRender = true;
    rig.editor().lastPaintMs = paintMs;
    rig.tick();
}

} // namespace

TEST(EditorFrame, PeriodFollowsChangesActivityAndCost)
{
    EditorRig rig;
    vantle::MachineEditor& e = rig.editor();
    EXPECT_EQ(e.frameTimerInterval(), 33);

    int ticks = 0;
    while (!e.idle && ticks < 200)
    {
        rig.tick();
        ++ticks;
    }
    ASSERT_TRUE(e.idle) << "a still screen goes idle";
    EXPECT_EQ(e.idleFrames, 20);
    EXPECT_EQ(e.frameTimerInterval(), 200);

    {
        // While idle the fast rule is recorded but keeps the period.
        HeldButtons held(juce::ModifierKeys::leftButtonModifier);
        rig.tick();
        EXPECT_TRUE(e.fastFrames);
        EXPECT_EQ(e.frameTimerInterval(), 200);
    }
    rig.tick();
    EXPECT_FALSE(e.fastFrames);
    e.wake();
    EXPECT_EQ(e.frameTimerInterval(), 33) << "at once";
    EXPECT_FALSE(e.idle);

    // A held button makes cheap frames fast; the cost's hysteresis decides how long.
    const struct
    {
        double paintMs;
        int frames;
        int period;
    } steps[] {
        { 2.0, 5, 16 },  // cheap
        { 7.0, 30, 16 }, // 7 ms after cheap frames stays cheap
        { 9.0, 30, 33 }, // above 8.3 ms: not cheap
        { 7.0, 30, 33 }, // 7 ms does not make frames cheap again
        { 5.0, 30, 16 }, // below 6.5 ms does
    };
    HeldButtons held(juce::ModifierKeys::rightButtonModifier);
    for (const auto& step : steps)
    {
        for (int i = 0; i < step.frames; ++i)
            changedFrame(rig, step.paintMs);
        EXPECT_EQ(e.frameTimerInterval(), step.period) << step.paintMs << " ms";
        EXPECT_NEAR(e.frameCost, step.paintMs, 0.05);
    }
}

TEST(EditorFrame, AMovingSceneIsFastOnlyWhileFramesAreCheap)
{
    EditorRig rig;
    vantle::MachineEditor& e = rig.editor();
    StatusScene& scene = useStatusScene(e);
    changedFrame(rig, 1.0);
    EXPECT_EQ(e.frameTimerInterval(), 33);
    scene.moving = true;
    changedFrame(rig, 1.0);
    EXPECT_EQ(e.frameTimerInterval(), 16);
    for (int i = 0; i < 30; ++i)
        changedFrame(rig, 20.0);
    EXPECT_FALSE(e.cheapFrames);
    EXPECT_EQ(e.frameTimerInterval(), 33);
}

TEST(EditorFrame, FaceRepaintsOnlyWhatChanged)
{
    EditorRig rig;
    vantle::MachineEditor& e = rig.editor();
    std::vector<juce::Rectangle<int>> repaints;
    e.repaintHook = [&](juce::Rectangle<int> r) { repaints.push_back(r); };
    const juce::Rectangle<int> whole = e.getLocalBounds();
    const juce::Rectangle<int> driveArea = e.designAreaToPixels(730, 170, 145, 240);
    const juce::Rectangle<int> outputArea = e.designAreaToPixels(773.45, 435, 58.1, 41);
    const auto count = [&](juce::Rectangle<int> r) { return std::count(repaints.begin(), repaints.end(), r); };
    ASSERT_EQ(e.getWidth(), 1050);
    EXPECT_EQ(driveArea, juce::Rectangle<int>(881, 205, 176, 290)) << "design units times 1050 / 870, enlarged";

    rig.tick();
    EXPECT_EQ(count(driveArea), 1) << "the first frame paints the drive and buttons";
    EXPECT_EQ(count(whole), 0) << "and never the whole editor";
    repaints.clear();
    rig.tick();
    EXPECT_TRUE(repaints.empty()) << "nothing changed";

    rig.setBypassed(true);
    rig.tick();
    rig.tick();
    EXPECT_EQ(count(whole), 1) << "a power change repaints the case once";
    EXPECT_EQ(count(driveArea), 1);
    repaints.clear();

    e.setParameterValue("output", 3.0f);
    rig.tick();
    EXPECT_EQ(count(outputArea), 1);
    EXPECT_EQ(count(driveArea), 0);
    e.setParameterValue("mix", 40.0f);
    rig.tick();
    EXPECT_EQ(count(outputArea), 2);
    repaints.clear();

    e.setZoom(true);
    e.setParameterValue("drive", 30.0f);
    e.setParameterValue("output", -3.0f);
    rig.tick();
    for (const auto& r : repaints)
        EXPECT_EQ(r, whole) << "while zoomed only the whole window may repaint, never a face area";
    EXPECT_GT(e.lastDriveChange, 0.0) << "the drive change is still noticed";
}

TEST(EditorFrame, PollClocksTypeChangeAgeAndInputPresence)
{
    EditorRig rig;
    vantle::MachineEditor& e = rig.editor();
    TestClock::advance(1.0);
    const vantle::ScreenState first = e.pollHost();
    EXPECT_DOUBLE_EQ(first.frameDelta, 0.25);
    EXPECT_EQ(first.typeChangeAge, -1.0) << "the first type seen is no change";
    TestClock::advance(0.05);
    EXPECT_NEAR(e.pollHost().frameDelta, 0.05, 1e-9);
    TestClock::advance(-0.5);
    EXPECT_EQ(e.pollHost().frameDelta, 0.0) << "a clock that went back";
    TestClock::advance(0.5);

    e.setParameterValue("source", 3.0f);
    EXPECT_EQ(e.pollHost().typeChangeAge, 0.0);
    TestClock::advance(1.99);
    EXPECT_NEAR(e.pollHost().typeChangeAge, 1.99, 1e-9);
    TestClock::advance(0.02);
    EXPECT_EQ(e.pollHost().typeChangeAge, -1.0);

    // The input's level holds for a quarter second after the last peak.
    rig.processor->inputPeak = 0.5f;
    rig.tick();
    EXPECT_EQ(e.inputLevel, 0.5f);
    rig.tick(0.2);
    EXPECT_EQ(e.inputLevel, 0.5f);
    rig.tick(0.1);
    EXPECT_EQ(e.inputLevel, 0.0f);
}

TEST(EditorFrame, StatusLinePriorities)
{
    EditorRig rig;
    vantle::MachineEditor& e = rig.editor();
    StatusScene& scene = useStatusScene(e);
    e.setParameterValue("drive", 12.0f);
    rig.tick(); // the first frame learns the drive
    rig.tick(2.0);
    const struct
    {
        const char* name;
        bool flash;
        double flashAge; // seconds since the flash began
        const char* hover;
        int drag;
        double driveChangeAge;
        int page;
        const char* text;
        bool bright;
    } cases[] {
        { "flash over everything", true, 0.5, "MIX 50%", 1, 0.1, 0, "FLASH", true },
        { "an expired flash gives way to the drag text", true, 1.5, "MIX 50%", 1, 0.1, 0, "MIX 50%", true },
        { "a dragged drive wheel", false, 0, "", 1, 10, 0, "DRIVE +12.0DB", true },
        { "a drive change 0.5 s ago", false, 0, "", 0, 0.5, 0, "DRIVE +12.0DB", true },
        { "a drive change 1 s ago", false, 0, "", 0, 1.0, 0, "SCENE STATUS", false },
        { "a page shows the hover text", true, 0.5, "MIX 50%", 1, 0.1, 1, "MIX 50%", false },
        { "else its footer", true, 0.5, "", 1, 0.1, 1, "ENTER: PICK  ESC: BACK", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const double now = e.nowSeconds();
        e.screen.flashText = c.flash ? "FLASH" : "";
        e.screen.flashUntil = now - c.flashAge + 1.2;
        e.hoverText = c.hover;
        e.faceDrag = c.drag;
        e.lastDriveChange = now - c.driveChangeAge;
        e.pageId = c.page;
        e.screenPage = {};
        e.screenPage.isOpen = c.page != 0;
        e.screenPage.title = "TYPE SELECT";
        e.screenPage.footer = "ENTER: PICK  ESC: BACK";
        const vantle::ScreenState state = e.pollHost();
        EXPECT_EQ(state.statusText, c.text);
        EXPECT_EQ(state.statusBright, c.bright);
        EXPECT_EQ(state.page.isOpen, c.page != 0);
        if (c.page != 0)
        {
            EXPECT_FALSE(state.pauseControl || state.showHints || state.undoAvailable);
        }
    }

    // While the demo plays, the status line is cut to leave room for its controls.
    e.screen.flashText = "";
    e.hoverText = "";
    e.faceDrag = 0;
    e.lastDriveChange = -1e9;
    e.pageId = 0;
    e.screenPage = {};
    scene.status = "A STATUS LINE FAR TOO LONG FOR THE DEMO TO KEEP";
    ASSERT_TRUE(e.faceFlags[4]) << "this machine's gear sits in the header";
    e.demo->running = true;
    scene.motionControls = true;
    EXPECT_EQ(e.pollHost().statusText, "A STATUS LINE FAR TOO LON") << "25 characters beside the pause control";
    scene.motionControls = false;
    EXPECT_EQ(e.pollHost().statusText, "A STATUS LINE FAR TOO LONG F") << "28 without";
    e.demo->running = false;
    EXPECT_EQ(e.pollHost().statusText, scene.status.toStdString());
}

TEST(EditorFrame, SpectrumThroughTheProcessorsScopeFeed)
{
    EditorRig rig;
    vantle::MachineEditor& e = rig.editor();
    double phase = 0.0;
    rig.tick();
    // Long enough for the columns that the tone's onset lit to fall back.
    for (int i = 0; i < 70; ++i)
    {
        rig.runSine(100.0, 3, phase);
        rig.tick();
    }
    EXPECT_GT(e.spectrum.scopeSamples, 0);
    EXPECT_GT(e.inputLevel, 0.4f) << "sound is present";
    EXPECT_NEAR(e.spectrum.columnLevels[3], 1.0f, 1e-3f);
    for (int j = 7; j < vantle::kSpectrumColumnCount; ++j)
        EXPECT_EQ(e.spectrum.columnLevels[static_cast<std::size_t>(j)], 0.0f) << "column " << j;

    // The poll of the processor's feed, both transforms included, allocates nothing.
    rig.runSine(100.0, 3, phase);
    vantle::ScreenState frame;
    {
        const testsupport::AllocationScope allocations;
        e.pollSpectrum(frame);
        EXPECT_EQ(allocations.count(), 0);
    }
    EXPECT_EQ(frame.spectrumColumns, e.spectrum.columnLevels);

    // Bypass lets the columns fall at 0.12 per frame.
    rig.setBypassed(true);
    for (int i = 0; i < 3; ++i)
    {
        const float before = e.spectrum.columnLevels[3];
        rig.runSine(100.0, 3, phase);
        rig.tick();
        EXPECT_NEAR(e.spectrum.columnLevels[3], before * 0.88f, 1e-5f);
    }
}

TEST(TargetHitHistory, KeepsAboutHalfASecondPerTarget)
{
    EditorRig rig;
    vantle::MachineEditor& e = rig.editor();
    const auto box = [](int index, double x) { return vantle::TargetHitBox { index, x, 50.0, 4.0, 4.0 }; };
    const auto times = [&](int index) {
        std::vector<double> t;
        for (const auto& s : e.targetHitHistory().at(index))
            t.push_back(s.time);
        return t;
    };

    for (const double t : { 0.0, 0.3, 0.6, 0.9 })
        e.updateTargetHitHistory(t, { box(1, 10.0 + t), box(2, 100.0) });
    EXPECT_EQ(times(1), (std::vector<double> { 0.3, 0.6, 0.9 }));
    e.updateTargetHitHistory(0.9, { box(1, 20.0), box(2, 100.0) });
    EXPECT_EQ(times(1), (std::vector<double> { 0.3, 0.6, 0.9, 0.9 })) << "a frozen clock still appends";

    // The reader: the newest box at or before the cut-off, else the oldest.
    vantle::TargetHitBox found;
    ASSERT_TRUE(vantle::pastHitBox(e.targetHitHistory(), 1, 0.9 - 0.12, found));
    EXPECT_DOUBLE_EQ(found.centreX, 10.6);
    ASSERT_TRUE(vantle::pastHitBox(e.targetHitHistory(), 1, 0.1, found));
    EXPECT_DOUBLE_EQ(found.centreX, 10.3);
    EXPECT_FALSE(vantle::pastHitBox(e.targetHitHistory(), 3, 1.0, found));

    e.updateTargetHitHistory(0.5, { box(1, 30.0), box(2, 100.0) });
    EXPECT_EQ(times(1), (std::vector<double> { 0.5 })) << "a clock that went back starts again";

    e.updateTargetHitHistory(0.6, { box(2, 100.0) });
    EXPECT_EQ(e.targetHitHistory().count(1), 0u) << "an absent target is forgotten";
    e.updateTargetHitHistory(0.7, { box(1, 31.0), box(2, 100.0) });
    EXPECT_EQ(times(1), (std::vector<double> { 0.7 }));
    EXPECT_EQ(times(2), (std::vector<double> { 0.5, 0.6, 0.7 }));

    e.updateTargetHitHistory(0.8, { box(1, 32.0), box(1, 33.0) });
    ASSERT_EQ(times(1), (std::vector<double> { 0.8 })) << "a repeated index keeps only the later box";
    EXPECT_DOUBLE_EQ(e.targetHitHistory().at(1).front().box.centreX, 33.0);
    EXPECT_EQ(e.targetHitHistory().count(2), 0u);

    e.updateTargetHitHistory(0.9, {});
    EXPECT_TRUE(e.targetHitHistory().empty());

    // The frame records the scene's boxes with the editor clock.
    StatusScene& scene = useStatusScene(e);
    scene.hitBoxes = { box(0, 40.0) };
    rig.tick(0.5);
    ASSERT_EQ(e.targetHitHistory().count(0), 1u);
    EXPECT_DOUBLE_EQ(e.targetHitHistory().at(0).back().time, e.editorTimeNow());
}

TEST(EditorFrame, OpenTypePageFollowsTheHostAndAnOpeningMenuRunsFast)
{
    EditorRig rig;
    vantle::MachineEditor& e = rig.editor();
    vantle::MachineHost& host = rig.machine;
    juce::RangedAudioParameter* source = rig.processor->getValueTreeState().getParameter("source");
    ASSERT_NE(source, nullptr);
    const auto currentType = [&] { return e.rowValues.at(static_cast<std::size_t>(e.screenPage.currentRow)); };

    source->setValueNotifyingHost(source->convertTo0to1(static_cast<float>(host.getTypeAtMenuPosition(2))));
    e.openScreenPage(1);
    ASSERT_EQ(currentType(), host.getTypeAtMenuPosition(2));
    // Automation moves the type while the page is open: the next frame marks the new row.
    source->setValueNotifyingHost(source->convertTo0to1(static_cast<float>(host.getTypeAtMenuPosition(9))));
    rig.tick();
    EXPECT_EQ(currentType(), host.getTypeAtMenuPosition(9));
    e.closeScreenPage();

    // A menu's reveal animates at its own clock: the frames run fast even when they are dear.
    for (int i = 0; i < 30; ++i)
        changedFrame(rig, 20.0);
    ASSERT_FALSE(e.cheapFrames);
    vantle::MenuEntry item;
    item.text = "ONE";
    item.id = 1;
    e.showMenu(vantle::MenuList { item }, { 10, 10, 1, 1 }, [](int) {});
    ASSERT_NE(e.menu.getComponent(), nullptr);
    rig.tick();
    EXPECT_EQ(e.frameTimerInterval(), 16);
}
