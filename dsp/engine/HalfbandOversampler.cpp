// Halfband designs and the polyphase up/down paths of the 4x oversampler.
#include "engine/HalfbandOversampler.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace ravelstrike {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Zeroth-order modified Bessel function of the first kind, by its power series.
double besselI0(double x) noexcept
{
    double sum = 1.0, term = 1.0;
    const double half = 0.5 * x;
    for (int m = 1; m <= 39; ++m)
    {
        term *= half / m;
        const double t = term * term;
        sum += t;
        if (t < 1e-14 * sum)
            break;
    }
    return sum;
}

// The M odd taps of a Kaiser-windowed halfband, scaled so that they sum to 0.5.
template <std::size_t M>
void designHalfband(std::array<double, M>& taps, double beta) noexcept
{
    constexpr int m = static_cast<int>(M);
    const double i0Beta = besselI0(beta);
    double sum = 0.0;
    for (int k = 0; k < m; ++k)
    {
        const double t = 2.0 * k - (m - 1);
        const double r = t / (m - 1);
        const double w = besselI0(beta * std::sqrt(std::max(0.0, 1.0 - r * r))) / i0Beta;
        const double tap = std::sin(t * kPi / 2.0) / (t * kPi) * w;
        taps[static_cast<std::size_t>(k)] = tap;
        sum += tap;
    }
    for (auto& tap : taps)
        tap *= 0.5 / sum;
}

// Stores x as the newest value of a mirrored ring of N values in 2N slots.
template <std::size_t Slots>
inline void pushMirrored(std::array<double, Slots>& ring, std::int32_t& index, double x) noexcept
{
    constexpr std::int32_t n = static_cast<std::int32_t>(Slots / 2);
    index = (index + n - 1) % n;
    ring[static_cast<std::size_t>(index)] = x;
    ring[static_cast<std::size_t>(index + n)] = x;
}

// Σ taps[j]·ring[index + j], the taps against the newest values, newest first. The newest value
// is taken from the register it was just stored from: a vector load over a fresh scalar store
// cannot be forwarded and stalls the pipeline.
template <std::size_t M>
inline double dot(const std::array<double, M>& taps, double newestValue, const double* newest) noexcept
{
    double y = taps[0] * newestValue;
    for (std::size_t j = 1; j < M; ++j)
        y += taps[j] * newest[j];
    return y;
}

} // namespace

void ShortHalfband::upsample(double x, double& first, double& second) noexcept
{
    pushMirrored(upRing, upIndex, x);
    const double* r = upRing.data() + upIndex;
    first = 2.0 * dot(g, x, r);
    second = r[2];
}

double ShortHalfband::downsample(double x0, double x1) noexcept
{
    // Both rings share one index: push into the first, then mirror the same slot in the second.
    pushMirrored(downRing1, downIndex, x0);
    downRing2[static_cast<std::size_t>(downIndex)] = x1;
    downRing2[static_cast<std::size_t>(downIndex + 6)] = x1;
    return dot(g, x0, downRing1.data() + downIndex) + 0.5 * downRing2[static_cast<std::size_t>(downIndex + 3)];
}

void designHalfbandTaps(std::array<double, 16>& outer, std::array<double, 6>& inner) noexcept
{
    designHalfband(outer, 8.0);
    designHalfband(inner, 6.0);
}

void HalfbandOversampler::design() noexcept
{
    designHalfbandTaps(h, inner.g);
    reset();
}

void HalfbandOversampler::reset() noexcept
{
    upRing.fill(0.0);
    downRingB.fill(0.0);
    downRingA.fill(0.0);
    upIndex = 0;
    downIndex = 0;
    inner.upRing.fill(0.0);
    inner.downRing1.fill(0.0);
    inner.downRing2.fill(0.0);
    inner.upIndex = 0;
    inner.downIndex = 0;
    heldB = 0.0;
}

void HalfbandOversampler::upsample(double x, double out[4]) noexcept
{
    pushMirrored(upRing, upIndex, x);
    const double* r = upRing.data() + upIndex;
    const double y = dot(h, x, r);
    inner.upsample(2.0 * y, out[0], out[1]);
    inner.upsample(r[7], out[2], out[3]);
}

double HalfbandOversampler::downsample(const double in[4]) noexcept
{
    const double a = inner.downsample(in[0], in[1]);
    const double b = inner.downsample(in[2], in[3]);
    pushMirrored(downRingB, downIndex, heldB);
    downRingA[static_cast<std::size_t>(downIndex)] = a;
    downRingA[static_cast<std::size_t>(downIndex + 16)] = a;
    const double y = dot(h, heldB, downRingB.data() + downIndex) + 0.5 * downRingA[static_cast<std::size_t>(downIndex + 8)];
    heldB = b;
    return y;
}

void StereoHalfbandOversampler::design() noexcept
{
#if defined(__SSE2__)
    std::array<double, 16> outer {};
    std::array<double, 6> innerTaps {};
    designHalfbandTaps(outer, innerTaps);
    for (std::size_t j = 0; j < outer.size(); ++j)
        h[j] = _mm_set1_pd(outer[j]);
    for (std::size_t j = 0; j < innerTaps.size(); ++j)
        g[j] = _mm_set1_pd(innerTaps[j]);
    reset();
#else
    for (auto& c : channels)
        c.design();
#endif
}

void StereoHalfbandOversampler::reset() noexcept
{
#if defined(__SSE2__)
    const V zero = _mm_setzero_pd();
    std::fill(std::begin(upRing), std::end(upRing), zero);
    std::fill(std::begin(downRingB), std::end(downRingB), zero);
    std::fill(std::begin(downRingA), std::end(downRingA), zero);
    std::fill(std::begin(innerUp), std::end(innerUp), zero);
    std::fill(std::begin(innerDown1), std::end(innerDown1), zero);
    std::fill(std::begin(innerDown2), std::end(innerDown2), zero);
    heldB = zero;
    upIndex = downIndex = innerUpIndex = innerDownIndex = 0;
#else
    for (auto& c : channels)
        c.reset();
#endif
}

void StereoRoundTrip::design() noexcept
{
    StereoHalfbandOversampler os;
    os.design();
    for (int n = 0; n < kTaps; ++n)
    {
        double frame[2][4], y0 = 0.0, y1 = 0.0;
        os.upsample(n == 0 ? 1.0 : 0.0, 0.0, frame);
        os.downsample(frame, y0, y1);
        taps[static_cast<std::size_t>(n)] = y0;
    }
    // The response is symmetric about its centre: one value for each pair.
    for (int k = 0; k < kTaps / 2; ++k)
        taps[static_cast<std::size_t>(kTaps - 1 - k)] = taps[static_cast<std::size_t>(k)];
    reset();
}

void StereoRoundTrip::reset() noexcept
{
    ring.fill(0.0);
    index = 0;
}

} // namespace ravelstrike
