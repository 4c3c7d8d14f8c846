// The data grid: widths and fitting, the row and column windows, and the nodes of the header,
// rows and cells. Cursor, selection and scrolling are in grid_cursor.cpp; the header cells and
// check boxes in grid_header.cpp.
#include <cmath>
#include <cstring>

#include "base/assert.h"
#include "hob/views/grid_internal.h"
#include "hob/views/grid_parts.h"
#include "hob/widgets/hob_widgets.h"

namespace {

// Per-context slot of the open grid: a per-id entry under a key no name hashes to in practice.
constexpr uint32_t kOpenGridKey = 0x6A1D0F3Eu;

// Remembers which grid is open and in which frame it was opened, so the row and cell calls need no
// grid argument.
struct OpenSlot {
  hob_grid* grid;
  uint64_t frame;
};

// Prepares the persistent state and the column widths that follow it in memory. A width is seeded
// from the column once, when its index is first seen, so later changes to the column's own width
// do not undo a stored one.
void InitWidths(hob_grid* g) {
  hob_grid_state* s = g->state;
  if (!s->initialised) {
    s->initialised = 1;
    s->resize_column = -1;
    s->cursor_row = -1;
    s->selection_anchor = -1;
  }
  for (int32_t c = s->known_columns; c < g->column_count; c++) {
    float w = g->columns[c].width;
    g->widths[c] = w > 0.0f ? w : HOB_GRID_DEFAULT_WIDTH;
  }
  // Widths past the count stay stored, so a column that comes back keeps its width.
  if (g->column_count > s->known_columns) s->known_columns = g->column_count;
  // Positive widths in the caller's array override the stored ones on every call; zero or negative
  // entries leave the stored width alone.
  if (g->opts.widths) {
    for (int32_t c = 0; c < g->column_count; c++) {
      if (g->opts.widths[c] > 0.0f) g->widths[c] = g->opts.widths[c];
    }
  }
}

// Hides columns by priority while they do not fit the view of the previous frame.
void FitColumns(hob_grid* g) {
  float total = g->check_column ? HOB_GRID_CHECK_WIDTH : 0.0f;
  for (int32_t c = 0; c < g->column_count; c++) total += g->widths[c];
  // This is 0 until the scroll box has been measured, and no column is hidden then.
  float view = g->scroll->view_w;
  int32_t left = g->column_count;
  // Half a pixel of slack keeps rounding from hiding a column, and the last visible column is
  // kept. With widths of 100, 100 and 100, a view of 250 and priorities 0, 1 and 2, the third
  // column goes, the total drops to 200, and extra becomes 50.
  while (view > 0.0f && total > view + 0.5f && g->column_count >= 2 && left > 1) {
    int32_t pick = -1;
    for (int32_t c = 0; c < g->column_count; c++) {
      if (g->hidden[c] || g->columns[c].hide_priority <= 0) continue;
      // Columns with priority 0 or less are not candidates. The highest priority goes first, and
      // >= makes the rightmost column lose a tie.
      if (pick < 0 || g->columns[c].hide_priority >= g->columns[pick].hide_priority) pick = c;
    }
    if (pick < 0) break;
    g->hidden[pick] = 1;
    total -= g->widths[pick];
    left--;
  }
  g->last_visible = -1;
  for (int32_t c = g->column_count - 1; c >= 0 && g->last_visible < 0; c--) {
    if (!g->hidden[c]) g->last_visible = c;
  }
  g->extra = 0.0f;
  // Spare width is kept in extra and the total grows to the view, so the rows span the whole grid.
  if (view > total) {
    g->extra = view - total;
    total = view;
  }
  g->total = total;
  g->scroll->content_w = total;
}

// Chooses the half-open range of rows to build, with a margin around the visible ones. With rows
// 30 high, a scroll of 300 past the header height and a view of 400, first is 10 - 2 = 8 and end
// is 8 + 14 + 5 = 27, so rows 8 to 26 are built.
void RowWindow(hob_grid* g) {
  float v = g->scroll->view_h > 0.0f ? g->scroll->view_h : 400.0f;
  int32_t first =
      static_cast<int32_t>(std::floor((g->scroll->y - HOB_GRID_HEADER_HEIGHT) / g->row_height)) - 2;
  if (first < 0) first = 0;
  // Computed in 64 bits so that adding the margin cannot overflow near the largest row index.
  int64_t end =
      static_cast<int64_t>(first) + static_cast<int64_t>(std::ceil(v / g->row_height)) + 5;
  if (end > g->row_count) end = g->row_count;
  if (first > end) first = static_cast<int32_t>(end);
  g->first_row = first;
  g->end_row = static_cast<int32_t>(end);
}

// Narrows the columns to those near the view, for callers that pass both window pointers. Without
// both, the window covers all the columns. left_width adds up the visible columns skipped on the
// left, and hob_grid_row puts one spacer of that width in their place.
void ColumnWindow(hob_grid* g) {
  g->first_column = 0;
  g->end_column = g->column_count;
  g->left_width = 0.0f;
  if (!g->opts.first_column || !g->opts.end_column) return;
  float w = g->scroll->view_w > 0.0f ? g->scroll->view_w : 2400.0f;
  float x0 = g->scroll->x;
  float x = g->check_column ? HOB_GRID_CHECK_WIDTH : 0.0f;
  g->end_column = 0;
  // The loop stops at the first column that starts beyond the view plus its margin.
  for (int32_t c = 0; c < g->column_count && x0 + w + HOB_GRID_COLUMN_MARGIN > x; c++) {
    if (g->hidden[c]) continue;
    float dw = hob_grid_detail::DrawnWidth(g, c);
    x += dw;
    // The column ends left of the view and its margin, so the window starts after it. Hidden
    // columns were passed over above and add nothing to left_width.
    if (x0 - HOB_GRID_COLUMN_MARGIN >= x) {
      g->first_column = c + 1;
      g->left_width += dw;
    }
    g->end_column = c + 1;
  }
  if (g->end_column < g->first_column) g->end_column = g->first_column;
  *g->opts.first_column = g->first_column;
  *g->opts.end_column = g->end_column;
}

// Builds the per-frame grid record and connects it to the state and scroll entries that persist
// under its ids. Fields not set here, such as opts when null is passed, are later read as zero, so
// the arena must return zeroed memory.
hob_grid* NewGrid(hob_ctx* ctx, const char* name, const hob_grid_column* columns, int32_t count,
                  int32_t rows, const hob_grid_opts* opts) {
  auto* g = static_cast<hob_grid*>(hob_arena_alloc(ctx, sizeof(hob_grid)));
  g->name = name ? name : "";
  g->id = hob_id(ctx, g->name);
  g->scroll_id = g->id ^ HOB_GRID_SCROLL_SALT;
  g->columns = columns;
  // A negative count or a null column array is treated as no columns, which keeps the loops over
  // columns from reading through null.
  g->column_count = count < 0 || !columns ? 0 : count;
  g->row_count = rows < 0 ? 0 : rows;
  if (opts) g->opts = *opts;
  // The widths live directly behind the state struct in one entry, which is why g->widths points
  // at g->state + 1.
  size_t bytes = sizeof(hob_grid_state) + sizeof(float) * static_cast<size_t>(g->column_count);
  g->state = static_cast<hob_grid_state*>(hob_state(ctx, g->id, bytes));
  g->widths = reinterpret_cast<float*>(g->state + 1);
  g->scroll =
      static_cast<hob_scroll_state*>(hob_state(ctx, g->scroll_id, sizeof(hob_scroll_state)));
  g->row_height = g->opts.row_height > 0.0f ? g->opts.row_height : HOB_GRID_DEFAULT_ROW;
  g->hidden = static_cast<uint8_t*>(hob_arena_alloc(ctx, static_cast<size_t>(g->column_count) + 1));
  g->check_column = g->opts.selected && !g->opts.hide_check_boxes;
  g->range_mode = g->opts.anchor_row && g->opts.anchor_column;
  // No row is open yet; hob_grid_row sets this for CellMarks.
  g->row = -1;
  g->rect = hob_rect_of(ctx, g->id);
  g->focused = hob_focused_id(ctx) == g->id;
  return g;
}

// A fixed-width, full-height spacer inside a row.
void WidthSpacer(hob_ctx* ctx, float w) {
  hob_node_new_sized(ctx, {HOB_SIZE_FIXED, w}, {HOB_SIZE_GROW, 1.0f});
}

void HeightSpacer(hob_ctx* ctx, float w, float h) {
  hob_node_new_sized(ctx, {HOB_SIZE_FIXED, w}, {HOB_SIZE_FIXED, h});
}

// Opens the outer box, which takes focus for the whole grid. It stays open until the last of the
// three closes in hob_grid_end.
void Container(hob_ctx* ctx, hob_grid* g) {
  int32_t box = hob_node_new_id(ctx, g->id);
  hob_node* n = hob_node_at(ctx, box);
  n->direction = HOB_DIR_COLUMN;
  n->width = g->opts.width.mode ? g->opts.width : hob_size{HOB_SIZE_GROW, 1.0f};
  n->height = g->opts.height.mode ? g->opts.height : hob_size{HOB_SIZE_GROW, 1.0f};
  n->min_h = HOB_GRID_MIN_HEIGHT;
  n->background = hob_theme_color(ctx, HOB_COL_SURFACE);
  n->border_color = hob_theme_color(ctx, HOB_COL_BORDER);
  n->border_width = 1.0f;
  float r = ctx->theme.control_radius;
  for (float& corner : n->radius) corner = r;
  n->flags |= HOB_NODE_BORDER_OVER | HOB_NODE_HIT_REGION;
  hob_push_parent(ctx, box);
  hob_interaction in =
      hob_behavior_ex(ctx, g->id, HOB_BEHAVIOR_FOCUSABLE | HOB_BEHAVIOR_NO_KEY_ACTIVATE);
  g->focused = in.focused;
  // The ring appears only when focus should be visible, and it is flagged to render after the
  // node's content so rows do not cover it.
  if (in.focused && ctx->focus_visible) {
    auto* ring = static_cast<hob_focus_ring_paint_data*>(
        hob_arena_alloc(ctx, sizeof(hob_focus_ring_paint_data)));
    ring->amount = 1.0f;
    n = hob_node_at(ctx, box);
    n->render_fn = hob_focus_ring_paint;
    n->render_data = ring;
    n->flags |= HOB_NODE_RENDER_AFTER;
  }
}

// Opens the scroll area and a column of fixed total width inside it. hob_grid_end closes these two
// before the container.
void ScrollAndContent(hob_ctx* ctx, hob_grid* g) {
  hob_box_desc d{};
  d.width = {HOB_SIZE_GROW, 1.0f};
  d.height = {HOB_SIZE_GROW, 1.0f};
  hob_scroll_box(ctx, g->scroll_id, &d, 1);
  int32_t col = hob_node_new(ctx);
  hob_node* n = hob_node_at(ctx, col);
  n->direction = HOB_DIR_COLUMN;
  n->width = {HOB_SIZE_FIXED, g->total};
  hob_push_parent(ctx, col);
}

// Resolves the fills once per grid, so rows and cells reuse them. Dark themes get stronger tints.
void Colors(hob_ctx* ctx, hob_grid* g) {
  bool dark = ctx->theme.dark != 0;
  uint32_t accent = hob_theme_color(ctx, HOB_COL_SEARCH_MATCH);
  g->range_fill = hob_color_alpha(accent, dark ? 0.12f : 0.07f);
  g->selected_fill = ctx->theme.has_accent ? hob_color_mix(hob_theme_color(ctx, HOB_COL_SURFACE),
                                                           accent, dark ? 0.16f : 0.09f)
                                           : hob_theme_color(ctx, HOB_COL_SELECTED);
  // The divider colour sits in the arena because the rows pass its address as render data, and one
  // copy serves them all.
  g->row_divider = static_cast<uint32_t*>(hob_arena_alloc(ctx, sizeof(uint32_t)));
  *g->row_divider = hob_theme_color(ctx, HOB_COL_BORDER_2);
}

}  // namespace

namespace hob_grid_detail {

hob_grid* Open(hob_ctx* ctx) {
  hob_state_entry* e = hob_state_find(ctx, kOpenGridKey);
  if (!e || !e->storage) return nullptr;
  auto* slot = static_cast<OpenSlot*>(e->storage);
  // A slot from an earlier frame counts as closed, so a grid that was begun but not ended does not
  // block the next frame.
  return slot->frame == ctx->frame && ctx->in_frame ? slot->grid : nullptr;
}

void SetOpen(hob_ctx* ctx, hob_grid* grid) {
  auto* slot = static_cast<OpenSlot*>(hob_state(ctx, kOpenGridKey, sizeof(OpenSlot)));
  slot->grid = grid;
  slot->frame = ctx->frame;
}

// Maps x, measured from the left edge of the first column, to a column index, skipping hidden
// ones. With drawn widths of 100 and 50, x 120 gives column 1. Past the end the result is the last
// visible column if clamp_end is set, otherwise -1.
int32_t ColumnAt(const hob_grid* g, float x, bool clamp_end) {
  if (x < 0.0f) return -1;
  float left = 0.0f;
  for (int32_t c = 0; c < g->column_count; c++) {
    if (g->hidden[c]) continue;
    left += DrawnWidth(g, c);
    if (x < left) return c;
  }
  return clamp_end ? g->last_visible : -1;
}

}  // namespace hob_grid_detail

// Starts a grid and reports the rows the caller should build, from first_row up to but not
// including end_row. The order matters: widths must be settled before fitting, fitting before the
// pointer is mapped to columns, and scrolling before the row and column windows are taken from it.
int32_t hob_grid_begin(hob_ctx* ctx, const char* name, const hob_grid_column* columns,
                       int32_t column_count, int32_t row_count, int32_t* first_row,
                       int32_t* end_row, const hob_grid_opts* opts) {
  VANTEL_ASSERT(hob_grid_detail::Open(ctx) == nullptr, "hob_grid_begin inside an open grid");
  VANTEL_ASSERT(first_row && end_row, "hob_grid_begin needs both row window pointers");
  hob_grid* g = NewGrid(ctx, name, columns, column_count, row_count, opts);
  InitWidths(g);
  hob_grid_parts::ResizeDrag(ctx, g);
  hob_grid_detail::CursorBeforeFit(ctx, g);
  FitColumns(g);
  hob_grid_detail::CursorAfterFit(ctx, g);
  RowWindow(g);
  ColumnWindow(g);
  *first_row = g->first_row;
  *end_row = g->end_row;
  Colors(ctx, g);
  Container(ctx, g);
  ScrollAndContent(ctx, g);
  hob_grid_parts::Header(ctx, g);
  // The widths are written back because InitWidths takes the caller's array first on the next
  // call; without this, a width changed here would be overwritten by the old value.
  if (g->opts.widths) std::memcpy(g->opts.widths, g->widths, sizeof(float) * g->column_count);
  hob_grid_detail::Marker(ctx, g);
  // Reserves the header's height at the top of the content. The next spacer replaces the rows
  // above the window, so the built rows sit at their true scroll position.
  HeightSpacer(ctx, g->total, HOB_GRID_HEADER_HEIGHT);
  if (g->first_row > 0) HeightSpacer(ctx, g->total, g->first_row * g->row_height);
  hob_grid_detail::SetOpen(ctx, g);
  return 1;
}

namespace {

// Closes the open cell, fills the columns the caller left out, closes the row's scope and row.
void FinishRow(hob_ctx* ctx, hob_grid* g) {
  // Harmless when no row is open, so both hob_grid_row and hob_grid_end can call it without
  // checking.
  if (!g->row_open) return;
  // next_cell moves past first_column once a cell has been opened, so this tells whether a cell
  // still needs closing.
  if (g->next_cell > g->first_column) hob_close(ctx);
  for (int32_t c = g->next_cell; c < g->end_column; c++) {
    if (!g->hidden[c]) WidthSpacer(ctx, hob_grid_detail::DrawnWidth(g, c));
  }
  hob_pop_id(ctx);
  hob_close(ctx);
  g->row_open = 0;
}

float HoverAmount(hob_ctx* ctx, uint32_t id, bool on, float duration) {
  // Rows never hovered keep no state: a grid scrolled through many rows stays allocation-free.
  if (!on && !hob_grid_detail::HasStorage(ctx, id)) return 0.0f;
  return hob_state_float(ctx, id, on, duration);
}

// Opens the row's node and id scope; FinishRow closes them in reverse order. Selection replaces
// striping and hover, while hover blends over the stripe.
void RowNode(hob_ctx* ctx, hob_grid* g, int32_t r, uint32_t id, bool hovered) {
  int32_t index = hob_node_new_id(ctx, id);
  hob_node* n = hob_node_at(ctx, index);
  n->direction = HOB_DIR_ROW;
  n->width = {HOB_SIZE_FIXED, g->total};
  n->height = {HOB_SIZE_FIXED, g->row_height};
  n->flags |= HOB_NODE_HIT_REGION;
  bool selected = g->opts.selected && g->opts.selected[r];
  float hover = HoverAmount(ctx, id, hovered, 0.045f);
  if (selected) {
    n->background = g->selected_fill;
  } else {
    uint32_t stripe = g->opts.striped && (r & 1)
                          ? hob_color_alpha(hob_theme_color(ctx, HOB_COL_TEXT), 0.02f)
                          : 0u;
    n->background =
        hover > 0.0f ? hob_color_mix(stripe, hob_theme_color(ctx, HOB_COL_HOVER), hover) : stripe;
  }
  n = hob_node_at(ctx, index);
  // The last row gets no divider.
  if (r != g->row_count - 1) {
    n->render_fn = hob_row_divider_paint;
    n->render_data = g->row_divider;
    n->flags |= HOB_NODE_RENDER_AFTER;
  }
  hob_push_parent(ctx, index);
  hob_push_id_int(ctx, r);
}

}  // namespace

// Closes the previous row, handles input and opens the next one. RowInput runs before RowNode, so
// a click changes the row's selected colour in the same frame. Returns 1 when the row was clicked,
// and 0 when no grid is open.
int32_t hob_grid_row(hob_ctx* ctx, int32_t row) {
  hob_grid* g = hob_grid_detail::Open(ctx);
  if (!g) return 0;
  FinishRow(ctx, g);
  uint32_t id = hob_grid_detail::RowId(g, row);
  hob_interaction in = hob_behavior_ex(ctx, id, HOB_BEHAVIOR_KEEP_FOCUS);
  int32_t result = hob_grid_detail::RowInput(ctx, g, row, in);
  RowNode(ctx, g, row, id, in.hovered != 0);
  g->row = row;
  g->row_open = 1;
  g->next_cell = g->first_column;
  if (g->check_column) hob_grid_parts::RowCheckBox(ctx, g, row, id ^ HOB_GRID_ROW_BOX_SALT);
  if (g->left_width > 0.0f) WidthSpacer(ctx, g->left_width);
  return result;
}

namespace {

// The bounds are inclusive and may come in either order, as a range can be dragged up or left.
bool Between(int32_t v, int32_t a, int32_t b) {
  return a <= b ? v >= a && v <= b : v >= b && v <= a;
}

// Marks range and cursor cells when the caller tracks a cursor column. With the anchor at row 5
// and the cursor at row 2, rows 2 to 5 are filled within the range's columns.
void CellMarks(hob_grid* g, int32_t c, hob_node* n) {
  const hob_grid_opts& o = g->opts;
  if (!o.cursor_column) return;
  int32_t cursor = g->state->cursor_row;
  // A negative anchor means there is no range; without these tests, -1 would fill everything from
  // row 0 to the cursor.
  if (o.anchor_row && o.anchor_column && *o.anchor_row >= 0 && *o.anchor_column >= 0 &&
      Between(g->row, *o.anchor_row, cursor) && Between(c, *o.anchor_column, *o.cursor_column)) {
    n->background = g->range_fill;
  }
  if (g->row == cursor && c == *o.cursor_column) {
    n->border_color = HOB_TOKEN(HOB_COL_SEARCH_MATCH);
    n->border_width = 1.0f;
  }
}

// Opens the next cell; false when it lies outside the window or in a hidden column.
bool OpenCell(hob_ctx* ctx, hob_grid* g) {
  if (g->next_cell > g->first_column) hob_close(ctx);
  // The index advances even for a hidden column, so the caller's cells keep matching their
  // columns.
  int32_t c = g->next_cell++;
  int32_t index = hob_node_new(ctx);
  hob_node* n = hob_node_at(ctx, index);
  // A node is pushed for surplus cells too, because the next OpenCell or FinishRow will close one.
  if (c >= g->end_column || c >= g->column_count) {
    hob_push_parent(ctx, index);
    return false;
  }
  // Hidden cells get zero size and clipping, so content the caller still adds does not show.
  if (g->hidden[c]) {
    n->width = n->height = {HOB_SIZE_FIXED, 0.0f};
    n->flags |= HOB_NODE_CLIP;
    hob_push_parent(ctx, index);
    return false;
  }
  n->direction = HOB_DIR_ROW;
  n->gap = 8.0f;
  n->pad_left = n->pad_right = 12.0f;
  n->width = {HOB_SIZE_FIXED, hob_grid_detail::DrawnWidth(g, c)};
  n->height = {HOB_SIZE_GROW, 1.0f};
  n->flags |= HOB_NODE_CLIP;
  n->text_align = static_cast<uint8_t>(g->columns[c].align);
  CellMarks(g, c, n);
  hob_push_parent(ctx, index);
  return true;
}

}  // namespace

void hob_grid_cell(hob_ctx* ctx) {
  hob_grid* g = hob_grid_detail::Open(ctx);
  if (!g || !g->row_open) return;
  OpenCell(ctx, g);
}

// Skips creating the text when OpenCell reports a hidden or surplus cell. The column index is
// saved first, since OpenCell advances next_cell.
void hob_grid_text_cell(hob_ctx* ctx, const char* text) {
  hob_grid* g = hob_grid_detail::Open(ctx);
  if (!g || !g->row_open) return;
  int32_t c = g->next_cell;
  if (!OpenCell(ctx, g)) return;
  int32_t t =
      hob_text_line(ctx, text, -1, HOB_FONT_REGULAR, ctx->theme.body_size, HOB_TOKEN(HOB_COL_TEXT));
  hob_node* n = hob_node_at(ctx, t);
  n->line_height = 1.3f;
  if (g->columns[c].align == HOB_TEXT_ALIGN_RIGHT) n->flags |= HOB_NODE_TABULAR;
}

namespace {

void NoRows(hob_ctx* ctx) {
  int32_t box = hob_node_new(ctx);
  hob_node* n = hob_node_at(ctx, box);
  n->direction = HOB_DIR_ROW;
  n->width = {HOB_SIZE_GROW, 1.0f};
  n->justify = HOB_JUSTIFY_CENTER;
  n->align_items = HOB_ALIGN_CENTER;
  n->pad_top = n->pad_bottom = 36.0f;
  hob_push_parent(ctx, box);
  hob_text_line(ctx, "No rows", -1, HOB_FONT_REGULAR, ctx->theme.body_size * ctx->theme.text_scale,
                HOB_TOKEN(HOB_COL_TEXT_MUTED));
  hob_close(ctx);
}

// On a right press inside the grid's last known rectangle, makes the grid itself the hovered id,
// replacing the row or cell content under the pointer. It runs at the end, after the rows have
// read their own input.
void RightPressAnchor(hob_ctx* ctx, hob_grid* g) {
  if (!g->opts.right_press_picks_cell || !ctx->mouse_pressed[HOB_MOUSE_RIGHT] || !g->rect.known) {
    return;
  }
  hob_rect r = g->rect.rect;
  if (ctx->mouse_x >= r.x && ctx->mouse_x < r.x + r.w && ctx->mouse_y >= r.y &&
      ctx->mouse_y < r.y + r.h) {
    ctx->hovered_id = g->id;
  }
}

}  // namespace

void hob_grid_end(hob_ctx* ctx) {
  hob_grid* g = hob_grid_detail::Open(ctx);
  if (!g) return;
  FinishRow(ctx, g);
  // Stands in for the rows below the window, so the content keeps its full height. With 1000 rows,
  // an end of 27 and rows 30 high, it is 973 * 30 = 29190 pixels.
  if (g->end_row < g->row_count) {
    HeightSpacer(ctx, g->total, static_cast<float>(g->row_count - g->end_row) * g->row_height);
  }
  if (g->row_count == 0) NoRows(ctx);
  hob_close(ctx);  // content column
  hob_close(ctx);  // scroll area
  hob_close(ctx);  // container
  // Reports the target and not the current position, so a saved scroll is where the movement will
  // end.
  if (g->opts.scroll) *g->opts.scroll = {g->scroll->target_x, g->scroll->target_y};
  ctx->last_id = g->id;
  RightPressAnchor(ctx, g);
  // Must come last, because Open is what allows the next hob_grid_begin to pass its assertion.
  hob_grid_detail::SetOpen(ctx, nullptr);
}
