// The editor's find / replace / go-to-line bar: its fields, counter and buttons.
#include <cstdio>
#include <cstring>

#include "hob/editor/editor_internal.h"
#include "hob/widgets/hob_text_edit.h"
#include "hob/widgets/hob_widgets.h"

namespace {

constexpr const char* kGlyphGoto = "\xee\x81\x82";         // U+E042
constexpr const char* kGlyphReplace = "\xee\x85\x86";      // U+E146
constexpr const char* kGlyphPrevious = "\xee\x81\xb0";     // U+E070
constexpr const char* kGlyphNext = "\xee\x81\xad";         // U+E06D
constexpr const char* kGlyphShowReplace = "\xee\x81\xaf";  // U+E06F

struct Bar {
  hob_editor_ctx* e;
  hob_ctx* ctx;
  bool compact;
  // FindRow fills this in and ReplaceRow reads it to disable its buttons, so the find row has to
  // be built first.
  int32_t matches;
};

int32_t SelStart(const hob_editor_ctx* e) {
  return e->state->core.caret < e->state->core.anchor ? e->state->core.caret
                                                      : e->state->core.anchor;
}
bool HasSelection(const hob_editor_ctx* e) { return e->state->core.caret != e->state->core.anchor; }

int32_t IconButton(hob_ctx* ctx, const char* glyph, const char* tooltip, const char* keys,
                   bool disabled) {
  hob_button_opts b = {};
  b.variant = HOB_BUTTON_GHOST;
  b.size = HOB_BUTTON_SMALL;
  b.tooltip = tooltip;
  b.shortcut = keys;
  b.disabled = disabled;
  int32_t clicked = hob_icon_button(ctx, glyph, &b);
  // The options used here set no exact size, so the square of 26 is forced on the node that the
  // button has just created.
  hob_node* n = hob_node_at(ctx, ctx->last_node);
  if (n) n->width = n->height = {HOB_SIZE_FIXED, 26};
  return clicked;
}

int32_t TextButton(hob_ctx* ctx, const char* label, const char* tooltip, const char* keys,
                   bool disabled) {
  hob_button_opts b = {};
  b.variant = HOB_BUTTON_GHOST;
  b.size = HOB_BUTTON_SMALL;
  b.tooltip = tooltip;
  b.shortcut = keys;
  b.disabled = disabled;
  // The id is derived from the visible label, so changing the wording also changes the button's
  // identity.
  return hob_button_ex(ctx, hob_id(ctx, label), label, nullptr, &b);
}

// A single-line bar field; returns the engine's result bits. *shift_enter tells whether the
// Enter that submitted it was held with Shift.
uint32_t Field(const Bar& b, uint32_t id, char* text, int32_t capacity, const char* placeholder,
               const char* icon, bool* shift_enter) {
  hob_ctx* ctx = b.ctx;
  // These are the modifiers stored for the Enter key. The value means something only when the
  // returned bits include HOB_TEXT_SUBMITTED.
  if (shift_enter) *shift_enter = (ctx->key_press_mods[HOB_KEY_ENTER] & HOB_MOD_SHIFT) != 0;
  hob_text_field_opts o = {};
  o.placeholder = placeholder;
  o.icon = b.compact ? nullptr : icon;
  o.size = 1;
  o.width = {HOB_SIZE_GROW, 1.0f};
  return hob_text_field_core(ctx, id, text, capacity, &o, 0, 0, nullptr);
}

// Selecting the whole content lets the next typed character replace the old query or line number.
void FocusRequest(const Bar& b, uint32_t id) {
  hob_set_focus(b.ctx, id);
  hob_text_field_select_all(b.ctx, id);
}

void Counter(const Bar& b) {
  hob_editor_state* st = b.e->state;
  if (!st->query[0]) return;
  char text[64];
  int32_t muted = 0;
  hob_editor_counter_text(b.e, b.compact ? 1 : 0, text, sizeof text, &muted);
  const hob_theme& th = b.ctx->theme;
  int32_t box = hob_node_new(b.ctx);
  hob_node* n = hob_node_at(b.ctx, box);
  n->pad_left = n->pad_right = 4;
  hob_push_parent(b.ctx, box);
  int32_t t =
      hob_text_line(b.ctx, text, -1, HOB_FONT_REGULAR, th.caption_size * th.text_scale,
                    hob_theme_color(b.ctx, muted ? HOB_COL_TEXT_MUTED : HOB_COL_TEXT_SECONDARY));
  hob_node_at(b.ctx, t)->line_height = 1.3f;
  hob_close(b.ctx);
}

void FindRow(Bar& b) {
  hob_editor_ctx* e = b.e;
  hob_editor_state* st = e->state;
  hob_ctx* ctx = b.ctx;
  if (!e->read_only) {
    bool shown = st->replace_row != 0;
    if (IconButton(ctx, shown ? kGlyphNext : kGlyphShowReplace, shown ? "Hide replace" : "Replace",
                   "Ctrl Alt F", false)) {
      // Opening the row asks for focus on the replace field. ReplaceRow is built later in the same
      // call and serves that request at once.
      st->replace_row = !shown;
      if (st->replace_row) {
        st->focus_replace = 1;
        st->bar_focus_request = 1;
      }
    }
  }
  // With focus_replace set, the request is left pending for ReplaceRow; clearing it here would
  // lose the focus change.
  if (st->bar_focus_request && !st->focus_replace) {
    FocusRequest(b, e->find_id);
    st->bar_focus_request = 0;
  }
  bool shift = false;
  uint32_t r =
      Field(b, e->find_id, st->query, HOB_EDITOR_QUERY_MAX, "Find", HOB_GLYPH_SEARCH, &shift);
  // The search restarts at the selection's start, not after it, so a longer query can extend the
  // current match. With "ab" selected at 10, adding "c" tries offset 10 first.
  if (r & HOB_TEXT_CHANGED) hob_editor_find_next(e, SelStart(e), 1);
  if (r & HOB_TEXT_SUBMITTED) {
    if (shift)
      hob_editor_find_next(e, SelStart(e), -1);
    else
      hob_editor_find_next(e, SelStart(e) + (HasSelection(e) ? 1 : 0), 1);
  }
  // Counting comes after the field has edited the query and moved the selection, so the counter
  // and the disabled buttons agree with the text now in the field. An empty query counts as zero.
  b.matches = st->query[0] ? hob_editor_count_matches(e) : 0;
  Counter(b);
  // This button and the next one act after the counter was laid out, so the new match number
  // appears when the bar is next built.
  if (IconButton(ctx, kGlyphPrevious, "Previous match", "Shift Enter", b.matches == 0))
    hob_editor_find_next(e, SelStart(e), -1);
  if (IconButton(ctx, kGlyphNext, "Next match", "Enter", b.matches == 0))
    hob_editor_find_next(e, SelStart(e) + (HasSelection(e) ? 1 : 0), 1);
}

void GotoRow(Bar& b) {
  hob_editor_ctx* e = b.e;
  hob_editor_state* st = e->state;
  if (st->bar_focus_request) {
    FocusRequest(b, e->goto_id);
    st->bar_focus_request = 0;
  }
  const char* placeholder =
      b.compact ? "Go to line" : hob_fmt(b.ctx, "Go to line, 1 to %d", e->line_count);
  uint32_t r =
      Field(b, e->goto_id, st->goto_text, HOB_EDITOR_GOTO_MAX, placeholder, kGlyphGoto, nullptr);
  // hob_editor_goto returns 0 when the text holds no number; the bar then stays open with its
  // focus. On success it closes the bar itself, and only the focus is left to move back to the
  // text.
  if ((r & HOB_TEXT_SUBMITTED) && hob_editor_goto(e, st->goto_text)) {
    hob_set_focus(b.ctx, e->area_id);
  }
}

void ReplaceRow(Bar& b) {
  hob_editor_ctx* e = b.e;
  hob_editor_state* st = e->state;
  hob_ctx* ctx = b.ctx;
  int32_t row = hob_node_new(ctx);
  hob_node* n = hob_node_at(ctx, row);
  n->direction = HOB_DIR_ROW;
  n->align_items = HOB_ALIGN_CENTER;
  n->gap = 4;
  n->width = {HOB_SIZE_GROW, 1.0f};
  hob_push_parent(ctx, row);
  // An empty cell as wide as the toggle button above lines this field up with the find field.
  hob_node_new_sized(ctx, {HOB_SIZE_FIXED, 26}, {HOB_SIZE_FIXED, 26});
  // Both flags are cleared together; a leftover focus_replace would keep FindRow from serving the
  // next focus request.
  if (st->bar_focus_request && st->focus_replace) {
    FocusRequest(b, e->replace_id);
    st->bar_focus_request = 0;
    st->focus_replace = 0;
  }
  uint32_t r = Field(b, e->replace_id, st->replacement, HOB_EDITOR_QUERY_MAX, "Replace",
                     kGlyphReplace, nullptr);
  // Enter is not guarded by the match count, as the buttons are. Without a match
  // hob_editor_replace_one finds nothing and leaves the text alone.
  if (r & HOB_TEXT_SUBMITTED) hob_editor_replace_one(e);
  if (TextButton(ctx, "Replace", "Replace this match and find the next", "Enter", b.matches == 0))
    hob_editor_replace_one(e);
  if (TextButton(ctx, b.compact ? "All" : "Replace all", "Replace every match (one undo step)",
                 nullptr, b.matches == 0)) {
    hob_editor_replace_all(e);
  }
  hob_close(ctx);
}

}  // namespace

void hob_editor_find_bar(hob_editor_ctx* e) {
  hob_ctx* ctx = e->ctx;
  hob_editor_state* st = e->state;
  // A width of zero or less means the view is not measured yet and gets the full layout. At 359
  // the bar is compact, at 360 it is not.
  Bar b = {e, ctx, e->view_width > 0 && e->view_width < 360.0f, 0};
  int32_t col = hob_node_new(ctx);
  hob_node* n = hob_node_at(ctx, col);
  n->direction = HOB_DIR_COLUMN;
  n->width = {HOB_SIZE_GROW, 1.0f};
  n->pad_top = n->pad_right = n->pad_bottom = n->pad_left = 6;
  n->gap = 4;
  n->background = hob_theme_color(ctx, HOB_COL_SURFACE);
  hob_push_parent(ctx, col);
  int32_t row = hob_node_new(ctx);
  n = hob_node_at(ctx, row);
  n->direction = HOB_DIR_ROW;
  n->align_items = HOB_ALIGN_CENTER;
  n->gap = 4;
  n->width = {HOB_SIZE_GROW, 1.0f};
  hob_push_parent(ctx, row);
  // Mode 1 is find; the other open mode, 2, is set by hob_editor_open_goto.
  if (st->bar_mode == 1)
    FindRow(b);
  else
    GotoRow(b);
  if (IconButton(ctx, HOB_GLYPH_CLEAR, "Close", "Esc", false)) {
    st->bar_mode = 0;
    hob_set_focus(ctx, e->area_id);
  }
  // The first row is closed before the replace row is built, so the two stack in the column
  // instead of sharing a line. The mode is tested again because the Close button may just have set
  // it to 0, while the toggle in FindRow can make the row appear at once.
  hob_close(ctx);
  if (st->bar_mode == 1 && st->replace_row) ReplaceRow(b);
  hob_close(ctx);
  hob_separator(ctx);
}
