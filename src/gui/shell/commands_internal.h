// Command helpers shared by the dispatcher, the shortcuts and the sheet (internal).
#pragma once
#include "gui/conn_record.h"

// Effects on results, exports and the agent question; false when the id is not one of them.
bool gui_command_run_results(hob_ctx* ctx, gui_conn* c, int id);
