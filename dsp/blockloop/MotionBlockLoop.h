// The motion-aware block loop: runs the drive engine over a chunk of a block while the targets
// move, cut at every motion step (and every 16 samples while a jump glides), so that each sample
// is processed with the targets where the simulation puts them at the step that contains it.
#pragma once

#include "engine/DriveEngine.h"
#include "records/EngineSettings.h"
#include "engine/ScopeFeed.h"
#include "motion/TargetMotion.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace ravelstrike {

/// Audio thread, after this block's `TargetMotion::update`: processes n samples of `left` and
/// `right` in place through the prepared `engine` with this chunk's
/// `settings`, the moving targets' focus, width and amount taken from `motion`; `feed` (or null)
/// receives the scope data. Advances the motion clock and sample counter by n and publishes the
/// motion outputs. n ≤ 0 does nothing. Allocates nothing and takes no lock.
void processEngineBlock(TargetMotion& motion, DriveEngine& engine, float* left, float* right, int n,
                        const EngineSettings& settings, ScopeFeed* feed) noexcept;

/// Whether some target of `settings` is driven by `motion`: its record is active or it is knocked
/// out, and its amount is not 0 (an amount that is not a number counts as not 0).
bool motionDrivesTargets(const TargetMotion& motion, const EngineSettings& settings) noexcept;

/// The loop behind `processEngineBlock`, over any engine with the drive engine's grid interface
/// (`kGrid`, a writable `gridPosition`, `process`, `processInGridPieces`, `applyLimitSwitch`), so
/// that a test can watch the calls the loop makes. Same contract as `processEngineBlock`.
template <class Engine>
void runMotionBlock(TargetMotion& motion, Engine& engine, float* left, float* right, int n,
                    const EngineSettings& settings, ScopeFeed* feed) noexcept
{
    if (n <= 0)
        return;

    if (!motionDrivesTargets(motion, settings))
    {
        engine.processInGridPieces(left, right, n, settings, feed);
        // The next moving chunk computes its points afresh and glides from nothing.
        motion.lastEngineStep = std::numeric_limits<std::int64_t>::lowest();
        motion.advanceClock(n);
        motion.publishIdle(settings);
        motion.publishTiming();
        for (TargetMotionCore::GlideValue& handed : motion.lastHanded)
            handed.flag = false;
        return;
    }

    constexpr int glideBlock = 16; // samples between refreshes of a running glide
    const double b = motion.beatsPerSample();
    const double samplesPerStep = (1.0 / TargetMotionCore::stepsPerBeat) / b;
    const bool paused = motion.current.paused;

    for (int pos = 0; pos < n;)
    {
        const std::int64_t step = motion.stepAtSample(pos);
        motion.advanceTo(step, true);
        // Short of the budget the targets stay where the simulation stopped.
        const std::int64_t shown = motion.budgetExhausted ? motion.sim.step : step;
        if (shown != motion.lastEngineStep)
        {
            motion.lastEngineStep = shown;
            motion.computeTargetsAtStep(shown, settings);
            motion.detectJumps(settings, pos + motion.sampleCounter);
        }
        const int end = motion.stretchEnd(pos, step, n);

        // The kick detector hears the input of the stretch before the engine shapes it.
        if (motion.anyKick && !paused)
            motion.prepareKickDecay(left + pos, right + pos, end - pos);

        EngineSettings moved = settings;
        for (std::size_t k = 0; k < moved.targets.size(); ++k)
        {
            if (settings.targets[k].amount == 0.0f)
                continue;
            const MotionEnginePoint& p = motion.points[k];
            moved.targets[k].focus = p.focusHz;
            moved.targets[k].width = p.widthOct;
            moved.targets[k].amount = p.engineDb;
        }

        for (int i = pos; i < end;)
        {
            const std::int64_t sinceJump = motion.sampleCounter - motion.jumpSample + i;
            const std::int64_t q = sinceJump / glideBlock;
            const double progress = (b > 0.0 && samplesPerStep > 0.0)
                                        ? std::min(static_cast<double>((q + 1) * glideBlock) / samplesPerStep, 1.0)
                                        : 1.0;
            EngineSettings glided = moved;
            const bool gliding = motion.glideTargets(glided, settings, progress);
            const std::int64_t glideEnd = glideBlock * q - sinceJump + glideBlock + i;
            const int pieceEnd = gliding && glideEnd < end ? static_cast<int>(glideEnd) : end;

            engine.applyLimitSwitch(glided.limit);
            for (int j = i; j < pieceEnd;)
            {
                const int len = std::min(Engine::kGrid - engine.gridPosition, pieceEnd - j);
                engine.process(left + j, right + j, len, glided, feed, engine.gridPosition == 0);
                engine.gridPosition = (engine.gridPosition + len) % Engine::kGrid;
                j += len;
            }
            i = pieceEnd;
        }
        pos = end;
    }

    motion.advanceClock(n);
    motion.publishMoving();
    motion.publishTiming();
}

} // namespace ravelstrike
