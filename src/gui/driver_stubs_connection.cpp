// Interim connection-dialog entry points for the driver, until the connection form lands (it
// defines both; delete this file then).
#include "gui/conn_record.h"
#include "gui/gui_driver.h"

namespace {

char g_label[180];
char g_status[384];

}  // namespace

void gui_connection_label(const char* text) { gui_copy_text(g_label, sizeof(g_label), text); }

void gui_connection_status(const char* text) {
  gui_copy_text(g_status, sizeof(g_status), text);
  gui_conn_open_dialog();
}
