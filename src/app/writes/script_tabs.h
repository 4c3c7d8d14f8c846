// Shared by the run flows and the completion application: which statements of a long script
// keep a result tab, moving split statements' positions into the draft, and the wording of the
// size of a set of inline grid edits.
#pragma once

#include <string>
#include <vector>

#include "app/writes/writes.h"
#include "dbclient/core/request.h"
#include "dbclient/sql/script_split.h"

namespace vantel::app {

inline constexpr int kMaxScriptTabs = 100;

// One script run's per-statement results as the result tabs see them: a response and a label
// per statement, the index of the statement shown first, the outcome message.
struct scriptTabsView {
  std::vector<db::Response>& statements;
  std::vector<std::string>& labels;
  int& shown;
  std::string& outcome;
};

// With more than 100 statements keeps 100: the shown one, then failures and results with
// columns from the start, then the last ones; in statement order, and says so in the outcome.
void scriptTabs(scriptTabsView r);
template <class Script>
void scriptTabs(Script& r) {
  scriptTabs(scriptTabsView{r.Statements, r.Labels, r.Shown, r.Outcome});
}

// "2 new rows, 3 cells in 2 updated rows, 1 deleted row"; empty without edits.
[[nodiscard]] std::string editCounts(int inserts, int cells, int rows, int deletes);
template <class Plan>
[[nodiscard]] std::string editCounts(const Plan& p) {
  return editCounts(p.Inserts, p.Cells, p.Rows, p.Deletes);
}

}  // namespace vantel::app
