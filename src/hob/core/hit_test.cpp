// Hover and wheel target at frame start, from the hit regions of the last completed frame.
#include "hob/core/hob_internal.h"

namespace {

bool Contains(const hob_rect& r, float x, float y) {
  return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h;
}

const hob_scroll_state* ScrollStateOf(hob_ctx* ctx, uint32_t id) {
  hob_state_entry* e = hob_state_find(ctx, id);
  if (!e || !e->storage || e->size < sizeof(hob_scroll_state)) return nullptr;
  return static_cast<const hob_scroll_state*>(e->storage);
}

// Whether the region can move its content the way the wheel turns (dy > 0 = toward the top).
bool CanScroll(hob_ctx* ctx, const hob_hit_region& r, float dx, float dy) {
  bool horizontal = dx != 0.0f || (dy != 0.0f && (ctx->mods & HOB_MOD_SHIFT));
  float amount = dx != 0.0f ? dx : dy;
  if (r.flags & HOB_HIT_SCROLL_BOX) {
    const hob_scroll_state* s = ScrollStateOf(ctx, r.id);
    if (!s) return false;
    float pos = horizontal ? s->target_x : s->target_y;
    float max = horizontal ? s->content_w - s->view_w : s->content_h - s->view_h;
    if (max <= 0.5f) return false;
    return amount > 0.0f ? pos > 0.5f : pos < max - 0.5f;
  }
  if (horizontal) return false;
  return amount > 0.0f ? (r.flags & HOB_HIT_CAN_SCROLL_UP) != 0
                       : (r.flags & HOB_HIT_CAN_SCROLL_DOWN) != 0;
}

// Under a modal (the candidate of the frame that made these regions) only its layer chain counts.
bool Reachable(hob_ctx* ctx, const hob_hit_region& r) {
  return hob_layer_chain_reaches(&ctx->layout.layers_prev, r.layer, ctx->modal_candidate_key) != 0;
}

// The topmost region under the pointer: regions are in drawing order, layers by ascending order,
// so the last one that contains the pointer has the highest layer order and sequence.
void PickHovered(hob_ctx* ctx, const hob_hit_list* list) {
  ctx->hovered_id = 0;
  ctx->hovered_layer = 0;
  if (!ctx->mouse_known) return;
  for (int32_t i = list->count - 1; i >= 0; i--) {
    const hob_hit_region& r = list->items[i];
    if ((r.flags & (HOB_HIT_INTERACTIVE | HOB_HIT_BLOCKS)) == 0) continue;  // wheel-only regions
    if (!Contains(r.rect, ctx->mouse_x, ctx->mouse_y) || !Reachable(ctx, r)) continue;
    ctx->hovered_id = r.id;
    ctx->hovered_layer = r.layer;
    return;
  }
}

// The innermost region under the pointer that can scroll that way; a blocks-input region ends
// the search.
void PickWheelTarget(hob_ctx* ctx, const hob_hit_list* list) {
  ctx->wheel_target = 0;
  float dx = ctx->wheel_x, dy = ctx->wheel_y;
  if (!ctx->mouse_known || (dx == 0.0f && dy == 0.0f)) return;
  for (int32_t i = list->count - 1; i >= 0; i--) {
    const hob_hit_region& r = list->items[i];
    if (!Contains(r.rect, ctx->mouse_x, ctx->mouse_y) || !Reachable(ctx, r)) continue;
    if (r.flags & HOB_HIT_BLOCKS) return;
    if ((r.flags & (HOB_HIT_SCROLL_BOX | HOB_HIT_CAN_SCROLL_UP | HOB_HIT_CAN_SCROLL_DOWN)) == 0) {
      continue;
    }
    if (CanScroll(ctx, r, dx, dy)) {
      ctx->wheel_target = r.id;
      return;
    }
  }
}

}  // namespace

void hob_pick_hover(hob_ctx* ctx) {
  const hob_hit_list* list = &ctx->layout.hits_prev;
  PickHovered(ctx, list);
  PickWheelTarget(ctx, list);
}

uint32_t hob_hovered_id(hob_ctx* ctx) { return ctx->hovered_id; }
uint32_t hob_wheel_target(hob_ctx* ctx) { return ctx->wheel_target; }
