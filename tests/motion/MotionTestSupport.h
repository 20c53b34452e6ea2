// Shared helpers of the motion engine tests: settings with placed targets, commands, and chunks
// run through the product's block loop with a recording engine in place of the drive engine.
#pragma once

#include "blockloop/MotionBlockLoop.h"
#include "motion/TargetMotion.h"
#include "support/AllocationCounter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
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

/// One piece of a block as the block loop hands it to the engine: samples begin .. end of the chunk.
struct Piece
{
    int begin = 0;
    int end = 0;
    EngineSettings settings;
};

/// An engine for the product's block loop that processes nothing and records every call. Its grid
/// is longer than any test runs, so each call is one piece of the loop's own cuts (steps, glides).
struct RecordingEngine
{
    static constexpr int kGrid = 1 << 30;

    std::int32_t gridPosition = 0;
    const float* chunk = nullptr; ///< the chunk's first left sample, to turn pointers into positions
    std::vector<Piece> pieces;

    void process(float* left, float*, int n, const EngineSettings& s, ravelstrike::ScopeFeed*, bool) noexcept
    {
        const int at = static_cast<int>(left - chunk);
        pieces.push_back({ at, at + n, s });
    }
    void processInGridPieces(float* left, float* right, int n, const EngineSettings& s,
                             ravelstrike::ScopeFeed* feed) noexcept
    {
        process(left, right, n, s, feed, true);
    }
    void applyLimitSwitch(bool) noexcept {}
};

/// One chunk of `n` samples through the product's block loop with input `left`/`right` (null:
/// silence; a null `right` is `left`). Returns the pieces the engine was handed.
inline std::vector<Piece> runBlock(TargetMotion& m, int n, const EngineSettings& s, const float* left = nullptr,
                                   const float* right = nullptr)
{
    const auto count = static_cast<std::size_t>(std::max(n, 0));
    std::vector<float> l(count, 0.0f);
    if (left != nullptr)
        std::copy(left, left + count, l.begin());
    std::vector<float> r = right != nullptr ? std::vector<float>(right, right + count) : l;
    RecordingEngine engine;
    engine.chunk = l.data();
    ravelstrike::runMotionBlock(m, engine, l.data(), r.data(), n, s, nullptr);
    return engine.pieces;
}

} // namespace motiontest
