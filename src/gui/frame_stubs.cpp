// Panels and dialogs of other screens that the main frame draws in their slots. Each keeps an
// empty body until its screen lands and replaces it.
#include "gui/frame_internal.h"

int gui_results_cancelled(void) { return 0; }
const char* gui_editor_mode_text(void) { return ""; }
