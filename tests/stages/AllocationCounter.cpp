// Replaces the global allocation functions of the stage test program with counting ones.
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace {
// Counts every call to the operator new forms below on the calling thread, then passes the request
// to malloc. A test reads allocationCount before and after the code it watches and compares the
// two, since no delete lowers the count.
thread_local std::size_t count = 0;

void* allocate(std::size_t size)
{
    ++count;
    // malloc(0) may return null, which would pass for a failure here, so an empty request takes
    // one byte.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

std::size_t testsupport::allocationCount() noexcept { return count; }

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    ++count;
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    ++count;
    return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
