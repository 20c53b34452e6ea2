// What a host sees of the bundle: names, buses and layouts, latency and tail, programs, parameters.
#include "HostFixture.h"

namespace
{
// All checks read one snapshot, d, taken after a stereo preparation and before anything sets a
// parameter. The lookups further down go to the live instance instead, so the two views are
// checked against each other's rules.
TEST (HostDescription, NamesBusesProgramsAndParameters)
{
    auto plugin = hosttest::loadBundle();
    ASSERT_NE (plugin, nullptr);
    juce::String error;
    ASSERT_TRUE (plugin->prepare (48000.0, 512, 2, error)) << error;
    const auto d = plugin->describe();

    EXPECT_EQ (d.name, "CinderHollow");
    EXPECT_EQ (d.vendor, "Moxenbrook");
    EXPECT_EQ (d.category, "Fx|Distortion");
    EXPECT_FALSE (d.version.isEmpty());

    // These two are assertions because the lines below index element 0. A failed ASSERT leaves the
    // test, where a failed EXPECT would go on to read past the end of an empty list.
    ASSERT_EQ (d.inputs.size(), 1u);
    ASSERT_EQ (d.outputs.size(), 1u);
    EXPECT_EQ (d.inputs[0].name, "Input");
    EXPECT_EQ (d.outputs[0].name, "Output");
    EXPECT_EQ (d.inputs[0].channels, 2);
    EXPECT_EQ (d.outputs[0].channels, 2);
    EXPECT_TRUE (d.monoSupported);
    EXPECT_TRUE (d.stereoSupported);
    EXPECT_FALSE (plugin->instance().acceptsMidi());
    EXPECT_FALSE (plugin->instance().producesMidi());

    // Every program has a name: the conformance checks of hosts fail on an empty one.
    ASSERT_FALSE (d.programs.isEmpty());
    EXPECT_EQ (d.programs[0], "New Mission (no targets)");
    for (const auto& name : d.programs)
        EXPECT_FALSE (name.trim().isEmpty());

    // The processor names its own bypass, so the wrapper adds none: exactly one, "bypass".
    int bypassCount = 0;
    // Values here are normalised to 0..1, whatever unit the parameter shows. The exact comparison
    // of current with default holds only while nothing has moved a parameter since loading.
    for (const auto& p : d.parameters)
    {
        EXPECT_FALSE (p.name.isEmpty()) << "parameter " << p.id;
        EXPECT_FALSE (p.id.isEmpty());
        EXPECT_TRUE (p.defaultValue >= 0.0f && p.defaultValue <= 1.0f) << p.name;
        EXPECT_EQ (p.currentValue, p.defaultValue) << p.name << " starts at its default";
        // Counted over the whole list, so that a missing bypass (0) and a second one (2) both fail
        // the check after the loop.
        bypassCount += p.isBypass ? 1 : 0;
    }
    EXPECT_EQ (bypassCount, 1);
    auto* bypass = plugin->findParameter ("bypass");
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass, plugin->instance().getBypassParameter());
    // The base parameter class that getBypassParameter returns has no ID, hence the cast to the
    // hosted type. The lookup must reach the same object by the host's own ID as by the plug-in's
    // name "bypass".
    EXPECT_EQ (plugin->findParameter (dynamic_cast<juce::HostedAudioProcessorParameter*> (bypass)->getParameterID()), bypass);
    EXPECT_EQ (plugin->findParameter ("nosuchparameter"), nullptr);

    // The newline in each expected string pins the end of the line, so a longer name that merely
    // starts alike fails. The program line also fixes its indent and its index 0.
    const auto text = d.toText();
    EXPECT_TRUE (text.contains ("name: CinderHollow\n"));
    EXPECT_TRUE (text.contains ("vendor: Moxenbrook\n"));
    EXPECT_TRUE (text.contains ("  0: New Mission (no targets)\n"));
}

// The engine's 18 samples and a tail of 0.75 s, at every rate, mono and stereo.
TEST (HostDescription, LatencyAndTailAreTheSameAtEveryRate)
{
    // One instance is prepared again for all eight combinations, and a new description is taken
    // after each. The latency is constant in samples, so its time shrinks with the rate: 18
    // samples last about 0.41 ms at 44100 Hz and 0.09 ms at 192000 Hz. The tail is constant in
    // seconds, and 0.75 is exact in binary, so plain equality works.
    auto plugin = hosttest::loadBundle();
    ASSERT_NE (plugin, nullptr);
    juce::String error;
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        for (int channels : { 1, 2 })
        {
            ASSERT_TRUE (plugin->prepare (rate, 512, channels, error)) << error;
            const auto d = plugin->describe();
            EXPECT_EQ (d.latencySamples, 18) << rate << " Hz, " << channels << " channels";
            EXPECT_EQ (d.tailSeconds, 0.75) << rate << " Hz, " << channels << " channels";
        }
    }
}

// The test only asks whether a layout would do and never applies one, so it needs no preparation
// and no case affects the next. The LCR case has equal sides and is still refused: matching input
// and output is not enough, the layout must also be mono or stereo.
TEST (HostDescription, RefusesUnequalLayouts)
{
    auto plugin = hosttest::loadBundle();
    ASSERT_NE (plugin, nullptr);
    struct Case { juce::AudioChannelSet in, out; bool accepted; };
    const Case cases[] = {
        { juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono(), true },
        { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), true },
        { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono(), false },
        { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(), false },
        { juce::AudioChannelSet::createLCR(), juce::AudioChannelSet::createLCR(), false },
    };
    for (const auto& c : cases)
    {
        // Built anew for each case, since add appends: a reused layout would have two buses a side
        // by the second case.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (plugin->instance().checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " to " << c.out.getDescription();
    }
}
} // namespace
