// Interim frame and status-line entry points for the driver, until the main window's frame
// lands (it defines both; delete this file then).
#include "gui/conn_record.h"
#include "gui/gui_driver.h"

void gui_frame(hob_ctx* ctx, void* unused) {
  (void)ctx;
  (void)unused;
  g_gui.target = g_gui.shown;
}

void gui_workspace_message(const char* text) {
  if (gui_conn* c = g_gui.target) gui_copy_text(c->message, sizeof(c->message), text);
}
