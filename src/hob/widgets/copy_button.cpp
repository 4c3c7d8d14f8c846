// The copy button: an icon button that puts a text on the clipboard and confirms with a check
// mark for 1.6 s. The confirmation shows only when a text was given and the clipboard-set hook
// reported that it stored it, so "Copied" never claims a copy that did not happen.
#include "hob/widgets/copy_button.h"
#include "hob/widgets/widgets_internal.h"

namespace {

constexpr uint32_t kCopySalt = 0xC0B7u;
constexpr double kCopiedFor = 1.6;

void TintChildren(hob_ctx* ctx, int32_t node, uint32_t color) {
  hob_node* n = hob_node_at(ctx, node);
  if (!n) return;
  for (int32_t c = n->first_child; c >= 0; c = hob_node_at(ctx, c)->next_sibling) {
    hob_node_at(ctx, c)->text_color = color;
  }
}

}  // namespace

int32_t hob_copy_button(hob_ctx* ctx, const char* name, const char* text) {
  const char* label = name ? name : "";
  auto* copied_at =
      static_cast<double*>(hob_state(ctx, hob_id(ctx, label) ^ kCopySalt, sizeof(double)));
  double elapsed = ctx->time - *copied_at;
  bool copied = *copied_at > 0.0 && elapsed < kCopiedFor;
  hob_push_id(ctx, label);
  uint32_t id = hob_id(ctx, "#copy-button");
  hob_button_opts o{};
  o.tooltip = copied ? "Copied" : "Copy";
  int32_t clicked = hob_button_ex(ctx, id, nullptr, copied ? kHobCheckGlyph : kHobCopyGlyph, &o);
  if (copied) {
    TintChildren(ctx, ctx->last_node, hob_theme_color(ctx, HOB_COL_SUCCESS));
    hob_request_wakeup(ctx, static_cast<float>(kCopiedFor - elapsed) + 0.01f);
  }
  hob_pop_id(ctx);
  if (clicked && text && hob_clipboard_set(ctx, text))
    *copied_at = ctx->time > 0.0 ? ctx->time : 1e-9;
  return clicked;
}
