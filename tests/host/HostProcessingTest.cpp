// Processing through the host at the common rates over a table of block sizes: every output
// sample is finite and normal, and audio comes out.
#include "HostFixture.h"

#include <cmath>
#include <tuple>

namespace
{
// Block size 0 stands for the empty process calls hosts make: one before every 64 samples.
void runInBlocks (cinderhost::HostedPlugin& plugin, juce::AudioBuffer<float>& audio, int blockSize)
{
    // An empty case still needs a step to advance by. With 64, each pass sends an empty block and
    // then a real one; a step of 0 would never end the loop.
    const int step = blockSize == 0 ? 64 : blockSize;
    for (int start = 0; start < audio.getNumSamples(); start += step)
    {
        // The last block is what remains: 14400 samples in blocks of 4095 end with one of 2115.
        const int count = std::min (step, audio.getNumSamples() - start);
        if (blockSize == 0)
        {
            // Refers to the samples of `audio` from `start` on, with a length of 0, so the call
            // has valid channel pointers but nothing to process.
            juce::AudioBuffer<float> empty (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, 0);
            plugin.processBlock (empty);
        }
        // This buffer also refers to `audio` instead of copying it, so the output replaces the
        // input there.
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, count);
        plugin.processBlock (block);
    }
}

using Case = std::tuple<double, int, int>; // sample rate, block size, channels

class HostProcessing : public testing::TestWithParam<Case>
{
};

TEST_P (HostProcessing, OutputIsFiniteNormalAndNotSilent)
{
    const auto [rate, blockSize, channels] = GetParam();
    auto plugin = hosttest::loadBundle();
    ASSERT_NE (plugin, nullptr);
    juce::String error;
    // Block size 0 runs blocks of 64, so at least 64 is prepared. Sizes 1 to 17 thus run as blocks
    // shorter than the prepared maximum.
    ASSERT_TRUE (plugin->prepare (rate, std::max (blockSize, 64), channels, error)) << error;

    // A signal, then silence: decaying filters and tails are where denormals appear.
    const int signalLength = (int) (0.2 * rate), length = (int) (0.3 * rate);
    auto audio = hosttest::testSignal (channels, length, rate);
    for (int channel = 0; channel < channels; ++channel)
        audio.clear (channel, signalLength, length - signalLength);
    // Measured before the run, which overwrites `audio`. The silent last third counts on both
    // sides of the later comparison.
    const double inputRms = cinderhost::rmsOf (audio);

    runInBlocks (*plugin, audio, blockSize);

    int bad = 0;
    for (int channel = 0; channel < channels; ++channel)
    {
        for (int i = 0; i < length; ++i)
        {
            const float x = audio.getSample (channel, i);
            const int kind = std::fpclassify (x);
            // Zero is allowed, as silence gives it; subnormal, infinite and NaN samples count as
            // bad. All of them are counted, but only the first five are printed.
            if (kind != FP_NORMAL && kind != FP_ZERO && bad++ < 5)
                ADD_FAILURE() << "sample " << i << " of channel " << channel << " is " << x;
        }
    }
    EXPECT_EQ (bad, 0);
    // Silence would pass the loop above, so the output must keep more than a hundredth of the
    // input's RMS (-40 dB).
    EXPECT_GT (cinderhost::rmsOf (audio), 0.01 * inputRms);
}

INSTANTIATE_TEST_SUITE_P (RatesAndBlockSizes, HostProcessing,
                          testing::Combine (testing::Values (44100.0, 48000.0, 96000.0, 192000.0),
                                            testing::Values (0, 1, 2, 3, 15, 16, 17, 64, 441, 512, 4095, 8192),
                                            testing::Values (1, 2)),
                          [] (const testing::TestParamInfo<Case>& info) {
                              // Test names allow only letters, digits and underscores, so the rate
                              // loses its decimals: 44100Hz_block441_mono.
                              return std::to_string ((int) std::get<0> (info.param)) + "Hz_block"
                                     + std::to_string (std::get<1> (info.param)) + "_"
                                     + (std::get<2> (info.param) == 1 ? "mono" : "stereo");
                          });

// A file renders at its own rate with its length and channel count kept.
TEST (HostRender, FileKeepsRateLengthAndChannels)
{
    auto plugin = hosttest::loadBundle();
    ASSERT_NE (plugin, nullptr);
    juce::TemporaryFile in (".wav"), out (".wav");
    // 9000 is no multiple of the block size 441: 20 blocks leave 180 samples, which a render must
    // neither drop nor pad.
    const auto signal = hosttest::testSignal (1, 9000, 44100.0);
    juce::String error;
    ASSERT_TRUE (cinderhost::writeWavFile (in.getFile(), signal, 44100.0, error)) << error;

    juce::AudioBuffer<float> rendered;
    double rate = 0.0;
    ASSERT_TRUE (cinderhost::renderFile (*plugin, in.getFile(), out.getFile(), 441, error, &rendered, &rate)) << error;
    juce::AudioBuffer<float> reread;
    double rereadRate = 0.0;
    ASSERT_TRUE (cinderhost::readAudioFile (out.getFile(), reread, rereadRate, error)) << error;
    EXPECT_EQ (rereadRate, 44100.0);
    EXPECT_EQ (reread.getNumChannels(), 1);
    EXPECT_EQ (reread.getNumSamples(), 9000);
    // The file must hold the same audio as the buffer handed back, up to a small rounding error.
    EXPECT_NEAR (cinderhost::rmsOf (reread), cinderhost::rmsOf (rendered), 1e-6);
    EXPECT_GT (cinderhost::rmsOf (reread), 0.01);

    // Unlike an empty process call, a render with block size 0 is refused, with a reason in
    // `error`.
    EXPECT_FALSE (cinderhost::renderFile (*plugin, in.getFile(), out.getFile(), 0, error));
    EXPECT_FALSE (error.isEmpty());
}
} // namespace
