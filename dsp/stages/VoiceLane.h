// The lane that gives the first nine types their gentle and brutal sounds: it owns a gentle and a
// brutal voice stage, runs the one of its character, and adds per-voice filters and brutal shaping.
#pragma once

#include "stages/RsLane.h"
#include "stages/Stage.h"

#include <array>
#include <cstdint>
#include <memory>

namespace kerv::ravelstrike {
class PunchStage;
class BlownStage;
} // namespace kerv::ravelstrike

namespace ravelstrike {

/// Voice 0 "Warm", 1 "Hot", 2 "Fuzz", 3 "Punch", 5 "Diode", 6 "Crush", 7 "Blown" or 8 "Octave" (the
/// type index). `pre` and `post` run at the base rate, `shape` and `postOversampled` at the
/// processing rate. Audio thread or preparing thread.
class VoiceLane final : public kerv::ravelstrike::RsLane
{
public:
    /// Makes, prepares (48000 Hz) and characterises both voice stages, then prepares the lane at
    /// 48000 / 192000 Hz. Allocates: construction time only. The character starts as NORMAL.
    explicit VoiceLane(int voice);
    ~VoiceLane() override;

    /// Rates in Hz; re-prepares both stages at the base rate (keeping their level tables), designs
    /// the voice's filters and coefficients, then resets. Allocates nothing.
    void prepare(double sampleRate, double processingRate) override;
    /// Resets both stages and clears every filter memory, envelope and per-channel state.
    void reset() override;
    /// Drive in dB, scaled by the voice's drive factor in the GENTLE character.
    void setDrive(double driveDb) override;
    /// Level compensation in dB at a drive: the active stage's table plus the voice's correction.
    double levelAtDrive(double driveDb) override;
    /// The active stage's small-signal gain times the drive gain.
    double smallSignalGain() const override;
    /// Base-rate filter in front of the oversampled part (the brutal Punch ramp runs here).
    double pre(int channel, double x) override;
    /// The active stage's curve, or the voice's own brutal shaping, at the processing rate.
    double shape(int channel, double x) override;
    /// shape on both channels' four sub-samples: the stage's curve on all eight at once where shape is that
    /// curve alone, else channel 0's four, then channel 1's (their states are separate).
    void processFrame(double frame[2][4]) override;
    /// Base-rate filters behind the oversampled part.
    double post(int channel, double x) override;
    /// pre and post of both channels: the stage's own two-channel calls where the voice adds
    /// nothing of its own (below BRUTAL), else each channel's.
    void preFrame(double x[2]) override;
    void postFrame(double x[2]) override;
    /// Brutal Warm and Fuzz colour a defended band's sub-sample (own memories); others return x.
    double postOversampled(int channel, double x) override;
    /// postOversampled on both channels' four sub-samples: nothing to do but at brutal Warm and
    /// Fuzz, whose two lanes run the same operations.
    void postOversampledFrame(double frame[2][4]) override;
    /// Brutal Warm and Fuzz colour their defended bands.
    bool coloursDefendedBand() const override;
    /// Character clamped to 0..2: selects the brutal stage for 2, else the gentle one; resets nothing.
    void setVariant(int character) override;
    bool handlesVariant() const override { return true; }
    double variantDynamicsWeight() const override { return 0.0; }
    /// Level change in dB for a drive move (brutal Diode: the move itself).
    double levelChange(double driveDb, double deltaDb) override;
    /// The voice drive factor in the GENTLE character, else 1.
    double driveScale() const override;
    /// Level compensation in dB for test level 0..2, or their largest (3).
    double levelAtDriveFor(double driveDb, int testLevel) override;
    /// 84 dB divided by the drive scale.
    double maxDriveDb() const override { return 84.0 / driveScale(); }

    /// Correction in dB of a voice (0..8) at a character and a drive (clamped to 0..48 dB): rows by
    /// voice name, the gentle table for character 0, the brutal table for any other.
    static double voiceLevelCorrection(int voice, int character, double driveDb) noexcept;

    /// The character in use (0 gentle, 1 normal, 2 brutal).
    int getCharacter() const noexcept { return character; }
    /// The stage in use: the brutal stage in the BRUTAL character, else the gentle stage.
    kerv::vesk::Stage& activeStage() const noexcept { return *active; }

private:
    struct Channel
    {
        double warmBias = 0.0;
        double warmDcIn = 0.0, warmDcOut = 0.0;         // brutal Warm, processing rate
        double defendDcIn = 0.0, defendDcOut = 0.0;     // brutal Warm, defended band
        double hotDcIn = 0.0, hotDcOut = 0.0;           // brutal Hot, base rate
        double bandLow = 0.0, bandMid = 0.0;            // brutal Fuzz
        double defendLow = 0.0, defendMid = 0.0;        // brutal Fuzz, defended band
        bool armed = false, firstFlip = false, latch = false;
        double sign = 1.0;
        double octaveEnvelope = 0.0, octaveSlow = 0.0, octaveLow = 0.0, sub1 = 0.0, sub2 = 0.0;
        double holdPhase = 1.0, held = 0.0;
        std::uint32_t random = 0;
        double envelope = 0.0;
        double hotTone = 0.0;
    };

    int tableVoice() const noexcept;
    double driveFactor() const noexcept;
    double gentleCorrection(double driveDb) const noexcept;
    double brutalShape(Channel& st, double x, double xd) noexcept;
    // brutalShape of Warm or Fuzz on a whole frame, both channels in two lanes.
    void brutalFramePair(double frame[2][4]) noexcept;
    double brutalPost(int channel, Channel& st, double y) noexcept;

    const double warmNormaliser;
    const double tanh08;
    int voice = 0;
    int character = 1;
    std::unique_ptr<kerv::vesk::Stage> gentleStage, brutalStage;
    kerv::vesk::Stage* active = nullptr;
    kerv::ravelstrike::PunchStage* brutalPunch = nullptr; // the brutal stage of voice 3
    kerv::ravelstrike::BlownStage* brutalBlown = nullptr; // the brutal stage of voice 7
    double sampleRate = 48000.0;
    double processingRate = 192000.0;
    double driveGain = 1.0;
    // The drive and factor driveGain was computed from: the chain sets the drive every sample.
    double driveGainDb = 0.0, driveGainFactor = 0.0;

    kerv::vesk::StereoBiquad blownGentleShelf, warmPreShelf, postA, postB, toneLowPass;

    // Coefficients (attack and release, one-poles) of the voice, at the rates of its table.
    double attack = 0.0, release = 0.0;
    double slowAttack = 0.0, slowRelease = 0.0;
    double onePoleA = 0.0, onePoleB = 0.0; // Warm: 25 Hz DC; Hot: 15 Hz DC; Fuzz: 300, 6000 Hz; Octave: 400, 250 Hz
    double holdStep = 0.0;

    std::array<Channel, 2> channels {};
    int envelopeCounter = 0; // brutal Hot: 0..7
    double toneCoefficientInUse = 0.0;
    double punchRamp = 0.0;
    double punchRampStep = 0.0;
    double punchPostGainDb = 0.0, punchPostBoost = 0.0; // brutal Punch post: the gain and its boost
};

} // namespace ravelstrike
