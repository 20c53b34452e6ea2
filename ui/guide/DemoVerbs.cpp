// The demo's verb table, one row per verb in the order of the vocabulary.
#include "guide/DemoVerbs.h"

#include <cmath>

namespace vantle {

namespace {

// Answers what a script verb needs from one constant table: findDemoVerb picks the row,
// demoArgument fills in arguments the script left out, and demoVerbDuration combines both. The
// missing-value marker is NaN, which compares unequal even to itself, so callers must test for it
// with std::isfinite or std::isnan and not with ==.
constexpr double kNone = DemoVerb::kNoDefault;
using P = DemoPerformer;

constexpr DemoVerb kVerbs[] {
    { "type", P::controller, { kNone, kNone, kNone, kNone }, 0, 0.0, -1 },
    { "char", P::controller, { 1.0, kNone, kNone, kNone }, 1, 0.35, -1 },
    { "main", P::controller, { 12.0, 12.0, 1.0, kNone }, 3, 0.0, 2 },
    { "follow", P::controller, { 1.0, kNone, kNone, kNone }, 1, 0.0, -1 },
    { "home", P::controller, { kNone, kNone, kNone, kNone }, 0, 0.0, -1 },
    { "menu", P::sceneThenController, { kNone, kNone, kNone, kNone }, 1, 2.4, -1 },
    { "spawn", P::scene, { kNone, 1000.0, 6.0, 1.5 }, 4, 0.0, -1 },
    { "raise", P::scene, { kNone, 18.0, 1.0, kNone }, 3, 0.0, 2 },
    { "flip", P::scene, { kNone, -12.0, kNone, kNone }, 2, 0.0, -1 },
    { "throw", P::scene, { kNone, 20.0, 0.0, 0.18 }, 4, 0.0, 3 },
    { "fling", P::scene, { kNone, 20.0, 0.0, 0.2 }, 4, 0.0, 3 },
    { "rate", P::scene, { kNone, kNone, kNone, kNone }, 2, 0.0, -1 },
    { "selectall", P::scene, { kNone, kNone, kNone, kNone }, 0, 0.0, -1 },
    { "key", P::scene, { kNone, kNone, kNone, kNone }, 0, 0.0, -1 },
    { "still", P::scene, { kNone, kNone, kNone, kNone }, 0, 0.0, -1 },
};

} // namespace

const DemoVerb* findDemoVerb(std::string_view verb) noexcept
{
    for (const DemoVerb& v : kVerbs)
        if (v.name == verb)
            return &v;
    return nullptr;
}

double demoArgument(const DemoVerb& verb, const std::vector<double>& args, int i) noexcept
{
    // The verb's own count sets the bound, not the size of args, so surplus script arguments are
    // ignored and the index stays inside the four defaults.
    if (i < 0 || i >= verb.argumentCount)
        return DemoVerb::kNoDefault;
    const auto index = static_cast<std::size_t>(i);
    return index < args.size() ? args[index] : verb.defaults[index];
}

double demoVerbDuration(std::string_view verb, const std::vector<double>& args) noexcept
{
    const DemoVerb* v = findDemoVerb(verb);
    if (v == nullptr)
        return 0.0;
    // "throw" with one argument takes its default of 0.18 from index 3, and a script's fourth
    // argument replaces it; "menu" has no duration argument and gives its fixed 2.4.
    const double d = v->durationArgument < 0 ? v->duration : demoArgument(*v, args, v->durationArgument);
    return std::isfinite(d) && d > 0.0 ? d : 0.0;
}

} // namespace vantle
