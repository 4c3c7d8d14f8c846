// Frame arena: 64 KiB chunks that are reset, not freed, at every frame start, so a steady frame
// allocates nothing. A request larger than a chunk gets a chunk of its own size, also kept.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "hob/core/hob_internal.h"

namespace {

constexpr size_t kAlign = 16;
constexpr size_t kHeader = (sizeof(hob_arena_chunk) + kAlign - 1) & ~(kAlign - 1);

unsigned char* ChunkData(hob_arena_chunk* c) {
  return reinterpret_cast<unsigned char*>(c) + kHeader;
}

hob_arena_chunk* NewChunk(hob_ctx* ctx, size_t need) {
  size_t capacity = need > HOB_ARENA_CHUNK ? need : HOB_ARENA_CHUNK;
  if (capacity > static_cast<size_t>(PTRDIFF_MAX) - kHeader) return nullptr;
  auto* c = static_cast<hob_arena_chunk*>(hob_mem_alloc(ctx, kHeader + capacity));
  c->next = nullptr;
  c->capacity = capacity;
  c->used = 0;
  return c;
}

// The chunk that takes the next `need` bytes: the current one, a kept one after it, or a new one
// linked in after the current chunk.
hob_arena_chunk* ChunkFor(hob_ctx* ctx, size_t need) {
  hob_arena* a = &ctx->arena;
  if (a->current && a->current->capacity - a->current->used >= need) return a->current;
  hob_arena_chunk* prev = a->current;
  for (hob_arena_chunk* c = prev ? prev->next : a->first; c; prev = c, c = c->next) {
    if (c->capacity >= need) {
      a->current = c;
      return c;
    }
  }
  hob_arena_chunk* c = NewChunk(ctx, need);
  if (!c) return nullptr;
  if (a->current) {
    c->next = a->current->next;
    a->current->next = c;
  } else {
    c->next = a->first;
    a->first = c;
  }
  a->current = c;
  return c;
}

}  // namespace

void hob_arena_reset(hob_ctx* ctx) {
  for (hob_arena_chunk* c = ctx->arena.first; c; c = c->next) c->used = 0;
  ctx->arena.current = ctx->arena.first;
}

void hob_arena_release(hob_ctx* ctx) {
  hob_arena_chunk* c = ctx->arena.first;
  while (c) {
    hob_arena_chunk* next = c->next;
    hob_mem_free(ctx, c);
    c = next;
  }
  ctx->arena.first = ctx->arena.current = nullptr;
}

void* hob_arena_alloc(hob_ctx* ctx, size_t size) {
  // A size whose rounding or chunk header would pass the address range returns null rather than
  // a short block.
  if (size > static_cast<size_t>(PTRDIFF_MAX) - kHeader - kAlign) return nullptr;
  size_t need = size ? (size + kAlign - 1) & ~(kAlign - 1) : kAlign;
  hob_arena_chunk* c = ChunkFor(ctx, need);
  if (!c) return nullptr;
  unsigned char* p = ChunkData(c) + c->used;
  c->used += need;
  std::memset(p, 0, need);
  return p;
}

void* hob_frame_alloc(hob_ctx* ctx, size_t size) {
  if (!ctx || size == 0) return nullptr;
  return hob_arena_alloc(ctx, size);
}

char* hob_arena_strndup(hob_ctx* ctx, const char* text, ptrdiff_t len) {
  if (!text) text = "";
  size_t n = len < 0 ? std::strlen(text) : static_cast<size_t>(len);
  if (len >= 0) {
    const void* nul = std::memchr(text, 0, n);
    if (nul) n = static_cast<size_t>(static_cast<const char*>(nul) - text);
  }
  auto* out = static_cast<char*>(hob_arena_alloc(ctx, n + 1));
  if (!out) return nullptr;
  std::memcpy(out, text, n);
  return out;
}

char* hob_arena_strdup(hob_ctx* ctx, const char* text) { return hob_arena_strndup(ctx, text, -1); }

char* hob_arena_vprintf(hob_ctx* ctx, const char* format, va_list args) {
  if (!format) return nullptr;
  va_list measure;
  va_copy(measure, args);
  int n = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (n < 0) return nullptr;
  auto* out = static_cast<char*>(hob_arena_alloc(ctx, static_cast<size_t>(n) + 1));
  if (!out) return nullptr;
  if (std::vsnprintf(out, static_cast<size_t>(n) + 1, format, args) != n) return nullptr;
  return out;
}

char* hob_fmt(hob_ctx* ctx, const char* format, ...) {
  va_list args;
  va_start(args, format);
  char* out = hob_arena_vprintf(ctx, format, args);
  va_end(args);
  return out;
}
