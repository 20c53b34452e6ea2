// The gentle curves and the voice curve stages.
#include "stages/GentleStages.h"
#include "stages/VectorMath.h"

#if defined(__SSE2__)
#include "stages/SimdPair.h"
#endif

#include <algorithm>
#include <cmath>

namespace ravelstrike {
namespace {

using kerv::vesk::fastSine;
using kerv::vesk::tanhPade;

// Shapes samples with asymmetric curves, in most stages a tanhPade bend above 0 and a slower asinh
// or power curve below. Each stage has a one-value form, shape, and an in-place form, shapeBlock,
// which repeat the same constants and have to be changed together. The block forms that need asinh
// go through withAsinh, which works on small stack buffers and so allocates nothing. Stages
// derived from product stages read their settings, such as steps, drive or mix, from the base
// class.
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
        // The derivative of tanh at 0.35 is 1 − t², so its reciprocal brings the curve's slope at
        // 0 back to about 1. Here t is about 0.336 and the slope factor about 1.128.
        return OffsetTube { t, 1.0 / (1.0 - t * t) };
    }();
    return constants;
}

// f on n values in pieces of up to 8, f(v, a, m) with a[i] = asinh(scale·v[i]) from the vector math.
template <typename F>
inline void withAsinh(double* x, int n, double scale, F&& f) noexcept
{
    kerv::vesk::inChunks<8>(x, n, [scale, &f](double* v, int m) {
        double a[8];
        for (int i = 0; i < m; ++i)
            a[i] = v[i] * scale;
        // Runs on the scaled copy, so v still holds the unscaled input when f chooses a branch by
        // its sign.
        kerv::vesk::vmath::asinh(a, m);
        f(v, a, m);
    });
}

// x > 0 ? up·tanhPade(x/up) : down·asinh(x/down) on n values.
void gentleKnee(double* x, int n, double up, double down) noexcept
{
    // The asinh is computed for positive values too and then ignored. Both branches start at 0
    // with slope 1, so they join without a kink; with down = 10, an input of −10 gives about
    // −8.81.
    withAsinh(x, n, 1.0 / down, [up, down](double* v, const double* a, int m) {
        for (int i = 0; i < m; ++i)
            v[i] = v[i] > 0.0 ? tanhPade(v[i] / up) * up : down * a[i];
    });
}

} // namespace

void GentleCurveStage::shapeBlock(double* x, int n)
{
    switch (mode)
    {
    case 0:
        gentleKnee(x, n, 0.75, 10.0);
        return;
    case 2:
        // The gain comes before the knee, so the sign test and both curves see the amplified
        // value, as in shape.
        for (int i = 0; i < n; ++i)
            x[i] *= 2.6;
        gentleKnee(x, n, 0.53, 3.0);
        return;
    case 5:
        kerv::vesk::inChunks<8>(x, n, [](double* v, int m) {
            double p[8];
            // A base of 1 for positive inputs keeps the power defined, as 1 − v/0.03 would turn
            // negative above 0.03.
            for (int i = 0; i < m; ++i)
                p[i] = v[i] > 0.0 ? 1.0 : 1.0 - v[i] / 0.03; // the power's base of the negative half
            kerv::vesk::vmath::pow(p, 0.3, m);
            for (int i = 0; i < m; ++i)
                v[i] = v[i] > 0.0 ? v[i] : (p[i] - 1.0) * (-0.03) / 0.3;
        });
        return;
    default:
        return;
    }
}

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
        // Dividing by 0.3 cancels the exponent in the derivative, giving slope 1 at 0 to match the
        // straight positive half. At x = −0.03 the result is (2^0.3 − 1) · (−0.1), about −0.023.
        return x > 0.0 ? x : (std::pow(1.0 - x / 0.03, 0.3) - 1.0) * (-0.03) / 0.3;
    default:
        return x;
    }
}

double GentleHotStage::shape(double x)
{
    return x > 0.0 ? tanhPade(x / 0.7) * 0.7 : 6.0 * std::asinh(x / 6.0);
}

void GentleHotStage::shapeBlock(double* x, int n)
{
    gentleKnee(x, n, 0.7, 6.0);
}

void GentleCrushStage::shapeBlock(double* x, int n)
{
    // The scale 0.25 is 1/4 and must stay the reciprocal of the 4.0 that multiplies a[i] below.
    withAsinh(x, n, 0.25, [this](double* v, const double* a, int m) {
        for (int i = 0; i < m; ++i)
        {
            const double y = v[i] > 0.0 ? tanhPade(v[i]) : 4.0 * a[i];
            const double t = steps * y;
            v[i] = (t - fastSine(6.283185307179586 * t) * smoothing * 0.15915494309189535) / steps;
        }
    });
}

double GentleCrushStage::shape(double x)
{
    const double y = x > 0.0 ? tanhPade(x) : 4.0 * std::asinh(x / 4.0);
    const double t = steps * y;
    // Subtracting the sine flattens the curve around whole values of t; at smoothing 1 the slope
    // there is 0, at smoothing 0 no stairs remain. With steps = 4, smoothing = 1 and y = 0.3125, t
    // is 1.25 and the result about 0.273. steps must not be 0.
    return (t - fastSine(6.283185307179586 * t) * smoothing * 0.15915494309189535) / steps;
}

void GentleBlownStage::prepare(double newSampleRate)
{
    BlownStage::prepare(newSampleRate);
    // Uses the offset and drive in force after the base prepare. Changing either later without
    // another prepare would move shape(0) away from 0.
    const double rest = offset * drive;
    gentleDcTerm = rest > 0.0 ? tanhPade(rest) : 4.0 * std::asinh(rest / 4.0);
}

double GentleBlownStage::shape(double x)
{
    // Subtracting the soft-clipped copy nearly cancels small inputs, so mainly what exceeds the
    // bend around core reaches the drive.
    const double y = (x - tanhPade(x / core) * core + offset) * drive;
    return (y > 0.0 ? tanhPade(y) : 4.0 * std::asinh(y / 4.0)) - gentleDcTerm;
}

void GentleBlownStage::shapeBlock(double* x, int n)
{
    // The offset keeps the curve's input mostly above 0, where it needs no asinh: value by value.
    kerv::vesk::shapeEach(*this, x, n);
}

void GentleOctaveStage::shapeBlock(double* x, int n)
{
    // The root is a rounded |x| that starts at 0: x = 0.4 gives sqrt(0.25) − 0.3 = 0.2. mix blends
    // it with the plain input, and the asinh follows in a second pass.
    for (int i = 0; i < n; ++i)
        x[i] = ((std::sqrt(x[i] * x[i] + 0.09) - 0.3) * mix + (1.0 - mix) * x[i]) * drive;
    withAsinh(x, n, 1.0, [](double* v, const double* a, int m) { std::copy(a, a + m, v); });
}

double GentleOctaveStage::shape(double x)
{
    return std::asinh(((std::sqrt(x * x + 0.09) - 0.3) * mix + (1.0 - mix) * x) * drive);
}

// Copying the constants into members spares shape and shapeBlock the call to offsetTube and its
// check for first-time initialisation.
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

void CurveStage::shapeBlock(double* x, int n)
{
    if (curve != VoiceCurve::offsetTube)
        return;
#if defined(__SSE2__)
    // The offset tube in two lanes, branch-free.
    namespace vp = kerv::vesk::pair;
    const __m128d offset = vp::splat(0.35), rest = vp::splat(tubeRest), slope = vp::splat(tubeSlope);
    vp::eachPair(x, n, [&](__m128d v) { return _mm_mul_pd(_mm_sub_pd(vp::tanhPade(_mm_add_pd(v, offset)), rest), slope); });
#else
    kerv::vesk::shapeEach(*this, x, n);
#endif
}

} // namespace ravelstrike
