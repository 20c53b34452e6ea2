// The block callback allocates nothing on its thread (malloc, calloc, realloc and operator new are
// counted), over one table of the paths a block can take; every output sample stays finite. A host
// automation change on the audio thread reaches the undo history's listener, which returns at once.
#include "ProcessorTestSupport.h"
#include "motion/MotionTestSupport.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <thread>

namespace
{
using namespace processortest;

struct HeapCase
{
    const char* name;
    int channels = 2;
    int blockLength = 512;                                 ///< samples of the counted blocks
    std::function<void (RavelStrikeProcessor&)> before;    ///< set-up, after a first block
    /// Parameters changed on the block's thread before each counted block (found beforehand,
    /// as the VST3 wrapper holds them), with their plain value for block b.
    std::vector<const char*> changed;
    std::function<float (std::size_t parameter, int b)> valueAt;
    int jumpAtBlock = -1;                                  ///< the song position leaps 500 beats at this block
    std::function<void (RavelStrikeProcessor&)> tookThePath; ///< checks after the blocks that the path ran
    bool firstBlock = false;                               ///< count the first block after the prepare
    bool nonFinite = false;                                ///< NaN and infinities in the input
    /// The blocks and changes run on a thread of their own, as a host's audio thread, the
    /// changes inside change gestures (which reach the processor's listeners).
    bool audioThread = false;
    /// The message thread's work between counted blocks (not counted), before block b.
    std::function<void (RavelStrikeProcessor&, int b)> betweenBlocks;
};

void placeFour (RavelStrikeProcessor& p)
{
    const float focus[] = { 150.0f, 700.0f, 2500.0f, 8000.0f }, db[] = { 12.0f, -9.0f, 15.0f, -6.0f };
    for (int t = 0; t < 4; ++t)
    {
        setPlain (p, ravelstrike::targetParameterId (t, "focus"), focus[t]);
        setPlain (p, ravelstrike::targetParameterId (t, "db"), db[t]);
    }
}

class ProcessorHeap : public testing::TestWithParam<HeapCase>
{
};

TEST_P (ProcessorHeap, TheBlockCallbackAllocatesNothing)
{
    const HeapCase& c = GetParam();
    auto p = preparedProcessor (c.channels, 512);
    TestPlayHead head;
    head.playing = true;
    head.ppq = 0.0;
    head.bpm = 120.0;
    p->setPlayHead (&head);
    juce::AudioBuffer<float> block (c.channels, c.blockLength);
    juce::MidiBuffer midi;
    if (!c.firstBlock)
        run (*p, 1, 512);
    if (c.before)
        c.before (*p);
    std::vector<juce::RangedAudioParameter*> changed;
    for (const char* id : c.changed)
        changed.push_back (p->parameters.getParameter (id));

    long allocations = 0;
    bool finite = true;
    const auto blocks = [&] {
        for (int b = 0; b < 12; ++b)
        {
            fillSignal (block, 512 + (long) b * c.blockLength);
            if (c.nonFinite)
                for (int ch = 0; ch < c.channels; ++ch)
                    for (int i = ch; i < c.blockLength; i += 3)
                        block.setSample (ch, i, i % 2 == 0 ? std::numeric_limits<float>::quiet_NaN()
                                                           : std::numeric_limits<float>::infinity());
            head.ppq = *head.ppq + c.blockLength / 24000.0 + (b == c.jumpAtBlock ? 500.0 : 0.0);
            if (c.betweenBlocks)
                c.betweenBlocks (*p, b);
            testsupport::AllocationScope scope;
            for (std::size_t k = 0; k < changed.size(); ++k)
            {
                if (c.audioThread)
                    changed[k]->beginChangeGesture();
                changed[k]->setValueNotifyingHost (changed[k]->convertTo0to1 (c.valueAt (k, b)));
                if (c.audioThread)
                    changed[k]->endChangeGesture();
            }
            p->processBlock (block, midi);
            allocations += scope.count();
            for (int ch = 0; ch < c.channels; ++ch)
                for (int i = 0; i < c.blockLength; ++i)
                    finite = finite && std::isfinite (block.getSample (ch, i));
        }
    };
    if (c.audioThread)
        std::thread (blocks).join();
    else
        blocks();
    EXPECT_EQ (allocations, 0);
    EXPECT_TRUE (finite);
    if (c.tookThePath)
        c.tookThePath (*p);
    p->setPlayHead (nullptr);
}

std::vector<HeapCase> heapCases()
{
    std::vector<HeapCase> cases;
    auto add = [&] (HeapCase c) { cases.push_back (std::move (c)); };
    { HeapCase c; c.name = "FirstBlockAfterPrepare"; c.firstBlock = true; add (c); }
    { HeapCase c; c.name = "PowerFade"; c.changed = { "bypass" };
      c.valueAt = [] (std::size_t, int b) { return (b / 3) % 2 == 0 ? 1.0f : 0.0f; };
      c.tookThePath = [] (RavelStrikeProcessor& p) { EXPECT_EQ (p.bypassMixPosition(), 0.0f) << "faded back on"; }; add (c); }
    { HeapCase c; c.name = "FollowOn"; c.before = [] (RavelStrikeProcessor& p) {
          placeFour (p);
          setPlain (p, "follow", 1.0f);
          p.requestFollow (0, 220.0, 0); };
      c.tookThePath = [] (RavelStrikeProcessor& p) { EXPECT_TRUE (p.mainSet.analysisRunning); }; add (c); }
    { HeapCase c; c.name = "AnalysisCountdown"; c.before = [] (RavelStrikeProcessor& p) {
          placeFour (p);
          p.scopeFeed.request (14400); };
      c.tookThePath = [] (RavelStrikeProcessor& p) {
          EXPECT_TRUE (p.mainSet.analysisRunning);
          EXPECT_GT (p.scopeFeed.written.load(), 0u); }; add (c); }
    { HeapCase c; c.name = "ThrowsAndCollisions"; c.before = [] (RavelStrikeProcessor& p) {
          placeFour (p);
          setPlain (p, "friction", 0.0f);
          setPlain (p, "collide", 2.0f);
          p.pushMotionCommand (motiontest::throwCommand (0, 8.0, 12.0, 6.0, 0.0), false);
          p.pushMotionCommand (motiontest::throwCommand (1, 11.0, 12.0, -6.0, 0.0), false);
          p.pushMotionCommand (motiontest::throwCommand (2, 9.0, 20.0, 2.0, -30.0), false);
          p.pushMotionCommand (motiontest::throwCommand (3, 12.0, 6.0, -3.0, 40.0), false); };
      c.tookThePath = [] (RavelStrikeProcessor& p) {
          EXPECT_GT (p.mainSet.motion.outputs.hitCount.load() + p.mainSet.motion.outputs.boomCount.load(), 0u); }; add (c); }
    { HeapCase c; c.name = "SongPositionJump"; c.before = [] (RavelStrikeProcessor& p) {
          placeFour (p);
          setPlain (p, "songlock", 1.0f);
          p.pushMotionCommand (motiontest::setMoveCommand (0, 1), false);
          run (p, 2); };
      c.jumpAtBlock = 4;
      c.tookThePath = [] (RavelStrikeProcessor& p) {
          EXPECT_GT (p.mainSet.motion.songBeat, 500.0);
          EXPECT_TRUE (p.mainSet.motion.current.targets[0].active); };
      add (c); }
    { HeapCase c; c.name = "LongerThanPrepared"; c.blockLength = 2000; c.before = [] (RavelStrikeProcessor& p) {
          setPlain (p, "follow", 1.0f); }; add (c); }
    { HeapCase c; c.name = "Mono"; c.channels = 1; c.before = [] (RavelStrikeProcessor& p) { placeFour (p); }; add (c); }
    { HeapCase c; c.name = "ParameterChangesInsideTheBlock";
      // A target's home, the drive, a type change (a chain switch) and a move control.
      c.changed = { "z1_focus", "z1_db", "drive", "source", "character", "z2_movenote" };
      c.valueAt = [] (std::size_t k, int b) {
          const float values[] = { 200.0f + 50.0f * (float) b, b % 2 == 0 ? 9.0f : -9.0f, (float) (b % 30),
                                   (float) (b % 19), (float) (b % 3), (float) (b % 24) };
          return values[k]; };
      add (c); }
    { HeapCase c; c.name = "HostAutomationOnTheAudioThread"; c.audioThread = true;
      c.changed = { "drive", "z3_movenote", "bypass" };
      c.valueAt = [] (std::size_t k, int b) {
          const float values[] = { (float) (b % 30), (float) (b % 24), 0.0f };
          return values[k]; };
      // The test's own thread is the message thread; the blocks run on another.
      c.before = [] (RavelStrikeProcessor&) { juce::MessageManager::getInstance(); };
      c.tookThePath = [] (RavelStrikeProcessor& p) {
          EXPECT_EQ (plainOf (p, "drive"), 11.0f) << "the changes arrived";
          EXPECT_FALSE (p.getUndo().isPending()) << "and recorded nothing";
          EXPECT_EQ (p.getUndo().getNumEntries(), 0); };
      add (c); }
    { HeapCase c; c.name = "NonFiniteInput"; c.nonFinite = true; c.before = [] (RavelStrikeProcessor& p) {
          placeFour (p);
          setPlain (p, "bypass", 1.0f); }; add (c); }
    // The demo beside the main engines: fading in, playing with moving targets and follow, paused,
    // fading out, and serving a capture, a fade-out and a restore.
    const auto startDemo = [] (RavelStrikeProcessor& p, int blocks) {
        ASSERT_EQ (p.startDemo(), 0);
        auto& tree = *p.demoTree();
        for (const auto& [id, plain] : { std::pair { "z1_db", 12.0f }, { "z2_db", -9.0f }, { "follow", 1.0f } })
            tree.getParameter (id)->setValueNotifyingHost (tree.getParameter (id)->convertTo0to1 (plain));
        p.pushMotionCommand (motiontest::setMoveCommand (0, 1), false);
        p.pushMotionCommand (motiontest::throwCommand (1, 11.0, 12.0, -6.0, 0.0), false);
        run (p, blocks);
    };
    { HeapCase c; c.name = "DemoFadesIn"; c.before = [startDemo] (RavelStrikeProcessor& p) { startDemo (p, 0); };
      c.tookThePath = [] (RavelStrikeProcessor& p) { EXPECT_GT (p.getDemoMix(), 0.0f); }; add (c); }
    { HeapCase c; c.name = "DemoPlays"; c.before = [startDemo] (RavelStrikeProcessor& p) { startDemo (p, 30); };
      c.tookThePath = [] (RavelStrikeProcessor& p) {
          EXPECT_EQ (p.getDemoMix(), 1.0f);
          EXPECT_TRUE (p.demoRecord()->set.analysisRunning); }; add (c); }
    { HeapCase c; c.name = "DemoPaused"; c.before = [startDemo] (RavelStrikeProcessor& p) {
          startDemo (p, 30);
          p.setDemoPaused (true); };
      c.tookThePath = [] (RavelStrikeProcessor& p) { EXPECT_EQ (p.getDemoMix(), 1.0f); }; add (c); }
    { HeapCase c; c.name = "DemoFadesOut"; c.before = [startDemo] (RavelStrikeProcessor& p) {
          startDemo (p, 30);
          p.stopDemo(); };
      c.tookThePath = [] (RavelStrikeProcessor& p) { EXPECT_LT (p.getDemoMix(), 1.0f); }; add (c); }
    { HeapCase c; c.name = "DemoCaptureFadeOutRestore"; c.before = [startDemo] (RavelStrikeProcessor& p) { startDemo (p, 30); };
      c.betweenBlocks = [] (RavelStrikeProcessor& p, int b) {
          if (b == 1)
              p.captureDemoState();
          if (b == 3)
              p.requestDemoFadeOut();
          if (b == 6)
              p.restoreDemoState(); };
      c.tookThePath = [] (RavelStrikeProcessor& p) {
          EXPECT_TRUE (p.isDemoFadeOutDone());
          EXPECT_TRUE (p.isDemoRestoreDone());
          EXPECT_TRUE (p.demoRecord()->hasCapture); }; add (c); }
    { HeapCase c; c.name = "NoSamples"; c.blockLength = 0; add (c); }
    { HeapCase c; c.name = "NoChannels"; c.channels = 0; add (c); }
    return cases;
}

INSTANTIATE_TEST_SUITE_P (BlockPaths, ProcessorHeap, testing::ValuesIn (heapCases()),
                          [] (const testing::TestParamInfo<HeapCase>& info) { return std::string (info.param.name); });

// The counter sees the C allocation functions JUCE's buffers use, so a zero above means something.
TEST (ProcessorHeapCounter, CountsMallocCallocAndReallocOnThisThread)
{
    testsupport::AllocationScope scope;
    void* volatile a = std::malloc (64);
    void* volatile b = std::calloc (4, 16);
    void* volatile c = std::realloc (a, 4096);
    std::free (b);
    std::free (c);
    EXPECT_EQ (scope.count(), 3);
    juce::AudioBuffer<float> buffer (2, 100);
    EXPECT_GT (scope.count(), 3) << "an audio buffer allocates through them";
}
} // namespace
