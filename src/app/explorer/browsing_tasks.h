// The worker's browsing tasks: counting a table's rows under its filter (60), listing the
// server's databases (92), reading the ER diagram (98) and looking up the row a key cell refers
// to (36). The fields come from the UI thread; the task runs on the tab's worker thread.
#pragma once

#include "app/loop/completion.h"
#include "app/loop/request.h"
#include "base/context.h"
#include "dbclient/core/workspace.h"

namespace vantel::app {

struct conn;

// True for the codes run here.
[[nodiscard]] bool browsingTaskCode(int code);
// UI thread: a count takes the table and filter of its tab's Data view; a lookup the selected
// cell with the columns, references and selected row of the view it was selected in.
void browsingFields(const conn& c, request& r);
// Worker thread: runs the task and fills its part of `out`.
void runBrowsingTask(db::Workspace& w, const Context& ctx, const request& r, completion& out);

}  // namespace vantel::app
