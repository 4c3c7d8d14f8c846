// Interaction of one element: hover, press, hold, click, keyboard activation, focus on press.
// Tab traversal and the focus API are in focus.cpp.
#include "hob/core/grow_array.h"
#include "hob/core/hob_internal.h"

namespace {

// Turns the frame's pointer and key state into one hob_interaction per element. hob_behavior_ex
// first settles whether the element may react at all, then registers it with its layer and runs
// the pointer part before the keyboard part, so a press that takes the focus is reported as
// focused in the same frame. The elements share active_id, the one holding the pointer, and
// focused_id.
void Register(hob_ctx* ctx, uint32_t id, uint32_t options) {
  hob_registration_list* list = &ctx->layout.registered;
  hob_detail::GrowArray(ctx, &list->items, &list->capacity, list->count + 1, 64);
  list->items[list->count++] = {id, options, ctx->layout.layer};
}

// A disabled or blocked element reports nothing and lets go of the focus and the pointer.
void Drop(hob_ctx* ctx, uint32_t id) {
  if (ctx->focused_id == id) {
    ctx->focused_id = 0;
    ctx->focus_visible = 0;
  }
  if (ctx->active_id == id) ctx->active_id = 0;
}

// A press on an element that can't take the focus clears it, unless KEEP_FOCUS is set.
void PressFocus(hob_ctx* ctx, uint32_t id, uint32_t options) {
  if (options & HOB_BEHAVIOR_KEEP_FOCUS) return;
  ctx->focused_id = (options & HOB_BEHAVIOR_FOCUSABLE) ? id : 0;
  ctx->focus_visible = 0;
  ctx->layout.focus_by_key = 0;
}

void PointerPart(hob_ctx* ctx, uint32_t id, uint32_t options, hob_interaction* r) {
  bool over = ctx->hovered_id == id;
  // While one element holds the pointer, no other reports hover: dragging from A onto B leaves B
  // unhovered.
  r->hovered = over && (ctx->active_id == 0 || ctx->active_id == id);
  if (r->hovered && ctx->mouse_pressed[HOB_MOUSE_LEFT]) {
    ctx->active_id = id;
    r->pressed = 1;
    r->double_clicked = ctx->click_count >= 2;
    PressFocus(ctx, id, options);
  }
  r->right_pressed = r->hovered && ctx->mouse_pressed[HOB_MOUSE_RIGHT];
  if (ctx->active_id != id) return;
  if (ctx->mouse_released[HOB_MOUSE_LEFT]) {
    r->released = 1;
    // Letting go outside the element releases it without a click. Press and release within one
    // frame still click, because the press above has already set active_id.
    r->clicked = over;
    ctx->active_id = 0;
    return;
  }
  if (!ctx->mouse_down[HOB_MOUSE_LEFT]) {  // the release was never seen (focus lost)
    ctx->active_id = 0;
    return;
  }
  r->active = 1;
  r->held = over || (options & HOB_BEHAVIOR_HOLD_OUTSIDE);
}

void KeyboardPart(hob_ctx* ctx, uint32_t id, uint32_t options, hob_interaction* r) {
  if (ctx->focused_id != id) return;
  r->focused = 1;
  r->focus_visible = ctx->focus_visible;
  r->keyboard_focused = ctx->focus_visible && ctx->layout.focus_by_key;
  bool can_activate =
      (options & HOB_BEHAVIOR_FOCUSABLE) && !(options & HOB_BEHAVIOR_NO_KEY_ACTIVATE);
  // Keys activate only while the focus is visible, and a mouse press hides it.
  if (!can_activate || !ctx->focus_visible) return;
  bool enter = hob_key_consume(ctx, HOB_KEY_ENTER, 0) != 0;
  // Space is left unconsumed when Enter has already activated the element.
  bool space = !enter && hob_key_consume(ctx, HOB_KEY_SPACE, 0) != 0;
  if (enter || space) {
    r->clicked = 1;
    r->keyboard_activated = 1;
  }
}

}  // namespace

hob_interaction hob_behavior(hob_ctx* ctx, uint32_t id) {
  return hob_behavior_ex(ctx, id, HOB_BEHAVIOR_FOCUSABLE);
}

hob_interaction hob_behavior_ex(hob_ctx* ctx, uint32_t id, uint32_t options) {
  hob_interaction r = {};
  ctx->last_id = id;
  if (id == 0) return r;
  if (ctx->disabled_depth > 0 || ctx->input_blocked > 0) {
    Drop(ctx, id);
    return r;
  }
  // Outside the modal chain the element reports nothing, but unlike a disabled one it keeps its
  // focus and pointer hold.
  if (!hob_layer_in_modal_chain(ctx, ctx->layout.layer)) return r;
  Register(ctx, id, options);
  PointerPart(ctx, id, options, &r);
  KeyboardPart(ctx, id, options, &r);
  return r;
}

uint32_t hob_last_id(hob_ctx* ctx) { return ctx->last_id; }
uint32_t hob_active_id(hob_ctx* ctx) { return ctx->active_id; }
