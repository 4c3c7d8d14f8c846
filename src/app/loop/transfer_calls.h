// What the loop calls in the transfer area: the file exports, the CSV import and restore on the
// worker and their completions, and the backup and file-dialog actions. Declared here so that the
// loop names no area's header; defined in the area (the file named above each group).
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/loop/driver.h"
#include "base/context.h"
#include "base/error.h"

namespace vantel::app {

// transfer/file_exports.cpp
// Codes 22 to 25.
[[nodiscard]] bool fileExportCode(int code);

// Fills `r.file` from the export dialog and the tab's current view; false when the export was
// refused or the parameter dialog opened instead (the busy state has ended).
[[nodiscard]] bool exportFields(driver& d, conn& c, request& r);

// Runs the export of `r` on the request worker into the completion's file fields.
void runFileExport(const Context& ctx, db::Workspace& w, const request& r, completion& out);

// Closes the export dialog of the completion's tab with its outcome, for any run.
void applyExportCompletion(conn& c, const completion& done);

// transfer/import_restore.cpp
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

// transfer/transfer_actions.cpp
// Codes handled here.
[[nodiscard]] bool transferUICode(int code);

// Runs `code` for tab c, the tab the screens show.
void runTransferAction(driver& d, int code, conn& c);

}  // namespace vantel::app
