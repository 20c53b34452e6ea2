// The demo's verb vocabulary: who performs each verb, its arguments' defaults and how long it
// lasts. The demo controller and the scene both read it, so that a script means the same to both.
#pragma once

#include <array>
#include <limits>
#include <string_view>
#include <vector>

namespace vantle {

/// Who performs a verb: the demo controller, the scene, or the scene first (it opens the target
/// menu) and then the controller (it walks the menu path).
enum class DemoPerformer
{
    controller,
    scene,
    sceneThenController
};

/// One verb of the vocabulary. Plain constant data.
struct DemoVerb
{
    static constexpr double kNoDefault = std::numeric_limits<double>::quiet_NaN();

    std::string_view name;          ///< exact lower-case verb
    DemoPerformer performer;
    std::array<double, 4> defaults; ///< per argument; kNoDefault where the argument is required
                                    ///< (a target index) or its performer chooses (a move's rate)
    int argumentCount;              ///< arguments the verb reads (0..4)
    double duration;                ///< seconds, when durationArgument is −1
    int durationArgument;           ///< argument that holds the duration, −1 for a fixed one
};

/// The verb named exactly `verb` (lower case, compared byte for byte), or null for any other
/// text ("Spawn" included). Any thread.
const DemoVerb* findDemoVerb(std::string_view verb) noexcept;

/// Argument i of an action of `verb`: args[i] when the action has it, else the verb's default
/// (kNoDefault beyond the verb's arguments). Any thread.
double demoArgument(const DemoVerb& verb, const std::vector<double>& args, int i) noexcept;

/// Seconds an action lasts: the verb's fixed duration, or its duration argument (a negative or
/// non-finite one counts as 0). 0 for a verb outside the vocabulary. Any thread.
double demoVerbDuration(std::string_view verb, const std::vector<double>& args) noexcept;

} // namespace vantle
