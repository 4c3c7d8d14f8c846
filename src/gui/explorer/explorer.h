// The Explorer's panel and dialogs as the main frame draws them, and its two commands.
// The explorer area's header for the rest of the layer; the area's other files stay its own.
#pragma once
#include "gui/conn_record.h"

void gui_explorer_panel(hob_ctx* ctx);
void gui_switch_database_dialog(hob_ctx* ctx);
void gui_goto_table(hob_ctx* ctx);
void gui_er_dialog(hob_ctx* ctx);
void gui_er_start(gui_conn* c);  // command 89: open and loading

// Command 8: opens or finds the tab of the selected table and loads its current view.
void gui_browse_selected_table(hob_ctx* ctx);
// Command 86: opens "Switch database" loading and asks the driver for the list.
void gui_switch_database_open(hob_ctx* ctx, gui_conn* c);
