// The results area as the rest of the layer reaches it: the Inspector, the references out of a
// result and the selected column that the commands act on.
// The results area's header for the rest of the layer; the area's other files stay its own.
#pragma once
#include "gui/conn_record.h"

void gui_inspector_panel(hob_ctx* ctx);
int gui_inspector_mode(void);  // 0 Row, 1 Cell
void gui_inspector_set_mode(int mode);
const char* gui_inspector_filter(void);
void gui_inspector_reset(void);  // the layer's teardown
void gui_inline_edit_commit(hob_ctx* ctx);
// The shown result is the answer of a query the user cancelled.
bool gui_query_cancelled(const gui_conn* c);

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
