// Actions that need no connection (99, 100, 101, 107): opening a table from the ER diagram, the
// create-table preview and its review, and copying diagnostics. UI thread, in the frame that
// takes the code; no request worker, never refused or marked busy.
#pragma once

#include "app/loop/explorer_calls.h"

namespace vantel::app {

struct conn;
struct driver;

}  // namespace vantel::app
