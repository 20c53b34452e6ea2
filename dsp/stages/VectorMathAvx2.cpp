// The AVX2 kernels of the vector math: this file alone is compiled for AVX2 and FMA and runs only
// where the processor reports both.
#include "stages/VectorMath.h"

#if defined(__x86_64__) && defined(__SSE2__)
#include "stages/SimdPair.h"

#include <immintrin.h>

extern "C" {
__m256d Sleef_log2d4_u35avx2(__m256d);
__m256d Sleef_exp2d4_u35avx2(__m256d);
}

namespace kerv::vesk::vmath::avx2 {
namespace {

// Four lanes at a time; the last one to three values in the low lanes of one more vector (0 in
// the others), loaded and stored in halves: no masked loads or stores, which are slow on some
// processors (the amp's power stage hands over two values at a time).
template <typename F>
inline void quads(double* v, int n, F&& f) noexcept
{
    int i = 0;
    for (; i + 4 <= n; i += 4)
        _mm256_storeu_pd(v + i, f(_mm256_loadu_pd(v + i)));
    const int m = n - i;
    if (m <= 0)
        return;
    const __m128d lo = m >= 2 ? _mm_loadu_pd(v + i) : _mm_load_sd(v + i);
    const __m128d hi = m == 3 ? _mm_load_sd(v + i + 2) : _mm_setzero_pd();
    const __m256d y = f(_mm256_insertf128_pd(_mm256_castpd128_pd256(lo), hi, 1));
    if (m >= 2)
        _mm_storeu_pd(v + i, _mm256_castpd256_pd128(y));
    else
        _mm_store_sd(v + i, _mm256_castpd256_pd128(y));
    if (m == 3)
        _mm_store_sd(v + i + 2, _mm256_extractf128_pd(y, 1));
}

} // namespace

bool supported() noexcept
{
#if defined(__AVX2__) && defined(__FMA__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    return false;
#endif
}

void asinh(double* v, int n) noexcept
{
    // pair::asinh on four lanes, its steps' table gathered.
    quads(v, n, [](__m256d x) {
        const __m256d sign = _mm256_and_pd(x, _mm256_set1_pd(-0.0));
        const __m256d a = _mm256_andnot_pd(_mm256_set1_pd(-0.0), x);
        const __m256d huge = _mm256_cmp_pd(a, _mm256_set1_pd(0x1p500), _CMP_GT_OQ);
        const __m256d root = _mm256_sqrt_pd(_mm256_fmadd_pd(a, a, _mm256_set1_pd(1.0)));
        const __m256d t = _mm256_add_pd(a, _mm256_blendv_pd(root, a, huge));
        const __m256i bits = _mm256_castpd_si256(t);
        const __m256d e = _mm256_sub_pd(
            _mm256_castsi256_pd(_mm256_or_si256(_mm256_srli_epi64(bits, 52), _mm256_castpd_si256(_mm256_set1_pd(0x1p52)))),
            _mm256_set1_pd(0x1p52 + 1023.0));
        const __m256i index = _mm256_slli_epi64(_mm256_and_si256(_mm256_srli_epi64(bits, 45), _mm256_set1_epi64x(127)), 1);
        const __m256d c = _mm256_i64gather_pd(pair::kLogSteps.v, index, 8);
        const __m256d lnStep = _mm256_i64gather_pd(pair::kLogSteps.v + 1, index, 8);
        const __m256d m = _mm256_castsi256_pd(_mm256_or_si256(_mm256_and_si256(bits, _mm256_set1_epi64x(0x000FFFFFFFFFFFFFLL)),
                                                              _mm256_castpd_si256(_mm256_set1_pd(1.0))));
        const __m256d r = _mm256_fmsub_pd(m, c, _mm256_set1_pd(1.0));
        const __m256d r2 = _mm256_mul_pd(r, r);
        const __m256d q = _mm256_fmadd_pd(
            r2, _mm256_fmadd_pd(r2, _mm256_set1_pd(-1.0 / 6.0), _mm256_fmadd_pd(r, _mm256_set1_pd(0.2), _mm256_set1_pd(-0.25))),
            _mm256_fmadd_pd(r, _mm256_set1_pd(1.0 / 3.0), _mm256_set1_pd(-0.5)));
        const __m256d high = _mm256_fmadd_pd(e, _mm256_set1_pd(6.93147180369123816490e-01), lnStep);
        const __m256d low = _mm256_fmadd_pd(r2, q, _mm256_mul_pd(e, _mm256_set1_pd(1.90821492927058770002e-10)));
        const __m256d y = _mm256_add_pd(high, _mm256_add_pd(r, low));
        const __m256d special = _mm256_cmp_pd(t, _mm256_set1_pd(1.7976931348623157e308), _CMP_NLE_UQ);
        return _mm256_or_pd(sign, _mm256_blendv_pd(y, t, special));
    });
}

void pow(double* base, double exponent, int n) noexcept
{
    const __m256d e = _mm256_set1_pd(exponent);
    quads(base, n, [e](__m256d x) { return Sleef_exp2d4_u35avx2(_mm256_mul_pd(e, Sleef_log2d4_u35avx2(x))); });
}

} // namespace kerv::vesk::vmath::avx2
#endif
