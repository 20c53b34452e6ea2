// The voice lane's own stages: gentle variants of the product stages (a soft clip on the positive
// half, a slowly rising inverse hyperbolic sine on the negative half) and two plain curve stages.
#pragma once

#include "stages/ProductStages.h"
#include "stages/Stage.h"

namespace ravelstrike {

/// Stateless asymmetric gentle curves of the voices Warm (mode 0), Fuzz (2) and Diode (5); any
/// other mode passes the signal unchanged.
class GentleCurveStage final : public kerv::vesk::Stage
{
public:
    explicit GentleCurveStage(int curveMode) : mode(curveMode) {}
    const char* name() const override { return "gentle"; }
    /// The mode's curve.
    double shape(double x) override;
    /// The curve on n values, the asinh and the power from the vector math.
    void shapeBlock(double* x, int n) override;

    int mode; ///< 0, 2 or 5 in use
};

/// Hot Tape with a gentle curve: positive half soft-clipped at 0.7, negative half 6·asinh(x/6).
class GentleHotStage final : public kerv::ravelstrike::HotTapeStage
{
public:
    double shape(double x) override;
    /// The curve on n values, the asinh from the vector math (not Hot Tape's curve).
    void shapeBlock(double* x, int n) override;
};

/// Lo-Fi Crush whose staircase follows tanhPade above 0 and 4·asinh(x/4) below.
class GentleCrushStage final : public kerv::ravelstrike::LoFiCrushStage
{
public:
    double shape(double x) override;
    /// The curve on n values, the asinh from the vector math.
    void shapeBlock(double* x, int n) override;
};

/// Blown whose negative drive runs into 4·asinh(y/4) instead of the clip.
class GentleBlownStage final : public kerv::ravelstrike::BlownStage
{
public:
    /// Everything Blown's prepare does, then the gentle DC term (so that shape(0) = 0).
    void prepare(double newSampleRate) override;
    double shape(double x) override;
    void shapeBlock(double* x, int n) override;

    double gentleDcTerm = 0.0; ///< the gentle curve's value at 0 before removal, set by prepare
};

/// Octave whose rectifier is rounded near 0 and whose clip is an asinh.
class GentleOctaveStage final : public kerv::ravelstrike::OctaveStage
{
public:
    double shape(double x) override;
    /// The curve on n values, the asinh from the vector math.
    void shapeBlock(double* x, int n) override;
};

/// The curves a CurveStage can play.
enum class VoiceCurve
{
    identity,   ///< x
    offsetTube, ///< the offset tube curve of "Vesk Tube", computed without its tables
};

/// A stateless stage named "voice" playing one fixed curve.
class CurveStage final : public kerv::vesk::Stage
{
public:
    explicit CurveStage(VoiceCurve which);
    const char* name() const override { return "voice"; }
    /// The chosen curve.
    double shape(double x) override;
    void shapeBlock(double* x, int n) override;

    VoiceCurve curve; ///< fixed at construction

private:
    double tubeRest;  // tanh(0.35), process-wide constant
    double tubeSlope; // 1 / (1 − tanh²(0.35)), process-wide constant
};

} // namespace ravelstrike
