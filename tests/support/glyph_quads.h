// The glyph quads of a context's last draw list, each matched to the cached glyph it samples:
// what a test reads to tell a drawn glyph from a notdef box or an empty one.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "hob/core/hob.h"
#include "hob/core/text_internal.h"

namespace vantel::testing {

struct GlyphQuad {
  float x, y, w, h;  // device pixels
  int32_t font;
  uint32_t glyph;
  bool ink;  // the glyph's atlas rectangle holds a covered pixel
};

inline bool GlyphInk(hob_ctx* ui, const hob_glyph_entry& e) {
  const hob_atlas_state& a = ui->text.atlas;
  for (int32_t y = e.y; y < e.y + e.h; ++y)
    for (int32_t x = e.x; x < e.x + e.w; ++x)
      if (a.pixels[static_cast<size_t>(y) * static_cast<size_t>(a.width) + x] != 0) return true;
  return false;
}

// Glyph quads are four vertices, top-left first, in glyph shading; each is matched to the glyph
// cache entry at its atlas position.
inline std::vector<GlyphQuad> GlyphQuads(hob_ctx* ui) {
  std::vector<GlyphQuad> out;
  const hob_draw_list* dl = hob_get_draw_list(ui);
  const hob_text_impl* t = hob_text_of(ui);
  const hob_atlas_state& a = ui->text.atlas;
  if (!dl || !t || !a.pixels) return out;
  for (int32_t i = 0; i + 3 < dl->vertex_count;) {
    const hob_vertex* v = dl->vertices + i;
    bool quad = v[0].param_y == HOB_SHADE_GLYPH && v[0].y == v[1].y && v[1].x == v[2].x &&
                v[2].y == v[3].y && v[3].x == v[0].x && v[1].x > v[0].x && v[3].y > v[0].y;
    if (!quad) {
      ++i;
      continue;
    }
    int32_t ex = static_cast<int32_t>(std::lround(v[0].u * static_cast<float>(a.width)));
    int32_t ey = static_cast<int32_t>(std::lround(v[0].v * static_cast<float>(a.height)));
    for (int32_t k = 0; k < t->entry_count; ++k) {
      const hob_glyph_entry& e = t->entries[k];
      if (e.w <= 0 || e.x != ex || e.y != ey) continue;
      out.push_back(
          {v[0].x, v[0].y, v[1].x - v[0].x, v[3].y - v[0].y, e.font, e.glyph, GlyphInk(ui, e)});
      break;
    }
    i += 4;
  }
  return out;
}

}  // namespace vantel::testing
