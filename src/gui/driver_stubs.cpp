// Interim bodies of the driver's entry points (gui_driver.h): each keeps what it is told so the
// driver can run whole frames; the screens that draw it replace them one by one.
#include "gui/conn_record.h"
#include "gui/gui_driver.h"

void gui_agent_finish(const char* message) {
  gui_conn* c = g_gui.target;
  if (!c) return;
  c->agent_running = 0;
  gui_copy_text(c->message, sizeof(c->message), message);
}
