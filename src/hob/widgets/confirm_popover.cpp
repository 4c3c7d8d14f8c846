// The confirmation popover: a popup the caller opens, with a title, a message, Cancel and
// Confirm; Enter confirms, except in the frame that opened it or while a field holds the keys.
#include "hob/widgets/floating_internal.h"

namespace {

// Builds the popover's content between hob_popup_begin and hob_popup_end, and returns 1 in the
// frame a confirmation arrives by button or Enter, else 0. Both answers close it by clearing the
// popup's open flag, while the popup is still ended normally so that begin and end stay paired.
void Text(hob_ctx* ctx, const char* text, int32_t font, float size, int32_t token, float lh) {
  if (!text) return;
  int32_t t =
      hob_text(ctx, text, -1, font, size * ctx->theme.text_scale, hob_theme_color(ctx, token), 1);
  hob_node_at(ctx, t)->line_height = lh;
}

}  // namespace

int32_t hob_confirm_popover(hob_ctx* ctx, const char* name, const hob_confirm_opts* opts) {
  hob_confirm_opts o = opts ? *opts : hob_confirm_opts{};
  uint32_t key = hob_id(ctx, name);
  hob_popup* p = hob_popup_find(ctx, key, 0);
  // Opened in frame 10, just_opened holds in frames 10 and 11, opened_now in 10 alone.
  bool just_opened = p && p->open && p->opened_frame + 1 >= ctx->frame;
  bool opened_now = p && p->open && p->opened_frame == ctx->frame;
  hob_popup_opts po{};
  po.placement = o.placement;
  po.width = 290.0f;
  po.padding = 16.0f;
  po.gap = 6.0f;
  if (!hob_popup_begin(ctx, name, &po)) return 0;
  // Cleared before the buttons are built, so the key press that opened the popover cannot also
  // confirm it.
  if (opened_now) ctx->key_presses[HOB_KEY_ENTER] = 0;
  const hob_theme& th = ctx->theme;
  Text(ctx, o.title, HOB_FONT_MEDIUM, th.body_size, HOB_COL_TEXT, 1.4f);
  Text(ctx, o.message, HOB_FONT_REGULAR, th.caption_size, HOB_COL_TEXT_SECONDARY, 1.45f);
  int32_t row = hob_node_new(ctx);
  hob_node* n = hob_node_at(ctx, row);
  n->direction = HOB_DIR_ROW;
  n->justify = HOB_JUSTIFY_END;
  n->gap = 8.0f;
  n->width = {HOB_SIZE_GROW, 1.0f};
  n->align_self = HOB_ALIGN_STRETCH;
  n->pad_top = 8.0f;
  hob_push_parent(ctx, row);
  const char* cancel = o.cancel_label ? o.cancel_label : "Cancel";
  const char* confirm = o.confirm_label ? o.confirm_label : "Confirm";
  hob_button_opts b{};
  b.size = HOB_BUTTON_SMALL;
  b.variant = HOB_BUTTON_SECONDARY;
  if (hob_button_ex(ctx, hob_id(ctx, cancel), cancel, nullptr, &b)) p->open = 0;
  b.variant = o.danger ? HOB_BUTTON_DANGER : HOB_BUTTON_PRIMARY;
  uint32_t confirm_id = hob_id(ctx, confirm);
  bool confirmed = hob_button_ex(ctx, confirm_id, confirm, nullptr, &b) != 0;
  hob_close(ctx);
  if (just_opened) ctx->focused_id = confirm_id;
  // Cancel has already cleared open by now, so a click on it wins over Enter in the same frame.
  // The press is consumed so that later widgets do not act on it.
  if (p->open && !ctx->active_text_field && !ctx->text_field_was_active &&
      ctx->key_presses[HOB_KEY_ENTER] > 0) {
    ctx->key_presses[HOB_KEY_ENTER] = 0;
    confirmed = true;
  }
  hob_popup_end(ctx);
  if (!confirmed) return 0;
  p->open = 0;
  return 1;
}
