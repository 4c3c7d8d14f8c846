// The query, explain and view completions of a tab's current run.
#include <string>

#include "app/editor/editor.h"
#include "app/explorer/explorer.h"
#include "app/loop/completion_apply.h"
#include "app/loop/requests.h"
#include "app/results/grid_bridge.h"
#include "app/results/prefetch.h"
#include "app/results/result_views.h"
#include "app/writes/writes.h"
#include "dbclient/sql/script_split.h"
#include "dbclient/sql/text.h"
#include "gui/gui.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_actions.h"
#include "gui/gui_drafts.h"
#include "gui/gui_results.h"

namespace vantel::app {
namespace {

bool statementRun(int action) {
  return action == GUI_ACTION_RUN_STATEMENT || action == GUI_ACTION_EXPLAIN_QUERY ||
         action == GUI_ACTION_EXPLAIN_ANALYZE_QUERY;
}

std::string_view runAction(int action) {
  if (action == GUI_ACTION_EXPLAIN_QUERY) return "explain";
  if (action == GUI_ACTION_EXPLAIN_ANALYZE_QUERY) return "explain_analyze";
  return "run_query";
}

void recordRun(driver& d, conn& c, const completion& done) {
  const db::Response& r = done.result;
  std::string_view status = !r.Error.empty()     ? "Error / cancelled"
                            : r.Summary.Complete ? "OK"
                                                 : "Limited";
  std::int64_t rows = r.Error.empty() ? r.Summary.Rows : -1;
  std::string sql = withParamsNote(r.Query, r.Params);
  if (d.history) {
    std::string notice =
        addHistory(*d.history, connectionKey(c),
                   historyRun{d.services.clock->Now(), status, rows, r.DurationMS, sql});
    (void)notice;
  }
  c.lastError = r.Error;
  c.failedSQL = r.Error.empty() ? "" : r.Query;
  if (!r.Error.empty() && d.diagnostics)
    d.diagnostics->Record(std::nullopt, "query", runAction(done.action), c.dialect, "", r.Error);
  gui_sql_error_at(done.tab, r.Query.c_str(), static_cast<int>(r.QueryAt),
                   static_cast<int>(r.ErrorAt));
}

// An error of a view (not of a statement run) keeps the rows the view had.
int storeResult(completion& done, bool reset, db::Response& stored) {
  db::Response& r = done.result;
  int position = done.refresh && stored.Query == r.Query ? 1 : 0;
  if (!r.Error.empty() && !statementRun(done.action) && !reset) {
    position = 0;
    if (stored.DatasetID != 0) {
      stored.Error = r.Error;
      return position;
    }
    r.Columns = stored.Columns;
    r.Rows = stored.Rows;
    r.DatasetID = stored.DatasetID;
  }
  stored = std::move(r);
  return position;
}

// `reset`: the session reset has reset the object browser already.
void catalogFields(conn& c, const db::Response& r, bool reset) {
  if (!reset && (r.Committed || c.tables != r.Tables))
    resetObjectBrowser(c, c.w ? c.w->client() : nullptr);
  c.sessionID = r.SessionID;
  if (c.tables != r.Tables || c.catalog != r.Catalog) ++c.catalogGeneration;
  c.tables = r.Tables;
  c.catalog = r.Catalog;
  if (r.Timeout > 0) c.queryTimeout = r.Timeout;
  c.database = r.Database;
}

constexpr const char* kNeedsWrite =
    "This read needs write access, so it was not run read-only; review it in the write "
    "confirmation. ";

// A Run the read-only session refused as a write, while Writing mode is on, is reviewed as a
// write instead of ending as an error.
bool writeFallback(const driver& d, completion& done) {
  if (done.action != GUI_ACTION_RUN_STATEMENT || !done.result.NeedsWrite ||
      d.screens.writeEnabled() == 0)
    return false;
  done.result.Error = kNeedsWrite + done.result.Error;
  return true;
}

// The refused statement opens in the write review with the values it ran with.
void queueWriteReview(conn& c, int tab, const std::string& query, long queryAt,
                      const db::ParamValues& params) {
  gui_write_fallback();
  ++c.runID;
  Result<std::vector<db::ScriptStatement>> split = db::SplitScript(query, c.dialect, 0, 0);
  if (!split) {
    gui_request_finish();
    return;
  }
  atDraft(*split, static_cast<int>(queryAt));
  for (db::ScriptStatement& st : *split) st.Params = params;
  auto again = std::make_shared<request>();
  again->action = GUI_ACTION_REVIEW_STATEMENT;
  again->run = c.runID;
  again->tab = tab;
  again->req.Action = gui_action_word(GUI_ACTION_REVIEW_STATEMENT);
  again->auditAs = auditIdentity(c);
  again->statements = std::move(*split);
  again->source = query;
  again->req.Query = query;
  c.pending = std::move(again);
}

// A failed open in a tab that has a connection leaves its connection, catalog and results as
// they were; the error shows in the Open dialog.
bool keepsConnection(const conn& c, const completion& done) {
  return done.action == GUI_ACTION_OPEN_CONNECTION && !done.result.Error.empty() &&
         c.sessionID != 0 && c.w && c.w->client();
}

}  // namespace

void applyQueryCompletion(driver& d, conn& c, completion& done) {
  // Before a changed session clears the tab's views, the streamed copy among them.
  takeStreamedRows(d, c, done);
  bool reset = applyConnectSteps(d, c, done);
  done.newSession = reset;
  if (keepsConnection(c, done)) return;
  if (done.tab < 0 || done.tab >= kResultTabs || done.mode < 0 || done.mode >= kResultViews) return;
  // A failed fetch of more rows keeps the rows shown and records no run; one that failed after
  // rows had come shows them with its error, as any cut run does.
  if (done.fetchMore && !done.result.Error.empty() && done.result.Rows.empty()) return;
  bool fallback = writeFallback(d, done);
  // The review needs the refused statement after the answer moved into the stored result.
  std::string fallbackQuery = fallback ? done.result.Query : std::string();
  long fallbackAt = done.result.QueryAt;
  db::ParamValues fallbackParams = fallback ? done.result.Params : db::ParamValues{};
  if (statementRun(done.action)) recordRun(d, c, done);
  if (d.grid.screens.sideUse) d.grid.screens.sideUse(done.tab);
  db::Response& stored = c.snapshots[static_cast<size_t>(done.tab)][static_cast<size_t>(done.mode)];
  // The answer's own catalog: a failed view keeps an older stored result.
  catalogFields(c, done.result, reset);
  int position = storeResult(done, reset, stored);
  if (reset) prefetchTables(d, c, {c.ws.Table, c.ws.Split});
  if (done.mode == kViewData && done.tab == c.runningTab) {
    // Everything but the rows is copied; the rows stay the snapshot's alone.
    std::vector<db::Row> rows = std::move(stored.Rows);
    stored.Rows.clear();
    c.data = stored;
    stored.Rows = std::move(rows);
    c.dataRowsTab = done.tab;
  }
  // The saved table's view of a restore is shown on its tab, as a new session's answer is.
  bool shown = reset || c.restoringTable;
  if (shown) gui_result_tab(done.tab, done.mode);
  if (shown || (gui_active_tab() == done.tab && gui_view_mode() == done.mode)) {
    // Only the Data view holds the very rows the grid's streamed cells show.
    d.grid.streamed = done.action == GUI_ACTION_RUN_STATEMENT && done.mode == kViewData;
    showDataset(d, c, done.action, reset ? 1 : 0, position, stored);
    d.grid.streamed = false;
  }
  if (stored.Error.empty()) gui_tab_loaded(done.tab, done.mode);
  readAheadViews(d, c, done.tab, stored);
  if (fallback) queueWriteReview(c, done.tab, fallbackQuery, fallbackAt, fallbackParams);
}

}  // namespace vantel::app
