// The backup, restore, export and import dialogs as the main frame draws them.
// The transfer area's header for the rest of the layer; the area's other files stay its own.
#pragma once
#include "hob/core/hob.h"

void gui_backup_dialog(hob_ctx* ctx);
void gui_restore_dialog(hob_ctx* ctx);
void gui_export_dialog(hob_ctx* ctx);
void gui_import_dialog(hob_ctx* ctx);
