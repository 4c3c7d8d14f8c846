// The Agent panel as the main frame draws it.
// The agent area's header for the rest of the layer; the area's other files stay its own.
#pragma once
#include "hob/core/hob.h"

void gui_agent_panel(hob_ctx* ctx);
