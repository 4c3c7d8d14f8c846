// Counts the C heap calls (malloc, calloc, realloc) of a benchmark program, for code that
// allocates with them rather than operator new. Linking the heap count library wraps glibc's
// allocator of the whole program; sanitized runs bring their own and count nothing.
#pragma once

#include <cstdint>

namespace vantel::bench {

// C heap calls in this process so far.
[[nodiscard]] std::int64_t HeapCalls();

}  // namespace vantel::bench
