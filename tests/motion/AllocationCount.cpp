// Counts heap allocations of the calling thread while a counter is open, so that tests can show
// that the audio-thread operations allocate nothing. The replacements of the global allocation
// functions are weak: another test file of this program may own them, and then `works` is false.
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

__attribute__((weak)) void* operator new(std::size_t n) { return allocate(n); }
__attribute__((weak)) void* operator new[](std::size_t n) { return allocate(n); }
__attribute__((weak)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((weak)) void operator delete[](void* p) noexcept { std::free(p); }
__attribute__((weak)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }
__attribute__((weak)) void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace motiontest {

AllocationCount::AllocationCount() noexcept : start(allocations) { counting = true; }

AllocationCount::~AllocationCount() { counting = false; }

long AllocationCount::count() const noexcept { return allocations - start; }

bool AllocationCount::works()
{
    // Called through a volatile pointer so that the pair cannot be optimised away.
    void* (*volatile allocateOne)(std::size_t) = &::operator new;
    void (*volatile release)(void*) noexcept = &::operator delete;
    const AllocationCount probe;
    release(allocateOne(16));
    return probe.count() == 1;
}

} // namespace motiontest
