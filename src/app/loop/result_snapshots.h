// The driver's copy of what each result tab of a connection shows, and the agent's analysis of
// a result tab's explain plan. Plain values owned by the tab record (`conn`), UI thread only.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "dbclient/core/request.h"

namespace vantel::app {

// Result tabs of a connection: 0 the first draft's query result, 1 to 8 the table tabs, 9 to 39
// the query results of drafts 1 to 31. Each has five views: Data, Columns, Indexes, Keys, DDL.
inline constexpr int kResultTabs = 40;
inline constexpr int kResultViews = 5;
inline constexpr int kFirstTableTab = 1;
inline constexpr int kLastTableTab = 8;
enum resultView : int {
  kViewData = 0,
  kViewColumns = 1,
  kViewIndexes = 2,
  kViewKeys = 3,
  kViewDDL = 4
};

// A view holds a dataset when its DatasetID is not 0.
using resultSnapshots = std::array<std::array<db::Response, kResultViews>, kResultTabs>;

struct PlanStep {
  int node = 0;
  std::string explanation;
};
// The agent's answer about one plan; `dataset` is the DatasetID of the plan it analysed.
struct planAnalysis {
  std::uint64_t dataset = 0;
  std::string answer;
  std::vector<PlanStep> steps;
  std::string error;
};

}  // namespace vantel::app
