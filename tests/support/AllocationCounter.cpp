// The counting replacements of the global allocation functions.
#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace {

thread_local long allocations = 0;

void* counted(std::size_t n) noexcept
{
    ++allocations;
    return std::malloc(n ? n : 1);
}

void* countedOrThrow(std::size_t n)
{
    if (void* p = counted(n))
        return p;
    throw std::bad_alloc();
}

} // namespace

long testsupport::allocationCount() noexcept { return allocations; }

void* operator new(std::size_t n) { return countedOrThrow(n); }
void* operator new[](std::size_t n) { return countedOrThrow(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return counted(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return counted(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
