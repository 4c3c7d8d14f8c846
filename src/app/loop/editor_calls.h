// What the loop calls in the editor area: the editor actions and SQL completion, the statement-run
// flows the snippet actions. Declared here so that the loop names no area's header; defined in the
// area (the file named above each group).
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

// editor/editor_assist.cpp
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

// editor/run_flows.cpp
// What a statement-run action hands to request building: the code it has become and the
// parameter values the statement runs with.
struct runStep {
  int code = 0;
  db::ParamValues params;
};

// True for the codes whose flow runs here before request building (3, 31, 35, 115).
[[nodiscard]] bool statementRunCode(int code);

// Runs the flow of `code` on tab c. None when the action stopped: the busy state has ended and
// its message or dialog is shown; nothing has been handed to the worker.
[[nodiscard]] std::optional<runStep> prepareStatementRun(driver& d, conn& c, int code);

// editor/snippet_actions.cpp
[[nodiscard]] bool snippetCode(int code);

// Runs `code` for the shown tab c.
void runSnippetAction(driver& d, int code, conn& c);

}  // namespace vantel::app
