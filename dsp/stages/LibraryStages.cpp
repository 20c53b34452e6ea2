// The library stages' filters and curves.
#include "stages/LibraryStages.h"

#include <algorithm>

#if defined(__SSE2__)
#include "stages/SimdPair.h"
#endif

namespace kerv::vesk {

// Implements the block curves of the tube and fuzz stages and the stateful parts of the tape and
// crush stages. Under SSE2 the tube and fuzz curves run on pairs of values, otherwise through
// shapeEach. Tape and crush follow their curve with a post step that keeps memory per channel, so
// a channel's samples must arrive in order after prepare has set the rate.
TubeStage::TubeStage()
    : bias(std::tanh(0.35)), slopeNorm(1.0 / (1.0 - std::tanh(0.35) * std::tanh(0.35)))
{
}

void TubeStage::shapeBlock(double* x, int n)
{
#if defined(__SSE2__)
    const __m128d offset = pair::splat(0.35), rest = pair::splat(bias), slope = pair::splat(slopeNorm);
    pair::eachPair(x, n, [&](__m128d v) { return _mm_mul_pd(_mm_sub_pd(pair::tanhPade(_mm_add_pd(v, offset)), rest), slope); });
#else
    shapeEach(*this, x, n);
#endif
}

void FuzzStage::shapeBlock(double* x, int n)
{
#if defined(__SSE2__)
    // The minimum and maximum with the value second are std::min and std::max, NaN and ties included.
    const __m128d lo = pair::splat(-1.0), hi = pair::splat(1.0), rest = pair::splat(offset);
    pair::eachPair(x, n, [&](__m128d v) {
        const __m128d u = _mm_mul_pd(_mm_add_pd(v, pair::splat(0.12)), pair::splat(3.0));
        return _mm_sub_pd(_mm_min_pd(hi, _mm_max_pd(lo, u)), rest);
    });
#else
    shapeEach(*this, x, n);
#endif
}

void TapeStage::prepare(double newSampleRate)
{
    Stage::prepare(newSampleRate);
    constexpr double pi = 3.14159265358979323846;
    // Stays below Nyquist: 7000 Hz at a rate of 48000, but 3600 Hz at 8000.
    const double corner = std::min(0.45 * newSampleRate, 7000.0);
    coefficient.fill(1.0 - std::exp(-2.0 * pi * corner / newSampleRate));
}

void TapeStage::reset()
{
    state.fill(0.0);
}

double TapeStage::post(int channel, double x)
{
    const auto c = static_cast<unsigned>(channel) & 1u;
    double y = state[c] + coefficient[c] * (x - state[c]);
    if (std::fabs(y) < 1e-25)
        y = 0.0;
    state[c] = y;
    return y;
}


void CrushStage::prepare(double newSampleRate)
{
    Stage::prepare(newSampleRate);
    holdStep = 6000.0 / newSampleRate;
    reset();
}

void CrushStage::reset()
{
    // A full phase makes the first post call take its input instead of returning the cleared
    // value.
    phase.fill(1.0);
    held.fill(0.0);
}

double CrushStage::shape(double x)
{
    // Rounds to sevenths: x = 0.5 gives 7 * 0.462 = 3.23, so 3 / 7.
    return std::nearbyint(7.0 * tanhPade(x)) * 0.14285714285714285;
}

void CrushStage::shapeBlock(double* x, int n)
{
    shapeEach(*this, x, n);
}

double CrushStage::post(int channel, double x)
{
    const auto c = static_cast<unsigned>(channel) & 1u;
    phase[c] += holdStep;
    if (phase[c] < 1.0)
        return held[c];
    // Keeps the remainder, so the average hold rate stays exact when the rate is no multiple of
    // 6000.
    phase[c] -= 1.0;
    held[c] = x;
    return x;
}

} // namespace kerv::vesk
