/*
 * Runs the actions that finish within the call on the UI thread: runOfflineAction picks the
 * handler, and each handler reads its input from the GUI or the driver and reports back there.
 * Creating a table ends at the review step, with the plan kept on the tab. No SQL is executed
 * here.
 */
#include "app/explorer/offline_actions.h"

#include <string>
#include <vector>

#include "app/explorer/create_table.h"
#include "app/loop/driver.h"
#include "app/loop/with_string.h"
#include "app/results/results.h"
#include "dbclient/catalog/fold.h"
#include "desktop/logs/crash_log.h"
#include "desktop/update/check.h"
#include "gui/gui.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_results.h"
#include "gui/gui_structure.h"

namespace vantel::app {
namespace {

constexpr const char* kGoneTable = "That table is no longer in the catalog.";
constexpr const char* kTabsFull = "Eight tables are open. Close a table tab to open another.";
constexpr const char* kNotWriting = "switch to Writing mode to create a table";
constexpr const char* kRequestRuns = "wait for the current request to finish";
constexpr const char* kDiagnosticsCopied =
    "Diagnostics copied: version, system and the last crash report. Review any crash report "
    "before sharing.";

// The catalog index of `name`: the first exact match, else the first ignoring case; -1 none.
int catalogIndex(const std::vector<std::string>& tables, std::string_view name) {
  // The exact pass must finish before case is ignored. With tables "Users" and "users", the name
  // "users" gives 1, while "USERS" gives 0.
  for (std::size_t i = 0; i < tables.size(); ++i)
    if (tables[i] == name) return static_cast<int>(i);
  for (std::size_t i = 0; i < tables.size(); ++i)
    if (db::equalFold(tables[i], name)) return static_cast<int>(i);
  return -1;
}

// 99: the diagram's selected table in a table tab of its own.
void openERTable(driver& d, conn& c) {
  if (gui_conn_status(c.slot) != kStatusOpen) return;
  const std::string name = gui_er_selected_table();
  // The diagram names its table by text, so the index is looked up in the tab's current list,
  // which may have changed since the diagram was loaded.
  int index = catalogIndex(c.tables, name);
  if (index < 0) return workspaceMessage(kGoneTable, notice::warning);
  if (gui_er_open_index(index) < 0) return workspaceMessage(kTabsFull, notice::warning);
  showView(d, c);
}

// 100 shows the planned CREATE TABLE; 101 also takes it to the structure review, whose
// confirmation (67) runs it.
void createTable(conn& c, bool review) {
  // The form is read and planned afresh for both codes, so the review gets what the form holds now
  // and not an earlier preview.
  createTableDraft draft = readCreateTableDraft();
  Result<db::StructurePlan> plan =
      db::PlanCreateTable(c.dialect, draft.schema, draft.table, draft.columns);
  if (!plan) return createTableSQLToC("", Fail(plan.error()));
  if (!review) return createTableSQLToC(plan->SQL, Ok());
  // The first failing check gives the error; planning comes first.
  const char* refused = gui_write_enabled() == 0 ? kNotWriting
                        : c.runsRequest()        ? kRequestRuns
                                                 : nullptr;
  // A refusal still shows the planned SQL, with the reason beside it.
  if (refused) return createTableSQLToC(plan->SQL, Fail(refused));
  createTableSQLToC(plan->SQL, Ok());
  // The plan moves to the tab only after its SQL was shown, since plan is not to be read after the
  // move. The pointers passed to the review below come from the tab's copy, which outlives this
  // function.
  c.structurePlan = std::move(*plan);
  const db::StructurePlan& p = c.structurePlan;
  gui_structure_review(p.SQL.c_str(), p.Summary.c_str(), p.Warning.c_str(), "", "");
}

// 107: version, system and the last crash report on the clipboard.
void copyDiagnostics(const driver& d) {
  const std::string text =
      desktop::diagnostics(d.configDir, openDialects(d), desktop::update::Configured());
  withString(text, [](const char* t) { gui_copy_notice(t, kDiagnosticsCopied); });
}

}  // namespace

// Must list the same codes as the switch in runOfflineAction, which ignores any other.
bool offlineCode(int code) {
  return code == GUI_ACTION_OPEN_ER_TABLE || code == GUI_ACTION_PREVIEW_CREATE_TABLE ||
         code == GUI_ACTION_CREATE_TABLE || code == GUI_ACTION_COPY_DIAGNOSTICS;
}

void runOfflineAction(driver& d, int code, conn& c) {
  switch (code) {
    case GUI_ACTION_OPEN_ER_TABLE:
      return openERTable(d, c);
    case GUI_ACTION_PREVIEW_CREATE_TABLE:
      return createTable(c, false);
    case GUI_ACTION_CREATE_TABLE:
      return createTable(c, true);
    case GUI_ACTION_COPY_DIAGNOSTICS:
      return copyDiagnostics(d);
    default:
      return;
  }
}

}  // namespace vantel::app
