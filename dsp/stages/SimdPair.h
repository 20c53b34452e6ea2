// Two-lane (SSE2) forms of the lanes' scalar helpers, for processing both channels of a frame at
// once: each lane performs the same IEEE operations in the same order as the scalar helper (bit
// for bit), but where a helper says it is arranged for a shorter path (then within a few ULP).
// Lane 0 is channel 0, lane 1 channel 1.
#pragma once

#if defined(__SSE2__)
#include "stages/DspMath.h"
#include "stages/Stage.h"

#include <emmintrin.h>

namespace kerv::vesk::pair {

/// Both lanes v.
inline __m128d splat(double v) noexcept { return _mm_set1_pd(v); }
/// Lanes (a, b).
inline __m128d make(double a, double b) noexcept { return _mm_set_pd(b, a); }
/// Lane 0.
inline double first(__m128d v) noexcept { return _mm_cvtsd_f64(v); }
/// Lane 1.
inline double second(__m128d v) noexcept { return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); }
/// a = lane 0, b = lane 1.
inline void store(double& a, double& b, __m128d v) noexcept
{
    _mm_storel_pd(&a, v);
    _mm_storeh_pd(&b, v);
}

/// Per lane: mask ? yes : no (mask from a comparison).
inline __m128d select(__m128d mask, __m128d yes, __m128d no) noexcept
{
    return _mm_or_pd(_mm_and_pd(mask, yes), _mm_andnot_pd(mask, no));
}
/// std::fabs.
inline __m128d abs(__m128d v) noexcept { return _mm_andnot_pd(splat(-0.0), v); }
/// dsp::flushed on both lanes: |v| < floor ? 0 : v.
inline __m128d flush(__m128d v, double floor = dsp::kStateFloor) noexcept
{
    return _mm_andnot_pd(_mm_cmplt_pd(abs(v), splat(floor)), v);
}
/// std::clamp(v, lo, hi): (v < lo) ? lo : (hi < v) ? hi : v.
inline __m128d clamp(__m128d v, __m128d lo, __m128d hi) noexcept
{
    return select(_mm_cmplt_pd(v, lo), lo, select(_mm_cmplt_pd(hi, v), hi, v));
}
/// The numerator p(s) and denominator q(s) of vesk::tanhPade(x) = x·p(x²)/q(x²), in Estrin's form
/// (two products deep instead of three; within a few ULP of the scalar's Horner form).
inline void tanhPadeParts(__m128d s, __m128d& p, __m128d& q) noexcept
{
    const __m128d s2 = _mm_mul_pd(s, s);
    p = _mm_add_pd(_mm_add_pd(splat(135135.0), _mm_mul_pd(splat(17325.0), s)), _mm_mul_pd(s2, _mm_add_pd(splat(378.0), s)));
    q = _mm_add_pd(_mm_add_pd(splat(135135.0), _mm_mul_pd(splat(62370.0), s)),
                   _mm_mul_pd(s2, _mm_add_pd(splat(3150.0), _mm_mul_pd(splat(28.0), s))));
}
/// vesk::tanhPade, within a few ULP (its rational in Estrin's form).
inline __m128d tanhPade(__m128d x) noexcept
{
    __m128d p, q;
    tanhPadeParts(_mm_mul_pd(x, x), p, q);
    const __m128d r = _mm_div_pd(_mm_mul_pd(x, p), q);
    return select(_mm_cmpgt_pd(x, splat(4.97)), splat(1.0), select(_mm_cmplt_pd(x, splat(-4.97)), splat(-1.0), r));
}
/// One step of a tanh slew limiter: state + tanhPade((v − state)/limit)·limit, flushed, for limit > 0
/// with inverse = 1/limit. Inside the rational's range the step is Δ·p/q of z = Δ·inverse (z·limit
/// is Δ), so that the state waits on one product, the rational and one division.
inline __m128d slewStep(__m128d state, __m128d v, __m128d limit, __m128d inverse) noexcept
{
    const __m128d delta = _mm_sub_pd(v, state);
    const __m128d z = _mm_mul_pd(delta, inverse);
    __m128d p, q;
    tanhPadeParts(_mm_mul_pd(z, z), p, q);
    const __m128d inside = _mm_div_pd(_mm_mul_pd(delta, p), q);
    const __m128d step = select(_mm_cmpgt_pd(z, splat(4.97)), limit,
                                select(_mm_cmplt_pd(z, splat(-4.97)), _mm_sub_pd(_mm_setzero_pd(), limit), inside));
    return flush(_mm_add_pd(state, step));
}
/// dsp::follow: envelope += (v − envelope)·(v > envelope ? attack : release), flushed.
inline void follow(__m128d& envelope, __m128d v, double attack, double release) noexcept
{
    const __m128d coefficient = select(_mm_cmpgt_pd(v, envelope), splat(attack), splat(release));
    envelope = flush(_mm_add_pd(envelope, _mm_mul_pd(_mm_sub_pd(v, envelope), coefficient)));
}
/// A biquad's coefficients in both lanes, for a loop that keeps them in registers.
struct BiquadLanes
{
    __m128d b0, b1, b2, a1, a2;
};
/// The coefficients of any record with b0, b1, b2, a1, a2, in both lanes.
template <class Coefficients>
inline BiquadLanes lanesOf(const Coefficients& c) noexcept
{
    return { splat(c.b0), splat(c.b1), splat(c.b2), splat(c.a1), splat(c.a2) };
}
/// A biquad's direct-form-I memories of both channels, lane 0 channel 0.
struct BiquadMemoryLanes
{
    __m128d x1, x2, y1, y2;
};
/// The memories m0 (lane 0) and m1 (lane 1), any records with x1, x2, y1, y2, as lanes, and back.
template <class Memory>
inline BiquadMemoryLanes lanesOf(const Memory& m0, const Memory& m1) noexcept
{
    return { make(m0.x1, m1.x1), make(m0.x2, m1.x2), make(m0.y1, m1.y1), make(m0.y2, m1.y2) };
}
template <class Memory>
inline void store(Memory& m0, Memory& m1, const BiquadMemoryLanes& m) noexcept
{
    store(m0.x1, m1.x1, m.x1);
    store(m0.x2, m1.x2, m.x2);
    store(m0.y1, m1.y1, m.y1);
    store(m0.y2, m1.y2, m.y2);
}
/// Memories laid out side by side (any record with x1[2], x2[2], y1[2], y2[2], 16-byte aligned) as
/// lanes, and back.
template <class Pair>
inline BiquadMemoryLanes lanesOfPair(const Pair& m) noexcept
{
    return { _mm_load_pd(m.x1), _mm_load_pd(m.x2), _mm_load_pd(m.y1), _mm_load_pd(m.y2) };
}
template <class Pair>
inline void storePair(Pair& m, const BiquadMemoryLanes& v) noexcept
{
    _mm_store_pd(m.x1, v.x1);
    _mm_store_pd(m.x2, v.x2);
    _mm_store_pd(m.y1, v.y1);
    _mm_store_pd(m.y2, v.y2);
}
/// One direct-form-I biquad step on both lanes, the one two-lane form of every biquad here: the
/// operations of dsp::biquadStep in its order (each lane equals the scalar step bit for bit); the
/// stored y1 is flushed below `floor` (0 keeps it as it is); returns y.
inline __m128d biquad(const BiquadLanes& c, BiquadMemoryLanes& m, __m128d x, double floor) noexcept
{
    const __m128d y = _mm_add_pd(_mm_sub_pd(_mm_mul_pd(c.b0, x), _mm_mul_pd(c.a1, m.y1)),
                                 _mm_sub_pd(_mm_add_pd(_mm_mul_pd(c.b1, m.x1), _mm_mul_pd(c.b2, m.x2)), _mm_mul_pd(c.a2, m.y2)));
    m.x2 = m.x1;
    m.x1 = x;
    m.y2 = m.y1;
    m.y1 = floor > 0.0 ? flush(y, floor) : y;
    return y;
}
/// The same step on any coefficient record (b0, b1, b2, a1, a2) and the memories m0 (lane 0) and m1
/// (lane 1) of any records with x1, x2, y1, y2.
template <class Coefficients, class Memory>
inline __m128d biquad(const Coefficients& c, Memory& m0, Memory& m1, __m128d x, double floor) noexcept
{
    BiquadMemoryLanes m = lanesOf(m0, m1);
    const __m128d y = biquad(lanesOf(c), m, x, floor);
    store(m0, m1, m);
    return y;
}
/// The step on memories laid out side by side (see lanesOfPair).
template <class Coefficients, class Pair>
inline __m128d biquadPair(const Coefficients& c, Pair& m, __m128d x, double floor) noexcept
{
    BiquadMemoryLanes lanes = lanesOfPair(m);
    const __m128d y = biquad(lanesOf(c), lanes, x, floor);
    storePair(m, lanes);
    return y;
}
/// A section left out (the identity) whose side-by-side memories follow the signal: x1 = y1 = x.
template <class Pair>
inline void followPair(Pair& m, __m128d x) noexcept
{
    _mm_store_pd(m.x2, _mm_load_pd(m.x1));
    _mm_store_pd(m.y2, _mm_load_pd(m.y1));
    _mm_store_pd(m.x1, x);
    _mm_store_pd(m.y1, x);
}
/// A biquad left out (the identity) whose memories follow the signal on both lanes, so that a
/// section that starts later begins from the recent past: x1 = y1 = x.
template <class Memory>
inline void follow(Memory& m0, Memory& m1, __m128d x) noexcept
{
    m0.x2 = m0.x1;
    m1.x2 = m1.x1;
    m0.y2 = m0.y1;
    m1.y2 = m1.y1;
    _mm_storel_pd(&m0.x1, x);
    _mm_storeh_pd(&m1.x1, x);
    _mm_storel_pd(&m0.y1, x);
    _mm_storeh_pd(&m1.y1, x);
}
/// StereoBiquad::process on channel 0 (lane 0) and channel 1 (lane 1).
inline __m128d process(StereoBiquad& f, __m128d x) noexcept
{
    return biquad(f, f.memory[0], f.memory[1], x, dsp::kStateFloor);
}
/// The natural logarithm's steps for logAtLeastOne: for the mantissa's 128 intervals [1 + i/128,
/// 1 + (i + 1)/128), the reciprocal c of the interval's middle (rounded to a double) and −ln c, built
/// at compile time in long double (each within an ULP of the true value), interleaved.
struct LogSteps
{
    double v[256] {};

    static constexpr long double lnOf(long double x) noexcept // 2·atanh((x − 1)/(x + 1)), 0.5 < x ≤ 1
    {
        const long double s = (x - 1.0L) / (x + 1.0L), s2 = s * s;
        long double term = s, sum = 0.0L;
        for (int k = 0; k < 40; ++k, term *= s2)
            sum += term / (2 * k + 1);
        return 2.0L * sum;
    }
    constexpr LogSteps() noexcept
    {
        for (int i = 0; i < 128; ++i)
        {
            const double c = static_cast<double>(1.0L / (1.0L + (i + 0.5L) / 128.0L));
            v[2 * i] = c;
            v[2 * i + 1] = static_cast<double>(-lnOf(c));
        }
    }
};
inline constexpr LogSteps kLogSteps {};

/// ln t for t ≥ 1 on both lanes (infinity and NaN as they are), without a division: t = 2^e·m,
/// m in one of 128 intervals with its reciprocal middle c, ln t = e·ln 2 − ln c + ln(1 + r) of
/// r = m·c − 1 (|r| ≤ 2^−8) by its series to r⁶. Within 5e-16 of ln t (absolute up to e, relative
/// above).
inline __m128d logAtLeastOne(__m128d t) noexcept
{
    const __m128i bits = _mm_castpd_si128(t);
    // The exponent field E as a double: the bits of 2^52 + E, less 2^52 + 1023.
    const __m128d e = _mm_sub_pd(_mm_castsi128_pd(_mm_or_si128(_mm_srli_epi64(bits, 52), _mm_castpd_si128(splat(0x1p52)))),
                                 splat(0x1p52 + 1023.0));
    const __m128i index = _mm_and_si128(_mm_srli_epi64(bits, 45), _mm_set1_epi64x(127));
    const long long i0 = _mm_cvtsi128_si64(index), i1 = _mm_cvtsi128_si64(_mm_unpackhi_epi64(index, index));
    const __m128d step0 = _mm_loadu_pd(kLogSteps.v + 2 * i0), step1 = _mm_loadu_pd(kLogSteps.v + 2 * i1);
    const __m128d c = _mm_unpacklo_pd(step0, step1), lnStep = _mm_unpackhi_pd(step0, step1);
    const __m128d m = _mm_castsi128_pd(_mm_or_si128(_mm_and_si128(bits, _mm_set1_epi64x(0x000FFFFFFFFFFFFFLL)),
                                                    _mm_castpd_si128(splat(1.0))));
    const __m128d r = _mm_sub_pd(_mm_mul_pd(m, c), splat(1.0));
    const __m128d r2 = _mm_mul_pd(r, r);
    // ln(1 + r) = r + r²·q(r), q in Estrin's form.
    const __m128d q = _mm_add_pd(_mm_add_pd(splat(-0.5), _mm_mul_pd(r, splat(1.0 / 3.0))),
                                 _mm_mul_pd(r2, _mm_add_pd(_mm_add_pd(splat(-0.25), _mm_mul_pd(r, splat(0.2))),
                                                           _mm_mul_pd(r2, splat(-1.0 / 6.0)))));
    // ln 2 in two parts, the first with 32 trailing zero bits so that e times it is exact.
    const __m128d high = _mm_add_pd(_mm_mul_pd(e, splat(6.93147180369123816490e-01)), lnStep);
    const __m128d low = _mm_add_pd(_mm_mul_pd(r2, q), _mm_mul_pd(e, splat(1.90821492927058770002e-10)));
    const __m128d y = _mm_add_pd(high, _mm_add_pd(r, low));
    const __m128d special = _mm_cmpnle_pd(t, splat(1.7976931348623157e308)); // infinity or NaN
    return select(special, t, y);
}

/// asinh on both lanes as sign·ln(|x| + √(x² + 1)) through logAtLeastOne: within 1e-15 absolute
/// below 1 in magnitude and 1e-15 relative above; NaN stays NaN, ±infinity as it is.
inline __m128d asinh(__m128d x) noexcept
{
    const __m128d sign = _mm_and_pd(x, splat(-0.0));
    const __m128d a = abs(x);
    // Above 2^500 the square would overflow; there √(a² + 1) is a to the last bit.
    const __m128d huge = _mm_cmpgt_pd(a, splat(0x1p500));
    const __m128d root = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(a, a), splat(1.0)));
    return _mm_or_pd(sign, logAtLeastOne(_mm_add_pd(a, select(huge, a, root))));
}
/// x[i] = f(x[i]) for 0 ≤ i < n, two values at a time through f (a vector to a vector), a last odd
/// value in both lanes of its own: for a stage's shapeBlock, each lane the scalar curve's operations.
template <class F>
inline void eachPair(double* x, int n, F&& f) noexcept
{
    int i = 0;
    for (; i + 2 <= n; i += 2)
        _mm_storeu_pd(x + i, f(_mm_loadu_pd(x + i)));
    if (i < n)
        x[i] = _mm_cvtsd_f64(f(_mm_set1_pd(x[i])));
}
} // namespace kerv::vesk::pair
#endif
