// The per-tab step of every turn: streamed events of the running request into the grid and the
// tab's copy, agent updates, the end of a worker hold, grants to waiting holds and the progress
// of a running import, export or restore. UI thread only.
#pragma once

#include <chrono>

#include "app/loop/driver.h"
#include "app/loop/results_calls.h"

namespace vantel::app {

// Time each tab may spend on its queued events and agent updates per turn; the deadline is
// checked before each message, so one message may end past it.
inline constexpr auto kStepBudget = std::chrono::milliseconds(4);

// The step for tab `c`; the caller has addressed the tab in the screens (gui_conn_use).
void gridSlotStep(driver& d, conn& c);
// A streamed run's completion takes its rows from the tab's copy: the events still queued for
// the run go first, as the step would have taken them, then the copy's rows move into the
// completion's result (a copy of them when the result is for another view of the tab). A copy
// short of the rows the run streamed leaves the result an error.
void takeStreamedRows(driver& d, conn& c, completion& done);

}  // namespace vantel::app
