// The simple table: a header of titled columns with click-to-sort, rows with hover, stripes and
// selection, a horizontal scroll area for wide tables and an optional scrolling body.
#include <cmath>

#include "hob/widgets/widgets_internal.h"

namespace {

// The salts keep the scroll area, header cells and rows of one table apart, even where a column
// and a row share an index.
constexpr uint32_t kScrollSalt = 0x7AB1E5u;
constexpr uint32_t kHeaderSalt = 0x4EADu;
constexpr uint32_t kRowSalt = 0x20Bu;
const char* const kArrowUp = "\xEE\x81\x8A";    // U+E04A
const char* const kArrowDown = "\xEE\x81\x82";  // U+E042
const char* const kChevrons = "\xEE\x88\x91";   // U+E211

// Hashes the index byte by byte, lowest first, so the id does not depend on the machine's byte
// order. Index 258 feeds in 2, 1, 0, 0.
uint32_t IndexId(uint32_t base, uint32_t salt, int32_t index) {
  unsigned char bytes[4];
  for (int32_t i = 0; i < 4; i++)
    bytes[i] = static_cast<unsigned char>(static_cast<uint32_t>(index) >> (8 * i));
  return hob_id_finish(hob_fnv1a((base ^ salt) ^ 0x811C9DC5u, bytes, 4));
}

// A column without a width of its own takes an equal grow share. Header cells, row cells and the
// fillers for omitted cells all use this, which keeps the columns aligned.
hob_size ColumnWidth(const hob_table_col& c) {
  return c.width.mode != HOB_SIZE_FIT ? c.width : hob_size{HOB_SIZE_GROW, 1.0f};
}

// The innermost open table, or null when none is open; the row and cell calls work on this one.
hob_table* Top(hob_ctx* ctx) { return hob_widgets::State(ctx)->tables; }

void FocusInset(hob_node* n) {
  n->render_fn = hob_inset_focus_paint;
  n->render_data = nullptr;
  n->flags |= HOB_NODE_RENDER_AFTER;
}

// An untitled column gets no text node, but its cell still takes up its width.
void HeaderTitle(hob_ctx* ctx, const hob_table_col& c, bool sorted, bool hovered) {
  if (!c.title) return;
  int32_t token = sorted || hovered ? HOB_COL_TEXT : HOB_COL_TEXT_SECONDARY;
  int32_t t = hob_text_line(ctx, c.title, -1, HOB_FONT_MEDIUM,
                            ctx->theme.caption_size * ctx->theme.text_scale, HOB_TOKEN(token));
  hob_node_at(ctx, t)->line_height = 1.3f;
}

// Chevrons mark a column that can be sorted but currently is not; an arrow shows the direction of
// the sorted one.
void SortIcon(hob_ctx* ctx, bool sorted, bool descending) {
  const char* glyph = sorted ? (descending ? kArrowDown : kArrowUp) : kChevrons;
  int32_t i = hob_text_line(ctx, glyph, -1, HOB_FONT_ICONS, 12.0f,
                            HOB_TOKEN(sorted ? HOB_COL_TEXT : HOB_COL_TEXT_MUTED));
  hob_node_at(ctx, i)->line_height = 1.0f;
  hob_node_at(ctx, i)->align_self = HOB_ALIGN_CENTER;
}

// The click is handled before the cell is built, so its own title and icon already show the new
// order. The table only changes the caller's sort state; ordering the rows is up to the caller.
void HeaderCell(hob_ctx* ctx, const hob_table* t, hob_sort_state* sort, int32_t j) {
  const hob_table_col& c = t->cols[j];
  uint32_t id = IndexId(t->id, kHeaderSalt, j);
  bool interactive = c.sortable && sort;
  hob_interaction in{};
  // A sortable column stays plain when the caller passes no sort state. Every later use of sort
  // depends on this flag, which is what keeps a null pointer from being read.
  if (interactive) {
    in = hob_behavior(ctx, id);
    if (in.clicked) {
      // A click on the sorted column flips its direction; any other column starts ascending.
      // Clicking column 2 twice thus gives ascending, then descending.
      if (sort->column == static_cast<uint32_t>(j)) {
        sort->descending = sort->descending ? 0 : 1;
      } else {
        sort->column = static_cast<uint32_t>(j);
        sort->descending = 0;
      }
    }
  }
  int32_t cell = hob_node_new_id(ctx, id);
  hob_node* n = hob_node_at(ctx, cell);
  n->direction = HOB_DIR_ROW;
  n->align_items = HOB_ALIGN_CENTER;
  n->gap = 4.0f;
  n->width = ColumnWidth(c);
  n->height = {HOB_SIZE_GROW, 1.0f};
  n->text_align = static_cast<uint8_t>(c.align);
  n->pad_left = n->pad_right = 8.0f;
  if (in.focused && in.focus_visible) FocusInset(n);
  if (interactive) {
    n->flags |= HOB_NODE_HIT_REGION;
    if (in.hovered) hob_set_cursor(ctx, HOB_CURSOR_HAND);
  }
  hob_push_parent(ctx, cell);
  bool sorted = interactive && sort->column == static_cast<uint32_t>(j);
  HeaderTitle(ctx, c, sorted, in.hovered);
  if (interactive) SortIcon(ctx, sorted, sort->descending);
  hob_close(ctx);
}

void Header(hob_ctx* ctx, const hob_table* t, hob_sort_state* sort) {
  int32_t row = hob_node_new_sized(ctx, {HOB_SIZE_GROW, 1.0f}, {HOB_SIZE_FIXED, 38.0f});
  hob_node* n = hob_node_at(ctx, row);
  n->direction = HOB_DIR_ROW;
  n->align_items = HOB_ALIGN_CENTER;
  // The same side padding as the rows have, so that header cells stand exactly above theirs.
  n->pad_left = n->pad_right = 8.0f;
  n->background = hob_theme_color(ctx, HOB_COL_SURFACE_3);
  // One less than the frame's radius, because the header lies inside the frame's 1 px border.
  n->radius[0] = n->radius[1] = ctx->theme.control_radius - 1.0f;
  hob_push_parent(ctx, row);
  for (int32_t j = 0; j < t->columns; j++) HeaderCell(ctx, t, sort, j);
  hob_close(ctx);
  int32_t div = hob_node_new_sized(ctx, {HOB_SIZE_GROW, 1.0f}, {HOB_SIZE_FIXED, 1.0f});
  hob_node_at(ctx, div)->background = hob_theme_color(ctx, HOB_COL_BORDER);
}

// Opens three nested nodes, the frame, the sideways scroll area and the content column, and leaves
// them open for hob_table_end to close.
void OpenFrame(hob_ctx* ctx, hob_table* t, const hob_table_opts& o) {
  bool has_height = o.height.mode != HOB_SIZE_FIT;
  int32_t outer = hob_node_new_id(ctx, t->id);
  hob_node* n = hob_node_at(ctx, outer);
  n->width = {HOB_SIZE_GROW, 1.0f};
  n->align_self = HOB_ALIGN_STRETCH;
  n->background = hob_theme_color(ctx, HOB_COL_SURFACE);
  n->border_width = 1.0f;
  n->border_color = hob_theme_color(ctx, HOB_COL_BORDER);
  n->flags |= HOB_NODE_BORDER_OVER;
  for (float& r : n->radius) r = ctx->theme.control_radius;
  if (has_height) n->height = o.height;
  hob_push_parent(ctx, outer);

  hob_box_desc d{};
  d.width = {HOB_SIZE_GROW, 1.0f};
  if (has_height) d.height = {HOB_SIZE_GROW, 1.0f};
  uint32_t sid = t->id ^ kScrollSalt;
  int32_t area = hob_scroll_box(ctx, sid, &d, 1);
  hob_node* a = hob_node_at(ctx, area);
  // Vertical scrolling belongs to the separate body box opened after the header, so the header
  // stays in place.
  a->flags &= ~HOB_NODE_SCROLL_Y;  // sideways only
  a->scroll->fade_color = hob_theme_color(ctx, HOB_COL_SURFACE);

  // The width the table asks for before it scrolls sideways: 16 for the row's two paddings, each
  // fixed column's width, and 96 for any other column. One column of 200 and two flexible ones
  // give 16 + 200 + 192 = 408.
  float preferred = 16.0f;
  for (int32_t j = 0; j < t->columns; j++) {
    preferred += t->cols[j].width.mode == HOB_SIZE_FIXED ? t->cols[j].width.value : 96.0f;
  }
  int32_t content = hob_node_new(ctx);
  hob_node* c = hob_node_at(ctx, content);
  c->align_self = HOB_ALIGN_STRETCH;
  c->content_width = preferred;
  if (has_height) c->height = {HOB_SIZE_GROW, 1.0f};
  hob_push_parent(ctx, content);
}

// Closes the open row: its open cell, empty cells for the columns it left out, the row itself.
void CloseRow(hob_ctx* ctx, hob_table* t) {
  // Makes a repeated call harmless: the first row has no predecessor to close, and hob_table_end
  // may come with no row open.
  if (!t->row_open) return;
  // The cell count is raised when a cell begins, so a value above zero means that one is still
  // open.
  if (t->cell > 0) hob_close(ctx);
  // With four columns and two cells begun, j runs over 2 and 3. A row with more cells than columns
  // adds nothing here.
  for (int32_t j = t->cell; j < t->columns; j++) {
    hob_node_new_sized(ctx, ColumnWidth(t->cols[j]), hob_size{});
  }
  hob_close(ctx);
  t->row_open = 0;
}

// Selection wins over both stripe and hover. Otherwise hover is blended over the stripe, which
// falls on odd indexes, that is the second, fourth and later even rows.
uint32_t RowFill(hob_ctx* ctx, const hob_table* t, int32_t n, uint8_t selected, float hover) {
  if (selected) return hob_theme_color(ctx, HOB_COL_ACCENT_3);
  uint32_t base = 0u;
  if (t->striped && (n & 1)) {
    base = hob_widgets::AlphaTimes(hob_theme_color(ctx, HOB_COL_TEXT), 0.018f);
  }
  return hob_color_mix(base, hob_theme_color(ctx, HOB_COL_HOVER), hover);
}

}  // namespace

// Opens the table and builds its header. Rows and cells follow through hob_table_row and the cell
// calls, and hob_table_end must close it.
int32_t hob_table_begin_cols(hob_ctx* ctx, const char* name, const hob_table_col* cols,
                             int32_t count, const hob_table_opts* opts) {
  hob_table_opts o = opts ? *opts : hob_table_opts{};
  hob_widgets_state* w = hob_widgets::State(ctx);
  auto* t = static_cast<hob_table*>(hob_arena_alloc(ctx, sizeof(hob_table)));
  t->id = hob_id(ctx, name ? name : "");
  // Only the pointer is kept, and rows read it until hob_table_end, so the caller's array must
  // stay alive that long.
  t->cols = cols;
  // A null array or a negative count becomes zero columns, so the loops over columns do nothing.
  t->columns = cols && count > 0 ? count : 0;
  t->striped = o.striped;
  t->compact = o.compact;
  t->clickable_rows = o.clickable_rows;
  // Tables stack up like this so that one can be built inside a cell of another.
  t->below = w->tables;
  w->tables = t;
  // Ids made inside the table are scoped by its name until hob_table_end pops it. The table's own
  // id was taken before this, outside the scope.
  hob_push_id(ctx, name ? name : "");
  OpenFrame(ctx, t, o);
  Header(ctx, t, o.sort);
  if (o.height.mode != HOB_SIZE_FIT) {
    // Tells hob_table_end that there is one more box to close.
    t->scroll_body = 1;
    hob_box_desc d{};
    d.height = {HOB_SIZE_GROW, 1.0f};
    hob_scroll_box(ctx, hob_id(ctx, "#body"), &d, 0);
  }
  return 1;
}

// Closes the previous row, opens the next and returns whether it was clicked. The row stays open
// for its cells until the next row or the end of the table.
int32_t hob_table_row(hob_ctx* ctx, uint8_t selected) {
  hob_table* t = Top(ctx);
  if (!t) return 0;
  CloseRow(ctx, t);
  // Lines go between rows only, so the first row has none above it.
  if (t->row_count > 0) {
    int32_t div = hob_node_new_sized(ctx, {HOB_SIZE_GROW, 1.0f}, {HOB_SIZE_FIXED, 1.0f});
    hob_node_at(ctx, div)->background = hob_theme_color(ctx, HOB_COL_BORDER_2);
  }
  int32_t n = t->row_count++;
  // The id comes from the row's position, not its data, so after a re-sort hover and focus stay
  // with the place on screen.
  uint32_t id = IndexId(t->id, kRowSalt, n);
  // Rows that are not clickable still take part in hit testing for their hover fill, but get
  // neither keyboard focus nor the hand cursor.
  hob_interaction in = hob_behavior_ex(ctx, id, t->clickable_rows ? HOB_BEHAVIOR_FOCUSABLE : 0u);
  float hover = hob_state_float(ctx, id, in.hovered, 0.045f);
  int32_t row = hob_node_new_id(ctx, id);
  hob_node* r = hob_node_at(ctx, row);
  r->direction = HOB_DIR_ROW;
  r->align_items = HOB_ALIGN_CENTER;
  r->min_h = t->compact ? 36.0f : 44.0f;
  r->width = {HOB_SIZE_GROW, 1.0f};
  r->pad_left = r->pad_right = 8.0f;
  r->background = RowFill(ctx, t, n, selected, hover);
  if (in.focused && in.focus_visible) FocusInset(r);
  r->flags |= HOB_NODE_HIT_REGION;
  if (t->clickable_rows && in.hovered) hob_set_cursor(ctx, HOB_CURSOR_HAND);
  hob_push_parent(ctx, row);
  t->cell = 0;
  t->row_open = 1;
  return in.clicked;
}

// Closes the previous cell and opens the next one, which stays the current parent until another
// cell, row or table end. It does nothing outside an open row.
void hob_table_cell_begin(hob_ctx* ctx) {
  hob_table* t = Top(ctx);
  if (!t || !t->row_open) return;
  if (t->cell > 0) hob_close(ctx);
  int32_t c = t->cell++;
  int32_t cell = hob_node_new(ctx);
  // A cell beyond the last column has no settings to read. It still gets a bare node, so that the
  // later close has something to match.
  if (c < t->columns) {
    hob_node* n = hob_node_at(ctx, cell);
    n->direction = HOB_DIR_ROW;
    n->align_items = HOB_ALIGN_CENTER;
    n->gap = 8.0f;
    n->width = ColumnWidth(t->cols[c]);
    n->text_align = static_cast<uint8_t>(t->cols[c].align);
    n->pad_top = n->pad_bottom = 6.0f;
    n->pad_left = n->pad_right = 8.0f;
    // A value longer than a fixed column is cut at the column's edge, not drawn over the next.
    if (t->cols[c].width.mode == HOB_SIZE_FIXED) n->flags |= HOB_NODE_CLIP;
  }
  hob_push_parent(ctx, cell);
}

// With a row open, starts a cell and puts the text in it. With none open, the text goes to the
// current parent and the alignment comes from the column of the last cell begun. Returns whether
// that column is right-aligned.
int32_t hob_table_next_cell(hob_ctx* ctx, const char* text) {
  hob_table* t = Top(ctx);
  int32_t numeric = 0;
  if (t && t->row_open) {
    hob_table_cell_begin(ctx);
    // hob_table_cell_begin has already raised the count, so the cell just opened is one below it.
    int32_t c = t->cell - 1;
    numeric = c < t->columns && t->cols[c].align == HOB_TEXT_ALIGN_RIGHT;
  } else if (t && t->cell >= 1 && t->cell <= t->columns) {
    numeric = t->cols[t->cell - 1].align == HOB_TEXT_ALIGN_RIGHT;
  }
  int32_t node =
      hob_text_line(ctx, text, -1, HOB_FONT_REGULAR, ctx->theme.body_size * ctx->theme.text_scale,
                    HOB_TOKEN(HOB_COL_TEXT));
  hob_node* n = hob_node_at(ctx, node);
  n->line_height = 1.3f;
  // Digits of equal width make the numbers in a right-aligned column line up.
  if (numeric) n->flags |= HOB_NODE_TABULAR;
  return numeric;
}

// Unwinds in the reverse order of opening: row, scrolling body if there is one, then content,
// scroll area and frame. Closing the row first matters, since its fillers must land inside it.
void hob_table_end(hob_ctx* ctx) {
  hob_widgets_state* w = hob_widgets::State(ctx);
  hob_table* t = w->tables;
  if (!t) return;
  CloseRow(ctx, t);
  if (t->scroll_body) hob_close(ctx);
  for (int32_t i = 0; i < 3; i++) hob_close(ctx);
  hob_pop_id(ctx);
  w->tables = t->below;
}

// Draws the focus ring 2 px inside the node's edges. A node of 4 px or less in either direction
// has no room for it and gets none.
void hob_inset_focus_paint(hob_ctx* ctx, hob_node* node, void*) {
  float w = std::fmax(0.0f, node->w - 4.0f), h = std::fmax(0.0f, node->h - 4.0f);
  if (w <= 0.0f || h <= 0.0f) return;
  // Guards the division below. The ring is 2 units thick until the scale drops under 0.5; at 0.25
  // it becomes 4, which is still one device pixel.
  float s = ctx->total_scale > 0.0f ? ctx->total_scale : 1.0f;
  float radii[4] = {3.0f, 3.0f, 3.0f, 3.0f};
  hob_draw_rect_border(ctx, {node->x + 2.0f, node->y + 2.0f, w, h}, radii, 0u,
                       hob_theme_color(ctx, HOB_COL_FOCUS_RING), std::fmax(2.0f, 1.0f / s));
}
