// Software back end: its state, texture slots and the dirty rectangles the tile pass consumes.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "base/work_crew.h"
#include "hob/core/hob_internal.h"
#include "hob/host/host_internal.h"

namespace {

// Keeps the software renderer's textures in a growable array of slots and offers them to the
// renderer as create, update and destroy callbacks. A handle is the slot index plus one, so 0
// never names a texture, and a freed slot is given out again under the same handle. Creating or
// updating a texture also records the written area in the tile damage state, which lets the next
// tile pass redraw shapes whose geometry is unchanged but whose texels are not.
void* MustAlloc(size_t bytes) {
  void* p = std::calloc(1, bytes ? bytes : 1);
  if (!p) hob_out_of_memory();
  return p;
}

// The cap of 8 matches the fixed array of eight bands in hob_soft_render; raising it here alone
// would overrun that array. A reported count of 0, meaning unknown, becomes 1.
int32_t WorkerCount() {
  unsigned n = std::thread::hardware_concurrency();
  if (n < 1) n = 1;
  if (n > 8) n = 8;
  return static_cast<int32_t>(n);
}

// Returns null for handle 0, for one past the last slot and for a freed slot. The pointer is good
// only until TakeSlot next grows the array.
hob_soft_texture* Slot(hob_soft* soft, uint64_t handle) {
  if (handle < 1 || handle > static_cast<uint64_t>(soft->texture_count)) return nullptr;
  hob_soft_texture* t = &soft->textures[handle - 1];
  return t->live ? t : nullptr;
}

int32_t TakeSlot(hob_soft* soft) {
  for (int32_t i = 0; i < soft->texture_count; ++i) {
    if (!soft->textures[i].live) return i;
  }
  if (soft->texture_count == soft->texture_capacity) {
    // Doubling from 16 keeps growth rare. Slots are copied bytewise, so the pixel pointers move to
    // the new array and only the old array itself is freed.
    int32_t cap = soft->texture_capacity ? soft->texture_capacity * 2 : 16;
    auto* grown = static_cast<hob_soft_texture*>(MustAlloc(sizeof(hob_soft_texture) * cap));
    if (soft->texture_count)
      std::memcpy(grown, soft->textures, sizeof(hob_soft_texture) * soft->texture_count);
    std::free(soft->textures);
    soft->textures = grown;
    soft->texture_capacity = cap;
  }
  soft->textures[soft->texture_count] = hob_soft_texture{};
  return soft->texture_count++;
}

}  // namespace

hob_soft* hob_soft_new(void) {
  hob_soft_erf_factor(0.0f);  // fills the table on this thread, before any band worker exists
  auto* soft = new hob_soft();
  soft->workers = WorkerCount();
  soft->crew = new vantel::WorkCrew("hob-raster");
  return soft;
}

void hob_soft_free(hob_soft* soft) {
  if (!soft) return;
  delete soft->crew;
  // Dead slots hold a null pixel pointer, which free accepts, so no check for live is needed.
  for (int32_t i = 0; i < soft->texture_count; ++i) std::free(soft->textures[i].pixels);
  std::free(soft->textures);
  hob_tile_damage_free(&soft->tiles);
  delete soft;
}

hob_texture_ops hob_soft_texture_ops(hob_soft* soft) {
  hob_texture_ops ops{};
  ops.user_data = soft;
  ops.create = hob_soft_texture_create;
  ops.update = hob_soft_texture_update;
  ops.destroy = hob_soft_texture_free;
  return ops;
}

void hob_soft_create(hob_app* app) {
  if (app->soft) {
    // An existing state keeps its textures. Tiles get another try if memory ran out before, and
    // the null buffer makes the next tile pass draw everything.
    app->soft->tiles_enabled = 1;
    app->soft->prev_buffer = nullptr;
  } else {
    app->soft = hob_soft_new();
  }
  app->software_active = 1;
  hob_texture_ops ops = hob_soft_texture_ops(app->soft);
  hob_install_renderer(app->ctx, &ops);
}

void hob_soft_mark_dirty(hob_soft* soft, uint64_t handle, int32_t x0, int32_t y0, int32_t x1,
                         int32_t y1) {
  hob_tile_damage_mark(&soft->tiles, handle, x0, y0, x1, y1);
}

uint64_t hob_soft_texture_create(void* user, int32_t w, int32_t h, int32_t format,
                                 const void* pixels) {
  auto* soft = static_cast<hob_soft*>(user);
  int32_t i = TakeSlot(soft);
  uint64_t handle = static_cast<uint64_t>(i) + 1;
  // The reference must be taken after TakeSlot, which may have moved the array.
  hob_soft_texture& t = soft->textures[i];
  uint32_t bpp = format == HOB_TEX_R8 ? 1u : 4u;
  // An empty size becomes one zeroed texel, so the caller still gets a valid handle and sampling
  // has a texel to read.
  if (w < 1 || h < 1) {
    w = h = 1;
    pixels = nullptr;
  }
  // Marking the whole texture matters when a slot is reused: the handle, and so the tile hashes,
  // may equal those of the texture that was there before.
  hob_soft_mark_dirty(soft, handle, 0, 0, w, h);
  t.w = w;
  t.h = h;
  t.bpp = bpp;
  t.live = 1;
  // Sizes in 64 bits: a large atlas must not wrap the byte count.
  size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * bpp;
  t.pixels = static_cast<uint8_t*>(MustAlloc(bytes));
  if (pixels) std::memcpy(t.pixels, pixels, bytes);
  return handle;
}

void hob_soft_texture_update(void* user, uint64_t handle, int32_t x, int32_t y, int32_t w,
                             int32_t h, const void* pixels, int32_t stride) {
  auto* soft = static_cast<hob_soft*>(user);
  hob_soft_texture* t = Slot(soft, handle);
  if (!t) return;
  hob_soft_mark_dirty(soft, handle, x, y, x + w, y + h);
  // Columns are clipped once for all rows. With x = -3, w = 10 and a texture 64 wide, c0 = 0 and
  // c1 = 7, and each source row starts 3 texels in.
  int32_t c0 = std::max(x, 0), c1 = std::min(x + w, t->w);
  if (c1 <= c0 || h < 1 || !pixels) return;
  const auto* src = static_cast<const uint8_t*>(pixels);
  size_t row_bytes = static_cast<size_t>(c1 - c0) * t->bpp;
  for (int32_t r = 0; r < h; ++r) {
    int32_t ty = y + r;
    // Rows outside the texture are skipped one by one, while r still counts them, so the source
    // offset stays in step.
    if (ty < 0 || ty >= t->h) continue;
    const uint8_t* s =
        src + static_cast<ptrdiff_t>(r) * stride + static_cast<ptrdiff_t>(c0 - x) * t->bpp;
    uint8_t* d = t->pixels + (static_cast<size_t>(ty) * t->w + c0) * t->bpp;
    std::memcpy(d, s, row_bytes);
  }
}

void hob_soft_texture_free(void* user, uint64_t handle) {
  auto* soft = static_cast<hob_soft*>(user);
  hob_soft_texture* t = Slot(soft, handle);
  if (!t) return;
  // Clearing the pointer keeps hob_soft_free from freeing these pixels a second time; the slot
  // stays in the array for TakeSlot.
  std::free(t->pixels);
  t->pixels = nullptr;
  t->live = 0;
}
