// The job dialogs' per-connection state: restore, CSV import and export (internal).
#pragma once
#include <stdint.h>

typedef struct gui_restore_state {
  uint8_t running, finished, failed, partial;
  char path[4096], error[1024], status[512], outcome[2048];
  int64_t done, total;
  double seconds;
} gui_restore_state;

typedef struct gui_import_cell_text {
  char* text;  // heap copy, null until set
  uint8_t is_null;
} gui_import_cell_text;

typedef struct gui_import_options {
  int32_t table, delimiter, null_mode, header;
  char path[4096], null_text[64];
} gui_import_options;

typedef struct gui_import_state {
  uint8_t initialised, present, running, finished, failed;
  gui_import_options edit, read;
  int32_t batch, keep;
  int32_t fields, rows, targets;
  int64_t total_bytes;
  char** names;                 // fields, heap copies
  int32_t* map;                 // fields: target + 1, 0 skip
  gui_import_cell_text* cells;  // rows x fields
  const char** target_names;    // targets + 1 heap copies, entry 0 the skip entry
  char note[512], error[1024], outcome[2048];
  int64_t inserted, committed, bytes;
  double seconds;
  uint8_t null_text_focused;
  uint32_t null_text_id;  // the NULL text field's element, 0 until drawn
} gui_import_state;

typedef struct gui_export_state {
  uint8_t failed, saved, finished, scrolled;
  int32_t kind, format;
  char path[4096];
  char* query;  // heap copy of the active draft's SQL
  char outcome[2048];
  int32_t table, tab, order_column, descending;
  char filter[2048], quoted[1100];
  int64_t rows, bytes;
  double seconds;
} gui_export_state;

typedef struct gui_job_block {
  gui_restore_state restore;
  gui_import_state import;
  gui_export_state export_;
} gui_job_block;

struct gui_conn;
// Frees the heap parts of the record's job state (the connection record is being cleared).
void gui_jobs_clear(struct gui_conn* c);
// The write review's approval started the import or the restore it showed.
void gui_import_started(struct gui_conn* c);
void gui_restore_started(struct gui_conn* c);
// Opening from the command table.
struct hob_ctx;
void gui_backup_open(struct hob_ctx* ctx, struct gui_conn* c);
void gui_restore_open(struct hob_ctx* ctx, struct gui_conn* c);
void gui_import_open(struct hob_ctx* ctx, struct gui_conn* c);
void gui_export_open(struct hob_ctx* ctx, struct gui_conn* c, int kind);
// A catalog table's list key, for the dialogs' headings and selects.
const char* gui_job_table_key(const struct gui_conn* c, int index, char* buf, int cap);
