// Pending grid edits of the gui_ interface: the driver's getters for a plan of the changes, the
// write review of that plan and the commit notice, and the edit operations of the grid, the
// Inspector and the edits bar. Every call works on TARGET.
#pragma once
#include <stdint.h>
#include "hob/core/hob.h"

#define GUI_EDIT_CELLS 256
#define GUI_EDIT_NEW_ROWS 100
#define GUI_EDIT_MARKS 1000
#define GUI_EDIT_TEXT 65536  // the editors' text buffers; values up to 65,535 bytes

// Driver-facing: what is pending, for the plan of action review_edits (40).
int gui_edit_count(void);
int gui_edit_row(int i);  // data row of the load, or -1 - k for the k-th new row
int gui_edit_column(int i);
int gui_edit_null(int i);
const char* gui_edit_value(int i);  // escaped display text, "" for NULL
int gui_edit_new_rows(void);
int gui_edit_delete_count(void);
int gui_edit_deleted(int n);  // ascending data rows, -1 past the end
int gui_edit_dataset(void);
int gui_edit_tab(void);
void gui_edit_review(const char* sql, const char* summary, const char* detail, const char* error);
void gui_edits_committed(void);

// The edit operations.
int gui_pending_edits(void);                           // cells + new rows + deletions
const char* gui_cell_edit_begin(int row, int column);  // null when the cell may be edited
int gui_cell_edit_check(hob_ctx* ctx, int row, int column);
void gui_edit_set(int row, int column, int null, const char* text);
int gui_edit_find(int row, int column);
void gui_edit_remove(int i);
void gui_edit_first_change(void);
void gui_edit_undo_last(void);
void gui_edits_reset(void);
int gui_edit_row_count(int* cells);
void gui_edit_summary(char out[192]);
int gui_edits_allowed_here(void);
int gui_cell_value_edit_begin(hob_ctx* ctx, int row, int column);  // the inline editor
int gui_edit_marked(int data_row);  // 1 when the loaded row is marked for deletion

// Grid commands 51 and 52 and the refusal they share.
void gui_rows_add(hob_ctx* ctx);
void gui_rows_delete(hob_ctx* ctx);
const char* gui_edit_refusal(void);
int gui_status_message(hob_ctx* ctx, const char* text);  // false when a text was shown
const char* gui_edit_status(void);  // the status line while its dataset is current, else ""

// The cell edit box: decoded text in, encoded pending value out.
void gui_cell_edit_open(hob_ctx* ctx, int row, int column);
void gui_cell_edit_commit(int commit);
int gui_cell_edit_is_open(void);
char* gui_cell_edit_text(void);  // the box's text buffer, GUI_EDIT_TEXT bytes
int gui_cell_edit_literal(void);
