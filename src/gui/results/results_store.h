// Records of the result store, the result tabs and the view memory (internal; included by
// conn_record.h after the arena). No compatibility promise.
#pragma once
#include <stdint.h>
#include "gui/gui_results.h"
#include "gui/results/results_bars.h"

struct gui_cell;
struct hob_grid_column;

typedef struct gui_column_info {
  int32_t reference_kind;  // 0 none, 1 foreign key, 2 guessed
  uint8_t complete;        // cleared by the first truncated cell of the column
  char reference_target[160];
} gui_column_info;

// The store part of one Results view block. Heap blocks (order) and the arena are owned here.
typedef struct gui_results_store {
  gui_arena arena;   // every text of the result, column arrays included
  int64_t cell_cap;  // capacity of the cells array in cells
  int32_t* order;    // GUI_MAX_ROWS entries once allocated
  const char** col_types;
  const char** col_nullable;
  const char** col_info;
  gui_column_info* infos;
  struct hob_grid_column* grid_cols;
  int32_t kept_row;
  uint8_t local_filter, visual, cols_visual, clipped, refresh, changed, follow;
  uint8_t cancelled;  // the message tells of a cancel
  char local_summary[512];
  char order_note[128];     // shown while the loaded rows are being ordered
  int64_t data_generation;  // resets and appends of the loaded rows
  char message[2048];
  char metadata_note[1024];
  char select_column[256];
  float scroll[4];  // Data x, y; Columns x, y
  int64_t fetched, cache_note;
  uint32_t grid_id;
  uint8_t header_pressed;
  uint64_t menu_stamp;  // frame a grid context menu was last drawn open
  char definition[65536];
} gui_results_store;

typedef struct gui_result_tab_extra {
  uint8_t loaded[5];
  int32_t loaded_page;
  char order_note[256];
  char table_key[256];
  int64_t counted_rows;
  char count_filter[2048];
  uint8_t counting, counted, has_next, complete, where_open;
  int32_t script_count, script_selected;
  int32_t order_key;
} gui_result_tab_extra;

typedef struct gui_view_memory_entry {
  int32_t dataset_id, results_view;
  int32_t row, column, visible, local_filter, cols_row, cols_column, view;
  int32_t* order;  // heap copy of visible entries, null when none
  gui_value_filter filters[GUI_VALUE_FILTERS];
  char local_summary[512];
  int32_t sort_col;
  uint8_t sort_desc;
  float scroll[4];
} gui_view_memory_entry;

typedef struct gui_results_conn {
  double loading_start;  // UI seconds; 0 while not loading
  int32_t fetch_limit;
  uint8_t fetch_more, notice_flag;
  char fetch_note[512];
  char* copy_text;  // heap; handed to the clipboard by gui_copy_deliver
  char copy_notice[384];
  char table_to_browse[512];
  int32_t fetch_row, fetch_column;  // selection when "fetch more" was posted
  float fetch_scroll[2];
  gui_view_memory_entry memory[GUI_VIEW_MEMORY];
} gui_results_conn;

// Internal operations shared by the results files.
[[noreturn]] void gui_contract_breach(const char* call, long long a, long long b);
bool gui_columns_view_active(const struct gui_conn* c);
bool gui_is_table_tab(int tab);
const char* gui_column_text(const struct gui_conn* c, int column, int part);
int gui_grid_visible_columns(struct gui_conn* c, const int** position_to_column);
int gui_grid_column_position(struct gui_conn* c, int column);
int gui_grid_data_row(const struct gui_conn* c, int position);
void gui_result_reset(void);
void gui_cell_store(int row, int column, const char* text, int kind, int truncated, int value_size);
void gui_results_free(struct gui_results* r);  // every heap block and the arena
void gui_results_conn_free(struct gui_conn* c);
void gui_fetch_more_remember(struct gui_conn* c);  // the longer result restores it
int64_t gui_wall_now(void);
void gui_status_line(hob_ctx* ctx, struct gui_conn* c);
void gui_loading_line(hob_ctx* ctx, struct gui_conn* c);
void gui_results_grid(hob_ctx* ctx, struct gui_conn* c, int panel_kind);
void gui_results_toolbar(hob_ctx* ctx, struct gui_conn* c);
void gui_where_bar(hob_ctx* ctx, struct gui_conn* c);
void gui_apply_where(hob_ctx* ctx, struct gui_conn* c);  // browse the tab's WHERE draft, page 0

// Small shared pieces of the Results screens.
struct hob_button_opts gui_small_button(uint32_t variant, const char* icon, const char* tooltip,
                                        bool disabled);
void gui_row_begin(hob_ctx* ctx);                                   // gap 8, centred; hob_close
void gui_muted_text(hob_ctx* ctx, const char* text, float size);    // secondary colour
void gui_warning_text(hob_ctx* ctx, const char* text, float size);  // warning colour, wrapped
