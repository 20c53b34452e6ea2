// The demo engine of the processor: the owner across processors and the refusals, the demo tree's
// start values, the fade in and out measured on the output against processors that play each sound
// alone, the power, offline and state-load stops, a new preparation, the capture, fade-out and
// restore hand-shake, the undo hold, the saved state during the demo and the field's branches.
#include "ProcessorTestSupport.h"
#include "UndoTestSupport.h"
#include "motion/MotionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using namespace processortest;

// Reads the demo's own parameter tree, not the user's, which plainOf reads. The raw value is
// already in plain units, so nothing is converted. The id must exist, since JUCE returns null for
// an unknown one.
float demoPlain (RavelStrikeProcessor& p, const juce::String& id)
{
    return p.demoTree()->getRawParameterValue (id)->load();
}

// Takes a plain value such as 300 for a focus and converts it, because setValueNotifyingHost
// expects the normalised range 0 to 1.
void setDemoPlain (RavelStrikeProcessor& p, const juce::String& id, float plain)
{
    auto* parameter = p.demoTree()->getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

/// Runs the processors on the same signal in blocks of `length`; returns each one's left output.
std::vector<std::vector<float>> runSideBySide (std::vector<RavelStrikeProcessor*> ps, int blocks, int length, long& position)
{
    std::vector<std::vector<float>> out (ps.size());
    juce::AudioBuffer<float> buffer (2, length);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        for (std::size_t k = 0; k < ps.size(); ++k)
        {
            // processBlock overwrites the buffer with its output, so the signal is written afresh
            // for each processor. All get the same position and therefore the same input.
            fillSignal (buffer, position);
            ps[k]->processBlock (buffer, midi);
            out[k].insert (out[k].end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + length);
        }
        // Moves on only after every processor has had the block. As position is the caller's
        // variable, the next call continues the signal without a jump.
        position += length;
    }
    return out;
}

// The claim is shared by all processors through the static demoOwner(). Status 0 means a start
// would succeed, and 1 that another processor holds the demo; startDemo answers with the same
// codes.
TEST (DemoOwner, OneProcessorPlaysTheDemoAtATimeAndOnlyItsOwnerReleasesIt)
{
    auto first = preparedProcessor();
    auto second = preparedProcessor();
    EXPECT_EQ (first->startDemo(), 0);
    EXPECT_TRUE (first->isDemoRunning());
    EXPECT_EQ (second->getDemoStatus(), 1);
    EXPECT_EQ (second->startDemo(), 1);
    EXPECT_EQ (second->demoRecord(), nullptr) << "a refusal builds nothing";
    EXPECT_FALSE (second->isDemoRunning());
    {
        // Built and destroyed inside this scope, so that its destructor runs while first holds the
        // claim.
        auto bystander = preparedProcessor();
    }
    EXPECT_EQ (RavelStrikeProcessor::demoOwner(), first.get()) << "a processor that never played leaves the claim";

    first->stopDemo();
    EXPECT_EQ (second->getDemoStatus(), 0);
    EXPECT_EQ (second->startDemo(), 0);
    EXPECT_EQ (first->startDemo(), 1);

    // Destroying the owner while its demo runs gives the demo back.
    second.reset();
    EXPECT_EQ (RavelStrikeProcessor::demoOwner(), nullptr);
    EXPECT_EQ (first->startDemo(), 0);
    first->stopDemo();
}

// Status 3 stands for power off and 2 for offline rendering. Both are checked before anything is
// claimed or built, hence the null owner and null record after the refusals.
TEST (DemoOwner, PowerOffAndOfflineRenderingRefuseAndClaimNothing)
{
    auto p = preparedProcessor();
    setPlain (*p, "bypass", 1.0f);
    EXPECT_EQ (p->getDemoStatus(), 3);
    EXPECT_EQ (p->startDemo(), 3);
    setPlain (*p, "bypass", 0.0f);
    p->setNonRealtime (true);
    EXPECT_EQ (p->getDemoStatus(), 2);
    EXPECT_EQ (p->startDemo(), 2);
    EXPECT_EQ (RavelStrikeProcessor::demoOwner(), nullptr);
    EXPECT_EQ (p->demoRecord(), nullptr);
    p->setNonRealtime (false);
    EXPECT_EQ (p->getDemoStatus(), 0);

    // Requests without a running demo do nothing and the two queries answer done.
    p->requestDemoFadeOut();
    p->captureDemoState();
    p->restoreDemoState();
    p->setDemoPaused (true);
    EXPECT_TRUE (p->isDemoFadeOutDone());
    EXPECT_TRUE (p->isDemoRestoreDone());
}

TEST (DemoStart, StartsFromDefaultsWithTheUsersLimitAutoLevelAndOutput)
{
    auto p = preparedProcessor();
    setPlain (*p, "limit", 1.0f);
    setPlain (*p, "autolevel", 0.0f);
    setPlain (*p, "output", -6.0f);
    setPlain (*p, "drive", 30.0f);
    ASSERT_EQ (p->startDemo(), 0);
    EXPECT_EQ (demoPlain (*p, "limit"), 1.0f);
    EXPECT_EQ (demoPlain (*p, "autolevel"), 0.0f);
    EXPECT_EQ (demoPlain (*p, "output"), -6.0f);
    // 12 is the demo's default drive. Unlike limit, auto level and output, the user's 30 is not
    // carried over.
    EXPECT_EQ (demoPlain (*p, "drive"), 12.0f);
    EXPECT_EQ (plainOf (*p, "drive"), 30.0f) << "the user's tree is untouched";

    // A second start while running resets nothing.
    setDemoPlain (*p, "drive", 40.0f);
    EXPECT_EQ (p->startDemo(), 0);
    EXPECT_EQ (demoPlain (*p, "drive"), 40.0f);

    // A start after the stop begins from the defaults again.
    p->stopDemo();
    run (*p, 40);
    ASSERT_EQ (p->startDemo(), 0);
    EXPECT_EQ (demoPlain (*p, "drive"), 12.0f);
    p->stopDemo();
}

// The user's tree plays the dry signal (mix 0), the demo its default distortion; the output must
// be the user's sound plus the raised-cosine share of the difference, 0.3 s in and 0.3 s out.
TEST (DemoCrossFade, FadesInAndOutOverAThirdOfASecondAlongTheRaisedCosine)
{
    // Three processors get one input: the blend under test, the user's sound alone and the demo's
    // sound alone. The last plays the defaults as its ordinary machine, with no demo started.
    auto withDemo = preparedProcessor();
    auto user = preparedProcessor();
    auto demoAlone = preparedProcessor();
    setPlain (*withDemo, "mix", 0.0f);
    setPlain (*user, "mix", 0.0f);
    long position = 0;

    // At 480 samples per 10 ms the fade lasts 14400 samples. The 35 blocks of 480 in measure make
    // 16800, so each call covers a whole fade and some of the steady state after it.
    const double fadeSamples = 0.3 * kRate;
    const auto measure = [&] (bool in) {
        const auto out = runSideBySide ({ withDemo.get(), user.get(), demoAlone.get() }, 35, 480, position);
        int measured = 0;
        double worst = 0.0;
        for (std::size_t i = 0; i < out[0].size(); ++i)
        {
            const double u = out[1][i], d = out[2][i];
            // Where the two sounds nearly meet, dividing by their difference would magnify
            // rounding errors, so those samples are left out.
            if (std::abs (d - u) < 0.05)
                continue;
            // Solves out = u + share * (d - u) for the share of the demo in this sample.
            const double share = (out[0][i] - u) / (d - u);
            // The first sample already counts as one step, hence i + 1, and x stays at 1 after the
            // fade. At i = 3599 x is 0.25, which gives about 0.146 fading in and 0.854 fading out.
            const double x = std::min (1.0, (double) (i + 1) / fadeSamples);
            const double expected = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * (in ? x : 1.0 - x));
            worst = std::max (worst, std::abs (share - expected));
            ++measured;
        }
        // If nearly all samples were skipped, worst would stay near 0 and prove nothing, so a
        // minimum number must have been measured.
        EXPECT_GT (measured, 2000);
        EXPECT_LT (worst, 2e-3) << (in ? "fade-in" : "fade-out");
    };
    // measure counts the fade from its own first sample, so it must directly follow the start or
    // the stop with no block run in between.
    ASSERT_EQ (withDemo->startDemo(), 0);
    measure (true);
    EXPECT_EQ (withDemo->getDemoMix(), 1.0f);
    withDemo->stopDemo();
    measure (false);
    EXPECT_EQ (withDemo->getDemoMix(), 0.0f);
    EXPECT_FALSE (withDemo->takeDemoStopped()) << "a stop by the front end raises no notice";
}

TEST (DemoStops, PowerOffReturnsToTheUsersSoundWithin10MsAndRaisesOneNotice)
{
    auto withDemo = preparedProcessor();
    auto user = preparedProcessor();
    long position = 0;
    ASSERT_EQ (withDemo->startDemo(), 0);
    // 40 blocks of 480 are 19200 samples, more than the 14400 of the fade-in, so the demo is fully
    // in before the power goes off.
    runSideBySide ({ withDemo.get(), user.get() }, 40, 480, position);
    ASSERT_EQ (withDemo->getDemoMix(), 1.0f);

    setPlain (*withDemo, "bypass", 1.0f);
    // The reference is switched off too, so both processors make the same power transition and
    // only the demo could make them differ.
    setPlain (*user, "bypass", 1.0f);
    runSideBySide ({ withDemo.get(), user.get() }, 1, 480, position);
    EXPECT_EQ (withDemo->getDemoMix(), 0.0f) << "gone after 10 ms";
    const auto out = runSideBySide ({ withDemo.get(), user.get() }, 2, 480, position);
    // Exact equality of every sample: once its mix is 0 the demo adds nothing at all.
    EXPECT_EQ (out[0], out[1]);
    // Taking the notice clears it, so the second call answers false.
    EXPECT_TRUE (withDemo->takeDemoStopped());
    EXPECT_FALSE (withDemo->takeDemoStopped());
    EXPECT_TRUE (withDemo->isDemoRunning()) << "until the front end stops it";
    withDemo->stopDemo();
    EXPECT_FALSE (withDemo->takeDemoStopped());
}

TEST (DemoStops, OfflineRenderingCutsTheDemoAtOnceAndAStateLoadStopsItOnce)
{
    auto p = preparedProcessor();
    ASSERT_EQ (p->startDemo(), 0);
    run (*p, 10);
    ASSERT_GT (p->getDemoMix(), 0.0f);
    p->setNonRealtime (true);
    // A single block is enough because offline rendering cuts the demo without a fade.
    run (*p, 1);
    EXPECT_EQ (p->getDemoMix(), 0.0f);
    EXPECT_TRUE (p->takeDemoStopped());
    p->stopDemo();
    p->setNonRealtime (false);

    juce::MemoryBlock state;
    p->getStateInformation (state);
    ASSERT_EQ (p->startDemo(), 0);
    run (*p, 10);
    p->setStateInformation (state.getData(), (int) state.getSize());
    // The second load finds the demo already stopping and must not raise a second notice.
    p->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_TRUE (p->takeDemoStopped());
    EXPECT_FALSE (p->takeDemoStopped());
    EXPECT_TRUE (p->isDemoRunning());
    run (*p, 40);
    EXPECT_EQ (p->getDemoMix(), 0.0f) << "faded out";
    p->stopDemo();
}

TEST (DemoPreparation, ANewPreparePreparesTheDemoAgainAndPlaysItAtOnce)
{
    auto p = preparedProcessor();
    ASSERT_EQ (p->startDemo(), 0);
    run (*p, 3);
    const auto prepares = p->demoRecord()->prepareCount.load();
    // Preparing while the demo runs prepares its engine exactly once more, with the new rate and
    // block size, and leaves it at full mix without a new fade-in.
    p->prepareToPlay (96000.0, 256);
    EXPECT_EQ (p->demoRecord()->prepareCount.load(), prepares + 1);
    EXPECT_EQ (p->demoRecord()->sampleRate, 96000.0);
    EXPECT_EQ (p->demoRecord()->inputLeft.size(), 256u);
    EXPECT_EQ (p->getDemoMix(), 1.0f);

    // A restart while the demo still fades out keeps the engine and clears its motion by command.
    p->stopDemo();
    // Two blocks of 256 are 512 samples, about 5 ms at 96 kHz, so the 0.3 s fade-out is still
    // under way at the restart.
    run (*p, 2, 256);
    ASSERT_GT (p->getDemoMix(), 0.0f);
    ASSERT_EQ (p->startDemo(), 0);
    EXPECT_EQ (p->demoRecord()->prepareCount.load(), prepares + 1);
    p->stopDemo();
    // 120 blocks of 256 are 30720 samples, beyond the 28800 that 0.3 s takes at 96 kHz. The engine
    // is then idle, and the next start prepares it again.
    run (*p, 120, 256);
    EXPECT_EQ (p->getDemoMix(), 0.0f);
    ASSERT_EQ (p->startDemo(), 0);
    EXPECT_EQ (p->demoRecord()->prepareCount.load(), prepares + 2) << "an idle engine is prepared afresh";
    EXPECT_EQ (p->demoRecord()->preparesUnderBlock.load(), 0u);
    p->stopDemo();
}

// Gives each test a running demo with two placed targets, follow switched on and motion under way,
// so that a capture has changing state to hold.
class DemoHandshake : public testing::Test
{
protected:
    void SetUp() override
    {
        p = preparedProcessor (2, 480);
        ASSERT_EQ (p->startDemo(), 0);
        // Read after the start, because a processor that has never started the demo has no record.
        // The pointer is borrowed from p and must not outlive it.
        demo = p->demoRecord();
        setDemoPlain (*p, "z1_focus", 300.0f);
        setDemoPlain (*p, "z1_db", 12.0f);
        setDemoPlain (*p, "z2_focus", 3000.0f);
        setDemoPlain (*p, "z2_db", -9.0f);
        setDemoPlain (*p, "follow", 1.0f);
        p->pushMotionCommand (motiontest::setMoveCommand (0, 1), false);
        p->pushMotionCommand (motiontest::throwCommand (1, 11.0, 9.0, -3.0, 20.0), false);
        run (*p, 20, 480, &position);
    }
    // Gives the claim back so that the next test can start its own demo.
    void TearDown() override { p->stopDemo(); }

    std::unique_ptr<RavelStrikeProcessor> p;
    ravelstrike::DemoEngine* demo = nullptr;
    long position = 0;
};

TEST_F (DemoHandshake, ARestoreAfterAFadeOutPutsBackTheCapturedMotionHeldFlagsAndFollowState)
{
    // Paused, the block that captures leaves the motion where the capture took it.
    rsface::setEngineZoneHeld (*p, 2, true);
    // The pause comes before the capture. Otherwise the same block would move the motion on, and
    // the copies taken below would not match what was captured.
    p->setDemoPaused (true);
    p->captureDemoState();
    run (*p, 1, 480, &position);
    p->setDemoPaused (false);
    // A request is answered when its acknowledgement counter equals the request counter, which
    // takes a block to happen.
    ASSERT_EQ (demo->captureAck.load(), demo->captureRequest.load());
    // A copy, not a reference, since the live state goes on changing below.
    const MotionSimState captured = demo->set.motion.sim;
    std::array<ravelstrike::TargetFollow, 4> follow;
    for (int t = 0; t < 4; ++t)
        follow[(std::size_t) t] = demo->set.analysis.targetFollow (t);
    const float drive = demoPlain (*p, "drive");

    // The demo plays on and changes.
    setDemoPlain (*p, "drive", 35.0f);
    rsface::setEngineZoneHeld (*p, 2, false);
    run (*p, 30, 480, &position);
    // Makes sure the motion really left the captured step; without that the later comparison would
    // hold even if nothing were restored.
    ASSERT_NE (demo->set.motion.sim.step, captured.step);

    // The controller's order: pause, fade out (10 ms: 480 samples), restore, wait, play.
    p->setDemoPaused (true);
    p->requestDemoFadeOut();
    EXPECT_FALSE (p->isDemoFadeOutDone());
    // 470 samples fall just short of the 480 of the fade, and the 20 that follow pass it.
    run (*p, 1, 470, &position);
    EXPECT_FALSE (p->isDemoFadeOutDone());
    EXPECT_GT (demo->fadeGain, 0.0f);
    run (*p, 1, 20, &position);
    EXPECT_TRUE (p->isDemoFadeOutDone());
    p->restoreDemoState();
    // Parameters are back as soon as restoreDemoState returns, while motion, held flags and follow
    // state wait for the next block.
    EXPECT_EQ (demoPlain (*p, "drive"), drive);
    EXPECT_FALSE (p->isDemoRestoreDone());
    run (*p, 1, 480, &position);
    EXPECT_TRUE (p->isDemoRestoreDone());
    EXPECT_EQ (demo->set.motion.sim.step, captured.step);
    EXPECT_EQ (demo->set.motion.sim.curX, captured.curX);
    EXPECT_EQ (demo->set.motion.sim.vy, captured.vy);
    // The flag was cleared after the capture, so true here can only come from the restore.
    EXPECT_TRUE (demo->set.heldTargets[2].load());
    for (int t = 0; t < 4; ++t)
    {
        EXPECT_EQ (demo->set.analysis.targetFollow (t).boundId, follow[(std::size_t) t].boundId) << t;
        EXPECT_EQ (demo->set.analysis.targetFollow (t).shift, follow[(std::size_t) t].shift) << t;
    }
    // 20 ms back in: the 480 samples of that block and 480 more.
    EXPECT_LT (demo->fadeGain, 0.6f);
    run (*p, 1, 470, &position);
    EXPECT_LT (demo->fadeGain, 1.0f);
    run (*p, 1, 20, &position);
    EXPECT_EQ (demo->fadeGain, 1.0f);
    p->setDemoPaused (false);
}

TEST_F (DemoHandshake, TwoFadeOutsBeforeARestoreEndInOneRestoreAndAStopAnswersAPendingOne)
{
    p->captureDemoState();
    p->requestDemoFadeOut();
    p->requestDemoFadeOut();
    run (*p, 2, 480, &position);
    EXPECT_TRUE (p->isDemoFadeOutDone());
    EXPECT_EQ (demo->fadeGain, 0.0f);
    p->restoreDemoState();
    // The restore request catches up with the fade counter, however many fades were asked for, so
    // one restore answers both.
    EXPECT_EQ (demo->restoreRequest.load(), demo->fadeRequest.load());
    run (*p, 1, 480, &position);
    EXPECT_TRUE (p->isDemoRestoreDone());
    EXPECT_GT (demo->fadeGain, 0.0f) << "rising again";

    // A stop during a fade-out ends it in a restore that copies nothing: the demo fades back in.
    p->requestDemoFadeOut();
    run (*p, 2, 480, &position);
    // Noted while faded out, to tell a motion that carries on from one put back to the capture.
    const auto stepBefore = demo->set.motion.sim.step;
    p->setDemoPaused (true);
    p->stopDemo();
    EXPECT_FALSE (demo->paused.load());
    run (*p, 1, 480, &position);
    EXPECT_EQ (demo->restoreAck.load(), demo->fadeRequest.load());
    EXPECT_GT (demo->set.motion.sim.step, stepBefore) << "not put back, and no longer paused";
    EXPECT_GT (demo->fadeGain, 0.0f);
    ASSERT_EQ (p->startDemo(), 0);
}

TEST (DemoUndo, NothingIsRecordedWhileTheDemoRunsAndRecordingResumesAfter)
{
    undotest::UndoRig rig;
    rig.p.prepareToPlay (kRate, 512);
    rig.edit ("drive", 5.0f);
    rig.settle();
    // Counted after the first edit has settled, so later differences come only from the edits made
    // during and after the demo.
    const int entries = rig.undo.getNumEntries();
    ASSERT_EQ (rig.p.startDemo(), 0);
    rig.edit ("drive", 7.0f);
    rig.settle();
    EXPECT_EQ (rig.undo.getNumEntries(), entries);
    rig.p.stopDemo();
    rig.edit ("drive", 9.0f);
    rig.settle();
    EXPECT_EQ (rig.undo.getNumEntries(), entries + 1);
}

TEST (DemoState, AStateSavedDuringTheDemoHoldsTheUsersMachine)
{
    auto p = preparedProcessor();
    setPlain (*p, "drive", 5.0f);
    setPlain (*p, "z1_focus", 400.0f);
    setPlain (*p, "z1_db", 6.0f);
    ASSERT_EQ (p->startDemo(), 0);
    setDemoPlain (*p, "drive", 40.0f);
    setDemoPlain (*p, "z1_db", -12.0f);
    // Sent through the same call as a user's move, but while the demo runs it reaches the demo's
    // motion and leaves the main set alone.
    p->pushMotionCommand (motiontest::setMoveCommand (0, 2, 4, 2), false);
    run (*p, 10);
    juce::MemoryBlock state;
    p->getStateInformation (state);

    auto fresh = preparedProcessor();
    // Loading into a new processor shows what the saved bytes hold, independent of anything p
    // still has in memory.
    fresh->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (plainOf (*fresh, "drive"), 5.0f);
    EXPECT_EQ (plainOf (*fresh, "z1_db"), 6.0f);
    EXPECT_FALSE (p->mainSet.motion.current.targets[0].active) << "the demo's move went to the demo";
    EXPECT_EQ (plainOf (*p, "z1_movedepth"), 50.0f);
    EXPECT_EQ (demoPlain (*p, "z1_movedepth"), 100.0f);
    p->stopDemo();
}

TEST (DemoBranches, TheFieldsHoldsReachTheEnginesInUse)
{
    auto p = preparedProcessor();
    ASSERT_EQ (p->startDemo(), 0);
    // The same call is routed by whether the demo runs: to the demo's set now, and to the main set
    // straight after the stop, with no block run in between.
    rsface::setEngineZoneHeld (*p, 1, true);
    EXPECT_TRUE (p->demoRecord()->set.heldTargets[1].load());
    EXPECT_FALSE (p->mainSet.heldTargets[1].load());
    p->stopDemo();
    rsface::setEngineZoneHeld (*p, 1, true);
    EXPECT_TRUE (p->mainSet.heldTargets[1].load());
}
} // namespace
