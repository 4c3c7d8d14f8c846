// Keyboard focus: Tab and Shift+Tab through the focusable ids in registration order (wrapping,
// kept inside the top modal's layer chain), hob_set_focus, Tab capture, the disabled stack and
// the input-blocked counter.
#include "hob/core/hob_internal.h"

namespace {

bool Eligible(hob_ctx* ctx, const hob_registration& r) {
  return (r.options & HOB_BEHAVIOR_FOCUSABLE) && hob_layer_in_modal_chain(ctx, r.layer);
}

// The next (or previous) eligible id after the focused one; the first (last) without one.
uint32_t Step(hob_ctx* ctx, bool back) {
  const hob_registration_list* list = &ctx->layout.registered;
  int32_t n = list->count, at = -1;
  for (int32_t i = 0; i < n; i++) {
    if (list->items[i].id == ctx->focused_id && Eligible(ctx, list->items[i])) {
      at = i;
      break;
    }
  }
  for (int32_t k = 1; k <= n; k++) {
    int32_t i = at < 0 ? (back ? n - k : k - 1) : ((at + (back ? -k : k)) % n + n) % n;
    if (Eligible(ctx, list->items[i])) return list->items[i].id;
  }
  return 0;
}

}  // namespace

namespace {

bool Registered(hob_ctx* ctx, uint32_t id) {
  const hob_registration_list* list = &ctx->layout.registered;
  for (int32_t i = 0; i < list->count; i++) {
    if (list->items[i].id == id) return true;
  }
  return false;
}

}  // namespace

void hob_focus_end_frame(hob_ctx* ctx) {
  // An element that held the pointer and was not built this frame lets it go, so it cannot keep
  // every other element from hovering.
  if (ctx->active_id && !Registered(ctx, ctx->active_id)) ctx->active_id = 0;
  if (ctx->layout.tab_captured) return;
  bool forward = hob_key_consume(ctx, HOB_KEY_TAB, 0) != 0;
  bool back = !forward && hob_key_consume(ctx, HOB_KEY_TAB, HOB_MOD_SHIFT) != 0;
  if (!forward && !back) return;
  uint32_t next = Step(ctx, back);
  if (next == 0) return;
  ctx->focused_id = next;
  ctx->focus_visible = 1;
  ctx->layout.focus_by_key = 1;
  ctx->active_text_field = 0;
  hob_request_redraw(ctx);
}

void hob_set_focus(hob_ctx* ctx, uint32_t id) {
  ctx->focused_id = id;
  ctx->focus_visible = id != 0;
  ctx->layout.focus_by_key = 0;
  ctx->active_text_field = 0;
  hob_request_redraw(ctx);
}

uint32_t hob_focused_id(hob_ctx* ctx) { return ctx->focused_id; }
uint8_t hob_focus_visible(hob_ctx* ctx) { return ctx->focus_visible; }

void hob_capture_tab(hob_ctx* ctx, uint32_t id) {
  if (id != 0 && ctx->focused_id == id) ctx->layout.tab_captured = 1;
}

void hob_text_field_select_all(hob_ctx* ctx, uint32_t id) {
  ctx->select_all_id = id;
  ctx->select_all_frame = ctx->frame + 1;
}

uint8_t hob_text_input_active(hob_ctx* ctx) { return ctx->active_text_field != 0; }

void hob_set_active_text_field(hob_ctx* ctx, uint32_t id) { ctx->active_text_field = id; }

void hob_push_disabled(hob_ctx* ctx, int32_t disabled) {
  if (ctx->disabled_stack_depth >= HOB_DISABLED_STACK_MAX) {
    ctx->layout.disabled_overflow++;
    return;
  }
  ctx->disabled_stack[ctx->disabled_stack_depth++] = disabled ? 1 : 0;
  if (disabled) ctx->disabled_depth++;
}

void hob_pop_disabled(hob_ctx* ctx) {
  if (ctx->layout.disabled_overflow > 0) {
    ctx->layout.disabled_overflow--;
    return;
  }
  if (ctx->disabled_stack_depth == 0) return;
  if (ctx->disabled_stack[--ctx->disabled_stack_depth]) ctx->disabled_depth--;
}

uint8_t hob_is_disabled(hob_ctx* ctx) { return ctx->disabled_depth > 0; }

void hob_push_input_blocked(hob_ctx* ctx) { ctx->input_blocked++; }

void hob_pop_input_blocked(hob_ctx* ctx) {
  if (ctx->input_blocked > 0) ctx->input_blocked--;
}
