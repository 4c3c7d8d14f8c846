// Run All, the statement review, the run of a reviewed script and the pick of one statement's
// result: the driver's side before the worker, and the worker task.
#include "app/writes/script_runs.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "app/editor/editor.h"
#include "app/loop/requests.h"
#include "app/results/results.h"
#include "app/writes/script_audit.h"
#include "app/writes/script_tabs.h"
#include "app/writes/write_reviews.h"
#include "dbclient/core/cancelled_status.h"
#include "dbclient/sql/statement_check.h"
#include "dbclient/sql/text.h"
#include "dbclient/writes/apply_edits.h"
#include "dbclient/writes/script_review.h"
#include "dbclient/writes/script_run.h"
#include "dbclient/writes/structure.h"
#include "gui/gui.h"
#include "gui/gui_action_codes.h"

namespace vantel::app {
namespace {

// What a script action hands to request building.
struct scriptWork {
  int code = 0;
  std::vector<db::ScriptStatement> statements;
  std::string source;
};

void refuse(const driver& d, const std::string& text) {
  gui_request_finish();
  d.screens.writeReview(text);
}

// The text between anchor and caret, or the whole draft when they are equal.
std::string selectedText(const std::string& draft, int anchor, int caret) {
  if (anchor == caret) return draft;
  auto size = static_cast<int>(draft.size());
  int from = std::clamp(std::min(anchor, caret), 0, size);
  int to = std::clamp(std::max(anchor, caret), 0, size);
  return draft.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
}

// Code 46: reads run at once, a script with writes is reviewed in Writing mode and refused
// outside it.
std::optional<scriptWork> prepareRunAll(driver& d, const conn& c) {
  const screenPort& s = d.screens;
  std::string draft = s.query();
  std::optional<db::ParamValues> params = paramStep(
      d, GUI_ACTION_RUN_ALL, selectedText(draft, s.editorAnchor(), s.editorCursor()), c.dialect);
  if (!params) return std::nullopt;
  // Read again: the parameter step may have let the screens run.
  draft = s.query();
  int anchor = s.editorAnchor();
  int caret = s.editorCursor();
  Result<std::vector<db::ScriptStatement>> split = db::SplitScript(draft, c.dialect, anchor, caret);
  if (!split) {
    refuse(d, db::ErrorText(split.error()));
    return std::nullopt;
  }
  scriptWork w{GUI_ACTION_RUN_ALL, std::move(*split), selectedText(draft, anchor, caret)};
  auto write = std::ranges::find_if(
      w.statements, [](const db::ScriptStatement& st) { return st.Kind != "read"; });
  if (write != w.statements.end()) {
    if (s.writeEnabled() == 0) {
      refuse(d, fmt::format("Statement {} (line {}, {}) changes data or schema; turn on write "
                            "mode to run it. Nothing was run",
                            write - w.statements.begin() + 1, write->Line, write->Label));
      return std::nullopt;
    }
    w.code = GUI_ACTION_REVIEW_STATEMENT;
  } else {
    s.writeRead();
  }
  for (db::ScriptStatement& st : w.statements) st.Params = *params;
  return w;
}

// Code 35 after the statement-run flow: the one statement at the caret, with its values.
std::optional<scriptWork> prepareReview(driver& d, const conn& c, db::ParamValues params) {
  const screenPort& s = d.screens;
  Result<db::StatementAt> at =
      db::SQLAtExecution(s.query(), c.dialect, s.editorAnchor(), s.editorCursor());
  if (!at) {
    refuse(d, db::ErrorText(at.error()));
    return std::nullopt;
  }
  Result<std::vector<db::ScriptStatement>> split = db::SplitScript(at->sql, c.dialect, 0, 0);
  if (!split) {
    refuse(d, db::ErrorText(split.error()));
    return std::nullopt;
  }
  atDraft(*split, static_cast<int>(at->offset) + 1);
  for (db::ScriptStatement& st : *split) st.Params = params;
  return scriptWork{GUI_ACTION_REVIEW_STATEMENT, std::move(*split), at->sql};
}

// Code 47: the Data view of the active tab becomes the picked statement's result.
void showStatementResult(driver& d, conn& c) {
  int tab = gui_active_tab();
  int pick = gui_script_selected();
  if (tab < 0 || tab >= kResultTabs) return;
  const std::vector<db::Response>& kept = c.scripts[static_cast<size_t>(tab)];
  if (pick < 0 || static_cast<size_t>(pick) >= kept.size()) return;
  c.snapshots[static_cast<size_t>(tab)][kViewData] = kept[static_cast<size_t>(pick)];
  c.planAnswers[static_cast<size_t>(tab)] = planAnalysis{};
  showView(d, c);
}

}  // namespace

bool scriptCode(int code) {
  return code == GUI_ACTION_RUN_SCRIPT || code == GUI_ACTION_REVIEW_STATEMENT ||
         code == GUI_ACTION_RUN_ALL || code == GUI_ACTION_SHOW_STATEMENT_RESULT ||
         code == GUI_ACTION_REVIEW_EDITS || code == GUI_ACTION_APPLY_EDITS ||
         code == GUI_ACTION_LOAD_STRUCTURE || code == GUI_ACTION_REVIEW_STRUCTURE ||
         code == GUI_ACTION_APPLY_STRUCTURE || writeReviewCode(code);
}

void dispatchScript(driver& d, conn& c, int code, std::optional<db::ParamValues> params) {
  if (writeReviewCode(code)) return dispatchWriteReview(d, c, code);
  std::optional<scriptWork> w;
  switch (code) {
    case GUI_ACTION_SHOW_STATEMENT_RESULT:
      showStatementResult(d, c);
      return;
    case GUI_ACTION_REVIEW_EDITS:
      reviewEdits(d, c);
      return;
    case GUI_ACTION_APPLY_EDITS:
    case GUI_ACTION_LOAD_STRUCTURE:
    case GUI_ACTION_APPLY_STRUCTURE:
      w = scriptWork{code, {}, {}};
      break;
    case GUI_ACTION_REVIEW_STRUCTURE:
      reviewStructure(d, c);
      return;
    case GUI_ACTION_RUN_ALL:
      w = prepareRunAll(d, c);
      break;
    case GUI_ACTION_REVIEW_STATEMENT:
      w = prepareReview(d, c, params ? std::move(*params) : db::ParamValues{});
      break;
    default:
      // Nothing of the editor is read again: the confirmation runs what was reviewed. The plan
      // moves to the run and returns to the tab with its completion (a long script is not
      // copied on the UI thread).
      if (c.scriptPlan.empty()) {
        gui_request_finish();
        return;
      }
      w = scriptWork{GUI_ACTION_RUN_SCRIPT, std::exchange(c.scriptPlan, {}), c.scriptSource};
      break;
  }
  if (w) startScript(d, c, w->code, std::move(w->statements), std::move(w->source));
}

void startScript(driver& d, conn& c, int code, std::vector<db::ScriptStatement> statements,
                 std::string source) {
  std::optional<request> r = buildRequest(d, c, code);
  if (!r) return;
  r->statements = std::move(statements);
  r->source = std::move(source);
  r->req.Query = r->source;
  if (code == GUI_ACTION_RUN_SCRIPT) r->scriptActor = scriptActor(c, r->source);
  // The confirmation runs the plan the tab holds now.
  if (code == GUI_ACTION_APPLY_EDITS) r->editPlan = c.editPlan;
  if (code == GUI_ACTION_APPLY_STRUCTURE) r->structurePlan = c.structurePlan;
  gui_conn_use(c.slot);
  handOver(d, c, std::make_shared<request>(std::move(*r)));
}

notice scriptNotice(const db::ScriptResult& s) {
  notice kind = notice::success;
  for (const db::Response& r : s.Statements) {
    if (r.Error == "Query cancelled" || r.Status == db::kCancelledStatus) return notice::info;
    if (!r.Error.empty() || r.Status == "rolled back" || r.Status == "outcome unknown" ||
        r.Status == "commit unknown")
      kind = notice::error;
  }
  return kind;
}

bool writeTaskCode(int code) {
  return code == GUI_ACTION_RUN_SCRIPT || code == GUI_ACTION_REVIEW_STATEMENT ||
         code == GUI_ACTION_RUN_ALL || code == GUI_ACTION_APPLY_EDITS ||
         code == GUI_ACTION_LOAD_STRUCTURE || code == GUI_ACTION_APPLY_STRUCTURE;
}

void runWriteTask(db::Workspace& w, const Context& ctx, request& r, completion& out) {
  if (r.action == GUI_ACTION_LOAD_STRUCTURE) {
    Result<db::TableStructure> loaded = db::LoadStructure(w, ctx, r.req.Table);
    if (loaded) out.structure = std::move(*loaded);
    if (!loaded) out.structureError = db::ErrorText(loaded.error());
    return;
  }
  if (r.action == GUI_ACTION_APPLY_STRUCTURE) {
    out.script = db::ApplyStructure(w, ctx, r.structurePlan);
    return;
  }
  if (r.action == GUI_ACTION_APPLY_EDITS) {
    out.result = db::ApplyEdits(w, ctx, r.editPlan);
    out.edited = r.editPlan;
    return;
  }
  // The task owns its request: a long script's statements move on to the UI thread, not copied.
  out.statements = std::move(r.statements);
  out.source = std::move(r.source);
  if (r.action == GUI_ACTION_REVIEW_STATEMENT) {
    out.review = db::ReviewScript(w, ctx, out.statements);
    if (Status err = ctx.Err(); !err) out.result.Error = db::ErrorText(err.error());
    return;
  }
  out.script = db::runScript(w, ctx, out.statements, r.action == GUI_ACTION_RUN_SCRIPT, false);
  prepareScript(out, r.auditAs, r.scriptActor);
}

}  // namespace vantel::app
