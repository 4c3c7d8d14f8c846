// The frame cycle. hob_begin_frame and hob_end_frame run the foundation's own steps and call the
// hooks through which the layout, text and widget steps join (see hob_frame_hooks).
#include <cmath>

#include "base/assert.h"
#include "hob/core/hob_internal.h"

namespace {

constexpr float kMaxAnimationDt = 0.1f;

void RunHook(hob_ctx* ctx, hob_frame_hook hook) {
  if (hook) hook(ctx);
}

void AdvanceClock(hob_ctx* ctx, float dt) {
  float raw = std::isfinite(dt) && dt > 0.0f ? dt : 0.0f;
  ctx->raw_dt = raw;
  ctx->dt = raw < kMaxAnimationDt ? raw : kMaxAnimationDt;
  ctx->time += raw;
  ctx->frame = ctx->next_frame++;
}

// The loop's requests start empty each frame so an idle frame asks for nothing.
void ResetRequests(hob_ctx* ctx) {
  ctx->redraw = 0;
  ctx->rebuild = 0;
  ctx->wakeup = -1.0f;
  if (ctx->frames_to_draw > 0) ctx->frames_to_draw--;
  ctx->cursor = HOB_CURSOR_ARROW;
}

void ResetFrameStacks(hob_ctx* ctx) {
  ctx->top_modal_key = ctx->modal_candidate_key;
  ctx->top_modal_order = ctx->modal_candidate_order;
  ctx->modal_candidate_key = 0;
  ctx->modal_candidate_order = 0;
  ctx->text_field_was_active = ctx->active_text_field != 0;
  ctx->active_text_field = 0;
  ctx->highlight_depth = 0;
  ctx->popup_layer_count = 0;
  ctx->modal_count = 0;
  ctx->collapsible_depth = 0;
  ctx->table_depth = 0;
  ctx->auto_ids[0] = 0;
  ctx->node_count_frame = 0;
}

// While a text field is active the loop wakes at the next caret-blink edge.
void RequestCaretBlink(hob_ctx* ctx) {
  if (!ctx->active_text_field || ctx->caret_move_time < 0.0) return;
  double since = ctx->time - ctx->caret_move_time;
  if (since < 0.0) since = 0.0;
  double next = (std::floor(since / HOB_CARET_BLINK) + 1.0) * HOB_CARET_BLINK;
  hob_request_wakeup(ctx, static_cast<float>(next - since));
}

void FinishDrawList(hob_ctx* ctx) {
  ctx->draw_list.width = static_cast<int32_t>(std::lround(ctx->viewport_w * ctx->total_scale));
  ctx->draw_list.height = static_cast<int32_t>(std::lround(ctx->viewport_h * ctx->total_scale));
}

// Stacks must be balanced by the end of a frame; an unbalanced one is a widget's bug.
void CheckBalance(hob_ctx* ctx) {
  VANTEL_ASSERT(ctx->id_depth == 0 && ctx->id_overflow == 0, "hob_push_id without hob_pop_id");
  VANTEL_ASSERT(ctx->state_scope_depth == 0 && ctx->state_scope_overflow == 0,
                "hob_state_scope_push without hob_state_scope_pop");
  ctx->id_depth = ctx->id_overflow = 0;
  ctx->state_scope_depth = ctx->state_scope_overflow = 0;
  ctx->state_scope = 0;
}

void LapseRequests(hob_ctx* ctx) {
  if (ctx->select_all_id && ctx->frame > ctx->select_all_frame) ctx->select_all_id = 0;
}

}  // namespace

void hob_begin_frame(hob_ctx* ctx, float dt) {
  VANTEL_ASSERT(!ctx->in_frame, "hob_begin_frame inside a frame");
  AdvanceClock(ctx, dt);
  ResetRequests(ctx);
  hob_arena_reset(ctx);
  ctx->mouse_prev_x = ctx->mouse_seen_x;
  ctx->mouse_prev_y = ctx->mouse_seen_y;
  ctx->mouse_seen_x = ctx->mouse_x;
  ctx->mouse_seen_y = ctx->mouse_y;
  // [HOOK] hovered id, hovered layer and wheel target from the previous frame's hit regions.
  RunHook(ctx, ctx->hooks.pick_hover);
  ResetFrameStacks(ctx);
  ctx->in_frame = 1;
}

void hob_end_frame(hob_ctx* ctx) {
  VANTEL_ASSERT(ctx->in_frame, "hob_end_frame without hob_begin_frame");
  // [HOOK] (1) unwind popup layers whose end was not called.
  RunHook(ctx, ctx->hooks.end_popups);
  // [HOOK] (2) the notification stack.
  RunHook(ctx, ctx->hooks.end_toasts);
  // [HOOK] (3) the tooltip.
  RunHook(ctx, ctx->hooks.end_tooltip);
  CheckBalance(ctx);
  // [HOOK] (4) layout, render pass, draw list.
  RunHook(ctx, ctx->hooks.layout_render);
  // [HOOK] (5) atlas upload; the draw list then takes the frame's device size.
  RunHook(ctx, ctx->hooks.upload_atlas);
  FinishDrawList(ctx);
  RequestCaretBlink(ctx);
  LapseRequests(ctx);
  if (ctx->platform.set_cursor) ctx->platform.set_cursor(ctx->platform.user_data, ctx->cursor);
  hob_state_collect(ctx);
  // (6) per-frame input, dropped files included, is used up.
  hob_input_end_frame(ctx);
  ctx->in_frame = 0;
}

uint64_t hob_frame_index(hob_ctx* ctx) { return ctx->frame; }

double hob_time(hob_ctx* ctx) { return ctx->time; }

const hob_draw_list* hob_get_draw_list(hob_ctx* ctx) { return &ctx->draw_list; }

void hob_request_redraw(hob_ctx* ctx) { ctx->redraw = 1; }

void hob_request_rebuild(hob_ctx* ctx) {
  ctx->redraw = 1;
  ctx->rebuild = 1;
}

uint8_t hob_wants_rebuild(hob_ctx* ctx) { return ctx->rebuild; }

void hob_request_wakeup(hob_ctx* ctx, float seconds) {
  if (!(seconds >= 0.0f)) return;  // negative (or NaN) asks for nothing
  if (ctx->wakeup < 0.0f || seconds < ctx->wakeup) ctx->wakeup = seconds;
}

uint8_t hob_wants_redraw(hob_ctx* ctx) { return ctx->redraw || ctx->frames_to_draw > 0; }

float hob_wakeup_delay(hob_ctx* ctx) { return ctx->wakeup; }
