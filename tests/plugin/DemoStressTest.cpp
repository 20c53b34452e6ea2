// A stop followed at once by a start, many times over while another thread runs blocks as a host's
// audio thread does: the demo record is never prepared while a block runs it, and the output stays
// finite. Built once under ThreadSanitizer as well, where it reports no race.
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{
using namespace processortest;

TEST (DemoStress, RestartsWhileBlocksRunNeverPrepareTheEngineUnderTheAudioThread)
{
    juce::MessageManager::getInstance();
    auto p = preparedProcessor (2, 64);
    std::atomic<bool> done { false };
    std::atomic<long> blocks { 0 };
    bool finite = true;
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        long position = 0;
        while (!done.load())
        {
            fillSignal (buffer, position);
            p->processBlock (buffer, midi);
            position += 64;
            for (int i = 0; i < 64; ++i)
                finite = finite && std::isfinite (buffer.getSample (0, i));
            blocks.fetch_add (1);
        }
    });

    ASSERT_EQ (p->startDemo(), 0);
    for (int round = 0; round < 400; ++round)
    {
        p->stopDemo();
        // Now and then the previous demo fades out completely first, so that the start prepares.
        if (round % 25 == 0)
            while (p->getDemoMix() > 0.0f)
                std::this_thread::yield();
        EXPECT_EQ (p->startDemo(), 0);
        p->captureDemoState();
        p->requestDemoFadeOut();
        p->restoreDemoState();
        const long seen = blocks.load();
        while (blocks.load() < seen + (round % 3))
            std::this_thread::yield();
    }
    p->stopDemo();
    done.store (true);
    audio.join();

    const auto& demo = *p->demoRecord();
    EXPECT_GT (demo.prepareCount.load(), 10u) << "starts did prepare";
    EXPECT_EQ (demo.preparesUnderBlock.load(), 0u);
    EXPECT_TRUE (finite);
}
} // namespace
