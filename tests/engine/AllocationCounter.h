// A count of every allocation the engine test program makes, so that a test can prove that a
// scope allocates nothing.
#pragma once

namespace alloccount {

/// Allocations through operator new since the program started. Any thread.
long allocations() noexcept;

} // namespace alloccount
