// The demo's interpreter on the real processor and its demo tree, in an editor off screen: the
// framework verbs of the product's script (type, char, main, follow, home) with their gestures,
// values and messages, every action performed once at its end, the popup menu walked by a scene
// that opens a real menu, and the ghost cursor's targets, presses, marks, fade and entry.
#include "guide/juce/DemoSupport.h"

#include "guide/DemoVerbs.h"

#include <gtest/gtest.h>

#include <cmath>

using demotest::DemoRig;
using demotest::kSound;

namespace {

// Counts the change gestures and value changes of one parameter.
struct GestureCount : juce::AudioProcessorParameter::Listener
{
    int gestures = 0, changes = 0;
    void parameterValueChanged(int, float) override { ++changes; }
    // A gesture reports its beginning and its end; counting the beginning alone makes one complete
    // gesture add exactly 1.
    void parameterGestureChanged(int, bool starting) override { gestures += starting ? 1 : 0; }
};

// Compares names exactly and returns the first match, so with duplicate names the lower index
// wins. An unknown name gives -1, which is not a valid type index.
int typeIndex(vantle::MachineHost& host, const char* name)
{
    for (int i = 0; i < host.getNumTypes(); ++i)
        if (juce::String(host.getTypeName(i)) == name)
            return i;
    return -1;
}

// A scene that opens a real popup menu for "menu", places the cursor of its own verbs at a fixed
// dot and times them by the verb table; it records what it is asked.
class MenuScene : public testsupport::RecordingMachineScene
{
public:
    // Keeps a reference to the editor that will own this scene, because "menu" has to open its
    // popup there.
    explicit MenuScene(vantle::MachineEditor& e) : editor(e) {}

    std::vector<std::string> applied; ///< "verb" of each applyDemoAction
    // A menu that closes without a choice reports id 0, so an entry of 0 stands for "nothing
    // picked".
    std::vector<int> picks;           ///< every id the menu reported
    int actionsRun = 0;               ///< item actions the menu ran
    std::vector<vantle::SceneTargetBox> boxes;

    // Logs the verb before acting on it. An action with a duration is applied again on later
    // frames, so the log counts calls, not script actions.
    bool applyDemoAction(const vantle::DemoAction& action, double) override
    {
        applied.push_back(action.verb);
        if (action.verb == "menu")
        {
            // Rows 0 and 3 are a heading and a separator and are given no id. The rows that can be
            // picked carry ids 1 to 3, apart from the 0 of a menu closed without a pick.
            vantle::MenuList items(5);
            items[0].kind = vantle::MenuEntry::heading;
            items[0].text = "TARGET 3";
            items[1].text = "SELECT";
            items[1].id = 1;
            items[2].text = "MOVE: SWEEP";
            items[2].id = 2;
            items[3].kind = vantle::MenuEntry::separator;
            items[4].text = "RATE";
            items[4].id = 3;
            // RATE alone carries an action, which lets a test tell "the id was reported" from "the
            // item's action ran".
            items[4].action = [this] { ++actionsRun; };
            // The callback captures this scene, so the scene must still exist when the menu
            // reports its result.
            editor.showMenu(items, { 300, 200, 1, 1 }, [this](int id) { picks.push_back(id); });
        }
        return true;
    }
    // Reads the duration from the arguments where the verb has one: "raise" with { 0, 18, 0.5 }
    // lasts half a second, while "flip" lasts 0 and is done in one frame.
    double demoActionDuration(const vantle::DemoAction& action) override { return vantle::demoVerbDuration(action.verb, action.args); }
    // Progress p moves the dot from x = 100 to x = 120 at a fixed y, so x alone shows how far an
    // action is. An instant action is asked at p = 1 and so lands at 120; a menu at its opening
    // moment is at 100.
    bool demoCursorPosition(const vantle::DemoAction&, double p, double& x, double& y) override
    {
        x = 100.0 + 20.0 * p;
        y = 80.0;
        return true;
    }
    std::vector<vantle::SceneTargetBox> targetBoxes() override { return boxes; }

private:
    vantle::MachineEditor& editor;
};

// The doubled rig with MenuScene in place of its scene, playing `steps` as the script.
struct SceneRig
{
    DemoRig r { true };
    // Borrowed pointer; the editor owns the scene, so this is good only while the editor keeps it.
    MenuScene* scene = nullptr;

    // With no steps given the product's own script stays in place, which the tests of the real
    // script rely on.
    explicit SceneRig(std::vector<vantle::DemoStep> steps = {})
    {
        auto made = std::make_unique<MenuScene>(r.editor());
        // Taken before the move below, which leaves the local pointer empty.
        scene = made.get();
        r.editor().scene = std::move(made);
        // The rig's host may still point at the scene that was just replaced, so its pointer is
        // cleared.
        r.host.scene = nullptr;
        if (!steps.empty())
            r.demo().script.steps = std::move(steps);
    }
};

// The time is in seconds on the script's clock, not counted from the start of the step that holds
// the action.
vantle::DemoAction act(double time, const char* verb, std::vector<double> args = {}, const char* text = "")
{
    vantle::DemoAction a;
    a.time = time;
    a.verb = verb;
    a.args = std::move(args);
    a.text = text;
    return a;
}

vantle::DemoStep step(double start, std::vector<vantle::DemoAction> actions)
{
    vantle::DemoStep s;
    s.start = start;
    s.caption = "STEP.";
    s.actions = std::move(actions);
    return s;
}

TEST(DemoInterpreter, FrameworkVerbsOfTheScript)
{
    DemoRig r;
    r.startPlaying();
    vantle::MachineEditor& editor = r.editor();
    vantle::MachineHost& machine = r.rig.machine;

    // "main" (12, 25, 1.5) at 8.8: set every frame, ending exactly at 25.
    r.frameAtScriptTime(8.8);
    EXPECT_FLOAT_EQ(editor.parameterValue("drive"), 12.0f);
    // Half-way through: (9.55 - 8.8) / 1.5 = 0.5, and the middle of 12 and 25 is 18.5. The bounds
    // leave room around it.
    r.frameAtScriptTime(9.55);
    const float half = editor.parameterValue("drive");
    EXPECT_GT(half, 17.0f);
    EXPECT_LT(half, 20.0f);
    // Just past the end at 8.8 + 1.5 = 10.3. The comparison is exact, so the last write has to be
    // the target value itself and not a nearly finished blend.
    r.frameAtScriptTime(10.31);
    EXPECT_EQ(editor.parameterValue("drive"), 25.0f);

    // "type" "HOT" at 25.1: the source parameter of the demo tree, in one gesture, once.
    auto* source = machine.getValueTreeState().getParameter("source");
    ASSERT_NE(source, nullptr);
    // Brings the demo close to the action first, so that the listener added next counts nothing
    // from earlier in the script.
    r.frameAtScriptTime(25.0);
    GestureCount count;
    source->addListener(&count);
    r.frameAtScriptTime(25.1);
    // A second frame after the action shows that it is not performed again.
    r.frameAtScriptTime(25.2);
    // The counter lives on the stack and must be unhooked before it goes out of scope.
    source->removeListener(&count);
    EXPECT_EQ(static_cast<int>(std::lround(editor.parameterValue("source"))), typeIndex(machine, "HOT"));
    EXPECT_EQ(count.gestures, 1);
    EXPECT_EQ(count.changes, 1);

    // "char" (0) at 32.1 switches half-way through its 0.35 s and flashes the knob's text.
    r.frameAtScriptTime(32.0);
    const float before = editor.parameterValue("character");
    // Without this the switch to 0 below could pass with no change having happened.
    ASSERT_NE(before, 0.0f);
    // Half of 0.35 s is 0.175 s: at 0.17 the old value must still stand, at 0.18 the new one.
    r.frameAtScriptTime(32.1 + 0.17);
    EXPECT_EQ(editor.parameterValue("character"), before);
    r.frameAtScriptTime(32.1 + 0.18);
    EXPECT_EQ(editor.parameterValue("character"), 0.0f);
    EXPECT_EQ(editor.screen.flashText, juce::String(machine.getCharacterLabel()) + ": " + machine.getCharacterName(0));
    // "char" (1) at 33.0 with the knob already at 1: no switch, no message.
    r.frameAtScriptTime(32.9);
    // Puts the knob where "char" (1) wants it before its half-way point at 33.175, then empties
    // the message so that any new one would show.
    editor.setParameterValue("character", 1.0f);
    editor.screen.flashText.clear();
    r.frameAtScriptTime(33.3);
    EXPECT_EQ(editor.parameterValue("character"), 1.0f);
    EXPECT_TRUE(editor.screen.flashText.isEmpty());

    // "follow" (1) at 50.7 presses the follow button; "home" at 53.7 brings the end screen.
    r.frameAtScriptTime(50.6);
    EXPECT_FALSE(editor.isFollowOn());
    r.frameAtScriptTime(50.7);
    EXPECT_TRUE(editor.isFollowOn());
    EXPECT_EQ(editor.screen.flashText, "FOLLOW ON");
    r.frameAtScriptTime(53.7);
    EXPECT_TRUE(r.demo().ended);
    EXPECT_FALSE(r.demo().running);
    EXPECT_EQ(r.demo().doneActions, 30) << "every action of the script, each once";
}

TEST(DemoInterpreter, ActionsRunEveryFrameUntilDoneAndInstantOnesOnce)
{
    SceneRig s({ step(0.0, { act(1.0, "flip", { 0, -15 }), act(1.0, "raise", { 0, 18, 0.5 }) }) });
    s.r.startPlaying();
    // Steps of 1/30 s put about 15 frames into the half second of "raise"; the limits of 14 and 17
    // below allow for rounding and for the closing call.
    for (double t = 0.9; t < 2.0; t += 1.0 / 30.0)
        s.r.frameAtScriptTime(t);
    int flips = 0, raises = 0;
    for (const std::string& verb : s.scene->applied)
        (verb == "flip" ? flips : raises) += 1;
    EXPECT_EQ(flips, 1) << "duration 0: once, on the first frame at its time";
    EXPECT_GE(raises, 14) << "every frame of its half second";
    EXPECT_LE(raises, 17);
    EXPECT_EQ(s.r.demo().doneActions, 2);
    EXPECT_TRUE(s.r.demo().actionStates[0][1].done);
}

TEST(DemoInterpreter, MenuWalkOfStepFive)
{
    SceneRig s;
    s.r.startPlaying();
    vantle::MachineEditor& editor = s.r.editor();
    s.r.frameAtScriptTime(20.1);
    ASSERT_EQ(editor.menu.getComponent(), nullptr);
    s.r.frameAtScriptTime(20.2);
    ASSERT_NE(editor.menu.getComponent(), nullptr) << "the scene opened the target menu";
    EXPECT_EQ(s.scene->applied.back(), "menu");
    // The first path token is highlighted 0.8 s after the menu opens at 20.2, so 20.95 is still
    // too early and 21.0 is due.
    s.r.frameAtScriptTime(20.95);
    EXPECT_EQ(editor.menu->model.pages[0].highlight, -1);
    s.r.frameAtScriptTime(21.0);
    ASSERT_NE(editor.menu.getComponent(), nullptr);
    const auto& page = editor.menu->model.pages[0];
    ASSERT_GE(page.highlight, 0);
    EXPECT_EQ(page.rows[static_cast<size_t>(page.highlight)].text, "MOVE: SWEEP");
    s.r.frameAtScriptTime(22.45);
    EXPECT_TRUE(s.scene->picks.empty());
    s.r.frameAtScriptTime(22.5);
    // A dismissed menu may be deleted at once or linger for a moment with its flag set; both count
    // as closed.
    EXPECT_TRUE(editor.menu == nullptr || editor.menu->model.dismissed) << "no row begins with WANDER";
    EXPECT_EQ(s.scene->picks, std::vector<int> { 0 });
    s.r.frameAtScriptTime(22.6);
    // The menu's end does not hold up the script: the next verb reaches the scene at its own time.
    EXPECT_EQ(s.scene->applied.back(), "rate");
}

TEST(DemoInterpreter, MenuPathsPickTheLastToken)
{
    struct Case { const char* path; std::vector<int> picks; int actions; };
    // A token that is not found early in the path does not stop the last one from being picked. A
    // last token that is not found closes the menu with id 0, even though SELECT was highlighted
    // on the way.
    for (const Case& c : { Case { "RATE", { 3 }, 1 }, Case { "NOPE>RATE", { 3 }, 1 }, Case { "SELECT>NOPE", { 0 }, 0 } })
    {
        SceneRig s({ step(0.0, { act(1.0, "menu", { 3 }, c.path) }) });
        s.r.startPlaying();
        s.r.frameAtScriptTime(1.0);
        s.r.frameAtScriptTime(1.85);
        ASSERT_NE(s.r.editor().menu.getComponent(), nullptr) << c.path;
        // rfind with position 0 tests for a prefix: it gives 0 if the path starts with NOPE and
        // something else otherwise.
        const bool firstFound = std::string(c.path).rfind("NOPE", 0) != 0;
        EXPECT_EQ(s.r.editor().menu->model.pages[0].highlight >= 0, firstFound) << c.path;
        // The last token is decided 2.3 s after the menu opened at 1.0.
        s.r.frameAtScriptTime(3.3);
        EXPECT_EQ(s.scene->picks, c.picks) << c.path;
        EXPECT_EQ(s.scene->actionsRun, c.actions) << c.path;
    }
}

TEST(DemoCursor, TargetsPressesMarksAndFade)
{
    // The actions lie far enough apart for the cursor to fade out and enter afresh, except
    // "follow" and "flip", which are 0.5 s apart so that one travel runs straight into the next.
    SceneRig s({ step(0.0, { act(2.0, "type", {}, "HOT"), act(5.0, "char", { 2 }), act(8.0, "main", { 12, 60, 1 }),
                             act(11.0, "follow", { 1 }), act(11.5, "flip", { 0, -15 }), act(14.0, "spawn", { 0, 500, 6, 1 }),
                             act(18.0, "throw", { 0, 40, -30, 0.2 }) }) });
    s.r.startPlaying();
    vantle::DemoMode& demo = s.r.demo();
    // A reference, so the checks read the state left by the latest call of at().
    const vantle::DemoMode::GhostCursor& c = demo.cursor;
    // Moves the cursor alone, without playing a frame, so no verb is performed and no parameter
    // changes between the checks.
    auto at = [&](double t) {
        demo.updateCursor(t);
        return c.visible;
    };

    EXPECT_FALSE(at(1.5)) << "before the first lead of 0.45 s";
    ASSERT_TRUE(at(2.0));
    EXPECT_FALSE(c.onFace);
    EXPECT_FLOAT_EQ(c.x, 237.0f);
    EXPECT_FLOAT_EQ(c.y, 15.0f);
    EXPECT_TRUE(c.pressed);
    ASSERT_EQ(c.marks.size(), 1u);
    EXPECT_EQ(c.marks[0].kind, 0);
    // A simple press is held for 0.08 s; these two times lie on either side of its release.
    at(2.079);
    EXPECT_TRUE(c.pressed);
    at(2.081);
    EXPECT_FALSE(c.pressed);
    at(2.0 + 0.9 + 0.2);
    EXPECT_NEAR(c.alpha, 0.5f, 1e-4) << "fading 0.9 s after the end over 0.4 s";
    // The fade is over at 2.0 + 0.9 + 0.4 = 3.3.
    EXPECT_FALSE(at(3.31));

    // "char" enters from 34 right and 26 below, from c0 = 1 to 2 over 70 % of its time.
    at(4.55);
    EXPECT_TRUE(c.onFace);
    EXPECT_NEAR(c.x, 817.5f + 34.0f, 1e-3);
    EXPECT_NEAR(c.y, 216.0f + 26.0f, 1e-3);
    at(5.0);
    EXPECT_NEAR(c.x, 817.5f, 1e-3);
    at(5.0 + 0.35 * 0.7);
    EXPECT_NEAR(c.x, 847.5f, 1e-3);
    EXPECT_TRUE(c.pressed);
    EXPECT_FALSE(c.hasLine) << "the switch is dragged without a line";

    // "main" (12 → 60) drags the drive knob up by at most 36, with its line from the start.
    at(8.5);
    EXPECT_TRUE(c.onFace && c.pressed && c.hasLine);
    EXPECT_FLOAT_EQ(c.lineX, 816.0f);
    EXPECT_FLOAT_EQ(c.lineY, 388.0f);
    at(9.0);
    EXPECT_FLOAT_EQ(c.y, 388.0f - 36.0f);
    EXPECT_FALSE(c.pressed);

    // "follow" at the follow button; the scene's "flip" 0.05 s after it glides from there.
    at(11.0);
    EXPECT_TRUE(c.onFace);
    EXPECT_FLOAT_EQ(c.x, 817.5f);
    EXPECT_FLOAT_EQ(c.y, 285.0f);
    // The travel to "flip" begins at 11.5 - 0.45 = 11.05, so the cursor has not yet left the
    // follow button.
    at(11.05);
    EXPECT_TRUE(c.onFace);
    EXPECT_NEAR(c.x, 817.5f, 1e-3);
    EXPECT_NEAR(c.y, 285.0f, 1e-3);
    at(11.5);
    EXPECT_FALSE(c.onFace);
    EXPECT_FLOAT_EQ(c.x, 120.0f);

    // "spawn": a double click, pre-pressed from T − 0.16.
    struct Press { double t; bool pressed; size_t marks; };
    // The first press starts at 13.84 and is up again by 13.91; the second is down at 14.01 and up
    // by 14.07. At 14.2 one mark is left, when the first press is 0.36 s old and the second 0.2 s.
    for (const Press p : { Press { 13.83, false, 0 }, Press { 13.85, true, 1 }, Press { 13.91, false, 1 }, Press { 14.01, true, 2 },
                           Press { 14.07, false, 2 }, Press { 14.2, false, 1 } })
    {
        at(p.t);
        EXPECT_EQ(c.pressed, p.pressed) << p.t;
        EXPECT_EQ(c.marks.size(), p.marks) << p.t;
    }

    // "throw" adds a release mark at its end.
    at(18.25);
    ASSERT_EQ(c.marks.size(), 2u);
    EXPECT_EQ(c.marks[1].kind, 1);
    EXPECT_NEAR(c.marks[1].age, 0.05, 1e-9);
}

TEST(DemoCursor, MenuPressesAndFaceScreenMapping)
{
    SceneRig s({ step(0.0, { act(1.0, "menu", { 3 }, "RATE") }) });
    s.r.startPlaying();
    vantle::DemoMode& demo = s.r.demo();
    const vantle::DemoMode::GhostCursor& c = demo.cursor;
    struct Press { double t; bool pressed; };
    // One press opens the menu at 1.0, the other picks the row 2.3 s later; both last 0.08 s.
    for (const Press p : { Press { 1.0, true }, Press { 1.081, false }, Press { 3.29, false }, Press { 3.3, true }, Press { 3.381, false } })
    {
        // Plays whole frames, not just the cursor, because the row's position is known only once a
        // real menu is open.
        s.r.frameAtScriptTime(p.t);
        EXPECT_EQ(c.pressed, p.pressed) << p.t;
        if (p.t == 1.0)
        {
            ASSERT_EQ(c.marks.size(), 1u);
            EXPECT_EQ(c.marks[0].kind, 2);
            EXPECT_FLOAT_EQ(c.x, 100.0f) << "from the scene's place";
        }
        if (p.t == 3.29)
        {
            // Checked 0.01 s before the pick: the cursor must already rest on the row when it
            // presses.
            EXPECT_TRUE(demo.menuPoints[0].valid);
            EXPECT_NEAR(c.x, demo.menuPoints[0].x, 1e-3) << "on the picked row";
        }
    }

    // A dot through the face and back lands on itself; a face point off the screen is no dot.
    float fx = 0.0f, fy = 0.0f;
    demo.dotToFace(128.0, 92.0, fx, fy);
    double dx = 0.0, dy = 0.0;
    ASSERT_TRUE(demo.faceToDot(fx, fy, dx, dy));
    EXPECT_NEAR(dx, 128.0, 0.05);
    EXPECT_NEAR(dy, 92.0, 0.05);
    EXPECT_FALSE(demo.faceToDot(817.5f, 285.0f, dx, dy)) << "the follow button is on the case";
}

} // namespace

namespace {

// The next action with a cursor after (s, a) whose travel has begun by t.
bool laterCursorActionBegun(vantle::DemoMode& demo, size_t s, size_t a, double t)
{
    bool after = false;
    for (size_t i = 0; i < demo.script.steps.size(); ++i)
        for (size_t j = 0; j < demo.script.steps[i].actions.size(); ++j)
        {
            const vantle::DemoAction& action = demo.script.steps[i].actions[j];
            // Travel starts 0.45 s before an action, but 0.65 s before "spawn", whose double click
            // already begins ahead of its time.
            if (after && action.verb != "home" && demo.actionHasCursor(action)
                && action.time - (action.verb == "spawn" ? 0.65 : 0.45) <= t)
                return true;
            // Set after the test above, so the action (s, a) never counts as its own successor.
            after = after || (i == s && j == a);
        }
    return false;
}

TEST(DemoWhole, EveryStepPlaysItsActionsAndTheCursorReachesThem)
{
    SceneRig s;
    s.r.head.playing = true;
    s.r.startPlaying();
    vantle::DemoMode& demo = s.r.demo();
    const auto& steps = demo.script.steps;
    ASSERT_EQ(steps.size(), 13u);
    std::vector<std::vector<bool>> reached(steps.size());
    for (size_t i = 0; i < steps.size(); ++i)
        reached[i].assign(steps[i].actions.size(), false);

    double homeAt = -1.0;
    // The frame limit keeps a script that never reaches its end from looping for ever; the
    // assertion after the loop then reports it.
    for (int frame = 0; frame < 60 * 30 && !demo.ended; ++frame)
    {
        s.r.frame(kSound);
        const double t = demo.scriptTime();
        for (size_t i = 0; i < steps.size(); ++i)
            for (size_t j = 0; j < steps[i].actions.size(); ++j)
            {
                const vantle::DemoAction& a = steps[i].actions[j];
                // Compares an action in the first frame at or after its time. If the cursor has
                // already set off for a later action, its position belongs to that one and this
                // action is passed over.
                if (reached[i][j] || t < a.time || a.verb == "home" || laterCursorActionBegun(demo, i, j, t))
                    continue;
                reached[i][j] = true;
                const double d = demo.actionDuration(a);
                float x = 0.0f, y = 0.0f;
                bool face = false;
                // Asks for the target at the progress the cursor has now, clamped to 0..1; an
                // instant action counts as complete, which also avoids dividing by zero.
                ASSERT_TRUE(demo.cursorTarget(a, d > 0.0 ? std::clamp((t - a.time) / d, 0.0, 1.0) : 1.0, x, y, face));
                EXPECT_TRUE(demo.cursor.visible) << a.verb << " at " << a.time;
                EXPECT_EQ(demo.cursor.onFace, face) << a.verb << " at " << a.time;
                EXPECT_NEAR(demo.cursor.x, x, 0.01) << a.verb << " at " << a.time;
                EXPECT_NEAR(demo.cursor.y, y, a.verb == "menu" ? 0.81 : 0.01) << a.verb << " at " << a.time;
            }
        if (demo.ended && homeAt < 0.0)
            homeAt = s.r.editor().editorTimeNow();
    }
    ASSERT_TRUE(demo.ended) << "the script reached \"home\"";
    EXPECT_FALSE(s.r.rig.machine.isDemoRunning()) << "handed back before the end screen";
    for (size_t i = 0; i < steps.size(); ++i)
    {
        int done = 0;
        for (const auto& state : demo.actionStates[i])
            done += state.done ? 1 : 0;
        EXPECT_EQ(done, static_cast<int>(steps[i].actions.size())) << "step " << i + 1;
    }
    EXPECT_EQ(demo.doneActions, 30);

    {
        // The raster is thrown away after each call; drawing matters here for the caption state it
        // updates.
        auto draw = [&] {
            std::unique_ptr<vantle::ScreenRaster> raster = std::make_unique<vantle::ScreenRaster>();
            const float white[3] { 1.0f, 1.0f, 1.0f };
            auto body = [&](int x, int y, float level, int mode) { vantle::plotDot(*raster, white, x, y, level, mode); };
            const vantle::DotPlotter plot(body);
            demo.drawIntoRaster(plot);
        };
        s.r.rig.tick(0.40);
        draw();
        EXPECT_FALSE(demo.caption.shown);
        // Adds up to 0.46 s since home, just past the 0.45 s wait.
        s.r.rig.tick(0.06);
        draw();
        EXPECT_TRUE(demo.caption.shown) << "the end screen 0.45 s after home";
    }
}

TEST(DemoWhole, APauseReplaysTheStep)
{
    DemoRig r;
    r.head.playing = true;
    r.startPlaying();
    vantle::DemoMode& demo = r.demo();
    vantle::MachineHost& machine = r.rig.machine;
    r.frameAtScriptTime(24.7); // step 6 becomes current
    r.frameAtScriptTime(26.5);
    // By 26.5 the later FUZZ has replaced the HOT of 25.1, so finding HOT again at the end proves
    // a replay.
    ASSERT_EQ(static_cast<int>(std::lround(r.editor().parameterValue("source"))), typeIndex(machine, "FUZZ"));
    r.head.playing = false;
    r.frame(kSound);
    ASSERT_TRUE(demo.paused);
    EXPECT_EQ(demo.buildCaption(demo.scriptTime()).lines, std::vector<std::string> { "PLAY A SOUND TO CONTINUE." });
    r.head.playing = true;
    // Resuming may take several frames after the sound returns; the limit keeps a demo stuck in
    // its pause from hanging the test.
    for (int i = 0; i < 60 && demo.paused; ++i)
        r.frame(kSound);
    ASSERT_FALSE(demo.paused);
    EXPECT_NEAR(demo.scriptTime(), 24.7, 0.1) << "back to where the step began";
    // Stops after HOT at 25.1 has been typed again but well before 26.5, where FUZZ was seen.
    for (int i = 0; i < 30 && demo.scriptTime() < 25.2; ++i)
        r.frame(kSound);
    EXPECT_EQ(static_cast<int>(std::lround(r.editor().parameterValue("source"))), typeIndex(machine, "HOT")) << "its actions again";
}

} // namespace
