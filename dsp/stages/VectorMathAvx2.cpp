// The AVX2 kernels of the vector math: this file alone is compiled for AVX2 and FMA and runs only
// where the processor reports both.
#include "stages/VectorMath.h"

#if defined(__x86_64__) && defined(__SSE2__)
#include <immintrin.h>

extern "C" {
__m256d Sleef_logd4_u35avx2(__m256d);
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
    // sign·ln(a + √(a² + 1)) of a = |x|; above 2^500 the square would overflow, and there √(a² + 1)
    // is a to the last bit.
    quads(
        v, n,
        [](__m256d x) {
            const __m256d sign = _mm256_and_pd(x, _mm256_set1_pd(-0.0));
            const __m256d a = _mm256_andnot_pd(_mm256_set1_pd(-0.0), x);
            const __m256d huge = _mm256_cmp_pd(a, _mm256_set1_pd(0x1p500), _CMP_GT_OQ);
            const __m256d root = _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(a, a), _mm256_set1_pd(1.0)));
            const __m256d t = _mm256_add_pd(a, _mm256_blendv_pd(root, a, huge));
            return _mm256_or_pd(sign, Sleef_logd4_u35avx2(t));
        });
}

void pow(double* base, double exponent, int n) noexcept
{
    const __m256d e = _mm256_set1_pd(exponent);
    quads(base, n, [e](__m256d x) { return Sleef_exp2d4_u35avx2(_mm256_mul_pd(e, Sleef_log2d4_u35avx2(x))); });
}

} // namespace kerv::vesk::vmath::avx2
#endif
