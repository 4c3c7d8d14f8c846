// The per-tab step of every turn: streamed events of the running request into the grid and the
// tab's copy, agent updates, the end of a worker hold, grants to waiting holds and the progress
// of a running import, export or restore. UI thread only.
#pragma once

#include <chrono>

#include "app/driver.h"

namespace vantel::app {

// Time each tab may spend on its queued events and agent updates per turn; the deadline is
// checked before each message, so one message may end past it.
inline constexpr auto kStepBudget = std::chrono::milliseconds(4);

// The step for tab `c`; the caller has addressed the tab in the screens (gui_conn_use).
void gridSlotStep(driver& d, conn& c);
// Plugs the step into the frame loop's per-slot hook.
void installGridBridge(driver& d);

}  // namespace vantel::app
