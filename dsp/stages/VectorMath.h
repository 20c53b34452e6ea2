// Vector forms of the transcendental functions of the per-sub-sample curves: asinh through a
// table-stepped logarithm without a division, pow on the SLEEF vector math library's 3.5-ULP
// logarithms and powers of two; SSE2 kernels on every x86-64 machine, AVX2 kernels chosen at run
// time where the processor has AVX2 and FMA, and a switch back to the baseline. Each is within a
// few 1e-15 (relative, or absolute near 0) of the library value.
#pragma once

namespace kerv::vesk::vmath {

/// v[i] = asinh(v[i]) for 0 ≤ i < n, as sign·ln(|v| + √(v² + 1)) (pair::asinh, four lanes at once
/// in the AVX2 kernel): within 1e-15 absolute below 1 in magnitude and 1e-15 relative
/// above; NaN stays NaN. Any thread; no allocation.
void asinh(double* v, int n) noexcept;
/// base[i] = base[i]^exponent for 0 ≤ i < n and base[i] ≥ 0 (0 and infinity as pow gives them), as
/// 2^(exponent·log2 base): within 1e-14·(1 + |exponent·log2 base|) relative. No allocation.
void pow(double* base, double exponent, int n) noexcept;

/// True when the AVX2 kernels run (the processor has them and the baseline is not forced).
bool fastPaths() noexcept;
/// Forces the SSE2 kernels (true) or goes back to the fastest the processor has (false). For tests
/// and comparisons; set it while nothing processes.
void forceBaseline(bool on) noexcept;

} // namespace kerv::vesk::vmath
