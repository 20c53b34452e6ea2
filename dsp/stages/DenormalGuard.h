// The engine's own guard against subnormal numbers: while one is alive, the SSE unit flushes
// subnormal results and inputs to zero, so decaying filter states end at 0 instead of running on
// as slow subnormals through the oversamplers and curves, whatever the caller has set.
#pragma once

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace kerv::vesk::dsp {

/// Sets flush-to-zero and denormals-are-zero for its lifetime and restores the caller's control
/// word (exception flags included) when it ends. Cheap enough for every processed piece.
class DenormalGuard
{
public:
#if defined(__SSE__)
    DenormalGuard() noexcept : saved(_mm_getcsr()) { _mm_setcsr(saved | kFlushBits); }
    ~DenormalGuard() { _mm_setcsr(saved); }

private:
    static constexpr unsigned kFlushBits = 0x8040u; // FTZ (bit 15) and DAZ (bit 6)
    unsigned saved;
#else
    DenormalGuard() noexcept {}
#endif
public:
    DenormalGuard(const DenormalGuard&) = delete;
    DenormalGuard& operator=(const DenormalGuard&) = delete;
};

} // namespace kerv::vesk::dsp
