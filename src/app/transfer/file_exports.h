// The file exports of a tab (codes 22 loaded rows, 23 a query run again, 24 one cell's value,
// 25 a whole table): the job read from the export dialog at dispatch, its run on the tab's
// request worker, and the dialog's outcome. An export runs to its end: a view posted
// meanwhile waits behind it, and its outcome reaches the dialog whatever ran after it.
#pragma once

#include <string>

#include "app/loop/completion.h"
#include "app/loop/driver.h"
#include "app/loop/request.h"
#include "base/context.h"
#include "base/error.h"

namespace vantel::app {

// Codes 22 to 25.
[[nodiscard]] bool fileExportCode(int code);

// Fills `r.file` from the export dialog and the tab's current view; false when the export was
// refused or the parameter dialog opened instead (the busy state has ended).
[[nodiscard]] bool exportFields(driver& d, conn& c, request& r);

// Runs the export of `r` on the request worker into the completion's file fields.
void runFileExport(const Context& ctx, db::Workspace& w, const request& r, completion& out);

// The dialog's text for an export's outcome: the message, the error's text, or the texts of
// a cancellation and of a passed time limit.
[[nodiscard]] std::string exportOutcome(int action, const completion& done);

// Closes the export dialog of the completion's tab with its outcome, for any run.
void applyExportCompletion(conn& c, const completion& done);

}  // namespace vantel::app
