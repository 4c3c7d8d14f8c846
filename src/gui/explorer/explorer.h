// The Explorer's panel and dialogs as the main frame draws them.
// The explorer area's header for the rest of the layer; the area's other files stay its own.
#pragma once
#include "hob/core/hob.h"

void gui_explorer_panel(hob_ctx* ctx);
void gui_switch_database_dialog(hob_ctx* ctx);
void gui_goto_table(hob_ctx* ctx);
void gui_er_dialog(hob_ctx* ctx);
