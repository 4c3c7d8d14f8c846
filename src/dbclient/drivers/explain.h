// Explain plans per dialect: the plan query a statement becomes, and the plan read back from
// its rows. Each dialect keeps its own file (explain_sqlite.cpp, ...) behind explainHooks.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "dbclient/drivers/records.h"
#include "dbclient/drivers/values.h"

namespace vantel::db {

// What a dialect knows about plans. A null member means the dialect has no such step.
struct explainHooks {
  // The plan query of a statement ("EXPLAIN QUERY PLAN " + statement on SQLite).
  std::string (*planSQL)(std::string_view statement) = nullptr;
  // The plan of the rows that planSQL's statement returned.
  std::optional<Plan> (*plan)(const ResultSet& rows) = nullptr;
  // The plan of the rows an explain-analyze run returned (none where the run returns the
  // statement's own rows).
  std::optional<Plan> (*analyzePlan)(const ResultSet& rows) = nullptr;
};

// The hooks of a dialect; null for a dialect without plans.
[[nodiscard]] const explainHooks* explainFor(std::string_view dialect);

// The plan of rows that are explain output of `dialect`, or none.
[[nodiscard]] std::optional<Plan> ExplainPlan(std::string_view dialect, const ResultSet& rows);

// The notice of a plan that was estimated without running the statement.
inline constexpr const char* kEstimatedPlanNotice = "Estimated plan; the statement was not run.";

// Per-dialect hooks (defined in explain_<dialect>.cpp).
extern const explainHooks sqliteExplain;
extern const explainHooks sqlserverExplain;
extern const explainHooks postgresExplain;
extern const explainHooks mysqlExplain;

}  // namespace vantel::db
