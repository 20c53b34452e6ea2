// The parameter tree as the processor builds it from the layout: every parameter in host order
// against the design's list, the range mappings, and the per-target type conversions.
#include "ParameterLayout.h"
#include "RavelStrikeProcessor.h"
#include "support/ExpectedParameters.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace ravelstrike;

// getDefaultValue gives the normalised 0 to 1 position, so it is mapped back through the
// parameter's own range to compare with the design's list, which holds plain units such as Hz and
// dB.
float plainDefault (const juce::RangedAudioParameter& p)
{
    return p.convertFrom0to1 (p.getDefaultValue());
}

TEST (ParameterLayout, TreeHoldsEveryParameterInHostOrder)
{
    RavelStrikeProcessor processor;
    EXPECT_EQ (processor.parameters.state.getType().toString(), "RavelStrike");
    const auto& params = processor.getParameters();
    const auto expected = expected::parameters();
    // Both sizes are asserted before the loop because it indexes the expected list with the host
    // index; a shorter list would be read past its end.
    ASSERT_EQ (expected.size(), 67u);
    ASSERT_EQ (params.size(), (int) expected.size());

    for (int i = 0; i < params.size(); ++i)
    {
        const auto& e = expected[(std::size_t) i];
        SCOPED_TRACE ("host index " + std::to_string (i) + " (" + e.id + ")");
        // The processor hands out base-class pointers; the id, the range and the plain conversions
        // belong to RangedAudioParameter. The assertion stops the test before a failed cast is
        // dereferenced.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterIndex(), i);
        EXPECT_EQ (p->getParameterID().toStdString(), e.id);
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_EQ (p->getName (100).toStdString(), e.name);
        EXPECT_EQ (p->getLabel().toStdString(), e.label);
        EXPECT_EQ (p->isAutomatable(), e.automatable);
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_FALSE (p->isOrientationInverted());
        EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::genericParameter);
        // This compares addresses: looking up the id in the tree must lead to the very object the
        // host sees at this index.
        EXPECT_EQ (processor.parameters.getParameter (e.id), p);

        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, e.start);
        EXPECT_FLOAT_EQ (range.end, e.end);
        // The default has been through the normalised form and back, so it carries float rounding.
        // The tolerance grows with the value: 0.1 for a default of 1000, but 0.0001 for defaults
        // of magnitude 1 or less.
        EXPECT_NEAR (plainDefault (*p), e.defaultValue, 1.0e-4f * std::max (1.0f, std::abs (e.defaultValue)));

        // The range checks above would pass for a parameter of the wrong class, so the concrete
        // class is checked too.
        switch (e.kind)
        {
            case expected::Kind::floating:
                EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (p), nullptr);
                break;
            case expected::Kind::boolean:
                EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (p), nullptr);
                break;
            case expected::Kind::choice:
                // A failed cast is reported without ending the test, so the remaining parameters
                // are still compared. The names are compared in order, because a choice's value is
                // an index into this list.
                if (auto* c = dynamic_cast<juce::AudioParameterChoice*> (p))
                {
                    std::vector<std::string> names;
                    for (const auto& name : c->choices)
                        names.push_back (name.toStdString());
                    EXPECT_EQ (names, e.choices);
                }
                else
                {
                    ADD_FAILURE() << "not a choice parameter";
                }
                break;
        }
    }

    // These positions are written out here, so they also catch a reordering made alike in the
    // layout and in the expected list. Index 66 is the last of the 67.
    EXPECT_EQ (processor.parameters.getParameter ("z2_focus")->getParameterIndex(), 9);
    EXPECT_EQ (processor.parameters.getParameter ("z1_shape")->getParameterIndex(), 27);
    EXPECT_EQ (processor.parameters.getParameter ("z4_movenote")->getParameterIndex(), 66);
    EXPECT_EQ (processor.parameters.getParameter ("lawMode"), nullptr);
    EXPECT_EQ (processor.getBypassParameter(), processor.parameters.getParameter ("bypass"));
}

// Plain values at chosen normalised positions, and the normalised position of plain values.
TEST (ParameterLayout, RangesMapAndSnapAsDesigned)
{
    RavelStrikeProcessor processor;
    // The range is returned by value. The lookup is not checked for null, so the ids in the tables
    // below must exist in the tree.
    const auto range = [&processor] (const char* id) { return processor.parameters.getParameter (id)->getNormalisableRange(); };

    struct FromNormalised { const char* id; float x, plain, tolerance; };
    // The "drive" rows are linear: -30 + 78 * 0.5 = 9, and they must be exact. The focus rows are
    // logarithmic from 40 to 12000 Hz, a ratio of 300, so the middle is 40 * sqrt(300) = 692.82.
    const FromNormalised from[] = {
        { "drive", 0.5f, 9.0f, 0.0f },
        { "drive", 0.0f, -30.0f, 0.0f },
        { "drive", 1.0f, 48.0f, 0.0f },
        { "z1_focus", 0.0f, 40.0f, 1.0e-3f },
        { "z1_focus", 0.5f, 692.82f, 0.01f },
        { "z3_focus", 1.0f, 12000.0f, 0.01f },
        { "z1_width", 0.5f, 1.5f, 1.0e-5f },
        { "z2_moverate", 0.5f, 1.0f, 1.0e-5f },
        { "mix", 0.25f, 25.0f, 1.0e-5f },
        { "output", 0.75f, 12.0f, 1.0e-5f },
    };
    for (const auto& c : from)
        EXPECT_NEAR (range (c.id).convertFrom0to1 (c.x), c.plain, c.tolerance) << c.id << " at " << c.x;

    // Normalised positions of the defaults, from the mappings' formulas.
    const auto skewed = [] (float v, float s, float e, float k) { return std::pow ((v - s) / (e - s), k); };
    struct DefaultPosition { const char* id; float normalised; };
    // The positions follow from the plain defaults: "drive" at 12 dB is (12 + 30) / 78, and
    // "z1_focus" at 1000 Hz is 25 times its start. The two skew exponents put 1.5 and 1.0 at
    // position 0.5, as in the table above.
    const DefaultPosition defaults[] = {
        { "drive", 42.0f / 78.0f },
        { "z1_focus", std::log (25.0f) / std::log (300.0f) },
        { "z1_width", skewed (2.0f, 0.25f, 6.0f, 0.4542081f) },
        { "z2_width", 0.5f },
        { "z4_moverate", skewed (0.4f, 0.05f, 20.0f, 0.2276702f) },
        { "z3_movedepth", 0.5f },
    };
    for (const auto& c : defaults)
        EXPECT_NEAR (processor.parameters.getParameter (c.id)->getDefaultValue(), c.normalised, 2.0e-6f) << c.id;

    // Snapping clamps to the range, "drive" keeps a 0.0001 dB grid everywhere.
    EXPECT_EQ (range ("z1_focus").snapToLegalValue (20.0f), 40.0f);
    EXPECT_EQ (range ("z1_focus").snapToLegalValue (20000.0f), 12000.0f);
    // A value inside the range comes back unchanged, fraction included, so the focus range has no
    // step.
    EXPECT_EQ (range ("z1_focus").snapToLegalValue (1234.5f), 1234.5f);
    EXPECT_EQ (range ("drive").snapToLegalValue (-31.0f), -30.0f);
    EXPECT_EQ (range ("drive").snapToLegalValue (60.0f), 48.0f);
    // These positions fall between grid points: 0.1234567 gives -20.3703774, which snaps to
    // -20.3704. Rounding moves a value by at most half a step, 0.00005, and the tolerance adds a
    // little for float error.
    for (float x : { 0.1234567f, 0.333333f, 0.777777f, 0.0000013f })
    {
        const float v = range ("drive").convertFrom0to1 (x);
        EXPECT_NEAR (v, -30.0f + 78.0f * x, 0.00006f);
        // The nearest whole step is recovered in double, then divided in float. Exact equality
        // demands the float that this division yields, so a value merely close to the grid fails.
        const auto step = std::llround (static_cast<double> (v) * 10000.0);
        EXPECT_EQ (v, static_cast<float> (step) / 10000.0f) << v << " is off the grid";
    }
    EXPECT_NEAR (range ("drive").convertTo0to1 (9.0f), 0.5f, 1.0e-7f);
}

// Types run from 0 to 18 with a gap at 4, while choices 1 to 18 and list indices 0 to 17 have no
// gap. That is why type 3 is choice 4 but type 5 is choice 5.
TEST (ParameterLayout, TargetTypeConversionsAndTheirFallbacks)
{
    struct Case { const char* what; int got, want; };
    // The fallbacks differ by function. An invalid type gives -1, a choice below 1 gives type -1
    // but one above 18 gives -2, list indices are clamped to the ends, and unknown codes or
    // choices give 0.
    const Case cases[] = {
        { "targetTypeToChoice(4)", targetTypeToChoice (4), -1 },
        { "targetTypeToChoice(-1)", targetTypeToChoice (-1), -1 },
        { "targetTypeToChoice(19)", targetTypeToChoice (19), -1 },
        { "targetTypeToChoice(3)", targetTypeToChoice (3), 4 },
        { "targetTypeToChoice(5)", targetTypeToChoice (5), 5 },
        { "targetChoiceToType(0)", targetChoiceToType (0), -1 },
        { "targetChoiceToType(-7)", targetChoiceToType (-7), -1 },
        { "targetChoiceToType(19)", targetChoiceToType (19), -2 },
        { "targetChoiceToType(5)", targetChoiceToType (5), 5 },
        { "targetChoiceToType(4)", targetChoiceToType (4), 3 },
        { "targetListIndexToType(3)", targetListIndexToType (3), 3 },
        { "targetListIndexToType(4)", targetListIndexToType (4), 5 },
        { "targetListIndexToType(17)", targetListIndexToType (17), 18 },
        { "targetListIndexToType(-2)", targetListIndexToType (-2), 0 },
        { "targetListIndexToType(40)", targetListIndexToType (40), 18 },
        { "targetStageTypeOf(4)", targetStageTypeOf (4), -1 },
        { "targetStageTypeOf(19)", targetStageTypeOf (19), -1 },
        { "targetStageTypeOf(1)", targetStageTypeOf (1), 84 },
        { "targetStageTypeOf(9)", targetStageTypeOf (9), 80 },
        { "choiceForTargetCode(4)", choiceForTargetCode (4), 3 },
        { "choiceForTargetCode(2)", choiceForTargetCode (2), 0 },
        { "choiceForTargetCode(0)", choiceForTargetCode (0), 0 },
        { "choiceForTargetCode(85)", choiceForTargetCode (85), 2 },
        { "targetCodeForChoice(0)", targetCodeForChoice (0), 0 },
        { "targetCodeForChoice(18)", targetCodeForChoice (18), 96 },
        { "targetCodeForChoice(19)", targetCodeForChoice (19), 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.got, c.want) << c.what;

    // Indexed by list position, not by type: type 9 sits at position 8 because of the gap, hence
    // its 80.
    const std::array<int, 18> stageTypes { 0, 84, 3, 85, 86, 87, 88, 89, 80, 81, 82, 83, 90, 91, 92, 93, 94, 95 };
    EXPECT_EQ (targetStageTypes(), stageTypes);
    // One entry longer than the stage types: entry 0 belongs to choice 0, and each later one is
    // the stage type before it plus one.
    const std::array<std::int32_t, 19> zoneCodes { 0, 1, 85, 4, 86, 87, 88, 89, 90, 81, 82, 83, 84, 91, 92, 93, 94, 95, 96 };
    EXPECT_EQ (targetZoneCodes(), zoneCodes);
    // Choice 0 is left out because its type is -1, which converts back to -1 and not to 0. For
    // choice 4 the chain reads type 3, stage type 85, code 86, list index 3.
    for (int choice = 1; choice <= 18; ++choice)
    {
        EXPECT_EQ (targetTypeToChoice (targetChoiceToType (choice)), choice);
        EXPECT_EQ (choiceForTargetCode (targetCodeForChoice (choice)), choice);
        EXPECT_EQ (targetStageTypeOf (targetChoiceToType (choice)) + 1, targetCodeForChoice (choice));
        EXPECT_EQ (targetListIndexToType (choice - 1), targetChoiceToType (choice));
    }
}

TEST (ParameterLayout, NameListsAndIds)
{
    const auto toStd = [] (const juce::StringArray& a) {
        std::vector<std::string> v;
        for (const auto& s : a)
            v.push_back (s.toStdString());
        return v;
    };
    EXPECT_EQ (toStd (typeNames()), expected::typeNames());
    // Equal addresses show that repeated calls return one shared list and do not build a new one.
    EXPECT_EQ (&typeNames(), &typeNames());
    EXPECT_EQ (toStd (targetTypeChoices()), expected::targetTypeChoices());
    // Indices outside the list are clamped: -1 gives the first name and 7 the last.
    EXPECT_EQ (characterNames (-1), "Gentle");
    EXPECT_EQ (characterNames (1), "Normal");
    EXPECT_EQ (characterNames (7), "Brutal");
    // Target indices count from 0 while the ids count from 1, so index 1 makes "z2".
    EXPECT_EQ (targetParameterId (1, "focus"), "z2_focus");
    EXPECT_EQ (targetParameterId (3, "movenote"), "z4_movenote");
    // An index outside the four targets names no parameter of the tree.
    RavelStrikeProcessor processor;
    EXPECT_EQ (processor.parameters.getParameter (targetParameterId (4, "db")), nullptr);
    EXPECT_EQ (processor.parameters.getParameter (targetParameterId (-1, "db")), nullptr);
}

// Two processors live at once, and a change in one must not reach the other. If the layout handed
// out shared parameter objects, both trees would refer to the same "drive".
TEST (ParameterLayout, EachCallMakesNewParametersForAnotherTree)
{
    RavelStrikeProcessor first, second;
    auto* a = first.parameters.getParameter ("drive");
    auto* b = second.parameters.getParameter ("drive");
    ASSERT_NE (a, b);
    a->setValueNotifyingHost (0.9f);
    // The second tree still stands at its default, 12 dB, and not at the 0.9 just set in the
    // first.
    EXPECT_FLOAT_EQ (b->getValue(), 42.0f / 78.0f);
}
} // namespace
