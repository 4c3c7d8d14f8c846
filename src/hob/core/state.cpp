// Per-id state: an open-addressing index (linear probing, backward-shift deletion) of slot numbers
// over entries kept in pages that never move, so entry pointers stay valid until collection.
#include <cstring>

#include "base/assert.h"
#include "hob/core/hob_internal.h"

namespace {

// Only the low bits of the product survive the mask, so capacity has to be a power of two.
// HOB_STATE_INDEX_START must be one, and GrowIndex keeps it so by doubling.
uint32_t Home(uint32_t id, uint32_t capacity) {
  return (id * 0x9E3779B1u) & (capacity - 1);  // ids are hashed already; this spreads runs
}

// Slot numbers stay valid when the pages array is reallocated, because only the array of page
// pointers moves and not the pages.
hob_state_slot* SlotAt(const hob_state_table* t, uint32_t n) {
  return &t->pages[n / HOB_STATE_PAGE_SLOTS]->slots[n % HOB_STATE_PAGE_SLOTS];
}

hob_state_index_slot* AllocIndex(hob_ctx* ctx, uint32_t capacity) {
  return static_cast<hob_state_index_slot*>(
      hob_mem_calloc(ctx, sizeof(hob_state_index_slot) * capacity));
}

// Does not look for an existing id and does not touch count. The caller must know that the id is
// absent and that an empty slot exists, or the probe would not end.
void PlaceInIndex(hob_state_index_slot* index, uint32_t capacity, uint32_t id, uint32_t slot) {
  uint32_t i = Home(id, capacity);
  while (index[i].id != 0) i = (i + 1) & (capacity - 1);
  index[i].id = id;
  index[i].slot = slot;
}

// Homes depend on the capacity, so every member is placed afresh. The slot numbers are carried
// over unchanged, so no entry moves and count stays right.
void GrowIndex(hob_ctx* ctx) {
  hob_state_table* t = &ctx->state;
  uint32_t capacity = t->capacity * 2;
  hob_state_index_slot* index = AllocIndex(ctx, capacity);
  for (uint32_t i = 0; i < t->capacity; ++i) {
    if (t->index[i].id) PlaceInIndex(index, capacity, t->index[i].id, t->index[i].slot);
  }
  hob_mem_free(ctx, t->index);
  t->index = index;
  t->capacity = capacity;
}

// The probe ends at the first empty slot, so the index must never be completely full. Id 0 marks
// an empty slot and therefore is never found. The signed 64-bit result leaves room for -1 beside
// every uint32_t position.
int64_t FindIndex(const hob_state_table* t, uint32_t id) {
  uint32_t i = Home(id, t->capacity);
  while (t->index[i].id != 0) {
    if (t->index[i].id == id) return i;
    i = (i + 1) & (t->capacity - 1);
  }
  return -1;
}

// Removes index slot i and shifts later members of its probe run back, so lookups never need
// tombstones.
void RemoveIndex(hob_state_table* t, uint32_t i) {
  uint32_t mask = t->capacity - 1;
  // With capacity 8, let A (home 2) sit at 2, B (home 2) at 3 and C (home 4) at 4. Removing A
  // moves B to 2 and the hole to 3; C stays, since its home 4 lies in (3, 4]. Slot 5 is empty, so
  // the walk ends and slot 3 is cleared.
  uint32_t hole = i;
  uint32_t j = i;
  for (;;) {
    j = (j + 1) & mask;
    if (t->index[j].id == 0) break;
    uint32_t home = Home(t->index[j].id, t->capacity);
    // The member at j may fill the hole unless its home lies cyclically in (hole, j].
    bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
    if (stays) continue;
    t->index[hole] = t->index[j];
    hole = j;
  }
  t->index[hole].id = 0;
  t->index[hole].slot = 0;
  t->count--;
}

// Adds one page and puts its slots on the free list. List links are slot number + 1, so that 0 can
// mean the end of the list.
void AddPage(hob_ctx* ctx) {
  hob_state_table* t = &ctx->state;
  if (t->page_count == t->page_capacity) {
    uint32_t cap = t->page_capacity ? t->page_capacity * 2 : 16;
    t->pages = static_cast<hob_state_page**>(hob_mem_realloc(
        ctx, t->pages, sizeof(hob_state_page*) * t->page_capacity, sizeof(hob_state_page*) * cap));
    t->page_capacity = cap;
  }
  auto* page = static_cast<hob_state_page*>(hob_mem_calloc(ctx, sizeof(hob_state_page)));
  uint32_t base = t->page_count * HOB_STATE_PAGE_SLOTS;
  t->pages[t->page_count++] = page;
  // Pushing from the last slot down leaves the page's lowest number at the head, so slots are
  // handed out in ascending order.
  for (uint32_t i = HOB_STATE_PAGE_SLOTS; i-- > 0;) {
    page->slots[i].next_free = t->free_head;
    t->free_head = base + i + 1;
  }
}

uint32_t TakeSlot(hob_ctx* ctx) {
  hob_state_table* t = &ctx->state;
  if (!t->free_head) AddPage(ctx);
  uint32_t n = t->free_head - 1;
  hob_state_slot* s = SlotAt(t, n);
  t->free_head = s->next_free;
  // With managed null, storage that a caller later puts into the entry itself counts as a blob in
  // IsBlob.
  s->managed = nullptr;
  return n;
}

hob_state_slot* FindSlot(hob_ctx* ctx, uint32_t id) {
  int64_t i = FindIndex(&ctx->state, id);
  return i < 0 ? nullptr : SlotAt(&ctx->state, ctx->state.index[i].slot);
}

hob_state_slot* FindOrCreate(hob_ctx* ctx, uint32_t id) {
  VANTEL_ASSERT(id != 0, "per-id state needs a non-zero id");
  if (hob_state_slot* s = FindSlot(ctx, id)) return s;
  hob_state_table* t = &ctx->state;
  // The test counts the entry about to be added, in integers, and runs before PlaceInIndex so that
  // the probe there finds room. GrowIndex replaces t->index, so no index position may be held
  // across it.
  if ((t->count + 1) * HOB_STATE_LOAD_DEN > t->capacity * HOB_STATE_LOAD_NUM) GrowIndex(ctx);
  uint32_t n = TakeSlot(ctx);
  hob_state_slot* s = SlotAt(t, n);
  s->entry.id = id;
  PlaceInIndex(t->index, t->capacity, id, n);
  t->count++;
  return s;
}

// The owner is taken from the scope of the latest access, so an entry touched under another scope
// changes owner.
void Stamp(hob_ctx* ctx, hob_state_slot* s) {
  s->entry.last_seen = ctx->frame;
  s->entry.owner = ctx->state_scope;
}

// True for storage that hob_state did not allocate, such as a pointer set through
// hob_state_entry_get.
bool IsBlob(const hob_state_slot* s) { return s->entry.storage && s->entry.storage != s->managed; }

void FreeEntry(hob_ctx* ctx, hob_state_slot* s) {
  // The destructor runs while the storage still exists. The storage is then released with
  // hob_mem_free whoever supplied it, so it must come from that allocator.
  if (s->entry.destructor) s->entry.destructor(ctx, s->entry.storage);
  hob_mem_free(ctx, s->entry.storage);
  std::memset(s, 0, sizeof(*s));
}

// Looks one level up only: the owner must exist, have keep_owned set and have been seen in this
// very frame. The owner's own owner does not count.
bool OwnerKeeps(hob_ctx* ctx, uint32_t owner) {
  if (owner == 0) return false;
  hob_state_slot* o = FindSlot(ctx, owner);
  return o && o->entry.keep_owned && o->entry.last_seen == ctx->frame;
}

bool Expired(hob_ctx* ctx, const hob_state_slot* s) {
  uint64_t unseen = ctx->frame - s->entry.last_seen;
  bool long_lived = s->entry.destructor || IsBlob(s);
  return unseen >= (long_lived ? HOB_STATE_UNSEEN_LONG : HOB_STATE_UNSEEN);
}

void Collect(hob_ctx* ctx, uint32_t n) {
  hob_state_table* t = &ctx->state;
  hob_state_slot* s = SlotAt(t, n);
  // The index is cleared first because FreeEntry wipes the id needed to find it. The free-list
  // link is written last, since the memset in FreeEntry would erase it.
  int64_t i = FindIndex(t, s->entry.id);
  if (i >= 0) RemoveIndex(t, static_cast<uint32_t>(i));
  FreeEntry(ctx, s);
  s->next_free = t->free_head;
  t->free_head = n + 1;
}

}  // namespace

// Sets only the index. The other fields must already be zero: a free_head of 0 makes the first
// TakeSlot add a page.
void hob_state_table_init(hob_ctx* ctx) {
  ctx->state.capacity = HOB_STATE_INDEX_START;
  ctx->state.index = AllocIndex(ctx, HOB_STATE_INDEX_START);
}

void hob_state_table_release(hob_ctx* ctx) {
  hob_state_table* t = &ctx->state;
  for (uint32_t p = 0; p < t->page_count; ++p) {
    for (hob_state_slot& s : t->pages[p]->slots) {
      if (s.entry.id) FreeEntry(ctx, &s);
    }
    hob_mem_free(ctx, t->pages[p]);
  }
  hob_mem_free(ctx, t->pages);
  hob_mem_free(ctx, t->index);
  std::memset(t, 0, sizeof(*t));
}

void hob_state_collect(hob_ctx* ctx) {
  // Passes run only on multiples of HOB_STATE_CHECK_EVERY, so an expired entry can outlive its
  // limit until the next pass.
  if (ctx->frame % HOB_STATE_CHECK_EVERY != 0) return;
  hob_state_table* t = &ctx->state;
  uint32_t slots = t->page_count * HOB_STATE_PAGE_SLOTS;
  // The scan goes by slot number rather than index position, because RemoveIndex shifts index
  // members while entries stay where they are.
  for (uint32_t n = 0; n < slots; ++n) {
    hob_state_slot* s = SlotAt(t, n);
    if (s->entry.id && Expired(ctx, s) && !OwnerKeeps(ctx, s->entry.owner)) Collect(ctx, n);
  }
}

// Storage only grows. If 16 bytes exist and 40 are asked for, bytes 16 to 39 are zeroed and the
// first 16 are kept; a later request for 8 returns the same 40. Growth may move the block, so
// pointers from earlier calls must not be kept across it.
void* hob_state(hob_ctx* ctx, uint32_t key, size_t size) {
  hob_state_slot* s = FindOrCreate(ctx, key);
  Stamp(ctx, s);
  hob_state_entry* e = &s->entry;
  if (size == 0) size = 1;
  if (!e->storage || e->size < size) {
    // Must be asked before the realloc: a moved block would differ from managed, look like a blob
    // and get the longer expiry limit.
    bool blob = IsBlob(s);
    e->storage = hob_mem_realloc(ctx, e->storage, e->size, size);
    std::memset(static_cast<unsigned char*>(e->storage) + e->size, 0, size - e->size);
    e->size = size;
    if (!blob) s->managed = e->storage;
  }
  return e->storage;
}

hob_state_entry* hob_state_entry_get(hob_ctx* ctx, uint32_t key) {
  hob_state_slot* s = FindOrCreate(ctx, key);
  Stamp(ctx, s);
  return &s->entry;
}

// Neither creates nor stamps, so looking an entry up does not keep it alive.
hob_state_entry* hob_state_find(hob_ctx* ctx, uint32_t key) {
  hob_state_slot* s = FindSlot(ctx, key);
  return s ? &s->entry : nullptr;
}

int32_t hob_state_count(hob_ctx* ctx) { return static_cast<int32_t>(ctx->state.count); }

void hob_state_set_rect(hob_ctx* ctx, uint32_t id, hob_rect rect) {
  if (id == 0) return;
  hob_state_slot* s = FindOrCreate(ctx, id);
  // Refreshes last_seen without Stamp, so the owner recorded by an earlier access is kept.
  s->entry.last_seen = ctx->frame;
  s->entry.rect_x = rect.x;
  s->entry.rect_y = rect.y;
  s->entry.rect_w = rect.w;
  s->entry.rect_h = rect.h;
  s->entry.rect_valid = 1;
}

hob_prev_rect hob_rect_of(hob_ctx* ctx, uint32_t id) {
  hob_prev_rect r = {};
  hob_state_slot* s = FindSlot(ctx, id);
  if (s && s->entry.rect_valid) {
    r.rect = {s->entry.rect_x, s->entry.rect_y, s->entry.rect_w, s->entry.rect_h};
    // Tells a recorded rectangle that happens to be all zero from no rectangle at all.
    r.known = 1;
  }
  return r;
}

void hob_state_scope_push(hob_ctx* ctx, uint32_t owner) {
  if (ctx->state_scope_depth >= HOB_STATE_SCOPE_MAX) {
    // A push beyond the limit leaves the current scope in force and is only counted. After two
    // such pushes, the next two pops just count down and the third restores a saved scope, so
    // pairs stay matched.
    ctx->state_scope_overflow++;
    return;
  }
  ctx->state_scopes[ctx->state_scope_depth++] = ctx->state_scope;
  ctx->state_scope = owner;
}

void hob_state_scope_pop(hob_ctx* ctx) {
  if (ctx->state_scope_overflow > 0) {
    ctx->state_scope_overflow--;
  } else if (ctx->state_scope_depth > 0) {
    ctx->state_scope = ctx->state_scopes[--ctx->state_scope_depth];
  }
}
