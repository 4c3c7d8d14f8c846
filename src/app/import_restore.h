// The CSV import (code 64) and the database restore (112) of a tab: the job taken from the
// reviewed dialog at dispatch, its run on the request worker, and its completion. Both run to
// their end; their completions apply for any run, and a restore whose tab was closed meanwhile
// still writes its audit record.
#pragma once

#include "app/completion.h"
#include "app/driver.h"
#include "app/request.h"
#include "base/context.h"

namespace vantel::app {

// Codes 64 and 112.
[[nodiscard]] bool importRestoreCode(int code);

// Takes the tab's reviewed import or restore into `r`, with new progress counters; false when
// there is nothing reviewed (the busy state has ended and the dialog tells why).
[[nodiscard]] bool importRestoreFields(driver& d, conn& c, request& r);

// Runs the job of `r` on the request worker into the completion.
void runImportRestore(const Context& ctx, db::Workspace& w, const request& r, completion& out);

// The completion on its tab, for any run.
void applyImportRestore(driver& d, conn& c, const completion& done);

// A restore whose tab was closed: only its audit record is written.
void finishClosedRestore(driver& d, const completion& done);

// The frame loop's progress lines of a running import and restore.
void installTransferProgress(driver& d);

}  // namespace vantel::app
