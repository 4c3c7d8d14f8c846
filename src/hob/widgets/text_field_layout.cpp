// The nodes of a text field: optional label, the bordered box with prefix, icon, text node,
// suffix and buttons, the focus outline and the helper or error line; and the painter's record.
#include <cstring>

#include "hob/core/hob_text.h"
#include "hob/widgets/hob_widgets.h"
#include "hob/widgets/text_edit_internal.h"

namespace hob_text_edit {

namespace {

bool Has(const char* s) { return s && s[0]; }

// Shows the part before "##", so "Name##2" displays 4 bytes and the rest can still tell labels
// apart.
int32_t LabelLen(const char* s) {
  const char* cut = std::strstr(s, "##");
  return cut ? static_cast<int32_t>(cut - s) : static_cast<int32_t>(std::strlen(s));
}

uint32_t Token(hob_ctx* ctx, int32_t n) { return hob_theme_color(ctx, n); }

float ControlHeight(hob_ctx* ctx, int32_t size) {
  const hob_theme& th = ctx->theme;
  return size == 1   ? th.control_height_small
         : size == 2 ? th.control_height_large
                     : th.control_height;
}

// An error colour overrides hover and focus. Otherwise hover moves the border at most halfway to
// the muted colour, and the focus amount is then blended over that result.
uint32_t BorderColor(const Field& f) {
  hob_ctx* ctx = f.ctx;
  if (Has(f.o.error)) return Token(ctx, HOB_COL_DANGER);
  float hover = f.st->hover < 0 ? 0 : f.st->hover > 1 ? 1 : f.st->hover;
  uint32_t c =
      hob_color_mix(Token(ctx, HOB_COL_BORDER_3), Token(ctx, HOB_COL_TEXT_MUTED), hover * 0.5f);
  uint32_t focus = Token(ctx, ctx->theme.has_accent ? HOB_COL_ACCENT : HOB_COL_TEXT_SECONDARY);
  return hob_color_mix(c, focus, f.st->focus);
}

// Leaves the column open as the current parent, so the box and the line below it become its
// children. BuildField must close it.
int32_t OuterColumn(Field& f) {
  hob_ctx* ctx = f.ctx;
  int32_t col = hob_node_new(ctx);
  hob_node* n = hob_node_at(ctx, col);
  n->direction = HOB_DIR_COLUMN;
  n->gap = 6;
  n->width = f.o.width.mode ? f.o.width : hob_size{HOB_SIZE_GROW, 1};
  // A negative height means fill the available space, so the column has to grow along with the box
  // inside it.
  if (f.multi && f.o.height < 0) n->height = {HOB_SIZE_GROW, 1};
  hob_push_parent(ctx, col);
  if (Has(f.o.label)) {
    const hob_theme& th = ctx->theme;
    int32_t t = hob_text_line(ctx, f.o.label, LabelLen(f.o.label), HOB_FONT_MEDIUM,
                              th.body_size * th.text_scale, HOB_TOKEN(HOB_COL_TEXT));
    hob_node_at(ctx, t)->line_height = 1.35f;
  }
  return col;
}

void StyleBox(Field& f, hob_node* n, bool in_column, bool icon) {
  hob_ctx* ctx = f.ctx;
  float h = ControlHeight(ctx, f.o.size);
  n->direction = HOB_DIR_ROW;
  n->flags |= HOB_NODE_HIT_REGION;
  n->gap = 8;
  n->min_w = 80;
  if (f.multi) {
    n->align_items = HOB_ALIGN_START;
    if (f.o.height < 0) {
      n->height = {HOB_SIZE_GROW, 1};
      n->min_h = 80;
    } else {
      // A height of 0 means unset and becomes 96; a positive one is used as given.
      n->height = {HOB_SIZE_FIXED, f.o.height > 0 ? f.o.height : 96.0f};
    }
    n->pad_top = n->pad_bottom = 8;
  } else {
    n->align_items = HOB_ALIGN_CENTER;
    n->height = {HOB_SIZE_FIXED, h};
  }
  // Inside a column the requested width is already on the column, so the box just fills it.
  n->width = in_column || !f.o.width.mode ? hob_size{HOB_SIZE_GROW, 1} : f.o.width;
  // A palette field keeps the sizing above but gets no border, background, padding or fading of
  // its own.
  if (f.palette) return;
  float box_h = f.multi ? (n->height.mode == HOB_SIZE_FIXED ? n->height.value : 80.0f) : h;
  // Limits the radius to half the box height, so a radius of 20 on a box 30 high becomes 15. A
  // growing area has no height yet and is treated as 80, its minimum.
  float r = ctx->theme.control_radius < box_h / 2 ? ctx->theme.control_radius : box_h / 2;
  for (float& c : n->radius) c = r;
  n->border_width = 1;
  n->border_color = BorderColor(f);
  n->background = Token(ctx, f.disabled ? HOB_COL_SURFACE_3 : HOB_COL_SURFACE);
  n->pad_left = icon ? 10.0f : 12.0f;
  n->pad_right = 12;
  if (f.disabled) n->opacity = 0.45f;
}

void Affix(Field& f, const char* text) {
  int32_t t =
      hob_text_line(f.ctx, text, -1, HOB_FONT_REGULAR, f.size, HOB_TOKEN(HOB_COL_TEXT_MUTED));
  hob_node* n = hob_node_at(f.ctx, t);
  n->line_height = 1.3f;
  n->align_self = HOB_ALIGN_CENTER;
}

void Icon(Field& f, const char* glyph) {
  hob_ctx* ctx = f.ctx;
  int32_t holder = hob_node_new(ctx);
  // The area aligns its children to the top, so the icon is pushed down to centre on the first
  // text line: a line height of 24 gives 4.
  if (f.multi) hob_node_at(ctx, holder)->pad_top = (f.line_h - 16.0f) / 2.0f;
  hob_push_parent(ctx, holder);
  int32_t t = hob_text_line(ctx, glyph, -1, HOB_FONT_ICONS, 16.0f, HOB_TOKEN(HOB_COL_TEXT_MUTED));
  hob_node* n = hob_node_at(ctx, t);
  n->line_height = 1.0f;
  n->align_self = HOB_ALIGN_CENTER;
  hob_close(ctx);
}

void TextNode(Field& f) {
  hob_ctx* ctx = f.ctx;
  // The salted id separates the text node from the box, which uses f.id itself. Rewrap and
  // HandleWheel derive the same id to find this node, so the three must stay in step.
  int32_t t = hob_node_new_id(ctx, f.id ^ HOB_TEXT_NODE_SALT);
  hob_node* n = hob_node_at(ctx, t);
  n->width = {HOB_SIZE_GROW, 1};
  if (f.multi) {
    n->height = {HOB_SIZE_GROW, 1};
    n->align_self = HOB_ALIGN_STRETCH;
  } else {
    n->height = {HOB_SIZE_FIXED, f.line_h};
    n->align_self = HOB_ALIGN_CENTER;
  }
  n->render_data = MakePaintData(f);
  // A disabled area uses the plain painter, which registers no scroll region.
  n->render_fn = f.multi && !f.disabled ? hob_text_area_paint : hob_text_field_paint;
}

void BelowLine(Field& f) {
  hob_ctx* ctx = f.ctx;
  // An error takes the place of the helper text, so at most one of them is shown.
  const char* text = Has(f.o.error) ? f.o.error : Has(f.o.helper) ? f.o.helper : nullptr;
  if (!text) return;
  const hob_theme& th = ctx->theme;
  int32_t color = Has(f.o.error) ? HOB_COL_DANGER : HOB_COL_TEXT_SECONDARY;
  int32_t t = hob_text(ctx, text, -1, HOB_FONT_REGULAR, th.caption_size * th.text_scale,
                       HOB_TOKEN(color), 1);
  hob_node_at(ctx, t)->line_height = 1.4f;
}

}  // namespace

hob_text_paint_data* MakePaintData(Field& f) {
  hob_ctx* ctx = f.ctx;
  auto* pd = static_cast<hob_text_paint_data*>(hob_arena_alloc(ctx, sizeof(hob_text_paint_data)));
  hob_text_field_state* st = f.st;
  pd->caret = st->caret;
  pd->anchor = st->anchor;
  if (f.masked) {
    // The painter gets bullets, never the secret; offsets become bullet offsets.
    int32_t chars = 0, caret = 0, anchor = 0;
    // Runs one step past the last byte so that a caret or anchor at f.len is mapped too. For a
    // one-byte and then a two-byte character, a caret at 3 comes after 2 characters and becomes
    // bullet offset 6.
    for (int32_t i = 0; i <= f.len; i++) {
      if (i == st->caret) caret = chars;
      if (i == st->anchor) anchor = chars;
      if (i < f.len && (static_cast<uint8_t>(f.buf[i]) & 0xC0) != 0x80) chars++;
    }
    char* s = static_cast<char*>(hob_arena_alloc(ctx, static_cast<size_t>(chars) * 3 + 1));
    for (int32_t i = 0; i < chars; i++) std::memcpy(s + i * 3, "\xe2\x80\xa2", 3);
    pd->text = s;
    pd->length = chars * 3;
    pd->caret = caret * 3;
    pd->anchor = anchor * 3;
  } else {
    pd->text = hob_arena_strndup(ctx, f.buf, f.len);
    pd->length = f.len;
  }
  pd->focused = f.focused;
  pd->masked = 0;  // the text is already what is shown
  pd->multi_line = f.multi;
  pd->scroll_x = st->scroll_x;
  pd->scroll_y = st->scroll_y;
  // A negative move time means no recorded move. The huge constant age then gives CaretVisible the
  // same input each frame, one that falls in the shown part of the cycle, so the caret stays
  // steady.
  pd->caret_age = ctx->caret_move_time < 0 ? 1e9 : ctx->time - ctx->caret_move_time;
  pd->font = f.font;
  pd->size = f.size;
  pd->placeholder = Has(f.o.placeholder) ? hob_arena_strdup(ctx, f.o.placeholder) : nullptr;
  pd->text_color = Token(ctx, HOB_COL_TEXT);
  pd->placeholder_color = Token(ctx, HOB_COL_TEXT_MUTED);
  pd->caret_color = Token(ctx, ctx->theme.has_accent ? HOB_COL_ACCENT : HOB_COL_TEXT);
  pd->selection_color =
      hob_color_alpha(Token(ctx, HOB_COL_SEARCH_MATCH), ctx->theme.has_accent ? 0.26f : 0.28f);
  pd->line_height = f.line_h;
  if (f.multi) {
    // Reuses the lines from earlier in the frame if there are any. A masked area is wrapped again
    // below over the bullets, because the spans must match the offsets in pd->text, not those in
    // the buffer.
    if (!f.lines || f.masked) Rewrap(f);
    if (f.masked) {
      pd->line_count = hob_text_field_lines(ctx, f.font, f.size, pd->text, pd->length,
                                            f.rect.w > 0 ? f.rect.w : 200.0f, &f.lines);
    } else {
      pd->line_count = f.line_count;
    }
    pd->lines = f.lines;
  }
  return pd;
}

// Children appear in the order they are created while their parent is open, so the sequence of
// calls here is the visual order: prefix, icon, text, suffix, buttons, extras. A palette field
// never gets the outer column, so its label, helper and error text are not shown.
void BuildField(Field& f) {
  hob_ctx* ctx = f.ctx;
  bool column = !f.palette && (Has(f.o.label) || Has(f.o.error) || Has(f.o.helper));
  if (column) OuterColumn(f);
  const char* icon = Has(f.o.icon) ? f.o.icon : Has(f.default_icon) ? f.default_icon : nullptr;
  int32_t box = hob_node_new_id(ctx, f.id);
  StyleBox(f, hob_node_at(ctx, box), column, icon != nullptr);
  hob_push_parent(ctx, box);
  if (Has(f.o.prefix)) {
    Affix(f, f.o.prefix);
    // Halves the gap StyleBox set, for the whole row, so the prefix sits closer to the text.
    hob_node_at(ctx, box)->gap = 4;
  }
  if (icon) Icon(f, icon);
  TextNode(f);
  if (Has(f.o.suffix)) Affix(f, f.o.suffix);
  FieldButtons(f, box);
  if (f.extras) f.extras(ctx, f.extras_data);
  hob_close(ctx);
  // The outline follows the animated focus amount, so it can remain briefly while focus fades out.
  if (!f.palette && f.st->focus > 0.01f && ctx->focus_visible) {
    hob_node* n = hob_node_at(ctx, box);
    n->render_fn = hob_focus_outline_paint;
    n->render_data = nullptr;
  }
  if (column) {
    // The box is closed by now, which puts this line under it in the column and not inside the
    // row.
    BelowLine(f);
    hob_close(ctx);
  }
}

}  // namespace hob_text_edit
