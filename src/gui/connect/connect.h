// The secrets-file dialog as the main frame draws it, the wipe of secrets the agent uses too, the
// connect state's life that the layer's start-up and teardown drive, the environment label the
// frame shows and the form fields a native file pick fills.
// The connect area's header for the rest of the layer; the area's other files stay its own.
#pragma once
#include <stddef.h>

#include "hob/core/hob.h"

void gui_secretfile_dialog(hob_ctx* ctx);
// Zeroes n bytes in a way the compiler keeps (for secrets).
void gui_wipe(void* p, size_t n);

// Life of the app-wide connect state, called by gui_init and gui_destroy: the reset leaves the
// form structured (or in URL mode), no profile selected; the wipe zeroes it with its secrets.
void gui_connect_reset(int structured_form);
void gui_connect_wipe(void);
void gui_pickers_reset(void);
int gui_secretfile_is_open(void);
// gui_conn_open_dialog's part: message, search focus, select.
void gui_open_conn_on_open(void);
// The environment label of the shown connection ("" when none).
const char* gui_connection_env_label(void);
// A native file pick of a connection form kind (1 SQLite file, 6 project folder, 7 SSH key, 8 CA,
// 9 certificate, 10 key) lands in its field, its failure in the form's status line. Both return 0
// for a kind that is not the form's.
int gui_connect_pick_fill(int kind, const char* path);
int gui_connect_pick_failed(int kind, const char* error);
