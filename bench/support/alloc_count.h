// Counts every operator new of a benchmark program, so a benchmark can report the allocator
// calls of the work it times. Linking the bench support library replaces the global operator
// new and delete of the program (not for sanitized runs: the sanitizers bring their own).
#pragma once

#include <cstdint>

namespace vantel::bench {

// Calls of operator new in this process so far.
[[nodiscard]] std::int64_t Allocations();

}  // namespace vantel::bench
