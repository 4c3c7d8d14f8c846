// The layout step in the frame cycle: what runs at frame start (hover, wheel target, a fresh tree)
// and at frame end (focus keys, layout, render pass, hit lists kept for the next frame).
#include <cstring>

#include "base/assert.h"
#include "hob/core/hob_internal.h"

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
  hob_mem_free(ctx, l->layers_frame.items);
  hob_mem_free(ctx, l->layers_prev.items);
  hob_mem_free(ctx, l->order_buf);
  hob_mem_free(ctx, l->registered.items);
  l->scratch = nullptr;
  l->layers_frame.items = l->layers_prev.items = nullptr;
  l->order_buf = nullptr;
  l->registered.items = nullptr;
}
