// One set of engines that a parameter tree drives: its bindings, the drive engine, the motion
// engine and the input analysis, and the per-block work the block callback does on such a set.
// The processor's main path runs one set; the demo runs a second beside it with the same steps.
#pragma once

#include "ParameterBindings.h"
#include "engine/DriveEngine.h"
#include "engine/ScopeFeed.h"
#include "motion/HostTransport.h"
#include "motion/SpectrumAnalysis.h"
#include "motion/TargetMotion.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace ravelstrike {

/// The engines of one parameter tree. Members are held by value and prepared together by
/// `prepareEngineSet`; everything but `bindings` (filled once by the owner) and `heldTargets`
/// belongs to the audio thread between preparations.
struct EngineSet
{
    static constexpr int kTargets = 4;

    ParameterBindings bindings;   ///< the tree's raw values; filled once by the owner
    DriveEngine engine;           ///< the drive engine (48 kHz until prepared)
    TargetMotion motion;          ///< the targets' motion, with the home records
    SpectrumAnalysis analysis;    ///< the input analysis that targets follow
    /// Per target: the user holds it on the field. Written by the message thread, read by the
    /// audio thread (relaxed).
    std::array<std::atomic<bool>, kTargets> heldTargets {};
    bool analysisRunning = false; ///< audio thread: the analysis ran in the previous block
};

/// The rate every engine of a set runs at for a requested rate: the rate itself when it is finite
/// and positive, else 48000 Hz.
double engineRate (double requestedRate) noexcept;

/// Preparing thread, never during a block: prepares the engine (with a snapshot of the set's
/// parameters), the motion engine and the analysis at `rate` (as `engineRate` gives it) for
/// blocks of up to `blockSize` ≥ 1 samples, and marks the analysis as not running.
void prepareEngineSet (EngineSet& set, double rate, int blockSize);

/// What the owner decides for one block of a set's motion.
struct MotionBlockInputs
{
    bool songLock = false;        ///< the clock follows the host's song position while it plays
    bool motionPause = false;     ///< the motion stands still
    std::int64_t stepBudget = 0;  ///< most simulation steps in this block; 0 for no limit
};

/// Audio thread, once per block before any audio: hands the block's inputs to the motion engine
/// (collide off while "follow" is on, else "collide" rounded into 0..2; the move controls; the
/// held flags) and runs its update with the transport, the snapshot and "friction" rounded.
void updateEngineSetMotion (EngineSet& set, const EngineSettings& settings, const HostTransport& transport,
                            const MotionBlockInputs& inputs) noexcept;

/// Audio thread, once per block after the motion update: when `analysisOn`, resets the analysis
/// if it did not run in the previous block and hands it the targets (a target the motion engine
/// owns at its published focus, excluded from following and held), the "follow" switch and
/// `tempoBpm`. Records whether the analysis runs.
void setEngineSetAnalysis (EngineSet& set, const EngineSettings& settings, bool analysisOn, double tempoBpm) noexcept;

/// The next chunk of a block with `remaining` ≥ 1 samples left: at most `blockSize` samples and,
/// when `analysisOn`, no further than the analysis' next short or long frame. At least 1.
int engineChunkLength (const SpectrumAnalysis& analysis, int remaining, int blockSize, bool analysisOn) noexcept;

/// Focus in Hz of a target moved by a follow shift in octaves: focus·2^shift held to
/// 20..20000 Hz; unchanged when the shift is 0 or the target is not placed (amount 0).
float followShiftedFocus (float focusHz, float amountDb, double shiftOctaves) noexcept;

/// Audio thread: one chunk of `len` ≤ the prepared block size samples, processed in place in
/// `left` and `right`. When `analysisOn`, the analysis' follow shifts move the chunk's targets and
/// the analysis hears the chunk first; then the engine runs through the motion-aware block loop
/// with `feed` (or null). Allocates nothing.
void runEngineSetChunk (EngineSet& set, float* left, float* right, int len, const EngineSettings& settings,
                        bool analysisOn, ScopeFeed* feed) noexcept;

} // namespace ravelstrike
