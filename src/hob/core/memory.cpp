// The context's allocator and the out-of-memory stop.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hob/core/hob_internal.h"

// Sends the context's memory requests through its allocator hooks, with C library versions as
// defaults. A null result ends the process, so callers of the hob_mem functions need no check.
void* hob_default_malloc(size_t size, void* /*user*/) { return std::malloc(size); }

void* hob_default_realloc(void* ptr, size_t new_size, void* /*user*/, size_t /*old_size*/) {
  return std::realloc(ptr, new_size);
}

void hob_default_free(void* ptr, void* /*user*/) { std::free(ptr); }

void hob_out_of_memory(void) {
  std::fputs("hob: out of memory\n", stderr);
  std::fflush(stderr);
  std::abort();
}

void* hob_mem_alloc(hob_ctx* ctx, size_t size) {
  // Zero bytes are requested as 1, because malloc(0) may return null, which would look like
  // exhaustion.
  void* p = ctx->allocator.alloc(size ? size : 1, ctx->allocator.user);
  if (!p) hob_out_of_memory();
  return p;
}

void* hob_mem_calloc(hob_ctx* ctx, size_t size) {
  void* p = hob_mem_alloc(ctx, size);
  std::memset(p, 0, size);
  return p;
}

void* hob_mem_realloc(hob_ctx* ctx, void* ptr, size_t old_size, size_t new_size) {
  // The realloc hook is thus not handed a null block; it also receives the old size, which the
  // default ignores.
  if (!ptr) return hob_mem_alloc(ctx, new_size);
  void* p = ctx->allocator.realloc(ptr, new_size ? new_size : 1, ctx->allocator.user, old_size);
  if (!p) hob_out_of_memory();
  return p;
}

void hob_mem_free(hob_ctx* ctx, void* ptr) {
  if (ptr) ctx->allocator.free(ptr, ctx->allocator.user);
}

const hob_allocator* hob_get_allocator(hob_ctx* ctx) { return &ctx->allocator; }
