// The job dialogs' entry points for the driver: backup and restore, CSV import, native file
// picking and export. Calls act on the TARGET connection unless they say otherwise; texts handed
// in are copied and cut at their buffer sizes, null counts as empty.
#pragma once
#include <stdint.h>
#include "gui/gui.h"

// Sizes in decimal units into 32 bytes: "0.0 KB", "999.9 KB", "1.0 MB", "1.00 GB".
void gui_size_text(char* out, int64_t bytes);
// Whether the run offers the system's file dialog (off until the driver reports one).
void gui_native_dialogs(int available);
int gui_native_dialogs_available(void);

// Backup (one for the process).
const char* gui_backup_path(void);
int gui_backup_schema_only(void);
int gui_backup_table_only(void);
int gui_backup_overwrite(void);
int gui_backup_running(void);
void gui_backup_state(int running, int64_t bytes, double seconds, const char* message, int failed,
                      int done);

// Restore.
const char* gui_restore_path(void);
void gui_restore_progress(int64_t done, int64_t total, double seconds, const char* status);
void gui_restore_review(const char* sql, const char* message, const char* warning,
                        const char* phrase, const char* error);
void gui_restore_finish(const char* message, int failed, int partial);

// CSV import: the options of the last read (batch and keep are read live).
int gui_import_table(void);
const char* gui_import_path(void);
int gui_import_delimiter(void);
int gui_import_null(void);
const char* gui_import_null_text(void);
int gui_import_header(void);
int gui_import_batch(void);
int gui_import_keep(void);
int gui_import_fields(void);
int gui_import_map(int field);  // target column, -1 skipped or out of range
void gui_import_preview(int fields, int rows, int targets, int64_t total_bytes, const char* note,
                        const char* error);
void gui_import_name(int field, const char* name, int target);
void gui_import_column(int target, const char* name);
void gui_import_cell(int row, int field, const char* text, int is_null);
void gui_import_review(const char* sql, const char* message, const char* warning,
                       const char* phrase, const char* error);
void gui_import_progress(int64_t inserted, int64_t committed, int64_t bytes, double seconds);
void gui_import_finish(const char* message, int failed);

// Native file picking. Kinds: 1 database file, 2 and 3 SQL file to open and to save, 4 CSV
// import, 5 export, 6 project folder, 7 SSH key, 8 CA certificate, 9 client certificate,
// 10 client key, 11 backup output, 12 restore input.
void gui_pick_request(int kind, const char* initial_path);
int gui_pick_target(void);
const char* gui_pick_current(void);
int gui_pick_pending(void);
void gui_pick_done(int kind, const char* path, const char* error);

// Export.
const char* gui_export_format(void);  // "csv", "json", "insert", "xlsx"
const char* gui_export_path(void);
const char* gui_export_query(void);
int gui_export_tab(void);
int gui_export_table(void);
int gui_export_order_column(void);
int gui_export_descending(void);
const char* gui_export_filter(void);
void gui_export_progress(int64_t rows, int64_t bytes, double seconds);
void gui_export_finish(const char* message, int failed);
void gui_export_table_open(hob_ctx* ctx, int table, int tab);  // ctx may be null
