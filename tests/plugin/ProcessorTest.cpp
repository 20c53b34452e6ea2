// The processor in-process: its layouts, its program and a saved state that is not its own.
#include "RavelStrikeProcessor.h"

#include <gtest/gtest.h>

namespace
{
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

TEST (Processor, NamesItsOneProgram)
{
    RavelStrikeProcessor processor;
    EXPECT_EQ (processor.getName(), "CinderHollow");
    ASSERT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getProgramName (0), "New Mission (no targets)");
    EXPECT_EQ (processor.getProgramName (1), "");
    EXPECT_EQ (processor.getProgramName (-1), "");
}

TEST (Processor, StateRoundTripsAndForeignStateChangesNothing)
{
    RavelStrikeProcessor source;
    source.parameters.getParameter ("bypass")->setValueNotifyingHost (1.0f);
    juce::MemoryBlock state;
    source.getStateInformation (state);

    RavelStrikeProcessor restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (restored.parameters.getParameter ("bypass")->getValue(), 1.0f);

    juce::MemoryBlock foreign;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("SOMETHINGELSE"), foreign);
    const char garbage[] = "garbage";
    RavelStrikeProcessor untouched;
    untouched.setStateInformation (foreign.getData(), (int) foreign.getSize());
    untouched.setStateInformation (garbage, (int) sizeof (garbage));
    untouched.setStateInformation (nullptr, 0);
    EXPECT_EQ (untouched.parameters.getParameter ("bypass")->getValue(), 0.0f);
}
} // namespace
