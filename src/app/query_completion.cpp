// The query, explain and view completions of a tab's current run.
#include <string>

#include "app/bridge/object_browser.h"
#include "app/bridge/params.h"
#include "app/completion_apply.h"
#include "app/grid_bridge.h"
#include "app/history_actions.h"
#include "app/prefetch.h"
#include "app/result_views.h"
#include "gui/gui.h"
#include "gui/gui_action_codes.h"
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
        addHistory(*d.history, c.profileID,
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

}  // namespace

void applyQueryCompletion(driver& d, conn& c, completion& done) {
  // Before a changed session clears the tab's views, the streamed copy among them.
  takeStreamedRows(d, c, done);
  bool reset = applyConnectSteps(d, c, done);
  done.newSession = reset;
  if (done.tab < 0 || done.tab >= kResultTabs || done.mode < 0 || done.mode >= kResultViews) return;
  // A failed fetch of more rows keeps the rows shown and records no run; one that failed after
  // rows had come shows them with its error, as any cut run does.
  if (done.fetchMore && !done.result.Error.empty() && done.result.Rows.empty()) return;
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
  if (reset) gui_result_tab(done.tab, done.mode);
  if (reset || (gui_active_tab() == done.tab && gui_view_mode() == done.mode)) {
    d.grid.streamed = done.action == GUI_ACTION_RUN_STATEMENT;
    showDataset(d, c, done.action, reset ? 1 : 0, position, stored);
    d.grid.streamed = false;
  }
  if (stored.Error.empty()) gui_tab_loaded(done.tab, done.mode);
  readAheadViews(d, c, done.tab, stored);
}

}  // namespace vantel::app
