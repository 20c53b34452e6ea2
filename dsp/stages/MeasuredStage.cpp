// The measured-curve stage: bucket index over the curve's range, linear interpolation, a linear
// path for tiny inputs and a DC blocker.
#include "stages/MeasuredStage.h"

#include <algorithm>
#include <cmath>

namespace kerv::vesk {
namespace {
constexpr double kInputScale = 0.251188643150958; // −12 dB
// Counted in curve units, after the input scaling. It is both the half-width of the linear path
// and the step of the slope measurement in prepare, so the straight line meets the curve at both
// of its ends.
constexpr double kSmallSignal = 1e-5;
} // namespace

MeasuredStage::MeasuredStage(int curveIndex) : curve(&measuredCurve(curveIndex)) {}

const char* MeasuredStage::name() const { return curve->name; }

void MeasuredStage::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    const float* x = curve->x;
    // The last point that still has a right-hand neighbour; interpolation reads j + 1, so j must
    // stop here.
    const auto last = static_cast<std::int32_t>(curve->count) - 2;
    xMin = x[0];
    xMax = x[curve->count - 1];
    xRange = xMax - xMin;

    bucketIndex.assign(kBuckets + 1, 0); // reuses the storage of an earlier prepare
    std::int32_t j = 0;
    // j only moves forward, so one pass fills the index; this relies on ascending x values. Entry
    // b holds the segment containing the bucket's left edge: over −16..16, bucket 4096 starts at
    // 0.
    for (int b = 0; b <= kBuckets; ++b)
    {
        if (j < last)
        {
            const double v = b * xRange * 0.0001220703125 + xMin;
            while (j < last && v >= x[j + 1])
                ++j;
        }
        bucketIndex[static_cast<size_t>(b)] = j;
    }

    dcCoefficient = std::exp(-94.24777960769379 / sampleRate);
    // curveValue needs the range and the bucket index, so the slope can be measured only after
    // both are set.
    const double above = curveValue(kSmallSignal), below = curveValue(-kSmallSignal);
    linearGain = (above - below) / (2.0 * kSmallSignal);
    linearOffset = (above + below) * 0.5;
    reset();
}

double MeasuredStage::curveValue(double u) const noexcept
{
    const float* x = curve->x;
    const float* y = curve->y;
    const auto count = static_cast<std::int32_t>(curve->count);
    if (std::isnan(u)) // would pass both range checks and index past the buckets
        return 0.0;
    if (u <= xMin)
        return y[0];
    if (u >= xMax)
        return y[count - 1];
    // Rounding can bring u just below xMax to kBuckets itself, which the extra index entry covers.
    const double b = std::min(std::floor((u - xMin) * kBuckets / xRange), static_cast<double>(kBuckets));
    std::int32_t j = bucketIndex[static_cast<size_t>(b)];
    // Several points may share a bucket, so walk from its first segment to the one holding u.
    while (j < count - 2 && u >= x[j + 1])
        ++j;
    // Two points with equal x would divide by zero; the later point's value is taken instead.
    const double f = x[j + 1] > x[j] ? (u - x[j]) / (static_cast<double>(x[j + 1]) - x[j]) : 1.0;
    const float dy = y[j + 1] - y[j];
    return y[j] + static_cast<double>(dy) * f;
}

double MeasuredStage::shape(double x)
{
    const double u = x * kInputScale;
    if (smallSignalMode && std::fabs(u) < kSmallSignal)
        return u * linearGain + linearOffset;
    return curveValue(u);
}

void MeasuredStage::shapeBlock(double* x, int n)
{
    shapeEach(*this, x, n);
}

double MeasuredStage::post(int channel, double x)
{
    Memory& m = memory[static_cast<unsigned>(channel) & 1u];
    // A constant input cancels in the difference and decays to 0, while the (1 + c)/2 factor keeps
    // the gain at half the sample rate at 1.
    const double y = (x - m.x1) * (dcCoefficient + 1.0) / 2.0 + dcCoefficient * m.y1;
    m.x1 = x;
    m.y1 = dsp::flushed(y);
    return y;
}

void MeasuredStage::reset() { memory = {}; }

void MeasuredStage::setSmallSignalMode(bool on) { smallSignalMode = on; }

} // namespace kerv::vesk
