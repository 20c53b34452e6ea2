// Saved state through the host: a change survives into a fresh instance with the same parameter
// values and state bytes; data that is not this plug-in's state is refused and changes nothing.
#include "HostFixture.h"

namespace
{
std::vector<float> valuesOf (cinderhost::HostedPlugin& plugin)
{
    std::vector<float> values;
    for (auto* p : plugin.instance().getParameters())
        values.push_back (p->getValue());
    return values;
}

// Sets every parameter away from its default (the bypass among them).
void changeEveryParameter (cinderhost::HostedPlugin& plugin)
{
    for (auto* p : plugin.instance().getParameters())
    {
        const auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p);
        ASSERT_NE (hosted, nullptr);
        juce::String error;
        ASSERT_TRUE (plugin.setParameter (hosted->getParameterID(), p->getDefaultValue() < 0.5f ? 1.0f : 0.0f, error)) << error;
    }
}

TEST (HostState, RestoresIntoAFreshInstance)
{
    auto first = hosttest::loadBundle();
    ASSERT_NE (first, nullptr);
    juce::String error;
    ASSERT_TRUE (first->prepare (48000.0, 512, 2, error)) << error;
    const auto defaults = valuesOf (*first);
    changeEveryParameter (*first);
    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    first->processBlock (block);
    const auto changed = valuesOf (*first);
    EXPECT_NE (changed, defaults);
    const auto state = first->saveState();
    ASSERT_FALSE (state.isEmpty());

    auto second = hosttest::loadBundle();
    ASSERT_NE (second, nullptr);
    ASSERT_TRUE (second->prepare (48000.0, 512, 2, error)) << error;
    EXPECT_EQ (valuesOf (*second), defaults);
    ASSERT_TRUE (second->loadState (state, error)) << error;
    EXPECT_EQ (valuesOf (*second), changed);
    EXPECT_EQ (second->saveState(), state);
    EXPECT_TRUE (second->findParameter ("bypass")->getValue() > 0.5f);

    // Through files, as the tool does it.
    juce::TemporaryFile file (".vstpreset");
    ASSERT_TRUE (first->saveStateToFile (file.getFile(), error)) << error;
    auto third = hosttest::loadBundle();
    ASSERT_NE (third, nullptr);
    ASSERT_TRUE (third->loadStateFromFile (file.getFile(), error)) << error;
    EXPECT_EQ (valuesOf (*third), changed);
}

TEST (HostState, RefusesWhatIsNotItsState)
{
    auto plugin = hosttest::loadBundle();
    ASSERT_NE (plugin, nullptr);
    const auto good = plugin->saveState();
    ASSERT_GT (good.getSize(), 48u);

    auto truncated = good;
    truncated.setSize (good.getSize() / 2);
    // A preset of another plug-in: the class id after the header differs.
    auto foreign = good;
    static_cast<char*> (foreign.getData())[8] ^= 0x01;
    juce::MemoryBlock garbage ("not a preset at all", 19);
    const juce::MemoryBlock empty;

    struct Case { const char* what; const juce::MemoryBlock& data; };
    const Case cases[] = { { "truncated", truncated }, { "another plug-in's", foreign }, { "garbage", garbage }, { "empty", empty } };

    changeEveryParameter (*plugin);
    const auto before = valuesOf (*plugin);
    for (const auto& c : cases)
    {
        juce::String error;
        EXPECT_FALSE (plugin->loadState (c.data, error)) << c.what;
        EXPECT_FALSE (error.isEmpty()) << c.what;
        EXPECT_EQ (valuesOf (*plugin), before) << c.what << " state changed the parameters";
    }

    juce::String error;
    EXPECT_FALSE (plugin->loadStateFromFile (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("no-such-state.vstpreset"), error));
    EXPECT_TRUE (error.contains ("no such state file"));
}
} // namespace
