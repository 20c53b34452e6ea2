// The five closed-form stages of the stage library (stage types 0..4): offset tube, tape,
// wavefolder, biased hard fuzz and a quantising crusher with its sample and hold.
#pragma once

#include "stages/Stage.h"

#include <algorithm>

namespace kerv::vesk {

/// Offset soft clip moved back to rest at 0, slope about 1 at 0. Stateless.
class TubeStage final : public Stage
{
public:
    TubeStage();
    const char* name() const override { return "Vesk Tube"; }
    double shape(double x) override { return (tanhPade(x + 0.35) - bias) * slopeNorm; }
    /// shape on n values, two at a time and branch-free.
    void shapeBlock(double* x, int n) override;

    double bias;      ///< tanh(0.35), exact
    double slopeNorm; ///< 1 / (1 − bias²)
};

/// x / √(1 + x²) followed by a one-pole low-pass at min(0.45·rate, 7 kHz).
class TapeStage final : public Stage
{
public:
    const char* name() const override { return "Vesk Tape"; }
    /// Designs the low-pass; leaves the filter states as they are (reset clears them).
    void prepare(double newSampleRate) override;
    void reset() override;
    double shape(double x) override { return x / std::sqrt(1.0 + x * x); }
    void shapeBlock(double* x, int n) override { shapeEach(*this, x, n); }
    double post(int channel, double x) override;

    std::array<double, 2> coefficient { 1.0, 1.0 }; ///< per channel; 1 passes unchanged
    std::array<double, 2> state {};                 ///< per channel
};

/// Wavefolder: the sine of the driven signal.
class FoldStage final : public Stage
{
public:
    const char* name() const override { return "Wavefold"; }
    double shape(double x) override { return fastSine(x); }
    void shapeBlock(double* x, int n) override { shapeEach(*this, x, n); }
};

/// Hard clip with a bias, shifted so that 0 maps to 0 (asymmetric).
class FuzzStage final : public Stage
{
public:
    const char* name() const override { return "Hard Fuzz"; }
    double shape(double x) override { return std::min(std::max((x + 0.12) * 3.0, -1.0), 1.0) - offset; }
    /// shape on n values, two at a time.
    void shapeBlock(double* x, int n) override;

    double offset = 0.36;
};

/// Soft clip quantised to 15 levels, then a 6 kHz sample and hold.
class CrushStage final : public Stage
{
public:
    CrushStage() { reset(); }
    const char* name() const override { return "Crush"; }
    /// Sets the hold step for 6 kHz at the rate, then resets.
    void prepare(double newSampleRate) override;
    void reset() override;
    double shape(double x) override;
    void shapeBlock(double* x, int n) override;
    double post(int channel, double x) override;

    double holdStep = 6000.0 / 48000.0;  ///< hold phase advance per sample
    std::array<double, 2> phase {};      ///< per channel, 1.0 after reset
    std::array<double, 2> held {};       ///< per channel
};

} // namespace kerv::vesk
