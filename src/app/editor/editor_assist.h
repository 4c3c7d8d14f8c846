// Editor assistance of a tab: SQL completion up to its request and its answer, formatting the
// draft, opening and saving SQL files, and the audit-log export. All UI thread, except the
// completion task, which runs on the tab's request worker.
#pragma once

#include "app/loop/completion.h"
#include "app/loop/driver.h"
#include "app/loop/request.h"
#include "base/context.h"
#include "dbclient/core/workspace.h"

namespace vantel::app {

// Codes 15, 16 and 18: handled at once on the UI thread.
[[nodiscard]] bool editorUICode(int code);
void runEditorAction(driver& d, conn& c, int code);

// Code 17 before request building: false when the completion was answered with an empty
// popup and no request is made.
[[nodiscard]] bool completionGoesOn(conn& c);
// Code 17's fields: the editor's copy of the draft, the caret, the copy's offset in the draft
// and the snippets offered with the catalog.
void completionFields(const driver& d, request& r);
// Worker thread: the completion at the caret of the copy, its range in draft offsets.
void runSQLCompletion(db::Workspace& w, const Context& ctx, const request& r, completion& out);
// The popup's answer, for the current run only.
void applySQLCompletion(const completion& done, bool current);

// Code 75: the audit log copied into the downloads folder; the outcome as the workspace
// message.
void exportAuditLog(driver& d);

}  // namespace vantel::app
