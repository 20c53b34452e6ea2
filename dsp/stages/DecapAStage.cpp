// The Decap A stage: the measured curve looked up by bisection while tabulating, then a DC blocker.
#include "stages/DecapAStage.h"

#include "stages/ModelData.h"

#include <cmath>

namespace kerv::vesk {
namespace {

// The measured curve at v: bisection for the interval, linear interpolation, end values outside.
double measuredCurve(double v) noexcept
{
    using namespace modeldata;
    if (!(v > kDecapAX[0]))
        return kDecapAY[0];
    if (v >= kDecapAX[kDecapAPoints - 1])
        return kDecapAY[kDecapAPoints - 1];
    int lo = 0, hi = kDecapAPoints - 1;
    while (hi - lo > 1)
    {
        const int mid = (lo + hi) / 2;
        if (kDecapAX[mid] <= v)
            lo = mid;
        else
            hi = mid;
    }
    const double f = (v - kDecapAX[lo]) / (kDecapAX[hi] - kDecapAX[lo]);
    return kDecapAY[lo] + (kDecapAY[hi] - kDecapAY[lo]) * f;
}

} // namespace

const char* DecapAStage::name() const { return "Decap A (his .16)"; }

void DecapAStage::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    blockerCoefficient = std::exp(-1.0 / (0.011 * sampleRate));
    curve.fill([](double x) { return measuredCurve(x * modeldata::kDecapAInputScale * 0.25); });
    bias = curve(0.0);
    reset();
}

void DecapAStage::reset() { memory = {}; }

double DecapAStage::shape(double x) { return curve(x) - bias; }

double DecapAStage::post(int channel, double x)
{
    Memory& m = memory[static_cast<unsigned>(channel) & 1u];
    double y = x - m.x1 + blockerCoefficient * m.y1;
    if (std::fabs(y) < 1e-25)
        y = 0.0;
    m.x1 = x;
    m.y1 = y;
    return y;
}

} // namespace kerv::vesk
