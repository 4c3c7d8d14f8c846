// Connects the text step to the layout and the render pass once it is part of the build: the
// seam gets hob_text_measure, hob_text_wrap and hob_text_draw_ex, and glyph quads reach the draw
// list through the glyph sink. Without the text step this file only provides the empty connect,
// so the fixed-advance stand-in stays in use.
#include "hob/core/hob_internal.h"

#if __has_include("hob/core/hob_text.h") && __has_include("hob/core/text_internal.h")

#include "hob/core/hob_text.h"
#include "hob/core/text_internal.h"

namespace {

hob_vec2 Measure(hob_ctx* ctx, int32_t role, float size, const char* text, int32_t len) {
  hob_text_size s = hob_text_measure(ctx, role, size, text, len);
  return {s.w, s.h};
}

// The node's glyph-colour hook counts bytes from the start of the node's text.
struct ShiftedHook {
  hob_glyph_color_fn fn;
  void* data;
  int32_t offset;
};

uint32_t Shifted(void* data, int32_t byte_index, uint32_t color) {
  auto* h = static_cast<ShiftedHook*>(data);
  return h->fn(h->data, byte_index + h->offset, color);
}

void Draw(hob_ctx* ctx, const hob_seam_line* line) {
  hob_text_draw_desc d{};
  d.role = line->role;
  d.size = line->size;
  d.x = line->x;
  d.y = line->y;
  d.color = line->color;
  d.text = line->text;
  d.len = line->len;
  d.tabular = line->tabular;
  d.direction = line->direction;
  d.line_height = line->line_height;
  ShiftedHook hook = {line->glyph_color, line->glyph_color_data, line->byte_offset};
  if (line->glyph_color) {
    d.glyph_color = Shifted;
    d.glyph_color_data = &hook;
  }
  hob_text_draw_ex(ctx, &d);
}

// Glyph quads join the current command with the atlas as texture (0), indices written here.
hob_vertex* Reserve(hob_ctx* ctx, int32_t quads, int32_t* first_vertex, void*) {
  if (quads <= 0) return nullptr;
  uint64_t texture = ctx->layout.texture;
  hob_draw_set_texture(ctx, 0);
  int32_t first = 0;
  hob_vertex* v = hob_draw_reserve(ctx, 4 * quads, 6 * quads, &first);
  uint32_t* idx = hob_draw_reserved_indices(ctx);
  for (int32_t q = 0; q < quads; q++) {
    uint32_t f = static_cast<uint32_t>(first + 4 * q);
    const uint32_t tri[6] = {f, f + 1, f + 2, f, f + 2, f + 3};
    for (int32_t k = 0; k < 6; k++) idx[6 * q + k] = tri[k];
  }
  hob_draw_set_texture(ctx, texture);
  if (first_vertex) *first_vertex = first;
  return v;
}

hob_vertex* Vertex(hob_ctx* ctx, int32_t index, void*) {
  if (index < 0 || index >= ctx->layout.vertex_count) return nullptr;
  return ctx->layout.vertices + index;
}

}  // namespace

void hob_text_seam_connect(hob_ctx* ctx) {
  hob_text_seam* s = &ctx->layout.text_seam;
  if (!s->measure) s->measure = Measure;
  if (!s->wrap) s->wrap = hob_text_wrap;
  if (!s->draw) s->draw = Draw;
  hob_glyph_sink sink = {Reserve, Vertex, nullptr};
  hob_text_set_glyph_sink(ctx, &sink);
}

#else

void hob_text_seam_connect(hob_ctx*) {}

#endif
