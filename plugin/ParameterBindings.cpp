// Binding the raw parameter values once, and the per-block reads that use them.
#include "ParameterBindings.h"

#include "ParameterLayout.h"
#include "motion/MotionState.h"
#include "motion/TargetMotion.h"

#include <cmath>

namespace ravelstrike {

using B = ParameterBindings;

int nearestInteger (float v) noexcept
{
    // Values beyond ±1e9 (and NaN, as 0) are held there first so that the conversion is defined.
    constexpr float limit = 1.0e9f;
    // Written as a negated comparison because every comparison with NaN is false: NaN enters this
    // branch, fails the second test too and becomes 0. A plain "v < -limit" would let it through
    // to the conversion.
    if (!(v >= -limit))
        return v < 0.0f ? -1000000000 : 0;
    if (v > limit)
        return 1000000000;
    return static_cast<int> (std::lround (v));
}

// Reverses the index functions of ParameterBindings, so the two must change together; a mismatch
// would bind a pointer to the wrong parameter without any error.
juce::String bindingParameterId (int index)
{
    static constexpr std::array<const char*, 16> globals { "drive", "source", "character", "oversample",
                                                           "autolevel", "output", "mix", "stereo",
                                                           "cabauto", "cab", "limit", "friction",
                                                           "follow", "motionpause", "songlock", "collide" };
    static constexpr std::array<const char*, 4> firstBlock { "focus", "width", "db", "source" };
    static constexpr std::array<const char*, 4> perTarget { "shape", "nofollow", "eq", "on" };
    static constexpr std::array<const char*, 4> moveBlock { "movedepth", "moverate", "movesync", "movenote" };
    const auto at = [] (int i) { return static_cast<std::size_t> (i); };

    if (index < 0 || index >= B::count)
        return {};
    if (index < 16)
        return globals[at (index)];
    // Here each target's four entries lie together. Index 23 gives target 7 / 4 = 1 and suffix 7 %
    // 4 = 3, so "z2_source", which matches targetSource (1) = 19 + 4.
    if (index < 32)
        return targetParameterId ((index - 16) / 4, firstBlock[at ((index - 16) % 4)]);
    // This block is grouped by suffix instead, so quotient and remainder swap roles: index 41
    // gives suffix 9 / 4 = 2 and target 9 % 4 = 1, so "z2_eq".
    if (index < 48)
        return targetParameterId ((index - 32) % 4, perTarget[at ((index - 32) / 4)]);
    return targetParameterId ((index - 48) / 4, moveBlock[at ((index - 48) % 4)]);
}

void bindParameterPointers (ParameterBindings& bindings, juce::AudioProcessorValueTreeState& tree)
{
    // Lookup is by id, so the host order of the layout does not matter here. "bypass", "nothrow"
    // and "followatk" have no entry in the table.
    for (int i = 0; i < B::count; ++i)
        bindings.values[static_cast<std::size_t> (i)] = tree.getRawParameterValue (bindingParameterId (i));
}

EngineSettings& snapshotParameters (EngineSettings& s, const ParameterBindings& b) noexcept
{
    // Starts from a fresh object so that nothing of the previous block survives in a field that is
    // not set below.
    s = EngineSettings {};
    s.drive = b.read (B::drive);
    s.type = nearestInteger (b.read (B::source));
    s.variant = 0;
    s.engagementShift = 0.0f;
    s.character = nearestInteger (b.read (B::character));
    s.oversample = nearestInteger (b.read (B::oversample));

    s.autoLevel = isSwitchOn (b.read (B::autolevel));
    s.output = b.read (B::output);
    s.mix = b.read (B::mix) * 0.01f;
    s.stereo = nearestInteger (b.read (B::stereo));
    s.eqBoostTargets = 3;
    s.cabAuto = isSwitchOn (b.read (B::cabauto));
    s.cab = b.read (B::cab) * 0.01f;
    s.limit = isSwitchOn (b.read (B::limit));

    const auto& zoneCodes = targetZoneCodes();
    const int topChoice = static_cast<int> (zoneCodes.size()) - 1;
    // Acts as a flag: it stays 0 unless at least one target has both its "eq" and its "on" switch
    // set.
    s.eqBoost = 0.0f;
    for (int t = 0; t < kTargetSlots; ++t)
    {
        auto& target = s.targets[static_cast<std::size_t> (t)];
        target.focus = b.read (B::focus (t));
        target.width = b.read (B::width (t));
        target.amount = b.read (B::db (t));
        // Clamped before it is used as an index. Choice 2, for example, yields zone code 85, and a
        // value above the list ends at its last entry.
        const int choice = std::max (std::min (nearestInteger (b.read (B::targetSource (t))), topChoice), 0);
        target.zoneCode = zoneCodes[static_cast<std::size_t> (choice)];
        target.shape = 0;
        target.eq = isSwitchOn (b.read (B::eq (t)));
        target.on = isSwitchOn (b.read (B::on (t)));
        if (target.eq && target.on)
            s.eqBoost = 1.0f;
    }
    return s;
}

void updateTargetMotion (TargetMotion& motion, const ParameterBindings& b) noexcept
{
    for (int t = 0; t < kTargetSlots; ++t)
    {
        const double depth = static_cast<double> (b.read (B::movedepth (t))) * 0.01;
        const double rateHz = b.read (B::moverate (t));
        const bool sync = isSwitchOn (b.read (B::movesync (t)));
        // The clamp keeps the lookup in noteBeats inside the table.
        const int note = std::max (std::min (nearestInteger (b.read (B::movenote (t))), MotionTables::noteCount - 1), 0);
        // The rate in Hz and the note's beats are both passed on, whichever way sync stands.
        motion.setLiveMove (t, depth, rateHz, MotionTables::noteBeats[static_cast<std::size_t> (note)], sync);
    }
}

} // namespace ravelstrike
