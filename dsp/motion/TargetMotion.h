// The motion engine of the four targets: its command ring, its current state, the per-block
// update and hand-over, the step simulation, the points it hands the drive engine, and the values
// it publishes for the field. Motion is a pure function of the state and the song position.
#pragma once

#include "records/EngineSettings.h"
#include "motion/HostTransport.h"
#include "motion/MotionCommand.h"
#include "motion/MotionState.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <mutex>
#include <string_view>
#include <vector>

/// A target's offset from its base position: octaves and dB.
struct MotionOffset
{
    double dx = 0.0;
    double dy = 0.0;
};

/// Values the audio thread publishes for the field. Every field is atomic: written by the audio
/// thread only (relaxed, the counts with release after their slot), read by any thread without a
/// lock (load a count with acquire before its ring slots).
struct MotionOutputs
{
    static constexpr int ringSize = 8;

    MotionOutputs() noexcept;
    MotionOutputs(const MotionOutputs&) = delete;
    MotionOutputs& operator=(const MotionOutputs&) = delete;

    std::array<std::atomic<float>, 4> focusHz;     ///< where the field draws the target, Hz
    std::array<std::atomic<float>, 4> gainDb;      ///< signed dB the field draws; 0 while knocked out
    std::array<std::atomic<std::uint32_t>, 4> flags; ///< bit 0 owned, bit 1 moves, bit 2 flies
    std::array<std::atomic<std::int32_t>, 4> move; ///< move type; 0 when not owned
    std::array<std::atomic<std::int32_t>, 4> legacyRate;
    std::array<std::atomic<std::int32_t>, 4> legacyDepth;
    std::array<std::atomic<double>, 4> baseX;      ///< base position, octaves
    std::array<std::atomic<double>, 4> baseY;      ///< base amount, unsigned dB
    std::atomic<std::uint32_t> hitCount { 0 };     ///< collisions so far
    std::array<std::atomic<float>, ringSize> hitX; ///< collision midpoints, octaves
    std::array<std::atomic<float>, ringSize> hitY; ///< unsigned dB
    std::array<std::atomic<float>, ringSize> hitStrength; ///< collision intensity / 9 dB
    std::atomic<std::uint32_t> boomCount { 0 };    ///< explosions so far
    std::atomic<std::uint32_t> knockedOut { 0 };   ///< bit i: target i knocked out at the present step
    std::array<std::atomic<float>, ringSize> boomX;
    std::array<std::atomic<float>, ringSize> boomY;
    std::atomic<bool> paused { false };            ///< the motion is paused
    std::atomic<double> songBeat { 0.0 };          ///< the motion clock, beats
    std::atomic<bool> songLockPlaying { false };   ///< this block plays with song lock
};

/// A target's home position. The processor's home follower writes it from whichever thread
/// changed a target's parameters, several threads at once; the audio thread takes it. Neither
/// side ever waits: a write in progress is a claim that other writers leave to its holder, and a
/// home read while it is written is taken in a later block.
struct HomeRecord
{
    /// One whole write.
    struct Home
    {
        double x = 0.0;         ///< log2 of the focus Hz (floored at 1)
        double y = 0.0;         ///< |dB|
        std::int32_t sign = 1;  ///< −1 defend, +1 attack
        std::int32_t count = 0; ///< writes so far
    };

    /// Any thread, any number at once; never waits. Marks the home changed; unless another
    /// thread is writing it right now (that writer then reads again for this change), writes what
    /// `read(x, y, sign)` gives (nothing when it returns false) until no change is left. `read`
    /// takes the values from their source, so the latest change wins.
    template <class Read>
    void store(Read&& read) noexcept
    {
        changed.store(true);
        for (;;)
        {
            std::uint32_t s = sequence.load();
            if ((s & 1u) != 0u)
                return;
            if (!sequence.compare_exchange_weak(s, s + 1u))
                continue;
            bool wrote = false;
            while (changed.exchange(false))
            {
                double hx = 0.0, hy = 0.0;
                std::int32_t hs = 1;
                if (read(hx, hy, hs))
                {
                    x.store(hx, std::memory_order_relaxed);
                    y.store(hy, std::memory_order_relaxed);
                    sign.store(hs, std::memory_order_relaxed);
                    wrote = true;
                }
            }
            sequence.store(wrote ? s + 2u : s);
            if (!changed.load())
                return;
        }
    }

    /// Fixed values, for a single writer: with another writer at the same moment, one of the two
    /// writes is kept whole.
    void store(double homeX, double homeY, std::int32_t homeSign) noexcept
    {
        store([&](double& hx, double& hy, std::int32_t& hs) noexcept {
            hx = homeX;
            hy = homeY;
            hs = homeSign;
            return true;
        });
    }

    /// Audio thread, never waits: the last whole write into `out`; false (`out` untouched) while
    /// a write is in progress or when one ended during the read.
    bool load(Home& out) const noexcept
    {
        const std::uint32_t before = sequence.load(std::memory_order_acquire);
        if ((before & 1u) != 0u)
            return false;
        const Home read { x.load(std::memory_order_relaxed), y.load(std::memory_order_relaxed),
                          sign.load(std::memory_order_relaxed), static_cast<std::int32_t>(before >> 1) };
        std::atomic_thread_fence(std::memory_order_acquire);
        if (sequence.load(std::memory_order_relaxed) != before)
            return false;
        out = read;
        return true;
    }

private:
    std::atomic<double> x { 0.0 };
    std::atomic<double> y { 0.0 };
    std::atomic<std::int32_t> sign { 1 };
    std::atomic<std::uint32_t> sequence { 0 }; ///< twice the write count; odd while a writer holds it
    std::atomic<bool> changed { false };       ///< a change not yet written
};

/// A target's move controls as the processor writes them each block (audio thread).
struct LiveMove
{
    std::atomic<double> depth { -1.0 };  ///< 0..1; negative for the legacy depth and rate
    std::atomic<double> rateHz { 0.4 };  ///< free rate, Hz
    std::atomic<double> noteBeats { 4.0 }; ///< synced period, beats
    std::atomic<bool> sync { true };
    std::atomic<bool> fresh { false };   ///< the processor has written this record
};

/// The running simulation: also the element of the checkpoint list. Plain value.
struct MotionSimState
{
    std::int64_t step = 0;            ///< steps of 1/128 beat done since the origin
    std::array<double, 4> x {};       ///< base position, octaves
    std::array<double, 4> y {};       ///< base amount, unsigned dB
    std::array<double, 4> vx {};      ///< octaves per beat
    std::array<double, 4> vy {};      ///< dB per beat
    std::array<double, 4> curX {};    ///< present x (base plus move), clamped to the field
    std::array<double, 4> curY {};    ///< present y, clamped to the field
    std::array<double, 4> lastHit {}; ///< motion time of the last counted collision, beats
    std::array<double, 4> knockTime {}; ///< motion time of the knock-out; +1e300 never, −1e300 before install
    std::array<double, 4> hitIntensity {}; ///< dB of the last counted collision
};

/// What the drive engine plays for one target from one motion step on.
struct MotionEnginePoint
{
    float focusHz = 1000.0f;  ///< 2 to the power x
    float engineDb = 0.0f;    ///< signed dB with kick, flash and burst; negative defends; 0 silent
    float widthOct = 1.5f;    ///< octaves, at most 6
    float displayDb = 0.0f;   ///< signed dB the field shows; 0 while knocked out
    double x = 0.0;           ///< clamped x, octaves
    double y = 0.0;           ///< clamped y with the kick rise, dB
    double baseY = 0.0;       ///< clamped y without the kick rise (active targets)
};

/// Everything of a motion engine that a whole-engine copy carries (the demo saves and restores
/// it): plain values only. Single-threaded: the audio thread owns every field, and the processor
/// writes the per-block inputs `songLock` .. `heldMask`, `motionPause` and `collide` before the update.
struct TargetMotionCore
{
    static constexpr int maxCheckpoints = 2048;
    static constexpr std::int64_t checkpointSpacing = 512;
    static constexpr double stepsPerBeat = 128.0;
    /// Most steps one block may run when the processor sets no budget (offline rendering):
    /// the whole checkpointed span, so that a far seek catches up in one block yet never hangs.
    static constexpr std::int64_t unlimitedBudgetSteps = maxCheckpoints * checkpointSpacing;

    struct SpeedShaping
    {
        bool on = true;
        double maxDotsPerSecond = 640.0;
        double fastFriction = 0.35;   ///< friction factor at high speed
        double slowFriction = 2.0;    ///< friction factor at low speed
        double halfwaySpeed = 110.0;  ///< dots per second where the factor is half way
        double referenceIntensity = 9.0; ///< collision dB at the reference speed
        double referenceSpeed = 300.0;   ///< dots per second
        double intensityExponent = 0.6;
        double maxIntensity = 12.0;   ///< dB
    };

    struct KickDetector
    {
        double low1 = 0.0, low2 = 0.0;           ///< the two 150 Hz low-pass states
        double lowFast = 0.0, lowSlow = 0.0;     ///< envelopes of the low band
        double broadFast = 0.0, broadSlow = 0.0; ///< envelopes of the whole signal
        double c150 = 0.02, attack = 0.02, release = 0.001, slow = 0.0001;
        std::int32_t holdOffLength = 3000;       ///< samples
        std::int32_t holdOffCounter = 0;
        std::array<double, 4> kickEnv {};        ///< per target, 0..1
    };

    struct GlideValue
    {
        double x = 0.0;      ///< octaves
        double db = 0.0;     ///< signed dB
        double width = 0.0;  ///< octaves
        bool flag = false;   ///< valid (last handed) or jump (glide from)
    };

    SpeedShaping speedShaping;         ///< the simulation's speed and collision constants
    bool glideOn = true;               ///< the engine side glides target jumps
    bool songLock = true;              ///< per block: the "songlock" switch
    std::int64_t stepBudget = 0;       ///< per block: most steps per block, 0 for no budget
    std::uint32_t heldMask = 0;        ///< per block: bit i while the user holds target i
    MotionState current;               ///< the state the simulation runs
    bool stateChanged = false;         ///< `current` changed since it was last published
    MotionSimState sim;                ///< the running simulation
    std::int32_t checkpointCount = 0;  ///< checkpoints at steps 0, 512, 1024, ...
    ravelstrike::EngineSettings settings; ///< this block's parameter snapshot
    std::array<MotionEnginePoint, 4> points {}; ///< what the engine plays per target, at `lastEngineStep`
    KickDetector kickDetector;         ///< the KICK moves' transient detector and rises
    std::array<std::int32_t, 4> homeSeen {};   ///< last home count acted upon
    std::array<std::int32_t, 4> polarity {};   ///< +1 attack, −1 defend, 0 not decided
    std::uint32_t heldThisBlock = 0;   ///< `heldMask` as taken by this block's update
    double sampleRate = 48000.0;       ///< Hz, set by prepare
    double songBeat = 0.0;             ///< the motion clock, beats
    double hostTempo = 120.0;          ///< last host tempo accepted, BPM
    bool prepared = false;             ///< prepare has run once
    std::int32_t friction = 1;         ///< this block's friction 0..2
    bool songLockPlaying = false;      ///< this block plays with song lock
    bool anyKick = false;              ///< some active target runs KICK
    bool motionPause = false;          ///< per block: the "motionpause" switch
    std::int32_t collide = 1;          ///< per block: 0 off, 1 bounce, 2 explode
    std::int32_t collideInEffect = 1;  ///< the collide mode the simulation uses
    /// Where each target stands now (octaves; dB with and without the kick rise), for rebasing.
    std::array<double, 4> presentX {}, presentY {}, presentBaseY {};
    std::int64_t lastEngineStep = std::numeric_limits<std::int64_t>::lowest(); ///< step of `points`; lowest: none
    std::int64_t budgetLeft = std::numeric_limits<std::int64_t>::max(); ///< steps still allowed in this block
    bool budgetExhausted = false;      ///< the last advance stopped at the budget
    std::int64_t stepsRun = 0;         ///< simulation steps run since construction
    std::array<GlideValue, 4> lastHanded {}; ///< flag: valid
    std::array<GlideValue, 4> glideFrom {};  ///< flag: a jump is being glided
    std::int64_t sampleCounter = 0;    ///< samples processed since the first prepare
    std::int64_t jumpSample = 0;       ///< sample position of the last jump detection
};

/// The motion engine of the four targets (the processor owns one, the demo another). It holds a
/// mutex and atomics and cannot be copied; the demo saves and restores it through `EngineCopy`.
class TargetMotion : public TargetMotionCore
{
public:
    /// The saved copy of a whole engine (the demo's): what `copyFrom` puts back. Plain value; its
    /// checkpoint storage is reserved at construction so that filling it never allocates.
    struct EngineCopy
    {
        EngineCopy() { checkpoints.reserve(maxCheckpoints); }

        struct Move { double depth = -1.0, rateHz = 0.4, noteBeats = 4.0; bool sync = true, fresh = false; };

        TargetMotionCore core;
        std::array<Move, 4> liveMoves {};
        std::vector<MotionSimState> checkpoints;
        bool valid = false;
    };

    TargetMotion();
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

    // --- Commands and the per-block update (audio thread unless said) -------------------------

    /// Message thread. Queues the command for the next block; a full ring drops it silently.
    void pushCommand(const MotionCommand& command) noexcept { commands.push(command); }

    /// Host thread, never during a block. Stores the rate (a rate that is not positive and finite
    /// is ignored) and derives the kick detector; the first call also resets the clock and motion.
    void prepare(double newSampleRate) noexcept;

    /// Once per block, before any audio: hands over a loaded state, drains the commands, folds
    /// parameter changes into the state and advances the simulation to the song position.
    /// `frictionChoice` is the "friction" choice rounded (clamped to 0..2).
    void update(const HostTransport& transport, const ravelstrike::EngineSettings& blockSettings,
                int frictionChoice) noexcept;

    /// Message thread; blocks on the hand-over lock. Parses the text (the default record when it
    /// fails) and hands it to the audio thread, which installs it at a block start.
    void loadStateText(std::string_view text);

    /// Message or state thread; blocks on the hand-over lock. The state to save: a handed-over
    /// state that the audio thread has not taken yet, else the last published current state.
    MotionState stateToSave() const;

    /// Audio thread. Writes every member that `copyFrom` puts back, with the checkpoints, into
    /// `out` (whose storage was reserved) and marks it valid. Allocates nothing.
    void copyTo(EngineCopy& out) const noexcept;

    /// Audio thread. Unless `saved` is invalid, puts the saved engine back (not the outputs, the
    /// ring, the hand-over or the home records, which other threads keep current: a home written
    /// since the copy is taken afresh) and republishes. Allocates nothing.
    void copyFrom(const EngineCopy& saved) noexcept;

    /// Audio thread, before the update. Writes target `index`'s move controls (0..3; others ignored).
    void setLiveMove(int index, double depth, double rateHz, double noteBeats, bool sync) noexcept;

    /// A copy of `current` with the live motion folded in, its origin at the present clock.
    MotionState captureState() const noexcept;
    /// Makes `state` current, takes the collide mode and restarts the simulation at step 0.
    void installState(const MotionState& state) noexcept;
    /// Marks the state changed and refreshes `anyKick`.
    void updateKickFlag() noexcept;
    /// Fills presentX, presentY and presentBaseY from the simulation or the engine points.
    void updateLockedPositions() noexcept;
    /// Re-anchors target `index` of `work` onto its new move from where it stands (`old` is
    /// the record before the change).
    void rebaseMove(MotionState& work, int index, const MotionTarget& old) noexcept;
    /// Applies a command of kind 1..5 (others: nothing) to `work`. A throw or re-home to a
    /// position that is not finite does nothing; a throw velocity that is not finite counts as 0.
    void applyCommand(MotionState& work, const MotionCommand& command) noexcept;
    /// Whether target `index` attacks (else defends) by its polarity and its dB parameter.
    bool attacks(int index) const noexcept;

    // --- Simulation -------------------------------------------------------------------------

    /// Rebuilds the simulation from `current` at step 0 and drops the checkpoints.
    void resetSimulation() noexcept;
    /// Runs steps until `sim.step` reaches `step` (negative counts as 0), within `budgetLeft`;
    /// events reach `outputs` only when `publish` is set and they lie within 2 steps of the end.
    void advanceTo(std::int64_t step, bool publish) noexcept;
    /// Runs one step.
    void simulateStep(bool publish) noexcept;
    /// Whether target `index` is knocked out at the motion time (beats).
    bool knockedOutBy(int index, double motionTime) const noexcept
    {
        return sim.knockTime[static_cast<std::size_t>(index)] <= motionTime;
    }
    /// Checkpoint `i` (0 .. checkpointCount − 1).
    const MotionSimState& checkpoint(int i) const noexcept { return checkpoints[static_cast<std::size_t>(i)]; }

    // --- Engine side ------------------------------------------------------------------------

    /// Writes `points` for step `step` from the simulation and the snapshot; a target whose new
    /// point would not be finite keeps its last one.
    void computeTargetsAtStep(std::int64_t step, const ravelstrike::EngineSettings& blockSettings) noexcept;
    /// Runs the kick detector over `count` input samples (`right` may be null: mono).
    void prepareKickDecay(const float* left, const float* right, int count) noexcept;
    /// Decides per target whether its new point glides, from `samplePosition` (samples since
    /// the first prepare) on.
    void detectJumps(const ravelstrike::EngineSettings& blockSettings, std::int64_t samplePosition) noexcept;
    /// Writes the glided focus, amount and width of gliding targets into `engineCopy` at glide
    /// fraction `fraction` (0 at the jump, 1 arrived) and sets `fastGlide` of every moved
    /// target there; returns whether a target glided.
    bool glideTargets(ravelstrike::EngineSettings& engineCopy, const ravelstrike::EngineSettings& blockSettings,
                      double fraction) noexcept;

    /// Beats per sample at the host tempo.
    double beatsPerSample() const noexcept { return (hostTempo / 60.0) / sampleRate; }
    /// The step that sample `offset` of the coming block falls in (0 while paused).
    std::int64_t stepAtSample(int offset) const noexcept;
    /// End (exclusive) of the stretch of a block of `length` samples that starts at `offset` in
    /// step `step`: the first sample of the next step, at least offset + 1, at most `length`.
    int stretchEnd(int offset, std::int64_t step, int length) const noexcept;
    /// Runs the motion clock on by `samples` at the host tempo (the block loop, after a chunk).
    void advanceClock(int samples) noexcept;

    /// Publishing for the field (audio thread).
    void publishIdle(const ravelstrike::EngineSettings& blockSettings) noexcept;
    void publishMoving() noexcept;
    void publishTiming() noexcept;

    /// Values for the field; read from any thread.
    MotionOutputs outputs;
    /// Commands from the message thread; drained by the audio thread.
    MotionCommandRing commands;
    /// Home positions from the home follower (any thread).
    std::array<HomeRecord, 4> homes;
    /// Move controls from the processor (audio thread).
    std::array<LiveMove, 4> liveMoves;

private:
    /// Step of the song time `beats` after the origin, saturated far beyond any reachable step.
    std::int64_t stepOf(double beats) const noexcept;
    bool anyActive(const MotionState& state) const noexcept;
    bool attacksWith(int index, double dB) const noexcept;
    bool allAtRest() const noexcept;
    void pushEvent(bool explosion, double x, double y, double strength) noexcept;

    mutable std::mutex handOverMutex; ///< guards published, pending, pendingUnread
    MotionState published;
    MotionState pending;
    bool pendingUnread = false;
    std::atomic<bool> pendingPresent { false };
    std::vector<MotionSimState> checkpoints;
};
