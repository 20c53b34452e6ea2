// Radix-2 FFT of the even/odd-packed real frame, then the split into the real spectrum.
#include "motion/RealFft.h"

#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace ravelstrike {

namespace {

constexpr double kPi = 3.14159265358979323846;

// One butterfly size over h pairs (a[j], b[j]) with twiddles w[j]. All loads come before any
// store: a and b lie a power of two apart, and a store between them would stall the next load
// on the address alias.
void butterflies(double* __restrict ar, double* __restrict ai, double* __restrict br, double* __restrict bi,
                 const double* __restrict wr, const double* __restrict wi, int h) noexcept
{
    for (int j = 0; j < h; ++j)
    {
        const double xr = ar[j], xi = ai[j], yr = br[j], yi = bi[j];
        const double tr = yr * wr[j] - yi * wi[j];
        const double ti = yr * wi[j] + yi * wr[j];
        ar[j] = xr + tr;
        ai[j] = xi + ti;
        br[j] = xr - tr;
        bi[j] = xi - ti;
    }
}

// Two butterfly sizes, s = 2h then 2s, over the four quarters of a block of 2s values: the
// butterflies of two single passes, with half the trips through memory. The second size's
// twiddle j + h is −i times its twiddle j, so that product needs no multiplication of its own.
void butterflyPairs(double* __restrict r0, double* __restrict i0, double* __restrict r1, double* __restrict i1,
                    double* __restrict r2, double* __restrict i2, double* __restrict r3, double* __restrict i3,
                    const double* __restrict war, const double* __restrict wai, const double* __restrict wbr,
                    const double* __restrict wbi, int h) noexcept
{
    for (int j = 0; j < h; ++j)
    {
        const double x0r = r0[j], x0i = i0[j], x1r = r1[j], x1i = i1[j];
        const double x2r = r2[j], x2i = i2[j], x3r = r3[j], x3i = i3[j];
        // Size s: (0, 1) and (2, 3) with the same twiddle.
        const double t1r = x1r * war[j] - x1i * wai[j], t1i = x1r * wai[j] + x1i * war[j];
        const double t3r = x3r * war[j] - x3i * wai[j], t3i = x3r * wai[j] + x3i * war[j];
        const double a0r = x0r + t1r, a0i = x0i + t1i, a1r = x0r - t1r, a1i = x0i - t1i;
        const double a2r = x2r + t3r, a2i = x2i + t3i, a3r = x2r - t3r, a3i = x2i - t3i;
        // Size 2s: (0, 2) with twiddle w = w_j and (1, 3) with w_(j+h) = −i·w.
        const double u2r = a2r * wbr[j] - a2i * wbi[j], u2i = a2r * wbi[j] + a2i * wbr[j];
        const double v3r = a3r * wbr[j] - a3i * wbi[j], v3i = a3r * wbi[j] + a3i * wbr[j];
        const double u3r = v3i, u3i = -v3r; // (v3r + i·v3i)·(−i)
        r0[j] = a0r + u2r;
        i0[j] = a0i + u2i;
        r2[j] = a0r - u2r;
        i2[j] = a0i - u2i;
        r1[j] = a1r + u3r;
        i1[j] = a1i + u3i;
        r3[j] = a1r - u3r;
        i3[j] = a1i - u3i;
    }
}

// Butterflies j and M/2 − j of the last size M for j = 1 .. M/4 − 1, each pair of results going
// straight into the real split: X[j], X[M − j], X[M/2 − j] and X[M/2 + j].
inline double splitPower(double zr, double zi, double yr, double yi, double sr, double si, double scale) noexcept
{
    const double er = 0.5 * (zr + yr), ei = 0.5 * (zi - yi);
    const double dr = 0.5 * (zi + yi), di = -0.5 * (zr - yr);
    const double xr = er + dr * sr - di * si;
    const double xi = ei + dr * si + di * sr;
    return (xr * xr + xi * xi) * scale;
}

void finalPassWithSplit(const double* re, const double* im, const double* wr, const double* wi, const double* sr,
                        const double* si, double* out, int m, double scale) noexcept
{
    const int q = m / 2;
    int j = 1;
#if defined(__SSE2__) || defined(_M_X64)
    // Two j at a time: lanes (j, j + 1); the partners k = M/2 − j run downwards, so their loads
    // and stores swap the two lanes. The arithmetic is the scalar loop's, lane by lane.
    const auto swap = [](__m128d v) { return _mm_shuffle_pd(v, v, 1); };
    const __m128d half = _mm_set1_pd(0.5), minusHalf = _mm_set1_pd(-0.5), sc = _mm_set1_pd(scale);
    const auto mul = [](__m128d a, __m128d b) { return _mm_mul_pd(a, b); };
    const auto add = [](__m128d a, __m128d b) { return _mm_add_pd(a, b); };
    const auto sub = [](__m128d a, __m128d b) { return _mm_sub_pd(a, b); };
    const auto power = [&](__m128d zr, __m128d zi, __m128d yr, __m128d yi, __m128d tr, __m128d ti) {
        const __m128d er = mul(half, add(zr, yr)), ei = mul(half, sub(zi, yi));
        const __m128d dr = mul(half, add(zi, yi)), di = mul(minusHalf, sub(zr, yr));
        const __m128d xr = sub(add(er, mul(dr, tr)), mul(di, ti));
        const __m128d xi = add(add(ei, mul(dr, ti)), mul(di, tr));
        return mul(add(mul(xr, xr), mul(xi, xi)), sc);
    };
    for (; j + 1 < m / 4; j += 2)
    {
        const int k = q - j; // lanes hold k and k − 1
        const __m128d wjr = _mm_loadu_pd(wr + j), wji = _mm_loadu_pd(wi + j);
        const __m128d xjr = _mm_loadu_pd(re + j + q), xji = _mm_loadu_pd(im + j + q);
        const __m128d t1r = sub(mul(xjr, wjr), mul(xji, wji)), t1i = add(mul(xjr, wji), mul(xji, wjr));
        const __m128d rj = _mm_loadu_pd(re + j), ij = _mm_loadu_pd(im + j);
        const __m128d ajr = add(rj, t1r), aji = add(ij, t1i), bjr = sub(rj, t1r), bji = sub(ij, t1i);
        const __m128d wkr = swap(_mm_loadu_pd(wr + k - 1)), wki = swap(_mm_loadu_pd(wi + k - 1));
        const __m128d xkr = swap(_mm_loadu_pd(re + k + q - 1)), xki = swap(_mm_loadu_pd(im + k + q - 1));
        const __m128d t2r = sub(mul(xkr, wkr), mul(xki, wki)), t2i = add(mul(xkr, wki), mul(xki, wkr));
        const __m128d rk = swap(_mm_loadu_pd(re + k - 1)), ik = swap(_mm_loadu_pd(im + k - 1));
        const __m128d akr = add(rk, t2r), aki = add(ik, t2i), bkr = sub(rk, t2r), bki = sub(ik, t2i);
        // X[j], X[M − j] (downwards), X[k] (downwards), X[M − k] = X[M/2 + j].
        _mm_storeu_pd(out + j, power(ajr, aji, bkr, bki, _mm_loadu_pd(sr + j), _mm_loadu_pd(si + j)));
        _mm_storeu_pd(out + m - j - 1, swap(power(bkr, bki, ajr, aji, swap(_mm_loadu_pd(sr + m - j - 1)),
                                                  swap(_mm_loadu_pd(si + m - j - 1)))));
        _mm_storeu_pd(out + k - 1, swap(power(akr, aki, bjr, bji, swap(_mm_loadu_pd(sr + k - 1)),
                                              swap(_mm_loadu_pd(si + k - 1)))));
        _mm_storeu_pd(out + q + j, power(bjr, bji, akr, aki, _mm_loadu_pd(sr + q + j), _mm_loadu_pd(si + q + j)));
    }
#endif
    for (; j < m / 4; ++j)
    {
        const int k = q - j;
        const double t1r = re[j + q] * wr[j] - im[j + q] * wi[j], t1i = re[j + q] * wi[j] + im[j + q] * wr[j];
        const double ajr = re[j] + t1r, aji = im[j] + t1i; // Z[j]
        const double bjr = re[j] - t1r, bji = im[j] - t1i; // Z[j + M/2]
        const double t2r = re[k + q] * wr[k] - im[k + q] * wi[k], t2i = re[k + q] * wi[k] + im[k + q] * wr[k];
        const double akr = re[k] + t2r, aki = im[k] + t2i; // Z[M/2 − j]
        const double bkr = re[k] - t2r, bki = im[k] - t2i; // Z[M − j]
        out[j] = splitPower(ajr, aji, bkr, bki, sr[j], si[j], scale);
        out[m - j] = splitPower(bkr, bki, ajr, aji, sr[m - j], si[m - j], scale);
        out[k] = splitPower(akr, aki, bjr, bji, sr[k], si[k], scale);
        out[m - k] = splitPower(bjr, bji, akr, aki, sr[m - k], si[m - k], scale);
    }
}

} // namespace

bool RealFft::prepare(int n)
{
    if (n < 4 || (n & (n - 1)) != 0)
        return false;
    size_ = n;
    half_ = n / 2;
    bits_ = 0;
    while ((1 << bits_) < half_)
        ++bits_;

    // Twiddles e^(−2πij/s) of every butterfly size s = 8 .. N/2 one after another (j < s/2),
    // so each stage reads its own in order.
    const size_t halfSize = static_cast<size_t>(half_);
    twiddleRe_.clear();
    twiddleIm_.clear();
    twiddleRe_.reserve(halfSize);
    twiddleIm_.reserve(halfSize);
    for (int span = 8; span <= half_; span <<= 1)
        for (int j = 0; j < span / 2; ++j)
        {
            twiddleRe_.push_back(std::cos(-2.0 * kPi * j / span));
            twiddleIm_.push_back(std::sin(-2.0 * kPi * j / span));
        }
    splitRe_.resize(halfSize + 1);
    splitIm_.resize(halfSize + 1);
    for (size_t k = 0; k <= halfSize; ++k)
    {
        splitRe_[k] = std::cos(-2.0 * kPi * static_cast<double>(k) / n);
        splitIm_[k] = std::sin(-2.0 * kPi * static_cast<double>(k) / n);
    }
    workRe_.assign(halfSize, 0.0);
    workIm_.assign(halfSize, 0.0);
    bitReverse_.resize(static_cast<size_t>(half_));
    for (int i = 0; i < half_; ++i)
    {
        int r = 0;
        for (int b = 0; b < bits_; ++b)
            r |= ((i >> b) & 1) << (bits_ - 1 - b);
        bitReverse_[static_cast<size_t>(i)] = r;
    }
    return true;
}

void RealFft::powerSpectrum(const double* x, double* out, double scale) noexcept
{
    if (size_ == 0)
        return;
    const int m = half_;
    double* re = workRe_.data();
    double* im = workIm_.data();
    const double* wr = twiddleRe_.data();
    const double* wi = twiddleIm_.data();
    // The bit-reversed copy and the butterflies of sizes 2 and 4 (twiddles 1 and −i, no
    // multiplications) in one pass: four inputs gathered, four outputs written in order.
    const int32_t* rev = bitReverse_.data();
    if (m < 4)
    {
        for (int i = 0; i < m; ++i)
        {
            re[i] = x[2 * rev[i]];
            im[i] = x[2 * rev[i] + 1];
        }
        const double xr = re[0], xi = im[0], yr = re[1], yi = im[1];
        re[0] = xr + yr;
        im[0] = xi + yi;
        re[1] = xr - yr;
        im[1] = xi - yi;
    }
    else
        for (int start = 0; start < m; start += 4)
        {
            const double* p0 = x + 2 * rev[start];
            const double* p1 = x + 2 * rev[start + 1];
            const double* p2 = x + 2 * rev[start + 2];
            const double* p3 = x + 2 * rev[start + 3];
            // Size 2: (0, 1) and (2, 3).
            const double a0r = p0[0] + p1[0], a0i = p0[1] + p1[1];
            const double a1r = p0[0] - p1[0], a1i = p0[1] - p1[1];
            const double a2r = p2[0] + p3[0], a2i = p2[1] + p3[1];
            const double a3r = p2[0] - p3[0], a3i = p2[1] - p3[1];
            // Size 4: (0, 2) with twiddle 1, (1, 3) with twiddle −i: (r + i·s)·(−i) = s − i·r.
            re[start] = a0r + a2r;
            im[start] = a0i + a2i;
            re[start + 2] = a0r - a2r;
            im[start + 2] = a0i - a2i;
            re[start + 1] = a1r + a3i;
            im[start + 1] = a1i - a3r;
            re[start + 3] = a1r - a3i;
            im[start + 3] = a1i + a3r;
        }

    // X[k] for one k from Z[k] and Z[M − k]: (Z[k] + Z*[M−k])/2 − (i/2)·W^k·(Z[k] − Z*[M−k]),
    // W = e^(−2πi/N).
    const double* sr = splitRe_.data();
    const double* si = splitIm_.data();
    const auto split = [sr, si, out, scale](int k, double zr, double zi, double yr, double yi) {
        const double er = 0.5 * (zr + yr), ei = 0.5 * (zi - yi);
        const double dr = 0.5 * (zi + yi), di = -0.5 * (zr - yr);
        const double xr = er + dr * sr[k] - di * si[k];
        const double xi = ei + dr * si[k] + di * sr[k];
        out[k] = (xr * xr + xi * xi) * scale;
    };
    if (m < 8)
    {
        // Sizes 2 and 4 completed the transform.
        for (int k = 0; k <= m; ++k)
        {
            const int a = k % m, b = (m - k) % m;
            split(k, re[a], im[a], re[b], im[b]);
        }
        return;
    }

    // Sizes 8 .. M/2: two sizes per pass, one size alone first when their count is even, so
    // that the last size M is left for the pass that also does the real split.
    int span = 8;
    int sizes = 0;
    for (int s = 8; s < m; s <<= 1)
        ++sizes;
    if (sizes % 2 == 1)
    {
        const int h = span / 2;
        for (int start = 0; start < m; start += span)
            butterflies(re + start, im + start, re + start + h, im + start + h, wr, wi, h);
        wr += h;
        wi += h;
        span *= 2;
    }
    while (span < m)
    {
        // The next size's twiddles follow this size's.
        const int h = span / 2;
        for (int start = 0; start < m; start += 2 * span)
            butterflyPairs(re + start, im + start, re + start + h, im + start + h, re + start + span,
                           im + start + span, re + start + span + h, im + start + span + h, wr, wi, wr + h,
                           wi + h, h);
        wr += h + span;
        wi += h + span;
        span *= 4;
    }

    // Size M and the split together: butterflies j and M/2 − j give Z[j], Z[j + M/2],
    // Z[M/2 − j] and Z[M − j], which are the values X[j], X[M − j], X[M/2 − j] and X[M/2 + j]
    // need.
    const int q = m / 2;
    {
        // j = 0: Z[0] and Z[M/2]; X[0] and X[M] from Z[0], X[M/2] from Z[M/2].
        const double tr = re[q] * wr[0] - im[q] * wi[0], ti = re[q] * wi[0] + im[q] * wr[0];
        const double z0r = re[0] + tr, z0i = im[0] + ti, zqr = re[0] - tr, zqi = im[0] - ti;
        split(0, z0r, z0i, z0r, z0i);
        split(m, z0r, z0i, z0r, z0i);
        split(q, zqr, zqi, zqr, zqi);
    }
    finalPassWithSplit(re, im, wr, wi, sr, si, out, m, scale);
    {
        // j = M/4 pairs with itself: Z[M/4] and Z[3M/4] give X[M/4] and X[3M/4].
        const int j = m / 4;
        const double t1r = re[j + q] * wr[j] - im[j + q] * wi[j], t1i = re[j + q] * wi[j] + im[j + q] * wr[j];
        const double ajr = re[j] + t1r, aji = im[j] + t1i, bjr = re[j] - t1r, bji = im[j] - t1i;
        split(j, ajr, aji, bjr, bji);
        split(m - j, bjr, bji, ajr, aji);
    }
}

} // namespace ravelstrike
