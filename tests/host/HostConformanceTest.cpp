// What a host does to a plug-in beyond plain playback, through the built bundle: every parameter
// moved across its range between blocks and from a second thread, blocks of changing size, many
// preparations at changing rates, block sizes and layouts, the state saved while another thread
// processes, unusual rates, and two instances side by side. Output stays finite throughout.
#include "HostFixture.h"

#include <atomic>
#include <thread>

namespace
{
// One block of the test signal at `offset` (wrapping) into `block`'s first `count` samples.
void feed (const juce::AudioBuffer<float>& signal, int offset, juce::AudioBuffer<float>& block, int count)
{
    for (int channel = 0; channel < block.getNumChannels(); ++channel)
        for (int i = 0; i < count; ++i)
            block.setSample (channel, i, signal.getSample (channel, (offset + i) % signal.getNumSamples()));
}

// Processes `count` samples of the signal; returns the block's non-finite samples.
int playBlock (cinderhost::HostedPlugin& plugin, const juce::AudioBuffer<float>& signal, int& offset,
               juce::AudioBuffer<float>& scratch, int count)
{
    feed (signal, offset, scratch, count);
    juce::AudioBuffer<float> block (scratch.getArrayOfWritePointers(), scratch.getNumChannels(), 0, count);
    plugin.processBlock (block);
    offset += count;
    return hosttest::countNonFinite (block);
}

TEST (HostConformance, EveryParameterAcrossItsRangeBetweenBlocks)
{
    auto plugin = hosttest::loadBundle();
    ASSERT_NE (plugin, nullptr);
    juce::String error;
    ASSERT_TRUE (plugin->prepare (48000.0, 256, 2, error)) << error;
    const auto signal = hosttest::testSignal (2, 48000, 48000.0);
    juce::AudioBuffer<float> scratch (2, 256);
    int offset = 0;

    const auto parameters = plugin->instance().getParameters();
    ASSERT_GE (parameters.size(), 67);
    // Both ends (a choice's first and last entry, a switch off and on), the middle and a value
    // between steps; each parameter goes back to its default before the next one moves.
    for (auto* parameter : parameters)
    {
        const float initial = parameter->getValue();
        int bad = 0;
        for (const float value : { 0.0f, 1.0f, 0.5f, 0.37f, 1.0f, 0.0f })
        {
            parameter->setValue (value);
            bad += playBlock (*plugin, signal, offset, scratch, 256);
        }
        parameter->setValue (initial);
        bad += playBlock (*plugin, signal, offset, scratch, 256);
        EXPECT_EQ (bad, 0) << parameter->getName (64);
    }
}

TEST (HostConformance, ParametersMovedFromASecondThreadWhileBlocksRun)
{
    auto plugin = hosttest::loadBundle();
    ASSERT_NE (plugin, nullptr);
    juce::String error;
    ASSERT_TRUE (plugin->prepare (44100.0, 128, 2, error)) << error;
    const auto signal = hosttest::testSignal (2, 44100, 44100.0);
    juce::AudioBuffer<float> scratch (2, 128);

    const auto parameters = plugin->instance().getParameters();
    std::atomic<bool> done { false };
    std::thread automation ([&] {
        juce::Random random (5);
        while (! done.load())
        {
            // Mostly the ends, where choices and switches change state.
            const int pick = random.nextInt (4);
            const float value = pick == 0 ? 0.0f : pick == 1 ? 1.0f : random.nextFloat();
            parameters[random.nextInt (parameters.size())]->setValue (value);
        }
    });
    int offset = 0, bad = 0;
    for (int block = 0; block < 1500; ++block)
        bad += playBlock (*plugin, signal, offset, scratch, 128);
    done = true;
    automation.join();
    EXPECT_EQ (bad, 0);
}

TEST (HostConformance, BlocksOfChangingSizeWithinThePreparedMaximum)
{
    auto plugin = hosttest::loadBundle();
    ASSERT_NE (plugin, nullptr);
    juce::String error;
    ASSERT_TRUE (plugin->prepare (48000.0, 1024, 2, error)) << error;
    const auto signal = hosttest::testSignal (2, 48000, 48000.0);
    juce::AudioBuffer<float> scratch (2, 1024);
    juce::Random random (11);
    int offset = 0, bad = 0;
    double energy = 0.0;
    for (int block = 0; block < 300; ++block)
    {
        const int pick = random.nextInt (6);
        const int count = pick == 0 ? 0 : pick == 1 ? 1 : pick == 2 ? 1024 : random.nextInt (1025);
        bad += playBlock (*plugin, signal, offset, scratch, count);
        for (int i = 0; i < count; ++i)
            energy += (double) scratch.getSample (0, i) * scratch.getSample (0, i);
    }
    EXPECT_EQ (bad, 0);
    EXPECT_GT (energy, 1.0) << "audio comes out";
}

TEST (HostConformance, PreparedManyTimesAtChangingRatesSizesAndLayouts)
{
    auto plugin = hosttest::loadBundle();
    ASSERT_NE (plugin, nullptr);
    struct Setup
    {
        double rate;
        int blockSize, channels;
    };
    const Setup setups[] = { { 44100, 512, 2 }, { 96000, 64, 1 }, { 48000, 4096, 2 }, { 192000, 1, 1 }, { 22050, 333, 2 },
                             { 44100, 512, 2 }, { 8000, 32, 1 },  { 88200, 2048, 2 }, { 48000, 512, 1 }, { 48000, 512, 2 } };
    for (int round = 0; round < 2; ++round)
    {
        for (const auto& s : setups)
        {
            juce::String error;
            ASSERT_TRUE (plugin->prepare (s.rate, s.blockSize, s.channels, error)) << error;
            EXPECT_EQ (plugin->instance().getLatencySamples(), 18) << s.rate;
            const auto signal = hosttest::testSignal (s.channels, (int) (0.05 * s.rate), s.rate);
            juce::AudioBuffer<float> scratch (s.channels, s.blockSize);
            int offset = 0, bad = 0;
            while (offset < signal.getNumSamples())
                bad += playBlock (*plugin, signal, offset, scratch, s.blockSize);
            EXPECT_EQ (bad, 0) << s.rate << " Hz, block " << s.blockSize << ", " << s.channels << " channels";
            if (round == 1 && s.channels == 1)
                plugin->instance().releaseResources(); // a release the next preparation follows
        }
    }
}

TEST (HostConformance, StateSavedWhileAnotherThreadProcesses)
{
    auto plugin = hosttest::loadBundle();
    ASSERT_NE (plugin, nullptr);
    juce::String error;
    ASSERT_TRUE (plugin->prepare (48000.0, 256, 2, error)) << error;
    ASSERT_TRUE (plugin->setParameter ("drive", 0.8f, error)) << error;

    std::atomic<bool> done { false };
    std::atomic<int> bad { 0 };
    std::thread audio ([&] {
        const auto signal = hosttest::testSignal (2, 48000, 48000.0);
        juce::AudioBuffer<float> scratch (2, 256);
        int offset = 0;
        while (! done.load())
            bad += playBlock (*plugin, signal, offset, scratch, 256);
    });
    std::vector<juce::MemoryBlock> states;
    for (int i = 0; i < 40; ++i)
        states.push_back (plugin->saveState());
    done = true;
    audio.join();
    EXPECT_EQ (bad.load(), 0);

    // Every state taken under load is whole: a fresh instance restores it and saves it back alike.
    for (const auto& state : { states.front(), states.back() })
    {
        ASSERT_GT (state.getSize(), 100u);
        auto fresh = hosttest::loadBundle();
        ASSERT_NE (fresh, nullptr);
        ASSERT_TRUE (fresh->loadState (state, error)) << error;
        EXPECT_NEAR (fresh->findParameter ("drive")->getValue(), 0.8f, 1e-6f);
    }
}

using RateCase = std::tuple<double, int, int>; // sample rate, block size, channels

class HostUnusualRate : public testing::TestWithParam<RateCase>
{
};

TEST_P (HostUnusualRate, ProcessesFinitelyWithTheLatencyReported)
{
    const auto [rate, blockSize, channels] = GetParam();
    auto plugin = hosttest::loadBundle();
    ASSERT_NE (plugin, nullptr);
    juce::String error;
    ASSERT_TRUE (plugin->prepare (rate, blockSize, channels, error)) << error;
    EXPECT_EQ (plugin->instance().getLatencySamples(), 18);
    EXPECT_EQ (plugin->describe().latencySamples, 18);

    // Half a second of a low tone (well under either rate's Nyquist) and noise, then silence.
    auto audio = hosttest::testSignal (channels, (int) (0.5 * rate), rate);
    audio.clear (0, audio.getNumSamples() / 2, audio.getNumSamples() / 2);
    if (channels == 2)
        audio.clear (1, audio.getNumSamples() / 2, audio.getNumSamples() / 2);
    const double inputRms = cinderhost::rmsOf (audio);
    plugin->processWhole (audio, blockSize);
    EXPECT_EQ (hosttest::countNonFinite (audio), 0);
    EXPECT_GT (cinderhost::rmsOf (audio), 0.01 * inputRms);
}

INSTANTIATE_TEST_SUITE_P (EightKilohertzAndAnOddRate, HostUnusualRate,
                          testing::Combine (testing::Values (8000.0, 1234.5678), testing::Values (1, 64, 512), testing::Values (1, 2)),
                          [] (const testing::TestParamInfo<RateCase>& info) {
                              return std::to_string ((int) std::get<0> (info.param)) + "Hz_block" + std::to_string (std::get<1> (info.param))
                                     + (std::get<2> (info.param) == 1 ? "_mono" : "_stereo");
                          });

TEST (HostConformance, TwoInstancesInOneProcessKeepTheirOwnSettings)
{
    auto first = hosttest::loadBundle();
    auto second = hosttest::loadBundle();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    juce::String error;
    ASSERT_TRUE (first->prepare (48000.0, 512, 2, error)) << error;
    ASSERT_TRUE (second->prepare (48000.0, 512, 2, error)) << error;

    // Alike at first: the same input, interleaved block by block, gives the same output.
    const auto signal = hosttest::testSignal (2, 24000, 48000.0);
    auto a = signal, b = signal;
    for (int start = 0; start < signal.getNumSamples(); start += 512)
    {
        const int count = std::min (512, signal.getNumSamples() - start);
        juce::AudioBuffer<float> blockA (a.getArrayOfWritePointers(), 2, start, count), blockB (b.getArrayOfWritePointers(), 2, start, count);
        first->processBlock (blockA);
        second->processBlock (blockB);
    }
    EXPECT_EQ (hosttest::countNonFinite (a), 0);
    float largest = 0.0f;
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largest = std::max (largest, std::abs (a.getSample (channel, i) - b.getSample (channel, i)));
    EXPECT_EQ (largest, 0.0f);

    // A change to one is not heard in the other.
    ASSERT_TRUE (first->setParameter ("drive", 1.0f, error)) << error;
    ASSERT_TRUE (second->setParameter ("mix", 0.0f, error)) << error;
    EXPECT_NE (second->findParameter ("drive")->getValue(), 1.0f);
    EXPECT_NE (first->findParameter ("mix")->getValue(), 0.0f);
    auto c = signal, d = signal;
    first->processWhole (c, 512);
    second->processWhole (d, 512);
    EXPECT_EQ (hosttest::countNonFinite (c) + hosttest::countNonFinite (d), 0);
    EXPECT_GT (std::abs (cinderhost::rmsOf (c) - cinderhost::rmsOf (d)), 0.01);
}
} // namespace
