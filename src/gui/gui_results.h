// The results side of the gui_ interface: the result store the driver fills, the Results panel,
// grid keys and copy, result tabs with their view memory, and the column layout cache.
//
// - Every setter and getter works on TARGET and, inside it, on the current Results view block.
// - Texts handed in are copied at once; texts handed out are borrowed until the next call that
//   changes them.
// - A broken contract of the store (more than 100,000 rows, a cell run outside the loaded rows or
//   the text buffer, negative counts) prints the call to stderr and ends the process.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include "hob/core/hob.h"

#define GUI_MAX_ROWS 100000
#define GUI_PAGE_ROWS 200
#define GUI_TABLE_TABS 8
#define GUI_VIEW_MEMORY 64
#define GUI_LAYOUTS 64
#define GUI_SQL_NAME_BYTES 1100

// ---- Result store ------------------------------------------------------------------------------
void gui_data_reset(int columns, int rows);
void gui_column_set(int column, const char* name, const char* declared_type, const char* nullable);
void gui_column_reference(int column, int guessed, const char* target);
void gui_rows_append(int count);
// Stores cells start_row x C .. + count - 1 row-major. texts may be null (every cell empty); else
// it holds text_bytes bytes and each offset names a NUL-terminated text that ends inside it.
void gui_cells_set(int start_row, int count, const char* texts, int64_t text_bytes,
                   const int32_t* offsets, const int32_t* kinds, const int32_t* truncated,
                   const int32_t* value_sizes);
// A text block of n bytes that any thread may fill and free; gui_cells_take hands one to the
// result store, which then owns it.
char* gui_text_block_new(size_t n);
void gui_text_block_free(char* block);
// As gui_cells_set with texts in a block of gui_text_block_new of text_bytes bytes, which the
// store takes over (never copied; offsets point into it), also when the call stores nothing.
void gui_cells_take(int start_row, int count, char* block, int64_t text_bytes,
                    const int32_t* offsets, const int32_t* kinds, const int32_t* truncated,
                    const int32_t* value_sizes);
void gui_dataset_fetched(int64_t fetched, int64_t cache_note);
void gui_definition(const char* text);
void gui_metadata_note(const char* text);
void gui_result(const char* database, const char* table, const char* query, const char* error,
                int clipped, double duration_ms, int request_kind);
// After gui_result: its error is a cancel, shown as the cancelled state rather than a failure.
void gui_result_cancelled(void);
void gui_row_count(int tab, int64_t total, const char* failure);
void gui_page_state(int page, int has_next, int order_column, int descending,
                    const char* applied_filter, const char* order_note, int complete);
int gui_page(void);
const char* gui_table(void);
void gui_table_key(const char* text);
void gui_tab_loaded(int tab, int view);
void gui_tab_stale(int tab);
int gui_tab_table_index(int tab);
int gui_view_mode(void);
void gui_order_set(int position, int data_row);
void gui_view_reset(int visible_count, int filtered);
// Counts the resets and appends of the loaded rows: an order computed for one count is stale
// at another.
int64_t gui_data_generation(void);
// The line the Data view shows while its loaded rows are being ordered; "" removes it, and so
// does the next result.
void gui_order_note(const char* note);
int gui_visible_count(void);
int gui_visible_row(int position);
int gui_sort_column(void);
int gui_sort_descending(void);
int gui_database_sort_column(void);
int gui_database_sort_descending(void);
int gui_grid_streamed(int columns);  // loaded rows when a stream may continue, else -1
void gui_loading(void);
void gui_query_limit(int limit);                                       // row limit of the next run
void gui_fetch_state(int row_limit, int more_rows, const char* note);  // note cut at 512 bytes
int gui_fetch_all(void);

// ---- Result tabs and view memory ---------------------------------------------------------------
void gui_dataset_begin(int dataset_id, int reset, int mode);  // mode 0 new, 2 page, else reload
void gui_dataset_end(void);
void gui_result_tab(int tab, int view);
int gui_table_tab_open(hob_ctx* ctx, int catalog_index);  // -1 when eight are open
void gui_table_tab_close(hob_ctx* ctx, int tab, int force);
int gui_result_tab_list(int* out);  // room for 40
void gui_result_tab_move(int* list, int length, int from, int to);
void gui_view_remember(void);
void gui_view_memory_clear(void);
// Quotes schema.name for TARGET's dialect into out (GUI_SQL_NAME_BYTES); the schema is left out
// when empty, or when it is "main" on dialect 0. Returns 0 (out emptied) when it does not fit.
int gui_sql_quoted_name(const char* schema, const char* name, char* out);

// ---- Selection and copy ------------------------------------------------------------------------
int gui_selected_row(void);
int gui_selected_column(void);
// The selected loaded cell, or in a query result's Columns view a text cell of the selected
// column text; null without a selection. Valid until the next call that changes the result.
const struct gui_cell* gui_selected_cell(void);
// The driver's answer to json_view (45): the formatted text, or the error that stopped it.
void gui_json_view(const char* formatted, const char* error);
bool gui_json_cache_matches(void);  // the formatted text belongs to the selected cell's value
// The pending edit's text (escaped display text) that json_view formats instead of the loaded
// cell, or null when it formats the loaded cell.
const char* gui_json_view_pending(void);
int gui_text_match(const char* text, const char* query);  // fuzzy score >= 0
int gui_copy_range(int part);  // 0 first row, 1 last row, 2 first column, 3 last column
int gui_copy_column(int position);
const char* gui_copy_format(void);
void gui_copy_notice(const char* copy_text, const char* notice);
void gui_clipboard_text(const char* text, const char* reason);
const char* gui_copy_notice_text(void);  // the stored notice line, "" when none
// Hands a pending copy text to the clipboard and its notice to the toasts (the main frame calls
// this once a frame).
void gui_copy_deliver(hob_ctx* ctx);
void gui_grid_keys(hob_ctx* ctx, int panel_kind);  // 2 Results, 3 Inspector, 5 Results 2
void gui_copy_display_tsv(hob_ctx* ctx);           // command 13

// ---- Column layouts ----------------------------------------------------------------------------
typedef struct gui_column_layout {
  uint32_t key;  // never 0
  int32_t columns;
  float* widths;          // by column index, 24..4000
  int32_t* order;         // order[p]: the column index shown at position p
  unsigned char* hidden;  // by column index
  int32_t last_use;       // 0: a free slot
} gui_column_layout;
int gui_layout_get(int n, int* key, int* columns, float** widths, int** order,
                   unsigned char** hidden);
void gui_layout_put(int key, int columns, const float* widths, const int* order,
                    const unsigned char* hidden);
gui_column_layout* gui_layout_current(void);
gui_column_layout* gui_layout_slot(int key, int columns);
int gui_layout_nondefault(const gui_column_layout* layout);
void gui_layouts_clear(void);  // frees every slot (the layer's teardown)

// ---- Panel -------------------------------------------------------------------------------------
void gui_results_panel(hob_ctx* ctx);
// The display form of a cell text: itself when it ends within 1,025 bytes, else its first 1,024
// bytes (cut before a split character) copied into the frame arena.
const char* gui_clip_display(hob_ctx* ctx, const char* text);
void gui_format_count(int64_t value, char* out);  // out >= 32 bytes; 1234567 -> "1,234,567"

// Test hook: the wall clock (seconds since 1970) the cache age is measured with; 0 = real time.
void gui_test_wall_clock(int64_t seconds);
