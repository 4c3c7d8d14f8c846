#include "dbclient/drivers/explain.h"

namespace vantel::db {

const explainHooks* explainFor(std::string_view dialect) {
  // Plug-in engines keep to SQLite's catalog statements, and so to its plans.
  if (dialect == "postgres") return &postgresExplain;
  if (dialect == "mysql") return &mysqlExplain;
  if (dialect == "sqlserver") return &sqlserverExplain;
  return &sqliteExplain;
}

std::optional<Plan> ExplainPlan(std::string_view dialect, const ResultSet& rows) {
  const explainHooks* hooks = explainFor(dialect);
  if (hooks == nullptr || hooks->plan == nullptr) return std::nullopt;
  return hooks->plan(rows);
}

}  // namespace vantel::db
