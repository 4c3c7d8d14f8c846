// Completions that answer the catalog or the browsing screens rather than filling a result view.
// UI thread only; the caller has addressed the tab (gui_conn_use) and run the common steps.
#pragma once

#include <string_view>

#include "app/loop/driver.h"
#include "app/loop/explorer_calls.h"

namespace vantel::app {

inline constexpr std::string_view kResyncFailed = "Resync failed; cached views are kept. ";
inline constexpr std::string_view kResynced =
    "Resynced the table list. Open views show cached data, marked, until the background read "
    "replaces it.";

}  // namespace vantel::app
