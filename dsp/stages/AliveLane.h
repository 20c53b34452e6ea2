// The lane of the alive mangle types Swarm and Quake: a three-band split whose low band is an
// envelope-driven compressor-saturator, mid band a crest-driven saturator with a slew limiter, and
// high band a level-driven grain effect (random-length sample-and-hold with glitches).
#pragma once

#include "stages/RsLane.h"
#include "stages/Stage.h"

#include <array>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ravelstrike {

/// e^1.2433959502167846: the drive gain above which brutal Quake tames its low-band detector.
inline const double aliveLaneConstant = std::exp(1.2433959502167846);

/// Mode 0 "Swarm" (type 17) or mode 1 "Quake" (type 18). Makes the gentle and brutal characters
/// itself; deterministic after every reset (fixed random seeds). Audio thread or preparing thread.
class AliveLane final : public kerv::ravelstrike::RsLane
{
public:
    /// The per-mode settings of the gentle character.
    struct ModeRow
    {
        double driveFactor, lowFactor, midGainFactor, glitchFactor, mixFactor, quakeFactor;
        double kneePositive, kneeNegative;
    };
    using LevelRow = std::array<double, 5>; ///< dB at drives 0, 12, 24, 36, 48 dB

    /// Mode clamped to 0..1; NORMAL character, prepared at 48000 / 192000 Hz.
    explicit AliveLane(int mode);

    /// Rates in Hz; designs the filters and coefficients and resets. Never allocates.
    void prepare(double sampleRate, double processingRate) override;
    /// Clears all signal state and restarts the random generators at their seeds.
    void reset() override;
    /// Drive in dB; rescales the running envelopes so that a drive change does not jump.
    void setDrive(double driveDb) override;
    /// Level compensation in dB for the present character at a drive (clamped to 0..48 dB).
    double levelAtDrive(double driveDb) override;
    /// The linear drive gain.
    double smallSignalGain() const override { return driveGain; }
    /// The band-split non-linearity on one sample at the processing rate.
    double shape(int channel, double x) override;
    /// shape on the four sub-samples of channel 0, then of channel 1 (their states are separate).
    void processFrame(double frame[2][4]) override;
    /// Base-rate output equalisers and the drive-dependent low-pass.
    double post(int channel, double x) override;
    /// Band split of the gentle character (identity otherwise); the chain does not call it.
    double preOversampled(int channel, double x) override;
    /// Band split for a defended band at the processing rate, in every character.
    double postOversampled(int channel, double x) override;
    /// postOversampled on both channels' four sub-samples, the two lanes running the same operations.
    void postOversampledFrame(double frame[2][4]) override;
    bool coloursDefendedBand() const override { return true; }
    /// Character clamped to 0..2; a change re-prepares and so resets the lane.
    void setVariant(int character) override;
    bool handlesVariant() const override { return true; }
    double variantDynamicsWeight() const override { return 0.0; }
    /// Level change in dB for a drive move, extrapolated beyond 0..48 dB.
    double levelChange(double driveDb, double deltaDb) override;
    /// 0.9, times the gentle drive factor in the GENTLE character.
    double driveScale() const override;

    /// The character in use (0 gentle, 1 normal, 2 brutal).
    int getCharacter() const noexcept { return character; }
    /// The post low-pass frequency in Hz last designed by setDrive (−1 before the first).
    double postLowPassHz() const noexcept { return lowPassInUse; }
    /// The grain density of a channel (0..1); for tests and meters.
    double density(int channel) const noexcept { return channels[static_cast<unsigned>(channel) & 1u].density; }

private:
    struct Channel
    {
        int counter = 0;               // 0..7, density update every 8th sample
        double densityTarget = 0.0;
        double midFast = 0.0, midSlow = 0.0, low = 0.0, high = 0.0, quakeLow = 0.0;
        double slew = 0.0;
        double density = 0.0;
        double midGain = 1.0;
        double held = 0.0;
        double holdPhase = 0.0;
        double holdPeriod = 8.0;
        std::uint32_t random = 0;
        int burst = 0;
    };
    struct BandSet
    {
        kerv::vesk::StereoBiquad lowPass, highPass, lowTone, midTone; // A, B, C, D
        void clear() noexcept;
    };

    double gentleClip(double v) const noexcept;
    // Steps from the density on of shape, after the band envelopes of the sample.
    double shapeTail(Channel& st, double high, double midFinal, double lowOut) noexcept;
    double densityStep(Channel& st) noexcept;                    // step 7: the density after this sample
    void grainStep(Channel& st, double hs, double rho) noexcept; // step 9: the grain boundary, if one
#if defined(__SSE2__)
    __m128d shapeTailPair(__m128d high, __m128d midFinal, __m128d lowOut) noexcept; // shapeTail, both lanes
#endif
    // shape on both channels' sub-samples j at once; the same operations.
    void shapePair(double frame[2][4]) noexcept;
    double bandSplit(BandSet& set, int channel, double x, double highGain) noexcept;
    double nextRandom(Channel& state) noexcept;
    double interpolatedLevel(double driveDb) const noexcept; // without the gentle mode correction
    bool isQuake() const noexcept { return mode == 1; }

    int mode = 0;
    ModeRow row {};
    LevelRow gentleModeCorrection {};
    double sampleRate = 48000.0;
    double processingRate = 192000.0;
    double lastDriveDb = -1.0;
    double driveFraction = 0.0;
    double driveGain = 1.0;
    double highKnee = 0.32;
    double inverseHighKnee = 1.0 / 0.32; ///< 1 / highKnee
    double lowPassInUse = -1.0;
    std::array<Channel, 2> channels {};
    int character = 1;

    // Coefficients at the processing rate, named by their time constant in ms.
    double c25 = 0.0, c300 = 0.0, c80 = 0.0, c12 = 0.0, c150 = 0.0, c10 = 0.0, c4 = 0.0, c140 = 0.0;
    double c0_5 = 0.0, c20 = 0.0, c15 = 0.0;
    double slewLimit = 0.0;
    double tanh012 = std::tanh(0.12);

    BandSet processing, preSet, postSet;
    kerv::vesk::StereoBiquad postLowPass, postPeak, postLowShelf; // E, F, G
};

} // namespace ravelstrike
