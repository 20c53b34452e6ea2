// The guitar-amplifier model behind the four amp types: a cascade of gain stages, a passive tone
// stack, a power stage with sag, and the table rows that voice it; plus the biquad forms it shares.
#pragma once

#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ravelstrike {

/// Biquad coefficients (a0 normalised to 1) and the equaliser designs of the amp and cabinet.
/// Every design limits its frequency to 0.45·fs.
struct AmpBiquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;

    /// The pass-through section.
    static AmpBiquad identity() noexcept { return {}; }
    /// Peaking bell; gain 0 dB gives the identity.
    static AmpBiquad peak(double f, double q, double gainDb, double fs) noexcept;
    /// High shelf of quality Q; gain 0 dB gives the identity.
    static AmpBiquad highShelf(double f, double q, double gainDb, double fs) noexcept;
    /// Second-order high-pass.
    static AmpBiquad highPass(double f, double q, double fs) noexcept;
    /// Second-order low-pass.
    static AmpBiquad lowPass(double f, double q, double fs) noexcept;
};

/// Direct-form-I memories of one biquad section on one channel.
struct AmpBiquadMemory
{
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

    /// One sample through section s; a stored output below 1e-25 becomes 0.
    double process(const AmpBiquad& s, double x) noexcept;
};

/// One gain stage of an amp row.
struct AmpStageRecord
{
    double gainDb, shelfHz, shelfDb, lowPassHz, highPassHz, bias, kneePos, kneeNeg;
    double envThreshold, envDepth, releaseMs;
    bool noInvert;
    double asinhKneeNeg; ///< above 0 selects the inverse-hyperbolic-sine curve
};

/// The cabinet part of an amp row, in the order the cabinet filter reads it.
struct CabinetList
{
    double highPassHz;
    double peak1Hz, peak1Db, peak1Q;
    double peak2Hz, peak2Db;
    double peak3Hz, peak3Db, peak3Q;
    double peak4Hz, peak4Db, peak4Q;
    double lowPassHz;
    double shelfDb;
};

/// One row of the amp model table: the whole voicing of an amp type.
struct AmpRow
{
    const char* name;
    double inputHighPassHz;
    int stageCount;                         ///< 1..4
    std::array<AmpStageRecord, 4> stages;   ///< records at or above stageCount are unused
    int drivePosition;
    double driveOffsetDb;
    int brightPosition;                     ///< −1: no bright filter
    double brightDb, brightHz;
    int toneStackPosition;                  ///< at or above stageCount: after the last stage
    double r1, r2, r3, r4, c1, c2, c3;      ///< tone stack components (ohm, farad)
    double treble, mid, bass;               ///< tone settings 0..1
    double powerGainDb;
    bool powerBiasOn;
    double powerBias, sagDepth, sagAttackMs, sagReleaseMs;
    double outputLowPassHz;                 ///< 0: none
    double presenceDb, presenceHz, resonanceDb, resonanceHz;
    CabinetList cabinet;
    double powerAsinhKnee;                  ///< above 0: inverse-hyperbolic-sine power curve
};

/// The read-only table row of an amp type (0 CLEAN, 1 CHIME, 2 STACK, 3 LEAD; clamped).
const AmpRow& ampModelRow(int ampType) noexcept;

/// The amplifier model. Owned by value by its lane; not shared between threads. Nothing allocates.
/// The base-rate parts (input high-pass, presence, resonance, DC blocker) are run by the lane
/// through inputHighPass and basePost.
class AmpModel
{
public:
    AmpModel() noexcept;

    /// Selects the table row of an amp type (clamped to 0..3); redesigns and clears all signal
    /// state when a base rate is known.
    void setAmpType(int type) noexcept;
    /// Makes a row active (nullptr: the table row of the amp type); the row must outlive its use.
    /// Redesigns when a base rate is known; clears stage and power-stage memories, and the base-rate
    /// filter memories when clearBaseRate.
    void applyRow(const AmpRow* newRow, bool clearBaseRate = true) noexcept;
    /// Stores the base and processing rates in Hz; designs nothing by itself.
    void setRates(double baseRate, double processingRate) noexcept;
    /// Every rate- and row-dependent coefficient except the tone stack; needs a known base rate.
    void design() noexcept;
    /// Tone stack coefficients and the 1 kHz gains; clears the tone stack memories.
    void designToneStack() noexcept;
    /// Clears every signal memory of both channels.
    void clearState() noexcept;

    /// Applies a drive in dB (drive gain and bright amount); nothing changes for the last drive or
    /// a drive that is not finite.
    void setDrive(double driveDb) noexcept;
    /// Level compensation in dB of the amp type at a drive (clamped to 0..48 dB).
    double levelAtDrive(double driveDb) const noexcept;

    /// The oversampled amp on one value of one channel (channel & 1).
    double processSample(int channel, double x) noexcept;
    /// The oversampled amp on four sub-samples of both channels (frame[channel][sub-sample]).
    void processFrame(double frame[2][4]) noexcept;
    /// The linear preamp on one value: which 0 and 1 are two independent paths with their own state.
    double processOversampled(int channel, double x, int which) noexcept;
    /// processOversampled on four sub-samples of both channels (frame[channel][sub-sample]), in place.
    void processOversampledFrame(double frame[2][4], int which) noexcept;

    /// Base-rate input high-pass of the active row.
    double inputHighPass(int channel, double x) noexcept;
    /// Base-rate presence, resonance, then the DC blocker with the given one-pole coefficient.
    double basePost(int channel, double x, double dcCoefficient) noexcept;
    /// inputHighPass and basePost on both channels of one sample in place (x[channel]).
    void inputHighPassFrame(double x[2]) noexcept;
    void basePostFrame(double x[2], double dcCoefficient) noexcept;

    const AmpRow& activeRow() const noexcept { return *row; }        ///< the row in use
    int ampType() const noexcept { return type; }                    ///< 0..3
    double driveGain() const noexcept { return driveGainLinear; }    ///< linear drive gain
    double brightAmount() const noexcept { return brightGain; }      ///< bright boost − 1
    double gainAt1k() const noexcept { return gain1k; }              ///< tone stack × stage × power gain at 1 kHz
    double toneInverse1k() const noexcept { return inverse1k; }      ///< 1 / tone stack magnitude at 1 kHz
    int overallPolarity() const noexcept { return polarity; }        ///< +1 or −1
    double inputHighPassCoefficient() const noexcept { return inputHpCoeff; } ///< one-pole at the base rate

private:
    struct StageCoefficients
    {
        double gain = 1.0, shelfCoeff = 0.0, shelfAmount = 0.0, attack = 1.0, release = 1.0;
        double lowPass = 1.0, highPass = 0.0, y0 = 0.0, inverseSlope = 1.0, polarity = 1.0;
        double kneeUp = 1.0, kneeDown = 1.0;         // curve knees for u > 0 and u ≤ 0
        double inverseUp = 1.0, inverseDown = 1.0;   // their inverses
    };
    struct StageMemory { double shelf = 0.0, env = 0.0, low = 0.0, high = 0.0; };
    struct ToneMemory { double s1 = 0.0, s2 = 0.0, s3 = 0.0; };
    struct LinearPath
    {
        std::array<StageMemory, 4> stages {};
        ToneMemory tone {};
        double bright = 0.0, outLow = 0.0;
    };
    struct Channel
    {
        std::array<StageMemory, 4> stages {};
        ToneMemory tone {};
        double bright = 0.0, powerEnv = 0.0, powerLow = 0.0;
        std::array<LinearPath, 2> linear {};
        double inputHp = 0.0, dc = 0.0;
        AmpBiquadMemory presenceMemory {}, resonanceMemory {};
    };

    double runStage(int s, StageMemory& m, double x) const noexcept;
#if defined(__SSE2__)
    // The frame paths on the four sub-samples of both channels, v[sub-sample] with channel 0 in the
    // low lane: every memory sees its own inputs in order, and the memories are stored (flushed)
    // once per frame, where the per-sample paths flush every value they store.
    void runStagePair(int s, __m128d v[4]) noexcept;  // runStage of stage s
    void runPowerPair(__m128d v[4]) noexcept;         // runPower with the input clamped
    void runTonePair(ToneMemory& a, ToneMemory& b, __m128d v[4]) const noexcept; // runTone
    void runBrightPair(double& a, double& b, __m128d v[4]) const noexcept;       // runBright
#endif
    double runTone(ToneMemory& m, double x) const noexcept;
    double runBright(double& p, double x) const noexcept;
    double runPower(Channel& c, double x, bool clampInput) const noexcept;
    double runChannel(Channel& c, double x, bool clampPower) noexcept;
    void clearStagesAndPower() noexcept;
    void clearBaseRate() noexcept;

    std::array<Channel, 2> channels {};
    const AmpRow* row;
    int type = 0;
    double baseRateHz = 0.0, processingRateHz = 0.0;
    double lastDriveDb = -1.0;
    double treble = 0.0, mid = 0.0, bass = 0.0;

    double inputHpCoeff = 0.0;
    std::array<StageCoefficients, 4> stageCoeffs {};
    int polarity = 1;
    double powerGain = 1.0, powerTanhBias = 0.0, powerTanhScale = 1.0;
    double powerAsinhOffset = 0.0, powerAsinhScale = 1.0;
    double sagAttack = 1.0, sagRelease = 1.0, outputLowPass = 1.0;
    double brightCoeff = 0.0, brightGain = 0.0, driveGainLinear = 1.0;
    double tb0 = 1.0, tb1 = 0.0, tb2 = 0.0, tb3 = 0.0, ta1 = 0.0, ta2 = 0.0, ta3 = 0.0;
    double gain1k = 1.0, inverse1k = 1.0;
    AmpBiquad presence {}, resonance {};
};

} // namespace ravelstrike
