// The audio thread's way to the parameters: a table of raw value pointers filled once per tree,
// the per-block snapshot into the engine's settings and the copy of the move controls into the
// motion engine.
#pragma once

#include "engine/EngineSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

class TargetMotion;

namespace ravelstrike {

/// 64 pointers at the plain values of one parameter tree's parameters (null where the tree has
/// no such parameter). Filled once by `bindParameterPointers`; valid while that tree lives.
struct ParameterBindings
{
    static constexpr int count = 64;

    // Binding indices of the global parameters; each target t (0..3) has four blocks below.
    enum Global : int
    {
        drive, source, character, oversample, autolevel, output, mix, stereo,
        cabauto, cab, limit, friction, follow, motionpause, songlock, collide
    };
    static constexpr int focus (int t) noexcept { return 16 + 4 * t; }
    static constexpr int width (int t) noexcept { return 17 + 4 * t; }
    static constexpr int db (int t) noexcept { return 18 + 4 * t; }
    static constexpr int targetSource (int t) noexcept { return 19 + 4 * t; }
    static constexpr int shape (int t) noexcept { return 32 + t; }
    static constexpr int nofollow (int t) noexcept { return 36 + t; }
    static constexpr int eq (int t) noexcept { return 40 + t; }
    static constexpr int on (int t) noexcept { return 44 + t; }
    static constexpr int movedepth (int t) noexcept { return 48 + 4 * t; }
    static constexpr int moverate (int t) noexcept { return 49 + 4 * t; }
    static constexpr int movesync (int t) noexcept { return 50 + 4 * t; }
    static constexpr int movenote (int t) noexcept { return 51 + 4 * t; }

    std::array<const std::atomic<float>*, count> values {};

    /// The plain value at binding `index` (0..63), read once. The entry must be bound.
    float read (int index) const noexcept
    {
        return values[static_cast<std::size_t> (index)]->load (std::memory_order_relaxed);
    }
};

/// A parameter's single-precision value rounded to the nearest integer, halves away from zero
/// (the rounding of every choice); NaN gives 0 and values beyond ±1e9 are held there.
int nearestInteger (float v) noexcept;

/// A switch is on, or a threshold crossed, at 0.5 or more (single precision).
inline bool isSwitchOn (float v) noexcept
{
    return v >= 0.5f;
}

/// The parameter id bound at `index` ("drive", "z3_movenote", ...); empty outside 0..63.
juce::String bindingParameterId (int index);

/// Fills all 64 entries from `tree`; an id the tree lacks gives null. Message thread, once per
/// tree (looks every id up by name).
void bindParameterPointers (ParameterBindings& bindings, juce::AudioProcessorValueTreeState& tree);

/// Fills `settings` from the bound values and returns it: choices rounded to the nearest integer
/// (halves away from zero), switches on at 0.5 or more, percentages × 0.01, a target's "source"
/// clamped into `targetZoneCodes`, every shape bell, the fixed engine options at their defaults.
/// Audio or message thread; every entry must be bound (the layout binds all 64); reads each value
/// once, allocates nothing, takes no lock.
EngineSettings& snapshotParameters (EngineSettings& settings, const ParameterBindings& bindings) noexcept;

/// Copies the four targets' move controls into `motion` (depth × 0.01, rate in Hz, sync at 0.5
/// or more, the note index clamped to 0..23 and turned into beats) and marks them set. Audio
/// thread, once per block before the motion update; allocates nothing.
void updateTargetMotion (TargetMotion& motion, const ParameterBindings& bindings) noexcept;

} // namespace ravelstrike
