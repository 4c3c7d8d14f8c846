// SQLite plans: EXPLAIN QUERY PLAN answers one row per node (id, parent, notused, detail), a
// node's parent named by its id and 0 for a root.
#include <charconv>
#include <map>

#include "dbclient/drivers/explain.h"

namespace vantel::db {

namespace {

std::string planSQL(std::string_view statement) {
  std::string sql = "EXPLAIN QUERY PLAN ";
  sql += statement;
  return sql;
}

std::optional<long long> number(const Cell& cell) {
  if (cell.Kind != Kind::Int) return std::nullopt;
  long long v = 0;
  const char* end = cell.Data.data() + cell.Data.size();
  auto [ptr, ec] = std::from_chars(cell.Data.data(), end, v);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return v;
}

std::optional<Plan> plan(const ResultSet& rows) {
  if (rows.Columns.size() != 4 || rows.Columns[0].Name != "id" ||
      rows.Columns[1].Name != "parent" || rows.Columns[3].Name != "detail") {
    return std::nullopt;
  }
  Plan out;
  out.Notice = kEstimatedPlanNotice;
  std::map<long long, int> indexOf;
  for (const Row& row : rows.Rows) {
    auto id = number(row[0]);
    auto parent = number(row[1]);
    if (!id || !parent) return std::nullopt;
    PlanNode node;
    // A parent is listed before its children; an id not seen (0 included) makes a root.
    auto it = indexOf.find(*parent);
    node.Parent = it == indexOf.end() ? -1 : it->second;
    node.Title = row[3].Data;
    indexOf[*id] = static_cast<int>(out.Nodes.size());
    out.Nodes.push_back(std::move(node));
  }
  return out;
}

}  // namespace

const explainHooks sqliteExplain{planSQL, plan, nullptr};

}  // namespace vantel::db
