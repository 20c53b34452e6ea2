// The parameter list a host sees of the bundle: every parameter in host order with its name,
// range, default, value texts, label and automation flag; "Power" is the host's bypass; values
// typed as text reach the parameter.
#include "HostFixture.h"
#include "support/ExpectedParameters.h"

#include <cmath>

namespace
{
// The number a float parameter's value text shows.
void expectNumberText (const juce::String& text, float want, const std::string& what)
{
    // Checked apart from the value because getFloatValue stops at the first character that is not
    // part of a number: "12 dB" would read as 12 and pass the next line.
    EXPECT_TRUE (text.containsOnly ("-0123456789.")) << what << ": \"" << text << "\"";
    // The tolerance is relative above 1 and absolute below it: 20000 may be off by 2, 0.5 by
    // 0.0001.
    EXPECT_NEAR (text.getFloatValue(), want, 1.0e-4f * std::max (1.0f, std::abs (want))) << what << ": \"" << text << "\"";
}

// Walks the expected table by index and compares each entry with both the description and the live
// parameter at that index, so an inserted, dropped or swapped parameter fails even if its own data
// are right.
TEST (HostParameters, TheHostSeesEveryParameterInOrder)
{
    auto plugin = hosttest::loadBundle();
    ASSERT_NE (plugin, nullptr);
    juce::String error;
    ASSERT_TRUE (plugin->prepare (48000.0, 512, 2, error)) << error;
    const auto d = plugin->describe();
    const auto& params = plugin->instance().getParameters();
    const auto expected = expected::parameters();
    // The processor names its own bypass, so the wrapper adds no bypass of its own; with more
    // than one program it adds its program-change parameter, "Program", after ours.
    ASSERT_EQ (d.parameters.size(), expected.size() + 1);
    // Both sizes are asserted before the loop, which indexes the two lists by the table's length.
    ASSERT_EQ (params.size(), (int) expected.size() + 1);
    // The loop below stops before this last entry, so it is checked here.
    const auto& program = d.parameters.back();
    EXPECT_EQ (program.name, "Program");
    EXPECT_EQ (program.numSteps, 16);
    EXPECT_EQ (program.minText, "New Mission (no targets)");
    EXPECT_EQ (program.maxText, "Sub Guard");

    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        const auto& e = expected[i];
        const auto& p = d.parameters[i];
        auto* parameter = params[(int) i];
        // Adds the index and ID to every failure in this pass, including those raised inside
        // expectNumberText.
        SCOPED_TRACE ("host index " + std::to_string (i) + " (" + e.id + ")");
        EXPECT_EQ (plugin->findParameter (e.id), parameter);
        EXPECT_EQ (p.name.toStdString(), e.name);
        EXPECT_EQ (parameter->getLabel().toStdString(), e.label);
        EXPECT_EQ (p.automatable, e.automatable);
        EXPECT_EQ (p.isBypass, e.id == "bypass");
        EXPECT_EQ (p.currentValue, p.defaultValue);
        switch (e.kind)
        {
            case expected::Kind::floating:
                expectNumberText (p.minText, e.start, "min");
                expectNumberText (p.maxText, e.end, "max");
                expectNumberText (p.defaultText, e.defaultValue, "default");
                break;
            case expected::Kind::choice:
            {
                // Entry c of a choice sits at c / top in normalised terms: with five entries top
                // is 4 and entry 1 is at 0.25. A choice in the table needs at least two entries,
                // or top would be a zero divisor.
                const auto top = (float) (e.choices.size() - 1);
                EXPECT_EQ (p.numSteps, (int) e.choices.size());
                EXPECT_EQ (p.minText.toStdString(), e.choices.front());
                EXPECT_EQ (p.maxText.toStdString(), e.choices.back());
                // For a choice the table's default is an index stored as a float, so it picks the
                // text here and is divided by top for the normalised value below. A boolean's
                // default is compared as it is.
                EXPECT_EQ (p.defaultText.toStdString(), e.choices[(std::size_t) e.defaultValue]);
                EXPECT_NEAR (p.defaultValue, e.defaultValue / top, 1.0e-6f);
                for (std::size_t c = 0; c < e.choices.size(); ++c)
                    EXPECT_EQ (parameter->getText ((float) c / top, 100).toStdString(), e.choices[c]);
                break;
            }
            case expected::Kind::boolean:
                EXPECT_EQ (p.numSteps, 2);
                EXPECT_EQ (p.minText, "Off");
                EXPECT_EQ (p.maxText, "On");
                EXPECT_EQ (p.defaultValue, e.defaultValue);
                break;
        }
    }
    // Neither name may find a parameter.
    EXPECT_EQ (plugin->findParameter ("lawMode"), nullptr);
    EXPECT_EQ (plugin->findParameter ("hitgrit"), nullptr);
    ASSERT_NE (plugin->instance().getBypassParameter(), nullptr);
    EXPECT_EQ (plugin->instance().getBypassParameter()->getName (100), "Power");
}

// Each text is set and read back at once, with no preparation and no block processed in between.
TEST (HostParameters, TypedValuesReachTheParameters)
{
    auto plugin = hosttest::loadBundle();
    ASSERT_NE (plugin, nullptr);
    struct Case { const char* id; const char* text; float normalised; };
    // The normalised values follow from each range. For drive, 12 gives 42 / 78 and 9 gives 39 /
    // 78 = 0.5, which fits a straight line from -30 to 48. The focus cases fit a logarithmic range
    // from 40 to 12000: 1000 / 40 = 25 and 12000 / 40 = 300, and the midpoint is the square root
    // of 40 * 12000, about 692.82.
    const Case cases[] = {
        { "drive", "12", 42.0f / 78.0f },
        { "drive", "9", 0.5f },
        { "z1_focus", "1000", std::log (25.0f) / std::log (300.0f) },
        { "z3_focus", "692.82", 0.5f },
        { "z2_width", "1.5", 0.5f },
        { "z4_moverate", "1", 0.5f },
        { "mix", "25", 0.25f },
    };
    for (const auto& c : cases)
    {
        juce::String error;
        ASSERT_TRUE (plugin->setParameterFromText (c.id, c.text, error)) << error;
        // The tolerance leaves room for typed values that are rounded, such as 692.82.
        EXPECT_NEAR (plugin->findParameter (c.id)->getValue(), c.normalised, 1.0e-5f) << c.id << " = " << c.text;
    }
}
} // namespace
