// Actions that need no connection (99, 100, 101, 107): opening a table from the ER diagram, the
// create-table preview and its review, and copying diagnostics. UI thread, in the frame that
// takes the code; no request worker, never refused or marked busy.
#pragma once

namespace vantel::app {

struct conn;
struct driver;

[[nodiscard]] bool offlineCode(int code);

// Runs `code` for the shown tab c.
void runOfflineAction(driver& d, int code, conn& c);

}  // namespace vantel::app
