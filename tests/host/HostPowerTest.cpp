// Through the built bundle: the power switch cross-fades in 10 ms against the input delayed by
// the latency, and input that is not a number is heard as silence.
#include "HostFixture.h"

#include <cmath>
#include <functional>
#include <string>
#include <tuple>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kLatency = 18;
constexpr int kFade = 480; // 10 ms

// Processes audio in place in blocks of kBlock; before block b, beforeBlock (b) may change
// parameters, which reach the plug-in with that block.
void play (cinderhost::HostedPlugin& plugin, juce::AudioBuffer<float>& audio,
           const std::function<void (int)>& beforeBlock = {})
{
    for (int start = 0, b = 0; start < audio.getNumSamples(); start += kBlock, ++b)
    {
        if (beforeBlock)
            beforeBlock (b);
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start,
                                        std::min (kBlock, audio.getNumSamples() - start));
        plugin.processBlock (block);
    }
}

std::unique_ptr<cinderhost::HostedPlugin> prepared (int channels)
{
    auto plugin = hosttest::loadBundle();
    juce::String error;
    if (plugin != nullptr)
    {
        EXPECT_TRUE (plugin->prepare (kRate, kBlock, channels, error)) << error;
    }
    return plugin;
}

TEST (HostPower, OffFadesToTheInputLateByTheLatencyAndOnFadesBack)
{
    const int length = 40 * kBlock;
    const int offAt = 10 * kBlock, onAt = 25 * kBlock;
    const auto input = hosttest::testSignal (2, length, kRate);

    // The processed signal: the engine runs on whatever the switch says.
    auto reference = prepared (2);
    ASSERT_NE (reference, nullptr);
    auto processed = input;
    play (*reference, processed);

    auto plugin = prepared (2);
    ASSERT_NE (plugin, nullptr);
    auto audio = input;
    juce::String error;
    play (*plugin, audio, [&] (int b) {
        if (b * kBlock == offAt || b * kBlock == onAt)
        {
            ASSERT_TRUE (plugin->setParameter ("bypass", b * kBlock == offAt ? 1.0f : 0.0f, error)) << error;
        }
    });

    float worstDry = 0.0f, worstBack = 0.0f, worstFade = 0.0f, fadeStep = 0.0f, ownStep = 0.0f;
    for (int c = 0; c < 2; ++c)
    {
        for (int i = kLatency + 1; i < length; ++i)
        {
            const float out = audio.getSample (c, i), wet = processed.getSample (c, i);
            const float dry = input.getSample (c, i - kLatency);
            ownStep = std::max ({ ownStep, std::abs (wet - processed.getSample (c, i - 1)),
                                  std::abs (dry - input.getSample (c, i - kLatency - 1)) });
            if (i >= offAt + kFade && i < onAt)
                worstDry = std::max (worstDry, std::abs (out - dry));
            if (i >= onAt + kFade || i < offAt)
                worstBack = std::max (worstBack, std::abs (out - wet));
            // Inside either fade: a straight 10 ms line from one signal to the other.
            const bool off = i >= offAt && i < offAt + kFade, on = i >= onAt && i < onAt + kFade;
            if (off || on)
            {
                const float toDry = off ? (float) (i - offAt + 1) / kFade : 1.0f - (float) (i - onAt + 1) / kFade;
                worstFade = std::max (worstFade, std::abs (out - (wet + (dry - wet) * toDry)));
                fadeStep = std::max (fadeStep, std::abs (out - audio.getSample (c, i - 1)));
            }
        }
    }
    EXPECT_LT (worstDry, 1.0e-6f) << "off: the input, exactly 18 samples late";
    EXPECT_LT (worstBack, 1.0e-6f) << "on: the processed signal";
    EXPECT_LT (worstFade, 1.0e-5f);
    // The fade adds at most its own slope (|dry − wet| / 480, under 2 / 480) to the signal's steps.
    EXPECT_LE (fadeStep, ownStep + 2.0f / kFade);
}

using NonFiniteCase = std::tuple<int, bool>; // channels, power off

class HostNonFinite : public testing::TestWithParam<NonFiniteCase>
{
};

// A block of NaN and infinities sounds as a block of silence: finite, and the same afterwards,
// processed or (power off) dry.
TEST_P (HostNonFinite, InputIsHeardAsSilence)
{
    const auto [channels, powerOff] = GetParam();
    const int length = 30 * kBlock, bad = 8 * kBlock;
    auto withSilence = hosttest::testSignal (channels, length, kRate);
    auto withNonFinite = withSilence;
    const float values[] = { std::nanf (""), INFINITY, -INFINITY, -std::nanf ("") };
    for (int c = 0; c < channels; ++c)
    {
        withSilence.clear (c, bad, kBlock);
        for (int i = 0; i < kBlock; ++i)
            withNonFinite.setSample (c, bad + i, i % 5 == 4 ? 0.0f : values[(i + c) % 4]);
    }

    auto plain = prepared (channels), hostile = prepared (channels);
    ASSERT_NE (plain, nullptr);
    ASSERT_NE (hostile, nullptr);
    juce::String error;
    ASSERT_TRUE (plain->setParameter ("bypass", powerOff ? 1.0f : 0.0f, error)) << error;
    ASSERT_TRUE (hostile->setParameter ("bypass", powerOff ? 1.0f : 0.0f, error)) << error;
    play (*plain, withSilence);
    play (*hostile, withNonFinite);

    int differing = 0, notFinite = 0;
    for (int c = 0; c < channels; ++c)
    {
        for (int i = 0; i < length; ++i)
        {
            const float x = withNonFinite.getSample (c, i);
            notFinite += std::isfinite (x) ? 0 : 1;
            differing += x == withSilence.getSample (c, i) ? 0 : 1;
        }
    }
    EXPECT_EQ (notFinite, 0);
    EXPECT_EQ (differing, 0) << "the next blocks sound as after silence";
    EXPECT_GT (cinderhost::rmsOf (withNonFinite), 0.01);
}

INSTANTIATE_TEST_SUITE_P (ChannelsAndPower, HostNonFinite, testing::Combine (testing::Values (1, 2), testing::Bool()),
                          [] (const testing::TestParamInfo<NonFiniteCase>& info) {
                              return std::string (std::get<0> (info.param) == 1 ? "mono" : "stereo")
                                     + (std::get<1> (info.param) ? "_off" : "_on");
                          });
} // namespace
