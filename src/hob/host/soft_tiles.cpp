// The windowed software frame: redraw only the tiles whose content changed (merged into
// rectangles, see tile_damage.cpp), and redraw everything when the buffer is new.
#include <algorithm>

#include "hob/host/host_internal.h"

namespace {

// Draws one frame into a 32-bit BGRA buffer, either whole or as the rectangles that the tile
// comparison reports. The pass hashes the new draw list first, then decides whether the buffer
// still holds the previous frame, draws, and finally settles the damage state for the next frame.
// The area touched and the number of rectangles are left in changed and rects_last.
void FullRedraw(hob_soft* soft, const hob_draw_list* dl, uint8_t* pixels, int32_t w, int32_t h) {
  hob_soft_render(soft, dl, pixels, w, h, w * 4, HOB_SOFT_ORDER_BGRA, 0, 0, w, h);
  soft->changed[0] = soft->changed[1] = 0;
  soft->changed[2] = w;
  soft->changed[3] = h;
  soft->rects_last = 1;
}

// Gives the hash step texture sizes for turning texture coordinates into texels; false for a
// handle with no live texture.
bool TextureSize(const void* user, uint64_t t, float* w, float* h) {
  const auto* soft = static_cast<const hob_soft*>(user);
  if (t < 1 || t > static_cast<uint64_t>(soft->texture_count) || !soft->textures[t - 1].live)
    return false;
  *w = static_cast<float>(soft->textures[t - 1].w);
  *h = static_cast<float>(soft->textures[t - 1].h);
  return true;
}

struct Redraw {
  hob_soft* soft;
  const hob_draw_list* dl;
  uint8_t* pixels;
  int32_t w, h;
};

void DrawRect(void* user, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  auto* r = static_cast<Redraw*>(user);
  hob_soft* soft = r->soft;
  hob_soft_render(soft, r->dl, r->pixels, r->w, r->h, r->w * 4, HOB_SOFT_ORDER_BGRA, x0, y0, x1,
                  y1);
  // Grows the box around all rectangles of this frame, which relies on the inverted start values
  // set before the diff.
  soft->changed[0] = std::min(soft->changed[0], x0);
  soft->changed[1] = std::min(soft->changed[1], y0);
  soft->changed[2] = std::max(soft->changed[2], x1);
  soft->changed[3] = std::max(soft->changed[3], y1);
  soft->rects_last++;
}

}  // namespace

void hob_soft_tile_pass(hob_soft* soft, const hob_draw_list* dl, uint8_t* pixels, int32_t w,
                        int32_t h) {
  soft->rects_last = 0;
  hob_tile_damage* tiles = &soft->tiles;
  // Hashing comes before the choice between full and partial drawing, so that a full redraw also
  // leaves hashes for the next frame to compare with.
  if (soft->tiles_enabled && !hob_tile_damage_hash(tiles, dl, w, h, TextureSize, soft)) {
    soft->tiles_enabled = 0;  // no memory for the tiles: every frame is drawn whole
  }
  if (!soft->tiles_enabled) {
    FullRedraw(soft, dl, pixels, w, h);
    // Still needed without tiles: it empties the list of dirty textures, which would otherwise
    // fill up.
    hob_tile_damage_settle(tiles);
    return;
  }
  // Partial drawing counts on the old pixels being there, so a different buffer or size rules it
  // out. So does an overflowed dirty list, because some texture writes were then not recorded.
  bool fresh = soft->prev_buffer != pixels || soft->prev_w != w || soft->prev_h != h ||
               soft->prev_stride != w * 4 || !soft->prev_complete || tiles->dirty_overflow;
  if (fresh) {
    soft->prev_buffer = pixels;
    soft->prev_w = w;
    soft->prev_h = h;
    soft->prev_stride = w * 4;
    soft->prev_complete = 1;
    FullRedraw(soft, dl, pixels, w, h);
  } else {
    // Starts as an inverted box, so the first rectangle replaces it. If nothing changed, it stays
    // inverted and rects_last stays 0.
    soft->changed[0] = w;
    soft->changed[1] = h;
    soft->changed[2] = soft->changed[3] = 0;
    Redraw redraw{soft, dl, pixels, w, h};
    hob_tile_damage_diff(tiles, w, h, DrawRect, &redraw);
  }
  hob_tile_damage_settle(tiles);
}
