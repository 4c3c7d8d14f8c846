// Run All: runs the statements of a script in order on a tab's workspace, stops at the first
// failure and reports every statement's rows or affected count, its status and the outcome of
// the transaction. A read-only run reads through the tab's reading session; a write run is one
// transaction on the writer (or a step inside the user's open transaction).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "dbclient/core/request.h"
#include "dbclient/core/workspace.h"
#include "dbclient/sql/script_split.h"

namespace vantel::db {

// The outcome of one Run All.
struct ScriptResult {
  std::vector<Response> Statements;  // one per statement, in order
  std::vector<std::string> Labels;   // "%d %s / %s": number, label, display word of its status
  int Shown = 0;                     // index of the statement to display
  std::string Outcome;               // what ran and what was committed
  bool Committed = false;            // work of this run may stand in the database
  bool CatalogChanged = false;       // the table list re-read after the run differs
  bool NeedsWrite = false;           // a read-only run was refused as a write
  std::vector<std::string> Tables;
  std::vector<TableIdentity> Catalog;
  bool CatalogLimited = false;
};

// Results one run keeps: every result's bytes past the first 2 MiB count against 32 MiB.
inline constexpr int64_t kScriptResultFreeBytes = 2 * 1024 * 1024;
inline constexpr int64_t kScriptResultBudgetBytes = 32 * 1024 * 1024;

// The running total of one run's results budget.
class scriptBudget {
 public:
  // Counts a result of `encodedBytes`; false when it brought the total past the budget, so it
  // must lose its rows.
  [[nodiscard]] bool keep(int64_t encodedBytes);

 private:
  int64_t total_ = 0;
};

// The deadline of a whole run: 300 s for every started 1,000 statements, raised to the query
// timeout when that is longer.
[[nodiscard]] Duration scriptDeadline(size_t statements, Duration queryTimeout);

// The display word of a statement status ("Unknown" for a word it does not know).
[[nodiscard]] std::string_view statusWord(std::string_view status);

// Runs the statements; never fails as a call, every failure is inside the result. `write` runs
// them on the writer as one transaction; `rebuild` is the SQLite table-rebuild mode.
[[nodiscard]] ScriptResult runScript(Workspace& workspace, const Context& ctx,
                                     const std::vector<ScriptStatement>& statements, bool write,
                                     bool rebuild);

}  // namespace vantel::db
