// Command helpers shared by the dispatcher, the shortcuts and the sheet (internal).
#pragma once
#include "gui/conn_record.h"

extern const char* const gui_copy_format_words[4];
extern const char* const gui_copy_format_names[4];

// Effects on results, exports and the agent question; false when the id is not one of them.
bool gui_command_run_results(hob_ctx* ctx, gui_conn* c, int id);
// Command 8: opens or finds the tab of the selected table and loads its current view.
void gui_browse_selected_table(hob_ctx* ctx);
// Command 86: opens "Switch database" loading and asks the driver for the list.
void gui_switch_database_open(hob_ctx* ctx, gui_conn* c);
// References out of a result (reference_preview.cpp): command 47 starts a lookup, 48 opens
// its table filtered, 39 opens the table of a Keys-view row.
int gui_reference_column(const gui_conn* c, int column);
bool gui_reference_command_enabled(const gui_conn* c, int id);  // 39 and 48
void gui_reference_start(gui_conn* c);
void gui_reference_open_filtered(hob_ctx* ctx, gui_conn* c);
void gui_reference_open_key(hob_ctx* ctx, gui_conn* c);
void gui_reference_free(gui_conn* c);
void gui_reference_cell(hob_ctx* ctx, int visible_row, int column, const gui_cell* cell);
// The selected result column (column_moves.cpp): commands 57, 72 to 75 and their state rules.
int gui_column_visible_count(gui_conn* c);
int gui_column_selected_position(gui_conn* c);  // -1 when hidden or none
int gui_column_hidden_count(gui_conn* c);
void gui_column_hide(gui_conn* c);
void gui_column_move(gui_conn* c, int step);  // -1 left, +1 right
void gui_columns_show_all(gui_conn* c);
void gui_column_copy_name(gui_conn* c);
