// The program-wide snippet and query-history lists (filled by the driver; read by the palette,
// the snippets dialog and the history dialog). Texts are copied; returned texts stay valid until
// the list is reset.
#pragma once
#include "hob/core/hob.h"

#define GUI_SNIPPETS_MAX 200
#define GUI_SNIPPET_PARAMS 16
#define GUI_HISTORY_MAX 500

// ---- Snippets: driver entry points -----------------------------------------------------------
void gui_snippets_reset(const char* info, const char* error);
void gui_snippet_add(const char* id, const char* name, const char* description, const char* sql,
                     int shared, const char* params);  // ignored past 200
const char* gui_snippet_selected_id(void);             // "" without a selection
void gui_snippet_select(int index);
char* gui_snippet_save_name(void);  // the save form's name (128 bytes)
// Empties the save name; a dialog opened to save closes at its next frame with the info toast.
void gui_snippet_save_clear(void);
// Opens the SQL in a new draft without a path and closes the dialog; with every draft slot in
// use the dialog's error says so instead.
void gui_snippet_open_draft(const char* sql);

// ---- Snippets: what the screens read -----------------------------------------------------------
int gui_snippet_count(void);
int gui_snippet_selected(void);  // -1 none
const char* gui_snippet_name(int index);
const char* gui_snippet_description(int index);
const char* gui_snippet_sql(int index);
int gui_snippet_shared(int index);
int gui_snippet_has_params(int index);
int gui_snippet_param_count(int index);
const char* gui_snippet_param(int index, int k);
// The opening step of "SQL Snippets..." (to_save 0) and "Save draft as snippet..." (1); the
// caller remembers the focus, sets the modal flag and stores the listing action.
void gui_snippets_open(int to_save);
void gui_snippets_dialog(hob_ctx* ctx);

// ---- Query history: driver entry points ---------------------------------------------------------
void gui_history_reset(int total, int matches, const char* status);
void gui_history_item(const char* label, const char* sql);  // ignored past 500
char* gui_history_query(void);                              // the search text (256 bytes)
const char* gui_history_selected_sql(void);                 // "" without a selection
char* gui_history_snippet_name(void);                       // 128 bytes
void gui_history_snippet_done(const char* name, const char* error);

// ---- Query history: what the dialog reads
// ---------------------------------------------------------
int gui_history_count(void);
const char* gui_history_label(int index);
const char* gui_history_sql(int index);
int gui_history_total(void);
int gui_history_matches(void);
const char* gui_history_status(void);
int gui_history_selected(void);  // -1 none
void gui_history_select(int index);
// Takes the result of the last save as snippet: true once after a save without error.
bool gui_history_take_saved(char* name, int cap);
const char* gui_history_snippet_error(void);
// Forgets both lists and the dialogs' texts (a fresh start of the layer).
void gui_snippet_lists_reset(void);
