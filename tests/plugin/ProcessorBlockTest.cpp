// The block callback in-process: preparation sizes, the power cross-fade, the chunk cut, mono
// input, follow shifts, the transport and the step budget, non-finite input and the KICK
// detector, and blocks that arrive before any preparation.
#include "EngineSet.h"
#include "ProcessorTestSupport.h"
#include "motion/MotionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using namespace processortest;

// The expected lengths are powers of two with room beyond the block: 45 samples still fit a ring
// of 64, while 46 need 128. Even a block size of 0 gets the 64-sample ring.
TEST (ProcessorPrepare, SizesTheDryRingsForTheBlockAndTheEngineDelay)
{
    struct Case { int blockSize, ringLength; };
    for (const Case c : { Case { 512, 1024 }, Case { 45, 64 }, Case { 46, 128 }, Case { 1, 64 }, Case { 0, 64 },
                          Case { 8192, 16384 } })
    {
        // A new processor for each case, so no ring length can be left over from the case before.
        RavelStrikeProcessor p;
        p.prepareToPlay (kRate, c.blockSize);
        EXPECT_EQ (p.dryRingLength(), c.ringLength) << "block size " << c.blockSize;
        EXPECT_EQ (p.getLatencySamples(), kLatency);
    }
}

// Preparing while off starts dry (no fade-in of the processed signal); a rate that is not finite
// runs at 48 kHz, so the fade still takes 480 samples.
TEST (ProcessorPrepare, StartsWhereThePowerSwitchStands)
{
    for (double rate : { kRate, std::numeric_limits<double>::quiet_NaN(), -1.0 })
    {
        RavelStrikeProcessor p;
        // The switch is set before the preparation, because that is when the fade takes its
        // starting position. Set afterwards, it would start a fade and the first samples would not
        // be purely dry.
        setPlain (p, "bypass", 1.0f);
        p.prepareToPlay (rate, 512);
        EXPECT_EQ (p.bypassMixPosition(), 1.0f) << rate;
        juce::AudioBuffer<float> block (2, 512);
        fillSignal (block);
        // processBlock writes its result over the input, so a copy is kept for the comparison.
        const auto input = block;
        juce::MidiBuffer midi;
        p.processBlock (block, midi);
        // The dry path is the input delayed by the reported latency: silence for the first
        // kLatency samples, then sample i equals input i - kLatency. The match must be exact, with
        // no trace of the processed signal.
        float worst = 0.0f;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                worst = std::max (worst, std::abs (block.getSample (c, i) - (i < kLatency ? 0.0f : input.getSample (c, i - kLatency))));
        EXPECT_EQ (worst, 0.0f) << "dry from the first sample, " << rate;

        setPlain (p, "bypass", 0.0f);
        // The position runs from 1 (dry) towards 0, so 240 of the 480 fade samples leave it at
        // 0.5. The tolerance allows for rounding in the ramp.
        run (p, 1, 240);
        EXPECT_NEAR (p.bypassMixPosition(), 0.5f, 1.0e-4f) << "half way after 5 ms, " << rate;
    }
}

TEST (ProcessorChunks, AtMostOneBlockAndNeverPastTheAnalysisNextFrame)
{
    ravelstrike::SpectrumAnalysis analysis;
    analysis.prepare (kRate);
    const int toShort = analysis.samplesToShortFrame(), toLong = analysis.samplesToLongFrame();
    // The next frame must come before 488 samples, or the rows with the analysis off could not
    // show that the frame is ignored: 512 and 488 would be right either way.
    ASSERT_LT (toShort, 488);
    struct Case { int remaining, blockSize; bool analysisOn; int length; };
    // The length is the smallest of the samples left, the block size and, with the analysis on,
    // the distance to the nearer frame. With 3 samples left, those 3 win even over the frame.
    for (const Case c : { Case { 1000, 512, false, 512 }, Case { 488, 512, false, 488 }, Case { 1, 512, false, 1 },
                          Case { 1000, 512, true, std::min (toShort, toLong) }, Case { 3, 512, true, 3 } })
        EXPECT_EQ (ravelstrike::engineChunkLength (analysis, c.remaining, c.blockSize, c.analysisOn), c.length)
            << c.remaining << " left, block " << c.blockSize << (c.analysisOn ? ", analysis on" : "");
}

// A block longer than announced is processed as the host blocks its chunks would be: 512 + 488,
// or cut at every analysis frame while following.
TEST (ProcessorChunks, ALongBlockSoundsAsItsChunksWould)
{
    for (bool follow : { false, true })
    {
        auto whole = preparedProcessor (2, 512), cut = preparedProcessor (2, 512);
        // Both processors get the same settings before any audio, so the way the block is cut is
        // the only difference between them.
        for (auto* p : { whole.get(), cut.get() })
        {
            setPlain (*p, "follow", follow ? 1.0f : 0.0f);
            setPlain (*p, "z1_db", 9.0f);
        }
        juce::AudioBuffer<float> block (2, 1000);
        fillSignal (block);
        juce::AudioBuffer<float> pieces = block;
        juce::MidiBuffer midi;
        whole->processBlock (block, midi);

        std::vector<int> lengths;
        for (int offset = 0; offset < 1000;)
        {
            // The length is asked anew before each piece, since processing the piece moves the
            // analysis on. It does not exceed what is left, so the offset lands exactly on 1000.
            const int len = ravelstrike::engineChunkLength (cut->mainSet.analysis, 1000 - offset, 512, follow);
            // This buffer refers to the memory of "pieces" without copying, so each processed
            // piece is written back in place for the comparison below.
            juce::AudioBuffer<float> piece (pieces.getArrayOfWritePointers(), 2, offset, len);
            cut->processBlock (piece, midi);
            lengths.push_back (len);
            offset += len;
        }
        // Without following, the split is known in full. With it, more than two pieces prove that
        // analysis frames really did cut the block.
        if (!follow)
            EXPECT_EQ (lengths, (std::vector<int> { 512, 488 }));
        else
            EXPECT_GT (lengths.size(), 2u);
        // Samples must be equal to the bit. Counting the mismatches gives one failure message
        // where a check per sample could give thousands.
        int differing = 0;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 1000; ++i)
                differing += block.getSample (c, i) == pieces.getSample (c, i) ? 0 : 1;
        EXPECT_EQ (differing, 0) << (follow ? "following" : "not following");
    }
}

// The analysis runs while following or while the front end asks (the countdown), and starts
// afresh after a pause; otherwise it is neither reset nor fed.
TEST (ProcessorChunks, TheAnalysisRunsOnlyWhileFollowingOrAsked)
{
    auto p = preparedProcessor();
    const auto& analysis = p->mainSet.analysis;
    run (*p, 20);
    EXPECT_FALSE (p->mainSet.analysisRunning);
    EXPECT_EQ (analysis.timeSeconds(), 0.0) << "not fed";

    // After four runs part of the request is still left, so the analysis is on; the ten that
    // follow use it up.
    p->scopeFeed.request (4800); // 0.1 s: the engine counts it down
    run (*p, 4);
    EXPECT_TRUE (p->mainSet.analysisRunning);
    EXPECT_GT (analysis.longFramesSinceReset(), 0);
    run (*p, 10);
    EXPECT_FALSE (p->scopeFeed.isActive());
    EXPECT_FALSE (p->mainSet.analysisRunning);
    // Stopping does not clear the frame count. It is kept here to be compared with the count after
    // the restart.
    const auto frames = analysis.longFramesSinceReset();

    setPlain (*p, "follow", 1.0f);
    // One short block can add few frames, so a count below the earlier one is possible only if the
    // analysis was reset.
    run (*p, 1, 64);
    EXPECT_TRUE (p->mainSet.analysisRunning);
    EXPECT_LT (analysis.longFramesSinceReset(), frames) << "reset when it starts again";
}

// In mid mode the engine hears (L + R) / 2, so a right channel that is not the left one shows.
TEST (ProcessorBlock, AMonoInputFeedsBothEngineChannels)
{
    // The third processor is the control. For a left sample of 0.4, a mono input copied to both
    // channels gives a mid of 0.4, but a silent right channel gives 0.2.
    auto mono = preparedProcessor (1), stereo = preparedProcessor (2), halfSilent = preparedProcessor (2);
    for (auto* p : { mono.get(), stereo.get(), halfSilent.get() })
    {
        setPlain (*p, "stereo", 1.0f);
        setPlain (*p, "drive", 30.0f);
        setPlain (*p, "limit", 1.0f);
    }
    juce::MidiBuffer midi;
    float differsFromBoth = 0.0f, differsFromHalf = 0.0f;
    for (int b = 0; b < 20; ++b)
    {
        juce::AudioBuffer<float> m (1, 512), s (2, 512), h (2, 512);
        // The offset continues the signal from block to block, so no jump arises at the block
        // edges.
        fillSignal (m, b * 512);
        s.copyFrom (0, 0, m, 0, 0, 512);
        s.copyFrom (1, 0, m, 0, 0, 512);
        h.copyFrom (0, 0, m, 0, 0, 512);
        h.clear (1, 0, 512);
        mono->processBlock (m, midi);
        stereo->processBlock (s, midi);
        halfSilent->processBlock (h, midi);
        for (int i = 0; i < 512; ++i)
        {
            // Only the left outputs are compared, as the mono buffer has no other channel.
            differsFromBoth = std::max (differsFromBoth, std::abs (m.getSample (0, i) - s.getSample (0, i)));
            differsFromHalf = std::max (differsFromHalf, std::abs (m.getSample (0, i) - h.getSample (0, i)));
        }
    }
    EXPECT_EQ (differsFromBoth, 0.0f);
    // Without this difference the exact match above would prove nothing, since the right channel
    // might not matter at all.
    EXPECT_GT (differsFromHalf, 1.0e-3f);
}

TEST (ProcessorBlock, AFollowShiftMovesOnlyPlacedTargetsWithinTheAudibleRange)
{
    struct Case { float focus, amount; double shift; float expected; };
    // The shift is in octaves: 15000 Hz up one would be 30000 and stops at 20000, and 100 Hz down
    // three would be 12.5 and stops at 20. A target at 0 dB counts as not placed and stays, while
    // a negative amount moves like a positive one.
    for (const Case c : { Case { 15000.0f, 9.0f, 1.0, 20000.0f }, Case { 1000.0f, -6.0f, 1.0, 2000.0f },
                          Case { 1000.0f, 9.0f, -0.5, (float) (1000.0 / std::sqrt (2.0)) },
                          Case { 100.0f, 9.0f, -3.0, 20.0f }, Case { 15000.0f, 0.0f, 1.0, 15000.0f },
                          Case { 440.0f, 9.0f, 0.0, 440.0f } })
        EXPECT_EQ (ravelstrike::followShiftedFocus (c.focus, c.amount, c.shift), c.expected)
            << c.focus << " Hz, " << c.amount << " dB, shift " << c.shift;
}

TEST (ProcessorBlock, TransportStateAndTempoComeFromThePlayHead)
{
    auto p = preparedProcessor();
    TestPlayHead head;
    struct Case { bool attached, hasPosition, playing; std::optional<double> bpm; int state; double tempo; };
    // The order of the rows matters because one processor runs through them: the 5000 BPM row
    // expects the 140 left by the row before. State -1 means that no position is known, 0 stopped
    // and 1 playing.
    const Case cases[] = {
        { false, false, false, {}, -1, 120.0 },   // no play head: 120 BPM
        { true, true, false, 90.0, 0, 90.0 },     // stopped
        { true, true, true, 140.0, 1, 140.0 },    // playing
        { true, true, true, 5000.0, 1, 140.0 },   // a tempo out of range keeps the last
        { true, true, true, {}, 1, 120.0 },       // no tempo from the host: 120
        { true, false, true, 90.0, -1, 120.0 },   // a play head without a position
    };
    for (const auto& c : cases)
    {
        head.hasPosition = c.hasPosition;
        head.playing = c.playing;
        head.bpm = c.bpm;
        p->setPlayHead (c.attached ? &head : nullptr);
        run (*p, 1);
        EXPECT_EQ (p->transportState.load(), c.state);
        EXPECT_EQ (p->mainSet.motion.hostTempo, c.tempo);
    }
}

TEST (ProcessorBlock, OfflineRenderingLeavesTheMotionUnbounded)
{
    // Prepared for 4096 samples, so that the 4000-sample block is not longer than announced and is
    // not cut for that reason.
    auto p = preparedProcessor (2, 4096);
    struct Case { bool offline; int length; std::int64_t budget; };
    // A budget of 0 stands for no limit. In real time, blocks of 1 and 512 samples both get 576
    // steps, while 4000 samples get 2000.
    for (const Case c : { Case { false, 512, 576 }, Case { false, 4000, 2000 }, Case { false, 1, 576 },
                          Case { true, 512, 0 }, Case { true, 4000, 0 } })
    {
        p->setNonRealtime (c.offline);
        run (*p, 1, c.length);
        EXPECT_EQ (p->mainSet.motion.stepBudget, c.budget) << (c.offline ? "offline, " : "real time, ") << c.length;
    }
}

// One block of NaN must not latch the KICK detector: the target hears transients afterwards.
TEST (ProcessorBlock, AKickTargetHearsTransientsAgainAfterANaNBlock)
{
    auto p = preparedProcessor (2, 480);
    setPlain (*p, "z1_focus", 2000.0f);
    setPlain (*p, "z1_db", 12.0f);
    p->pushMotionCommand (motiontest::setMoveCommand (0, 4), false);

    // A 60 Hz thump every 0.25 s over silence; the detector's rise shows in kickEnv.
    long sample = 0;
    juce::MidiBuffer midi;
    // Plays a number of blocks and returns the highest envelope seen at a block's end. The sample
    // count lives outside, so the thumps keep their rhythm across calls, the NaN block included.
    auto play = [&] (int blocks, bool poison) {
        double highest = 0.0;
        juce::AudioBuffer<float> block (2, 480);
        for (int b = 0; b < blocks; ++b, sample += 480)
        {
            for (int i = 0; i < 480; ++i)
            {
                // A thump starts every 12000 samples, or 25 blocks, so 100 blocks hold four. Each
                // decays to about 37 % in 600 samples and has faded to almost nothing before the
                // next.
                const long t = (sample + i) % 12000;
                const float x = poison ? std::numeric_limits<float>::quiet_NaN()
                                       : (float) (0.9 * std::exp (-(double) t / 600.0) * std::sin (juce::MathConstants<double>::twoPi * 60.0 * (double) t / kRate));
                block.setSample (0, i, x);
                block.setSample (1, i, x);
            }
            p->processBlock (block, midi);
            highest = std::max (highest, p->mainSet.motion.kickDetector.kickEnv[0]);
        }
        return highest;
    };
    // Asserted first: if the detector heard nothing even on clean input, the check after the NaN
    // block would say nothing about recovery.
    ASSERT_GT (play (100, false), 0.3) << "the detector hears the thumps";
    play (1, true);
    const auto& k = p->mainSet.motion.kickDetector;
    // These values carry over from sample to sample. A NaN kept in such recursive state would feed
    // into each later result, so they are checked before any clean audio follows.
    EXPECT_TRUE (std::isfinite (k.lowFast) && std::isfinite (k.lowSlow) && std::isfinite (k.broadFast)
                 && std::isfinite (k.broadSlow) && std::isfinite (k.low1) && std::isfinite (k.low2));
    EXPECT_GT (play (100, false), 0.3) << "and hears them again after the NaN block";
}

// The framework never sends a block before preparing, a test harness can: it is left alone.
TEST (ProcessorBlock, ABlockBeforeAnyPreparationLeavesTheAudioAsItCame)
{
    RavelStrikeProcessor p;
    juce::AudioBuffer<float> block (2, 300);
    fillSignal (block);
    // The NaN shows that the input is not even cleaned. It is also why the samples are compared as
    // bytes below: NaN is not equal to itself.
    block.setSample (0, 7, std::numeric_limits<float>::quiet_NaN());
    const auto input = block;
    juce::MidiBuffer midi;
    p.processBlock (block, midi);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 300; ++i)
            ASSERT_EQ (std::memcmp (block.getReadPointer (c, i), input.getReadPointer (c, i), sizeof (float)), 0);
    // The peak stays at its initial 0, so the block was not measured either.
    EXPECT_EQ (p.inputPeak.load(), 0.0f);
}

TEST (ProcessorBlock, TheInputPeakIsTheLargestCleanSampleSinceTaken)
{
    auto p = preparedProcessor();
    juce::AudioBuffer<float> block (2, 64);
    block.clear();
    // The largest finite sample is negative and in the right channel, so the peak must use
    // magnitudes and look at both channels. Infinity and NaN must be skipped, or they would hide
    // the 0.75.
    block.setSample (1, 10, -0.75f);
    block.setSample (0, 3, std::numeric_limits<float>::infinity());
    block.setSample (0, 4, std::numeric_limits<float>::quiet_NaN());
    juce::MidiBuffer midi;
    p->processBlock (block, midi);
    // Reading by exchange takes the peak and sets it back to 0 in one step, so the next reading
    // covers only the blocks after it.
    EXPECT_EQ (p->inputPeak.exchange (0.0f), 0.75f);
    block.clear();
    block.setSample (0, 0, 0.25f);
    p->processBlock (block, midi);
    // A quieter block must not lower a peak that nobody has taken yet: 0.25 outlasts the 0.125.
    block.setSample (0, 0, 0.125f);
    p->processBlock (block, midi);
    EXPECT_EQ (p->inputPeak.exchange (0.0f), 0.25f);
}
} // namespace
