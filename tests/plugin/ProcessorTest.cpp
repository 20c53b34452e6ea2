// The processor in-process: its name and layouts, a saved state that is not its own, the
// home follower and the process-wide demo owner.
#include "ParameterLayout.h"
#include "ProcessorTestSupport.h"
#include "motion/MotionTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <set>
#include <thread>

namespace
{
using namespace processortest;
// A layout passes when input and output match and have one or two channels. The quadraphonic pair
// shows that matching alone is not enough, and the two mixed pairs that a supported width alone is
// not either.
TEST (Processor, AcceptsOnlyEqualMonoOrStereoLayouts)
{
    RavelStrikeProcessor processor;
    const auto mono = juce::AudioChannelSet::mono(), stereo = juce::AudioChannelSet::stereo();
    struct Case { juce::AudioChannelSet in, out; bool accepted; };
    const Case cases[] = { { mono, mono, true }, { stereo, stereo, true }, { stereo, mono, false },
                           { mono, stereo, false }, { juce::AudioChannelSet::quadraphonic(), juce::AudioChannelSet::quadraphonic(), false } };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " to " << c.out.getDescription();
    }
}

TEST (Processor, IsNamedCinderHollow)
{
    RavelStrikeProcessor processor;
    EXPECT_EQ (processor.getName(), "CinderHollow");
}

TEST (Processor, StateRoundTripsAndForeignStateChangesNothing)
{
    RavelStrikeProcessor source;
    // Bypass is off by default, so finding it on in the second processor can only come from the
    // saved state.
    source.parameters.getParameter ("bypass")->setValueNotifyingHost (1.0f);
    juce::MemoryBlock state;
    source.getStateInformation (state);

    RavelStrikeProcessor restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (restored.parameters.getParameter ("bypass")->getValue(), 1.0f);

    juce::MemoryBlock foreign;
    // This block has JUCE's valid binary XML wrapping but a foreign root tag, so it gets past
    // decoding and must be turned down by its tag. The next two inputs fail earlier: bytes that
    // are no such block, then a null pointer with size 0.
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("SOMETHINGELSE"), foreign);
    const char garbage[] = "garbage";
    RavelStrikeProcessor untouched;
    untouched.setStateInformation (foreign.getData(), (int) foreign.getSize());
    untouched.setStateInformation (garbage, (int) sizeof (garbage));
    untouched.setStateInformation (nullptr, 0);
    EXPECT_EQ (untouched.parameters.getParameter ("bypass")->getValue(), 0.0f);
}
TEST (Processor, DescribesItselfToTheHost)
{
    RavelStrikeProcessor processor;
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.75);
    EXPECT_EQ (processor.getLatencySamples(), kLatency) << "known before the first preparation";
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_EQ (processor.getBypassParameter(), processor.parameters.getParameter ("bypass"));
    EXPECT_EQ (processor.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (processor.getMainBusNumOutputChannels(), 2);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    // Before a block has been processed the transport state is -1, distinct from the 0 or 1 a
    // plain stopped or playing flag would give.
    EXPECT_EQ (processor.transportState.load(), -1);
    EXPECT_EQ (processor.dryRingLength(), 0) << "nothing is sized before the first preparation";
}

// --- The home follower ----------------------------------------------------------------------

HomeRecord::Home homeOf (RavelStrikeProcessor& p, int t)
{
    // A failed load is reported but does not end the test, and the caller then gets whatever the
    // record holds by default. The index is not checked, so t must be 0 to 3.
    HomeRecord::Home h;
    EXPECT_TRUE (p.mainSet.motion.homes[(std::size_t) t].load (h));
    return h;
}

TEST (HomeFollower, APlacedTargetsChangeWritesItsWholeHome)
{
    RavelStrikeProcessor p;
    setPlain (p, "z1_focus", 1000.0f);
    // The count is taken after the focus write, so the test does not depend on whether that
    // earlier change was recorded; just the dB write that follows must add one.
    const int before = homeOf (p, 0).count;
    setPlain (p, "z1_db", -6.0f);
    const auto h = homeOf (p, 0);
    // The home splits the signed dB into an amount and a sign: -6 dB becomes y 6 with sign -1, and
    // 1000 Hz becomes x 9.9658 in octaves.
    EXPECT_NEAR (h.x, 9.965784284662087, 1.0e-6) << "log2 of 1000 Hz";
    EXPECT_EQ (h.y, 6.0);
    EXPECT_EQ (h.sign, -1);
    EXPECT_EQ (h.count, before + 1);

    // A focus change of a placed target writes again, from both current values.
    setPlain (p, "z1_focus", 250.0f);
    // The dB was not touched this time, so the sign of -1 must come from the parameter's current
    // value and not from the change being reported.
    EXPECT_NEAR (homeOf (p, 0).x, std::log2 (250.0), 1.0e-5);
    EXPECT_EQ (homeOf (p, 0).sign, -1);
    EXPECT_EQ (homeOf (p, 0).count, before + 2);
    for (int t = 1; t < 4; ++t)
        EXPECT_EQ (homeOf (p, t).count, 0) << "other targets untouched";
}

TEST (HomeFollower, IgnoresUnplacedTargetsOtherIdsAndChangesWhileLoading)
{
    RavelStrikeProcessor p;
    setPlain (p, "z2_db", 12.0f);
    const auto placed = homeOf (p, 1);
    ASSERT_EQ (placed.count, 1);

    // Going to 0 dB writes nothing, and so does moving the focus while the amount is 0. The record
    // keeps the 12 dB of the last placed state.
    setPlain (p, "z2_db", 0.0f);
    setPlain (p, "z2_focus", 5000.0f);
    EXPECT_EQ (homeOf (p, 1).count, 1) << "dB 0: the target is not placed";
    EXPECT_EQ (homeOf (p, 1).y, 12.0);

    setPlain (p, "z3_db", 9.0f);
    ASSERT_EQ (homeOf (p, 2).count, 1);
    // The follower is called directly with ids that nearly match: target digits outside 1 to 4, a
    // wrong first letter, names cut short, an empty id, and a letter where the digit belongs. Each
    // must be ignored without reading past the end of the string.
    for (const char* id : { "z5_db", "z0_focus", "a3_db", "z3", "z", "", "zz_db", "drive" })
        p.homeFollower.parameterChanged (id, 1.0f);
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ (homeOf (p, t).count, t == 1 || t == 2 ? 1 : 0) << "target " << t;

    // Target 3 is already placed and target 4 gets a non-zero dB, so both changes would be
    // recorded without the flag. Clearing the flag afterwards does not catch up on them.
    p.loading = true;
    setPlain (p, "z3_db", -20.0f);
    setPlain (p, "z4_db", 3.0f);
    p.loading = false;
    EXPECT_EQ (homeOf (p, 2).count, 1) << "a restore in progress does not reach the homes";
    EXPECT_EQ (homeOf (p, 2).y, 9.0);
    EXPECT_EQ (homeOf (p, 3).count, 0);
}

// Two threads change a target's focus and dB through the host path while the audio side takes
// homes: every home it takes has its amount and sign from one dB value (attack values are odd,
// defend values even) and its position from one focus value.
TEST (HomeFollower, ConcurrentChangesNeverYieldAHomeThatWasNotWritten)
{
    auto p = preparedProcessor (2, 64);
    MotionCommand sweep = motiontest::setMoveCommand (0, 1);
    // With this set, the set-move starts the target's motion without writing the move parameters.
    // The focus and dB chosen next also belong to the writers' value sets, so a home taken before
    // the threads start still counts as valid.
    sweep.keepParameters = true;
    setPlain (*p, "z1_focus", 100.0f);
    setPlain (*p, "z1_db", 5.0f);
    p->pushMotionCommand (sweep, false);
    run (*p, 2, 64);
    ASSERT_TRUE (p->mainSet.motion.current.targets[0].active);

    const float focuses[] = { 100.0f, 400.0f, 1600.0f, 6400.0f };
    std::atomic<bool> stop { false };
    std::thread focusWriter ([&] {
        for (int i = 0; !stop; ++i)
            setPlain (*p, "z1_focus", focuses[i % 4]);
    });
    std::thread dbWriter ([&] {
        // Even i gives 1, 5, 9, 13, 3, 7, 11 and odd i gives -4, -8, -12, -2, -6, -10, -14 as the
        // loop runs. A home with amount 4 and a positive sign would therefore mix two different
        // writes.
        for (int i = 0; !stop; ++i)
            setPlain (*p, "z1_db", i % 2 == 0 ? (float) (1 + 2 * (i % 7)) : -(float) (2 + 2 * (i % 7)));
    });

    // The four focus values lie two octaves apart, so a tolerance of 1.0e-4 cannot confuse them. A
    // half-updated position or a fractional amount fails, as does an amount whose parity disagrees
    // with its sign.
    const auto valid = [&] (double x, double y, int sign) {
        const bool odd = std::lround (y) % 2 == 1;
        bool knownFocus = false;
        for (float f : focuses)
            knownFocus = knownFocus || std::abs (x - std::log2 ((double) f)) < 1.0e-4;
        return knownFocus && std::abs (y - std::round (y)) < 1.0e-4 && odd == (sign > 0);
    };
    int taken = 0, bad = 0;
    std::int32_t seen = p->mainSet.motion.homeSeen[0];
    // A loaded machine can starve the writers: run on past 3000 blocks until enough homes were
    // taken, within a deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    for (int b = 0; (b < 3000 || taken <= 10) && std::chrono::steady_clock::now() < deadline; ++b)
    {
        run (*p, 1, 64);
        // An unchanged counter means that this block took no new home, so there is nothing to
        // judge. Several writes between two blocks show up as one taken home.
        if (p->mainSet.motion.homeSeen[0] == seen)
            continue;
        seen = p->mainSet.motion.homeSeen[0];
        ++taken;
        const auto& t = p->mainSet.motion.current.targets[0];
        // The short circuit raises bad just for invalid homes. The first three are printed and the
        // rest merely counted, which keeps a broken run's log readable.
        if (!valid (t.x, t.y, p->mainSet.motion.polarity[0]) && bad++ < 3)
            ADD_FAILURE() << "took (" << t.x << ", " << t.y << ", " << p->mainSet.motion.polarity[0] << ")";
    }
    // The flag must be set before the joins, or the writers would loop for ever. Nothing in the
    // loop above returns early, which matters because destroying a thread that is still joinable
    // ends the whole program.
    stop = true;
    focusWriter.join();
    dbWriter.join();
    EXPECT_EQ (bad, 0);
    // Without this lower bound the test would pass when no home had been taken and nothing had
    // been checked.
    EXPECT_GT (taken, 10);

    // The latest change wins: the record ends with the values the parameters hold.
    const auto last = homeOf (*p, 0);
    // Both writers have finished, so the parameters hold still and can be compared with the
    // record.
    const float db = plainOf (*p, "z1_db");
    EXPECT_NEAR (last.x, std::log2 ((double) plainOf (*p, "z1_focus")), 1.0e-9);
    EXPECT_EQ (last.y, std::abs ((double) db));
    EXPECT_EQ (last.sign, db < 0.0f ? -1 : 1);
}

// --- The process-wide demo owner ---------------------------------------------------------------

TEST (DemoOwner, IsClaimedByOneProcessorAndGivenBackOnlyByIt)
{
    // The owner is shared by the whole process, so a claim left behind by an earlier test would
    // make the checks below meaningless. The test stops here in that case.
    ASSERT_EQ (RavelStrikeProcessor::demoOwner(), nullptr);
    // Held by pointer so that the test can choose the moment of destruction and look at the owner
    // afterwards.
    auto first = std::make_unique<RavelStrikeProcessor>();
    {
        RavelStrikeProcessor second;
        EXPECT_TRUE (first->claimDemoOwner());
        EXPECT_TRUE (first->claimDemoOwner()) << "a holder claiming again still holds it";
        EXPECT_FALSE (second.claimDemoOwner());
        // Releasing without holding the claim must do nothing; otherwise any second instance could
        // take the claim from the first.
        second.releaseDemoOwner();
        EXPECT_EQ (RavelStrikeProcessor::demoOwner(), first.get());
    } // destroying a processor that never played leaves the claim alone
    EXPECT_EQ (RavelStrikeProcessor::demoOwner(), first.get());
    first.reset();
    EXPECT_EQ (RavelStrikeProcessor::demoOwner(), nullptr) << "the destructor gives it back";
}
} // namespace
