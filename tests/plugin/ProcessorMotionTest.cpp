// The field's operations on the processor: a set-move mirrored into the move parameters before it
// reaches the motion ring, follow requests and the held flags.
#include "MotionOperations.h"
#include "ProcessorTestSupport.h"
#include "motion/MotionTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace processortest;

/// Counts the change gestures that reach the processor's listeners.
struct GestureCounter : juce::AudioProcessorListener
{
    // Neither counter is reset between steps, so a later check compares with the running total: 4
    // after the first command and still 4 after one that opens no gestures.
    int begun = 0, ended = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begun; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ended; }
};

struct MoveControls
{
    float depth, rate, sync, note;
};

MoveControls moveControlsOf (RavelStrikeProcessor& p, int t)
{
    // The suffix is joined to the zero-based target index by the plugin's own helper, so the test
    // follows its id scheme and needs no copy of it.
    const auto id = [t] (const char* suffix) { return ravelstrike::targetParameterId (t, suffix); };
    return { plainOf (p, id ("movedepth")), plainOf (p, id ("moverate")), plainOf (p, id ("movesync")), plainOf (p, id ("movenote")) };
}

// Each row gives a legacy rate and depth code and the four plain values they must become. Depth
// codes 0, 1 and 2 give 25, 50 and 100 percent, and the out-of-range code 5 also ends at 100.
TEST (SetTargetMove, WritesTheMoveControlsOfALegacyRateAndDepth)
{
    struct Case { int rate, depth; MoveControls expected; };
    const Case cases[] = {
        { 2, 1, { 50.0f, 0.4f, 1.0f, 13.0f } },   // 1 beat: "1/4"
        { 7, 0, { 25.0f, 0.4f, 0.0f, 6.0f } },    // free; 5 beats is nearest to "2 BARS T"
        { 0, 2, { 100.0f, 0.4f, 1.0f, 19.0f } },  // 1/16
        { 6, 5, { 100.0f, 0.4f, 1.0f, 1.0f } },   // 4 bars
        { 9, 1, { 50.0f, 0.4f, 1.0f, 6.0f } },    // beyond the table: synced at 5 beats
    };
    for (const auto& c : cases)
    {
        // A fresh processor for each row keeps one row's values from hiding a control that the
        // next row fails to write.
        RavelStrikeProcessor p;
        ravelstrike::setTargetMove (p.parameters, 2, c.rate, c.depth, false);
        const auto m = moveControlsOf (p, 2);
        EXPECT_EQ (m.depth, c.expected.depth) << "rate " << c.rate << ", depth " << c.depth;
        EXPECT_NEAR (m.rate, c.expected.rate, 1.0e-6f);
        EXPECT_EQ (m.sync, c.expected.sync);
        EXPECT_EQ (m.note, c.expected.note);
        // Target 1 sits next to the written target 2, so an index that is off by one would show
        // here in the rows whose depth is not 50.
        const auto untouched = moveControlsOf (p, 1);
        EXPECT_EQ (untouched.depth, 50.0f) << "another target keeps its default";
    }
}

TEST (PushMotionCommand, MirrorsASetMoveIntoTheParametersThenQueuesIt)
{
    RavelStrikeProcessor p;
    GestureCounter gestures;
    p.addListener (&gestures);

    // Target 1 with rate code 2 and depth code 0, which must read back as note 13 and depth 25.
    MotionCommand setMove = motiontest::setMoveCommand (1, 1, 2, 0);
    p.pushMotionCommand (setMove, false);
    EXPECT_EQ (moveControlsOf (p, 1).depth, 25.0f);
    EXPECT_EQ (moveControlsOf (p, 1).note, 13.0f);
    EXPECT_EQ (gestures.begun, 4) << "one gesture per move control";
    EXPECT_EQ (gestures.ended, 4);

    // Inside the caller's gesture: no gestures of its own.
    setMove.legacyDepth = 2;
    // The second argument says that the caller already holds a gesture. The depth still moves from
    // 25 to 100, but the count stays at 4.
    p.pushMotionCommand (setMove, true);
    EXPECT_EQ (moveControlsOf (p, 1).depth, 100.0f);
    EXPECT_EQ (gestures.begun, 4);

    // Kept parameters, a target of 4 or more, another kind: the parameters stay as they are.
    MotionCommand kept = setMove, beyond = setMove, other = setMove;
    kept.keepParameters = true;
    kept.legacyDepth = 0;
    beyond.target = 4;
    beyond.legacyDepth = 0;
    other.kind = MotionCommand::stop;
    other.legacyDepth = 0;
    for (const auto& c : { kept, beyond, other })
        p.pushMotionCommand (c, false);
    EXPECT_EQ (moveControlsOf (p, 1).depth, 100.0f);
    for (int t : { 0, 2, 3 })
        EXPECT_EQ (moveControlsOf (p, t).depth, 50.0f) << t;

    // Every command reached the ring unchanged, in order.
    std::vector<MotionCommand> queued;
    for (MotionCommand c; p.mainSet.motion.commands.pop (c);)
        queued.push_back (c);
    // Two mirrored commands plus the three that leave the parameters alone make five. Index 3 is
    // the one for target 4, which is queued even though it has no parameters to write.
    ASSERT_EQ (queued.size(), 5u);
    EXPECT_EQ (queued[3].target, 4);
    EXPECT_EQ (queued[3].kind, MotionCommand::setMove);
    EXPECT_EQ (queued[3].legacyDepth, 0);
    EXPECT_EQ (queued[4].kind, MotionCommand::stop);
    // The counter is declared after the processor and so is destroyed first; left registered, it
    // would be a dangling listener.
    p.removeListener (&gestures);
}

TEST (FieldHooks, HeldFlagsReachTheMotionEngineAndFollowRequestsTheAnalysis)
{
    auto p = preparedProcessor();
    rsface::setEngineZoneHeld (*p, 0, true);
    rsface::setEngineZoneHeld (*p, 3, true);
    rsface::setEngineZoneHeld (*p, 4, true);
    // Zones 4 and -1 lie just outside 0 to 3 and must leave no bit, so after the next block the
    // mask is bit 0 plus bit 3, 0b1001.
    rsface::setEngineZoneHeld (*p, -1, true);
    run (*p, 1);
    EXPECT_EQ (p->mainSet.motion.heldMask, 0b1001u);
    rsface::setEngineZoneHeld (*p, 3, false);
    run (*p, 1);
    EXPECT_EQ (p->mainSet.motion.heldMask, 0b0001u);

    // The return value tells whether the target index was accepted: 2 is in range, while 4 and -1
    // are refused.
    EXPECT_TRUE (p->requestFollow (2, 440.0, 0));
    EXPECT_FALSE (p->requestFollow (4, 440.0, 0));
    EXPECT_FALSE (p->requestFollow (-1, 0.0, 0));
}
} // namespace
