// Completions that answer the catalog or the browsing screens rather than filling a result view.
// UI thread only; the caller has addressed the tab (gui_conn_use) and run the common steps.
#pragma once

#include <string_view>

#include "app/loop/driver.h"

namespace vantel::app {

inline constexpr std::string_view kResyncFailed = "Resync failed; cached views are kept. ";
inline constexpr std::string_view kResynced =
    "Resynced the table list. Open views show cached data, marked, until the background read "
    "replaces it.";

// True for the actions applied here.
[[nodiscard]] bool browsingAction(int action);
// Applies `done` of such an action; `current` tells whether it is of the tab's current run.
void applyBrowsingCompletion(driver& d, conn& c, completion& done, bool current);

}  // namespace vantel::app
