// The open grid record and the steps shared by the grid's files (no compatibility promise).
#pragma once

#include <stdint.h>

#include "hob/core/hob_int_id.h"
#include "hob/core/hob_internal.h"
#include "hob/views/hob_grid.h"

// One grid between hob_grid_begin and hob_grid_end (frame arena, zeroed).
typedef struct hob_grid {
  uint32_t id, scroll_id;
  const char* name;
  const hob_grid_column* columns;
  int32_t column_count, row_count;
  hob_grid_opts opts;
  hob_grid_state* state;
  float* widths;  // the state's widths
  hob_scroll_state* scroll;
  float row_height;
  float total;  // content width
  float extra;  // added to the last visible column
  int32_t first_row, end_row;
  uint8_t* hidden;  // one flag per column (frame arena)
  int32_t first_column, end_column;
  float left_width;  // columns left of the window
  int32_t last_visible;
  uint8_t check_column;
  int32_t row;  // row being built, -1 before the first
  int32_t next_cell;
  uint8_t row_open;
  uint8_t focused;
  uint8_t cursor_moved;
  uint8_t range_mode;      // anchor_row and anchor_column given
  uint32_t* row_divider;   // frame-arena colour shared by every row's divider
  uint32_t range_fill;     // resolved fill of cells in the selected range
  uint32_t selected_fill;  // fill of a selected row
  hob_prev_rect rect;      // the grid's rectangle of the previous frame
} hob_grid;

namespace hob_grid_detail {

// The open grid of this frame, or null.
hob_grid* Open(hob_ctx* ctx);
void SetOpen(hob_ctx* ctx, hob_grid* grid);

// Whether the id has stored per-id data (a node's id alone records only its rectangle).
inline bool HasStorage(hob_ctx* ctx, uint32_t id) {
  hob_state_entry* e = hob_state_find(ctx, id);
  return e && e->storage;
}

inline uint32_t RowId(const hob_grid* g, int32_t r) {
  return hob_id_int(g->id ^ HOB_GRID_ROW_SALT, r);
}
inline float DrawnWidth(const hob_grid* g, int32_t c) {
  return g->widths[c] + (c == g->last_visible ? g->extra : 0.0f);
}
// Visible column under x measured from the first column's left edge; -1 left of it, the last
// visible column beyond the end when clamp_end, else -1.
int32_t ColumnAt(const hob_grid* g, float x, bool clamp_end);

// Part of hob_grid_begin before any node: scroll restore and current column (before fitting).
void CursorBeforeFit(hob_ctx* ctx, hob_grid* g);
// After fitting: range drag, clamp and cursor follow, keyboard, write-back.
void CursorAfterFit(hob_ctx* ctx, hob_grid* g);
// Scrolls the vertical target so that the cursor row is in view.
void FollowRow(hob_grid* g, int32_t row);
// Row clicks and right presses (hob_grid_row); returns the row's result.
int32_t RowInput(hob_ctx* ctx, hob_grid* g, int32_t r, const hob_interaction& in);
// The cursor marker node (after the header).
void Marker(hob_ctx* ctx, hob_grid* g);

}  // namespace hob_grid_detail
