// The windowed software frame: hash the draw list into 64 x 64 tiles, redraw only the tiles whose
// content changed (merged into rectangles), and redraw everything when the buffer is new.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "hob/host/host_internal.h"

namespace {

uint64_t Mix(uint64_t h, uint64_t v) {
  return (h ^ (v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2))) * 0xFF51AFD7ED558CCDull;
}

uint64_t Pair(float lo, float hi) {
  uint32_t a, b;
  std::memcpy(&a, &lo, 4);
  std::memcpy(&b, &hi, 4);
  return static_cast<uint64_t>(a) | (static_cast<uint64_t>(b) << 32);
}

void FullRedraw(hob_soft* soft, const hob_draw_list* dl, uint8_t* pixels, int32_t w, int32_t h) {
  hob_soft_render(soft, dl, pixels, w, h, w * 4, HOB_SOFT_ORDER_BGRA, 0, 0, w, h);
  soft->changed[0] = soft->changed[1] = 0;
  soft->changed[2] = w;
  soft->changed[3] = h;
  soft->rects_last = 1;
}

void ClearDirty(hob_soft* soft) {
  soft->dirty_count = 0;
  soft->dirty_overflow = 0;
}

bool EnsureTiles(hob_soft* soft, int32_t tiles) {
  if (tiles <= soft->tile_capacity) return true;
  std::free(soft->hashes);
  std::free(soft->prev_hashes);
  std::free(soft->forced);
  soft->hashes = static_cast<uint64_t*>(std::calloc(tiles, sizeof(uint64_t)));
  soft->prev_hashes = static_cast<uint64_t*>(std::calloc(tiles, sizeof(uint64_t)));
  soft->forced = static_cast<uint8_t*>(std::calloc(tiles, 1));
  soft->prev_buffer = nullptr;
  if (soft->hashes && soft->prev_hashes && soft->forced) {
    soft->tile_capacity = tiles;
    return true;
  }
  std::free(soft->hashes);
  std::free(soft->prev_hashes);
  std::free(soft->forced);
  soft->hashes = soft->prev_hashes = nullptr;
  soft->forced = nullptr;
  soft->tile_capacity = 0;
  soft->tiles_enabled = 0;
  return false;
}

struct Grid {
  int32_t tx, ty;
};

const hob_soft_dirty* DirtyOf(const hob_soft* soft, uint64_t handle) {
  for (int32_t i = 0; i < soft->dirty_count; ++i) {
    if (soft->dirty[i].handle == handle) return &soft->dirty[i];
  }
  return nullptr;
}

void HashTriangle(hob_soft* soft, const hob_draw_list* dl, const hob_draw_cmd& cmd, Grid g,
                  uint64_t cmd_hash, const uint32_t* tri, const hob_soft_dirty* dirty, float tw,
                  float th) {
  const hob_vertex* v[3] = {&dl->vertices[tri[0]], &dl->vertices[tri[1]], &dl->vertices[tri[2]]};
  float minx = std::max(std::min({v[0]->x, v[1]->x, v[2]->x}), cmd.clip_x);
  float maxx = std::min(std::max({v[0]->x, v[1]->x, v[2]->x}), cmd.clip_x + cmd.clip_w);
  float miny = std::max(std::min({v[0]->y, v[1]->y, v[2]->y}), cmd.clip_y);
  float maxy = std::min(std::max({v[0]->y, v[1]->y, v[2]->y}), cmd.clip_y + cmd.clip_h);
  if (minx > maxx || miny > maxy) return;
  int32_t c0 = std::max(0, static_cast<int32_t>(std::floor(minx - 1))) / HOB_SOFT_TILE;
  int32_t c1 = std::min(static_cast<int32_t>(std::ceil(maxx + 1)) / HOB_SOFT_TILE, g.tx - 1);
  int32_t r0 = std::max(0, static_cast<int32_t>(std::floor(miny - 1))) / HOB_SOFT_TILE;
  int32_t r1 = std::min(static_cast<int32_t>(std::ceil(maxy + 1)) / HOB_SOFT_TILE, g.ty - 1);
  if (c0 > c1 || r0 > r1) return;
  uint64_t h = cmd_hash;
  for (const hob_vertex* vx : v) {
    uint64_t words[8];
    std::memcpy(words, vx, sizeof(words));
    for (uint64_t w : words) h = Mix(h, w);
  }
  bool force = false;
  if (dirty) {
    float umin = std::min({v[0]->u, v[1]->u, v[2]->u}) * tw,
          umax = std::max({v[0]->u, v[1]->u, v[2]->u}) * tw;
    float vmin = std::min({v[0]->v, v[1]->v, v[2]->v}) * th,
          vmax = std::max({v[0]->v, v[1]->v, v[2]->v}) * th;
    force = umax >= dirty->x0 - 1 && dirty->x1 + 1 >= umin && vmax >= dirty->y0 - 1 &&
            dirty->y1 + 1 >= vmin;
  }
  for (int32_t r = r0; r <= r1; ++r) {
    for (int32_t c = c0; c <= c1; ++c) {
      size_t i = static_cast<size_t>(r) * g.tx + c;
      soft->hashes[i] = Mix(soft->hashes[i], h);
      if (force) soft->forced[i] = 1;
    }
  }
}

void HashTiles(hob_soft* soft, const hob_draw_list* dl, Grid g) {
  uint64_t seed = 0x14650FB0739D0383ull;
  for (int32_t i = 0; i < 4; ++i) seed = Mix(seed, dl->clear_color[i]);
  size_t tiles = static_cast<size_t>(g.tx) * g.ty;
  for (size_t i = 0; i < tiles; ++i) soft->hashes[i] = seed;
  std::memset(soft->forced, 0, tiles);
  for (int32_t ci = 0; ci < dl->command_count; ++ci) {
    const hob_draw_cmd& cmd = dl->commands[ci];
    if (cmd.index_count < 3) continue;
    uint64_t t = cmd.texture ? cmd.texture : dl->default_texture;
    const hob_soft_dirty* dirty = DirtyOf(soft, t);
    float tw = 1, th = 1;
    if (t >= 1 && t <= static_cast<uint64_t>(soft->texture_count) && soft->textures[t - 1].live) {
      tw = static_cast<float>(soft->textures[t - 1].w);
      th = static_cast<float>(soft->textures[t - 1].h);
    }
    uint64_t c = Mix(Mix(t + 7, Pair(cmd.clip_x, cmd.clip_y)), Pair(cmd.clip_w, cmd.clip_h));
    uint64_t end = std::min<uint64_t>(static_cast<uint64_t>(cmd.first_index) + cmd.index_count,
                                      static_cast<uint64_t>(dl->index_count));
    for (uint64_t i = cmd.first_index; i + 3 <= end; i += 3) {
      const uint32_t* tri = &dl->indices[i];
      const auto n = static_cast<uint32_t>(dl->vertex_count);
      if (tri[0] >= n || tri[1] >= n || tri[2] >= n) continue;
      HashTriangle(soft, dl, cmd, g, c, tri, dirty, tw, th);
    }
  }
}

struct Rect {
  int32_t top, bottom, left, right;
};

void DrawRect(hob_soft* soft, const hob_draw_list* dl, uint8_t* pixels, int32_t w, int32_t h,
              const Rect& r) {
  int32_t x0 = r.left * HOB_SOFT_TILE, x1 = std::min(w, (r.right + 1) * HOB_SOFT_TILE);
  int32_t y0 = r.top * HOB_SOFT_TILE, y1 = std::min(h, (r.bottom + 1) * HOB_SOFT_TILE);
  hob_soft_render(soft, dl, pixels, w, h, w * 4, HOB_SOFT_ORDER_BGRA, x0, y0, x1, y1);
  soft->changed[0] = std::min(soft->changed[0], x0);
  soft->changed[1] = std::min(soft->changed[1], y0);
  soft->changed[2] = std::max(soft->changed[2], x1);
  soft->changed[3] = std::max(soft->changed[3], y1);
  soft->rects_last++;
}

void Diff(hob_soft* soft, const hob_draw_list* dl, uint8_t* pixels, int32_t w, int32_t h, Grid g) {
  soft->changed[0] = w;
  soft->changed[1] = h;
  soft->changed[2] = soft->changed[3] = 0;
  bool open = false;
  Rect rect{};
  for (int32_t r = 0; r < g.ty; ++r) {
    int32_t first = -1, last = -1;
    for (int32_t c = 0; c < g.tx; ++c) {
      size_t i = static_cast<size_t>(r) * g.tx + c;
      if (soft->hashes[i] != soft->prev_hashes[i] || soft->forced[i]) {
        if (first < 0) first = c;
        last = c;
      }
    }
    if (first >= 0 && open && first <= rect.right && last >= rect.left - 1) {
      rect.bottom = r;
      rect.left = std::min(rect.left, first);
      rect.right = std::max(rect.right, last);
      continue;
    }
    if (open) DrawRect(soft, dl, pixels, w, h, rect);
    open = first >= 0;
    if (open) rect = {r, r, first, last};
  }
  if (open) DrawRect(soft, dl, pixels, w, h, rect);
}

}  // namespace

void hob_soft_tile_pass(hob_soft* soft, const hob_draw_list* dl, uint8_t* pixels, int32_t w,
                        int32_t h) {
  soft->rects_last = 0;
  Grid g{(w + HOB_SOFT_TILE - 1) / HOB_SOFT_TILE, (h + HOB_SOFT_TILE - 1) / HOB_SOFT_TILE};
  if (!soft->tiles_enabled || !EnsureTiles(soft, g.tx * g.ty)) {
    FullRedraw(soft, dl, pixels, w, h);
    ClearDirty(soft);
    return;
  }
  HashTiles(soft, dl, g);
  bool fresh = soft->prev_buffer != pixels || soft->prev_w != w || soft->prev_h != h ||
               soft->prev_stride != w * 4 || !soft->prev_complete || soft->dirty_overflow;
  if (fresh) {
    soft->prev_buffer = pixels;
    soft->prev_w = w;
    soft->prev_h = h;
    soft->prev_stride = w * 4;
    soft->prev_complete = 1;
    FullRedraw(soft, dl, pixels, w, h);
  } else {
    Diff(soft, dl, pixels, w, h, g);
  }
  ClearDirty(soft);
  std::swap(soft->hashes, soft->prev_hashes);
}
