// The host's program list of the bundle: the empty mission and the fifteen built-in missions by
// name, and a program selected through the host reaching the plug-in's parameters and state.
#include "HostFixture.h"

namespace
{
TEST (HostPrograms, SixteenNamedPrograms)
{
    auto plugin = hosttest::loadBundle();
    ASSERT_NE (plugin, nullptr);
    const juce::StringArray names { "New Mission (no targets)", "FATBIT", "DIRTROAD", "SUPER HOT", "WOW", "DRIVER",
                                    "CHAOS", "PHASER", "TREMOCAB", "ROBBOWUB", "KEYWARMER", "GHOSTGTR", "PICKGTR",
                                    "BASSDRIVE", "DRUMCRAFT", "Sub Guard" };
    EXPECT_EQ (cinderhost::vst3ProgramNames (plugin->instance()), names);
    EXPECT_EQ (plugin->describe().programs, names);
    EXPECT_EQ (plugin->instance().getCurrentProgram(), 0);
}

TEST (HostPrograms, AProgramSelectedThroughTheHostReachesThePlugIn)
{
    auto plugin = hosttest::loadBundle();
    ASSERT_NE (plugin, nullptr);
    juce::String error;
    ASSERT_TRUE (plugin->prepare (48000.0, 512, 2, error)) << error;
    ASSERT_TRUE (plugin->selectProgram (1, error)) << error;

    auto* source = plugin->findParameter ("source");
    ASSERT_NE (source, nullptr);
    EXPECT_EQ (source->getCurrentValueAsText(), "Crush");
    EXPECT_EQ (plugin->instance().getCurrentProgram(), 1);
    const auto state = plugin->saveState();
    const std::string bytes (static_cast<const char*> (state.getData()), state.getSize());
    EXPECT_NE (bytes.find ("mission=\"FATBIT\" program=\"1\""), std::string::npos) << "the plug-in's own state names the mission";

    // Through the saved state into a fresh instance, with audio running.
    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    plugin->processBlock (block);
    auto other = hosttest::loadBundle();
    ASSERT_NE (other, nullptr);
    ASSERT_TRUE (other->loadState (plugin->saveState(), error)) << error;
    EXPECT_EQ (other->findParameter ("source")->getCurrentValueAsText(), "Crush");
    EXPECT_EQ (other->instance().getCurrentProgram(), 1);

    EXPECT_FALSE (plugin->selectProgram (16, error));
    EXPECT_TRUE (error.contains ("out of range"));
}
} // namespace
