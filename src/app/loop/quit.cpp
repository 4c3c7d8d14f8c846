// The quit check and the way out of a run.
#include "app/loop/driver.h"
#include "app/loop/wake.h"
#include "gui/gui.h"
#include "gui/gui_driver.h"

namespace vantel::app {

int unfinishedWork(const driver& d) {
  int count = 0;
  for (const auto& c : d.slots) {
    if (!c) continue;
    // A plain running query is known only to the driver: the screens' running flag leaves it out.
    if (gui_conn_tx(c->slot) || gui_conn_edits(c->slot) || gui_conn_running(c->slot) ||
        slotRunning(*c))
      ++count;
  }
  if (count == 0 && gui_backup_running()) count = 1;
  return count;
}

bool quitCheck(driver& d) {
  VANTEL_ASSERT_UI_THREAD();
  int count = unfinishedWork(d);
  if (count == 0 || gui_quit_confirmed()) return true;
  hob_app_cancel_quit(d.app);
  gui_quit_confirm(count);
  if (d.ui) hob_request_redraw(d.ui);
  return false;
}

void closeAllSlots(driver& d) {
  VANTEL_ASSERT_UI_THREAD();
  d.q.shutdown->Close();
  for (auto c : d.slots)
    if (c) closeSlot(d, c);
  d.closes->Wait();
}

void wayOut(driver& d) {
  while (!d.cleanups.empty()) {
    auto step = std::move(d.cleanups.back());
    d.cleanups.pop_back();
    step();
  }
}

}  // namespace vantel::app
