// The structure draft of one connection (internal): the table's columns and indexes as the
// driver loaded them, the user's edited copy, the generated SQL and the outcome of the last apply.
#pragma once
#include <stdint.h>

#define GUI_STRUCTURE_COLUMNS 400
#define GUI_STRUCTURE_INDEXES 64

typedef struct gui_structure_column_row {
  int32_t source;  // loaded row it started from, -1 new
  uint8_t drop, not_null, primary_key;
  char name[128], type[128], def[256];
  char note[48];  // a row with a note is locked
} gui_structure_column_row;

typedef struct gui_structure_index_row {
  int32_t source;  // -1 new
  uint8_t drop, unique;
  char name[128], columns[512];
  char note[48];  // backs a key or constraint: cannot be dropped here
} gui_structure_index_row;

typedef struct gui_structure_draft {
  int32_t tab;  // table tab 1-8 holding the draft, 0 none
  int32_t loaded_columns, loaded_indexes, columns, indexes;
  gui_structure_column_row loaded_col[GUI_STRUCTURE_COLUMNS], col[GUI_STRUCTURE_COLUMNS];
  gui_structure_index_row loaded_idx[GUI_STRUCTURE_INDEXES], idx[GUI_STRUCTURE_INDEXES];
  char note[512], error[1024], title[512];
  char sql[65536];
  uint8_t loading, changed, sql_error, review;
  char done_message[512];
  int32_t done_tab;      // tab of the done message and of a load error without a draft
  uint8_t done_refresh;  // the done tab is asked to reload
} gui_structure_draft;

struct gui_conn;
int gui_structure_changes(const struct gui_conn* c);  // the change count of c's draft
int gui_structure_row_changed(const struct gui_conn* c, int row);
void gui_structure_request(int tab);  // command 112: open the editor on that tab when it can
int gui_structure_pending_request(void);
// The create-table dialog's side of the structure setters.
void gui_create_table_fail(const char* message);  // into its alert while it is open
void gui_create_table_finish(void);               // closes it and clears the form
void gui_create_table_start(struct gui_conn* c);  // command 90
