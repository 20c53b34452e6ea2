// Replaces the global allocation functions of the engine test program with counting ones.
#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
// Counts calls to the plain and nothrow forms of operator new, single and array, in one atomic
// number, with malloc and free doing the work. The deletes leave the number alone, so it only
// rises, and a test compares readings from before and after a scope.
std::atomic<long> gAllocations { 0 };

void* counted(std::size_t n) noexcept
{
    // Relaxed is enough, as the count orders no other memory.
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which operator new would take for failure.
    return std::malloc(n ? n : 1);
}
} // namespace

long alloccount::allocations() noexcept { return gAllocations.load(std::memory_order_relaxed); }

void* operator new(std::size_t n)
{
    if (void* p = counted(n))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n)
{
    if (void* p = counted(n))
        return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return counted(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return counted(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
