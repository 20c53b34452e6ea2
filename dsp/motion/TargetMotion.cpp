// TargetMotion's tables, its per-block update (hand-over, clock, commands, live moves, capture and
// install), the whole-engine copy and the publishing. The simulation and the engine side live in
// TargetMotionSimulation.cpp and TargetMotionEnginePoints.cpp, the moves in TargetMotionMoves.cpp.
#include "motion/TargetMotion.h"

#include <algorithm>
#include <cmath>

namespace {

// Keeps the record of all target motion and brings it up to date once per block. Positions are
// octaves (log2 Hz) across and unsigned dB upwards, with the sign held apart in polarity. update
// first catches up with the clock; if something then changes, captureState folds the running
// simulation into a working copy, commands and controls edit it, and installState restarts the
// simulation from it. rebaseMove adds glides so that changed moves start where the target stands.
// States cross to and from the message thread under a mutex that the audio side only tries to
// lock.
constexpr double pi = 3.141592653589793;
// For this move, kickEnv times the depth amount lifts the target above its base height; the code
// keeps lift and base apart.
constexpr int kickMove = 4;

// The 1 Hz floor keeps the logarithm finite for zero and negative input. NaN passes through
// std::max here, so callers that store the result check it with finitePoint.
double focusOctaves(float focusHz) noexcept { return std::log2(std::max(static_cast<double>(focusHz), 1.0)); }

std::size_t at(int i) noexcept { return static_cast<std::size_t>(i); }

bool finitePoint(double x, double y) noexcept { return std::isfinite(x) && std::isfinite(y); }

/// A throw's velocity in octaves (or dB) per second as the speed cap can take it: a component
/// that is not a finite number counts as 0, and a pair far beyond any cap is scaled down first,
/// keeping its direction, so that converting and measuring it cannot overflow.
void saneThrowVelocity(double& vx, double& vy) noexcept
{
    constexpr double farBeyondTheCap = 1.0e9; // octaves or dB per second
    vx = std::isfinite(vx) ? vx : 0.0;
    vy = std::isfinite(vy) ? vy : 0.0;
    const double largest = std::max(std::fabs(vx), std::fabs(vy));
    // Both components shrink by the same factor: (4e9, 2e9) becomes (1e9, 5e8).
    if (largest > farBeyondTheCap)
    {
        vx *= farBeyondTheCap / largest;
        vy *= farBeyondTheCap / largest;
    }
}

} // namespace

// --- Tables ---------------------------------------------------------------------------------

double TargetMotion::legacyMovePeriodBeats(int legacyRate, double tempoBpm) noexcept
{
    // The last rate, and any index above it, is a fixed 2.5 seconds expressed in beats: 5 beats at
    // 120 BPM. The others are note lengths from the table, and negative indices use the first.
    if (legacyRate >= MotionTables::legacyRateCount - 1)
        return tempoBpm * 2.5 / 60.0;
    return MotionTables::legacyRatePeriods[static_cast<std::size_t>(std::max(legacyRate, 0))];
}

double TargetMotion::legacyDepthValue(int legacyDepth) noexcept
{
    return legacyDepth == 0 ? 0.25 : (legacyDepth == 1 ? 0.5 : 1.0);
}

// A tie keeps the earlier entry because only a strictly smaller distance replaces it. NaN beats
// fail every comparison and return 0.
int TargetMotion::nearestNoteDivision(double beats) noexcept
{
    int best = 0;
    double bestDistance = std::fabs(beats - MotionTables::noteBeats[0]);
    for (int i = 1; i < MotionTables::noteCount; ++i)
    {
        const double d = std::fabs(beats - MotionTables::noteBeats[static_cast<std::size_t>(i)]);
        if (d < bestDistance)
        {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

// --- Construction and preparation -----------------------------------------------------------

MotionOutputs::MotionOutputs() noexcept
{
    // Gives readers defined values before the first publication: 1000 Hz, 0 dB, no flags and no
    // move.
    for (int i = 0; i < 4; ++i)
    {
        focusHz[at(i)].store(1000.0f);
        gainDb[at(i)].store(0.0f);
        flags[at(i)].store(0);
        move[at(i)].store(0);
        legacyRate[at(i)].store(4);
        legacyDepth[at(i)].store(1);
        baseX[at(i)].store(0.0);
        baseY[at(i)].store(0.0);
    }
    for (int i = 0; i < ringSize; ++i)
    {
        hitX[at(i)].store(0.0f);
        hitY[at(i)].store(0.0f);
        hitStrength[at(i)].store(1.0f);
        boomX[at(i)].store(0.0f);
        boomY[at(i)].store(0.0f);
    }
}

TargetMotion::TargetMotion()
{
    // Reserved once here so that later checkpoint copies of up to maxCheckpoints need no
    // allocation on the audio thread.
    checkpoints.reserve(maxCheckpoints);
}

// Recomputes the detector coefficients on every call but starts clock, simulation and filter
// states only on the first, so a repeated prepare does not interrupt running motion. An invalid
// rate keeps the previous one.
void TargetMotion::prepare(double newSampleRate) noexcept
{
    if (newSampleRate > 0.0 && std::isfinite(newSampleRate))
        sampleRate = newSampleRate;
    // One-pole low-pass at 150 Hz: 1 - exp(-2π * 150 / rate), about 0.0194 at 48000 Hz. The three
    // below use time constants of 1 ms, 40 ms and 300 ms.
    kickDetector.c150 = 1.0 - std::exp(-300.0 * pi / sampleRate);
    kickDetector.attack = 1.0 - std::exp(-1.0 / (0.001 * sampleRate));
    kickDetector.release = 1.0 - std::exp(-1.0 / (0.04 * sampleRate));
    kickDetector.slow = 1.0 - std::exp(-1.0 / (0.3 * sampleRate));
    // 70 ms, 3360 samples at 48000 Hz. The upper limit keeps the conversion within 32 bits at
    // extreme rates.
    kickDetector.holdOffLength = static_cast<std::int32_t>(std::min(0.07 * sampleRate, 2.0e9));
    if (prepared)
        return;
    prepared = true;
    songBeat = 0.0;
    sampleCounter = 0;
    for (GlideValue& g : lastHanded)
        g.flag = false;
    resetSimulation();
    kickDetector.low1 = kickDetector.low2 = 0.0;
    kickDetector.lowFast = kickDetector.lowSlow = kickDetector.broadFast = kickDetector.broadSlow = 0.0;
    kickDetector.holdOffCounter = 0;
    kickDetector.kickEnv = {};
}

// --- Helpers --------------------------------------------------------------------------------

std::int64_t TargetMotion::stepOf(double beats) const noexcept
{
    constexpr double limit = 4.611686018427387904e18; // 2^62: far beyond any step that is run
    // The small tolerance counts a beat that rounding left just short of a step boundary as having
    // reached it. stretchEnd uses the same tolerance, so the two agree on where a step begins.
    const double s = std::floor((beats - current.originBeat) * stepsPerBeat + 1e-9);
    // Written as a negation so that NaN lands here too and returns step 0, while values far below
    // return the lower limit. Converting either directly to an integer would be undefined.
    if (!(s > -limit))
        return s < 0.0 ? -static_cast<std::int64_t>(limit) : 0;
    if (s >= limit)
        return static_cast<std::int64_t>(limit);
    return static_cast<std::int64_t>(s);
}

bool TargetMotion::anyActive(const MotionState& state) const noexcept
{
    for (const MotionTarget& t : state.targets)
        if (t.active)
            return true;
    return false;
}

bool TargetMotion::attacks(int index) const noexcept
{
    return attacksWith(index, settings.targets[at(index)].amount);
}

// A free target without a move keeps the polarity it was thrown with, which a flip may have
// turned. Otherwise the sign of dB decides, and 0 or NaN counts as an attack.
bool TargetMotion::attacksWith(int index, double dB) const noexcept
{
    const MotionTarget& t = current.targets[at(index)];
    if (t.active && t.move == 0 && polarity[at(index)] != 0)
        return polarity[at(index)] > 0;
    return !(dB < 0.0);
}

// While paused the step stays at 0, the start of the installed record, wherever the song clock
// goes.
std::int64_t TargetMotion::stepAtSample(int offset) const noexcept
{
    if (current.paused)
        return 0;
    return stepOf(offset * beatsPerSample() + songBeat);
}

// Finds the sample where the next step begins, so that one stretch needs only one step's points.
// At 1/24000 beat per sample, a step 0.01 beats ahead of the block start gives 240. The result is
// at least offset + 1, so a caller looping over stretches advances; without a boundary inside the
// block it is length.
int TargetMotion::stretchEnd(int offset, std::int64_t step, int length) const noexcept
{
    const double b = beatsPerSample();
    if (!(b > 0.0) || current.paused)
        return length;
    const double next = std::ceil(((static_cast<double>(step + 1) / stepsPerBeat + current.originBeat) - songBeat) / b - 1e-9);
    // Compared as a double before any conversion, so a far away boundary or NaN falls back to
    // length.
    if (!(next < length))
        return length;
    return std::max(offset + 1, next > offset ? static_cast<int>(next) : offset);
}

void TargetMotion::advanceClock(int samples) noexcept
{
    songBeat += samples * beatsPerSample();
    sampleCounter += samples;
}

// The values are independent relaxed atomics. update compares them with the record in every block
// and does not clear fresh, so the controls stay in force for moves started later.
void TargetMotion::setLiveMove(int index, double depth, double rateHz, double noteBeats, bool sync) noexcept
{
    if (index < 0 || index >= MotionState::targetCount)
        return;
    LiveMove& m = liveMoves[at(index)];
    m.depth.store(depth, std::memory_order_relaxed);
    m.rateHz.store(rateHz, std::memory_order_relaxed);
    m.noteBeats.store(noteBeats, std::memory_order_relaxed);
    m.sync.store(sync, std::memory_order_relaxed);
    m.fresh.store(true, std::memory_order_relaxed);
}

// --- Capture, install, rebase ---------------------------------------------------------------

MotionState TargetMotion::captureState() const noexcept
{
    // The copy is moved to the present beat: positions, velocities, phases, knock-outs and what
    // remains of the entry glides. current stays untouched, because the glide calculation below
    // still needs the old record.
    MotionState c = current;
    const double now = current.paused ? current.originBeat : songBeat;
    const double simTime = static_cast<double>(sim.step) / stepsPerBeat;
    for (int i = 0; i < MotionState::targetCount; ++i)
    {
        MotionTarget& t = c.targets[at(i)];
        // A simulation gone wrong is never folded into the record, so that a reset clears it.
        const bool simFinite = finitePoint(sim.x[at(i)], sim.y[at(i)]) && finitePoint(sim.vx[at(i)], sim.vy[at(i)]);
        // Before the origin is reached and no step has run, the record's own start values still
        // hold and are kept.
        if (t.active && simFinite && (sim.step >= 1 || songBeat >= current.originBeat))
        {
            t.x = sim.x[at(i)];
            t.y = sim.y[at(i)];
            t.vx = sim.vx[at(i)];
            t.vy = sim.vy[at(i)];
        }
        // A depth of 0 or more marks a move with its own controls; negative means the legacy
        // settings. Only free-running moves carry a phase, since synced and legacy ones derive
        // theirs from the beat distance to syncAnchorBeat.
        if (t.depth >= 0.0 && !t.sync)
            t.phase = movePhase(current, current.targets[at(i)], now);
        // Knock-outs that so far exist only in the simulation go into the mask, or the restart
        // would forget them.
        if (knockedOutBy(i, simTime))
            c.knockedOutMask |= 1u << i;
    }
    // A paused record keeps its origin, because its position does not depend on the clock.
    if (!current.paused)
        c.originBeat = songBeat;
    c.tempoBpm = hostTempo;
    // A state captured while the host is not playing under song lock has an origin on the free
    // clock, so it must be moved to the host position once playback starts.
    c.reanchorPending = !songLockPlaying;

    // The entry glide goes on from where it stands: its offset is measured against the captured
    // record's own path at its new origin.
    const double elapsed = current.paused ? 0.0 : static_cast<double>(std::max<std::int64_t>(sim.step, 0)) / stepsPerBeat;
    for (int i = 0; i < MotionState::targetCount; ++i)
    {
        MotionTarget& t = c.targets[at(i)];
        if (!(t.entryBeats > 0.0))
            continue;
        const double length = t.entryBeats;
        // A glide that has run its length, or has faded out, is removed completely.
        const double f = cosineFade(elapsed, length);
        if (length <= elapsed || f <= 0.0)
        {
            t.entryX = t.entryY = t.entryBeats = 0.0;
            continue;
        }
        // The new entry offset is the difference between the old path with its glide and the new
        // path without one, so nothing jumps. Offsets of 0.3 and 0.1 octaves leave an entry of
        // 0.2; a 2-beat glide after 0.5 beats has 1.5 left.
        const MotionOffset blended = positionAt(current, i, now);
        const MotionOffset plain = moveOffset(c, t, i, c.originBeat);
        t.entryX = blended.dx - plain.dx;
        t.entryY = blended.dy - plain.dy;
        t.entryBeats = length - elapsed;
    }
    return c;
}

// The record is replaced before the simulation restarts. The collide switch takes effect here too,
// so it does not change in the middle of a running simulation.
void TargetMotion::installState(const MotionState& state) noexcept
{
    current = state;
    collideInEffect = collide;
    resetSimulation();
    updateKickFlag();
}

// Also marks the record as changed, which makes update publish it at the end of the block.
void TargetMotion::updateKickFlag() noexcept
{
    stateChanged = true;
    anyKick = false;
    for (const MotionTarget& t : current.targets)
        if (t.active && t.move == kickMove)
            anyKick = true;
}

// Records where each target stands now, for rebaseMove to start its glides from. It must run
// before a new record is installed, while simulation and engine points still belong to the old
// one.
void TargetMotion::updateLockedPositions() noexcept
{
    const std::int64_t n = current.paused ? 0 : stepOf(songBeat);
    // The engine's last points are used if they belong to this step or the one before, since a
    // block starting on a new step still has those of n - 1. The lowest integer marks that no
    // engine step has run.
    const bool fromPoints = lastEngineStep != std::numeric_limits<std::int64_t>::lowest()
                            && (lastEngineStep == n || lastEngineStep == n - 1);
    for (int i = 0; i < MotionState::targetCount; ++i)
    {
        const MotionTarget& t = current.targets[at(i)];
        const ravelstrike::TargetSettings& ts = settings.targets[at(i)];
        if (!t.active)
        {
            presentX[at(i)] = MotionField::clampX(focusOctaves(ts.focus));
            presentY[at(i)] = presentBaseY[at(i)] = MotionField::clampY(std::fabs(static_cast<double>(ts.amount)));
            continue;
        }
        if (fromPoints)
        {
            presentX[at(i)] = points[at(i)].x;
            presentY[at(i)] = points[at(i)].y;
            presentBaseY[at(i)] = points[at(i)].baseY;
            continue;
        }
        double x = sim.curX[at(i)];
        double y = sim.curY[at(i)];
        // Before the origin the path is evaluated directly from the record at the present step
        // instead of taken from the simulation.
        if (n < 0)
        {
            const MotionOffset o = positionAt(current, i, current.originBeat + static_cast<double>(n) / stepsPerBeat);
            x = MotionField::clampX(t.x + o.dx);
            y = MotionField::clampY(t.y + o.dy);
        }
        presentX[at(i)] = x;
        presentBaseY[at(i)] = y;
        // The kick lift is included only in presentY; presentBaseY keeps the path height without
        // it.
        presentY[at(i)] = t.move == kickMove ? MotionField::clampY(y + moveDepthAmount(t) * kickDetector.kickEnv[at(i)]) : y;
    }
}

// Sets the entry glide so that the changed move begins at the target's present position. With the
// target at 10.0 octaves, its home at 9.8 and the new move's offset at 0.1, entryX is 0.1. It
// relies on the present positions that the capture in update has filled.
void TargetMotion::rebaseMove(MotionState& work, int index, const MotionTarget& old) noexcept
{
    MotionTarget& t = work.targets[at(index)];
    const MotionOffset m = moveOffset(work, t, index, work.originBeat);
    const double newAmount = moveDepthAmount(t);
    // From kick move to kick move the envelope is rescaled so that amount times envelope stays
    // equal: a 6 dB amount at 0.5 gives 3 dB, and so does 12 dB at 0.25. The test for a positive
    // amount avoids a division by zero.
    if (old.move == kickMove && t.move == kickMove && newAmount > 0.0)
    {
        // The rise stays as high as it is; the path is measured without it.
        kickDetector.kickEnv[at(index)] *= moveDepthAmount(old) / newAmount;
        t.entryX = presentX[at(index)] - (m.dx + t.x);
        t.entryY = presentBaseY[at(index)] - (m.dy + t.y);
    }
    else
    {
        t.entryX = presentX[at(index)] - m.dx - t.x;
        t.entryY = presentY[at(index)] - m.dy - t.y;
        // The old lift is already contained in presentY and so in entryY; a remaining envelope
        // would count it twice.
        kickDetector.kickEnv[at(index)] = 0.0;
    }
    // A negligible offset needs no glide, so all three fields are cleared.
    if (std::fabs(t.entryX) < 1e-12 && std::fabs(t.entryY) < 1e-12)
    {
        t.entryX = t.entryY = t.entryBeats = 0.0;
        return;
    }
    // The glide lasts at least 0.2 s and longer for larger distances: 2 octaves or 20 dB take
    // about 0.39 s, which is 0.79 beats at 120 BPM.
    t.entryBeats = (work.tempoBpm / 60.0)
                   * std::max({ 0.2, std::fabs(t.entryX) * pi / 16.0, std::fabs(t.entryY) * pi / 160.0 });
}

// Edits the working record, but polarity, kickEnv and the present positions are changed directly
// in the engine. The caller must have captured first, and a command for a target out of range is
// ignored.
void TargetMotion::applyCommand(MotionState& work, const MotionCommand& command) noexcept
{
    if (command.kind == MotionCommand::clearAll)
    {
        for (MotionTarget& t : work.targets)
            t = MotionTarget {};
        work.knockedOutMask = 0;
        return;
    }
    const int i = command.target;
    if (i < 0 || i >= MotionState::targetCount)
        return;
    MotionTarget& t = work.targets[at(i)];
    const double dB = settings.targets[at(i)].amount;
    switch (command.kind)
    {
        case MotionCommand::throwTarget:
        {
            // A throw from nowhere is a caller's fault: it must not reach the sound.
            if (!finitePoint(command.x, command.y))
                return;
            double vx = command.vx;
            double vy = command.vy;
            saneThrowVelocity(vx, vy);
            // Starting from an empty record drops any earlier move, glide and controls of this
            // target.
            t = MotionTarget {};
            t.active = true;
            t.x = MotionField::clampX(command.x);
            t.y = MotionField::clampY(command.y);
            polarity[at(i)] = dB < 0.0 ? -1 : 1;
            // Commands carry velocities per second, the record holds them per beat: at 120 BPM, 4
            // octaves per second become 2 per beat.
            const double bps = work.tempoBpm / 60.0;
            t.vx = vx / bps;
            t.vy = vy / bps;
            // Speed is measured in field dots per second, so that octaves and dB compare on one
            // scale. Dividing both components by the excess ratio keeps the throw's direction.
            const double speed = std::hypot(t.vx * MotionField::dotsPerOctave, t.vy * MotionField::dotsPerDb) * bps;
            if (speed > speedShaping.maxDotsPerSecond)
            {
                const double r = speed / speedShaping.maxDotsPerSecond;
                t.vx /= r;
                t.vy /= r;
            }
            break;
        }
        case MotionCommand::stop:
            t = MotionTarget {};
            work.knockedOutMask &= ~(1u << i);
            break;
        case MotionCommand::setMove:
        {
            // A target that is not yet active joins at its settings position. With 0 dB it is off,
            // and without a finite position it has no place, so the command is dropped.
            if (!t.active)
            {
                const double x = MotionField::clampX(focusOctaves(settings.targets[at(i)].focus));
                const double y = MotionField::clampY(std::fabs(dB));
                if (dB == 0.0 || !finitePoint(x, y))
                    return;
                t = MotionTarget {};
                t.active = true;
                t.x = x;
                t.y = y;
                polarity[at(i)] = dB < 0.0 ? -1 : 1;
                // The present positions were filled once at capture. A stop earlier in the same
                // block may have left the old moving position there, from which rebaseMove would
                // start a wrong glide.
                presentX[at(i)] = t.x;
                presentY[at(i)] = presentBaseY[at(i)] = t.y;
            }
            // Taken before the edits, because rebaseMove compares the old move and depth with the
            // new ones.
            const MotionTarget old = t;
            t.move = std::clamp(command.move, 0, 4);
            t.legacyRate = std::clamp(command.legacyRate, 0, 7);
            t.legacyDepth = std::clamp(command.legacyDepth, 0, 2);
            // A knocked-out target takes the new move but gets no entry glide.
            if ((work.knockedOutMask >> i) & 1u)
                return;
            rebaseMove(work, i, old);
            break;
        }
        case MotionCommand::reHome:
            // Only a target at rest moves to a new home; one in flight keeps its path. No glide is
            // added, so the change is immediate.
            if (t.active && t.vx == 0.0 && t.vy == 0.0 && finitePoint(command.x, command.y))
            {
                t.x = MotionField::clampX(command.x);
                t.y = MotionField::clampY(command.y);
                polarity[at(i)] = command.sign < 0 ? -1 : 1;
            }
            break;
        default:
            break;
    }
}

// --- The per-block update -------------------------------------------------------------------

void TargetMotion::update(const HostTransport& transport, const ravelstrike::EngineSettings& blockSettings,
                          int frictionChoice) noexcept
{
    // 1. This block's inputs.
    settings = blockSettings;
    // A budget of 0 or less means no practical limit on steps in this block.
    budgetLeft = stepBudget > 0 ? stepBudget : unlimitedBudgetSteps;
    friction = std::clamp(frictionChoice, 0, 2);
    // A missing, extreme or NaN tempo leaves the last usable one in force, which also keeps the
    // divisions by tempo valid.
    if (transport.tempoBpm > 1.0 && transport.tempoBpm < 2000.0)
        hostTempo = transport.tempoBpm;
    const bool playing = transport.playing && transport.songPositionValid && std::isfinite(transport.songPositionBeats);

    // 2. Hand-over of a loaded state: tried, never waited for.
    if (pendingPresent.load(std::memory_order_acquire))
    {
        // If the message thread holds the mutex, pendingPresent stays set and the next block tries
        // again. The state is copied under the lock and installed after its release, so the lock
        // is held only briefly.
        std::unique_lock<std::mutex> lock(handOverMutex, std::try_to_lock);
        if (lock.owns_lock())
        {
            const MotionState loaded = pending;
            pendingUnread = false;
            pendingPresent.store(false, std::memory_order_relaxed);
            lock.unlock();
            installState(loaded);
            // The sign is not taken from the loaded record but from the settings; inactive targets
            // get 0. This reads current, so it follows the install.
            for (int i = 0; i < MotionState::targetCount; ++i)
                polarity[at(i)] = current.targets[at(i)].active ? (settings.targets[at(i)].amount < 0.0f ? -1 : 1) : 0;
        }
    }

    // 3. The motion clock.
    if (playing && songLock)
    {
        songBeat = transport.songPositionBeats;
        // Moves a record captured off playback to the host position. A paused one shifts its sync
        // anchor equally and keeps its phase: origin 8, anchor 4 and host beat 32 give anchor 28.
        // A running one keeps its anchor and falls in with the host's beats.
        if (current.reanchorPending && anyActive(current))
        {
            if (current.paused)
                current.syncAnchorBeat += transport.songPositionBeats - current.originBeat;
            current.originBeat = songBeat;
            current.reanchorPending = false;
            resetSimulation();
            updateKickFlag();
        }
    }
    else if (!songLock)
    {
        // If the free clock lies before the origin, the motion would have to wait for it. The
        // origin is pulled back to the clock, and the anchor moves equally so that synced moves
        // keep their phase.
        if ((anyActive(current) || current.paused || current.knockedOutMask != 0) && songBeat < current.originBeat)
        {
            current.syncAnchorBeat += songBeat - current.originBeat;
            current.originBeat = songBeat;
            resetSimulation();
            updateKickFlag();
        }
    }
    songLockPlaying = playing && songLock;

    // 4. Catch up with the clock.
    advanceTo(current.paused ? 0 : stepOf(songBeat), false);
    heldThisBlock = heldMask;

    // 5. Changes go to a working copy, which is a capture once anything changes.
    MotionState work = current;
    bool changed = false;
    // Only the first call captures; later ones keep the edits made so far. It comes after the
    // catch-up above so that the simulation stands at the present step, and a block without
    // changes never restarts it.
    auto capture = [&]() noexcept {
        if (changed)
            return;
        work = captureState();
        updateLockedPositions();
        changed = true;
    };

    // 6. Home changes of targets at rest.
    for (int i = 0; i < MotionState::targetCount; ++i)
    {
        HomeRecord::Home home;
        if (!homes[at(i)].load(home) || home.count == homeSeen[at(i)])
            continue;
        // Marked as seen even if the target is moving, so a home set in flight is dropped rather
        // than applied when it comes to rest.
        homeSeen[at(i)] = home.count;
        if (!current.targets[at(i)].active || sim.vx[at(i)] != 0.0 || sim.vy[at(i)] != 0.0)
            continue;
        capture();
        MotionCommand c;
        c.kind = MotionCommand::reHome;
        c.target = i;
        c.x = home.x;
        c.y = home.y;
        c.sign = home.sign;
        applyCommand(work, c);
    }

    // 7. Commands, in push order; a flip only turns the polarity.
    for (MotionCommand c; commands.pop(c);)
    {
        // Polarity lies outside the record, so a flip alone needs no capture and does not restart
        // the simulation. It reads work and therefore sees earlier commands of the same block.
        if (c.kind == MotionCommand::flip)
        {
            if (c.target >= 0 && c.target < MotionState::targetCount)
            {
                const MotionTarget& t = work.targets[at(c.target)];
                if (t.active && t.move == 0 && polarity[at(c.target)] != 0)
                    polarity[at(c.target)] = -polarity[at(c.target)];
            }
            continue;
        }
        capture();
        applyCommand(work, c);
    }

    // 8. Live move controls.
    for (int i = 0; i < MotionState::targetCount; ++i)
    {
        const LiveMove& live = liveMoves[at(i)];
        if (!live.fresh.load(std::memory_order_relaxed))
            continue;
        const double depth = live.depth.load(std::memory_order_relaxed);
        const double rateHz = live.rateHz.load(std::memory_order_relaxed);
        const double noteBeats = live.noteBeats.load(std::memory_order_relaxed);
        const bool sync = live.sync.load(std::memory_order_relaxed);
        const MotionTarget& w = work.targets[at(i)];
        if (!w.active || w.move == 0)
            continue;
        // Exact comparison works because the record holds plain copies of these values. Without it
        // every block would capture and restart the simulation.
        if (w.depth == depth && w.rateHz == rateHz && w.noteBeats == noteBeats && w.sync == sync)
            continue;
        capture();
        MotionTarget& t = work.targets[at(i)];
        const MotionTarget old = t;
        double phase = old.phase;
        // A free-running move goes on from its captured phase. For a synced or legacy one the
        // phase is worked out in cycles from the anchor: origin 10, anchor 4 and a period of 4
        // beats give 1.5, so switching to a free rate does not jump.
        if (!(old.depth >= 0.0 && !old.sync))
        {
            const double period = old.depth >= 0.0 ? old.noteBeats : legacyMovePeriodBeats(old.legacyRate, work.tempoBpm);
            phase = (work.originBeat - work.syncAnchorBeat) / period;
        }
        t.depth = depth;
        t.rateHz = rateHz;
        t.noteBeats = noteBeats;
        t.sync = sync;
        t.phase = phase;
        rebaseMove(work, i, old);
    }

    // 9. Tempo, for moves that run on their own rate or note length.
    bool tempoMatters = false;
    for (const MotionTarget& t : work.targets)
        if (t.active && t.move != 0 && t.depth >= 0.0)
            tempoMatters = true;
    // captureState takes over hostTempo, so one tempo change leads to one capture and the next
    // block finds both equal.
    if (tempoMatters && current.tempoBpm != hostTempo)
        capture();

    // 10. Friction.
    if (!changed && anyActive(work) && friction != current.friction)
        capture();

    // 11. Collide.
    const double simTime = static_cast<double>(sim.step) / stepsPerBeat;
    bool anyKnockedOut = false;
    for (int i = 0; i < MotionState::targetCount; ++i)
        anyKnockedOut = anyKnockedOut || knockedOutBy(i, simTime);
    // With nothing moving, paused or knocked out, the switch is taken over directly. Otherwise it
    // needs a capture, because installState makes it effective on a fresh simulation.
    if (collide != collideInEffect)
    {
        if (!anyActive(work) && !current.paused && current.knockedOutMask == 0 && !anyKnockedOut)
            collideInEffect = collide;
        else
            capture();
    }

    // 12. Pause.
    if (motionPause != current.paused)
    {
        capture();
        // On resuming, the anchor moves by the time spent paused so that synced moves continue in
        // phase: paused at beat 12 and resumed at 20 adds 8. This needs the old origin, so it
        // comes before the origin is overwritten.
        if (work.paused && !motionPause)
            work.syncAnchorBeat += songBeat - work.originBeat;
        work.paused = motionPause;
        work.originBeat = songBeat;
    }

    // 13. Install.
    if (changed)
    {
        // The capture copied the old friction; without this line the friction check would capture
        // again in every block.
        work.friction = friction;
        installState(work);
    }

    // 14. Targets removed from the field leave their knock-out behind.
    std::uint32_t removed = 0;
    std::uint32_t knocked = current.knockedOutMask;
    // Computed again, because the install above may have restarted the simulation at another step.
    const double nowTime = static_cast<double>(sim.step) / stepsPerBeat;
    for (int i = 0; i < MotionState::targetCount; ++i)
    {
        if (settings.targets[at(i)].amount == 0.0f)
            removed |= 1u << i;
        if (knockedOutBy(i, nowTime))
            knocked |= 1u << i;
    }
    // Acts only if a removed target is also knocked out. The capture keeps the remaining targets
    // in motion, while every removed target loses its record and its knock-out bit.
    if ((removed & knocked) != 0)
    {
        MotionState w = captureState();
        w.knockedOutMask &= ~removed;
        for (int i = 0; i < MotionState::targetCount; ++i)
            if ((removed >> i) & 1u)
                w.targets[at(i)] = MotionTarget {};
        w.friction = friction;
        installState(w);
    }

    // 15, 16. Publication.
    outputs.paused.store(current.paused, std::memory_order_relaxed);
    if (stateChanged)
    {
        // If the lock is taken, stateChanged stays set and a later block publishes.
        std::unique_lock<std::mutex> lock(handOverMutex, std::try_to_lock);
        if (lock.owns_lock())
        {
            published = current;
            stateChanged = false;
        }
    }
}

// --- Hand-over with the message thread ------------------------------------------------------

void TargetMotion::loadStateText(std::string_view text)
{
    // Parsing happens outside the lock, so the audio thread is kept from it only for the short
    // copy. Text that cannot be parsed loads as an empty state, and a second load before the next
    // block replaces the first.
    MotionState parsed;
    if (!MotionState::parse(text, parsed))
        parsed = MotionState {};
    const std::lock_guard<std::mutex> lock(handOverMutex);
    pending = parsed;
    pendingUnread = true;
    pendingPresent.store(true, std::memory_order_release);
}

MotionState TargetMotion::stateToSave() const
{
    const std::lock_guard<std::mutex> lock(handOverMutex);
    // Until the audio thread has picked up a loaded state, that state is returned, so saving right
    // after loading does not give back the older one.
    return pendingUnread ? pending : published;
}

// --- The whole-engine copy ------------------------------------------------------------------

void TargetMotion::copyTo(EngineCopy& out) const noexcept
{
    // Copies only the TargetMotionCore part; the atomics and the checkpoint vector cannot go with
    // it and follow separately.
    out.core = *this;
    for (int i = 0; i < MotionState::targetCount; ++i)
    {
        const LiveMove& m = liveMoves[at(i)];
        out.liveMoves[at(i)] = { m.depth.load(std::memory_order_relaxed), m.rateHz.load(std::memory_order_relaxed),
                                 m.noteBeats.load(std::memory_order_relaxed), m.sync.load(std::memory_order_relaxed),
                                 m.fresh.load(std::memory_order_relaxed) };
    }
    // Within the reserved capacity: no allocation.
    out.checkpoints.assign(checkpoints.begin(), checkpoints.end());
    out.valid = true;
}

void TargetMotion::copyFrom(const EngineCopy& saved) noexcept
{
    // A copy that is invalid or has more checkpoints than reserved is refused before anything
    // changes, which also keeps the assign below within capacity.
    if (!saved.valid || saved.checkpoints.size() > static_cast<std::size_t>(maxCheckpoints))
        return;
    static_cast<TargetMotionCore&>(*this) = saved.core;
    for (int i = 0; i < MotionState::targetCount; ++i)
    {
        const EngineCopy::Move& m = saved.liveMoves[at(i)];
        liveMoves[at(i)].depth.store(m.depth, std::memory_order_relaxed);
        liveMoves[at(i)].rateHz.store(m.rateHz, std::memory_order_relaxed);
        liveMoves[at(i)].noteBeats.store(m.noteBeats, std::memory_order_relaxed);
        liveMoves[at(i)].sync.store(m.sync, std::memory_order_relaxed);
        liveMoves[at(i)].fresh.store(m.fresh, std::memory_order_relaxed);
    }
    checkpoints.assign(saved.checkpoints.begin(), saved.checkpoints.end());
    checkpointCount = static_cast<std::int32_t>(checkpoints.size());

    // Everything from here uses the restored core. The outputs are not part of the copy, so they
    // are published anew to match it.
    const double simTime = static_cast<double>(sim.step) / stepsPerBeat;
    bool moving = false;
    for (int i = 0; i < MotionState::targetCount; ++i)
    {
        // A target counts as engaged if it is active or knocked out, in the record or in the
        // simulation. One with an amount of 0 is off and does not count.
        const bool engaged = current.targets[at(i)].active || ((current.knockedOutMask >> i) & 1u) || knockedOutBy(i, simTime);
        if (engaged && settings.targets[at(i)].amount != 0.0f)
            moving = true;
    }
    if (moving)
        publishMoving();
    else
        publishIdle(settings);
    publishTiming();
    outputs.paused.store(current.paused, std::memory_order_relaxed);
}

// --- Publishing -----------------------------------------------------------------------------

void TargetMotion::publishIdle(const ravelstrike::EngineSettings& blockSettings) noexcept
{
    // Publishes the plain settings, since no target is engaged: flags and knock-outs are cleared,
    // and the base positions come from focus and amount.
    for (int i = 0; i < MotionState::targetCount; ++i)
    {
        const ravelstrike::TargetSettings& ts = blockSettings.targets[at(i)];
        const MotionTarget& t = current.targets[at(i)];
        outputs.focusHz[at(i)].store(ts.focus, std::memory_order_relaxed);
        outputs.gainDb[at(i)].store(ts.amount, std::memory_order_relaxed);
        outputs.flags[at(i)].store(0, std::memory_order_relaxed);
        outputs.baseX[at(i)].store(MotionField::clampX(focusOctaves(ts.focus)), std::memory_order_relaxed);
        outputs.baseY[at(i)].store(MotionField::clampY(std::fabs(static_cast<double>(ts.amount))), std::memory_order_relaxed);
        outputs.move[at(i)].store(t.active ? t.move : 0, std::memory_order_relaxed);
        outputs.legacyRate[at(i)].store(t.legacyRate, std::memory_order_relaxed);
        outputs.legacyDepth[at(i)].store(t.legacyDepth, std::memory_order_relaxed);
    }
    outputs.knockedOut.store(0, std::memory_order_relaxed);
}

void TargetMotion::publishMoving() noexcept
{
    const double simTime = static_cast<double>(sim.step) / stepsPerBeat;
    std::uint32_t knocked = 0;
    for (int i = 0; i < MotionState::targetCount; ++i)
    {
        const ravelstrike::TargetSettings& ts = settings.targets[at(i)];
        const MotionTarget& t = current.targets[at(i)];
        const bool owned = t.active && ts.amount != 0.0f;
        const bool flying = sim.vx[at(i)] != 0.0 || sim.vy[at(i)] != 0.0;
        // Bit 1 means the motion owns the target, 2 that it is moving and 4 that it is flying
        // freely. A thrown target in flight gives 7, a resting one with a move 3, and one at rest
        // without a move 1.
        const std::uint32_t f = (owned ? 1u : 0u) + (owned && (flying || t.move != 0) ? 2u : 0u) + (owned && flying ? 4u : 0u);
        outputs.flags[at(i)].store(f, std::memory_order_relaxed);
        outputs.focusHz[at(i)].store(points[at(i)].focusHz, std::memory_order_relaxed);
        outputs.gainDb[at(i)].store(points[at(i)].displayDb, std::memory_order_relaxed);
        // The base is the simulated position without the offset of a move; inactive targets show
        // their settings instead.
        const double baseX = t.active ? sim.x[at(i)] : MotionField::clampX(focusOctaves(ts.focus));
        const double baseY = t.active ? sim.y[at(i)] : MotionField::clampY(std::fabs(static_cast<double>(ts.amount)));
        if (finitePoint(baseX, baseY)) // else the field keeps drawing the last finite base
        {
            outputs.baseX[at(i)].store(baseX, std::memory_order_relaxed);
            outputs.baseY[at(i)].store(baseY, std::memory_order_relaxed);
        }
        outputs.move[at(i)].store(t.active ? t.move : 0, std::memory_order_relaxed);
        outputs.legacyRate[at(i)].store(t.legacyRate, std::memory_order_relaxed);
        outputs.legacyDepth[at(i)].store(t.legacyDepth, std::memory_order_relaxed);
        if (knockedOutBy(i, simTime))
            knocked |= 1u << i;
    }
    outputs.knockedOut.store(knocked, std::memory_order_relaxed);
}

// The lock flag is the one update last worked out, while songBeat also advances with advanceClock,
// so the beat is where the clock stands at this call.
void TargetMotion::publishTiming() noexcept
{
    outputs.songBeat.store(songBeat, std::memory_order_relaxed);
    outputs.songLockPlaying.store(songLockPlaying, std::memory_order_relaxed);
}
