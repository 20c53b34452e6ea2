// The five product stages (stage types 75..79): Lo-Fi Crush, Hot Tape, Punch, Blown and Octave.
// Their tone is held in public settings fields so that the voice stages can reuse the classes.
#pragma once

#include "stages/Stage.h"

#include <array>

namespace kerv::ravelstrike {

using kerv::vesk::Stage;
using kerv::vesk::StereoBiquad;

/// Tape saturation: high-shelf emphasis, a knee curve, de-emphasis, head bump, low-pass and an
/// envelope gain reducer. Settings are read by `prepare`; change them before preparing.
class HotTapeStage : public Stage
{
public:
    HotTapeStage() { reset(); }
    const char* name() const override { return "Hot Tape"; }
    /// Designs the five filters and the envelope coefficients at the rate, then resets.
    void prepare(double newSampleRate) override;
    /// Clears the filter memories and both envelopes.
    void reset() override;
    /// Optional pre bump, then the emphasis shelf.
    double pre(int channel, double x) override;
    /// x / (1 + |x|^(2k))^(1/(2k)), k = knee.
    double shape(double x) override;
    /// The curve on n values at once through the vector powers.
    void shapeBlock(double* x, int n) override;
    /// De-emphasis, bump, low-pass, then gain reduction above the threshold.
    double post(int channel, double x) override;
    /// pre and post of both channels at once, their filters in two lanes.
    void preFrame(double x[2]) override;
    void postFrame(double x[2]) override;

    double emphasisGainDb = 14.0;    ///< pre high shelf gain, dB
    double emphasisHz = 2500.0;      ///< pre high shelf frequency, Hz
    double bumpGainDb = 5.0;         ///< post head-bump peak gain, dB
    double bumpHz = 85.0;            ///< frequency of both bump peaks, Hz
    double knee = 1.4;               ///< curve exponent k, > 0
    double lowPassHz = 7000.0;       ///< post low-pass frequency, Hz
    double threshold = 0.08;         ///< envelope above which gain is reduced, > 0
    double ratio = 3.0;              ///< reduction ratio, > 0
    double attackSeconds = 0.004;    ///< envelope attack, s
    double releaseSeconds = 0.15;    ///< envelope release, s
    double deemphasisGainDb = -1.0;  ///< de-emphasis cut, dB; negative: emphasisGainDb
    double deemphasisHz = -1.0;      ///< de-emphasis frequency, Hz; negative: emphasisHz
    double preBumpGainDb = 0.0;      ///< peak in front of the emphasis, dB; 0 leaves it out

    StereoBiquad emphasis, deemphasis, bump, preBump, lowPass;
    double attackCoefficient = 0.01;  ///< per-sample envelope rise, set by prepare
    double releaseCoefficient = 0.001; ///< per-sample envelope fall, set by prepare
    std::array<double, 2> envelope {}; ///< per channel
};

/// Presence and low-end shaping around a biased soft clip, with a stereo-linked transient boost
/// measured on one-millisecond blocks. Settings are read by `prepare`.
class PunchStage final : public Stage
{
public:
    PunchStage() { reset(); }
    const char* name() const override { return "Punch Pre"; }
    /// Designs the four filters, the six smoothing coefficients and the block length, then resets.
    void prepare(double newSampleRate) override;
    /// Clears filters and detector; the gain factor returns to 1. The ring position is kept.
    void reset() override;
    /// Odd channels feed the detector's link level; even channels run the detector on the larger
    /// of their own level and the last odd one. Both apply the current transient gain, the
    /// presence peak and the low shelf.
    double pre(int channel, double x) override;
    /// f(x + b) − f(b), f(u) = u / (|u|^p + 1)^(1/p).
    double shape(double x) override;
    /// shape on n values; the root from the vector powers where it is not square roots alone.
    void shapeBlock(double* x, int n) override;
    /// The net presence peak and low shelf.
    double post(int channel, double x) override;

    double presenceBoostDb = 10.0; ///< pre peak gain, dB
    double presenceHz = 2200.0;    ///< frequency of both peaks, Hz
    double presenceNetDb = 4.0;    ///< net presence gain, dB (post peak: net − boost)
    double bias = 0.4;             ///< curve bias b
    double exponent = 8.0;         ///< curve exponent p, > 0
    double transientDb = 9.0;      ///< largest transient boost, dB
    double lowCutDb = 9.0;         ///< pre low shelf cut, dB (applied negated)
    double lowShelfHz = 150.0;     ///< frequency of both low shelves, Hz
    double lowNetDb = -3.5;        ///< net low gain, dB (post shelf: net + cut)
    double detectorFloor = 0.001;  ///< added to the slow envelope in the transient ratio

    StereoBiquad prePeak, postPeak, preShelf, postShelf;
    double fastAttack = 0.1, fastRelease = 0.01;   ///< smoothing coefficients, set by prepare
    double slowAttack = 0.01, slowRelease = 0.001;
    double gainAttack = 0.1, gainRelease = 0.01;
    double fastEnvelope = 0.0, slowEnvelope = 0.0, gainDb = 0.0, blockPeak = 0.0;
    std::array<double, 17> peakRing {}; ///< peaks of the last 17 detector blocks
    double linkedLevel = 0.0;           ///< last |x| seen on the odd channel
    double gainFactor = 1.0;            ///< 10^(gainDb/20)
    int blockLength = 48;               ///< samples per detector block, ≥ 1
    int blockCount = 0;                 ///< samples in the current block
    int ringIndex = 0;                  ///< next slot of peakRing, 0..16

private:
    // f(b) for the bias and exponent it was computed with: shape runs per sample, they rarely change.
    double curveOffsetBias = 0.0, curveOffsetExponent = 0.0, curveOffset = 0.0;
};

/// A smoothed staircase quantiser, a sample and hold and a low-pass. Settings are read by
/// `prepare`, except the curve settings, which `shape` reads directly.
class LoFiCrushStage : public Stage
{
public:
    LoFiCrushStage() { reset(); }
    const char* name() const override { return "Lo-Fi Crush"; }
    /// Sets the hold step and designs the low-pass, then resets.
    void prepare(double newSampleRate) override;
    /// Both phases to 1 (the next sample is taken at once), held values and filter to 0.
    void reset() override;
    /// A soft clip quantised to `steps` levels per unit with smoothed risers.
    double shape(double x) override;
    /// shape on each value (a subclass with its own curve replaces this too).
    void shapeBlock(double* x, int n) override;
    /// Sample and hold at holdHz (none at rates of holdHz or below), then the low-pass.
    double post(int channel, double x) override;

    double steps = 3.0;          ///< quantisation steps per unit q, > 0
    double smoothing = 0.35;     ///< staircase smoothing s, 0..1
    double holdHz = 12000.0;     ///< sample-and-hold rate, Hz
    double lowPassHz = 8000.0;   ///< post low-pass frequency, Hz
    double curveSelect = 1.0;    ///< > 0: x/(|x|+1); otherwise tanhPade
    double holdStep = 0.333;     ///< holdHz / rate after prepare
    std::array<double, 2> phase {}; ///< per channel
    std::array<double, 2> held {};  ///< per channel
    StereoBiquad lowPass;
};

/// A blown speaker: the small-signal core is removed, the rest offset, driven and clipped, then
/// high-passed and peaked. Settings are read by `prepare` and by `shape`.
class BlownStage : public Stage
{
public:
    BlownStage() { reset(); }
    const char* name() const override { return "Blown"; }
    /// Sets the DC term and designs the filters, then resets.
    void prepare(double newSampleRate) override;
    /// Clears the filter memories.
    void reset() override;
    /// tanhPade((x − tanhPade(x/a)·a + c)·g) − dcTerm.
    double shape(double x) override;
    /// shape on each value (a subclass with its own curve replaces this too).
    void shapeBlock(double* x, int n) override;
    /// High-pass, then peak.
    double post(int channel, double x) override;

    double drive = 6.0;          ///< g
    double offset = 0.3;         ///< c
    double core = 0.15;          ///< a, the removed small-signal core, > 0
    double highPassHz = 110.0;   ///< post high-pass frequency, Hz
    double peakHz = 1100.0;      ///< post peak frequency, Hz
    double peakGainDb = 6.0;     ///< post peak gain, dB
    double dcTerm = 0.0;         ///< tanhPade(offset·drive) after prepare
    StereoBiquad highPass, peak;
};

/// A mostly full-wave rectifier (an octave up), clipped and high-passed at 30 Hz.
class OctaveStage : public Stage
{
public:
    OctaveStage() { reset(); }
    const char* name() const override { return "Octave"; }
    /// Designs the 30 Hz high-pass, then resets.
    void prepare(double newSampleRate) override;
    /// Clears the filter memories.
    void reset() override;
    /// tanhPade((|x|·m + (1 − m)·x)·g).
    double shape(double x) override;
    /// shape on each value (a subclass with its own curve replaces this too).
    void shapeBlock(double* x, int n) override;
    /// The high-pass.
    double post(int channel, double x) override { return highPass.process(channel, x); }

    double drive = 3.0; ///< g
    double mix = 0.85;  ///< m, share of the rectified signal, 0..1
    StereoBiquad highPass;
};

} // namespace kerv::ravelstrike
