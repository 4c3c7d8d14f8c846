// The grid's pinned header (sort marks, resize handles, select-all box) and its check boxes.
#include <cmath>
#include <cstring>

#include "hob/views/grid_parts.h"
#include "hob/widgets/hob_widgets.h"

namespace {

constexpr const char* kSortDescending = "\xEE\x81\x82";  // U+E042
constexpr const char* kSortAscending = "\xEE\x81\x8A";   // U+E04A
constexpr const char* kSortNone = "\xEE\x88\x91";        // U+E211
// AllBox and RowCheckBox both end in this square, and the checked and mixed marks are inset from
// its sides by the painter.
constexpr float kBoxSize = 16.0f;
constexpr float kCheckDuration = 0.095f;

float Clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

// Moves v towards target by one frame's share and asks for another frame while it is still on the
// way. With motion at zero or below, or on the first frame, it returns the target at once.
float Approach(hob_ctx* ctx, float v, float target) {
  float k = ctx->theme.motion;
  if (k <= 0.0f || ctx->frame <= 1) return target;
  // exp(-4.6) is about 0.01, so 1% of the distance is left after kCheckDuration * k seconds,
  // however the time is split into frames. With k = 1 and dt = 0.016, a step from 0 towards 1
  // gives about 0.54.
  v += (1.0f - std::exp(-4.6f * ctx->dt / (kCheckDuration * k))) * (target - v);
  // Decay alone would only creep nearer to the target, so the snap is what ends the redraw
  // requests.
  if (std::fabs(target - v) <= 0.002f) return target;
  hob_request_redraw(ctx);
  return v;
}

// A full-height fixed-width cell that centres its child.
void CheckCell(hob_ctx* ctx, uint32_t id) {
  int32_t cell = hob_node_new_id(ctx, id);
  hob_node* n = hob_node_at(ctx, cell);
  n->flags |= HOB_NODE_HIT_REGION;
  n->direction = HOB_DIR_ROW;
  n->width = {HOB_SIZE_FIXED, HOB_GRID_CHECK_WIDTH};
  n->height = {HOB_SIZE_GROW, 1.0f};
  n->justify = HOB_JUSTIFY_CENTER;
  // The cell stays open as the parent, so the caller adds the box and then calls hob_close.
  hob_push_parent(ctx, cell);
}

// Scan of the caller's flags: all set, any set. Eight flags at a time, since the header box
// reads every row's flag each frame.
void SelectionSummary(const uint8_t* flags, int32_t count, bool* all, bool* any) {
  *all = count > 0;
  *any = false;
  int32_t i = 0;
  // Once all is false and any is true no later flag can change either, so both loops stop there.
  for (; i + 8 <= count && (*all || !*any); i += 8) {
    uint64_t w;
    // The copy lets a word be read at any address; the caller's flags need no alignment.
    std::memcpy(&w, flags + i, 8);
    if (w) *any = true;
    // A word of eight non-zero bytes: no byte is zero (the classic has-zero-byte test).
    if ((w - 0x0101010101010101ull) & ~w & 0x8080808080808080ull) *all = false;
  }
  // Takes the tail of fewer than eight flags: with 19 rows the word loop covers 0 to 15 and this
  // one 16 to 18.
  for (; i < count && (*all || !*any); i++) {
    if (flags[i]) {
      *any = true;
    } else {
      *all = false;
    }
  }
}

void AllBox(hob_ctx* ctx, hob_grid* g) {
  uint32_t id = g->id ^ HOB_GRID_ALL_BOX_SALT;
  CheckCell(ctx, id);
  bool all = false, any = false;
  SelectionSummary(g->opts.selected, g->row_count, &all, &any);
  hob_interaction in = hob_behavior_ex(ctx, id, HOB_BEHAVIOR_KEEP_FOCUS);
  if (in.hovered) hob_set_cursor(ctx, HOB_CURSOR_HAND);
  if (in.clicked && g->row_count > 0) {
    // Only a full selection is cleared; a partial one is completed first. The flags array must
    // hold row_count bytes.
    std::memset(g->opts.selected, all ? 0 : 1, static_cast<size_t>(g->row_count));
    // The locals follow the write so that the box shows the new state in this frame. After a click
    // the rows are all set or all clear, so it can't be mixed.
    all = !all;
    any = all;
  }
  hob_grid_check_box(ctx, id, all, any && !all);
  hob_close(ctx);
}

void Title(hob_ctx* ctx, const hob_grid_column& col, bool sorted) {
  int32_t t = hob_text_line(ctx, col.title, -1, HOB_FONT_MEDIUM,
                            ctx->theme.caption_size * ctx->theme.text_scale,
                            HOB_TOKEN(sorted ? HOB_COL_TEXT : HOB_COL_TEXT_SECONDARY));
  hob_node_at(ctx, t)->line_height = 1.3f;
}

void SortMark(hob_ctx* ctx, bool sorted, bool descending, float hover) {
  const char* glyph = !sorted ? kSortNone : descending ? kSortDescending : kSortAscending;
  // An unsorted mark fades with the cell's hover: alpha factor 0.4 at rest, 0.7 at half hover, 1.0
  // at full.
  uint32_t color =
      sorted ? hob_theme_color(ctx, HOB_COL_TEXT)
             : hob_color_alpha(hob_theme_color(ctx, HOB_COL_TEXT_MUTED), 0.4f + 0.6f * hover);
  int32_t t = hob_text_line(ctx, glyph, -1, HOB_FONT_ICONS, 12.0f, color);
  hob_node_at(ctx, t)->line_height = 1.0f;
}

void Handle(hob_ctx* ctx, hob_grid* g, int32_t c, float right) {
  hob_grid_state* s = g->state;
  uint32_t id = hob_id_int(g->id ^ HOB_GRID_HANDLE_SALT, c);
  hob_interaction in =
      hob_behavior_ex(ctx, id, HOB_BEHAVIOR_HOLD_OUTSIDE | HOB_BEHAVIOR_KEEP_FOCUS);
  if (in.pressed) {
    s->resize_column = c;
    // Pointer position and width at the press are kept, since ResizeDrag works out each new width
    // from them on later frames.
    s->resize_start_x = ctx->mouse_x;
    s->resize_start_width = g->widths[c];
    s->resize_released = 0;
  }
  if ((in.pressed && in.double_clicked) || (in.clicked && ctx->click_count > 1)) {
    // Only the column index is reported here; the width itself is left to whoever reads it.
    if (g->opts.autofit_column) *g->opts.autofit_column = c;
  }
  // resize_released holds the column plus one, so that 0 can mean none and column 0 still counts.
  bool resizing = s->resize_column == c || s->resize_released == c + 1;
  if (s->resize_column == c && ctx->mouse_down[HOB_MOUSE_LEFT]) ctx->active_id = id;
  if (resizing || in.hovered) hob_set_cursor(ctx, HOB_CURSOR_RESIZE_EW);
  // The hit area is centred on the border: with right = 200 it spans 194 to 206.
  int32_t h = hob_place_at(ctx, id, right - 6.0f, 0.0f, 12.0f, HOB_GRID_HEADER_HEIGHT);
  hob_node_at(ctx, h)->flags |= HOB_NODE_HIT_REGION;
  // An idle handle keeps its hit area but gets no grip. This return must stay ahead of the push,
  // or the handle would be left open as parent.
  if (!resizing && !in.hovered) return;
  hob_push_parent(ctx, h);
  // Two units wide at offset 5 of 12, so the grip covers one unit on each side of the border.
  int32_t grip = hob_place_at(ctx, 0, 5.0f, 9.0f, 2.0f, 14.0f);
  hob_node* n = hob_node_at(ctx, grip);
  int32_t tone = !resizing               ? HOB_COL_BORDER_3
                 : ctx->theme.has_accent ? HOB_COL_ACCENT
                                         : HOB_COL_TEXT;
  n->background = hob_theme_color(ctx, tone);
  for (float& r : n->radius) r = 1.0f;
  hob_close(ctx);
}

void HeaderClick(hob_grid* g, int32_t c, const hob_interaction& in) {
  const hob_grid_column& col = g->columns[c];
  if (g->opts.right_press_picks_cell && in.right_pressed) {
    g->state->current_column = c;
    if (g->opts.cursor_column) *g->opts.cursor_column = c;
  }
  // This only updates the caller's sort record and moves no rows. A first click on a column sorts
  // it ascending, and further clicks on it flip the direction.
  if (in.clicked && col.sortable && g->opts.sort) {
    hob_grid_sort* s = g->opts.sort;
    if (s->column == c) {
      s->descending = s->descending ? 0 : 1;
    } else {
      s->column = c;
      s->descending = 0;
    }
  }
}

void HeaderCell(hob_ctx* ctx, hob_grid* g, int32_t c) {
  const hob_grid_column& col = g->columns[c];
  uint32_t id = hob_id_int(g->id ^ HOB_GRID_HEADER_CELL_SALT, c);
  hob_interaction in =
      hob_behavior_ex(ctx, id, col.sortable ? HOB_BEHAVIOR_FOCUSABLE : HOB_BEHAVIOR_KEEP_FOCUS);
  bool on = in.hovered && col.sortable;
  // A cell that is not hovered and has no storage skips the state call; one with storage keeps
  // calling it, so its hover can fade out.
  float hover =
      !on && !hob_grid_detail::HasStorage(ctx, id) ? 0.0f : hob_state_float(ctx, id, on, 0.065f);
  // Runs before the sort record is read below, so the title and mark already show the new order in
  // the frame of the click.
  HeaderClick(g, c, in);
  if (on) hob_set_cursor(ctx, HOB_CURSOR_HAND);
  float width = hob_grid_detail::DrawnWidth(g, c);
  int32_t index = hob_node_new_id(ctx, id);
  hob_node* n = hob_node_at(ctx, index);
  n->direction = HOB_DIR_ROW;
  n->gap = 4.0f;
  n->pad_left = n->pad_right = 12.0f;
  n->width = {HOB_SIZE_FIXED, width};
  n->height = {HOB_SIZE_GROW, 1.0f};
  n->text_align = static_cast<uint8_t>(col.align);
  n->background = hob_color_alpha(hob_theme_color(ctx, HOB_COL_HOVER), hover);
  n->flags |= HOB_NODE_CLIP | HOB_NODE_HIT_REGION;
  if (in.focus_visible) {
    // The painter runs after this function has returned, so its data has to live in the frame
    // arena and not on the stack.
    auto* ring = static_cast<hob_focus_ring_paint_data*>(
        hob_arena_alloc(ctx, sizeof(hob_focus_ring_paint_data)));
    ring->amount = 1.0f;
    n->render_fn = hob_focus_ring_paint;
    n->render_data = ring;
    n->flags |= HOB_NODE_RENDER_AFTER;
  }
  hob_push_parent(ctx, index);
  bool sorted = g->opts.sort && g->opts.sort->column == c;
  Title(ctx, col, sorted);
  // sorted is false when there is no sort record, which keeps the descending read from touching a
  // null pointer.
  if (col.sortable) SortMark(ctx, sorted, sorted && g->opts.sort->descending, hover);
  hob_close(ctx);
}

// Opens two nested nodes, the pinned box and the row, and leaves both open; Header closes them at
// its end.
int32_t HeaderRow(hob_ctx* ctx, hob_grid* g) {
  int32_t pin = hob_node_new(ctx);
  hob_node* n = hob_node_at(ctx, pin);
  n->width = {HOB_SIZE_FIXED, g->total};
  // Zero height keeps the header from pushing the content down; the row inside carries the real
  // height.
  n->height = {HOB_SIZE_FIXED, 0.0f};
  float s = ctx->total_scale > 0.0f ? ctx->total_scale : 1.0f;
  // Moving down by the scroll offset holds the header in place. Rounding is in device pixels: y =
  // 10.3 at scale 1.5 is 15.45, rounds to 15 and gives 10.0.
  n->translate_y = std::round(g->scroll->y * s) / s;
  n->flags |= HOB_NODE_DRAW_ON_TOP;
  hob_push_parent(ctx, pin);
  int32_t row = hob_node_new_id(ctx, g->id ^ HOB_GRID_HEADER_SALT);
  n = hob_node_at(ctx, row);
  n->direction = HOB_DIR_ROW;
  n->width = {HOB_SIZE_FIXED, g->total};
  n->height = {HOB_SIZE_FIXED, HOB_GRID_HEADER_HEIGHT};
  n->background = hob_theme_color(ctx, HOB_COL_SURFACE_3);
  float r = std::fmax(0.0f, ctx->theme.control_radius - 1.0f);
  // Scrolled sideways, the row's left end is out of view, so that corner turns square.
  n->radius[0] = g->scroll->x > 0.5f ? 0.0f : r;
  n->radius[1] = r;
  auto* line = static_cast<uint32_t*>(hob_arena_alloc(ctx, sizeof(uint32_t)));
  *line = hob_theme_color(ctx, HOB_COL_BORDER);
  n->render_fn = hob_row_divider_paint;
  n->render_data = line;
  n->flags |= HOB_NODE_RENDER_AFTER;
  hob_push_parent(ctx, row);
  return row;
}

}  // namespace

namespace hob_grid_parts {

void ResizeDrag(hob_ctx* ctx, hob_grid* g) {
  hob_grid_state* s = g->state;
  // The release mark set at the end of this function lasts one frame: Handle reads it later in the
  // same frame, and the next call clears it here.
  s->resize_released = 0;
  int32_t c = s->resize_column;
  if (c < 0) return;
  // The column count may have shrunk since the press, and widths must not be indexed past it.
  if (c >= g->column_count) {
    s->resize_column = -1;
    return;
  }
  if (ctx->mouse_down[HOB_MOUSE_LEFT]) {
    // Measured from the press, not from the last frame, so pointer travel beyond a limit is not
    // lost. Start width 100, pressed at 300 and now at 340, gives 140 if the limits allow it.
    g->widths[c] = Clamp(s->resize_start_width + ctx->mouse_x - s->resize_start_x,
                         HOB_GRID_MIN_WIDTH, HOB_GRID_MAX_WIDTH);
    return;
  }
  s->resize_column = -1;
  s->resize_released = c + 1;  // the release frame still shows the grip
}

void Header(hob_ctx* ctx, hob_grid* g) {
  HeaderRow(ctx, g);
  hob_push_id(ctx, g->name);
  if (g->check_column) AllBox(ctx, g);
  // One spacer stands in for the columns left of the window, which get no cells.
  if (g->left_width > 0.0f) {
    hob_node_new_sized(ctx, {HOB_SIZE_FIXED, g->left_width}, {HOB_SIZE_GROW, 1.0f});
  }
  for (int32_t c = g->first_column; c < g->end_column; c++) {
    if (!g->hidden[c]) HeaderCell(ctx, g, c);
  }
  // The handles straddle the cell borders, so they sit in the header row above every cell
  // (not clipped by their own cell, not covered by the next one), at the cell's width - 6.
  float x = (g->check_column ? HOB_GRID_CHECK_WIDTH : 0.0f) + g->left_width;
  for (int32_t c = g->first_column; c < g->end_column; c++) {
    if (g->hidden[c]) continue;
    // Fixed-width columns still advance x, or the handles after them would sit on the wrong
    // border. DrawnWidth is also what HeaderCell uses, so both passes agree.
    x += hob_grid_detail::DrawnWidth(g, c);
    if (!g->columns[c].fixed_width) Handle(ctx, g, c, x);
  }
  hob_pop_id(ctx);
  hob_close(ctx);  // header row
  hob_close(ctx);  // pinned box
}

void RowCheckBox(hob_ctx* ctx, hob_grid* g, int32_t r, uint32_t id) {
  CheckCell(ctx, id);
  hob_interaction in = hob_behavior_ex(ctx, id, HOB_BEHAVIOR_KEEP_FOCUS);
  if (in.hovered) hob_set_cursor(ctx, HOB_CURSOR_HAND);
  if (in.clicked) {
    g->opts.selected[r] = g->opts.selected[r] ? 0 : 1;
    g->state->selection_anchor = r;
    if (g->opts.selection_anchor) *g->opts.selection_anchor = r;
  }
  // Read after the toggle, so a click shows in the same frame.
  hob_grid_check_box(ctx, id, g->opts.selected[r] != 0, 0);
  hob_close(ctx);
}

}  // namespace hob_grid_parts

float* hob_grid_check_box(hob_ctx* ctx, uint32_t id, uint8_t checked, uint8_t mixed) {
  auto* out = static_cast<float*>(hob_arena_alloc(ctx, 2 * sizeof(float)));
  float tc = checked ? 1.0f : 0.0f, tm = mixed ? 1.0f : 0.0f;
  // Has to be asked before hob_state, which gives the id its storage.
  bool stored = hob_grid_detail::HasStorage(ctx, id);
  if (!stored && !checked && !mixed) {
    // An unchecked box that never moved keeps no state (rows scrolled through stay free).
    out[0] = out[1] = 0.0f;
  } else {
    bool fresh = !stored;
    auto* v = static_cast<float*>(hob_state(ctx, id, 2 * sizeof(float)));
    if (fresh) {
      // A box first seen checked (a row scrolled into view) shows its value, not an animation.
      v[0] = tc;
      v[1] = tm;
    }
    // For a fresh box value and target are equal, so Approach returns at once and requests no
    // redraw.
    v[0] = Approach(ctx, v[0], tc);
    v[1] = Approach(ctx, v[1], tm);
    out[0] = v[0];
    out[1] = v[1];
  }
  int32_t n = hob_node_new_sized(ctx, {HOB_SIZE_FIXED, kBoxSize}, {HOB_SIZE_FIXED, kBoxSize});
  hob_node* node = hob_node_at(ctx, n);
  node->render_fn = hob_check_box_paint;
  node->render_data = out;
  return out;
}
