// The Inspector as the main frame, the grid keys and the layer's teardown reach it.
// The results area's header for the rest of the layer; the area's other files stay its own.
#pragma once
#include "hob/core/hob.h"

void gui_inspector_panel(hob_ctx* ctx);
int gui_inspector_mode(void);  // 0 Row, 1 Cell
void gui_inspector_set_mode(int mode);
const char* gui_inspector_filter(void);
void gui_inspector_reset(void);  // the layer's teardown
void gui_inline_edit_commit(hob_ctx* ctx);
