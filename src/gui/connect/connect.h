// The secrets-file dialog as the main frame draws it, and the wipe of secrets the agent uses too.
// The connect area's header for the rest of the layer; the area's other files stay its own.
#pragma once
#include <stddef.h>

#include "hob/core/hob.h"

void gui_secretfile_dialog(hob_ctx* ctx);
// Zeroes n bytes in a way the compiler keeps (for secrets).
void gui_wipe(void* p, size_t n);
