// The motion-aware block loop with the drive engine behind it: cuts at the motion steps and on the
// grid, the glide pieces, the plain path when nothing moves, knocked-out targets, the kick feed,
// a paused motion, the step budget, the limit switch, motion that depends on the song position
// only, and a loop that allocates nothing.
#include "blockloop/MotionBlockLoop.h"
#include "support/AllocationCounter.h"
#include "engine/EngineTestSupport.h"
#include "motion/MotionTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <vector>

using namespace motiontest;
using enginetest::Stereo;
using ravelstrike::DriveEngine;
using ravelstrike::ScopeFeed;
using ravelstrike::TargetSettings;

namespace {

constexpr double sr = 48000.0;
constexpr double beatsPerSample = 2.0 / sr; // 120 BPM
constexpr std::int64_t none = std::numeric_limits<std::int64_t>::lowest();

/// One call of the engine as the loop made it.
struct Call
{
    std::int64_t begin = 0;     ///< sample position since the first chunk
    int length = 0;
    bool gridStart = false;
    bool limitInEffect = false; ///< the engine's limit switch as the call began
    std::int32_t fadeState = 0; ///< the engine's switch fade as the call began
    EngineSettings settings;
};

/// A real drive engine behind the loop's engine interface, recording every call.
struct WatchedEngine
{
    static constexpr int kGrid = DriveEngine::kGrid;

    DriveEngine& engine;
    std::int32_t& gridPosition;
    std::vector<Call> calls;
    int wholeChunks = 0;          ///< chunks handed to processInGridPieces
    const float* chunk = nullptr; ///< first sample of the running chunk
    std::int64_t chunkStart = 0;

    explicit WatchedEngine(DriveEngine& e) : engine(e), gridPosition(e.gridPosition) {}

    void process(float* left, float* right, int n, const EngineSettings& s, ScopeFeed* feed, bool gridStart) noexcept
    {
        calls.push_back({ chunkStart + (left - chunk), n, gridStart, engine.current.limit, engine.fadeState, s });
        engine.process(left, right, n, s, feed, gridStart);
    }
    void processInGridPieces(float* left, float* right, int n, const EngineSettings& s, ScopeFeed* feed) noexcept
    {
        ++wholeChunks;
        engine.processInGridPieces(left, right, n, s, feed);
    }
    void applyLimitSwitch(bool limit) noexcept { engine.applyLimitSwitch(limit); }

    /// Runs samples start .. start + n of the signal through the loop as one chunk.
    void run(TargetMotion& m, Stereo& x, std::int64_t start, int n, const EngineSettings& s)
    {
        const auto at = static_cast<std::size_t>(start);
        chunk = x.l.data() + at;
        chunkStart = start;
        ravelstrike::runMotionBlock(m, *this, x.l.data() + at, x.r.data() + at, n, s, nullptr);
    }
};

/// A motion engine whose target 0 (1 kHz, +12 dB) flies up in frequency at 100 dots per second
/// with "Forever" friction; target 1 (4 kHz, −12 dB) is placed but stays on its parameters.
struct Flying
{
    TargetMotion m;
    EngineSettings s = placed({ { 1000.0f, 12.0f }, { 4000.0f, -12.0f } });

    explicit Flying(bool glide = true)
    {
        m.prepare(sr);
        m.glideOn = glide;
        m.pushCommand(throwCommand(0, std::log2(1000.0), 12.0, 100.0 / dpo, 0.0));
        update(0);
    }
    /// The processor's per-block update for a block starting at song sample `start`.
    void update(std::int64_t start) { m.update(playingAt(static_cast<double>(start) * beatsPerSample), s, 2); }
};

/// A KICK target at depth 0.5 on 10 dB, optionally paused.
struct Kicking
{
    TargetMotion m;
    EngineSettings s = placed({ { 1024.0f, 10.0f } });

    explicit Kicking(bool paused = false)
    {
        MotionState state;
        state.reanchorPending = false;
        state.targets[0].active = true;
        state.targets[0].x = 10.0;
        state.targets[0].y = 10.0;
        state.targets[0].move = 4;
        state.targets[0].depth = 0.5;
        m.prepare(sr);
        m.loadStateText(state.write());
        m.motionPause = paused;
        m.update(playingAt(0.0), s, 1);
    }
};

/// Silence with an 80 Hz burst of 5 ms from sample `at`: a kick for the detector.
Stereo kickInput(std::size_t n, std::size_t at)
{
    Stereo x(n);
    for (std::size_t i = 0; i < 240 && at + i < n; ++i)
        x.l[at + i] = x.r[at + i] = static_cast<float>(0.5 * std::sin(2.0 * 3.141592653589793 * 80.0 * i / sr));
    return x;
}

bool sameBits(const Stereo& a, const Stereo& b)
{
    return a.size() == b.size() && std::memcmp(a.l.data(), b.l.data(), a.size() * sizeof(float)) == 0
           && std::memcmp(a.r.data(), b.r.data(), a.size() * sizeof(float)) == 0;
}

bool sameTargets(const EngineSettings& a, const EngineSettings& b)
{
    for (std::size_t k = 0; k < 4; ++k)
    {
        const TargetSettings& x = a.targets[k];
        const TargetSettings& y = b.targets[k];
        if (x.focus != y.focus || x.width != y.width || x.amount != y.amount || x.fastGlide != y.fastGlide)
            return false;
    }
    return true;
}

bool samePoints(const std::array<MotionEnginePoint, 4>& a, const std::array<MotionEnginePoint, 4>& b)
{
    for (std::size_t k = 0; k < 4; ++k)
        if (a[k].focusHz != b[k].focusHz || a[k].engineDb != b[k].engineDb || a[k].widthOct != b[k].widthOct
            || a[k].displayDb != b[k].displayDb || a[k].x != b[k].x || a[k].y != b[k].y)
            return false;
    return true;
}

std::set<std::int64_t> gridPoints(std::int64_t from, std::int64_t to)
{
    std::set<std::int64_t> points;
    for (std::int64_t p = (from + 15) / 16 * 16; p < to; p += 16)
        points.insert(p);
    return points;
}

/// Checks that the calls cover start .. end without a gap and never cross the 16-sample grid.
void expectContiguousOnTheGrid(const std::vector<Call>& calls, std::int64_t start, std::int64_t end)
{
    std::int64_t at = start;
    for (const Call& c : calls)
    {
        EXPECT_EQ(c.begin, at);
        EXPECT_GE(c.length, 1);
        EXPECT_LE(c.begin % 16 + c.length, 16) << "a call at " << c.begin << " crosses the grid";
        EXPECT_EQ(c.gridStart, c.begin % 16 == 0) << c.begin;
        at = c.begin + c.length;
    }
    EXPECT_EQ(at, end);
}

} // namespace

TEST(MotionBlockLoop, BlocksAreCutAtTheStepBoundariesAndOnTheGrid)
{
    Flying f(false);
    f.s.limit = false;
    EngineSettings limited = f.s;
    limited.limit = true;
    WatchedEngine w(enginetest::engine(0, limited));
    Stereo x = enginetest::testSignal(1024);

    w.run(f.m, x, 0, 512, f.s);
    EXPECT_EQ(f.m.lastEngineStep, 2);
    EXPECT_EQ(f.m.sampleCounter, 512);
    EXPECT_DOUBLE_EQ(f.m.songBeat, 512 * beatsPerSample);
    EXPECT_EQ(w.calls.back().settings.targets[0].focus, f.m.points[0].focusHz);
    f.update(512);
    w.run(f.m, x, 512, 512, f.s);

    // A step lasts 187.5 samples: the stretches begin at the first whole sample of each step.
    EXPECT_EQ(w.wholeChunks, 0);
    expectContiguousOnTheGrid(w.calls, 0, 1024);
    std::set<std::int64_t> expected = gridPoints(0, 1024);
    expected.insert({ 188, 375, 563, 750, 938 });
    std::set<std::int64_t> starts;
    std::vector<std::int64_t> changes;
    float focus = 0.0f;
    for (const Call& c : w.calls)
    {
        starts.insert(c.begin);
        if (c.settings.targets[0].focus != focus)
            changes.push_back(c.begin);
        EXPECT_GT(c.settings.targets[0].focus, focus - 1.0f) << "the thrown target flies up";
        focus = c.settings.targets[0].focus;

        EXPECT_TRUE(c.settings.targets[0].fastGlide);
        EXPECT_FLOAT_EQ(c.settings.targets[1].focus, 4000.0f) << "an unowned target plays its parameters";
        EXPECT_EQ(c.settings.targets[1].amount, -12.0f);
        EXPECT_FALSE(c.settings.targets[1].fastGlide);
        EXPECT_EQ(c.settings.targets[2].amount, 0.0f);
        EXPECT_EQ(c.settings.targets[2].focus, 1000.0f);
        EXPECT_FALSE(c.limitInEffect) << "the limit switch takes effect at once";
        EXPECT_EQ(c.fadeState, 0) << "and without a fade";
    }
    EXPECT_EQ(starts, expected);
    EXPECT_EQ(changes, (std::vector<std::int64_t> { 0, 188, 375, 563, 750, 938 })) << "each step its own point";
    EXPECT_FALSE(w.engine.pending.limit);
}

TEST(MotionBlockLoop, CallsGlidesAndClockFollowTheStepRuleInBlocksOfAnySize)
{
    // Worked out from the rule at 120 BPM and 48 kHz: step k begins at the first whole sample at
    // or after k · 187.5; each step after the first glides its thrown target from the last step's
    // point, refreshed every 16 samples with the progress at the end of the 16 samples, until the
    // progress reaches 1; calls end on the engine's grid and at the chunk ends.
    constexpr double samplesPerStep = 187.5;
    constexpr std::int64_t length = 2000;
    Flying f(true);
    WatchedEngine w(enginetest::engine(0, f.s));
    Stereo x = enginetest::testSignal(static_cast<std::size_t>(length));
    std::set<std::int64_t> expected = gridPoints(0, length);
    std::int64_t start = 0;
    for (int n : { 512, 100, 37, 480, 1, 300, 64, 506 })
    {
        expected.insert(start);
        if (start > 0)
            f.update(start);
        w.run(f.m, x, start, n, f.s);
        start += n;
        EXPECT_EQ(f.m.sampleCounter, start);
        EXPECT_DOUBLE_EQ(f.m.songBeat, static_cast<double>(start) * beatsPerSample);
        EXPECT_EQ(f.m.lastEngineStep, static_cast<std::int64_t>(std::floor((start - 1) / samplesPerStep)));
    }
    ASSERT_EQ(start, length);

    std::vector<std::int64_t> stepStart;
    for (int k = 0; std::ceil(k * samplesPerStep) < length; ++k)
        stepStart.push_back(static_cast<std::int64_t>(std::ceil(k * samplesPerStep)));
    for (std::size_t k = 0; k < stepStart.size(); ++k)
    {
        expected.insert(stepStart[k]);
        for (int j = 1; k > 0 && j * 16 < samplesPerStep && stepStart[k] + j * 16 < length; ++j)
            expected.insert(stepStart[k] + j * 16);
    }
    expectContiguousOnTheGrid(w.calls, 0, length);
    std::set<std::int64_t> starts;
    for (const Call& c : w.calls)
        starts.insert(c.begin);
    EXPECT_EQ(starts, expected);

    // The thrown target flies at 100 dots per second: 100 / dots-per-octave octaves a second, a
    // step being 1/256 s.
    const double x0 = std::log2(1000.0);
    auto octavesAtStep = [&](std::int64_t k) { return x0 + 100.0 / dpo * static_cast<double>(k) / 256.0; };
    for (const Call& c : w.calls)
    {
        const auto k = static_cast<std::int64_t>(std::upper_bound(stepStart.begin(), stepStart.end(), c.begin)
                                                 - stepStart.begin() - 1);
        double octaves = octavesAtStep(k);
        if (k > 0)
        {
            const std::int64_t q = (c.begin - stepStart[static_cast<std::size_t>(k)]) / 16;
            const double t = std::min(static_cast<double>((q + 1) * 16) / samplesPerStep, 1.0);
            octaves = octavesAtStep(k - 1) + (octavesAtStep(k) - octavesAtStep(k - 1)) * t;
        }
        EXPECT_NEAR(std::log2(c.settings.targets[0].focus), octaves, 1e-6) << "call at " << c.begin;
        EXPECT_EQ(c.settings.targets[0].amount, 12.0f);
    }
}

TEST(MotionBlockLoop, WithNoTargetMovedTheOutputIsBitIdenticalToPlainProcessing)
{
    const EngineSettings moving = placed({ { 1000.0f, 12.0f }, { 4000.0f, -12.0f } });
    EngineSettings takenOff = moving;
    takenOff.targets[0].amount = 0.0f;
    struct Case
    {
        const char* name;
        bool thrown;            ///< target 0 is thrown and played moving for a block first
        EngineSettings quiet;   ///< the settings of the blocks compared
    };
    const Case cases[] = {
        { "nothing placed", false, EngineSettings {} },
        { "placed targets without motion", false, moving },
        { "the moving target taken to 0 dB", true, takenOff },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TargetMotion loop;
        TargetMotion twin;
        for (TargetMotion* m : { &loop, &twin })
        {
            m->prepare(sr);
            if (c.thrown)
                m->pushCommand(throwCommand(0, std::log2(1000.0), 12.0, 100.0 / dpo, 0.0));
            m->update(playingAt(0.0), c.thrown ? moving : c.quiet, 1);
        }
        DriveEngine& withLoop = enginetest::engine(0, c.quiet);
        DriveEngine& plain = enginetest::engine(1, c.quiet);
        Stereo a = enginetest::testSignal(1400);
        Stereo b = a;
        std::int64_t start = 0;
        if (c.thrown)
        {
            ravelstrike::processEngineBlock(loop, withLoop, a.l.data(), a.r.data(), 288, moving, nullptr);
            ravelstrike::processEngineBlock(twin, plain, b.l.data(), b.r.data(), 288, moving, nullptr);
            ASSERT_NE(loop.lastEngineStep, none);
            ASSERT_TRUE(loop.lastHanded[0].flag);
            start = 288;
        }
        for (int n : { 100, 37, 512, 3, 460, 288 })
        {
            n = static_cast<int>(std::min<std::int64_t>(n, 1400 - start));
            if (n <= 0)
                break;
            const auto at = static_cast<std::size_t>(start);
            loop.update(playingAt(static_cast<double>(start) * beatsPerSample), c.quiet, 1);
            ravelstrike::processEngineBlock(loop, withLoop, a.l.data() + at, a.r.data() + at, n, c.quiet, nullptr);
            plain.processInGridPieces(b.l.data() + at, b.r.data() + at, n, c.quiet, nullptr);
            start += n;
        }
        ASSERT_EQ(start, 1400);
        EXPECT_TRUE(sameBits(a, b));
        EXPECT_EQ(withLoop.gridPosition, plain.gridPosition);
        EXPECT_EQ(loop.lastEngineStep, none) << "the next moving block computes its points afresh";
        for (const auto& handed : loop.lastHanded)
            EXPECT_FALSE(handed.flag);
        EXPECT_EQ(loop.sampleCounter, 1400);
        EXPECT_DOUBLE_EQ(loop.songBeat, 1400 * beatsPerSample);
        EXPECT_EQ(loop.outputs.focusHz[1].load(), c.quiet.targets[1].focus) << "published idle";
        EXPECT_EQ(loop.outputs.flags[0].load(), 0u);
    }
}

TEST(MotionBlockLoop, ATargetTakesTheMotionPathWhenOwnedOrKnockedOutAndPlaced)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        bool active;
        bool knockedOut;
        float amount;
        bool driven;
    };
    const Case cases[] = {
        { false, false, 12.0f, false }, { true, false, 0.0f, false }, { true, false, -12.0f, true },
        { false, true, 12.0f, true },   { false, true, 0.0f, false }, { true, false, nan, true },
    };
    for (const Case& c : cases)
    {
        TargetMotion m;
        m.current.targets[2].active = c.active;
        m.current.knockedOutMask = c.knockedOut ? 4u : 0u;
        EngineSettings s;
        s.targets[2].amount = c.amount;
        EXPECT_EQ(ravelstrike::motionDrivesTargets(m, s), c.driven)
            << c.active << " " << c.knockedOut << " " << c.amount;
    }

    // A moving target whose amount is not a number plays its point, a number.
    Flying f(false);
    f.s.targets[0].amount = nan;
    WatchedEngine w(enginetest::engine(0, f.s));
    Stereo x = enginetest::testSignal(64);
    w.run(f.m, x, 0, 64, f.s);
    ASSERT_FALSE(w.calls.empty());
    for (const Call& c : w.calls)
        EXPECT_TRUE(std::isfinite(c.settings.targets[0].amount));
    for (float v : x.l)
        EXPECT_TRUE(std::isfinite(v));
}

TEST(MotionBlockLoop, AKnockedOutTargetGoesThroughTheMotionPathAndIsSilent)
{
    // Knocked out in the loaded state: its record is idle, its bit keeps it off the plain path.
    MotionState state;
    state.reanchorPending = false;
    state.knockedOutMask = 1u;
    TargetMotion m;
    m.prepare(sr);
    m.loadStateText(state.write());
    const EngineSettings s = placed({ { 1000.0f, 12.0f } });
    m.update(playingAt(0.0), s, 1);
    ASSERT_EQ(m.current.knockedOutMask, 1u);

    WatchedEngine w(enginetest::engine(0, s));
    Stereo x = enginetest::testSignal(256);
    w.run(m, x, 0, 256, s);
    EXPECT_EQ(w.wholeChunks, 0);
    ASSERT_FALSE(w.calls.empty());
    for (const Call& c : w.calls)
        EXPECT_EQ(c.settings.targets[0].amount, 0.0f);
    EXPECT_EQ(m.outputs.knockedOut.load(), 1u);
    EXPECT_EQ(m.outputs.gainDb[0].load(), 0.0f);
}

TEST(MotionBlockLoop, TheKickDetectorHearsEachInputSampleOnceBeforeTheEngineUnlessPaused)
{
    const Stereo input = kickInput(4096, 1000);
    Kicking loop;
    Kicking direct;
    ASSERT_TRUE(loop.m.anyKick);
    WatchedEngine w(enginetest::engine(0, loop.s));
    Stereo x = input;
    for (std::int64_t start = 0; start < 4096; start += 512)
    {
        if (start > 0)
            loop.m.update(playingAt(static_cast<double>(start) * beatsPerSample), loop.s, 1);
        w.run(loop.m, x, start, 512, loop.s);
    }
    direct.m.prepareKickDecay(input.l.data(), input.r.data(), 4096);
    const auto& a = loop.m.kickDetector;
    const auto& b = direct.m.kickDetector;
    EXPECT_GT(b.kickEnv[0], 0.0) << "the burst kicked";
    EXPECT_EQ(a.kickEnv[0], b.kickEnv[0]);
    EXPECT_EQ(a.lowFast, b.lowFast);
    EXPECT_EQ(a.broadSlow, b.broadSlow);
    EXPECT_EQ(a.holdOffCounter, b.holdOffCounter);
    // The kick reaches the engine as a louder target from the step after the burst.
    float loudest = 0.0f;
    for (const Call& c : w.calls)
        loudest = std::max(loudest, c.settings.targets[0].amount);
    EXPECT_GT(loudest, 20.0f);

    // Paused: one stretch at step 0 for the whole chunk, and no kick.
    Kicking paused(true);
    ASSERT_TRUE(paused.m.current.paused);
    WatchedEngine still(enginetest::engine(1, paused.s));
    Stereo y = input;
    still.run(paused.m, y, 0, 4096, paused.s);
    EXPECT_EQ(paused.m.kickDetector.kickEnv[0], 0.0);
    EXPECT_EQ(paused.m.kickDetector.lowFast, 0.0);
    EXPECT_EQ(paused.m.lastEngineStep, 0);
    expectContiguousOnTheGrid(still.calls, 0, 4096);
    for (const Call& c : still.calls)
    {
        EXPECT_EQ(c.begin % 16, 0) << "cut on the grid only";
        EXPECT_TRUE(sameTargets(c.settings, still.calls.front().settings));
    }
}

TEST(MotionBlockLoop, AtTheStepBudgetTheTargetsStayWhereTheSimulationStopped)
{
    Flying f(false);
    f.m.stepBudget = 10;
    WatchedEngine w(enginetest::engine(0, f.s));
    Stereo x = enginetest::testSignal(1024);
    w.run(f.m, x, 0, 512, f.s);
    f.m.update(playingAt(50.0), f.s, 2); // 6400 steps ahead
    ASSERT_TRUE(f.m.budgetExhausted);
    const std::int64_t reached = f.m.sim.step;
    ASSERT_LT(reached, f.m.stepAtSample(0));
    w.calls.clear();
    w.run(f.m, x, 512, 512, f.s);
    EXPECT_EQ(f.m.sim.step, reached);
    EXPECT_EQ(f.m.lastEngineStep, reached);
    for (const Call& c : w.calls)
        EXPECT_EQ(c.settings.targets[0].focus, static_cast<float>(std::exp2(f.m.sim.curX[0])));
}

TEST(MotionBlockLoop, MotionAndSoundDependOnTheSongPositionNotOnTheBlocks)
{
    // Two colliding targets and a swept third, with glides, in blocks of 512 and of odd sizes.
    const EngineSettings s = placed({ { 256.0f, 12.0f }, { 1024.0f, -9.0f }, { 3000.0f, 20.0f } });
    auto start = [&](TargetMotion& m) {
        m.prepare(sr);
        m.pushCommand(throwCommand(0, 8.0, 12.0, 150.0 / dpo, 40.0 / dpd));
        m.pushCommand(throwCommand(1, 10.0, 9.0, -120.0 / dpo, 10.0 / dpd));
        m.pushCommand(setMoveCommand(2, 1, 2, 2));
        m.update(playingAt(0.0), s, 1);
    };
    constexpr std::int64_t length = 24000; // one beat
    std::map<std::int64_t, std::array<MotionEnginePoint, 4>> pointsAfter;
    auto play = [&](TargetMotion& m, DriveEngine& e, Stereo& x, std::initializer_list<int> sizes, bool keep) {
        std::int64_t at = 0;
        for (std::size_t k = 0; at < length; ++k)
        {
            const int n = static_cast<int>(std::min<std::int64_t>(sizes.begin()[k % sizes.size()], length - at));
            if (at > 0)
                m.update(playingAt(static_cast<double>(at) * beatsPerSample), s, 1);
            const auto i = static_cast<std::size_t>(at);
            ravelstrike::processEngineBlock(m, e, x.l.data() + i, x.r.data() + i, n, s, nullptr);
            at += n;
            if (keep)
                pointsAfter[at] = m.points;
        }
    };
    TargetMotion a;
    TargetMotion b;
    start(a);
    start(b);
    DriveEngine& ea = enginetest::engine(0, s);
    DriveEngine& eb = enginetest::engine(1, s);
    Stereo xa = enginetest::testSignal(static_cast<std::size_t>(length));
    Stereo xb = xa;
    play(a, ea, xa, { 512 }, true);
    play(b, eb, xb, { 1, 17, 200, 64, 333, 95 }, false);
    EXPECT_TRUE(sameBits(xa, xb));
    EXPECT_TRUE(samePoints(a.points, b.points));
    EXPECT_EQ(a.lastEngineStep, b.lastEngineStep);
    EXPECT_EQ(a.sim.curX, b.sim.curX);
    EXPECT_EQ(a.sim.curY, b.sim.curY);
    EXPECT_GT(a.outputs.hitCount.load(), 0u) << "the targets met";

    // The same song position again gives the same positions.
    a.update(playingAt(6144 * beatsPerSample), s, 1);
    Stereo again = enginetest::testSignal(512);
    ravelstrike::processEngineBlock(a, ea, again.l.data(), again.r.data(), 512, s, nullptr);
    EXPECT_TRUE(samePoints(a.points, pointsAfter.at(6656)));
}

TEST(MotionBlockLoop, TheLoopAllocatesNothing)
{
    {
        void* (*volatile allocateOne)(std::size_t) = &::operator new;
        void (*volatile release)(void*) noexcept = &::operator delete;
        const long probe = testsupport::allocationCount();
        release(allocateOne(16));
        ASSERT_EQ(testsupport::allocationCount(), probe + 1) << "the counter sees this program's allocations";
    }
    Flying f(true);
    Kicking k;
    EngineSettings quiet = f.s;
    quiet.targets[0].amount = 0.0f;
    quiet.limit = false;
    DriveEngine& e = enginetest::engine(0, f.s);
    DriveEngine& ek = enginetest::engine(1, k.s);
    ScopeFeed feed;
    feed.request(48000);
    Stereo x = enginetest::testSignal(4096);
    Stereo y = kickInput(4096, 1000);

    const long before = testsupport::allocationCount();
    for (std::int64_t start = 0; start < 4096; start += 512)
    {
        const auto i = static_cast<std::size_t>(start);
        const bool moving = start < 3072;
        if (start > 0)
        {
            f.m.update(playingAt(static_cast<double>(start) * beatsPerSample), moving ? f.s : quiet, 2);
            k.m.update(playingAt(static_cast<double>(start) * beatsPerSample), k.s, 1);
        }
        ravelstrike::processEngineBlock(f.m, e, x.l.data() + i, x.r.data() + i, 512, moving ? f.s : quiet, &feed);
        ravelstrike::processEngineBlock(k.m, ek, y.l.data() + i, y.r.data() + i, 512, k.s, nullptr);
    }
    const long allocations = testsupport::allocationCount() - before;
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(feed.written.load(), 4096u) << "the scope feed reached the engine";
    EXPECT_GT(k.m.kickDetector.kickEnv[0], 0.0);
}
