// The common interface of every distortion stage (pre-filter, static curve, post-filter, for two
// channels) and its level characterisation, plus the small numeric helpers the curves share.
#pragma once

#include "stages/DspMath.h"

#include <array>
#include <cmath>

namespace kerv::vesk {

/// [7/6] Padé approximation of tanh; exactly ±1 beyond ±4.97.
inline double tanhPade(double x) noexcept
{
    if (x > 4.97)
        return 1.0;
    if (x < -4.97)
        return -1.0;
    const double s = x * x;
    return x * (((s + 378.0) * s + 17325.0) * s + 135135.0)
         / (((28.0 * s + 3150.0) * s + 62370.0) * s + 135135.0);
}

/// Sine by range reduction to [-π/2, π/2] and the Taylor terms up to r⁹; any finite x.
inline double fastSine(double x) noexcept
{
    constexpr double pi = 3.14159265358979323846;
    const double n = std::nearbyint(x / pi); // ties to even under the default rounding mode
    const double r = x - n * pi;
    const double r2 = r * r;
    const double p = r * (1.0 + r2 * (-0.16666666666666666 + r2 * (0.008333333333333333
                     + r2 * (-0.0001984126984126984 + r2 * 2.7557319223985893e-6))));
    // n is a whole number (or not finite): n − 2·floor(n/2) is exactly fmod(n, 2), without a call.
    return n - 2.0 * std::floor(0.5 * n) != 0.0 ? -p : p;
}

class Stage;

/// shapeBlock for a stage class S whose curve is S::shape: each value through it, called without
/// virtual dispatch. For final classes, or classes whose every subclass with its own shape replaces
/// shapeBlock too.
template <class S>
inline void shapeEach(S& stage, double* x, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        x[i] = stage.S::shape(x[i]);
}

/// f(values, count) on x[0..n) in consecutive pieces of at most Chunk values, for a block curve
/// that works in a small local buffer.
template <int Chunk, class F>
inline void inChunks(double* x, int n, F&& f)
{
    for (int start = 0; start < n; start += Chunk)
        f(x + start, n - start < Chunk ? n - start : Chunk);
}

/// A two-channel biquad in direct form I; coefficients are normalised by a0. Channels are
/// selected by the lowest bit of the channel index. Designing never touches the memories.
struct StereoBiquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    struct Memory { double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0; };
    std::array<Memory, 2> memory {};

    /// Low-pass at f Hz (clamped to 0.45·rate), quality Q.
    void setLowPass(double f, double q, double rate) noexcept;
    /// High-pass at f Hz (not clamped), quality Q.
    void setHighPass(double f, double q, double rate) noexcept;
    /// Peaking bell at f Hz (clamped to 0.45·rate), quality Q, gain in dB.
    void setPeak(double f, double q, double gainDb, double rate) noexcept;
    /// Shelf of slope 1 at f Hz (clamped to 0.45·rate); high shelf when `high`, else low shelf.
    void setShelf(double f, double gainDb, double rate, bool high) noexcept;

    /// One sample of channel (channel & 1); returns y unflushed, stores y1 as 0 below 1e-25.
    double process(int channel, double x) noexcept
    {
        return dsp::biquadStep(*this, memory[static_cast<unsigned>(channel) & 1u], x);
    }

    /// Clears both channels' memories, keeps the coefficients.
    void clear() noexcept { memory = {}; }

private:
    void setNormalised(double nb0, double nb1, double nb2, double na0, double na1, double na2) noexcept;
};

/// A distortion stage. Owners call, in order: prepare → characteriseStage →
/// setSmallSignalMode(true) → any number of reset and per-sample pre → shape → post.
/// Not shared between threads while processing; per-sample calls never allocate.
class Stage
{
public:
    static constexpr int kDriveCount = 85;     ///< whole drives 0..84 dB
    static constexpr int kTestLevels = 3;      ///< −24, −12 and −6 dB test tones
    using DriveTable = std::array<double, kDriveCount>;

    virtual ~Stage() = default;

    /// Constant display name, valid for the life of the program.
    virtual const char* name() const = 0;
    /// Stores the rate and designs rate-dependent coefficients; may allocate. Not the audio thread,
    /// except a re-prepare at an unchanged size, which allocates nothing.
    virtual void prepare(double newSampleRate) { sampleRate = newSampleRate; }
    /// Clears the signal state of both channels, never coefficients.
    virtual void reset() {}
    /// Filter in front of the curve; one call per sample and channel.
    virtual double pre(int channel, double x) { (void) channel; return x; }
    /// The static transfer curve; depends on x and the stage's settings only.
    virtual double shape(double x) = 0;
    /// shape on n ≥ 0 values in place (a curve may compute them together, within a few ULP of
    /// shape); a subclass that replaces shape replaces this too. Default: shape on each in order.
    virtual void shapeBlock(double* x, int n)
    {
        for (int i = 0; i < n; ++i)
            x[i] = shape(x[i]);
    }
    /// Filter behind the curve; one call per sample and channel.
    virtual double post(int channel, double x) { (void) channel; return x; }
    /// pre of both channels of one sample in place, channel 0 first. Default: pre of each.
    virtual void preFrame(double x[2])
    {
        x[0] = pre(0, x[0]);
        x[1] = pre(1, x[1]);
    }
    /// post of both channels of one sample in place, channel 0 first. Default: post of each.
    virtual void postFrame(double x[2])
    {
        x[0] = post(0, x[0]);
        x[1] = post(1, x[1]);
    }
    /// Switches a linear path for inputs too small for the curve's table.
    virtual void setSmallSignalMode(bool on) { (void) on; }

    /// Fills the level tables and the small-signal gain by driving `shape` with the test tone
    /// (89,090 calls, independent of the rate). Preparation time only.
    void characteriseStage();

    /// What characteriseStage measures, kept to give to another stage of the same curve.
    struct Characterisation
    {
        DriveTable average {};
        std::array<DriveTable, kTestLevels> byTestLevel {};
        double smallSignalGain = 1.0;
    };
    /// This stage's level tables and small-signal gain.
    Characterisation characterisation() const noexcept
    {
        return { levelCompensation, levelCompensationByTestLevel, smallSignalGain };
    }
    /// Takes level tables and a small-signal gain measured on a stage of the same curve.
    void applyCharacterisation(const Characterisation& c) noexcept
    {
        levelCompensation = c.average;
        levelCompensationByTestLevel = c.byTestLevel;
        smallSignalGain = c.smallSignalGain;
    }
    /// Average compensation in dB at a drive clamped to 0..48 dB, interpolated linearly.
    double levelAtDrive(double driveDb) const noexcept;
    /// Compensation at a drive clamped to 0..84 dB: selector 0..2 one test level, 3 the largest of
    /// the three, anything else the average table.
    double levelAtDriveFor(double driveDb, int selector) const noexcept;
    /// Level change E(d) − E(d + delta) in dB, extrapolating the tables beyond 0..84 dB.
    double levelChangeAt(double driveDb, double deltaDb, int selector) const noexcept;

    double sampleRate = 48000.0;                                ///< rate given to prepare
    DriveTable levelCompensation {};                            ///< dB per whole drive, average
    std::array<DriveTable, kTestLevels> levelCompensationByTestLevel {}; ///< dB per test level and drive
    double smallSignalGain = 1.0;                               ///< slope of the curve at 0
};

} // namespace kerv::vesk
