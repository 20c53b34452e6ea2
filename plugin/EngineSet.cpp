// The per-block steps of one engine set: preparation, the motion update, the analysis' targets,
// the chunk cut and one chunk through the analysis and the motion-aware block loop.
#include "EngineSet.h"

#include "blockloop/MotionBlockLoop.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace ravelstrike {

namespace {

using B = ParameterBindings;

// Takes one engine set through preparation and the steps of an audio block. After
// prepareEngineSet, a block updates the motion, hands the resulting target state to the analysis,
// and is cut into chunks that are run one at a time. setEngineSetAnalysis reads the motion's
// outputs, so it belongs after updateEngineSetMotion. The set's analysisRunning flag carries the
// analysis state from block to block.
constexpr std::size_t at (int t) noexcept
{
    return static_cast<std::size_t> (t);
}

bool ownedByMotion (const TargetMotion& motion, int t) noexcept
{
    // Bit 0 of a target's flags marks it as moved by the motion; the other bits are ignored here.
    return (motion.outputs.flags[at (t)].load (std::memory_order_relaxed) & 1u) != 0u;
}

} // namespace

double engineRate (double requestedRate) noexcept
{
    // Zero, negative, infinite and NaN rates all become 48000, so later divisions by the rate are
    // defined.
    return (std::isfinite (requestedRate) && requestedRate > 0.0) ? requestedRate : 48000.0;
}

void prepareEngineSet (EngineSet& set, double rate, int blockSize)
{
    const double r = engineRate (rate);
    EngineSettings settings;
    snapshotParameters (settings, set.bindings);
    set.engine.prepare (r, std::max (1, blockSize), settings);
    set.motion.prepare (r);
    set.analysis.prepare (r);
    // Clearing this makes the next block with analysis on count as a fresh start and reset the
    // analysis.
    set.analysisRunning = false;
}

void updateEngineSetMotion (EngineSet& set, const EngineSettings& settings, const HostTransport& transport,
                            const MotionBlockInputs& inputs) noexcept
{
    TargetMotion& motion = set.motion;
    const ParameterBindings& b = set.bindings;
    motion.songLock = inputs.songLock;
    // Followed targets do not collide: the analysis moves them.
    motion.collide = isSwitchOn (b.read (B::follow)) ? 0 : std::clamp (nearestInteger (b.read (B::collide)), 0, 2);
    motion.motionPause = inputs.motionPause;
    motion.stepBudget = inputs.stepBudget;
    updateTargetMotion (motion, b);
    // Packs the flags one bit per target: targets 0 and 2 held give 5.
    std::uint32_t held = 0;
    for (int t = 0; t < EngineSet::kTargets; ++t)
        if (set.heldTargets[at (t)].load (std::memory_order_relaxed))
            held |= 1u << t;
    motion.heldMask = held;
    motion.update (transport, settings, nearestInteger (b.read (B::friction)));
}

void setEngineSetAnalysis (EngineSet& set, const EngineSettings& settings, bool analysisOn, double tempoBpm) noexcept
{
    // Resets only on the change from off to on, so old history is dropped without wiping the
    // analysis on each block.
    if (analysisOn && !set.analysisRunning)
        set.analysis.reset();
    set.analysisRunning = analysisOn;
    if (!analysisOn)
        return;

    std::array<float, EngineSet::kTargets> focus {}, width {}, amount {};
    std::array<bool, EngineSet::kTargets> excluded {}, held {};
    for (int t = 0; t < EngineSet::kTargets; ++t)
    {
        const TargetSettings& target = settings.targets[at (t)];
        const bool owned = ownedByMotion (set.motion, t);
        // For a target the motion owns, the settings do not hold its current place, so the focus
        // comes from the motion's output. Such a target is also marked excluded and held below, so
        // following does not compete with the motion.
        focus[at (t)] = owned ? set.motion.outputs.focusHz[at (t)].load (std::memory_order_relaxed) : target.focus;
        width[at (t)] = target.width;
        amount[at (t)] = target.amount;
        excluded[at (t)] = owned || isSwitchOn (set.bindings.read (B::nofollow (t)));
        held[at (t)] = owned || set.heldTargets[at (t)].load (std::memory_order_relaxed);
    }
    set.analysis.setTargets (focus, width, amount, excluded, held, isSwitchOn (set.bindings.read (B::follow)), tempoBpm);
}

int engineChunkLength (const SpectrumAnalysis& analysis, int remaining, int blockSize, bool analysisOn) noexcept
{
    int len = std::min (remaining, blockSize);
    // Ends the chunk at the nearest analysis frame. With 512 samples left, a block size of 256 and
    // a short frame due in 100, the chunk is 100 unless the long frame is due sooner.
    if (analysisOn)
        len = std::min ({ len, analysis.samplesToShortFrame(), analysis.samplesToLongFrame() });
    // Returning at least 1 keeps a caller's loop advancing, but it also means the caller must stop
    // by itself when nothing remains.
    return std::max (len, 1);
}

float followShiftedFocus (float focusHz, float amountDb, double shiftOctaves) noexcept
{
    // Returns the focus bit for bit, without the range clamp, when there is no shift or the target
    // has no amount.
    if (shiftOctaves == 0.0 || amountDb == 0.0f)
        return focusHz;
    // 1000 Hz shifted by 0.5 octave becomes about 1414 Hz; 15000 Hz shifted by 1 octave would be
    // 30000 and is held at 20000.
    return static_cast<float> (std::clamp (static_cast<double> (focusHz) * std::exp2 (shiftOctaves), 20.0, 20000.0));
}

void runEngineSetChunk (EngineSet& set, float* left, float* right, int len, const EngineSettings& settings,
                        bool analysisOn, ScopeFeed* feed) noexcept
{
    if (!analysisOn)
    {
        processEngineBlock (set.motion, set.engine, left, right, len, settings, feed);
        return;
    }
    // Works on a copy, so the shift does not build up in the caller's settings from chunk to
    // chunk.
    EngineSettings shifted = settings;
    for (int t = 0; t < EngineSet::kTargets; ++t)
    {
        TargetSettings& target = shifted.targets[at (t)];
        target.focus = followShiftedFocus (target.focus, target.amount, set.analysis.followShift (t));
    }
    // Comes before the engine call, which gets the same buffers, so the analysis hears the input.
    // The shifts were read above, so this chunk uses those from earlier audio.
    set.analysis.process (left, right, len);
    processEngineBlock (set.motion, set.engine, left, right, len, shifted, feed);
}

} // namespace ravelstrike
