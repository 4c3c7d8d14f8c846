// Drafts, the SQL scratchpad, the statement scanner and the "Query parameters" dialog: the
// driver's getters and setters and the operations other screens of the layer use.
//
// Everything addresses the TARGET connection (gui_conn_use) and runs on the UI thread. Texts
// returned are borrowed: valid until the next frame or the next call that changes the draft.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include "hob/core/hob.h"

#define GUI_DRAFT_PATH 4096
#define GUI_DRAFT_LABEL 128
#define GUI_DRAFT_MAX_CAPACITY 33554433ull  // 32 MiB of text and its terminator
#define GUI_PARAMS_MAX 16
#define GUI_PARAM_NAME 64
#define GUI_PARAM_CONTEXT 96
#define GUI_PARAM_VALUE 4096

// One draft slot. `query` is a heap text owned by the slot (null until the first text is set);
// `capacity` counts the bytes reserved for it, terminator included.
typedef struct gui_draft_record {
  char* query;
  char path[GUI_DRAFT_PATH];  // file the draft was opened from or saved to; empty when unsaved
  int32_t cursor, anchor;     // saved caret and selection anchor (byte offsets)
  int32_t open, dirty;
  uint32_t revision;  // value of the program-wide revision counter at the last change
  uint64_t capacity;
} gui_draft_record;

// ---- Driver entry points --------------------------------------------------------------------
const char* gui_query(void);  // text of the active draft; "" when none
int gui_query_tab(void);      // result tab key of the active draft: 0, or 8 + slot
void gui_query_limit(int limit);
int gui_editor_cursor(void);
int gui_editor_anchor(void);
// Stores the dialect of the engine word ("postgres" 1, "mysql" 2, "sqlserver" 3, else 0).
int gui_sql_dialect(const char* engine);
// Marks the error at byte `at` (1-based) of `statement`, which ran from byte `start` (1-based)
// of the draft behind result tab `tab`; ignored when the draft no longer holds it there.
void gui_sql_error_at(int tab, const char* statement, int start, int at);
void gui_sql_file_result(const char* text, const char* path, const char* error, int saved);
int gui_sql_overwrite(void);
const char* gui_sql_path(void);

// ---- Drafts -----------------------------------------------------------------------------------
HOB_NODISCARD bool gui_draft_open_text(const char* text, const char* path);
HOB_NODISCARD bool gui_draft_create(int slot, const char* text, unsigned revision);
void gui_draft_request_close(int slot);
void gui_draft_close(int slot);
void gui_draft_activate(int slot);
void gui_draft_touch(void);
void gui_draft_save_selection(void);
int gui_draft_tab_keys(int* keys);         // at least 32 entries; returns how many
int gui_draft_label(int slot, char* out);  // out holds GUI_DRAFT_LABEL bytes; returns the length
int gui_draft_count(void);
uint64_t gui_draft_capacity(void);
HOB_NODISCARD bool gui_draft_reserve(gui_draft_record* draft, size_t length);  // length + 1 bytes
HOB_NODISCARD bool gui_draft_reserve_active(size_t length);
// The editor's growth callback over a gui_draft_record.
int32_t gui_draft_grow_callback(void* draft, char** text, int32_t* capacity, int32_t wanted);
void gui_editor_panel(hob_ctx* ctx);

// ---- Statement scanner --------------------------------------------------------------------------
typedef struct gui_statement_boundary {
  int32_t position;  // the separator's last byte: the ";" or the "O" of a GO line
  uint8_t content;   // the statement it ends holds more than blanks and comments
} gui_statement_boundary;

// Boundaries of one draft's text, kept between edits. Zeroed with its connection; the array is
// owned by the state (gui_scan_free releases it).
typedef struct gui_scan_state {
  int32_t serial;   // draft the list belongs to
  int32_t dialect;  // 0 other, 1 PostgreSQL, 2 MySQL, 3 SQL Server
  int32_t length;   // bytes scanned
  gui_statement_boundary* boundaries;
  int32_t count, capacity;
  int32_t content_total;
  uint8_t tail_content;    // text after the last boundary holds a statement
  uint8_t open_construct;  // the scan stopped in an unterminated construct or executable comment
} gui_scan_state;

int gui_ident_start(int c);
int gui_ident_char(int c);
int gui_ident_byte(int c);
int gui_starts_with_ci(const char* text, const char* word);

// The editor's statement callback: brings the state up to date with the text (keep_head -1: the
// text did not change; else the unchanged bytes at both ends) and, with no selection, writes the
// statement under the caret to start/end (left alone when there is none to show).
void gui_sql_statement_scan(gui_scan_state* state, const char* text, int length, int caret,
                            int anchor, int keep_head, int keep_tail, int* start, int* end);
// The same for an explicit draft serial and dialect (the callback takes them from TARGET).
void gui_scan_update(gui_scan_state* state, int serial, int dialect, const char* text, int length,
                     int keep_head, int keep_tail);
void gui_scan_statement_at(const gui_scan_state* state, const char* text, int caret, int* start,
                           int* end);
gui_statement_boundary* gui_scan_push(gui_scan_state* state, int position, uint8_t content);
int gui_scan_lower_bound(const gui_statement_boundary* b, int count, int position);
void gui_scan_free(gui_scan_state* state);
uint64_t gui_scan_bytes_scanned(void);  // bytes the scanner has read in this process

// ---- Query parameters ---------------------------------------------------------------------------
int gui_params_ask(int action, const char* names, const char* context);
int gui_params_state(const char* name);          // 0 unknown or unfilled, 1 value or empty, 2 NULL
const char* gui_params_value(const char* name);  // "" for an unknown name
int gui_params_take_confirmed(void);
void gui_params_dialog(hob_ctx* ctx);
void gui_params_set(const char* name, const char* value, int null);
int gui_params_find(const char* name);
int gui_params_parse(const char* list, char names[GUI_PARAMS_MAX][GUI_PARAM_NAME]);
int gui_params_next_unfilled(int index);
