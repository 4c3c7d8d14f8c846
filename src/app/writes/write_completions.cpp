// The completions of write reviews, scripts, transaction commands and Writing mode: the review
// and its confirmation rule, the script's result tabs, history and audit, the messages, and the
// shared catalog push and stale marking after a write.
#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>

#include "app/agent/agent.h"
#include "app/editor/editor.h"
#include "app/explorer/explorer.h"
#include "app/loop/requests.h"
#include "app/loop/results_calls.h"
#include "app/results/results.h"
#include "app/writes/script_audit.h"
#include "app/writes/script_runs.h"
#include "app/writes/script_tabs.h"
#include "base/background_release.h"
#include "base/text.h"
#include "dbclient/sql/text.h"
#include "gui/gui.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_actions.h"
#include "gui/gui_drafts.h"
#include "gui/gui_results.h"

namespace vantel::app {
namespace {

constexpr const char* kReviewCancelled =
    "Write preview cancelled. No statement was executed; the current result is unchanged.";
constexpr const char* kReviewTooLong =
    "This script is too long to list in the confirmation; split it and run each part.";
constexpr const char* kAllRows = "ALL ROWS";

// Code 35, current run only: the review opens with its confirmation rule, or says why not.
void applyReview(conn& c, completion& done) {
  if (!done.result.Error.empty()) {
    workspaceMessage(kReviewCancelled, notice::warning);
    return;
  }
  const db::ScriptReview& r = done.review;
  if (r.SQL.size() > kMaxReviewBytes) {
    gui_write_review("", kReviewTooLong);
    return;
  }
  c.scriptPlan = std::move(done.statements);
  c.scriptSource = std::move(done.source);
  gui_write_review(r.SQL.c_str(), "");
  // Outside production an all-rows write needs no typed phrase, only a plain-spoken button.
  std::string phrase = r.Phrase;
  std::string button;
  if (phrase == kAllRows && c.env != kEnvProduction) {
    phrase.clear();
    button = r.AllRows ? "Execute on all rows" : "Execute anyway";
  }
  gui_write_impact(r.Message.c_str(), r.Note.c_str(), r.Warning.c_str(), phrase.c_str(),
                   button.c_str());
}

void recordScriptRun(driver& d, const conn& c, const db::ScriptResult& s, const db::Response& shown,
                     const completion& done) {
  if (!d.history) return;
  bool failed =
      s.Outcome.find("failed") != std::string::npos || !shown.Error.empty() || s.Statements.empty();
  std::int64_t rows = 0;
  double ms = 0;
  for (const db::Response& r : s.Statements) {
    if (r.Affected > 0) rows += r.Affected;
    rows += r.Summary.Rows;
    ms += r.DurationMS;
  }
  std::string text = done.statements.empty()
                         ? done.source
                         : withParamsNote(done.source, done.statements[0].Params);
  (void)addHistory(
      *d.history, connectionKey(c),
      historyRun{d.services.clock->Now(), failed ? "Error / cancelled" : "OK", rows, ms, text});
}

// The kept results of a current run: the tab's statement list, history, the shown statement.
void showScript(driver& d, conn& c, completion& done) {
  db::ScriptResult& s = *done.script;
  if (done.tab < 0 || done.tab >= kResultTabs) return;
  if (s.Statements.empty()) {
    // Ended before its first statement: the history still keeps the script.
    recordScriptRun(d, c, s, db::Response{}, done);
    return;
  }
  int shownAt = std::clamp(s.Shown, 0, static_cast<int>(s.Statements.size()) - 1);
  auto tab = static_cast<size_t>(done.tab);
  db::Response& stored = c.snapshots[tab][kViewData];
  stored = s.Statements[static_cast<size_t>(shownAt)];
  c.planAnswers[tab] = planAnalysis{};
  if (d.grid.screens.sideUse) d.grid.screens.sideUse(done.tab);
  int count = s.Statements.size() == 1 ? 0 : static_cast<int>(s.Statements.size());
  gui_script_reset(done.tab, count, shownAt);
  for (size_t i = 0; i < s.Labels.size(); ++i)
    gui_script_label(done.tab, static_cast<int>(i), db::DisplayText(s.Labels[i]).c_str());
  recordScriptRun(d, c, s, stored, done);
  c.lastError = stored.Error;
  c.failedSQL = stored.Error.empty() ? "" : stored.Query;
  gui_sql_error_at(done.tab, stored.Query.c_str(), static_cast<int>(stored.QueryAt),
                   static_cast<int>(stored.ErrorAt));
  if (done.tab == c.runningTab) {
    // Everything but the rows is copied; the rows stay the snapshot's alone.
    std::vector<db::Row> rows = std::move(stored.Rows);
    stored.Rows.clear();
    c.data = stored;
    stored.Rows = std::move(rows);
    c.dataRowsTab = done.tab;
  }
  c.scripts[tab] = std::move(s.Statements);
  if (gui_active_tab() == done.tab && gui_view_mode() == kViewData)
    showDataset(d, c, GUI_ACTION_RUN_STATEMENT, 0, 0, stored);
  if (stored.Error.empty()) gui_tab_loaded(done.tab, kViewData);
}

// Code 34: every statement that ran is audited under who proposed the script; the agent and
// the gateway client whose proposal it was are told.
void auditRun(driver& d, conn& c, preparedScript& p, const std::string& source) {
  bool agentRan = !c.agentWrite.empty() && c.agentWrite == source;
  std::string actor = scriptActor(c, source);
  if (c.gatewayWrite) {
    if (c.gatewayWrite->write == source && d.hooks.gatewayWriteRan)
      d.hooks.gatewayWriteRan(d, *c.gatewayWrite, p.outcome);
    c.gatewayWrite.reset();
  }
  writeScriptAudit(d, c, p, actor);
  if (!agentRan) return;
  c.conversation->Note("The user ran your proposed write in the app's write confirmation: " +
                       p.outcome);
  agentAdd(kEntryNote, -1, true, "", "",
           "Proposed write ran: " + p.outcome + " The agent is told on your next question.");
  c.agentWrite.clear();
}

// A statement as an outcome names it: its text on one line, cut to 60 bytes.
std::string statementLabel(const std::string& sql) {
  std::string line;
  for (char ch : sql) {
    bool space = ch == ' ' || ch == '\n' || ch == '\r' || ch == '\t';
    if (space && (line.empty() || line.back() == ' ')) continue;
    line += space ? ' ' : ch;
  }
  while (!line.empty() && (line.back() == ' ' || line.back() == ';')) line.pop_back();
  if (line.size() <= 60) return line;
  return std::string(CutUTF8(line, 57)) + "...";
}

// A run in an open transaction: its statements join those run since Begin; when the server
// committed implicitly at a schema change (a statement committed while the transaction stays
// open), everything run since Begin up to there is permanent and a Roll back cannot undo it.
void noteTransactionRun(conn& c, const completion& done) {
  if (!c.w || !c.w->Transaction().first) return;
  const db::ScriptResult& s = *done.script;
  for (size_t i = 0; i < s.Statements.size() && i < done.statements.size(); ++i) {
    const std::string& status = s.Statements[i].Status;
    if (status != "committed" && status != "in transaction") continue;
    c.txRan.push_back(statementLabel(done.statements[i].SQL));
    if (status != "committed") continue;
    c.txCommitted.insert(c.txCommitted.end(), c.txRan.begin(), c.txRan.end());
    c.txRan.clear();
  }
}

// Codes 34 and 46. The worker has audited the statements and kept the result tabs; a
// completion no worker prepared is prepared here.
void applyScript(driver& d, conn& c, completion& done, bool current) {
  db::ScriptResult& s = *done.script;
  if (!done.prepared) prepareScript(done, auditIdentity(c), scriptActor(c, done.source));
  // Every statement that ran is audited, also those a long script keeps no tab for.
  if (done.action == GUI_ACTION_RUN_SCRIPT) auditRun(d, c, *done.prepared, done.source);
  bool schema = std::ranges::any_of(done.statements, db::changesSchema);
  bool pushed = takeRunCatalog(d, c, s, schema);
  if (pushed || s.Committed) resetObjectBrowser(c, c.w ? c.w->client() : nullptr);
  if (s.Committed) markStale(d, c);
  noteTransactionRun(c, done);
  workspaceMessage(s.Outcome, scriptNotice(s));
  if (!current) return;
  bool needsWrite = s.NeedsWrite;
  showScript(d, c, done);
  if (needsWrite && d.screens.writeEnabled() != 0) {
    // The script asked for the writer: it opens again as a review.
    gui_write_fallback();
    auto again = std::make_shared<request>();
    again->action = GUI_ACTION_REVIEW_STATEMENT;
    again->run = ++c.runID;
    again->tab = done.tab;
    again->req.Action = gui_action_word(GUI_ACTION_REVIEW_STATEMENT);
    again->auditAs = auditIdentity(c);
    again->statements = std::move(done.statements);
    again->source = std::move(done.source);
    again->req.Query = again->source;
    c.pending = std::move(again);
  }
}

// Code 34: the confirmation's plan went to the run; it returns to the tab unless a newer review
// took its place meanwhile.
void returnPlan(conn& c, completion& done) {
  if (c.scriptPlan.empty() && c.scriptSource == done.source)
    c.scriptPlan = std::move(done.statements);
}

// What a long run leaves once applied (its statements, audit entries and lines) is freed on the
// release thread, not in the frame that applied it.
void releaseRun(completion& done) {
  ReleaseInBackground(done.statements);
  if (!done.prepared) return;
  ReleaseInBackground(done.prepared->entries);
  ReleaseInBackground(done.prepared->lines.lines);
}

// The outcome of a Begin, Commit or Roll back that succeeded, with what it did not cover: grid
// edits still pending (never part of a commit) and statements an implicit commit made permanent
// (out of a roll back's reach).
std::pair<std::string, notice> transactionOutcome(const conn& c, int action) {
  if (action == GUI_ACTION_BEGIN_TRANSACTION)
    return {"Transaction open. Nothing is committed until Commit.", notice::success};
  std::string text = action == GUI_ACTION_COMMIT_TRANSACTION ? "Transaction committed."
                                                             : "Transaction rolled back.";
  notice kind = notice::success;
  if (action == GUI_ACTION_ROLLBACK_TRANSACTION && !c.txCommitted.empty()) {
    std::string listed;
    for (const std::string& s : c.txCommitted) listed += (listed.empty() ? "" : "; ") + s;
    text = fmt::format(
        "Transaction rolled back, except {} statement(s) the server committed implicitly at a "
        "schema change, which stay in the database: {}.",
        c.txCommitted.size(), listed);
    kind = notice::warning;
  }
  if (int edits = gui_conn_edits(c.slot); edits > 0) {
    text += fmt::format(
        " {} pending grid edit{} {} not part of it: not applied, not in the database, still "
        "pending.",
        edits, edits == 1 ? "" : "s", edits == 1 ? "was" : "were");
    kind = notice::warning;
  }
  return {text, kind};
}

// Codes 69, 70 and 71.
void applyTransaction(driver& d, conn& c, const completion& done) {
  const std::string& error = done.result.Error;
  std::string message = error;
  notice kind = notice::error;
  if (!error.empty()) {
    gui_write_review("", error.c_str());
  } else {
    std::tie(message, kind) = transactionOutcome(c, done.action);
    c.txRan.clear();
    c.txCommitted.clear();
  }
  if (done.action != GUI_ACTION_BEGIN_TRANSACTION) {
    recordAudit(d, c, "user", done.action == GUI_ACTION_COMMIT_TRANSACTION ? "commit" : "rollback",
                "", -1, error.empty() ? "ok" : "failed", error);
    markStale(d, c);
    // After an agent's commit the completion's tail applies the catalog change, which resets the
    // browser itself: reset it once.
    if (!c.agentCommitted) resetObjectBrowser(c, c.w ? c.w->client() : nullptr);
  }
  workspaceMessage(message, kind);
}

// Code 33; the switch of the screens' state is made by the common steps.
void applyWriteMode(driver& d, conn& c, const completion& done) {
  const std::string& error = done.result.Error;
  if (!error.empty()) {
    gui_write_review("", error.c_str());
    workspaceMessage(error, notice::error);
    return;
  }
  bool on = done.result.WriteMode;
  if (!on) {  // going read-only rolled the transaction back
    c.txRan.clear();
    c.txCommitted.clear();
  }
  recordAudit(d, c, "user", "write_mode", "", -1, on ? "on" : "off", "");
  workspaceMessage(on ? "Writes allowed. Every change is confirmed first." : "Read-only.",
                   notice::info);
}

}  // namespace

bool writeCompletion(int action) {
  switch (action) {
    case GUI_ACTION_TOGGLE_WRITE_MODE:
    case GUI_ACTION_RUN_SCRIPT:
    case GUI_ACTION_REVIEW_STATEMENT:
    case GUI_ACTION_RUN_ALL:
    case GUI_ACTION_APPLY_EDITS:
    case GUI_ACTION_LOAD_STRUCTURE:
    case GUI_ACTION_APPLY_STRUCTURE:
    case GUI_ACTION_BEGIN_TRANSACTION:
    case GUI_ACTION_COMMIT_TRANSACTION:
    case GUI_ACTION_ROLLBACK_TRANSACTION:
      return true;
    default:
      return false;
  }
}

void applyWriteCompletion(driver& d, conn& c, completion& done, bool current) {
  switch (done.action) {
    case GUI_ACTION_REVIEW_STATEMENT:
      if (current) applyReview(c, done);
      return;
    case GUI_ACTION_RUN_SCRIPT:
    case GUI_ACTION_RUN_ALL:
      if (done.script) applyScript(d, c, done, current);
      if (done.action == GUI_ACTION_RUN_SCRIPT) returnPlan(c, done);
      releaseRun(done);
      return;
    case GUI_ACTION_TOGGLE_WRITE_MODE:
      applyWriteMode(d, c, done);
      return;
    case GUI_ACTION_APPLY_EDITS:
      applyEditsCompletion(d, c, done);
      return;
    case GUI_ACTION_LOAD_STRUCTURE:
      applyStructureLoad(c, done);
      return;
    case GUI_ACTION_APPLY_STRUCTURE:
      if (done.script) applyStructureChange(d, c, done);
      return;
    default:
      applyTransaction(d, c, done);
      return;
  }
}

bool takeRunCatalog(driver& d, conn& c, const db::ScriptResult& s, bool ranSchema) {
  if (!s.Tables.empty()) {
    if (c.tables != s.Tables || c.catalog != s.Catalog) ++c.catalogGeneration;
    c.tables = s.Tables;
    c.catalog = s.Catalog;
  }
  // The table list can stay the same while a listed table gained or lost columns.
  if (!s.CatalogChanged && !(s.Committed && ranSchema)) return false;
  catalogPush(d, c);
  renewTwin(c);
  return true;
}

void catalogPush(driver& d, conn& c) {
  tablesToC(d, c.tables, c.catalog);
  c.catalogShown = c.catalogGeneration;
}

void markStale(driver& d, conn& c) {
  c.syncedAt = d.services.clock->Now();
  for (int tab = kFirstTableTab; tab <= kLastTableTab; ++tab) gui_tab_stale(tab);
}

}  // namespace vantel::app
