// The grid's cursor, selection and scrolling: scroll restore and cursor follow, the cell-range
// drag with edge scrolling, keys, row clicks and right presses, and the cursor marker.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "hob/widgets/hob_floating.h"
#include "hob/views/grid_internal.h"

namespace {

// Distance from the view's edges within which a range drag starts to scroll.
constexpr float kEdge = 12.0f;
constexpr float kAutoScroll = 600.0f;  // pixels per second at the edges of a range drag
// The marker glides over moves of up to this many rows and jumps for longer ones.
constexpr int32_t kMarkerSpringRows = 8;

float Clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

// Popups that sit above the grid's layer take its keys. Popups always float above the layers
// that open them, so any open popup counts as above the grid.
bool PopupAboveGrid(hob_ctx* ctx, uint32_t) { return hob_popup_any_open(ctx) != 0; }

float ViewHeight(const hob_grid* g) {
  return g->scroll->view_h > 0.0f ? g->scroll->view_h : 400.0f;
}

// The header height counts as content, matching the spacer that hob_grid_begin puts above the
// rows.
float ContentHeight(const hob_grid* g) {
  return static_cast<float>(g->row_count) * g->row_height + HOB_GRID_HEADER_HEIGHT;
}

float ColumnLeft(const hob_grid* g, int32_t c) {
  float x = g->check_column ? HOB_GRID_CHECK_WIDTH : 0.0f;
  for (int32_t i = 0; i < c; i++) x += g->widths[i];
  return x;
}

// Takes over the caller's cursor and anchor; negative values leave the stored ones in place.
// WriteBack hands the cursor out on every call, so a difference here means the caller moved it,
// and CursorAfterFit then scrolls to it.
void TakeCallerCursor(hob_grid* g) {
  hob_grid_state* s = g->state;
  if (g->opts.cursor_row && *g->opts.cursor_row >= 0) {
    int32_t v = *g->opts.cursor_row;
    if (v < g->row_count) {
      g->cursor_moved = s->cursor_row >= 0 && s->cursor_row != v;
    }
    s->cursor_row = v;
  }
  if (g->opts.selection_anchor && *g->opts.selection_anchor >= 0) {
    s->selection_anchor = *g->opts.selection_anchor;
  }
}

// A restore sets position and target together, so there is no scroll animation, while scroll_to_y
// sets just the target. Both clear cursor_moved, or following the cursor would override the
// requested scroll.
void RestoreScroll(hob_grid* g) {
  const hob_grid_opts& o = g->opts;
  hob_scroll_state* sc = g->scroll;
  if (!o.scroll) return;
  if (o.restore_scroll) {
    sc->x = sc->target_x = o.scroll->x;
    sc->y = sc->target_y = o.scroll->y;
    // Recording the column as current keeps FollowColumn from treating it as a fresh move and
    // scrolling sideways.
    g->state->current_column = o.cursor_column ? *o.cursor_column : 0;
    g->cursor_moved = 0;
  }
  if (o.scroll_to_y) {
    sc->target_y = o.scroll->y;
    g->cursor_moved = 0;
  }
}

void FollowColumn(hob_grid* g) {
  const hob_grid_opts& o = g->opts;
  if (!o.cursor_column) return;
  int32_t c = *o.cursor_column;
  if (c < 0 || c >= g->column_count) return;
  if (!o.follow_cursor && c == g->state->current_column) return;
  hob_scroll_state* sc = g->scroll;
  float x = ColumnLeft(g, c), w = g->widths[c];
  if (sc->view_w > 0.0f) {
    if (x < sc->target_x) {
      sc->target_x = x;
    } else if (x + w > sc->target_x + sc->view_w) {
      sc->target_x = std::fmax(x, x + w - sc->view_w);
    }
  }
  g->state->current_column = c;
}

// Pointer row of a range drag, clamped into the rows.
int32_t PointerRow(hob_ctx* ctx, const hob_grid* g) {
  // Subtracting the header height makes y 0 the top of row 0. The caller must ensure there is at
  // least one row, as an empty grid would give -1.
  float y = ctx->mouse_y - g->rect.rect.y + g->scroll->y - HOB_GRID_HEADER_HEIGHT;
  int32_t r = static_cast<int32_t>(std::floor(y / g->row_height));
  return r < 0 ? 0 : r >= g->row_count ? g->row_count - 1 : r;
}

// Begins a range drag on a left press over the rows. A plain press starts a new range, while Shift
// extends the old one, or starts from the cursor if no anchor is set.
void DragStart(hob_ctx* ctx, hob_grid* g, int32_t row) {
  const hob_grid_opts& o = g->opts;
  hob_rect r = g->rect.rect;
  bool inside = ctx->mouse_x >= r.x && ctx->mouse_x < r.x + r.w &&
                ctx->mouse_y >= r.y + HOB_GRID_HEADER_HEIGHT && ctx->mouse_y < r.y + r.h;
  if (!ctx->mouse_pressed[HOB_MOUSE_LEFT] || !inside) return;
  // The row must also be the hovered item, so a press on something covering it or on a control
  // inside it does not start a drag.
  if (ctx->hovered_id != hob_grid_detail::RowId(g, row)) return;
  // The anchor column stays -1 until RangeDrag has worked out the pointer's column, later in the
  // same call.
  if (!(ctx->mods & HOB_MOD_SHIFT)) {
    *o.anchor_row = row;
    *o.anchor_column = -1;
  } else if (*o.anchor_row < 0 || *o.anchor_column < 0) {
    *o.anchor_row = g->state->cursor_row >= 0 ? g->state->cursor_row : row;
    *o.anchor_column = *o.cursor_column;
  }
  g->state->dragging = 1;
  ctx->active_id = g->id;
  ctx->focused_id = g->id;
  ctx->focus_visible = 0;
}

// Moves the scroll target while the pointer is near or past an edge. Scaling by the frame time
// keeps the speed steady: at 60 frames per second a step is 600 / 60 = 10 pixels. The redraw
// request keeps it going while the pointer rests.
void EdgeScroll(hob_ctx* ctx, hob_grid* g) {
  hob_scroll_state* sc = g->scroll;
  hob_rect r = g->rect.rect;
  float step = kAutoScroll * ctx->raw_dt;
  if (ctx->mouse_y < r.y + HOB_GRID_HEADER_HEIGHT + kEdge) sc->target_y -= step;
  if (ctx->mouse_y > r.y + sc->view_h - kEdge) sc->target_y += step;
  if (ctx->mouse_x < r.x + kEdge) sc->target_x -= step;
  if (ctx->mouse_x > r.x + sc->view_w - kEdge) sc->target_x += step;
  sc->target_x = Clamp(sc->target_x, 0.0f, std::fmax(0.0f, g->total - sc->view_w));
  sc->target_y = Clamp(sc->target_y, 0.0f, std::fmax(0.0f, ContentHeight(g) - sc->view_h));
  hob_request_redraw(ctx);
}

void RangeDrag(hob_ctx* ctx, hob_grid* g) {
  const hob_grid_opts& o = g->opts;
  hob_grid_state* s = g->state;
  if (!g->range_mode || !o.cursor_row || !o.cursor_column || ctx->input_blocked > 0) return;
  if (g->row_count == 0 || g->column_count == 0 || !g->rect.known) return;
  int32_t row = PointerRow(ctx, g);
  DragStart(ctx, g, row);
  bool active = ctx->active_id == g->id;
  // The release frame still counts, so the range ends at the cell where the button came up.
  if (s->dragging && active &&
      (ctx->mouse_down[HOB_MOUSE_LEFT] || ctx->mouse_released[HOB_MOUSE_LEFT])) {
    float x = ctx->mouse_x - g->rect.rect.x + g->scroll->x -
              (g->check_column ? HOB_GRID_CHECK_WIDTH : 0.0f);
    // Positions left of the first column or past the last are clamped, so dragging outside still
    // extends the range.
    int32_t col = hob_grid_detail::ColumnAt(g, x < 0.0f ? 0.0f : x, true);
    if (*o.anchor_column < 0) *o.anchor_column = col;
    s->cursor_row = row;
    *o.cursor_row = row;
    s->current_column = col;
    *o.cursor_column = col;
    if (ctx->mouse_down[HOB_MOUSE_LEFT]) EdgeScroll(ctx, g);
  }
  if (!active || !ctx->mouse_down[HOB_MOUSE_LEFT]) s->dragging = 0;
}

// Pulls the scroll back when the content has become shorter, so the grid does not show empty space
// below its rows.
void ClampVertical(hob_grid* g) {
  hob_scroll_state* sc = g->scroll;
  float top = std::fmax(0.0f, ContentHeight(g) - sc->view_h);
  sc->y = std::fmin(sc->y, top);
  sc->target_y = std::fmin(sc->target_y, top);
}

// Selects exactly the rows from a to b, both included, and clears the rest. For 5 and 2 the ends
// are swapped and 4 bytes are set.
void SelectRange(hob_grid* g, int32_t a, int32_t b) {
  if (a > b) std::swap(a, b);
  std::memset(g->opts.selected, 0, static_cast<size_t>(g->row_count));
  std::memset(g->opts.selected + a, 1, static_cast<size_t>(b - a + 1));
}

// Combines this frame's key presses into one target row, clamped to the grid. Home and End
// override the relative moves, and End wins if both were pressed. With no keys the cursor row
// comes back, or 0 if there is none.
int32_t KeyTarget(hob_ctx* ctx, const hob_grid* g) {
  // A page is one row less than fits, so a row of context remains. With a view of 400 and rows 30
  // high, 13 rows fit and a page is 12.
  int32_t page = std::max(1, static_cast<int32_t>(std::floor(ViewHeight(g) / g->row_height)) - 1);
  int64_t n = std::max(g->state->cursor_row, 0);
  n += hob_key_press_count(ctx, HOB_KEY_DOWN) - hob_key_press_count(ctx, HOB_KEY_UP);
  n += static_cast<int64_t>(page) *
       (hob_key_press_count(ctx, HOB_KEY_PAGE_DOWN) - hob_key_press_count(ctx, HOB_KEY_PAGE_UP));
  if (hob_key_press_count(ctx, HOB_KEY_HOME) > 0) n = 0;
  if (hob_key_press_count(ctx, HOB_KEY_END) > 0) n = g->row_count - 1;
  return static_cast<int32_t>(n < 0 ? 0 : n >= g->row_count ? g->row_count - 1 : n);
}

void Keyboard(hob_ctx* ctx, hob_grid* g) {
  // A grid given an anchor row handles no keys here.
  if (!g->focused || g->row_count == 0 || g->opts.anchor_row) return;
  if (PopupAboveGrid(ctx, ctx->layout.layer)) return;
  hob_grid_state* s = g->state;
  uint8_t* sel = g->opts.selected;
  int32_t next = KeyTarget(ctx, g);
  if (next != s->cursor_row) {
    if ((ctx->mods & HOB_MOD_SHIFT) && sel) {
      // Shift keeps the anchor fixed, so repeated moves grow or shrink the same range. A plain
      // move sets a new anchor and leaves the selection alone.
      if (s->selection_anchor < 0) s->selection_anchor = s->cursor_row >= 0 ? s->cursor_row : next;
      SelectRange(g, s->selection_anchor, next);
    } else {
      s->selection_anchor = next;
    }
    s->cursor_row = next;
    hob_grid_detail::FollowRow(g, next);
  }
  if (!sel) return;
  if (hob_key_press_count(ctx, HOB_KEY_SPACE) > 0 && s->cursor_row < g->row_count) {
    sel[s->cursor_row] = sel[s->cursor_row] ? 0 : 1;
  }
  if (hob_key_press_count_mods(ctx, HOB_KEY_A, HOB_MOD_CTRL) > 0) {
    std::memset(sel, 1, static_cast<size_t>(g->row_count));
  }
  if (hob_key_press_count(ctx, HOB_KEY_ESCAPE) > 0) {
    std::memset(sel, 0, static_cast<size_t>(g->row_count));
  }
}

void WriteBack(hob_grid* g) {
  if (g->opts.cursor_row) *g->opts.cursor_row = g->state->cursor_row;
  if (g->opts.selection_anchor) *g->opts.selection_anchor = g->state->selection_anchor;
}

}  // namespace

namespace hob_grid_detail {

// Scrolls the least amount that shows the whole row. The header covers the top of the view, so the
// target may not exceed the row's offset without it: for row 20 at height 30, that is 600. The
// second test brings the row's lower edge into view.
void FollowRow(hob_grid* g, int32_t row) {
  hob_scroll_state* sc = g->scroll;
  float y = static_cast<float>(row) * g->row_height + HOB_GRID_HEADER_HEIGHT;
  sc->target_y = std::fmin(sc->target_y, y - HOB_GRID_HEADER_HEIGHT);
  if (y + g->row_height > sc->target_y + ViewHeight(g)) {
    sc->target_y = y + g->row_height - ViewHeight(g);
  }
}

// Runs before columns are hidden. The content height is set here, ahead of the scroll changes that
// depend on it.
void CursorBeforeFit(hob_ctx*, hob_grid* g) {
  TakeCallerCursor(g);
  g->scroll->content_h = ContentHeight(g);
  RestoreScroll(g);
  FollowColumn(g);
}

// Runs after FitColumns, because a range drag maps the pointer through the visible columns.
// Clamping comes before following the cursor, and WriteBack comes last so the caller receives the
// result of both drag and keys.
void CursorAfterFit(hob_ctx* ctx, hob_grid* g) {
  RangeDrag(ctx, g);
  ClampVertical(g);
  int32_t cursor = g->state->cursor_row;
  bool in_rows = cursor >= 0 && cursor < g->row_count;
  if (g->cursor_moved || (g->opts.follow_cursor && in_rows)) {
    if (in_rows) FollowRow(g, cursor);
  }
  Keyboard(ctx, g);
  WriteBack(g);
}

// Applies a click or right press to the cursor and selection, returning 1 just for a click. A
// right press moves the cursor but leaves the selection as it was, so a menu can act on the
// selected rows.
int32_t RowInput(hob_ctx* ctx, hob_grid* g, int32_t r, const hob_interaction& in) {
  bool right = in.right_pressed && g->opts.right_press_picks_cell && !in.clicked;
  if (!in.clicked && !right) return 0;
  hob_grid_state* s = g->state;
  uint8_t* sel = g->opts.selected;
  ctx->focused_id = g->id;
  g->focused = 1;
  if (in.clicked && sel) {
    // A Shift click selects from the anchor without moving it, so another Shift click pivots on
    // the same row. Ctrl toggles one row and makes it the new anchor.
    if (ctx->mods & HOB_MOD_SHIFT) {
      SelectRange(g, s->selection_anchor >= 0 ? s->selection_anchor : r, r);
    } else if (ctx->mods & HOB_MOD_CTRL) {
      sel[r] = sel[r] ? 0 : 1;
      s->selection_anchor = r;
    } else {
      SelectRange(g, r, r);
      s->selection_anchor = r;
    }
  }
  s->cursor_row = r;
  if (g->opts.cursor_column) {
    hob_prev_rect rr = hob_rect_of(ctx, RowId(g, r));
    float x = ctx->mouse_x - rr.rect.x - (g->check_column ? HOB_GRID_CHECK_WIDTH : 0.0f);
    // If the row's rectangle is unknown or the pointer is past the last column, the previous
    // column is kept.
    int32_t c = rr.known ? ColumnAt(g, x, false) : -1;
    if (c >= 0) s->current_column = c;
    *g->opts.cursor_column = s->current_column;
  }
  WriteBack(g);
  return in.clicked ? 1 : 0;
}

// Draws the bar at the left of the cursor row, moving it with a spring. Losing the cursor clears
// marker_valid, so the bar starts directly on its row when the cursor returns.
void Marker(hob_ctx* ctx, hob_grid* g) {
  hob_grid_state* s = g->state;
  int32_t cursor = s->cursor_row;
  if (cursor < 0 || cursor >= g->row_count) {
    s->marker_valid = 0;
    return;
  }
  float target = static_cast<float>(cursor) * g->row_height + HOB_GRID_HEADER_HEIGHT;
  int32_t moved = std::abs(cursor - s->marker_row);
  if (s->marker_valid && moved <= kMarkerSpringRows) {
    hob_spring(ctx, &s->marker, target, 0.11f);
  } else {
    s->marker = {target, 0.0f};
  }
  s->marker_valid = 1;
  s->marker_row = cursor;
  float sy = g->scroll->y;
  // Cuts off the part under the header. With the bar at 100, rows 30 high and the header ending at
  // 110, it is drawn from 110 to 130. At 1 pixel or less it is dropped.
  float top = std::fmax(s->marker.position, sy + HOB_GRID_HEADER_HEIGHT);
  float bottom = s->marker.position + g->row_height;
  if (bottom - top <= 1.0f || top >= sy + ViewHeight(g)) return;
  // Placing the bar at the scroll offset keeps it at the view's left edge during sideways
  // scrolling.
  int32_t bar = hob_place_at(ctx, 0, g->scroll->x, top, 2.5f, bottom - top);
  hob_node* n = hob_node_at(ctx, bar);
  uint32_t c = hob_theme_color(ctx, HOB_COL_SEARCH_MATCH);
  n->background = g->focused ? c : hob_color_alpha(c, 0.45f);
  for (float& r : n->radius) r = 1.25f;
  n->flags |= HOB_NODE_DRAW_ON_TOP;
}

}  // namespace hob_grid_detail
