// Four-times up- and downsampling around the drive chain's shaping: two cascaded halfband stages
// (31 and 11 taps, Kaiser-windowed sinc) in polyphase form on mirrored rings, for one channel, and
// for both channels at once in the two lanes of a vector.
#pragma once

#include <array>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ravelstrike {

/// The odd taps of the outer (β = 8) and inner (β = 6) halfbands, each set summing to 0.5.
void designHalfbandTaps(std::array<double, 16>& outer, std::array<double, 6>& inner) noexcept;

/// The inner 2x stage between the 2x and the 4x rate; used only by HalfbandOversampler.
struct ShortHalfband
{
    std::array<double, 6> g {};          ///< odd taps
    std::array<double, 12> upRing {};    ///< mirrored ring of the last 6 inputs at the 2x rate
    std::array<double, 12> downRing1 {}; ///< first sample of each 4x pair
    std::array<double, 12> downRing2 {}; ///< second sample of each 4x pair
    std::int32_t upIndex = 0;            ///< 0..5
    std::int32_t downIndex = 0;          ///< 0..5

    /// One 2x sample in, two 4x samples out.
    void upsample(double x, double& first, double& second) noexcept;
    /// Two 4x samples in, one 2x sample out.
    double downsample(double x0, double x1) noexcept;
};

/// One channel's 4x oversampler. Call design once (preparation time), then any number of resets
/// and per-sample up/downsample pairs; up then down delays by exactly 18 base-rate samples with
/// unity gain at low frequencies. Allocates nothing.
class HalfbandOversampler
{
public:
    static constexpr int kLatency = 18; ///< base-rate samples of an up/down round trip

    /// Computes both tap sets (independent of the rate) and clears all state.
    void design() noexcept;
    /// Clears every ring, index and the held value; the taps stay.
    void reset() noexcept;
    /// One base-rate sample in, four sub-samples out.
    void upsample(double x, double out[4]) noexcept;
    /// Four sub-samples in, one base-rate sample out.
    double downsample(const double in[4]) noexcept;

private:
    std::array<double, 16> h {};         // odd taps of the outer filter
    std::array<double, 32> upRing {};    // last 16 base-rate inputs
    std::array<double, 32> downRingB {}; // the inner stage's second value of each previous call
    std::array<double, 32> downRingA {}; // the inner stage's first value of each call
    std::int32_t upIndex = 0;
    std::int32_t downIndex = 0;
    ShortHalfband inner;
    double heldB = 0.0;
};

/// Both channels' 4x oversamplers in one: the taps, delay and gain of two HalfbandOversampler, with
/// channel 0 and channel 1 in the two lanes of one vector, each sum folded over the symmetric taps
/// and grouped so that the newest value enters last (every output within 2e-15 of
/// HalfbandOversampler's, relative to the input's peak). Frames are frame[channel][sub-sample].
/// Same call order as HalfbandOversampler.
class StereoHalfbandOversampler
{
public:
    static constexpr int kLatency = HalfbandOversampler::kLatency; ///< base-rate samples of a round trip

    /// Computes the taps and clears all state.
    void design() noexcept;
    /// Clears every ring, index and held value; the taps stay.
    void reset() noexcept;
    /// One base-rate sample of each channel in, four sub-samples of each out.
    inline void upsample(double x0, double x1, double frame[2][4]) noexcept;
    /// Four sub-samples of each channel in, one base-rate sample of each out.
    inline void downsample(const double frame[2][4], double& y0, double& y1) noexcept;

private:
#if defined(__SSE2__)
    using V = __m128d;
    // Σ taps[j]·ring[j] (ring[0] the newest) in four partial sums, the newest value's product last.
    template <int M>
    static V dot(const V* taps, const V* ring, V newest) noexcept;
    template <int N>
    static void push(V* ring, std::int32_t& index, V x) noexcept;

    alignas(16) V h[16] {};          // outer odd taps, both lanes
    alignas(16) V g[6] {};           // inner odd taps, both lanes
    alignas(16) V upRing[32] {};     // outer: last 16 base-rate inputs, mirrored
    alignas(16) V downRingB[32] {};  // outer: the inner stage's second value of each previous call
    alignas(16) V downRingA[32] {};  // outer: the inner stage's first value of each call
    alignas(16) V innerUp[12] {};    // inner: last 6 inputs at the 2x rate
    alignas(16) V innerDown1[12] {}; // inner: first sample of each 4x pair
    alignas(16) V innerDown2[12] {}; // inner: second sample of each 4x pair
    V heldB {};
    std::int32_t upIndex = 0, downIndex = 0, innerUpIndex = 0, innerDownIndex = 0;

    void innerUpsample(V x, V& first, V& second) noexcept;
    V innerDownsample(V x0, V x1) noexcept;
#else
    std::array<HalfbandOversampler, 2> channels;
#endif
};

/// The round trip of StereoHalfbandOversampler with nothing between up and down, as the FIR it
/// equals at the base rate: its 37 taps are the oversampler's impulse response, symmetric about the
/// 18-sample delay. For a band whose colour at the oversampled rate is the identity; within 2e-15
/// of the round trip (relative to the input's peak), at about half its cost.
class StereoRoundTrip
{
public:
    static constexpr int kTaps = 37;

    /// Computes the taps (from an impulse through a StereoHalfbandOversampler) and clears the state.
    void design() noexcept;
    /// Clears the input history; the taps stay.
    void reset() noexcept;
    /// One base-rate sample of each channel in, the round trip's output of each out.
    inline void process(double x0, double x1, double& y0, double& y1) noexcept;

private:
    std::array<double, kTaps> taps {};
    alignas(16) std::array<double, 4 * kTaps> ring {}; // mirrored history, both channels interleaved
    std::int32_t index = 0;
};

inline void StereoRoundTrip::process(double x0, double x1, double& y0, double& y1) noexcept
{
    // Newest first: history[k] is the input k samples ago; the taps are symmetric, so the pairs
    // k and 36 − k share one product (18 pairs and the centre).
    index = index == 0 ? kTaps - 1 : index - 1;
    double* h = ring.data() + 2 * index;
#if defined(__SSE2__)
    const __m128d x = _mm_set_pd(x1, x0);
    _mm_store_pd(h, x);
    _mm_store_pd(h + 2 * kTaps, x);
    __m128d s[4] = { _mm_mul_pd(_mm_set1_pd(taps[18]), _mm_load_pd(h + 36)), _mm_setzero_pd(), _mm_setzero_pd(),
                     _mm_setzero_pd() };
    for (int k = 1; k < 18; ++k)
        s[k & 3] = _mm_add_pd(s[k & 3], _mm_mul_pd(_mm_set1_pd(taps[static_cast<std::size_t>(k)]),
                                                   _mm_add_pd(_mm_load_pd(h + 2 * k), _mm_load_pd(h + 2 * (36 - k)))));
    const __m128d old = _mm_add_pd(_mm_add_pd(s[0], s[1]), _mm_add_pd(s[2], s[3]));
    const __m128d y = _mm_add_pd(old, _mm_mul_pd(_mm_set1_pd(taps[0]), _mm_add_pd(x, _mm_load_pd(h + 72))));
    _mm_storel_pd(&y0, y);
    _mm_storeh_pd(&y1, y);
#else
    h[0] = h[2 * kTaps] = x0;
    h[1] = h[2 * kTaps + 1] = x1;
    double out[2];
    for (int c = 0; c < 2; ++c)
    {
        double v = taps[18] * h[36 + c];
        for (int k = 0; k < 18; ++k)
            v += taps[static_cast<std::size_t>(k)] * (h[2 * k + c] + h[2 * (36 - k) + c]);
        out[c] = v;
    }
    y0 = out[0];
    y1 = out[1];
#endif
}

#if defined(__SSE2__)
template <int M>
inline __m128d StereoHalfbandOversampler::dot(const V* taps, const V* ring, V newest) noexcept
{
    // The taps are symmetric (taps[j] = taps[M − 1 − j]): one product per pair of values.
    V s[4] = { _mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd() };
    for (int j = 1; j < M / 2; ++j)
        s[(j - 1) & 3] = _mm_add_pd(s[(j - 1) & 3], _mm_mul_pd(taps[j], _mm_add_pd(ring[j], ring[M - 1 - j])));
    const V old = _mm_add_pd(_mm_add_pd(s[0], s[1]), _mm_add_pd(s[2], s[3]));
    return _mm_add_pd(old, _mm_mul_pd(taps[0], _mm_add_pd(newest, ring[M - 1])));
}

template <int N>
inline void StereoHalfbandOversampler::push(V* ring, std::int32_t& index, V x) noexcept
{
    index = index == 0 ? N - 1 : index - 1;
    ring[index] = x;
    ring[index + N] = x;
}

inline void StereoHalfbandOversampler::innerUpsample(V x, V& first, V& second) noexcept
{
    push<6>(innerUp, innerUpIndex, x);
    const V* r = innerUp + innerUpIndex;
    const V y = dot<6>(g, r, x);
    first = _mm_add_pd(y, y);
    second = r[2];
}

inline __m128d StereoHalfbandOversampler::innerDownsample(V x0, V x1) noexcept
{
    push<6>(innerDown1, innerDownIndex, x0);
    innerDown2[innerDownIndex] = x1;
    innerDown2[innerDownIndex + 6] = x1;
    return _mm_add_pd(dot<6>(g, innerDown1 + innerDownIndex, x0),
                      _mm_mul_pd(_mm_set1_pd(0.5), innerDown2[innerDownIndex + 3]));
}

inline void StereoHalfbandOversampler::upsample(double x0, double x1, double frame[2][4]) noexcept
{
    const V x = _mm_set_pd(x1, x0);
    push<16>(upRing, upIndex, x);
    const V* r = upRing + upIndex;
    const V y = dot<16>(h, r, x);
    V out[4];
    innerUpsample(_mm_add_pd(y, y), out[0], out[1]);
    innerUpsample(r[7], out[2], out[3]);
    for (int j = 0; j < 4; ++j)
    {
        _mm_storel_pd(&frame[0][j], out[j]);
        _mm_storeh_pd(&frame[1][j], out[j]);
    }
}

inline void StereoHalfbandOversampler::downsample(const double frame[2][4], double& y0, double& y1) noexcept
{
    const V a = innerDownsample(_mm_set_pd(frame[1][0], frame[0][0]), _mm_set_pd(frame[1][1], frame[0][1]));
    const V b = innerDownsample(_mm_set_pd(frame[1][2], frame[0][2]), _mm_set_pd(frame[1][3], frame[0][3]));
    push<16>(downRingB, downIndex, heldB);
    downRingA[downIndex] = a;
    downRingA[downIndex + 16] = a;
    const V y = _mm_add_pd(dot<16>(h, downRingB + downIndex, heldB), _mm_mul_pd(_mm_set1_pd(0.5), downRingA[downIndex + 8]));
    heldB = b;
    _mm_storel_pd(&y0, y);
    _mm_storeh_pd(&y1, y);
}
#else
inline void StereoHalfbandOversampler::upsample(double x0, double x1, double frame[2][4]) noexcept
{
    channels[0].upsample(x0, frame[0]);
    channels[1].upsample(x1, frame[1]);
}

inline void StereoHalfbandOversampler::downsample(const double frame[2][4], double& y0, double& y1) noexcept
{
    y0 = channels[0].downsample(frame[0]);
    y1 = channels[1].downsample(frame[1]);
}
#endif

} // namespace ravelstrike
