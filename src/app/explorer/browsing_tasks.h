// The worker's browsing tasks: counting a table's rows under its filter (60), listing the
// server's databases (92), reading the ER diagram (98) and looking up the row a key cell refers
// to (36). The fields come from the UI thread; the task runs on the tab's worker thread.
#pragma once

#include "app/loop/completion.h"
#include "app/loop/explorer_calls.h"
#include "app/loop/request.h"
#include "base/context.h"
#include "dbclient/core/workspace.h"

namespace vantel::app {

struct conn;

}  // namespace vantel::app
