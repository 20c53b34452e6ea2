// The gentle curves and the voice curve stages.
#include "stages/GentleStages.h"

#include <cmath>

namespace ravelstrike {
namespace {

using kerv::vesk::fastSine;
using kerv::vesk::tanhPade;

struct OffsetTube
{
    double rest;
    double slope;
};

// Computed once per process; the first caller is a constructor, never the audio thread.
const OffsetTube& offsetTube()
{
    static const OffsetTube constants = [] {
        const double t = std::tanh(0.35);
        return OffsetTube { t, 1.0 / (1.0 - t * t) };
    }();
    return constants;
}

} // namespace

double GentleCurveStage::shape(double x)
{
    switch (mode)
    {
    case 0:
        return x > 0.0 ? tanhPade(x / 0.75) * 0.75 : 10.0 * std::asinh(x / 10.0);
    case 2:
    {
        const double y = 2.6 * x;
        return y > 0.0 ? tanhPade(y / 0.53) * 0.53 : 3.0 * std::asinh(y / 3.0);
    }
    case 5:
        return x > 0.0 ? x : (std::pow(1.0 - x / 0.03, 0.3) - 1.0) * (-0.03) / 0.3;
    default:
        return x;
    }
}

double GentleHotStage::shape(double x)
{
    return x > 0.0 ? tanhPade(x / 0.7) * 0.7 : 6.0 * std::asinh(x / 6.0);
}

double GentleCrushStage::shape(double x)
{
    const double y = x > 0.0 ? tanhPade(x) : 4.0 * std::asinh(x / 4.0);
    const double t = steps * y;
    return (t - fastSine(6.283185307179586 * t) * smoothing * 0.15915494309189535) / steps;
}

void GentleBlownStage::prepare(double newSampleRate)
{
    BlownStage::prepare(newSampleRate);
    const double rest = offset * drive;
    gentleDcTerm = rest > 0.0 ? tanhPade(rest) : 4.0 * std::asinh(rest / 4.0);
}

double GentleBlownStage::shape(double x)
{
    const double y = (x - tanhPade(x / core) * core + offset) * drive;
    return (y > 0.0 ? tanhPade(y) : 4.0 * std::asinh(y / 4.0)) - gentleDcTerm;
}

double GentleOctaveStage::shape(double x)
{
    return std::asinh(((std::sqrt(x * x + 0.09) - 0.3) * mix + (1.0 - mix) * x) * drive);
}

CurveStage::CurveStage(VoiceCurve which)
    : curve(which), tubeRest(offsetTube().rest), tubeSlope(offsetTube().slope)
{
}

double CurveStage::shape(double x)
{
    if (curve == VoiceCurve::offsetTube)
        return (tanhPade(x + 0.35) - tubeRest) * tubeSlope;
    return x;
}

} // namespace ravelstrike
