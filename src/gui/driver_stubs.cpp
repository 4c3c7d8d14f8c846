// Interim bodies of the driver's entry points (gui_driver.h): each keeps what it is told so the
// driver can run whole frames; the screens that draw it replace them one by one.
#include "gui/conn_record.h"
#include "gui/gui_driver.h"

namespace {

struct {
  int running, failed, done;
  int64_t bytes;
  double seconds;
  char message[1024];
} g_driver_stub;

}  // namespace

int gui_backup_running(void) { return g_driver_stub.running; }

void gui_backup_state(int running, int64_t bytes, double seconds, const char* message, int failed,
                      int done) {
  g_driver_stub.running = running != 0;
  g_driver_stub.bytes = bytes;
  g_driver_stub.seconds = seconds;
  gui_copy_text(g_driver_stub.message, sizeof(g_driver_stub.message), message);
  g_driver_stub.failed = failed != 0;
  g_driver_stub.done = done != 0;
}

void gui_pick_done(int kind, const char* path, const char* error) {
  (void)kind;
  (void)path;
  gui_conn* c = g_gui.target;
  if (c && error && *error) gui_copy_text(c->message, sizeof(c->message), error);
}
