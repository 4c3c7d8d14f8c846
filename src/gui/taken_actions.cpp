// Which requests the driver takes. A control whose request nothing takes is drawn disabled with
// its reason, so a click never leaves the window waiting on an answer that cannot come.
#include "gui/gui.h"

namespace {
uint8_t g_taken[GUI_TAKES_FEEDBACK + 1];
}

void gui_takes(int code, int on) {
  if (code > 0 && code <= GUI_TAKES_FEEDBACK) g_taken[code] = on != 0;
}

int gui_taken(int code) { return code > 0 && code <= GUI_TAKES_FEEDBACK ? g_taken[code] : 0; }
