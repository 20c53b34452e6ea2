// Counts heap allocations of the calling thread while a counter is open, so that tests can show
// that the audio-thread operations allocate nothing. Replaces the global allocation functions of
// the motion test program; outside an open counter they only forward to malloc and free.
#include "motion/MotionTestSupport.h"

#include <cstdlib>
#include <new>

namespace {

thread_local bool counting = false;
thread_local long allocations = 0;

void* allocate(std::size_t n)
{
    if (counting)
        ++allocations;
    if (void* p = std::malloc(n == 0 ? 1 : n))
        return p;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace motiontest {

AllocationCount::AllocationCount() noexcept : start(allocations) { counting = true; }

AllocationCount::~AllocationCount() { counting = false; }

long AllocationCount::count() const noexcept { return allocations - start; }

} // namespace motiontest
