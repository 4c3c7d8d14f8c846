// The widget layer's place in the context: its record, its frame hooks and the helpers that
// every widget file shares.
#include <cmath>
#include <cstring>

#include "hob/widgets/floating_internal.h"
#include "hob/widgets/widgets_internal.h"

namespace {

void DestroyWidgets(hob_ctx* ctx) {
  // The floating record is reached through ctx->widgets, so it is freed before its owner. Clearing
  // the pointer afterwards means a later Record() call installs a new layer instead of using freed
  // memory.
  hob_mem_free(ctx, ctx->widgets->floating);
  hob_mem_free(ctx, ctx->widgets);
  ctx->widgets = nullptr;
}

void Install(hob_ctx* ctx) {
  ctx->widgets = static_cast<hob_widgets_state*>(hob_mem_calloc(ctx, sizeof(hob_widgets_state)));
  ctx->widgets->floating =
      static_cast<hob_floating_state*>(hob_mem_calloc(ctx, sizeof(hob_floating_state)));
  ctx->widgets->floating->toast_next_id = 1;
  ctx->hooks.end_popups = hob_widgets::PopupsEndFrame;
  ctx->hooks.end_toasts = hob_widgets::ToastsEndFrame;
  ctx->hooks.end_tooltip = hob_widgets::TooltipEndFrame;
  ctx->hooks.destroy_widgets = DestroyWidgets;
  ctx->hooks.highlight_text = hob_highlight_matches;
}

}  // namespace

namespace hob_widgets {

hob_widgets_state* Record(hob_ctx* ctx) {
  if (!ctx->widgets) Install(ctx);
  return ctx->widgets;
}

hob_widgets_state* State(hob_ctx* ctx) {
  hob_widgets_state* w = Record(ctx);
  // frame_valid marks a record that has not served a frame yet. Without it, a new record's zeroed
  // frame number would equal frame 0 and the reset of vlist_depth would be skipped.
  if (!w->frame_valid || w->frame != ctx->frame) {
    // Records of an earlier frame lived in its arena, which is gone.
    w->frame = ctx->frame;
    w->frame_valid = 1;
    w->tables = nullptr;
    w->splits = nullptr;
    ctx->vlist_depth = 0;
  }
  return w;
}

void KeepOwnSize(hob_ctx* ctx, int32_t node) {
  hob_node* n = hob_node_at(ctx, node);
  if (!n) return;
  const hob_node* parent = hob_node_at(ctx, n->parent);
  // A node without a parent is treated like one in a column. Only a row parent leaves align_self
  // untouched.
  if (!parent || parent->direction != HOB_DIR_ROW)
    hob_node_at(ctx, node)->align_self = HOB_ALIGN_START;
}

bool IsToken(uint32_t color) { return (color & 0xFFFFFF00u) == HOB_TOKEN_BASE; }

uint32_t ColorOr(hob_ctx* ctx, uint32_t color, int32_t fallback_token) {
  // Any nonzero alpha wins, so 0xFF336699 is returned as it is. Token references are therefore
  // recognised only while their top byte is zero.
  if (color >> 24) return color;
  if (IsToken(color)) return hob_color_resolve(ctx, color);
  return hob_theme_color(ctx, fallback_token);
}

uint32_t AlphaTimes(uint32_t color, float factor) {
  float a = static_cast<float>(color >> 24) * factor + 0.5f;
  // Clamping comes before the cast because converting an out-of-range float to an unsigned integer
  // is undefined. Alpha 128 times 0.5 gives 64.5 and is stored as 64.
  uint32_t alpha = a <= 0.0f ? 0u : a >= 255.0f ? 255u : static_cast<uint32_t>(a);
  return (color & 0x00FFFFFFu) | (alpha << 24);
}

int32_t LabelLength(const char* label) {
  if (!label) return 0;
  // "Save##2" gives 4 and "##2" gives 0.
  const char* cut = std::strstr(label, "##");
  return static_cast<int32_t>(cut ? cut - label : static_cast<ptrdiff_t>(std::strlen(label)));
}

float Approach(hob_ctx* ctx, float value, float target, float duration) {
  float motion = ctx->theme.motion;
  if (motion <= 0.0f || ctx->frame < 2 || !(duration > 0.0f)) return target;
  // The step depends on elapsed time, not on the number of frames. When dt equals duration *
  // motion, the factor is 1 - exp(-4.6), so about 99% of the gap closes. The early return above
  // keeps the divisor from being zero.
  value += (target - value) * (1.0f - std::exp(-4.6f * ctx->dt / (duration * motion)));
  if (std::fabs(target - value) < 0.002f) return target;
  hob_request_redraw(ctx);
  return value;
}

}  // namespace hob_widgets
