// Which 64 x 64 tiles of a frame differ from the frame drawn before it: each tile's hash mixes
// every triangle that touches it with its command's clip and texture, a tile is forced where a
// triangle samples a texture region written since the last frame, and the changed tiles merge
// into rectangles row by row.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "hob/host/host_internal.h"

namespace {

// Finds the parts of a frame that need drawing again by comparing one hash per tile with the hash
// from the frame before. Texture writes are collected between frames by the mark function; then
// each frame runs hash, optionally diff, and last settle, in that order. Hashing depends on
// drawing order, so two overlapping triangles that trade places change their tiles. Hashes cannot
// see new texels, which is why a separate forced flag exists for each tile.
uint64_t Mix(uint64_t h, uint64_t v) {
  return (h ^ (v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2))) * 0xFF51AFD7ED558CCDull;
}

// Packs the raw bits of two floats, so values are compared bit by bit: 0.0 and -0.0 count as
// different.
uint64_t Pair(float lo, float hi) {
  uint32_t a, b;
  std::memcpy(&a, &lo, 4);
  std::memcpy(&b, &hi, 4);
  return static_cast<uint64_t>(a) | (static_cast<uint64_t>(b) << 32);
}

struct Grid {
  int32_t tx, ty;
};

// Rounds up so that a partial tile at the right or bottom counts: a width of 130 with 64-pixel
// tiles gives 3 columns.
Grid GridOf(int32_t w, int32_t h) {
  return {(w + HOB_SOFT_TILE - 1) / HOB_SOFT_TILE, (h + HOB_SOFT_TILE - 1) / HOB_SOFT_TILE};
}

// Null pointers and zero capacity let EnsureTiles start afresh and make a second call harmless.
void FreeTiles(hob_tile_damage* d) {
  std::free(d->hashes);
  std::free(d->prev_hashes);
  std::free(d->forced);
  d->hashes = d->prev_hashes = nullptr;
  d->forced = nullptr;
  d->tile_capacity = 0;
}

// Growing drops the old hashes instead of copying them. That loses nothing, as the grid only
// outgrows its arrays when the frame size changes, and the tile pass then redraws everything. On
// failure all three arrays are released together.
bool EnsureTiles(hob_tile_damage* d, int32_t tiles) {
  if (tiles <= d->tile_capacity) return true;
  FreeTiles(d);
  d->hashes = static_cast<uint64_t*>(std::calloc(tiles, sizeof(uint64_t)));
  d->prev_hashes = static_cast<uint64_t*>(std::calloc(tiles, sizeof(uint64_t)));
  d->forced = static_cast<uint8_t*>(std::calloc(tiles, 1));
  if (d->hashes && d->prev_hashes && d->forced) {
    d->tile_capacity = tiles;
    return true;
  }
  FreeTiles(d);
  return false;
}

// The mark function keeps one entry per handle, so the first match is the only one.
const hob_soft_dirty* DirtyOf(const hob_tile_damage* d, uint64_t handle) {
  for (int32_t i = 0; i < d->dirty_count; ++i) {
    if (d->dirty[i].handle == handle) return &d->dirty[i];
  }
  return nullptr;
}

void HashTriangle(hob_tile_damage* d, const hob_draw_list* dl, const hob_draw_cmd& cmd, Grid g,
                  uint64_t cmd_hash, const uint32_t* tri, const hob_soft_dirty* dirty, float tw,
                  float th) {
  const hob_vertex* v[3] = {&dl->vertices[tri[0]], &dl->vertices[tri[1]], &dl->vertices[tri[2]]};
  // The triangle's bounding box is cut to the clip rectangle, so parts that cannot show do not
  // disturb tiles outside it.
  float minx = std::max(std::min({v[0]->x, v[1]->x, v[2]->x}), cmd.clip_x);
  float maxx = std::min(std::max({v[0]->x, v[1]->x, v[2]->x}), cmd.clip_x + cmd.clip_w);
  float miny = std::max(std::min({v[0]->y, v[1]->y, v[2]->y}), cmd.clip_y);
  float maxy = std::min(std::max({v[0]->y, v[1]->y, v[2]->y}), cmd.clip_y + cmd.clip_h);
  if (minx > maxx || miny > maxy) return;
  // The box is widened by one pixel on each side for edge pixels. A triangle from x = 70 to 127
  // covers columns 69 / 64 = 1 to 128 / 64 = 2, so the neighbouring tile is included too.
  int32_t c0 = std::max(0, static_cast<int32_t>(std::floor(minx - 1))) / HOB_SOFT_TILE;
  int32_t c1 = std::min(static_cast<int32_t>(std::ceil(maxx + 1)) / HOB_SOFT_TILE, g.tx - 1);
  int32_t r0 = std::max(0, static_cast<int32_t>(std::floor(miny - 1))) / HOB_SOFT_TILE;
  int32_t r1 = std::min(static_cast<int32_t>(std::ceil(maxy + 1)) / HOB_SOFT_TILE, g.ty - 1);
  if (c0 > c1 || r0 > r1) return;
  uint64_t h = cmd_hash;
  for (const hob_vertex* vx : v) {
    uint64_t words[8];
    // Reads 64 bytes of each vertex, so hob_vertex must be at least that large, and a change in
    // any of those bytes changes the hash.
    std::memcpy(words, vx, sizeof(words));
    for (uint64_t w : words) h = Mix(h, w);
  }
  bool force = false;
  if (dirty) {
    float umin = std::min({v[0]->u, v[1]->u, v[2]->u}) * tw,
          umax = std::max({v[0]->u, v[1]->u, v[2]->u}) * tw;
    float vmin = std::min({v[0]->v, v[1]->v, v[2]->v}) * th,
          vmax = std::max({v[0]->v, v[1]->v, v[2]->v}) * th;
    // Compares the texel range of the triangle with the written rectangle, with one texel to spare
    // because filtering also reads neighbouring texels. Using bounding ranges may force a tile
    // needlessly.
    force = umax >= dirty->x0 - 1 && dirty->x1 + 1 >= umin && vmax >= dirty->y0 - 1 &&
            dirty->y1 + 1 >= vmin;
  }
  for (int32_t r = r0; r <= r1; ++r) {
    for (int32_t c = c0; c <= c1; ++c) {
      size_t i = static_cast<size_t>(r) * g.tx + c;
      // Mixing into the running value makes each tile hash cover its triangles in order.
      d->hashes[i] = Mix(d->hashes[i], h);
      if (force) d->forced[i] = 1;
    }
  }
}

struct Rect {
  int32_t top, bottom, left, right;
};

// Right and bottom are the last tiles included, hence the + 1. The result is cut to the frame: for
// w = 130 and right = 2 it ends at 130, not 192.
void Emit(const Rect& r, int32_t w, int32_t h, hob_damage_rect_fn rect, void* user) {
  rect(user, r.left * HOB_SOFT_TILE, r.top * HOB_SOFT_TILE,
       std::min(w, (r.right + 1) * HOB_SOFT_TILE), std::min(h, (r.bottom + 1) * HOB_SOFT_TILE));
}

}  // namespace

void hob_tile_damage_free(hob_tile_damage* d) { FreeTiles(d); }

void hob_tile_damage_mark(hob_tile_damage* d, uint64_t handle, int32_t x0, int32_t y0, int32_t x1,
                          int32_t y1) {
  for (int32_t i = 0; i < d->dirty_count; ++i) {
    hob_soft_dirty& r = d->dirty[i];
    if (r.handle != handle) continue;
    // Keeps a single box around all writes to a texture. Writes to (0,0)-(4,4) and (10,10)-(12,12)
    // become (0,0)-(12,12), which may redraw too much but misses nothing.
    r.x0 = std::min(r.x0, x0);
    r.y0 = std::min(r.y0, y0);
    r.x1 = std::max(r.x1, x1);
    r.y1 = std::max(r.y1, y1);
    return;
  }
  if (d->dirty_count < HOB_SOFT_DIRTY_MAX) {
    d->dirty[d->dirty_count++] = {handle, x0, y0, x1, y1};
  } else {
    // The write is dropped here, and the flag makes the tile pass draw the whole frame instead.
    d->dirty_overflow = 1;
  }
}

bool hob_tile_damage_hash(hob_tile_damage* d, const hob_draw_list* dl, int32_t w, int32_t h,
                          hob_texture_size_fn size, const void* user) {
  const Grid g = GridOf(w, h);
  if (!EnsureTiles(d, g.tx * g.ty)) return false;
  uint64_t seed = 0x14650FB0739D0383ull;
  // The clear colour goes into the start value, so tiles that no triangle touches also react when
  // it changes.
  for (int32_t i = 0; i < 4; ++i) seed = Mix(seed, dl->clear_color[i]);
  size_t tiles = static_cast<size_t>(g.tx) * g.ty;
  for (size_t i = 0; i < tiles; ++i) d->hashes[i] = seed;
  // Forced flags apply to one frame only and are not swapped with the hashes, so they are reset
  // each time.
  std::memset(d->forced, 0, tiles);
  for (int32_t ci = 0; ci < dl->command_count; ++ci) {
    const hob_draw_cmd& cmd = dl->commands[ci];
    if (cmd.index_count < 3) continue;
    uint64_t t = cmd.texture ? cmd.texture : dl->default_texture;
    const hob_soft_dirty* dirty = DirtyOf(d, t);
    float tw = 1, th = 1;
    // For an unknown texture the coordinates are left unscaled.
    if (!size(user, t, &tw, &th)) tw = th = 1;
    uint64_t c = Mix(Mix(t + 7, Pair(cmd.clip_x, cmd.clip_y)), Pair(cmd.clip_w, cmd.clip_h));
    // The sum is done in 64 bits so it cannot wrap, and the end is cut to the indices the list
    // really has. Leftover indices that do not make a full triangle are ignored.
    uint64_t end = std::min<uint64_t>(static_cast<uint64_t>(cmd.first_index) + cmd.index_count,
                                      static_cast<uint64_t>(dl->index_count));
    for (uint64_t i = cmd.first_index; i + 3 <= end; i += 3) {
      const uint32_t* tri = &dl->indices[i];
      const auto n = static_cast<uint32_t>(dl->vertex_count);
      // A triangle with an index past the last vertex is left out, as hashing it would read beyond
      // the vertex array.
      if (tri[0] >= n || tri[1] >= n || tri[2] >= n) continue;
      HashTriangle(d, dl, cmd, g, c, tri, dirty, tw, th);
    }
  }
  return true;
}

// Walks the rows from top to bottom with at most one open rectangle. Each tile row ends up in one
// rectangle at most, so the rectangles never overlap and no pixel is drawn twice.
void hob_tile_damage_diff(const hob_tile_damage* d, int32_t w, int32_t h, hob_damage_rect_fn rect,
                          void* user) {
  const Grid g = GridOf(w, h);
  bool open = false;
  Rect run{};
  for (int32_t r = 0; r < g.ty; ++r) {
    // A row is reduced to the span from its first to its last changed tile: changes in columns 1
    // and 4 also redraw 2 and 3.
    int32_t first = -1, last = -1;
    for (int32_t c = 0; c < g.tx; ++c) {
      size_t i = static_cast<size_t>(r) * g.tx + c;
      if (d->hashes[i] != d->prev_hashes[i] || d->forced[i]) {
        if (first < 0) first = c;
        last = c;
      }
    }
    if (first >= 0 && open && first <= run.right && last >= run.left - 1) {
      run.bottom = r;
      run.left = std::min(run.left, first);
      run.right = std::max(run.right, last);
      continue;
    }
    // A row that did not join closes the open rectangle. A row without changes opens no new one,
    // so run must not be read while open is false.
    if (open) Emit(run, w, h, rect, user);
    open = first >= 0;
    if (open) run = {r, r, first, last};
  }
  if (open) Emit(run, w, h, rect, user);
}

// Call once per frame, after the diff: the swap makes this frame's hashes the ones to compare
// with, and the next hash step overwrites the older array.
void hob_tile_damage_settle(hob_tile_damage* d) {
  d->dirty_count = 0;
  d->dirty_overflow = 0;
  std::swap(d->hashes, d->prev_hashes);
}
