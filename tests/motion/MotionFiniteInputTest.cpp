// Hostile numbers from callers and from saved texts: no command argument, no field of the motion
// text and no phase can make a target play or publish a focus or level that is not a finite
// number on the field; large phases sound as their fraction of a cycle.
#include "motion/MotionTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

using namespace motiontest;

namespace {

// The numbers a record or a command carries in `move`. The enum is unscoped so that its names
// convert to the plain integers of those fields without a cast.
enum { off = 0, sweep = 1, pump = 2, wander = 3, kick = 4 };

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
// Finite, so it passes an isfinite check, yet nearly any scaling up overflows it to infinity.
constexpr double dblMax = std::numeric_limits<double>::max();

/// Every f64 of a record.
std::vector<double> numbersOf(const MotionState& s)
{
    // The list is written out by hand, so a double added to the record is checked by `expectSound`
    // only once it is added here as well.
    std::vector<double> v { s.originBeat, s.tempoBpm, s.syncAnchorBeat, s.gridBeats, s.gridOffsetBeats };
    v.insert(v.end(), s.gridTimes.begin(), s.gridTimes.end());
    for (const MotionTarget& t : s.targets)
        v.insert(v.end(), { t.x, t.y, t.vx, t.vy, t.entryX, t.entryY, t.entryBeats, t.depth, t.rateHz,
                            t.noteBeats, t.phase });
    return v;
}

std::string shown(double v)
{
    // A stream keeps a trace label short: 1e308 prints as 1e+308, where std::to_string would write
    // out more than 300 digits.
    std::ostringstream out;
    out << v;
    return out.str();
}

double speedDotsPerSecond(const MotionTarget& t, double tempo)
{
    // Record velocities are per beat, in octaves and dB. `dpo` and `dpd` turn them into dots, and
    // tempo / 60 turns beats into seconds, a factor of 2 at 120 BPM.
    return std::hypot(t.vx * dpo, t.vy * dpd) * tempo / 60.0;
}

bool onField(double x, double y)
{
    // The edges count as on the field, because clamped positions stand exactly on them. NaN fails
    // every comparison, so it is reported as off the field without a check of its own.
    return x >= MotionField::minX && x <= MotionField::maxX && y >= MotionField::minY && y <= MotionField::maxY;
}

/// Fails unless what the engine plays, publishes and keeps is finite, and every point is on the field.
void expectSound(const TargetMotion& m, const std::vector<Piece>& pieces)
{
    // An ASSERT here leaves this function only. Callers have to look at HasFatalFailure themselves
    // to stop.
    for (std::size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE("target " + std::to_string(i));
        const MotionEnginePoint& p = m.points[i];
        ASSERT_TRUE(onField(p.x, p.y)) << p.x << ", " << p.y;
        ASSERT_TRUE(std::isfinite(p.baseY));
        // The tolerance is relative, a thousandth of the frequency: 1 Hz at 1000 Hz, 0.04 Hz at 40
        // Hz.
        ASSERT_NEAR(p.focusHz, std::exp2(p.x), 1e-3 * p.focusHz);
        ASSERT_LE(std::fabs(p.engineDb), 30.0f);
        ASSERT_LE(std::fabs(p.displayDb), 30.0f);
        ASSERT_TRUE(p.widthOct > 0.0f && p.widthOct <= 6.0f) << p.widthOct;
        ASSERT_TRUE(std::isfinite(m.outputs.focusHz[i].load()));
        ASSERT_TRUE(std::isfinite(m.outputs.gainDb[i].load()));
        ASSERT_TRUE(std::isfinite(m.outputs.baseX[i].load()));
        ASSERT_TRUE(std::isfinite(m.outputs.baseY[i].load()));
        // The simulation is checked apart from the points because a point can hold its last good
        // value while the simulation behind it is already NaN, as the last test of this file
        // shows.
        for (double v : { m.sim.x[i], m.sim.y[i], m.sim.vx[i], m.sim.vy[i], m.sim.curX[i], m.sim.curY[i] })
            ASSERT_TRUE(std::isfinite(v)) << "the simulation holds a non-finite number";
        for (const Piece& piece : pieces)
        {
            const ravelstrike::TargetSettings& t = piece.settings.targets[i];
            ASSERT_TRUE(std::isfinite(t.focus) && std::isfinite(t.amount) && std::isfinite(t.width));
        }
    }
    // This check is looser than those above: only NaN fails, an infinity in the record would pass.
    for (double v : numbersOf(m.current))
        ASSERT_FALSE(std::isnan(v)) << "the motion state holds a number that is not one";
}

/// An engine with song lock on, playing from beat 0 at 120 BPM, blocks of 512 samples, with the
/// step budget of real-time processing.
struct Playing
{
    TargetMotion m;
    EngineSettings s = placed({ { 1000.0f, 12.0f }, { 300.0f, -9.0f }, { 4000.0f, 6.0f }, { 2000.0f, 18.0f } });
    // Song position of the next block. Only `block` moves it on, so that consecutive blocks join
    // without a jump in the song.
    double beat = 0.0;

    Playing()
    {
        m.prepare(48000.0);
        m.stepBudget = 576;
    }

    std::vector<Piece> block()
    {
        // The update comes first, as it takes the queued commands and the song position that the
        // pieces of this block are then played from.
        m.update(playingAt(beat), s, 1);
        std::vector<Piece> pieces = runBlock(m, 512, s);
        // At 48000 Hz and 120 BPM a beat lasts 24000 samples, so a block of 512 moves the song on
        // by about 0.0213 beats.
        beat += 512.0 / 24000.0;
        return pieces;
    }

    /// Runs `n` blocks, checking each; stops at the first fault.
    void run(int n)
    {
        // The test-wide failure flag ends the loop. Once it is set, a later call of `run` in the
        // same test does nothing, which is why the tests return after a failed run.
        for (int b = 0; b < n && !::testing::Test::HasFatalFailure(); ++b)
        {
            const std::vector<Piece> pieces = block();
            expectSound(m, pieces);
        }
    }
};

/// Target 0 sweeping at rest, 1 pumping, 2 flying, 3 placed but not moved by the engine. Without
/// collisions, so that target 0 stays at rest and a re-home would take effect.
struct Scene : Playing
{
    Scene()
    {
        m.collide = 0;
        // Commands only queue up here; the first block below takes them. Twenty blocks are 10240
        // samples, about 0.21 s, so a test's own command meets motion that is already under way.
        m.pushCommand(setMoveCommand(0, sweep));
        m.pushCommand(setMoveCommand(1, pump));
        m.pushCommand(throwCommand(2, 11.0, 8.0, 3.0, 20.0));
        for (int b = 0; b < 20; ++b)
            block();
    }
};

double& doubleArgument(MotionCommand& c, int field)
{
    // Returns a reference into the command, so that the caller can overwrite the chosen argument.
    // Every index other than 0, 1 and 2 means vy.
    return field == 0 ? c.x : field == 1 ? c.y : field == 2 ? c.vx : c.vy;
}

} // namespace

// Each combination of kind, argument and value gets a fresh scene, so no fault carries over to the
// next. One block shows how the record took the command, then a longer run looks for damage that
// appears later.
TEST(MotionFiniteInput, NoCommandArgumentReachesTheSoundUnlessItIsSafe)
{
    const std::int32_t kinds[] = { MotionCommand::idle, MotionCommand::throwTarget, MotionCommand::stop,
                                   MotionCommand::setMove, MotionCommand::clearAll, MotionCommand::reHome,
                                   MotionCommand::flip, 99 };
    const char* const fieldNames[] = { "x", "y", "vx", "vy" };
    for (std::int32_t kind : kinds)
    {
        for (int field = 0; field < 4; ++field)
        {
            for (double value : { notANumber, inf, -inf, 1e308, -1e308 })
            {
                SCOPED_TRACE("kind " + std::to_string(kind) + ", " + fieldNames[field] + " = " + shown(value));
                Scene scene;
                // A copy, taken before the command. The sweep is added as an offset while the
                // record keeps the home, so x and y can be compared exactly even though a block
                // passes in between.
                const MotionTarget before = scene.m.current.targets[0];
                // All arguments start out valid and just one is replaced below, so whatever goes
                // wrong is due to that one.
                MotionCommand c = throwCommand(0, 9.0, 10.0, 1.0, 5.0);
                c.kind = kind;
                // Differs from the sweep target 0 already has, so that `t.move` can tell an
                // ignored throw from one that was taken.
                c.move = wander;
                doubleArgument(c, field) = value;
                scene.m.pushCommand(c);
                scene.block();
                const MotionTarget& t = scene.m.current.targets[0];

                const bool finite = std::isfinite(value);
                // A position that is not finite voids the whole throw, while a bad velocity,
                // checked next, costs only its own axis.
                if (kind == MotionCommand::throwTarget && field < 2 && !finite)
                {
                    EXPECT_EQ(t.move, sweep) << "a throw from nowhere is ignored";
                    EXPECT_EQ(t.x, before.x);
                    EXPECT_EQ(t.y, before.y);
                }
                if (kind == MotionCommand::throwTarget && field >= 2)
                {
                    const double& v = field == 2 ? t.vx : t.vy;
                    const double& other = field == 2 ? t.vy : t.vx;
                    if (!finite)
                    {
                        EXPECT_EQ(v, 0.0) << "a velocity that is not a number counts as 0";
                        // Throws are given per second and stored per beat. At 120 BPM a beat is
                        // half a second, so 5 becomes 2.5 and 1 becomes 0.5, both exact in binary.
                        EXPECT_EQ(other, (field == 2 ? 5.0 : 1.0) / 2.0) << "the other axis is thrown as asked";
                    }
                    else
                    {
                        // The cap of 640 dots per second applies to the combined speed of both
                        // axes, hence the hypot in the helper.
                        EXPECT_NEAR(speedDotsPerSecond(t, 120.0), 640.0, 1e-9) << "capped, not lost";
                        EXPECT_EQ(v > 0.0, value > 0.0) << "in the thrown direction";
                    }
                }
                if (kind == MotionCommand::reHome && field < 2 && !finite)
                {
                    EXPECT_EQ(t.x, before.x) << "a home that is nowhere is ignored";
                    EXPECT_EQ(t.y, before.y);
                }
                // A huge but finite position is still a direction: 1e308 lands on the upper edge
                // and -1e308 on the lower one, for throws and re-homes alike.
                if ((kind == MotionCommand::throwTarget || kind == MotionCommand::reHome) && field < 2 && finite)
                {
                    if (field == 0)
                        EXPECT_EQ(t.x, value > 0.0 ? MotionField::maxX : MotionField::minX) << "kept on the field";
                    else
                        EXPECT_EQ(t.y, value > 0.0 ? MotionField::maxY : MotionField::minY) << "kept on the field";
                }
                // 150 blocks are 1.6 s, or 3.2 beats.
                scene.run(150);
                if (HasFatalFailure())
                    return;
            }
        }
    }

    // Whole-number arguments at their extremes: refused or clamped, never a fault.
    std::int32_t MotionCommand::*const integers[] = { &MotionCommand::target, &MotionCommand::move,
                                                      &MotionCommand::legacyRate, &MotionCommand::legacyDepth,
                                                      &MotionCommand::sign };
    // There is no expected record here, only sound output. The value 4 is the first index past the
    // four targets, but as a move it is a valid one, the kick.
    for (std::int32_t kind : kinds)
        for (std::int32_t MotionCommand::*member : integers)
            for (std::int32_t value : { INT_MIN, -1, 4, INT_MAX })
            {
                SCOPED_TRACE("kind " + std::to_string(kind) + ", whole number " + std::to_string(value));
                Scene scene;
                MotionCommand c = throwCommand(0, 9.0, 10.0, 1.0, 5.0);
                c.kind = kind;
                c.*member = value;
                scene.m.pushCommand(c);
                scene.run(40);
                if (HasFatalFailure())
                    return;
            }
}

// Replaces one number of a valid text at a time with each hostile value. Parsing must either
// refuse the text and leave its output alone, or accept it, and then the engine has to play it
// with finite output.
TEST(MotionFiniteInput, EveryHostileFieldOfTheTextIsRefusedOrPlaysSafely)
{
    // Every group present: free, synced and legacy moves, entry glides under way, a grid.
    MotionState base;
    base.reanchorPending = false;
    base.syncAnchorBeat = 0.5;
    base.gridOn = true;
    base.gridBeats = 2.0;
    base.gridTimes = { 1.0, 2.0, 3.0, 4.0 };
    const int moves[] = { sweep, pump, wander, kick };
    for (int i = 0; i < 4; ++i)
    {
        MotionTarget& t = base.targets[static_cast<std::size_t>(i)];
        t.active = true;
        t.x = 7.0 + 1.5 * i;
        t.y = 6.0 + 5.0 * i;
        t.vx = i == 2 ? 1.0 : 0.0;
        t.move = moves[i];
        t.depth = i == 1 ? -1.0 : 0.6;
        // Only target 3 is synced; the others run free at `rateHz`. Its phase below is 3.3, so
        // more than one whole cycle is covered too.
        t.sync = i == 3;
        t.rateHz = 1.5;
        t.phase = 0.3 + i;
        t.entryX = 0.5;
        t.entryY = -2.0;
        t.entryBeats = 2.0;
    }
    std::vector<std::string> tokens;
    {
        // The text is numbers separated by white space, so it can be split, changed in one place
        // and joined again without knowing what each number means.
        std::istringstream in(base.write());
        for (std::string w; in >> w;)
            tokens.push_back(w);
    }
    ASSERT_EQ(tokens[0], "5");

    // The output starts from recognisable values instead of defaults. A parser that filled in some
    // fields before refusing would change the written form and be caught.
    MotionState sentinel;
    sentinel.originBeat = 77.0;
    sentinel.targets[1].active = true;
    sentinel.targets[1].x = 9.0;
    const std::string sentinelText = sentinel.write();

    // Besides the values that are not finite and the huge ones, 1e-320 is below the smallest
    // normal double, and the long row of digits fits no 64-bit integer although it is an ordinary
    // finite double.
    const char* const hostile[] = { "nan", "inf", "-inf", "1e308", "-1e308", "1e-320", "123456789012345678901234567890" };
    int accepted = 0;
    for (std::size_t index = 0; index < tokens.size(); ++index)
    {
        for (const char* value : hostile)
        {
            std::vector<std::string> t = tokens;
            t[index] = value;
            std::string text;
            for (const std::string& w : t)
                text += (text.empty() ? "" : " ") + w;
            SCOPED_TRACE("number " + std::to_string(index) + " = " + value);

            MotionState out = sentinel;
            // This parse only decides which way the case goes; the engine below reads the same
            // text again through its own loading call.
            if (!MotionState::parse(text, out))
            {
                EXPECT_EQ(out.write(), sentinelText) << "a refused text touches nothing";
                continue;
            }
            ++accepted;
            Playing engine;
            engine.m.loadStateText(text);
            // 200 blocks are about 4.3 beats, longer than the entry glides of 2 beats.
            engine.run(200);
            if (HasFatalFailure())
                return;
        }
    }
    // Without this count, a parser that refused everything would pass the loop above.
    EXPECT_GT(accepted, 100) << "most hostile numbers are made safe rather than refused";
}

TEST(MotionFiniteInput, AnyFinitePhaseMovesAlongItsPath)
{
    // At motion time 0 a free move stands at its phase: whole cycles make no difference, however
    // many there are (1e15 + 0.375 is exact; 2π times it is not). The fraction 0.375 lies where
    // the sine is steep, so that an error in the angle shows.
    MotionState s;
    for (int move : { sweep, pump })
    {
        MotionTarget t;
        t.active = true;
        t.x = 9.0;
        t.y = 15.0;
        t.move = move;
        // The depths give both moves a swing of one unit, so the single tolerance of 1e-9 below is
        // equally strict for octaves and dB.
        t.depth = move == sweep ? 0.5 : 1.0 / 16.0; // a swing of 1 octave or 1 dB
        t.sync = false;
        t.phase = 0.375;
        const MotionOffset reference = TargetMotion::moveOffset(s, t, 0, 0.0);
        // All of these leave 0.375 once whole cycles are removed, for example -0.625 + 1 and
        // 1048575.375 - 1048575. For 1e15 + 0.375 the cycles must go before the multiplication by
        // 2π: the product is near 6.3e15, where doubles are 1 apart, so the angle could be off by
        // half a radian.
        for (double phase : { 2.375, -0.625, 1048576.0 - 0.625, 1048576.0 + 0.375, -1048576.0 + 0.375, 1e15 + 0.375 })
        {
            SCOPED_TRACE("move " + std::to_string(move) + ", phase " + std::to_string(phase));
            t.phase = phase;
            const MotionOffset o = TargetMotion::moveOffset(s, t, 0, 0.0);
            EXPECT_NEAR(o.dx, reference.dx, 1e-9);
            EXPECT_NEAR(o.dy, reference.dy, 1e-9);
        }
    }

    // Running: a phase of 2.25 sounds as 0.25.
    Playing a, b;
    for (Playing* e : { &a, &b })
    {
        MotionState st;
        st.reanchorPending = false;
        for (int i = 0; i < 2; ++i)
        {
            MotionTarget& t = st.targets[static_cast<std::size_t>(i)];
            t.active = true;
            t.x = 9.0 + i;
            t.y = 10.0;
            t.move = i == 0 ? sweep : pump;
            t.depth = 0.7;
            t.sync = false;
            t.rateHz = 0.9;
            // The phase is the only difference between the two engines, so any gap between their
            // points comes from the two whole cycles.
            t.phase = e == &a ? 2.25 : 0.25;
        }
        e->s = placed({ { 500.0f, 12.0f }, { 1000.0f, 12.0f } });
        e->m.loadStateText(st.write());
    }
    // Largest distance of the sweep from its home. It guards against the two engines agreeing
    // merely because neither moves; 300 blocks are 3.2 s, almost three cycles at 0.9 Hz.
    double moved = 0.0;
    for (int n = 0; n < 300; ++n)
    {
        a.block();
        b.block();
        for (std::size_t i = 0; i < 2; ++i)
        {
            EXPECT_NEAR(a.m.points[i].x, b.m.points[i].x, 1e-9);
            EXPECT_NEAR(a.m.points[i].y, b.m.points[i].y, 1e-9);
        }
        moved = std::max(moved, std::fabs(b.m.points[0].x - 9.0));
    }
    EXPECT_GT(moved, 0.5) << "the sweep swings";

    // Phases so large that no fraction is left stand still on their path, with finite output.
    for (int move : { sweep, pump, wander })
        for (double phase : { 1e308, -1e308, dblMax, -dblMax })
        {
            SCOPED_TRACE("move " + std::to_string(move) + ", phase " + std::to_string(phase));
            MotionState st;
            st.reanchorPending = false;
            MotionTarget& t = st.targets[0];
            t.active = true;
            t.x = 9.0;
            t.y = 10.0;
            t.move = move;
            t.depth = 1.0;
            t.sync = false;
            t.rateHz = 20.0;
            // Doubles this large are whole numbers, so the fraction is 0. Multiplied by 2π
            // directly, 1e308 would overflow to infinity, and the sine of infinity is NaN.
            t.phase = phase;
            Playing e;
            e.m.loadStateText(st.write());
            e.run(100);
            if (HasFatalFailure())
                return;
        }
}

TEST(MotionFiniteInput, AFaultySimulationKeepsItsLastFinitePointUntilRebuilt)
{
    Scene scene;
    scene.run(10);
    // Copies of the point and the record, since both are compared after many more blocks.
    const MotionEnginePoint last = scene.m.points[0];
    const MotionTarget record = scene.m.current.targets[0];

    // A fault deep in the simulation (no input can reach this any more): the sound holds.
    scene.m.sim.x[0] = notANumber;
    for (int n = 0; n < 20; ++n)
    {
        // Uses `block` and not `run`, because `expectSound` would fail on the NaN that was put
        // into the simulation on purpose.
        const std::vector<Piece> pieces = scene.block();
        ASSERT_EQ(scene.m.points[0].x, last.x);
        ASSERT_EQ(scene.m.points[0].focusHz, last.focusHz);
        ASSERT_EQ(scene.m.points[0].engineDb, last.engineDb);
        for (const Piece& p : pieces)
            ASSERT_TRUE(std::isfinite(p.settings.targets[0].focus));
        ASSERT_TRUE(std::isfinite(scene.m.outputs.focusHz[0].load()));
    }

    // Any change rebuilds the simulation from the record, which never took the fault in.
    scene.m.pushCommand(command(MotionCommand::stop, 3));
    // The stop goes to target 3, yet target 0 recovers, so the rebuild covers more than the target
    // that was addressed.
    scene.block();
    EXPECT_EQ(scene.m.current.targets[0].x, record.x);
    EXPECT_TRUE(std::isfinite(scene.m.sim.x[0]));
    // The simulation is finite again, so the full checks of `run` apply once more.
    scene.run(50);
    EXPECT_NE(scene.m.points[0].x, last.x) << "the sweep goes on";
}
