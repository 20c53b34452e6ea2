// The scene's demo verbs on the real processor with its demo started through the host operation,
// as the demo controller will have them act: what each verb writes into the demo's tree and
// engine (and nothing into the user's), that the writes open no gestures and record no undo
// step, the fling's real mouse path through the scene, the ghost cursor, the interaction reset
// and the field's tutorial anchors and boxes.
#include "field/juce/DriveScene.h"

#include "field/FieldDemo.h"
#include "field/FieldGestures.h"
#include "motion/TargetBox.h"
#include "support/EditorRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

using editortest::EditorRig;
using editortest::TestClock;

namespace {

/// Every change gesture and every value of the watched parameters.
struct TreeWatch : juce::AudioProcessorParameter::Listener
{
    // Keeps each pointer it registers with, so the destructor can unregister from the same set. A
    // watch is a local of the test body and is therefore gone before TearDown stops the demo.
    explicit TreeWatch (const juce::Array<juce::AudioProcessorParameter*>& list)
    {
        for (auto* p : list)
        {
            p->addListener (this);
            watched.push_back (p);
        }
    }
    ~TreeWatch() override
    {
        for (auto* p : watched)
            p->removeListener (this);
    }
    // The value arrives normalised to 0..1. A test that needs decibels has to convert it with the
    // parameter's convertFrom0to1.
    void parameterValueChanged (int index, float value) override
    {
        ++changes;
        values.push_back ({ index, value });
    }
    // Begins and ends are counted apart, so a test can ask for no gestures at all (begins is 0) or
    // only for balanced ones (begins equals ends).
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }

    int begins = 0, ends = 0, changes = 0;
    std::vector<std::pair<int, float>> values;
    std::vector<juce::AudioProcessorParameter*> watched;
};

// The target verbs take the zero-based target index as their first argument. Leaving later
// arguments out makes the verb use its defaults.
vantle::DemoAction action (std::string verb, std::vector<double> args = {}, std::string text = {})
{
    vantle::DemoAction a;
    a.verb = std::move (verb);
    a.args = std::move (args);
    a.text = std::move (text);
    return a;
}

class SceneDemo : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so the tests may use the demo's
        // tree without checking it for null.
        ASSERT_EQ (processor.startDemo(), 0);
        ASSERT_NE (processor.demoTree(), nullptr);
        scene.resetInteraction(); // as the controller does when playback begins
        // Taken after the demo has started, so the tests compare only what their own actions add.
        undoEntries = processor.getUndo().getNumEntries();
    }
    void TearDown() override { processor.stopDemo(); }

    // Must stay the first member: the two references below are bound into it, and members are
    // initialised in the order of declaration.
    EditorRig rig;
    RavelStrikeProcessor& processor = *rig.processor;
    DriveScene& scene = *dynamic_cast<DriveScene*> (rig.editor().scene.get());
    int undoEntries = 0;

    // Only for use while the demo runs, as the tree pointer is dereferenced unchecked.
    juce::AudioProcessorValueTreeState& demo() { return *processor.demoTree(); }
    // Parameter names count targets from 1 while the tests count from 0, so target 0 with "db" is
    // "z1_db".
    static juce::String id (int target, const char* suffix) { return "z" + juce::String (target + 1) + "_" + suffix; }
    // Reads the plain value in Hz, octaves or decibels, not the normalised one.
    float demoPlain (int target, const char* suffix) { return demo().getRawParameterValue (id (target, suffix))->load(); }
    float userPlain (int target, const char* suffix) { return processortest::plainOf (processor, id (target, suffix)); }
    ravelstrike::EngineSet& demoSet() { return processor.demoRecord()->set; }
    // Popping empties the queue, so tests also call this and drop the result to clear what a
    // preparing spawn or drag may have sent.
    std::vector<MotionCommand> drainDemo()
    {
        std::vector<MotionCommand> out;
        MotionCommand c;
        while (demoSet().motion.commands.pop (c))
            out.push_back (c);
        return out;
    }
    bool demoHeld (int target) { return demoSet().heldTargets[static_cast<std::size_t> (target)].load(); }
    // Built from the scene's model instead of the parameters, so a cursor or box can be compared
    // with it exactly, without the rounding of a parameter's float.
    rsface::TargetBox modelBox (int i)
    {
        const rsface::ZoneTarget& t = scene.model().target[static_cast<std::size_t> (i)];
        return rsface::targetBox (t.shape, t.frequencyHz, t.widthOctaves, t.gainDb);
    }
    bool apply (const vantle::DemoAction& a, double progress = 1.0) { return scene.applyDemoAction (a, progress); }
    /// Plays a timed action frame by frame at 60 frames per second on the rig's clock, last at
    /// progress exactly 1, as the interpreter does.
    void play (const vantle::DemoAction& a, const std::function<void (double)>& afterFrame = {})
    {
        // Meant for verbs that take time: with a duration of 0 the first frame would divide 0 by
        // 0. The action is applied before the clock moves, so the first frame is at progress 0,
        // and min makes the last one exactly 1 even when the duration isn't a whole number of
        // frames.
        const double d = scene.demoActionDuration (a);
        for (double t = 0.0;; t += 1.0 / 60.0)
        {
            const double p = std::min (t / d, 1.0);
            EXPECT_TRUE (apply (a, p)) << a.verb << " at " << p;
            if (afterFrame)
                afterFrame (p);
            if (p >= 1.0)
                break;
            TestClock::advance (1.0 / 60.0);
        }
    }
};

} // namespace

TEST_F (SceneDemo, SpawnWithTheIndexOnlyDropsASixDecibelAttackBellWithAPulse)
{
    TreeWatch watch (demo().processor.getParameters());
    // Read before the spawn, which uses this entry and moves the index on.
    const int pulseBefore = scene.nextPulseIndex();
    const auto spawn = action ("spawn", { 0 });

    double cx = 0, cy = 0;
    // Asked before the spawn is applied, so the position has to come from the action's own
    // arguments and defaults; the model doesn't hold the target yet. It is compared with the
    // model's box further down.
    ASSERT_TRUE (scene.demoCursorPosition (spawn, 0.0, cx, cy)) << "the cursor goes where the target will be";
    ASSERT_TRUE (apply (spawn));

    EXPECT_NEAR (demoPlain (0, "focus"), 1000.0f, 0.05f);
    EXPECT_NEAR (demoPlain (0, "width"), 1.5f, 1e-4f);
    EXPECT_NEAR (demoPlain (0, "db"), 6.0f, 1e-4f);
    for (const char* off : { "shape", "source", "eq", "nofollow" })
        EXPECT_EQ (demoPlain (0, off), 0.0f) << off;
    EXPECT_EQ (demoPlain (0, "on"), 1.0f);
    const rsface::ZoneTarget& t = scene.model().target[0];
    // The model gets the exact numbers, whereas the parameters above are only near them after
    // passing through a normalised float.
    EXPECT_EQ (t.frequencyHz, 1000.0);
    EXPECT_EQ (t.widthOctaves, 1.5);
    EXPECT_EQ (t.gainDb, 6.0);
    EXPECT_EQ (t.shape, 0);
    EXPECT_EQ (cx, modelBox (0).centreX);
    EXPECT_EQ (cy, modelBox (0).centreY);

    const DriveScene::Pulse& pulse = scene.dropPulses()[static_cast<std::size_t> (pulseBefore)];
    // The pulses are a ring of four, so after index 3 comes 0 again.
    EXPECT_EQ (scene.nextPulseIndex(), (pulseBefore + 1) % 4);
    EXPECT_TRUE (pulse.attack);
    // A start time below -1e8 marks a pulse that isn't playing, which is what a reset leaves
    // behind.
    EXPECT_GT (pulse.startTime, -1e8);
    EXPECT_NEAR (pulse.x, rsface::fieldXForFrequency (1000.0), 1e-9);

    EXPECT_EQ (watch.begins, 0) << "demo writes open no gestures";
    EXPECT_GT (watch.changes, 0) << "but the host hears them";
    EXPECT_EQ (userPlain (0, "db"), 0.0f) << "the user's tree is untouched";
    EXPECT_TRUE (processortest::drainCommands (processor).empty()) << "and so is the user's engine";
    EXPECT_TRUE (drainDemo().empty()) << "a still slot needs no stop";
    EXPECT_EQ (processor.getUndo().getNumEntries(), undoEntries);
}

TEST_F (SceneDemo, SpawnOnASlotTheEngineStillMovesStopsItFirst)
{
    // A move other than 0 in the engine's outputs means the engine still moves the slot. It is
    // stored by hand, with no command behind it, so the stop below is the only command expected.
    demoSet().motion.outputs.move[1].store (3);
    ASSERT_TRUE (apply (action ("spawn", { 1, 75, 15, 1.4 })));
    const auto commands = drainDemo();
    ASSERT_EQ (commands.size(), 1u);
    EXPECT_EQ (commands[0].kind, MotionCommand::stop);
    EXPECT_EQ (commands[0].target, 1);
    EXPECT_NEAR (demoPlain (1, "focus"), 75.0f, 0.01f);
    EXPECT_NEAR (demoPlain (1, "db"), 15.0f, 1e-4f);
    EXPECT_NEAR (demoPlain (1, "width"), 1.4f, 1e-4f);
}

TEST_F (SceneDemo, BadActionsReturnFalseAndChangeNothing)
{
    // Gives the bad actions a present target they could damage; its own commands are drained
    // before the check.
    ASSERT_TRUE (apply (action ("spawn", { 0, 500, 9 })));
    drainDemo();
    // Covers every parameter of the demo's tree, so a write to an unexpected one shows too. The
    // watch below adds the writes that would leave the value as it was.
    const auto snapshot = [this] {
        std::vector<float> v;
        for (auto* p : demo().processor.getParameters())
            v.push_back (p->getValue());
        return v;
    };
    const std::vector<float> before = snapshot();
    const rsface::ZoneTarget t0 = scene.model().target[0];
    const int pulse = scene.nextPulseIndex();
    TreeWatch watch (demo().processor.getParameters());

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Verbs and key names must match in case. An index must be present, a number and from 0 to 3:
    // -0.5 is refused although truncating it would give 0, and 4.5 and NaN are refused as well.
    const vantle::DemoAction bad[] = {
        action ("Spawn", { 1 }),         action ("SPAWN", { 1 }),     action ("jump", { 1 }),
        action ("spawn"),                action ("spawn", { -1 }),    action ("spawn", { -0.5 }),
        action ("spawn", { 4 }),         action ("raise", { 7, 18 }), action ("flip", { nan }),
        action ("throw", {}),            action ("fling", { 4.5 }),   action ("rate", { -2 }),
        action ("menu", {}),             action ("key", {}, "ENTER"), action ("key", {}, "delete"),
        action ("key", {}),              action ("type", {}, "HOT"), action ("main", { 12, 30, 1 }),
    };
    for (const auto& a : bad)
    {
        // Applied at progress 0.5, so an action must be refused at whatever point it is first
        // seen, not just at its start.
        EXPECT_FALSE (apply (a, 0.5)) << a.verb << " " << a.text;
        double x = 0, y = 0;
        EXPECT_FALSE (scene.demoCursorPosition (a, 0.5, x, y)) << a.verb;
    }
    // Here the index is good and the target is present; only the duration of 0 makes it fail.
    EXPECT_FALSE (apply (action ("fling", { 0, 20, 0, 0 }), 1.0)) << "a fling without time would only flip the target";
    EXPECT_EQ (snapshot(), before);
    EXPECT_EQ (watch.changes + watch.begins, 0);
    EXPECT_EQ (scene.model().target[0].gainDb, t0.gainDb);
    EXPECT_EQ (scene.nextPulseIndex(), pulse);
    EXPECT_TRUE (drainDemo().empty());
    EXPECT_EQ (scene.selectionMask(), 0);
}

TEST_F (SceneDemo, DurationsAreTheTimedVerbsArgumentsOrDefaults)
{
    // The duration is the third argument of a raise but the fourth of a throw or fling. A negative
    // one counts as 0. Verbs that act at once, and unknown ones, give 0 whatever arguments they
    // carry.
    const struct
    {
        vantle::DemoAction a;
        double seconds;
    } cases[] = {
        { action ("raise", { 0 }), 1.0 },          { action ("raise", { 0, 18, 1.6 }), 1.6 },
        { action ("throw", { 2 }), 0.18 },         { action ("throw", { 2, 44, -50, 0.12 }), 0.12 },
        { action ("fling", { 3 }), 0.2 },          { action ("fling", { 3, 26, 40, 0.1 }), 0.1 },
        { action ("raise", { 0, 18, -1 }), 0.0 },  { action ("spawn", { 0, 1, 2, 3 }), 0.0 },
        { action ("menu", { 3 }, "MOVE"), 0.0 },   { action ("rate", { 3, 7 }), 0.0 },
        { action ("main", { 12, 25, 1.5 }), 0.0 }, { action ("nothing", { 0, 1, 2, 3 }), 0.0 },
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (scene.demoActionDuration (c.a), c.seconds) << c.a.verb;
}

TEST_F (SceneDemo, ThrowWithDefaultsFliesToItsEndAndThrowsFromThere)
{
    ASSERT_TRUE (apply (action ("spawn", { 0 })));
    drainDemo();
    TreeWatch watch (demo().processor.getParameters());
    const auto thrown = action ("throw", { 0 });
    // The speed grows evenly from 0 to the default 20 octaves per second over 0.18 s, so the way
    // covered is half of speed times time: 20 * 0.09 = 1.8 octaves. 1000 * 2^1.8 is about 3482 Hz,
    // below the 12000 Hz limit.
    const double end = std::min (1000.0 * std::exp2 (20.0 * 0.09), 12000.0);
    ASSERT_NEAR (end, 3482.2, 0.05);

    play (thrown, [&] (double p) {
        // The hold has to end in the same call that sends the throw, at progress 1.
        EXPECT_EQ (demoHeld (0), p < 1.0) << "held while it flies, at " << p;
        // Under even acceleration the way grows with the square of progress. At p = 0.5, s is
        // 0.0225, which is 0.45 octaves or about 1366 Hz.
        const double s = p * p * 0.5 * 0.18;
        const double hz = 1000.0 * std::exp2 (20.0 * s);
        EXPECT_NEAR (demoPlain (0, "focus"), hz, 1e-5 * hz);
        // Each frame is worked out from the remembered start, not from the frame before, so no
        // error builds up and skipped frames don't change the path.
        EXPECT_NEAR (scene.model().target[0].frequencyHz, hz, 1e-6 * hz) << "from the stored focus";
        EXPECT_NEAR (demoPlain (0, "db"), 6.0f, 1e-4f);
    });
    EXPECT_NEAR (demoPlain (0, "focus"), end, 0.01);

    const auto commands = drainDemo();
    // The frames in between only write parameters; the single command is the throw at the end.
    ASSERT_EQ (commands.size(), 1u);
    const MotionCommand& c = commands[0];
    EXPECT_EQ (c.kind, MotionCommand::throwTarget);
    EXPECT_EQ (c.target, 0);
    EXPECT_NEAR (c.x, std::log2 (end), 1e-6);
    EXPECT_DOUBLE_EQ (c.y, 6.0);
    // The action's speed is mapped without any window scale, so a demo throw is equally fast at
    // every editor size.
    const rsface::FlingVelocity v = rsface::flingVelocity (20.0, 0.0);
    EXPECT_DOUBLE_EQ (c.vx, v.octavesPerSecond);
    EXPECT_DOUBLE_EQ (c.vy, v.dbPerSecond);
    EXPECT_EQ (c.move, 0);
    EXPECT_EQ (c.legacyRate, 4);
    EXPECT_EQ (c.legacyDepth, 1);
    EXPECT_EQ (watch.begins, 0);

    double x = 0, y = 0;
    ASSERT_TRUE (scene.demoCursorPosition (thrown, 1.0, x, y));
    EXPECT_NEAR (x, rsface::fieldXForFrequency (end), 1e-4) << "the cursor ends where the target does";
    EXPECT_NEAR (y, rsface::fieldYForGain (6.0), 1e-6);

    // A throw along both axes stays on the field, and a defend target stays defend.
    ASSERT_TRUE (apply (action ("spawn", { 1, 6500, -14, 1 })));
    // Frequency would rise by 44 * 0.06 = 2.64 octaves to about 40500 Hz and is held to 12000. The
    // decibel speed acts on the size of the amount: 14 + 400 * 0.06 = 38 is held to 30 and keeps
    // its minus sign.
    play (action ("throw", { 1, 44, 400, 0.12 }));
    EXPECT_NEAR (demoPlain (1, "focus"), 12000.0f, 0.5f);
    EXPECT_NEAR (demoPlain (1, "db"), -30.0f, 1e-4f);
}

TEST_F (SceneDemo, RaiseTurnsDefendIntoAttackWithoutEverWritingZero)
{
    ASSERT_TRUE (apply (action ("spawn", { 1, 75, -6, 1.4 })));
    drainDemo();
    // Needed to pick this parameter's writes out of the watch and to turn them back into decibels.
    auto* db = demo().getParameter (id (1, "db"));
    TreeWatch watch (demo().processor.getParameters());
    const auto raise = action ("raise", { 1 });

    std::vector<double> written;
    play (raise, [&] (double p) {
        EXPECT_EQ (demoHeld (1), p < 1.0);
        written.push_back (demoPlain (1, "db"));
        // Checked on every frame, so the model's side must change in the same call as the
        // parameter's.
        EXPECT_EQ (scene.model().target[1].gainDb > 0.0, written.back() > 0.0) << "the model follows";
    });
    // The way from -6 to 18 has to cross 0, and an amount of 0 means an empty slot. Looking at
    // every write, not just the value left after each frame, also catches a 0 that is written and
    // replaced within one call.
    for (const auto& [index, value] : watch.values)
    {
        if (index == db->getParameterIndex())
        {
            EXPECT_NE (db->convertFrom0to1 (value), 0.0f) << "the slot is never emptied";
        }
    }
    EXPECT_NEAR (written.front(), -6.0, 1e-4);
    // 18 dB is the default end of a raise.
    EXPECT_NEAR (written.back(), 18.0, 1e-4);
    EXPECT_GT (scene.model().target[1].gainDb, 0.0) << "an attack target now";
    EXPECT_EQ (watch.begins, 0);
    double x = 0, y = 0;
    ASSERT_TRUE (scene.demoCursorPosition (raise, 0.0, x, y));
    // Height on the field follows the size of the amount, so -6 dB lies at the height of 6.
    EXPECT_NEAR (y, rsface::fieldYForGain (6.0), 1e-6) << "at its start the cursor is where the raise began";
    ASSERT_TRUE (scene.demoCursorPosition (raise, 0.7, x, y));
    EXPECT_NEAR (y, rsface::fieldYForGain (18.0), 1e-6) << "later it is on the target";

    // The raise stays the target's action: called again it goes on from the same start.
    ASSERT_TRUE (apply (raise, 0.5));
    // Halfway between the remembered start of -6 and the end of 18 is 6. A raise that began afresh
    // from the present 18 would stay at 18.
    EXPECT_NEAR (demoPlain (1, "db"), 6.0f, 1e-4f);
    // isPending covers a step that is waiting to be recorded, which the number of entries alone
    // would miss.
    EXPECT_TRUE (processor.getUndo().getNumEntries() == undoEntries && !processor.getUndo().isPending());
}

TEST_F (SceneDemo, FlipWritesTheAmountAndKeepsTheTarget)
{
    ASSERT_TRUE (apply (action ("spawn", { 1, 75, 15, 1.4 })));
    TreeWatch watch (demo().processor.getParameters());
    // The argument is the new signed amount itself, not a change to the old one.
    ASSERT_TRUE (apply (action ("flip", { 1, -15 })));
    EXPECT_NEAR (demoPlain (1, "db"), -15.0f, 1e-4f);
    EXPECT_EQ (scene.model().target[1].gainDb, -15.0);
    // Without an argument the amount becomes -12 even though the target is already at -15, so the
    // default is a fixed value and doesn't mirror the present one.
    ASSERT_TRUE (apply (action ("flip", { 1 })));
    EXPECT_NEAR (demoPlain (1, "db"), -12.0f, 1e-4f) << "the default";
    // The target is at -12 here, so the other side is the positive one and the result is 0.5. A
    // plain 0 would empty the slot.
    ASSERT_TRUE (apply (action ("flip", { 1, 0 })));
    EXPECT_NEAR (demoPlain (1, "db"), 0.5f, 1e-4f) << "a flip to 0 lands on the other side, not on an empty slot";
    EXPECT_EQ (watch.begins, 0);
}

TEST_F (SceneDemo, FlingAcceleratesThenThrowsThroughTheScenesOwnRelease)
{
    ASSERT_TRUE (apply (action ("spawn", { 2, 420, 8, 1 })));
    drainDemo();
    TreeWatch watch (demo().processor.getParameters());
    const auto fling = action ("fling", { 2, 20, 0, 0.2 });
    double x0 = 0, y0 = 0;
    // Asked before the first frame and kept as the origin for every later position.
    ASSERT_TRUE (scene.demoCursorPosition (fling, 0.0, x0, y0));
    EXPECT_EQ (x0, modelBox (2).centreX) << "before it starts: the target's centre";
    EXPECT_EQ (y0, modelBox (2).centreY);

    std::vector<double> xs;
    bool pressedDuring = true;
    play (fling, [&] (double p) {
        double x = 0, y = 0;
        ASSERT_TRUE (scene.demoCursorPosition (fling, p, x, y));
        // flingTravel gives the way covered so far in seconds at full speed. Times 20 octaves per
        // second and the dots per octave, it becomes a distance on the field.
        EXPECT_NEAR (x, x0 + rsface::flingTravel (0.2, 0.2 * p) * 20.0 * rsface::kDotsPerOctave, 1e-9);
        EXPECT_DOUBLE_EQ (y, y0);
        xs.push_back (x);
        // The frame at progress 1 is left out because it already contains the release.
        if (p < 1.0)
            pressedDuring = pressedDuring && scene.model().drag.index == 2;
    });
    EXPECT_TRUE (pressedDuring) << "a real press holds the target until the release";
    // The comparisons below read up to index 11, so a shorter run has to end the test here.
    ASSERT_GE (xs.size(), 12u);
    // Differences between neighbouring frames stand for speed. The gap from frame 1 to 2 is
    // smaller than from 4 to 5, while those at 7 to 8 and 10 to 11 agree, so the acceleration is
    // over by frame 7, about 0.12 s into the 0.2 s.
    EXPECT_LT (xs[2] - xs[1], xs[5] - xs[4]) << "the pointer accelerates first";
    EXPECT_NEAR (xs[8] - xs[7], xs[11] - xs[10], 1e-9) << "then moves at a constant speed";

    EXPECT_EQ (scene.model().drag.index, -1) << "released at progress 1";
    EXPECT_NE (scene.model().throwMask & (1u << 2), 0u);
    const auto commands = drainDemo();
    // Only the last command is checked, as the press and the drag may queue others before it.
    ASSERT_FALSE (commands.empty());
    EXPECT_EQ (commands.back().kind, MotionCommand::throwTarget) << "the release threw it";
    EXPECT_EQ (commands.back().target, 2);
    EXPECT_GT (commands.back().vx, 0.0);
    EXPECT_NEAR (commands.back().vy, 0.0, 1e-9);
    // Unlike the other verbs, a fling goes through the pointer's own path and may open gestures.
    // One left open would leave the host thinking the control is still being touched.
    EXPECT_EQ (watch.begins, watch.ends) << "the pointer's gestures all close";
    EXPECT_FALSE (demoHeld (2));
    EXPECT_GT (demoPlain (2, "focus"), 420.0f) << "the drag moved the target";
    EXPECT_EQ (processor.getUndo().getNumEntries(), undoEntries);
}

TEST_F (SceneDemo, RateGivesWanderToATargetWithoutAMoveAndKeepsAnEngineMove)
{
    // Each row gives the engine's move and depth, the action's arguments, then the move, rate and
    // depth expected. Move 0 becomes 3 at depth 1, whatever depth the engine reports; other moves
    // keep the engine's depth. Without a second argument the rate depends on the move: 5 for a
    // fresh 3, 4 for 1, 2 for 2 and 1 for 4. A given rate is cut to a whole number, 6.9 to 6, and
    // held to 7, as for 99.
    const struct
    {
        int engineMove, engineDepth;
        std::vector<double> args;
        int move, rate, depth;
    } cases[] = {
        { 0, 2, { 3 }, 3, 5, 1 },    { 0, 0, { 3, 7 }, 3, 7, 1 }, { 2, 2, { 3 }, 2, 2, 2 },
        { 4, 0, { 3 }, 4, 1, 0 },    { 1, 1, { 3 }, 1, 4, 1 },    { 3, 2, { 3, 6.9 }, 3, 6, 2 },
        { 0, 1, { 3, 99 }, 3, 7, 1 },
    };
    TreeWatch watch (demo().processor.getParameters());
    for (const auto& c : cases)
    {
        demoSet().motion.outputs.move[3].store (c.engineMove);
        demoSet().motion.outputs.legacyDepth[3].store (c.engineDepth);
        // Cleared for every row, since the row before has set both and the check at the end of the
        // loop would then prove nothing.
        scene.model().moving[3] = scene.model().trailing[3] = false;
        ASSERT_TRUE (apply (action ("rate", c.args)));
        const auto commands = drainDemo();
        ASSERT_EQ (commands.size(), 1u);
        EXPECT_EQ (commands[0].kind, MotionCommand::setMove);
        EXPECT_EQ (commands[0].target, 3);
        EXPECT_EQ (commands[0].move, c.move) << "engine move " << c.engineMove;
        EXPECT_EQ (commands[0].legacyRate, c.rate) << "engine move " << c.engineMove;
        EXPECT_EQ (commands[0].legacyDepth, c.depth) << "engine move " << c.engineMove;
        EXPECT_FALSE (commands[0].keepParameters);
        EXPECT_TRUE (scene.model().moving[3] && scene.model().trailing[3]);
    }
    // The last case's move controls: the free rate at the middle depth.
    EXPECT_EQ (demoPlain (3, "movesync"), 0.0f);
    EXPECT_EQ (demoPlain (3, "movedepth"), 50.0f);
    EXPECT_EQ (watch.begins, 0);
}

TEST_F (SceneDemo, SelectAllDeleteAndStillActAsTheKeysAndTheFreezeDo)
{
    ASSERT_TRUE (apply (action ("spawn", { 0 })));
    ASSERT_TRUE (apply (action ("spawn", { 2, 3000, 10, 1 })));
    drainDemo();
    EXPECT_FALSE (apply (action ("key", {}, "DELETE"))) << "nothing selected: the key does nothing";
    ASSERT_TRUE (apply (action ("selectall")));
    // Bits 0 and 2 are set; the empty slots 1 and 3 are not selected.
    EXPECT_EQ (scene.selectionMask(), 0b101);

    // Only target 2 is marked as moving, so a stop for target 0 as well would show in the count
    // below.
    scene.model().moving[2] = true;
    ASSERT_TRUE (apply (action ("still")));
    EXPECT_FALSE (scene.model().moving[2]);
    auto commands = drainDemo();
    ASSERT_EQ (commands.size(), 1u);
    EXPECT_EQ (commands[0].kind, MotionCommand::stop);
    EXPECT_EQ (commands[0].target, 2);
    EXPECT_TRUE (apply (action ("still"))) << "nothing moving is still a success";
    // The first call cleared the moving flag, so the second has no target left to stop.
    EXPECT_TRUE (drainDemo().empty());

    ASSERT_TRUE (apply (action ("key", {}, "DELETE")));
    // Deleting writes an amount of 0, the mark of an empty slot, and drops the selection with it.
    EXPECT_EQ (demoPlain (0, "db"), 0.0f);
    EXPECT_EQ (demoPlain (2, "db"), 0.0f);
    EXPECT_EQ (scene.selectionMask(), 0);
}

TEST_F (SceneDemo, CursorFollowsTheModelAndStartsOnAStartedActionsStart)
{
    ASSERT_TRUE (apply (action ("spawn", { 1, 200, 10, 1 })));
    // These verbs have no place on the field. They get a valid index here, so the refusal comes
    // from the verb and not from a bad target.
    for (const char* verb : { "still", "selectall", "key", "rate", "type", "char" })
    {
        double x = -1, y = -1;
        EXPECT_FALSE (scene.demoCursorPosition (action (verb, { 1 }, "DELETE"), 0.0, x, y)) << verb;
    }
    for (const char* verb : { "raise", "flip", "throw", "menu" })
    {
        double x = 0, y = 0;
        // None of these actions has been applied, so there is no remembered start and progress 0.3
        // makes no difference: the cursor waits on the target's centre.
        ASSERT_TRUE (scene.demoCursorPosition (action (verb, { 1 }), 0.3, x, y)) << verb;
        EXPECT_EQ (x, modelBox (1).centreX) << verb;
        EXPECT_EQ (y, modelBox (1).centreY) << verb;
    }
    double x = 0, y = 0;
    EXPECT_FALSE (scene.demoCursorPosition (action ("raise", {}), 0.3, x, y));
}

TEST_F (SceneDemo, AnchorsAndBoxesDescribeThePresentTargets)
{
    // The arguments are index, frequency, amount and width. Both targets have a positive amount,
    // so neither counts as defend until the flip further down.
    ASSERT_TRUE (apply (action ("spawn", { 1, 200, 1, 6 })));
    ASSERT_TRUE (apply (action ("spawn", { 3, 5000, 2, 12 })));
    const auto defend = scene.tutorialAnchor ("defend");
    ASSERT_EQ (defend.size(), 1u) << "no defend target: the first present one";
    const rsface::TargetBox b = modelBox (1);
    // The anchor reaches the larger half size out from the centre, so its width is twice that
    // whichever way the box is longer.
    const double r = std::max (b.halfWidth, b.halfHeight);
    EXPECT_NEAR (defend[0].x, b.centreX - r, 1e-4);
    EXPECT_NEAR (defend[0].w, 2 * r, 1e-4);
    EXPECT_EQ (scene.tutorialAnchor ("all").size(), 2u);
    EXPECT_TRUE (scene.tutorialAnchor ("nowhere").empty());

    ASSERT_TRUE (apply (action ("flip", { 3, -12 })));
    // Set directly in the model, as no engine move is needed to see the flag passed on.
    scene.model().trailing[3] = true;
    const auto boxes = scene.targetBoxes();
    // Only present targets are listed, in slot order, so the position in the list isn't the slot:
    // entry 1 is target 3, and callers have to use the index field.
    ASSERT_EQ (boxes.size(), 2u);
    EXPECT_EQ (boxes[0].index, 1);
    EXPECT_TRUE (boxes[0].attack);
    EXPECT_FALSE (boxes[0].trailing);
    EXPECT_EQ (boxes[1].index, 3);
    EXPECT_FALSE (boxes[1].attack);
    EXPECT_TRUE (boxes[1].trailing);
    EXPECT_FLOAT_EQ (boxes[1].centreX, static_cast<float> (modelBox (3).centreX));
    EXPECT_FLOAT_EQ (boxes[1].halfHeight, static_cast<float> (modelBox (3).halfHeight));
}

TEST_F (SceneDemo, ResetClearsTheInteractionAndListensToTheFollowShown)
{
    EXPECT_EQ (scene.listenedFollowParameter(), demo().getParameter ("follow")) << "the demo's follow while it runs";
    ASSERT_TRUE (apply (action ("spawn", { 0 })));
    ASSERT_TRUE (apply (action ("selectall")));
    const auto raise = action ("raise", { 0, 18, 1 });
    // Stops halfway from 6 to 18, at 12 dB, and leaves the scene with an unfinished action to
    // forget.
    ASSERT_TRUE (apply (raise, 0.5));
    auto* demoFollow = demo().getParameter ("follow");
    // A whole gesture, as a host or a button would make it. It is the gesture, not just the new
    // value, that the scene reports as seen.
    demoFollow->beginChangeGesture();
    demoFollow->setValueNotifyingHost (1.0f);
    demoFollow->endChangeGesture();
    ASSERT_TRUE (scene.followGestureSeen()) << "the demo's follow button is heard";

    EXPECT_TRUE (scene.resetInteraction()) << "follow of the tree in use is on";
    EXPECT_EQ (scene.selectionMask(), 0);
    for (const auto& p : scene.dropPulses())
        EXPECT_LT (p.startTime, -1e8);
    EXPECT_FALSE (scene.followGestureSeen());
    EXPECT_TRUE (scene.followDisplayOn());

    // The raise was forgotten: played again it starts from where the target is now.
    const float now = demoPlain (0, "db");
    // A raise still remembered would write its old start of 6 at progress 0. A forgotten one takes
    // the present 12 as its start and so changes nothing.
    ASSERT_TRUE (apply (raise, 0.0));
    EXPECT_EQ (demoPlain (0, "db"), now);

    // The reset after the stop is what moves the listener to the user's tree, so it has to come
    // second. TearDown then stops the demo once more, which must do no harm.
    processor.stopDemo();
    EXPECT_FALSE (scene.resetInteraction()) << "the user's follow is off";
    EXPECT_EQ (scene.listenedFollowParameter(), processor.parameters.getParameter ("follow"));
    processor.parameters.getParameter ("follow")->beginChangeGesture();
    processor.parameters.getParameter ("follow")->endChangeGesture();
    EXPECT_TRUE (scene.followGestureSeen()) << "the user's own follow is heard again";
}

TEST_F (SceneDemo, ReleasingHeldTargetsEndsAFlingMidway)
{
    ASSERT_TRUE (apply (action ("spawn", { 2, 420, 8, 1 })));
    TreeWatch watch (demo().processor.getParameters());
    const auto fling = action ("fling", { 2 });
    ASSERT_TRUE (apply (fling, 0.0));
    TestClock::advance (0.05);
    // Left before progress 1, so the fling's own release never comes and the press is still down.
    ASSERT_TRUE (apply (fling, 0.4));
    ASSERT_EQ (scene.model().drag.index, 2);
    ASSERT_TRUE (demoHeld (2));

    scene.releaseHeldTargets();
    EXPECT_EQ (scene.model().drag.index, -1);
    EXPECT_FALSE (demoHeld (2));
    // Ending the drag early must close the pointer's gestures just as a normal release does.
    EXPECT_EQ (watch.begins, watch.ends);
    drainDemo();
    double x = 0, y = 0;
    // A fling still remembered would answer with its old starting point; this one answers with the
    // centre of the target where the drag left it.
    ASSERT_TRUE (scene.demoCursorPosition (fling, 0.0, x, y));
    EXPECT_EQ (x, modelBox (2).centreX) << "the fling is forgotten: it would start again";
}

TEST_F (SceneDemo, MenuOpensTheTargetsMenuFromTheKeyboardOnlyOnAPresentTarget)
{
    EXPECT_FALSE (apply (action ("menu", { 3 }, "MOVE>WANDER"), 0.0)) << "no target 3 yet";
    EXPECT_EQ (rig.editor().menu.getComponent(), nullptr);
    ASSERT_TRUE (apply (action ("spawn", { 3, 6500, 14, 1 })));
    // A menu has no duration, so it opens on the first call, at progress 0.
    ASSERT_TRUE (apply (action ("menu", { 3 }, "MOVE>WANDER"), 0.0));
    ASSERT_NE (rig.editor().menu.getComponent(), nullptr);
    EXPECT_EQ (scene.targetMenuTargets(), std::vector<int> { 3 });
}

TEST_F (SceneDemo, TheUsersHintsComeBackAfterTheDemoEvenWhenAStepWasReplayed)
{
    // SetUp started the demo for a user who never had a target.
    vantle::ScreenState state;
    ASSERT_TRUE (apply (action ("spawn", { 0 })));
    // Filled before the demo stops, so it shows the demo's own target and not the user's empty
    // field.
    scene.fillFrameState (state);
    EXPECT_FALSE (state.showHints) << "the demo's target hides the hints";
    // Resets while the demo's target is present. What is kept about the user's hints must survive
    // this and not be replaced by the demo's state.
    scene.resetInteraction(); // a paused step replayed
    processor.stopDemo();
    scene.resetInteraction();
    // Comes after the stop, so the model is read from the user's tree again before the frame state
    // is filled from it.
    scene.syncFromParameters();
    scene.fillFrameState (state);
    EXPECT_TRUE (state.showHints) << "the user never had a target";
}
