// The backup, restore, export and import dialogs as the main frame draws them, the "Browse..."
// button the connection form shares and the resets of a new layer start.
// The transfer area's header for the rest of the layer; the area's other files stay its own.
#pragma once
#include "hob/core/hob.h"

void gui_backup_dialog(hob_ctx* ctx);
void gui_restore_dialog(hob_ctx* ctx);
void gui_export_dialog(hob_ctx* ctx);
void gui_import_dialog(hob_ctx* ctx);
// "Browse..." for a pick kind: absent without native dialogs, disabled while a request waits.
void gui_browse_button(hob_ctx* ctx, const char* label, int kind, const char* initial_path);
void gui_backup_reset(void);
void gui_pick_reset(void);
