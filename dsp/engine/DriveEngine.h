// The whole signal path of the effect: two drive chains with their lane banks, the dry paths of
// mix and stereo modes, auto level, the cabinet, the output limiter and the click-free switch between chains.
#pragma once

#include "engine/DriveChain.h"
#include "engine/EngineConfig.h"
#include "engine/EngineSettings.h"
#include "engine/LaneBank.h"
#include "engine/PeakLimiter.h"
#include "engine/ScopeFeed.h"
#include "stages/CabFilter.h"
#include "stages/Stage.h"

#include <array>
#include <cstdint>
#include <vector>

namespace ravelstrike {

using kerv::vesk::StereoBiquad;

/// A first-order allpass coefficient and the break frequency it was made for.
struct AllpassCoefficient
{
    double a = 0.0;           ///< coefficient
    double frequency = -1.0;  ///< Hz; −1 while unset
};

/// Sets a for the break frequency f Hz at rate Hz when f differs from the stored frequency.
void allpassCoefficient(AllpassCoefficient& c, double f, double rate) noexcept;

/// One direct-form-I sample of channel 0 or 1 (not masked) of a biquad; y1 is stored as 0 below
/// 1e-30, the returned y is not flushed.
double processUnmasked(StereoBiquad& biquad, int channel, double x) noexcept;

/// The auto-level gain and its soft clip at a constant gain: nothing when gain is 1, else every
/// sample of both channels becomes softClip(gain·x), bounded below 5.
void softClipOutput(float* left, float* right, int n, float gain) noexcept;

/// The engine. Held by value by its owner; `prepare` on the preparing thread while no block is
/// processed, everything else on the audio thread, where nothing allocates or locks. The fields
/// are public so that the block loops (and tests) can read the switch state; only the engine and
/// the block loops write them.
struct DriveEngine
{
    static constexpr int kGrid = 16;       ///< samples of the engine's processing grid
    static constexpr int kLatency = 18;    ///< samples every output is late, at every rate
    static constexpr int kGapLength = 50;  ///< silent samples between the two fades of a switch

    std::array<DriveChain, 2> chains;      ///< the two processing chains
    std::array<LaneBank, 2> laneBanks;     ///< the lanes of chain 0 and chain 1 (destroyed first)
    CabFilter cab;                         ///< cabinet of the amp types
    std::int32_t activeChain = 0;          ///< 0 or 1: the chain that is heard
    std::int32_t gridPosition = 0;         ///< 0..15: grid position of the next sample; the block loops advance it
    bool warming = false;                  ///< the idle chain runs with `pending`
    EngineConfig pending {};               ///< configuration the idle chain warms up with
    std::int32_t warmSamples = 0;          ///< samples the idle chain has run since its warm-up began
    double sampleRate = 48000.0;           ///< Hz, of the last prepare
    std::vector<float> scratchL, scratchR; ///< the idle chain's copy of a call's samples
    std::int32_t fadeState = 0;            ///< 0 idle, 1 fading out, 2 silent, 3 gap, 4 fading in
    std::int32_t baseFadeLength = 132;     ///< samples of the 10 ms fade
    std::int32_t fadeLength = 132;         ///< samples of the running fade (3× when a target's own type changes)
    std::int32_t gapLength = kGapLength;   ///< samples
    std::int32_t fadeCounter = 0;          ///< position in the running fade
    std::int32_t gapCounter = 0;           ///< gap samples still to come
    EngineConfig current {};               ///< configuration of the active chain
    std::vector<float> dryL, dryR;         ///< the input as received, one value per sample
    std::int32_t ringIndex = 0;            ///< ring position of the next call's first sample
    std::int32_t ringMask = 63;            ///< ring size − 1 (a power of two)
    double mixSmoothed = 1.0;              ///< glided mix 0..1
    StereoBiquad allpass2 {};              ///< second-order allpass of the dry path
    std::vector<float> allpass2L, allpass2R; ///< the dry signal through allpass2
    double allpass2Blend = 0.0;            ///< glided 0..1: share of allpass2L/R in the dry signal
    AllpassCoefficient allpass1 {};        ///< first-order dry allpass coefficient and break frequency
    struct AllpassState { double x1 = 0.0, y1 = 0.0; };
    std::array<AllpassState, 2> allpass1State {}; ///< per channel
    std::vector<float> allpass1L, allpass1R; ///< the dry signal through the first-order allpass
    double allpass1Blend = 0.0;            ///< glided 0..1, as allpass2Blend
    double outputGain = 1.0;               ///< glided linear output gain
    std::vector<double> trimRing;          ///< the input trim gain applied to each sample
    double trimGain = 1.0;                 ///< glided linear input trim (negative drive), 1/31.6..1
    double dryBlend = 0.0;                 ///< glided 0..1 dry blend of types 6..8 at negative drive
    std::int32_t trimUndoCountdown = 0;    ///< samples for which the trim still has to be undone
    double autoLevelDb = 0.0;              ///< glided auto-level gain in dB
    float autoLevelGain = 1.0f;            ///< 10^(autoLevelDb/20)
    PeakLimiter limiter;                   ///< output limiter

    /// Both chains and banks empty, rings empty, the default configuration; usable after prepare.
    DriveEngine();
    DriveEngine(const DriveEngine&) = delete;
    DriveEngine& operator=(const DriveEngine&) = delete;

    /// Preparing thread, never while a block is processed: builds the lanes (once), prepares both
    /// chains at rate Hz (> 0), sizes the rings for calls of up to max(16, maxBlock) samples, configures
    /// both chains from the settings and sets every glide to them. Drops any switch in progress.
    void prepare(double rate, int maxBlock, const EngineSettings& settings);

    /// Audio thread: n ≤ 16 − gridPosition samples in place, 18 samples late, with these samples'
    /// settings; feed (or null) receives the scope data. gridStart = (gridPosition = 0); the caller
    /// advances gridPosition by n afterwards. n ≤ 0 processes nothing.
    void process(float* left, float* right, int n, const EngineSettings& settings, ScopeFeed* feed,
                 bool gridStart) noexcept;
    /// Audio thread: applies the limit switch, then runs n ≥ 0 samples in calls that end on the grid and
    /// advances gridPosition.
    void processInGridPieces(float* left, float* right, int n, const EngineSettings& settings,
                             ScopeFeed* feed) noexcept;
    /// Audio thread, before a call of process: takes the settings' limit switch at once (no fade), resetting
    /// the limiter when it changes.
    void applyLimitSwitch(bool limit) noexcept;

    /// Configures chain 0 or 1, or both for −1. Audio thread at switches; allocates nothing.
    void applyConfig(const EngineConfig& config, int chainIndex) noexcept;
    /// Hands the per-call settings to both chains (the idle one with `pending` while warming)
    /// and the cabinet's target amount. Never reconfigures or resets.
    void applyTargetSettings(const EngineSettings& settings) noexcept;
    /// Sets the auto-level gain for the settings at `current`'s type, character and auto level, without a glide.
    void resetAutoLevel(const EngineSettings& settings) noexcept;
    /// Break frequency of the first-order dry allpass: the SMEAR/CHOKE lane's tone at BRUTAL,
    /// else a fixed 15 kHz once.
    void updateDryAllpass() noexcept;

    /// The idle chain's index.
    int idleChain() const noexcept { return 1 - activeChain; }
    /// True once prepare has run.
    bool isPrepared() const noexcept { return !dryL.empty(); }

private:
    // Per-call values that only change with their inputs, kept to spare the table walks.
    struct AutoLevelAim
    {
        float drive = 0.0f, cab = 0.0f;
        std::int32_t type = -1, character = -1;
        bool autoLevel = false, cabAuto = false;
        double db = 0.0;
    };
    AutoLevelAim autoLevelAim {};
    float outputAimDb = 0.0f;
    double outputAim = 1.0;
    double glideCoefficient = 0.0010411; // 20 ms per-sample glide, set with the rate

    double autoLevelTarget(const EngineSettings& settings) noexcept;
    void checkConfiguration(const EngineSettings& settings) noexcept;
    float fadeGain() noexcept;
    int callCapacity() const noexcept { return static_cast<int>(scratchL.size()); }
};

} // namespace ravelstrike
