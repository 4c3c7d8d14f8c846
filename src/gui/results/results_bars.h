// Records of the filters, the find in loaded results, the results sync and the explain view
// (internal; included by results_store.h). Zeroed with the record that holds them.
#pragma once
#include <stdint.h>
#include "gui/gui_filters.h"

struct gui_conn;

// One filter row of a table tab: column, operator index and value.
typedef struct gui_filter_row_record {
  char column[GUI_FILTER_COLUMN_BYTES];
  char value[GUI_FILTER_VALUE_BYTES];
  int32_t op;
} gui_filter_row_record;

// The filter state of one table tab (next to its WHERE draft and applied WHERE).
typedef struct gui_filter_tab {
  char synced[GUI_FILTER_WHERE_BYTES];  // last text built from rows or parsed into rows
  gui_filter_row_record rows[GUI_FILTER_ROWS];
  int32_t row_count;
  uint8_t or_join, not_representable, rows_changed, apply_after_build, reload;
  char error[320];
} gui_filter_tab;

// Per connection: the Describe sentence and the focus requests of the filter fields.
typedef struct gui_filter_conn {
  char describe[GUI_FILTER_DESCRIBE_BYTES];
  uint8_t describing, where_focus, where_editing;
  int32_t value_focus;  // 1 + row index, 0 none
} gui_filter_conn;

// Find in loaded results, per Results view block.
typedef struct gui_find_state {
  char text[GUI_FIND_TEXT_BYTES];
  uint8_t open, on, exact_only, to_grid;
  uint8_t* matrix;  // rows x cols bytes, row-major over visible rows
  int64_t matrix_size;
  int32_t matrix_rows, matrix_cols;
  int32_t matches, close_matches;
  int32_t* saved;  // the row order before the filter
  int32_t saved_count, saved_cap;
  uint64_t focus_frame, grid_focus_frame;
  // A pass over a large result runs in slices, one a frame (results_find.cpp): it runs while
  // pass_rows > 0, over pass_rows x pass_cols cells, from row pass_next on, with pass_found
  // matches so far; the steps asked for meanwhile (1, -1, 0) are taken in order when it ends.
  int32_t pass_rows, pass_cols, pass_next, pass_found;
  uint8_t pass_wanted, step_count;
  int8_t steps[16];
} gui_find_state;

// Results sync: both Results panels follow one leading side.
typedef struct gui_sync_view {
  float applied_scroll, seen_scroll;
  int32_t applied_key, seen_key;
} gui_sync_view;
typedef struct gui_sync_state {
  uint8_t synced, was_synced;
  char message[192];
  float scroll;
  int32_t row, anchor;
  gui_sync_view view[2];
  int32_t leading;
  int32_t followed_tab, followed_page;  // the last follow request: tab + 1 (0 none), page
  int32_t pending_edits_override;       // test setter: tab + 1 said to hold edits, 0 off
} gui_sync_state;

typedef struct gui_plan_node_record {
  int32_t parent;
  char label[GUI_PLAN_LABEL_BYTES];
  char detail[GUI_PLAN_DETAIL_BYTES];
  char analysis[GUI_PLAN_DETAIL_BYTES];
} gui_plan_node_record;

typedef struct gui_plan_state {
  int32_t plan_id;
  int32_t node_count;  // -1 no plan, 0 not parsed into steps
  int32_t selected;
  int32_t mode;          // 0 Plan, 1 Raw plan, 2 Columns
  int32_t analysis_tab;  // 0 Summary, 1 Selected step
  char status[GUI_PLAN_STATUS_BYTES];
  char answer[GUI_PLAN_ANSWER_BYTES];
  char error[2048];
  gui_plan_node_record nodes[GUI_PLAN_NODES];
  uint8_t scroll_to_selected;
} gui_plan_state;

// Internal operations of these screens.
void gui_filter_apply(struct gui_conn* c, int tab);
int gui_value_filter_find(const struct gui_conn* c, int column);
void gui_filter_rows_editor(hob_ctx* ctx, struct gui_conn* c, int tab);
void gui_filter_clear(struct gui_conn* c, int tab);            // draft, rows and message emptied
int gui_filter_row_counts(const struct gui_conn* c, int tab);  // rows that carry a condition
void gui_find_bar(hob_ctx* ctx, struct gui_conn* c);
void gui_find_free(struct gui_find_state* f);
void gui_find_data_reset(struct gui_conn* c);  // empties the query and closes the bar
void gui_find_open(hob_ctx* ctx, struct gui_conn* c);
void gui_find_grid_keys(hob_ctx* ctx, struct gui_conn* c);
void gui_sync_bar(hob_ctx* ctx, struct gui_conn* c);
// The exchange of scroll and selection around the drawn view's grid while synced.
void gui_sync_before_grid(struct gui_conn* c, int* applied);
void gui_sync_after_grid(hob_ctx* ctx, struct gui_conn* c, int applied);
void gui_sync_toggle(struct gui_conn* c);
bool gui_sync_available(const struct gui_conn* c);
void gui_plan_state_clear(struct gui_plan_state* p);
