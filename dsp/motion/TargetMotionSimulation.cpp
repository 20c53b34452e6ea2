// The motion simulation: fixed steps of 1/128 beat from the state's origin with friction, walls,
// collisions and knock-outs, checkpoints every 512 steps for seeking back, the per-block step
// budget, and the quick jump over stretches in which nothing moves.
#include "motion/TargetMotion.h"
#include "motion/TargetBox.h"

#include <algorithm>
#include <cmath>

namespace {

// Keeps a base position and velocity per target, in octaves and dB per beat, and adds the offset
// from positionAt to get the clamped place in curX and curY. advanceTo drives the steps: to go
// back it restores sim from a checkpoint or resets it, then calls simulateStep until the wanted
// step, a state of rest or an empty budget ends the loop. Collisions change base and velocity, so
// their effect reaches the placed positions one step later. resetSimulation must run again when
// the start values in current change, because sim and the checkpoints derive from them.
constexpr int kickMove = 4;
constexpr double dpo = MotionField::dotsPerOctave;
constexpr double dpd = MotionField::dotsPerDb;

std::size_t at(int i) noexcept { return static_cast<std::size_t>(i); }

struct FrictionRow
{
    double timeConstantBeats; ///< 0 for none
    double restitution;
};

// Indexed by the friction choice. With k at 1 the first row scales velocity by exp(-(1/128)/0.35),
// about 0.978, per step. The zero in the last row is never divided by, since simulateStep skips
// the decay for choice 2.
constexpr FrictionRow frictionRows[3] = { { 0.35, 0.45 }, { 2.5, 0.85 }, { 0.0, 1.0 } };

} // namespace

void TargetMotion::resetSimulation() noexcept
{
    sim = MotionSimState {};
    for (int i = 0; i < MotionState::targetCount; ++i)
    {
        const MotionTarget& t = current.targets[at(i)];
        sim.x[at(i)] = t.x;
        sim.y[at(i)] = t.y;
        sim.vx[at(i)] = t.vx;
        sim.vy[at(i)] = t.vy;
        // Far enough in the past that the first contact passes the 0.125 beat gap between counted
        // hits.
        sim.lastHit[at(i)] = -1e9;
        // A target takes part while knockTime is later than the step's time, so these two extremes
        // mean out from the start and not knocked out. A mask of 5 starts targets 0 and 2 as out.
        sim.knockTime[at(i)] = ((current.knockedOutMask >> i) & 1u) ? -1e300 : 1e300;
        sim.hitIntensity[at(i)] = 0.0;
        if (t.active)
        {
            // The first step measures its displacement from curX and curY. Without the offset at
            // the origin, a move would look like a sudden jump and could give a false closing
            // speed.
            const MotionOffset o = positionAt(current, i, current.originBeat);
            sim.curX[at(i)] = MotionField::clampX(t.x + o.dx);
            sim.curY[at(i)] = MotionField::clampY(t.y + o.dy);
        }
    }
    lastEngineStep = std::numeric_limits<std::int64_t>::lowest();
    checkpoints.clear();
    checkpointCount = 0;
}

// True when further steps would leave the active targets where they are. The exact comparison with
// zero velocity works because simulateStep sets slow targets to exactly 0 when friction is on.
bool TargetMotion::allAtRest() const noexcept
{
    const double simTime = static_cast<double>(sim.step) / stepsPerBeat;
    for (int i = 0; i < MotionState::targetCount; ++i)
    {
        const MotionTarget& t = current.targets[at(i)];
        if (!t.active)
            continue;
        const bool still = sim.vx[at(i)] == 0.0 && sim.vy[at(i)] == 0.0;
        const bool noMove = t.move == 0 || t.move == kickMove;
        // An entry no longer matters once its length has passed, or if it has no distance to
        // cover.
        const bool noEntry = t.entryBeats <= 0.0 || t.entryBeats <= simTime || (t.entryX == 0.0 && t.entryY == 0.0);
        if (!(still && noMove && noEntry))
            return false;
    }
    return true;
}

void TargetMotion::advanceTo(std::int64_t step, bool publish) noexcept
{
    budgetExhausted = false;
    if (!anyActive(current))
        return;
    const std::int64_t target = std::max<std::int64_t>(step, 0);
    if (target < sim.step)
    {
        // Checkpoint n holds step n times the spacing, so step 1300 restores checkpoint 2, at step
        // 1024, and replays 276 steps. If fewer were stored, the last one is used and the replay
        // is longer.
        if (checkpointCount == 0)
            resetSimulation();
        else
            sim = checkpoints[at(static_cast<int>(std::min<std::int64_t>(target / checkpointSpacing, checkpointCount - 1)))];
    }
    while (sim.step < target)
    {
        // Stores a checkpoint only if it is the next in sequence, which keeps index and step in
        // agreement. A replay does not store one twice, and after a jump over a rest the skipped
        // indices are not filled with later states.
        if (sim.step % checkpointSpacing == 0 && sim.step / checkpointSpacing == checkpointCount
            && checkpointCount < maxCheckpoints)
        {
            checkpoints.push_back(sim); // within the capacity reserved at construction
            ++checkpointCount;
        }
        // Tested before the budget, so jumping over a rest costs nothing.
        if (allAtRest())
        {
            sim.step = target;
            return;
        }
        if (budgetLeft < 1)
        {
            budgetExhausted = true;
            return;
        }
        ++stepsRun;
        --budgetLeft;
        // Only the last two steps before the target may publish, so a long replay does not send
        // out its old collisions again.
        simulateStep(publish && target - sim.step <= 2);
    }
}

// Writes the slot first and then the count with release order, so a reader that loads the count
// with acquire sees complete values. The plain load and store of the count allow just one writing
// thread, and the mask needs a ring size that is a power of two.
void TargetMotion::pushEvent(bool explosion, double x, double y, double strength) noexcept
{
    constexpr std::uint32_t mask = MotionOutputs::ringSize - 1;
    if (explosion)
    {
        const std::uint32_t n = outputs.boomCount.load(std::memory_order_relaxed);
        outputs.boomX[n & mask].store(static_cast<float>(x), std::memory_order_relaxed);
        outputs.boomY[n & mask].store(static_cast<float>(y), std::memory_order_relaxed);
        outputs.boomCount.store(n + 1, std::memory_order_release);
        return;
    }
    const std::uint32_t n = outputs.hitCount.load(std::memory_order_relaxed);
    outputs.hitX[n & mask].store(static_cast<float>(x), std::memory_order_relaxed);
    outputs.hitY[n & mask].store(static_cast<float>(y), std::memory_order_relaxed);
    outputs.hitStrength[n & mask].store(static_cast<float>(strength), std::memory_order_relaxed);
    outputs.hitCount.store(n + 1, std::memory_order_release);
}

// Works in three passes: move and place the targets, resolve overlapping pairs, then limit the
// results. The order matters, as the pairs need the new places of both targets, and the pushes can
// leave the field or exceed the speed limit.
void TargetMotion::simulateStep(bool publish) noexcept
{
    const double t = static_cast<double>(sim.step + 1) / stepsPerBeat;
    const double songTime = current.originBeat + t;
    const int frictionChoice = std::clamp(current.friction, 0, 2);
    const FrictionRow row = frictionRows[frictionChoice];
    const bool decays = frictionChoice < 2;
    const double bps = current.tempoBpm / 60.0;
    const SpeedShaping& shaping = speedShaping;
    // Velocities are per beat, so the limit in dots per second is divided by beats per second. At
    // 120 BPM that halves it.
    const double limitX = shaping.maxDotsPerSecond / dpo / bps;
    const double limitY = shaping.maxDotsPerSecond / dpd / bps;

    std::array<bool, 4> inPlay {}, simulated {}, attacking {};
    std::array<double, 4> x0 {}, y0 {}, pointX {}, pointY {}, radiusX {}, radiusY {};

    for (int i = 0; i < MotionState::targetCount; ++i)
    {
        const ravelstrike::TargetSettings& ts = settings.targets[at(i)];
        const double dB = ts.amount;
        // In play means placed and not knocked out. Such a target can be hit even when it is not
        // simulated and merely follows its settings.
        inPlay[at(i)] = dB != 0.0 && sim.knockTime[at(i)] > t;
        simulated[at(i)] = inPlay[at(i)] && current.targets[at(i)].active;
        attacking[at(i)] = dB != 0.0 && attacksWith(i, dB);
        x0[at(i)] = sim.curX[at(i)];
        y0[at(i)] = sim.curY[at(i)];

        if (inPlay[at(i)] && !simulated[at(i)])
        {
            // The field's x is log2 of the frequency, so 1000 Hz lies at about 9.97. The floor of
            // 1 Hz keeps the logarithm defined.
            sim.curX[at(i)] = MotionField::clampX(std::log2(std::max(static_cast<double>(ts.focus), 1.0)));
            sim.curY[at(i)] = MotionField::clampY(std::fabs(dB));
        }
        if (simulated[at(i)])
        {
            double& x = sim.x[at(i)];
            double& y = sim.y[at(i)];
            double& vx = sim.vx[at(i)];
            double& vy = sim.vy[at(i)];
            x += vx / stepsPerBeat;
            y += vy / stepsPerBeat;
            if (decays)
            {
                // Slow targets brake harder than fast ones.
                const double speed = std::hypot(vx * dpo, vy * dpd) * bps;
                const double ratio = speed / shaping.halfwaySpeed;
                // Equals slowFriction at a standstill, the mean of both values at halfwaySpeed,
                // and nears fastFriction far above it.
                const double k = shaping.fastFriction + (shaping.slowFriction - shaping.fastFriction) / (1.0 + ratio * ratio);
                const double factor = std::exp(-(1.0 / stepsPerBeat) / row.timeConstantBeats * k);
                vx *= factor;
                vy *= factor;
            }
            const MotionOffset o = positionAt(current, i, songTime);
            const double px = x + o.dx;
            const double py = y + o.dy;
            // Only the base is reflected; a move that swings past an edge is merely clamped.
            if (px < MotionField::minX)
            {
                // Turns the velocity only while it points outwards. Otherwise a target still past
                // the edge on its way back would be sent out again.
                if (vx < 0.0)
                    vx = -vx * row.restitution;
                if (x < MotionField::minX)
                    x = MotionField::minX;
            }
            else if (px > MotionField::maxX)
            {
                if (vx > 0.0)
                    vx = -vx * row.restitution;
                if (x > MotionField::maxX)
                    x = MotionField::maxX;
            }
            if (py < MotionField::minY)
            {
                if (vy < 0.0)
                    vy = -vy * row.restitution;
                if (y < MotionField::minY)
                    y = MotionField::minY;
            }
            else if (py > MotionField::maxY)
            {
                if (vy > 0.0)
                    vy = -vy * row.restitution;
                if (y > MotionField::maxY)
                    y = MotionField::maxY;
            }
            sim.curX[at(i)] = MotionField::clampX(px);
            sim.curY[at(i)] = MotionField::clampY(py);
        }
        if (inPlay[at(i)])
        {
            const rsface::TargetBox box = rsface::targetBox(ts.shape, std::exp2(sim.curX[at(i)]), ts.width, sim.curY[at(i)]);
            radiusX[at(i)] = std::clamp(ts.shape, 0, 2) == 0 ? box.halfWidth : 4.0;
            radiusY[at(i)] = box.halfHeight;
            pointX[at(i)] = sim.curX[at(i)] * dpo;
            pointY[at(i)] = sim.curY[at(i)] * dpd;
        }
    }

    if (collideInEffect != 0)
    {
        for (int i = 0; i < MotionState::targetCount; ++i)
        {
            for (int j = i + 1; j < MotionState::targetCount; ++j)
            {
                // A target knocked out by an earlier pair of this step takes no further part.
                if (!inPlay[at(i)] || !inPlay[at(j)] || !(sim.knockTime[at(i)] > t) || !(sim.knockTime[at(j)] > t))
                    continue;
                if (!simulated[at(i)] && !simulated[at(j)])
                    continue;
                const double dX = pointX[at(i)] - pointX[at(j)];
                const double dY = pointY[at(i)] - pointY[at(j)];
                const double rx = radiusX[at(i)] + radiusX[at(j)];
                const double ry = radiusY[at(i)] + radiusY[at(j)];
                // Below 1 the centres lie within an ellipse of the summed radii. With rx 20, ry 10
                // and a distance of 12 by 6 it is 0.36 + 0.36 = 0.72, an overlap. The negated test
                // also skips a NaN.
                const double q = dX * dX / (rx * rx) + dY * dY / (ry * ry);
                if (!(q < 1.0))
                    continue;
                // The gradient of q gives the contact normal, pointing from j to i. For coinciding
                // centres it vanishes, and the x axis stands in.
                double nx = dX / (rx * rx);
                double ny = dY / (ry * ry);
                const double length = std::hypot(nx, ny);
                if (length < 1e-12)
                {
                    nx = 1.0;
                    ny = 0.0;
                }
                else
                {
                    nx /= length;
                    ny /= length;
                }
                // Closing speed along the normal in dots per beat, negative when approaching. It
                // comes from the distance really covered in this step, so moves and targets that
                // follow their settings count too.
                const double w = ((sim.curX[at(i)] - x0[at(i)]) - (sim.curX[at(j)] - x0[at(j)])) * dpo * stepsPerBeat * nx
                                 + ((sim.curY[at(i)] - y0[at(i)]) - (sim.curY[at(j)] - y0[at(j)])) * dpd * stepsPerBeat * ny;
                if (!(w < 0.0))
                    continue;

                const bool freeI = simulated[at(i)] && !((heldThisBlock >> i) & 1u);
                const bool freeJ = simulated[at(j)] && !((heldThisBlock >> j) & 1u);
                // Inverse masses: 0 cannot be moved. If just one of the pair attacks, the attacker
                // alone gives way, unless it is not free and the other one is.
                double mi = freeI ? 1.0 : 0.0;
                double mj = freeJ ? 1.0 : 0.0;
                if (attacking[at(i)] != attacking[at(j)])
                {
                    if (attacking[at(i)])
                        mj = 0.0;
                    else
                        mi = 0.0;
                }
                if (mi + mj == 0.0)
                {
                    if (freeI)
                        mi = 1.0;
                    else if (freeJ)
                        mj = 1.0;
                    else
                        continue;
                }

                const double e = row.restitution;
                // With w at -10, e at 0.45 and both free, each takes 1.45 * 10 / 2 = 7.25, which
                // turns a closing speed of 10 into a parting speed of 4.5.
                const double impulse = -(1.0 + e) * w / (mi + mj);
                // Separates the bases by the depth of the overlap. With q at 0.64 and 20 dots
                // between centres this is 0.2 * 20 = 4 dots, split by inverse mass.
                const double push = (1.0 - std::sqrt(q)) * std::max(1.0, std::hypot(dX, dY));
                if (mi > 0.0)
                {
                    sim.vx[at(i)] += impulse * mi * nx / dpo;
                    sim.vy[at(i)] += impulse * mi * ny / dpd;
                    sim.x[at(i)] += push * mi / (mi + mj) * nx / dpo;
                    sim.y[at(i)] += push * mi / (mi + mj) * ny / dpd;
                }
                if (mj > 0.0)
                {
                    sim.vx[at(j)] -= impulse * mj * nx / dpo;
                    sim.vy[at(j)] -= impulse * mj * ny / dpd;
                    sim.x[at(j)] -= push * mj / (mi + mj) * nx / dpo;
                    sim.y[at(j)] -= push * mj / (mi + mj) * ny / dpd;
                }

                // Light or rapidly repeated contacts still bounce but cause no event or knock-out.
                // The closing speed must exceed 8 dots per second, which is 4 per beat at 120 BPM.
                const bool counts = -w > 8.0 / bps && t - std::max(sim.lastHit[at(i)], sim.lastHit[at(j)]) > 0.125;
                if (!counts)
                    continue;
                const double intensity = std::min(shaping.maxIntensity,
                    shaping.referenceIntensity * std::pow(-w * bps / shaping.referenceSpeed, shaping.intensityExponent));
                sim.lastHit[at(i)] = sim.lastHit[at(j)] = t;
                sim.hitIntensity[at(i)] = sim.hitIntensity[at(j)] = intensity;
                const double midX = (sim.curX[at(i)] + sim.curX[at(j)]) / 2.0;
                const double midY = (sim.curY[at(i)] + sim.curY[at(j)]) / 2.0;
                if (collideInEffect == 2)
                {
                    // Equal to t, so the strict comparison takes both out for the remaining pairs
                    // and the following steps.
                    sim.knockTime[at(i)] = sim.knockTime[at(j)] = t;
                    if (publish)
                        pushEvent(true, midX, midY, 0.0);
                }
                if (publish)
                    pushEvent(false, midX, midY, intensity / shaping.referenceIntensity);
            }
        }
    }

    for (int i = 0; i < MotionState::targetCount; ++i)
    {
        if (!simulated[at(i)])
            continue;
        sim.x[at(i)] = MotionField::clampX(sim.x[at(i)]);
        sim.y[at(i)] = MotionField::clampY(sim.y[at(i)]);
        double& vx = sim.vx[at(i)];
        double& vy = sim.vy[at(i)];
        // Speed relative to the limit. Dividing both parts by the same r keeps the direction.
        const double r = std::hypot(vx / limitX, vy / limitY);
        if (r > 1.0)
        {
            vx /= r;
            vy /= r;
        }
        // Exponential decay alone would not reach zero, and allAtRest could then not end the
        // stepping.
        if (decays && std::hypot(vx * dpo, vy * dpd) < 1.5 / bps)
            vx = vy = 0.0;
    }
    ++sim.step;
}
