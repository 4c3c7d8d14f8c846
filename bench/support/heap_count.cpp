/*
 * Defines malloc, calloc and realloc over glibc's own, each bumping one shared atomic counter
 * before forwarding; AddressSanitizer builds omit them, so the count stays 0.
 */
#include "support/heap_count.h"

#include <atomic>
#include <cstddef>

namespace {

std::atomic<std::int64_t> g_calls{0};

}  // namespace

std::int64_t vantel::bench::HeapCalls() { return g_calls.load(std::memory_order_relaxed); }

#if !defined(__SANITIZE_ADDRESS__)
extern "C" {
// glibc's own entry points; forwarding to plain malloc would re-enter the wrapper endlessly.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* malloc(std::size_t n) {
  g_calls.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(n);
}
void* calloc(std::size_t a, std::size_t b) {
  g_calls.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(a, b);
}
void* realloc(void* p, std::size_t n) {
  // Counts calls, not outcomes: a failed or in-place resize also adds one.
  g_calls.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(p, n);
}
}
#endif
