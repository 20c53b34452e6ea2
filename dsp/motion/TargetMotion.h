// The motion engine of the four targets: its command ring, its current state, and the pure
// functions of a motion record that the simulation, capture and rebase all share (tables, moves).
#pragma once

#include "motion/MotionCommand.h"
#include "motion/MotionState.h"

#include <cstdint>

/// A target's offset from its base position: octaves and dB.
struct MotionOffset
{
    double dx = 0.0;
    double dy = 0.0;
};

class TargetMotion
{
public:
    TargetMotion() = default;
    TargetMotion(const TargetMotion&) = delete;
    TargetMotion& operator=(const TargetMotion&) = delete;

    // --- Tables -----------------------------------------------------------------------------

    /// Period in beats of legacy rate index (clamped to 0 below); 7 and above: tempo · 2.5 / 60.
    static double legacyMovePeriodBeats(int legacyRate, double tempoBpm) noexcept;
    /// Depth of legacy depth index (clamped to 0..2): 0.25, 0.5, 1.0.
    static double legacyDepthValue(int legacyDepth) noexcept;
    /// Index 0..23 of the note length nearest to `beats`; a tie goes to the longer note.
    static int nearestNoteDivision(double beats) noexcept;

    // --- Moves ------------------------------------------------------------------------------

    /// Phase in cycles of the target's move at the song time (beats).
    static double movePhase(const MotionState& state, const MotionTarget& target, double songBeat) noexcept;
    /// Offset of the target's move from its base at the song time, without the entry glide;
    /// (0, 0) for an inactive target, the move OFF or a move outside 1..4. `index` 0..3 seeds
    /// the WANDER path.
    static MotionOffset moveOffset(const MotionState& state, const MotionTarget& target, int index,
                                   double songBeat) noexcept;
    /// The KICK amount K in dB (0 .. 1976/68) from the target's depth.
    static double moveDepthAmount(const MotionTarget& target) noexcept;
    /// A fixed value in [−1, 1) for a target index, a channel and a cell number.
    static double motionNoise(int index, int channel, std::int64_t cell) noexcept;
    /// 1 for x ≤ 0, 0 for x ≥ length, a half-cosine between.
    static double cosineFade(double x, double length) noexcept;
    /// Offset of target `index` of `state` at the song time including its entry glide;
    /// (0, 0) for an index outside 0..3.
    static MotionOffset positionAt(const MotionState& state, int index, double songBeat) noexcept;
    /// positionAt of the current state.
    MotionOffset positionAt(int index, double songBeat) const noexcept
    {
        return positionAt(current, index, songBeat);
    }

    // --- Commands ---------------------------------------------------------------------------

    /// Message thread. Queues the command for the next block; a full ring drops it silently.
    void pushCommand(const MotionCommand& command) noexcept { commands.push(command); }

    /// Commands from the message thread; drained by the audio thread.
    MotionCommandRing commands;
    /// The state the simulation runs (audio thread).
    MotionState current;
};
