// The Updates badge and dialog and the feedback dialog as the main frame draws them.
// The desktop area's header for the rest of the layer; the area's other files stay its own.
#pragma once
#include "hob/core/hob.h"

void gui_update_badge(hob_ctx* ctx);
void gui_update_dialog(hob_ctx* ctx);
void gui_feedback_dialog(hob_ctx* ctx);
