// One complete processing chain of the drive engine: stages, oversamplers, target filters and their
// coefficient ring, defend and zone-lane state, EQ boost, level correction and meters, with its
// construction, preparation, reset, lane selection and the filter designs of the four targets.
#pragma once

#include "engine/BandMeter.h"
#include "engine/EngineConfig.h"
#include "engine/EngineSettings.h"
#include "engine/EqBiquad.h"
#include "engine/HalfbandOversampler.h"
#include "engine/ScopeFeed.h"
#include "stages/RsLane.h"
#include "stages/Stage.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace ravelstrike {

using kerv::ravelstrike::RsLane;
using kerv::vesk::Stage;

/// One design of the four targets' main-chain filters.
struct TargetEqSlot
{
    std::array<EqBiquad, 4> emphasis {};   ///< per target, before the shaping
    std::array<EqBiquad, 4> deemphasis {}; ///< per target, whose inverse follows the shaping
    std::array<EqBiquad, 4> inverse {};    ///< per target, inverseOf(deemphasis), the filter that runs
    std::array<EqBiquad, 4> defend {};     ///< per target, the cut that takes a defended band out
    std::uint32_t emphasisIdentity = 0;    ///< bit k: emphasis[k] is the identity, skipped
    std::uint32_t deemphasisIdentity = 0;  ///< bit k: deemphasis[k] is the identity, skipped
    std::uint32_t defendMask = 0;          ///< bit k: target k defends
    std::uint32_t brutalBellMask = 0;      ///< bit k: defend[k] is the BRUTAL bell
};

/// A target as the engine hands it over.
struct ChainTarget
{
    double focusHz = 1000.0; ///< centre in Hz
    double widthOct = 2.0;   ///< width in octaves
    double gainDb = 9.0;     ///< gain in dB, ± targetGainLimitDb
};

/// What the filters of a target are designed from, glided every 16 samples.
struct TargetGlide
{
    double glideLogFocus = 6.907755278982137; ///< natural log of the centre in Hz (ln 1000)
    double glideWidth = 2.0;                  ///< octaves
    double glideGainDb = 0.0;                 ///< dB, as effectiveTargetDb aims
};

/// The cached inputs and result of one level estimate.
struct LevelEstimateSlot
{
    double riseDb = -1.0;    ///< rise the estimate was made for; −1 when empty
    double driveDb = -1e9;   ///< glided drive at that time; −1e9 when empty
    double trimDb = 0.0;     ///< trim at that time
    double result = 0.0;     ///< the estimate in dB
    double weight = 0.0;     ///< defend weight used
    std::int32_t key = -1;   ///< stage type × 32 + 16 + character × 4 + 2; −1 when empty
    RsLane* lane = nullptr;  ///< main lane at that time
    bool special = false;    ///< the stage type was a DIODE stage type
};

/// A typed lane registration: the main lane and the four per-target lanes of a stage type.
struct TypedLaneEntry
{
    std::int32_t id = -1;                       ///< stage type
    RsLane* main = nullptr;                     ///< main lane (not owned)
    std::array<RsLane*, 4> targets {};          ///< lanes of targets 0..3 (not owned)
};

/// A voice lane registration.
struct VoiceLaneEntry
{
    std::int32_t id = -1;   ///< stage type
    RsLane* lane = nullptr; ///< the lane (not owned)
};

/// The chain's lane tables; the pointers go into the chain's LaneBank.
struct LaneRegistry
{
    static constexpr int kCapacity = 16;             ///< entries per table
    std::array<TypedLaneEntry, kCapacity> typed {};  ///< typed lanes, in registration order
    std::int32_t typedCount = 0;
    std::array<VoiceLaneEntry, kCapacity> voice {};  ///< voice lanes, in registration order
    std::int32_t voiceCount = 0;
};

/// A processing chain. Owned by value by the engine; constructed at 48 kHz without stages or
/// lanes and unusable until `buildLaneBank` and `prepare` have run. `prepare` runs on the
/// preparing thread only; everything else runs on the thread that processes the chain and
/// allocates nothing.
struct DriveChain
{
    static constexpr int kRing = 32;         ///< length of every sample ring
    static constexpr int kSlots = 8;         ///< coefficient ring length
    static constexpr int kLibraryStages = 75; ///< stage types 0..74
    static constexpr int kStageTypes = 96;   ///< stage types 0..95
    using RingPair = std::array<std::array<double, kRing>, 2>;
    using StatePair = std::array<std::array<BiquadState, 4>, 2>;
    using PairStates = std::array<BiquadStatePair, 4>; ///< per target, both channels side by side

    ScopeFeed* scope = nullptr;              ///< engine: the meters' destination (active chain only)
    std::array<double, 4> bandLevelAvgDb { -120.0, -120.0, -120.0, -120.0 }; ///< meters' 150 ms average
    std::array<double, 4> bandExcessDb {};   ///< meters' peak-held excess
    double sampleRate = 48000.0;             ///< rate of the last prepare
    std::vector<std::unique_ptr<Stage>> stages; ///< index = stage type once prepared (96 entries)
    std::uint32_t libraryStageCount = 0;     ///< 75 once the library stages exist
    bool prepared = false;                   ///< set by the first prepare
    StereoHalfbandOversampler mainOversampler {}; ///< both channels, around the shaping
    RingPair delayRing {};                   ///< 18-sample delay of the shaping input, oversampling off
    std::uint32_t ringIndex = 0;             ///< shared write position of the 32-slot rings
    std::int32_t stageType = 0;              ///< engine: stage type 0..95 of the chain's type
    bool oversamplingOff = false;            ///< engine
    std::array<ChainTarget, 4> targets {};   ///< engine, every piece
    std::array<TargetGlide, 4> glided {};    ///< glided targets the filters are designed from
    std::array<TargetEqSlot, kSlots> eqSlots {}; ///< the last eight designs, one per 16 samples
    PairStates emphasisState {};             ///< [target], both channels
    PairStates deemphasisState {};           ///< [target], both channels, of the inverse filters
    std::int32_t character = 1;              ///< engine: 0 GENTLE, 1 NORMAL, 2 BRUTAL
    bool dynamicDrive = false;               ///< engine: character ≠ NORMAL
    bool characterShaping = false;           ///< lane selection: the chain shapes GENTLE/BRUTAL itself
    double dynGain = 1.0, dynGainInv = 1.0;  ///< glided dynamic-drive gain and inverse
    double dynGainTarget = 1.0, dynGainInvTarget = 1.0; ///< their targets
    double dynGlide = 0.02;                  ///< glide coefficient of the dynamic gains
    double clipScale = 1.0, clipScaleInv = 1.0; ///< BRUTAL character clip scale
    std::array<bool, 2> defendLive {};       ///< per channel: defend states in use
    std::array<bool, 4> zoneDefending {};    ///< per target: its zone lane defends
    PairStates defendState {};               ///< [target], both channels, of the defend cuts
    RingPair defendRing {};                  ///< per channel, the bands taken out
    std::array<double, 2> dcState {};        ///< DC blocker low-pass per channel
    std::int64_t sampleCounter = 0;          ///< samples since the last reset
    double driveTargetDb = 0.0;              ///< engine: drive 0..48 dB
    double driveDb = 0.0;                    ///< glided drive
    double fastTargetGlide = 0.3;            ///< per-16-sample glide of a fast-moving target
    double glideCoefRate = 0.02;             ///< per-16-sample rate of a glide coefficient's change
    std::array<double, 4> targetGlideCoef { 0.1, 0.1, 0.1, 0.1 }; ///< glide coefficient in use
    std::array<bool, 4> fastGlide {};        ///< engine: the target motion moves the target
    double targetGlide = 0.1;                ///< per-16-sample glide of a target
    double paramGlide = 0.001;               ///< per-sample 20 ms glide
    double dcCoefficient = 0.001;            ///< DC blocker
    double fastAttack = 0.1, fastRelease = 0.01, slowAttack = 0.01, slowRelease = 0.001; ///< envelopes
    double envFast = 0.0, envSlow = 0.0;     ///< envelopes of the input peak
    std::array<BandMeter, 4> bandMeters {};  ///< per-target meter state
    std::array<double, kRing> scopeRing {};  ///< the meters' driven-signal delay
    std::uint32_t scopeRingIndex = 0;
    std::array<std::array<BiquadState, 2>, 4> scopeDeemphasisState {}; ///< [target][mono signal]
    std::array<std::int32_t, 4> zoneType { -1, -1, -1, -1 }; ///< engine: own stage type, −1 none
    std::array<std::int32_t, 4> zoneTargets {}; ///< engine: targets with a zone type, ascending
    std::int32_t zoneCount = 0;              ///< engine
    std::array<double, 4> zoneDriveGain { 1.0, 1.0, 1.0, 1.0 }; ///< zone lane drive gain
    std::array<double, 4> zoneComp { 1.0, 1.0, 1.0, 1.0 };      ///< zone lane compensation gain
    std::array<double, 4> zoneSmall { 1.0, 1.0, 1.0, 1.0 };     ///< zone lane small-signal gain
    std::array<EqBiquad, 4> zoneEmphasis {}; ///< zone lane filters at the processing rate
    std::array<EqBiquad, 4> zoneDeemphasis {};
    std::array<EqBiquad, 4> zoneInverse {};  ///< inverseOf(zoneDeemphasis), the filter that runs
    StatePair zoneEmphasisState {}, zoneDeemphasisState {};
    std::array<bool, 4> muted {};            ///< engine: the target is switched off
    std::array<bool, 4> zoneActive { true, true, true, true }; ///< its zone lane runs
    std::array<double, 4> zoneFade { 1.0, 1.0, 1.0, 1.0 };     ///< 0..1, how much is heard
    double zoneFadeStep = 1.0 / 960.0;       ///< per-sample step of the zone fades
    std::array<LevelEstimateSlot, 5> levelEstimateSlots {}; ///< cache of estimateLevelChange
    std::array<std::int32_t, 2> specialStageTypes { -1, -1 }; ///< engine: the DIODE stage types
    double trimDb = 0.0;                     ///< engine: input trim in dB (≤ 0)
    StereoHalfbandOversampler defendOversampler {}; ///< both channels: BRUTAL defend post path
    StereoRoundTrip defendRoundTrip {};      ///< the same path where the lane leaves the band as it is
    double levelCorrectionTargetGain = 1.0;  ///< engine: 10^(levelCorrectionDb/20)
    double levelCorrectionGain = 1.0;        ///< glided gain
    double levelCorrectionDb = 0.0;          ///< engine: −48..48 dB
    double levelCorrectionSmoothed = 0.0;    ///< glided dB
    const float* correctionTable = nullptr;  ///< engine: 17-point table of the type (not owned)
    std::int32_t correctionCount = 0;        ///< engine: 17
    double correctionStep = 3.0;             ///< dB between points
    double eqBoostAmount = 0.0;              ///< engine: 0..1
    double eqBoostSmoothed = 0.0;            ///< glided amount
    double eqBoostRate = 0.0;                ///< rate of the last high-pass design
    bool eqBoostActive = false;
    std::array<std::int32_t, 4> eqBoostList {}; ///< targets with a boost band
    std::int32_t eqBoostCount = 0;
    std::array<double, 4> eqBoostWeight {};  ///< per target 0..1
    std::array<bool, 4> eqBoostOn { true, true, true, true }; ///< engine: eq and on both set
    std::array<bool, 4> eqBoostChanged {};   ///< engine: eqBoostOn changed, weight still moving
    bool eqBoostSnap = true;                 ///< the next design sets the weights at once
    std::array<EqBiquad, 4> eqBoostBands {}; ///< per target, the boost band
    EqBiquad eqBoostHighPass {};             ///< the 20 Hz high-pass
    StatePair eqBoostBandState {};
    std::array<BiquadState, 2> eqBoostHighPassState {};
    RingPair eqBoostRing {};                 ///< 18-sample delay of the input, oversampling off
    StereoHalfbandOversampler eqBoostOversampler {}; ///< both channels
    bool resetPending = false;               ///< a non-finite output was seen
    double targetGainLimitDb = 18.0;         ///< engine: 30; target gains are clamped to ± this
    double eqBoostCapDb = 1e9;               ///< engine: 12
    LaneRegistry lanes {};                   ///< filled by buildLaneBank
    double dynamicsWeight = 1.0;             ///< lane selection: weight of the dynamic drive offset
    RsLane* mainLane = nullptr;              ///< lane selection (not owned)
    std::array<RsLane*, 4> targetLanes {};   ///< lane selection (not owned)

    DriveChain() = default;
    DriveChain(const DriveChain&) = delete;
    DriveChain& operator=(const DriveChain&) = delete;

    // ---- construction, preparation, reset --------------------------------------------------

    /// Preparing thread, right after buildLaneBank: builds the library stages on the first call,
    /// prepares every stage and gives it the characterisation of its type (the stored one, see
    /// stages/StageCharacterisations.h), designs the oversamplers, sets the coefficients for the
    /// rate, prepares the lanes and resets. Rate in Hz, above 0. Allocates only on the first call.
    void prepare(double rate);
    /// Clears the signal state and designs the target filters for the current settings without
    /// glides. Allocates nothing.
    void reset() noexcept;
    /// Every biquad of the slot the identity, all masks 0.
    static void initSlot(TargetEqSlot& slot) noexcept { slot = TargetEqSlot {}; }

    // ---- engine configuration ---------------------------------------------------------------

    /// The product's chain settings, which the engine writes after preparing a chain: target
    /// gains limited to ±30 dB, EQ boost cap 12 dB, the DIODE stage types as the special types.
    void applyEngineDefaults() noexcept;
    /// The structural part of a configuration for this chain (stage type, oversampling, zone
    /// types, correction table, character, lanes). Audio thread at configuration switches.
    void applyConfig(const EngineConfig& config) noexcept;
    /// The per-piece settings for this chain, with the type, auto level and character the engine
    /// chose for it. Never reconfigures lanes or resets.
    void applyTargetSettings(const EngineSettings& settings, int type, bool autoLevel, int character) noexcept;
    /// Picks the main and per-target lanes from the registry by stage type and character.
    void selectLanes() noexcept;
    /// Prepares every registered lane at the chain's rate and processing rate.
    void prepareLanes() noexcept;
    /// The processing rate: 4 × the sample rate, or the sample rate with oversampling off.
    double processingRate() const noexcept { return oversamplingOff ? sampleRate : 4.0 * sampleRate; }

    // ---- processing ----------------------------------------------------------------------------

    /// Runs count ≥ 0 samples of both channels in place: targets, shaping at the processing rate,
    /// level correction and the final soft clip, 18 samples late. Audio thread; prepared and reset
    /// first; allocates nothing. A count of 0 does only the block-end work.
    void process(float* left, float* right, int count) noexcept;

    // ---- targets and level --------------------------------------------------------------------

    /// Gain in dB target k applies, as the glides aim at it (expanded at BRUTAL); 0 when muted.
    double effectiveTargetDb(int k) const noexcept;
    /// The correction table read at a drive in dB; 0 without a table.
    double correctionAt(double driveDb) const noexcept;
    /// Level rise in dB of the main shaping's output for an input rise of riseDb at the present
    /// drive, weighted by the defending targets; cached in slot min(slot, 4).
    double estimateLevelChange(double riseDb, int slot) noexcept;
    /// Level rise of the main path for an input rise of riseDb at the present drive and trim.
    double levelDelta(double riseDb) noexcept;
    /// 0..1: how much the defending targets take out of the drive.
    double defendWeight() const noexcept;
    /// Main path level compensation in dB at any drive, extrapolated beyond the tables.
    double levelAtDriveExtended(double driveDb) noexcept;

    // ---- target filters, defended bands, zone lanes, EQ boost --------------------------------

    /// Fills a slot from the glided targets. Every 16 samples and at reset.
    void designTargetFilters(TargetEqSlot& out) noexcept;
    /// The defend split of one sample of both channels in place: removes the defended bands and
    /// keeps them in defendRing.
    void applyTargetEq(double x[2], const TargetEqSlot& slot) noexcept;
    /// The zone lanes' filters at the processing rate. Every 16 samples while a zone type is set.
    void designZoneBands() noexcept;
    /// Per sample while a zone type is set: drives, gains, fades and activation of the zone lanes.
    void updateZoneLanes() noexcept;
    /// All active zone lanes in series on one sample at the processing rate.
    double processZoneLanes(int channel, double s) noexcept;
    /// EQ boost weights, bands and high-pass.
    void designEqBoost() noexcept;
    /// Switches the EQ boost on from a cleared state.
    void startEqBoost() noexcept;
    /// Clears the EQ boost signal state; the next design snaps the weights.
    void resetEqBoost() noexcept;
    /// The boost signal of one input sample of both channels (18 samples late, like the shaping).
    void eqBoostSample(const double in[2], double out[2]) noexcept;

    // ---- target band meters (only while the scope feed is active) -----------------------------

    /// Band-pass, window and smoothing of every target's meter from the glided targets; writes the
    /// feed's centres. Every 16 samples.
    void designBandMeters() noexcept;
    /// One sample of the meters: the mono driven signal entering the shaping, the mono defended
    /// bands added back and the mono wet signal before the post filter. After both channels.
    void meterSample(double drivenMono, double defendedMono, double wetMono) noexcept;
    /// End of a piece of count ≥ 0 samples: counts the feed down and writes every target's
    /// residual, band level and excess to it.
    void meterBlock(int count) noexcept;

private:
    // What a sample's channels share: the slots in force, the gains and the routes' choices.
    struct SampleContext
    {
        const TargetEqSlot* slot = nullptr;        // written by this 16-sample period's design
        const TargetEqSlot* delayedSlot = nullptr; // in force 18 samples earlier
        Stage* stage = nullptr;                    // the chain's own stage when there is no lane
        double compGain = 1.0;
        double driveGain = 1.0;
    };
    // What a channel hands to the meters.
    struct ChannelMeter
    {
        double driven = 0.0;
        double defended = 0.0;
        double wet = 0.0;
    };

    void controlStep(std::int64_t n, bool scopeActive) noexcept;
    void updateDynamicDrive(std::int64_t n) noexcept;
    void updateCompensation(SampleContext& ctx) noexcept;
    // Both channels of a sample: the front up to the shaping's input, the shaping at the
    // processing rate (its route chosen by lane, stage, zones and oversampling), the defended
    // bands' colour at BRUTAL, and the back from the shaping's output to the DC blocker.
    void front(const double in[2], const SampleContext& ctx, ChannelMeter meter[2]) noexcept;
    void shapeBoth(const double x[2], const SampleContext& ctx, bool zones, double w[2]) noexcept;
    void defendedColour(double band[2]) noexcept;
    void back(double w[2], const SampleContext& ctx, const double band[2], ChannelMeter meter[2]) noexcept;
    double characterShape(double s) const noexcept;
    double delayedShapingInput(int channel, double x) noexcept;
    double shapeOne(int channel, double u, const SampleContext& ctx) noexcept;
    bool anyZoneActive() const noexcept;

    // Caches of the per-sample gains: the same dB gives the same gain without a new power.
    double compCacheDb = 0.0, compCacheGain = 1.0;
    double driveCacheDb = 0.0, driveCacheGain = 1.0;
    // The coefficient slot in force 18 samples before the present sample (the meters' de-emphasis).
    std::int32_t meterSlot = 0;

    // Everything a target filter design reads, bit for bit (all 8-byte fields: no padding). A
    // control step whose key equals the last design's takes that design instead of computing it.
    struct TargetDesignKey
    {
        std::array<double, 12> glided {};      // per target: log focus, width, gain
        std::array<double, 4> eqBoostWeight {};
        double sampleRate = 0.0;
        double eqBoostSmoothed = 0.0;
        double eqBoostCapDb = 0.0;
        double driveDb = 0.0;                   // the level estimates read drive and trim
        double trimDb = 0.0;
        std::int64_t character = 0;
        std::int64_t stageType = 0;
        std::array<std::int64_t, 4> zoneType {};
        std::array<std::int64_t, 2> specialStageTypes {};
        const void* mainLane = nullptr;
    };
    TargetDesignKey targetDesignKey() const noexcept;
    void designTargetFiltersCached(TargetEqSlot& out) noexcept;
    TargetDesignKey lastDesignKey {};
    // The configuration the main path's compensation look-up reads, compared once per process call.
    struct CompensationKey
    {
        const void* lane = nullptr;
        const void* stage = nullptr;
        const void* table = nullptr;
        std::int64_t character = 0, stageType = 0, count = 0, oversamplingOff = 0;
        double rate = 0.0, step = 0.0;
        bool operator==(const CompensationKey& o) const noexcept;
    };
    CompensationKey compensationKey {};
    // The compensation in dB (lane or stage level plus correction) looked up at compensationDriveDb
    // (compared bit for bit); emptied by reset and by any change of its configuration.
    double compensationDriveDb = 0.0, compensationDb = 0.0;
    bool compensationValid = false;
    TargetEqSlot lastDesign {};
    bool lastDesignValid = false; // set by every full design, which reset runs after emptying the estimates

    double attackEqBoostDb(int k) const noexcept;
    double levelOfMainPath(double driveDb) noexcept;
    bool isSpecialStageType(int type) const noexcept;
    Stage* stageAt(int type) const noexcept;
};

} // namespace ravelstrike
