// The product's demo script as the front end receives it: every step's start, caption and
// placement, every action's time, verb, arguments and text, and that each verb and type name is
// one the front end and the machine know.
#include "RavelStrikeProcessor.h"

#include "guide/DemoVerbs.h"
#include "host/MachineHost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// One action flattened out of the script's nesting, with its step number kept so that an action
// moved to a neighbouring step is noticed even if its time is unchanged.
struct ExpectedAction
{
    int step; // 1-based, as the demonstration is told
    double time;
    std::string verb;
    std::vector<double> args;
    std::string text;
};

// Rows follow script order, and times count from the start of the demo, not of the step: step 2
// starts at 5.0 and its first action comes at 5.9. The "main" rows chain, each one's first
// argument being the second of the one before: 12 to 25, 25 to 12, 12 to 36, 36 to 22, 22 to 12.
const std::vector<ExpectedAction> kActions {
    { 1, 1.0, "spawn", { 0, 1800, 6, 1.3 }, "" },   { 1, 1.8, "raise", { 0, 18, 1.6 }, "" },
    { 2, 5.9, "spawn", { 1, 75, 15, 1.4 }, "" },    { 2, 7.2, "flip", { 1, -15 }, "" },
    { 3, 8.8, "main", { 12, 25, 1.5 }, "" },        { 3, 12.8, "main", { 25, 12, 0.7 }, "" },
    { 4, 14.3, "spawn", { 2, 420, 8, 1 }, "" },     { 4, 15.1, "spawn", { 3, 6500, 14, 1 }, "" },
    { 4, 16.2, "throw", { 2, 44, -50, 0.12 }, "" }, { 5, 20.2, "menu", { 3 }, "MOVE>WANDER" },
    { 5, 22.6, "rate", { 3, 7 }, "" },              { 6, 25.1, "type", {}, "HOT" },
    { 6, 26.3, "type", {}, "FUZZ" },                { 6, 27.5, "type", {}, "STACK" },
    { 6, 28.7, "type", {}, "SMASH" },               { 6, 29.9, "type", {}, "SWARM" },
    { 7, 32.1, "char", { 0 }, "" },                 { 7, 33.0, "char", { 1 }, "" },
    { 7, 33.9, "char", { 2 }, "" },                 { 8, 35.7, "selectall", {}, "" },
    { 8, 36.8, "fling", { 2, -20, -100, 0.1 }, "" }, { 8, 39.3, "fling", { 3, 26, 40, 0.1 }, "" },
    { 9, 44.2, "key", {}, "DELETE" },               { 9, 44.5, "type", {}, "HOT" },
    { 9, 44.9, "char", { 1 }, "" },                 { 10, 45.8, "main", { 12, 36, 1.5 }, "" },
    { 10, 47.4, "main", { 36, 22, 0.8 }, "" },      { 11, 48.7, "main", { 22, 12, 1 }, "" },
    { 12, 50.7, "follow", { 1 }, "" },              { 13, 53.7, "home", {}, "" },
};

struct ExpectedStep
{
    double start;
    std::string caption;
    std::string placement;
};

// Row i describes step i + 1, the number used in kActions. Step 9 has an empty caption on purpose
// of the check, and step 13 starts at 53.7, the very time of its only action.
const std::vector<ExpectedStep> kSteps {
    { 0.0, "TARGET A PART. PUSH IT UP, IT DISTORTS HARDER.", "top" },
    { 5.0, "DEFEND THE SUBS. THEY STAY CLEAN.", "top" },
    { 8.5, "DRIVE UP. THE REST DISTORTS HARDER.", "top" },
    { 13.6, "THROW IT. THE DISTORTION MOVES WITH IT.", "top" },
    { 19.6, "SET IT TO WANDER. IT ROAMS ON ITS OWN.", "bottom" },
    { 24.6, "18 TYPES. EACH ONE BREAKS IT DIFFERENTLY.", "bottom-right" },
    { 31.6, "CHARACTER: FROM GENTLE TO BRUTAL.", "bottom" },
    { 35.0, "SELECT ALL. THROW THEM ALL.", "bottom" },
    { 41.3, "", "top" },
    { 45.4, "DRIVE: HOW MUCH GLOBAL DISTORTION.", "top" },
    { 48.4, "NO TARGETS? DRIVE PUSHES EVERYTHING.", "top" },
    { 50.4, "FOLLOW FINDS THE ENERGY AND RIDES IT.", "top" },
    { 53.7, "YOUR TURN.", "top" },
};

// Returns the script by value because the processor that supplied it is destroyed on return.
vantle::DemoScript productScript()
{
    RavelStrikeProcessor processor;
    return static_cast<vantle::MachineHost&> (processor).getDemoScript();
}

TEST (DemoScript, StepsHaveTheirStartsCaptionsAndPlacementsAndTheEndScreen)
{
    const auto script = productScript();
    // Fatal on purpose of the loop below, which indexes both lists by i and would read past the
    // end of a shorter script.
    ASSERT_EQ (script.steps.size(), kSteps.size());
    for (std::size_t i = 0; i < kSteps.size(); ++i)
    {
        SCOPED_TRACE ("step " + std::to_string (i + 1));
        EXPECT_DOUBLE_EQ (script.steps[i].start, kSteps[i].start);
        EXPECT_EQ (script.steps[i].caption, kSteps[i].caption);
        EXPECT_EQ (script.steps[i].placement, kSteps[i].placement);
    }
    EXPECT_EQ (script.endTitle, "YOUR TURN");
    EXPECT_EQ (script.endText, "DOUBLE-CLICK TO DROP A TARGET.");
}

TEST (DemoScript, EveryActionSitsInItsStepWithItsTimeVerbArgumentsAndText)
{
    const auto script = productScript();
    std::vector<ExpectedAction> found;
    // Walking steps and then their actions gives the row order of kActions; s + 1 turns the
    // zero-based index into the step number used there.
    for (std::size_t s = 0; s < script.steps.size(); ++s)
        for (const auto& a : script.steps[s].actions)
            found.push_back ({ static_cast<int> (s + 1), a.time, a.verb, a.args, a.text });

    // The literal count catches an action dropped from the script and the table alike, which the
    // comparison of the two sizes would let pass.
    ASSERT_EQ (found.size(), 30u);
    ASSERT_EQ (found.size(), kActions.size());
    for (std::size_t i = 0; i < kActions.size(); ++i)
    {
        SCOPED_TRACE ("action " + std::to_string (i) + " " + kActions[i].verb);
        EXPECT_EQ (found[i].step, kActions[i].step);
        EXPECT_DOUBLE_EQ (found[i].time, kActions[i].time);
        EXPECT_EQ (found[i].verb, kActions[i].verb);
        // Arguments are compared exactly, as vectors of double, while the time above is allowed
        // the few units of rounding that EXPECT_DOUBLE_EQ accepts.
        EXPECT_EQ (found[i].args, kActions[i].args);
        EXPECT_EQ (found[i].text, kActions[i].text);
    }
}

TEST (DemoScript, EveryVerbIsInTheVocabularyAndEveryTypeNameIsTheMachines)
{
    // The processor stays alive for the whole test, since the type names are asked of it while the
    // script is walked.
    RavelStrikeProcessor processor;
    vantle::MachineHost& host = processor;
    const auto script = host.getDemoScript();
    for (const auto& step : script.steps)
        for (const auto& a : step.actions)
        {
            SCOPED_TRACE (a.verb + " at " + std::to_string (a.time));
            const vantle::DemoVerb* verb = vantle::findDemoVerb (a.verb);
            // Fatal because the next line reads through the pointer.
            ASSERT_NE (verb, nullptr);
            // The vocabulary's count is an upper limit here: an action with fewer arguments
            // passes.
            EXPECT_LE (a.args.size(), static_cast<std::size_t> (verb->argumentCount));
            if (a.verb != "type")
                continue;
            // The script writes type names in capitals, so the match ignores case. Once a name has
            // matched, the || skips the remaining comparisons.
            bool named = false;
            for (int t = 0; t < host.getNumTypes(); ++t)
                named = named || juce::String (host.getTypeName (t)).equalsIgnoreCase (juce::String (a.text));
            EXPECT_TRUE (named);
        }
}

} // namespace
