// What the rest of the layer uses of the shell: the dock swap of the slot switch and the copy
// formats' words and names of the command table.
// The shell area's header for the rest of the layer; the area's other files stay its own.
#pragma once
#include "hob/core/hob.h"

typedef struct gui_conn gui_conn;

// The dock layout of the record that stops being shown is kept in it; the newly shown one's
// kept layout (the default when it has none) is loaded.
void gui_dock_swap(hob_ctx* ctx, gui_conn* hidden, gui_conn* shown);

extern const char* const gui_copy_format_words[4];
extern const char* const gui_copy_format_names[4];
