// gui_arena, the bump allocator the records' texts and cells live in: blocks of 64, 128, 256,
// 512 KiB, then 1 MiB each; oversized requests get their own. Apart as the one allocator all
// areas share.
#include <stdlib.h>
#include <string.h>
#include "gui/conn_record.h"

namespace {

constexpr size_t kFirst = 64 * 1024;
constexpr size_t kMaxDoubling = 512 * 1024;
constexpr size_t kLarge = 1024 * 1024;
constexpr size_t kKeepMax = 256 * 1024;

uint8_t* Payload(gui_arena_block* b) { return reinterpret_cast<uint8_t*>(b + 1); }

gui_arena_block* AllocBlock(size_t n) {
  if (n > SIZE_MAX - sizeof(gui_arena_block)) abort();
  auto* b = static_cast<gui_arena_block*>(malloc(sizeof(gui_arena_block) + n));
  if (!b) abort();
  b->next = nullptr;
  b->size = n;
  b->used = 0;
  return b;
}

// Links a dedicated block, full, behind the newest one, so the regular chain keeps its sizes.
void LinkFull(gui_arena* a, gui_arena_block* b) {
  b->used = b->size;
  if (a->head) {
    b->next = a->head->next;
    a->head->next = b;
  } else {
    b->next = nullptr;
    a->head = b;
  }
}

size_t Aligned(size_t used, size_t align) { return align == 8 ? (used + 7) & ~size_t{7} : used; }

}  // namespace

gui_arena_block* gui_arena_new_block(gui_arena* a, size_t n) {
  size_t d = a->next_size ? a->next_size : kFirst;
  if (d < n) {
    // A request larger than the next block gets a block of its own.
    gui_arena_block* b = AllocBlock(n);
    if (!a->head) a->next_size = d;
    LinkFull(a, b);
    return b;
  }
  gui_arena_block* b = AllocBlock(d);
  b->next = a->head;
  a->head = b;
  a->next_size = d <= kMaxDoubling ? 2 * d : kLarge;
  if (a->next_size > kLarge) a->next_size = kLarge;
  return b;
}

void* gui_arena_push(gui_arena* a, size_t n, size_t align) {
  if (n == 0) n = 1;
  if (gui_arena_block* h = a->head) {
    size_t at = Aligned(h->used, align);
    if (at <= h->size && h->size - at >= n) {
      h->used = at + n;
      return Payload(h) + at;
    }
  }
  gui_arena_block* b = gui_arena_new_block(a, n);
  if (b->used == 0) b->used = n;  // a dedicated block comes back already full
  return Payload(b);
}

char* gui_text_block_new(size_t n) { return reinterpret_cast<char*>(Payload(AllocBlock(n))); }

void gui_text_block_free(char* payload) {
  if (payload) free(reinterpret_cast<gui_arena_block*>(payload) - 1);
}

void gui_arena_adopt(gui_arena* a, char* payload) {
  LinkFull(a, reinterpret_cast<gui_arena_block*>(payload) - 1);
}

void* gui_arena_array(gui_arena* a, size_t count, size_t size) {
  if (count == 0) return nullptr;
  if (size != 0 && count > SIZE_MAX / size) abort();
  void* p = gui_arena_push(a, count * size, 8);
  memset(p, 0, count * size);
  return p;
}

const char* gui_arena_copy(gui_arena* a, const char* text) {
  static const char kEmpty[1] = "";
  if (!text || !*text) return kEmpty;
  size_t n = strlen(text);
  auto* p = static_cast<char*>(gui_arena_push(a, n + 1, 1));
  memcpy(p, text, n + 1);
  return p;
}

void gui_arena_reset(gui_arena* a) {
  gui_arena_block* kept = nullptr;
  for (gui_arena_block* b = a->head; b;) {
    gui_arena_block* next = b->next;
    if (!kept && b->size <= kKeepMax) {
      kept = b;
    } else {
      free(b);
    }
    b = next;
  }
  a->head = kept;
  if (kept) {
    kept->next = nullptr;
    kept->used = 0;
    a->next_size = kept->size * 2 > kLarge ? kLarge : kept->size * 2;
  } else {
    a->next_size = 0;
  }
}

void gui_arena_free(gui_arena* a) {
  for (gui_arena_block* b = a->head; b;) {
    gui_arena_block* next = b->next;
    free(b);
    b = next;
  }
  a->head = nullptr;
  a->next_size = 0;
}

char* gui_strdup(const char* text) {
  if (!text) text = "";
  size_t n = strlen(text);
  auto* p = static_cast<char*>(malloc(n + 1));
  if (!p) abort();
  memcpy(p, text, n + 1);
  return p;
}

void gui_copy_text(char* dst, size_t cap, const char* src) {
  if (cap == 0) return;
  if (!src) src = "";
  size_t n = strnlen(src, cap);
  if (n >= cap) {
    n = cap - 1;
    // Back off continuation bytes so the cut never splits a character.
    while (n > 0 && (static_cast<unsigned char>(src[n]) & 0xC0) == 0x80) --n;
  }
  memcpy(dst, src, n);
  dst[n] = 0;
}
