// The CSV import's preview (code 62) and run (64) and the database restore (112) of a tab: the
// job taken from the dialog at dispatch, its run on the request worker, and its completion. An
// import and a restore run to their end and their completions apply for any run (a preview's
// for the current run only); a restore whose tab was closed meanwhile still writes its audit
// record.
#pragma once

#include "app/loop/completion.h"
#include "app/loop/driver.h"
#include "app/loop/request.h"
#include "base/context.h"

namespace vantel::app {

// Codes 62, 64 and 112.
[[nodiscard]] bool importRestoreCode(int code);

// Takes the import form's request (62), or the tab's reviewed import or restore with new
// progress counters, into `r`; false when refused (the busy state has ended and the dialog
// tells why).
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
