// The SSE2 kernels of the vector math (every x86-64 processor has SSE2) and the run-time choice
// between them and the AVX2 kernels; other processors take the standard library, value by value.
#include "stages/VectorMath.h"

#include <atomic>
#include <cmath>

#if defined(__x86_64__) && defined(__SSE2__)
#define CINDERHOLLOW_SLEEF 1
#include "stages/SimdPair.h"
extern "C" {
__m128d Sleef_log2d2_u35sse2(__m128d);
__m128d Sleef_exp2d2_u35sse2(__m128d);
}
#endif

namespace kerv::vesk::vmath {

// One set of kernels as a unit: moving a single pointer from one table to another switches both
// functions together.
struct Kernels
{
    void (*asinh)(double*, int) noexcept;
    void (*pow)(double*, double, int) noexcept;
};

#if defined(CINDERHOLLOW_SLEEF)
namespace avx2 {
bool supported() noexcept;
void asinh(double* v, int n) noexcept;
void pow(double* base, double exponent, int n) noexcept;
} // namespace avx2
#endif

// The baseline kernels.
namespace baseline {

#if defined(CINDERHOLLOW_SLEEF)
using pair::eachPair;

void asinh(double* v, int n) noexcept
{
    eachPair(v, n, [](__m128d x) { return pair::asinh(x); });
}

void pow(double* base, double exponent, int n) noexcept
{
    const __m128d e = _mm_set1_pd(exponent);
    // The power is taken as 2^(exponent·log2 x): for x = 8 and an exponent of 2 the logarithm is
    // 3, the product 6 and the result 64. A base of 0 with a positive exponent goes through
    // -infinity to 0.
    eachPair(base, n, [e](__m128d x) { return Sleef_exp2d2_u35sse2(_mm_mul_pd(e, Sleef_log2d2_u35sse2(x))); });
}
#else
void asinh(double* v, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        v[i] = std::asinh(v[i]);
}

void pow(double* base, double exponent, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        base[i] = std::pow(base[i], exponent);
}
#endif

} // namespace baseline

namespace {

constexpr Kernels kBaseline { baseline::asinh, baseline::pow };
#if defined(CINDERHOLLOW_SLEEF)
constexpr Kernels kAvx2 { avx2::asinh, avx2::pow };
#endif

const Kernels* fastest() noexcept
{
#if defined(CINDERHOLLOW_SLEEF)
    if (avx2::supported())
        return &kAvx2;
#endif
    return &kBaseline;
}

std::atomic<const Kernels*>& active() noexcept
{
    // Initialised on the first call, so even a caller that runs while other static objects are
    // being built finds a valid table.
    static std::atomic<const Kernels*> kernels { fastest() };
    return kernels;
}

} // namespace

void asinh(double* v, int n) noexcept { active().load(std::memory_order_relaxed)->asinh(v, n); }

void pow(double* base, double exponent, int n) noexcept
{
    // Relaxed order is enough: the store publishes nothing but the pointer, and both tables are
    // constants that are in place before any code runs.
    active().load(std::memory_order_relaxed)->pow(base, exponent, n);
}

// Without the SLEEF kernels the baseline is the sole table, so this is false.
bool fastPaths() noexcept { return active().load(std::memory_order_relaxed) != &kBaseline; }

void forceBaseline(bool on) noexcept { active().store(on ? &kBaseline : fastest(), std::memory_order_relaxed); }

} // namespace kerv::vesk::vmath
