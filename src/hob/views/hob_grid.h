// hob data views: the virtualised data grid with its two row painters, and the dot-matrix
// graphic (the toolkit's spinner and its pixel-art animations).
//
// The grid holds no data. Each frame the caller describes the columns, gives the row count, and
// then builds only rows [*first_row, *end_row) and, per row, one cell call per column of the
// column window. State that lives across frames (widths, cursor, anchor, current column, resize
// drag, cursor marker) is kept per grid id; two grids with the same name share it. Everything
// runs on the UI thread between hob_begin_frame and hob_end_frame; records passed in are read
// during the call only unless a comment says otherwise.
//
// Index of this file:
// [SECTION] Data grid
// [SECTION] Grid row painters
// [SECTION] Dot-matrix graphic
#pragma once

#include <stdint.h>

#include "hob/core/hob.h"

//-----------------------------------------------------------------------------------------------
// [SECTION] Data grid
//-----------------------------------------------------------------------------------------------
// Call order within one frame: hob_grid_begin; for each row r in [*first_row, *end_row) in
// ascending order hob_grid_row (r) and then one hob_grid_cell or hob_grid_text_cell per column of
// the window in ascending order; hob_grid_end. Only one grid is open at a time (a second begin
// before the end is a caller error, asserted in test builds); row and cell calls without an open
// grid do nothing.

#define HOB_GRID_HEADER_HEIGHT 32.0f
#define HOB_GRID_CHECK_WIDTH 44.0f
#define HOB_GRID_DEFAULT_WIDTH 150.0f
#define HOB_GRID_MIN_WIDTH 60.0f
#define HOB_GRID_MAX_WIDTH 900.0f
#define HOB_GRID_DEFAULT_ROW 40.0f
#define HOB_GRID_MIN_HEIGHT 120.0f
#define HOB_GRID_COLUMN_MARGIN 200.0f

// Salts of the ids derived from the grid id (hob_id_int for indexed parts).
#define HOB_GRID_SCROLL_SALT 0x5C011u     // scroll area: grid id XOR this
#define HOB_GRID_HEADER_SALT 0x4EADu      // header row
#define HOB_GRID_ALL_BOX_SALT 0xA11u      // header check box
#define HOB_GRID_ROW_SALT 0x20Bu          // row r: hob_id_int(grid id XOR this, r)
#define HOB_GRID_ROW_BOX_SALT 0xC4Eu      // row check box: row id XOR this
#define HOB_GRID_HEADER_CELL_SALT 0x4E1u  // header cell c: hob_id_int(grid id XOR this, c)
#define HOB_GRID_HANDLE_SALT 0x7E5u       // resize handle c: hob_id_int(grid id XOR this, c)

typedef struct hob_grid_column {
  const char* title;      // null shows an empty title
  float width;            // initial width; <= 0 gives 150
  uint32_t align;         // HOB_TEXT_ALIGN_* of the cell contents; 2 also means tabular figures
  uint8_t sortable;       // header clickable, sort mark, Tab order
  uint8_t fixed_width;    // no resize handle
  int32_t hide_priority;  // > 0: may be hidden when the columns do not fit (highest first)
} hob_grid_column;

typedef struct hob_grid_sort {
  int32_t column;      // a value naming no column means unsorted
  uint8_t descending;  // 1 descending
} hob_grid_sort;

typedef struct hob_grid_scroll {
  float x, y;
} hob_grid_scroll;

// Zeroed by callers, then filled; every pointer may be null, which switches its feature off.
typedef struct hob_grid_opts {
  hob_size width;     // mode 0: grow 1
  hob_size height;    // mode 0: grow 1
  float row_height;   // <= 0: 40
  uint8_t* selected;  // one flag per row (caller's); row selection and the check-box column
  hob_grid_sort* sort;
  uint8_t striped;
  int32_t* cursor_row;      // in: caller's cursor; out: the grid's
  int32_t* cursor_column;   // in: current column (scrolled into view on change); out: clicked
  hob_grid_scroll* scroll;  // in: offsets to restore; out (at hob_grid_end): target offsets
  uint8_t restore_scroll;   // this frame: current and target offsets become *scroll
  uint8_t scroll_to_y;      // this frame: the vertical target becomes scroll->y
  int32_t* anchor_row;      // cell-range mode; also leaves every key to the caller
  int32_t* anchor_column;
  uint8_t follow_cursor;  // keep the cursor row and current column in view every frame
  uint8_t hide_check_boxes;
  int32_t* selection_anchor;  // in/out: anchor of Shift range selection
  float* widths;              // in: values > 0 override; out (end of begin): current widths
  int32_t* autofit_column;    // out: column whose resize handle was double-clicked
  uint8_t right_press_picks_cell;
  int32_t* first_column;  // out: column window (computed only when both are given)
  int32_t* end_column;
} hob_grid_opts;

// Per-id state of a grid (hob_state at the grid id), followed in the same storage by one float
// width per column. Zeroed when created.
typedef struct hob_grid_state {
  uint8_t initialised;
  int32_t known_columns;  // leading columns whose width has been initialised
  int32_t resize_column;  // -1 none
  float resize_start_x, resize_start_width;
  int32_t cursor_row;        // -1 none
  int32_t selection_anchor;  // -1 none
  int32_t current_column;
  uint8_t dragging;  // cell-range drag
  hob_spring_state marker;
  uint8_t marker_valid;
  int32_t marker_row;
  int32_t resize_released;  // column + 1 whose resize ended this frame (grip still shown), 0 none
} hob_grid_state;

// Always returns 1. Negative counts count as 0; a null opts equals a zeroed one. Writes the row
// window to *first_row and *end_row (both required).
int32_t hob_grid_begin(hob_ctx* ctx, const char* name, const hob_grid_column* columns,
                       int32_t column_count, int32_t row_count, int32_t* first_row,
                       int32_t* end_row, const hob_grid_opts* opts);
// Finishes the open row and begins row; 1 when it was clicked this frame.
int32_t hob_grid_row(hob_ctx* ctx, int32_t row);
void hob_grid_cell(hob_ctx* ctx);                         // opens the next column's cell
void hob_grid_text_cell(hob_ctx* ctx, const char* text);  // a cell holding one text (null: "")
void hob_grid_end(hob_ctx* ctx);

// A 16 x 16 check box node with its animated fractions; returns the frame-arena pair
// {checked, mixed} handed to hob_check_box_paint.
float* hob_grid_check_box(hob_ctx* ctx, uint32_t id, uint8_t checked, uint8_t mixed);

//-----------------------------------------------------------------------------------------------
// [SECTION] Grid row painters
//-----------------------------------------------------------------------------------------------

// data: uint32_t colour or reference. One device-pixel line along the node's bottom; culled
// against the clip before anything is reserved.
void hob_row_divider_paint(hob_ctx* ctx, hob_node* node, void* data);
// data: float[2] {checked, mixed}, each 0..1.
void hob_check_box_paint(hob_ctx* ctx, hob_node* node, void* data);

//-----------------------------------------------------------------------------------------------
// [SECTION] Dot-matrix graphic
//-----------------------------------------------------------------------------------------------

typedef struct hob_dot_matrix_opts {
  uint32_t reserved;
  uint32_t kind;          // 1..14 a pattern; anything else the spinner
  uint32_t color;         // 0: theme colour 6 (spinner) or 5 (patterns)
  uint32_t second_color;  // patterns' base layer; 0: the main colour at 12 % alpha
} hob_dot_matrix_opts;

// Frame data of a pattern (frame arena), handed to hob_dot_matrix_paint.
typedef struct hob_dot_matrix_frame {
  int32_t kind;
  float phase;         // seconds
  float next_step;     // seconds until the next step; 0 when not animating
  float pitch;         // pixels per cell
  uint32_t layers[4];  // colours of layers 0..3
} hob_dot_matrix_frame;

// size <= 0 gives 20; opts may be null. Adds one node.
void hob_dot_matrix(hob_ctx* ctx, float size, const hob_dot_matrix_opts* opts);
void hob_dot_matrix_paint(hob_ctx* ctx, hob_node* node, void* data);  // hob_dot_matrix_frame
// Raises every cell of layer (cols x rows floats) whose centre lies strictly inside the circle
// to value, keeping higher values.
void hob_dot_matrix_stamp(int32_t cols, int32_t rows, float* layer, float cx, float cy,
                          float radius, float value);
// One chevron stream at column x (direction 1 rising, 0 falling) into layer.
void hob_dot_matrix_wave(int32_t cols, int32_t rows, float* layer, float t, float column,
                         int32_t rising);
