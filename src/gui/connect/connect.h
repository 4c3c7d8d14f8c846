// The secrets-file dialog as the main frame draws it.
// The connect area's header for the rest of the layer; the area's other files stay its own.
#pragma once
#include "hob/core/hob.h"

void gui_secretfile_dialog(hob_ctx* ctx);
