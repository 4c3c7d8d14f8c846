// The program-wide snippet list (filled by the driver; read by the palette and the dialog).
// Texts are copied; returned texts stay valid until the list is reset.
#pragma once

#define GUI_SNIPPETS_MAX 200
void gui_snippets_reset(const char* info, const char* error);
void gui_snippet_add(const char* id, const char* name, const char* description, const char* sql,
                     int shared, const char* params);  // ignored past 200
const char* gui_snippet_selected_id(void);             // "" without a selection
void gui_snippet_select(int index);
int gui_snippet_count(void);
int gui_snippet_selected(void);  // -1 none
const char* gui_snippet_name(int index);
int gui_snippet_shared(int index);
int gui_snippet_has_params(int index);
