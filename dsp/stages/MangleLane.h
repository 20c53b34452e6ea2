// The lane of the mangle types Smash (linked compressor into a biased saturator), Smear (saturator and
// slew limiter), Choke (self-gating saturator) and Ghost (octave rectifier, brutal feedback echo).
#pragma once

#include "stages/RsLane.h"
#include "stages/Stage.h"

#include <array>
#include <vector>

namespace ravelstrike {

/// Mode 0 "Smash" (type 13), 1 "Smear" (14), 2 "Choke" (15), 3 "Ghost" (16). Makes the gentle and
/// brutal characters itself. `pre` feeds the stereo-linked detectors at the base rate (channel 0
/// runs them on the larger of its level and the last level seen on channel 1), `shape` runs at the
/// processing rate, `post` at the base rate. Audio thread or preparing thread.
class MangleLane final : public kerv::ravelstrike::RsLane
{
public:
    /// Length of each Ghost echo line: holds the echo delay of 0.0875 s up to 384 kHz.
    static constexpr int kEchoLineLength = 33604;

    using LevelRow = std::array<double, 5>; ///< dB at drives 0, 12, 24, 36, 48 dB

    /// Mode clamped to 0..3; Ghost allocates its two echo lines here (never later). NORMAL character,
    /// prepared at 48000 / 192000 Hz.
    explicit MangleLane(int mode);

    /// Rates in Hz; designs filters and coefficients and resets. Never allocates.
    void prepare(double sampleRate, double processingRate) override;
    /// Clears every memory, envelope and echo line; restarts Smash's hold and Choke's gains.
    void reset() override;
    /// Drive in dB: drive gain, compressor settings, slew limits, tone; rescales running reductions.
    void setDrive(double driveDb) override;
    /// Level compensation in dB for the present character at a drive (clamped to 0..48 dB).
    double levelAtDrive(double driveDb) override;
    /// Drive gain, times Smash's present compressor gain.
    double smallSignalGain() const override;
    /// Returns x; feeds the detectors (Smash compressor, Ghost amount) at the base rate.
    double pre(int channel, double x) override;
    /// The mode's non-linearity on one sample at the processing rate.
    double shape(int channel, double x) override;
    /// shape on channel 0's four sub-samples, then channel 1's (their states are separate).
    void processFrame(double frame[2][4]) override;
    /// Base-rate equalisers and tone low-pass; brutal Ghost adds its echo here.
    double post(int channel, double x) override;
    /// Choke: its low shelf (own memories); other modes return x. The chain does not call it.
    double preOversampled(int channel, double x) override;
    /// Choke: its low shelf on a defended band's sub-sample (own memories); other modes return x.
    double postOversampled(int channel, double x) override;
    /// postOversampled on both channels' four sub-samples (nothing to do but in Choke).
    void postOversampledFrame(double frame[2][4]) override;
    /// Choke colours its defended band.
    bool coloursDefendedBand() const override { return mode == 2; }
    /// Dry-path tone cutoff in Hz for brutal Smear and Choke at a drive; 0 otherwise.
    double toneCutoffHz(double driveDb) const override;
    /// Character clamped to 0..2; a change re-prepares and so resets the lane.
    void setVariant(int character) override;
    bool handlesVariant() const override { return true; }
    double variantDynamicsWeight() const override { return 0.0; }
    /// Level change in dB for a drive move (without the Smash and gentle mode corrections).
    double levelChange(double driveDb, double deltaDb) override;
    /// Drive scale: the gentle drive factor (GENTLE only) times 0.8 for Choke, 0.85 for Ghost.
    double driveScale() const override;

    /// The character in use (0 gentle, 1 normal, 2 brutal).
    int getCharacter() const noexcept { return character; }
    /// Smash's compressor ratio, threshold in dB and linear make-up gain from the last setDrive.
    double compressorRatio() const noexcept { return ratio; }
    double compressorThresholdDb() const noexcept { return thresholdDb; }
    double makeupGain() const noexcept { return makeup; }
    /// Choke's closing gain of a channel (0.08..1).
    double chokeGain(int channel) const noexcept { return channels[static_cast<unsigned>(channel) & 1u].chokeGain; }
    /// A Ghost echo line (empty for the other modes).
    const std::vector<float>& echoLine(int channel) const noexcept { return echo[static_cast<unsigned>(channel) & 1u]; }

private:
    struct Channel
    {
        double smear = 0.0;
        double chokeGain = 1.0;
        double chokeEnvelope = 0.0;
        double ghostPeak = 0.0;
        double rectifierHp = 0.0, rectifierPrevious = 0.0;
        double outputSlew = 0.0;
        double echoLowPass = 0.0;
    };

    double clip(double v, double positiveKnee, double negativeKnee) const noexcept;
    // shape of every mode and character on a whole frame, both channels in two lanes.
    void shapeFramePair(double frame[2][4]) noexcept;
    double baseLevel(double driveDb) const noexcept; // base level with the character's correction
    void detectSmash(double a) noexcept;
    double echoSample(int channel, double y) noexcept;
    bool isGentle() const noexcept { return character == 0; }
    bool isBrutal() const noexcept { return character == 2; }

    std::array<double, 5> settings {}; // a0..a4
    LevelRow gentleModeCorrection {};
    double gentleOffset = 0.0;

    // Ghost echo (shared write position, delay and fade; per-channel lines and high-pass memories).
    std::array<std::vector<float>, 2> echo;
    double echoDelayTarget = 0.0;
    double echoDelay = 0.0;
    int echoWrite = 0;
    double echoFade = 0.0;

    // Smash detector, linked over both channels.
    double smashPeak = 0.0;
    int holdCounter = 0;
    double fastReduction = 0.0, slowReduction = 0.0, totalReduction = 0.0;
    double targetGain = 1.0, smoothedGain = 1.0;
    bool firstSample = true;

    int mode = 0;
    int character = 1;
    double sampleRate = 48000.0;
    double processingRate = 192000.0;
    double lastDriveDb = -1.0;
    double driveGain = 1.0;
    double driveFraction = 0.0;
    double makeup = 1.0;
    double ratio = 1.0;
    double thresholdDb = -12.0;
    double smearSlewLimit = 0.0;
    double chokeClosingRate = 0.0;
    double ghostAmountScale = 0.0;
    double toneInUse = 15000.0;
    double tanh025 = 0.0;

    // Coefficients: base rate (detectors, echo) and processing rate (shape).
    double cPeak5 = 0.0, cFastAttackHold = 0.0, cFastAttack = 0.0, cFastRelease = 0.0;
    double cSlowAttack = 0.0, cSlowRelease = 0.0, cGainDown = 0.0, cGainUp = 0.0;
    double cGhostAttack = 0.0, cGhostRelease = 0.0, cEcho500 = 0.0;
    double cChoke30 = 0.0, cChoke60 = 0.0, cChoke1 = 0.0, c40Hz = 0.0;

    double rightAbs = 0.0;
    double ghostEnvelope = 0.0, ghostAmount = 0.0;
    std::array<Channel, 2> channels {};
    double outputSlewLimit = 0.3;

    kerv::vesk::StereoBiquad toneLowPass, chokeShelf, chokeShelfPre, chokeShelfPost, modeEq, lowShelf;
};

} // namespace ravelstrike
