// The scratchpad's popup and dialogs as the main frame draws and closes them.
// The editor area's header for the rest of the layer; the area's other files stay its own.
#pragma once
#include "hob/core/hob.h"

void gui_completion_close(hob_ctx* ctx);
void gui_snippets_dialog(hob_ctx* ctx);
void gui_history_dialog(hob_ctx* ctx);
void gui_sql_file_dialog(hob_ctx* ctx);
void gui_close_draft_confirm(hob_ctx* ctx);
void gui_close_table_confirm(hob_ctx* ctx);
