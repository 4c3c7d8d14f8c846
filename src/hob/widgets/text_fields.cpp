// The text-field family's entry points and the buttons inside a field: clear, show/hide.
#include <cstring>

#include "hob/widgets/hob_widgets.h"
#include "hob/widgets/text_edit_internal.h"

namespace hob_text_edit {

namespace {

// Acts on the node created last, so it has to be called straight after the button it resizes.
void FixLastNode(hob_ctx* ctx, float w, float h) {
  hob_node* n = hob_node_at(ctx, ctx->last_node);
  if (!n) return;
  n->width = {HOB_SIZE_FIXED, w};
  n->height = {HOB_SIZE_FIXED, h};
}

void ClearButton(Field& f, int32_t box) {
  hob_ctx* ctx = f.ctx;
  hob_button_opts bo = {};
  bo.size = HOB_BUTTON_SMALL;
  int32_t clicked = hob_icon_button(ctx, HOB_GLYPH_CLEAR, &bo);
  FixLastNode(ctx, 22, 22);
  hob_node_at(ctx, box)->pad_right = 8;
  if (!clicked) return;
  hob_text_field_state* st = f.st;
  // The undo entry must be pushed while the buffer still holds the old text. Password contents are
  // kept out of the undo history.
  if (!f.o.password) hob_undo_push(ctx, st, f.buf, HOB_UNDO_OTHER);
  st->last_push_time = 0;
  f.buf[0] = 0;
  f.len = 0;
  st->caret = st->anchor = 0;
  st->scroll_x = 0;
  // The click landed on the button, so focus is handed back to the field and typing can continue.
  ctx->focused_id = f.id;
  f.result |= HOB_TEXT_CHANGED;
}

void RevealButton(Field& f, int32_t box) {
  hob_ctx* ctx = f.ctx;
  hob_button_opts bo = {};
  bo.size = HOB_BUTTON_SMALL;
  bool shown = f.st->revealed != 0;
  bo.tooltip = shown ? "Hide password" : "Show password";
  bo.color = HOB_TOKEN(HOB_COL_TEXT_MUTED);
  bo.disabled = f.disabled;
  int32_t clicked = hob_icon_button(ctx, shown ? HOB_GLYPH_EYE_OFF : HOB_GLYPH_EYE, &bo);
  FixLastNode(ctx, 26, 26);
  hob_node_at(ctx, box)->pad_right = 6;
  // BuildField makes the paint record before the buttons, so the flipped flag cannot alter the
  // text already recorded for this frame.
  if (clicked) f.st->revealed = shown ? 0 : 1;
}

}  // namespace

void FieldButtons(Field& f, int32_t box) {
  hob_ctx* ctx = f.ctx;
  // Clearing needs text to clear and a field that can be edited. The reveal button is not tied to
  // this and is merely shown disabled.
  bool clear = f.o.clearable && f.len > 0 && !f.disabled && !f.o.read_only;
  if (!clear && !f.o.password) return;
  // Scopes the button ids to this field, so the same buttons in two fields do not collide.
  hob_push_id_int(ctx, static_cast<int32_t>(f.id));
  if (clear) ClearButton(f, box);
  if (f.o.password) RevealButton(f, box);
  hob_pop_id(ctx);
}

}  // namespace hob_text_edit

// A null name is treated as an empty one before the id is made.
uint32_t hob_text_field(hob_ctx* ctx, const char* name, char* buffer, int32_t capacity,
                        const hob_text_field_opts* opts) {
  return hob_text_field_core(ctx, hob_id(ctx, name ? name : ""), buffer, capacity, opts, 0, 0,
                             nullptr);
}

uint32_t hob_text_area(hob_ctx* ctx, const char* name, char* buffer, int32_t capacity,
                       const hob_text_field_opts* opts) {
  return hob_text_field_core(ctx, hob_id(ctx, name ? name : ""), buffer, capacity, opts, 1, 0,
                             nullptr);
}

uint32_t hob_search_field(hob_ctx* ctx, const char* name, char* buffer, int32_t capacity,
                          const hob_text_field_opts* opts) {
  hob_text_field_opts o = {};
  // Works on a copy, so forcing the clear button and filling in the placeholder leave the caller's
  // options unchanged. A null opts starts from zeroed options.
  if (opts) o = *opts;
  o.clearable = 1;
  if (!o.placeholder || !o.placeholder[0]) o.placeholder = "Search";
  return hob_text_field_core(ctx, hob_id(ctx, name ? name : ""), buffer, capacity, &o, 0, 0,
                             HOB_GLYPH_SEARCH);
}
