// Counts global allocations made by the current thread, so that tests can show that a code path
// (a re-prepare at the same rate, per-sample processing) allocates nothing.
#pragma once

#include <cstddef>

namespace testsupport {

/// Allocations through global operator new on this thread since the program started.
std::size_t allocationCount() noexcept;

} // namespace testsupport
