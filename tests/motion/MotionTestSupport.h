// Shared helpers of the motion engine tests: settings with placed targets, commands, and the
// motion side of the block loop (the cuts at step boundaries and 16-sample glide pieces, the kick
// detector feed and the settings copies), without a drive engine behind it.
#pragma once

#include "motion/TargetMotion.h"
#include "support/AllocationCounter.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace motiontest {

using ravelstrike::EngineSettings;

constexpr double dpo = MotionField::dotsPerOctave;
constexpr double dpd = MotionField::dotsPerDb;

/// Settings with target `i` placed at `hz` and `dB` (others not placed).
inline EngineSettings placed(std::initializer_list<std::pair<float, float>> targets)
{
    EngineSettings s;
    int i = 0;
    for (const auto& t : targets)
    {
        s.targets[static_cast<std::size_t>(i)].focus = t.first;
        s.targets[static_cast<std::size_t>(i)].amount = t.second;
        ++i;
    }
    return s;
}

inline HostTransport playingAt(double beat, double tempo = 120.0)
{
    HostTransport t;
    t.playing = true;
    t.songPositionValid = true;
    t.songPositionBeats = beat;
    t.tempoBpm = tempo;
    return t;
}

inline HostTransport stopped(double tempo = 120.0)
{
    HostTransport t;
    t.tempoBpm = tempo;
    return t;
}

/// A throw from (x octaves, y dB) at (vx octaves/s, vy dB/s).
inline MotionCommand throwCommand(int target, double x, double y, double vx, double vy)
{
    MotionCommand c;
    c.kind = MotionCommand::throwTarget;
    c.target = target;
    c.x = x;
    c.y = y;
    c.vx = vx;
    c.vy = vy;
    return c;
}

inline MotionCommand command(int kind, int target)
{
    MotionCommand c;
    c.kind = kind;
    c.target = target;
    return c;
}

inline MotionCommand setMoveCommand(int target, int move, int rate = 4, int depth = 1)
{
    MotionCommand c;
    c.kind = MotionCommand::setMove;
    c.target = target;
    c.move = move;
    c.legacyRate = rate;
    c.legacyDepth = depth;
    return c;
}

/// Dots per second of target i's simulated velocity.
inline double speedDotsPerSecond(const TargetMotion& m, int i)
{
    const auto k = static_cast<std::size_t>(i);
    return std::hypot(m.sim.vx[k] * dpo, m.sim.vy[k] * dpd) * m.current.tempoBpm / 60.0;
}

/// One piece of a block as the drive engine would get it.
struct Piece
{
    int begin = 0;
    int end = 0;
    EngineSettings settings;
};

/// The motion side of one chunk of the block loop: `n` samples, input `left`/`right` (null:
/// silence, which feeds no kick detector). Returns the pieces the engine would process.
inline std::vector<Piece> runBlock(TargetMotion& m, int n, const EngineSettings& s, const float* left = nullptr,
                                   const float* right = nullptr)
{
    std::vector<Piece> pieces;
    bool needed = false;
    for (int i = 0; i < 4; ++i)
    {
        const auto k = static_cast<std::size_t>(i);
        needed = needed || ((m.current.targets[k].active || ((m.current.knockedOutMask >> i) & 1u))
                            && s.targets[k].amount != 0.0f);
    }
    if (!needed)
    {
        pieces.push_back({ 0, n, s });
        m.lastEngineStep = std::numeric_limits<std::int64_t>::lowest();
        m.advanceClock(n);
        m.publishIdle(s);
        m.publishTiming();
        for (auto& g : m.lastHanded)
            g.flag = false;
        return pieces;
    }
    const double b = m.beatsPerSample();
    const double spb = (1.0 / 128.0) / b;
    for (int pos = 0; pos < n;)
    {
        const std::int64_t step = m.stepAtSample(pos);
        m.advanceTo(step, true);
        const std::int64_t e = m.budgetExhausted ? m.sim.step : step;
        if (e != m.lastEngineStep)
        {
            m.lastEngineStep = e;
            m.computeTargetsAtStep(e, s);
            m.detectJumps(s, pos + m.sampleCounter);
        }
        const int end = m.stretchEnd(pos, step, n);
        if (m.anyKick && !m.current.paused && left != nullptr)
            m.prepareKickDecay(left + pos, right != nullptr ? right + pos : nullptr, end - pos);
        EngineSettings copy = s;
        for (std::size_t k = 0; k < 4; ++k)
            if (s.targets[k].amount != 0.0f)
            {
                copy.targets[k].focus = m.points[k].focusHz;
                copy.targets[k].width = m.points[k].widthOct;
                copy.targets[k].amount = m.points[k].engineDb;
            }
        for (int i = pos; i < end;)
        {
            const std::int64_t g = m.sampleCounter - m.jumpSample + i;
            const std::int64_t q = g / 16;
            const double t = (b > 0.0 && spb > 0.0) ? std::min(static_cast<double>((q + 1) * 16) / spb, 1.0) : 1.0;
            EngineSettings copy2 = copy;
            const bool running = m.glideTargets(copy2, s, t);
            const std::int64_t glideEnd = 16 * q - g + 16 + i;
            const int e2 = running && glideEnd < end ? static_cast<int>(glideEnd) : end;
            pieces.push_back({ i, e2, copy2 });
            i = e2;
        }
        pos = end;
    }
    m.advanceClock(n);
    m.publishMoving();
    m.publishTiming();
    return pieces;
}

} // namespace motiontest
