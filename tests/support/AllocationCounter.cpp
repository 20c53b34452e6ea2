// The counting replacements of the allocation functions: malloc, calloc and realloc (JUCE's
// buffers and C libraries allocate through them) and the global operator new, which allocates
// through malloc and so is counted there once. Under the address sanitizer, whose runtime owns
// malloc, the sanitizer's allocation hook does the counting instead.
#include "support/AllocationCounter.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

thread_local long allocations = 0;

void* allocateOrThrow(std::size_t n)
{
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}

} // namespace

long testsupport::allocationCount() noexcept { return allocations; }

#if defined(__SANITIZE_ADDRESS__)

extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                              void (*)(const volatile void*));
}

namespace {

void countHook(const volatile void*, std::size_t) { ++allocations; }
void freeHook(const volatile void*) {}

// The runtime installs the pair only when both hooks are set.
const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks(countHook, freeHook);

} // namespace

#else

// glibc's own allocator under its exported names: the replacements count, then forward.
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t n) noexcept
{
    ++allocations;
    return __libc_malloc(n);
}

void* calloc(std::size_t count, std::size_t size) noexcept
{
    ++allocations;
    return __libc_calloc(count, size);
}

void* realloc(void* p, std::size_t n) noexcept
{
    ++allocations;
    return __libc_realloc(p, n);
}

void free(void* p) noexcept { __libc_free(p); }
}

#endif

void* operator new(std::size_t n) { return allocateOrThrow(n); }
void* operator new[](std::size_t n) { return allocateOrThrow(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return std::malloc(n ? n : 1); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return std::malloc(n ? n : 1); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
