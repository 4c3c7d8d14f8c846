// The layout step in the frame cycle: what runs at frame start (hover, wheel target, a fresh tree)
// and at frame end (focus keys, layout, render pass, hit lists kept for the next frame), and the
// text seam it reads text through.
#include <cstring>

#include "base/assert.h"
#include "hob/core/hob_internal.h"
#include "hob/core/hob_text.h"
#include "hob/core/text_internal.h"

namespace {

void ResetTree(hob_ctx* ctx) {
  hob_layout_state* l = &ctx->layout;
  l->node_count = 0;
  l->root_first = l->root_last = -1;
  l->parent_depth = 0;
  l->parent_overflow = 0;
  l->layer = 0;
  l->layer_depth = 0;
  l->layer_overflow = 0;
  l->layers_frame.count = 0;
  l->registered.count = 0;
  l->tab_captured = 0;
  ctx->last_node = -1;
  ctx->disabled_stack_depth = 0;
  ctx->disabled_depth = 0;
  l->disabled_overflow = 0;
}

// Stacks a widget opens inside a frame must be closed inside it.
void CheckBalance([[maybe_unused]] hob_ctx* ctx) {
  VANTEL_ASSERT(ctx->disabled_stack_depth == 0 && ctx->layout.disabled_overflow == 0,
                "hob_push_disabled without hob_pop_disabled");
  VANTEL_ASSERT(ctx->layout.layer_depth == 0 && ctx->layout.layer_overflow == 0,
                "hob_floating_begin without hob_floating_end");
}

// The last completed frame's regions become the previous ones; the oldest list is reused.
void RotateHits(hob_ctx* ctx) {
  hob_layout_state* l = &ctx->layout;
  hob_hit_list oldest = l->hits_prev2;
  l->hits_prev2 = l->hits_prev;
  l->hits_prev = l->hits;
  l->hits = oldest;
  l->hits.count = 0;
  hob_layer_list layers = l->layers_prev;
  l->layers_prev = l->layers_frame;
  l->layers_frame = layers;
  l->layers_frame.count = 0;
}

}  // namespace

void hob_layout_install(hob_ctx* ctx) {
  ctx->hooks.pick_hover = hob_layout_begin_frame;
  ctx->hooks.layout_render = hob_layout_end_frame;
  ctx->hooks.destroy_layout = hob_layout_destroy;
}

void hob_layout_begin_frame(hob_ctx* ctx) {
  hob_pick_hover(ctx);
  ResetTree(ctx);
}

void hob_layout_end_frame(hob_ctx* ctx) {
  CheckBalance(ctx);
  hob_focus_end_frame(ctx);
  hob_text_seam_connect(ctx);
  hob_layout_solve(ctx);
  hob_draw_list_begin(ctx);
  ctx->layout.hits.count = 0;
  ctx->layout.hit_sequence = 0;
  hob_render_pass(ctx);
  hob_draw_list_finish(ctx);
  RotateHits(ctx);
}

void hob_layout_destroy(hob_ctx* ctx) {
  hob_layout_state* l = &ctx->layout;
  hob_mem_free(ctx, l->scratch);
  hob_mem_free(ctx, l->snap_origin);
  hob_mem_free(ctx, l->layers_frame.items);
  hob_mem_free(ctx, l->layers_prev.items);
  hob_mem_free(ctx, l->order_buf);
  hob_mem_free(ctx, l->registered.items);
  l->scratch = nullptr;
  l->snap_origin = nullptr;
  l->layers_frame.items = l->layers_prev.items = nullptr;
  l->order_buf = nullptr;
  l->registered.items = nullptr;
}

namespace {

// The text step behind the seam.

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

// Entries left empty take the text step's functions.
hob_text_seam* Filled(hob_ctx* ctx) {
  hob_text_seam* s = &ctx->layout.text_seam;
  if (!s->measure) s->measure = Measure;
  if (!s->wrap) s->wrap = hob_text_wrap;
  if (!s->draw) s->draw = Draw;
  return s;
}

}  // namespace

void hob_text_seam_connect(hob_ctx* ctx) {
  (void)Filled(ctx);
  hob_glyph_sink sink = {Reserve, Vertex, nullptr};
  hob_text_set_glyph_sink(ctx, &sink);
}

hob_vec2 hob_seam_measure(hob_ctx* ctx, int32_t role, float size, const char* text, int32_t len) {
  return Filled(ctx)->measure(ctx, role, size, text, len);
}

int32_t hob_seam_wrap(hob_ctx* ctx, int32_t role, float size, const char* text, int32_t len,
                      float width, hob_text_span* spans, int32_t capacity) {
  return Filled(ctx)->wrap(ctx, role, size, text, len, width, spans, capacity);
}

void hob_seam_draw(hob_ctx* ctx, const hob_seam_line* line) { Filled(ctx)->draw(ctx, line); }
