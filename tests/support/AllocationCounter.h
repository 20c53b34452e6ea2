// Counts heap allocations per thread, so that tests can show that audio-thread work (processing,
// a reset, a same-size re-prepare, a configuration switch) allocates nothing. Linking this
// replaces the program's malloc, calloc, realloc and global operator new.
#pragma once

namespace testsupport {

/// Allocations (malloc, calloc, realloc, operator new) made by the calling thread since it started.
long allocationCount() noexcept;

/// The calling thread's allocations from construction on.
class AllocationScope
{
public:
    AllocationScope() noexcept : start(allocationCount()) {}
    long count() const noexcept { return allocationCount() - start; }

private:
    long start;
};

} // namespace testsupport
