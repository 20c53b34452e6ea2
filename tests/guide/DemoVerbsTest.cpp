// The demo's verb table: who performs each verb, what a missing argument becomes and how long an
// action lasts, for every verb; texts outside the table (a wrong case too) are no verb at all.
#include "guide/DemoVerbs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
using vantle::DemoPerformer;
constexpr double kNone = vantle::DemoVerb::kNoDefault;

struct VerbCase
{
    std::string verb;
    DemoPerformer performer;
    std::vector<double> defaults; // argument i without the action giving it; NaN: none
    double duration;              // with no arguments
    std::vector<double> timedArgs; // arguments that set a duration, empty when it is fixed
    double timedDuration;
};

const std::vector<VerbCase> kVerbs {
    { "type", DemoPerformer::controller, {}, 0.0, {}, 0.0 },
    { "char", DemoPerformer::controller, { 1 }, 0.35, {}, 0.0 },
    { "main", DemoPerformer::controller, { 12, 12, 1 }, 1.0, { 12, 25, 1.5 }, 1.5 },
    { "follow", DemoPerformer::controller, { 1 }, 0.0, {}, 0.0 },
    { "home", DemoPerformer::controller, {}, 0.0, {}, 0.0 },
    { "menu", DemoPerformer::sceneThenController, { kNone }, 2.4, {}, 0.0 },
    { "spawn", DemoPerformer::scene, { kNone, 1000, 6, 1.5 }, 0.0, {}, 0.0 },
    { "raise", DemoPerformer::scene, { kNone, 18, 1 }, 1.0, { 0, 18, 1.6 }, 1.6 },
    { "flip", DemoPerformer::scene, { kNone, -12 }, 0.0, {}, 0.0 },
    { "throw", DemoPerformer::scene, { kNone, 20, 0, 0.18 }, 0.18, { 2, 44, -50, 0.12 }, 0.12 },
    { "fling", DemoPerformer::scene, { kNone, 20, 0, 0.2 }, 0.2, { 3, 26, 40, 0.1 }, 0.1 },
    { "rate", DemoPerformer::scene, { kNone, kNone }, 0.0, {}, 0.0 },
    { "selectall", DemoPerformer::scene, {}, 0.0, {}, 0.0 },
    { "key", DemoPerformer::scene, {}, 0.0, {}, 0.0 },
    { "still", DemoPerformer::scene, {}, 0.0, {}, 0.0 },
};

bool sameArgument (double a, double b)
{
    return (std::isnan (a) && std::isnan (b)) || a == b;
}

TEST (DemoVerbs, EveryVerbHasItsPerformerDefaultsAndDuration)
{
    for (const VerbCase& c : kVerbs)
    {
        SCOPED_TRACE (c.verb);
        const vantle::DemoVerb* verb = vantle::findDemoVerb (c.verb);
        ASSERT_NE (verb, nullptr);
        EXPECT_EQ (verb->performer, c.performer);
        EXPECT_EQ (verb->argumentCount, static_cast<int> (c.defaults.size()));
        for (int i = 0; i < static_cast<int> (c.defaults.size()); ++i)
            EXPECT_TRUE (sameArgument (vantle::demoArgument (*verb, {}, i), c.defaults[static_cast<std::size_t> (i)])) << "argument " << i;
        // Beyond its arguments a verb reads nothing, even when the action carries more.
        EXPECT_TRUE (std::isnan (vantle::demoArgument (*verb, { 1, 2, 3, 4, 5 }, verb->argumentCount)));
        EXPECT_DOUBLE_EQ (vantle::demoVerbDuration (c.verb, {}), c.duration);
        if (!c.timedArgs.empty())
        {
            EXPECT_DOUBLE_EQ (vantle::demoVerbDuration (c.verb, c.timedArgs), c.timedDuration);
        }
    }
}

TEST (DemoVerbs, GivenArgumentsWinAndOnlyTrailingOnesTakeDefaults)
{
    const vantle::DemoVerb& spawn = *vantle::findDemoVerb ("spawn");
    const std::vector<double> two { 2, 420 };
    EXPECT_EQ (vantle::demoArgument (spawn, two, 0), 2.0);
    EXPECT_EQ (vantle::demoArgument (spawn, two, 1), 420.0);
    EXPECT_EQ (vantle::demoArgument (spawn, two, 2), 6.0);
    EXPECT_EQ (vantle::demoArgument (spawn, two, 3), 1.5);
    EXPECT_TRUE (std::isnan (vantle::demoArgument (spawn, two, -1)));
    // A duration argument that cannot be a duration lasts nothing rather than running backwards.
    EXPECT_EQ (vantle::demoVerbDuration ("raise", { 0, 18, -2 }), 0.0);
    EXPECT_EQ (vantle::demoVerbDuration ("main", { 12, 25, std::nan ("") }), 0.0);
}

TEST (DemoVerbs, TextsOutsideTheTableAreNoVerbAndTakeNoTime)
{
    for (const char* text : { "Spawn", "SPAWN", "spawn ", "", "jump", "selectAll" })
    {
        SCOPED_TRACE (text);
        EXPECT_EQ (vantle::findDemoVerb (text), nullptr);
        EXPECT_EQ (vantle::demoVerbDuration (text, { 0, 1, 2, 3 }), 0.0);
    }
}

} // namespace
