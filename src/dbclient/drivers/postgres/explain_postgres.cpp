// PostgreSQL plans: EXPLAIN (FORMAT JSON) answers one row holding [{"Plan": {...}}], each node
// with "Node Type", its figures and its children under "Plans".
#include <fmt/format.h>

#include "base/json.h"
#include "dbclient/drivers/explain.h"

namespace vantel::db {

namespace {

// EXPLAIN without ANALYZE only plans the statement and does not run it, so the figures are
// estimates.
std::string planSQL(std::string_view statement) {
  std::string sql = "EXPLAIN (FORMAT JSON) ";
  sql += statement;
  return sql;
}

// An absent key gives an empty string. Numbers and arrays are written as JSON, so a Sort Key of
// two columns reads ["a","b"].
std::string text(const Json& node, const char* key) {
  auto it = node.find(key);
  if (it == node.end()) return {};
  return it->is_string() ? it->get<std::string>() : it->dump();
}

std::string detail(const Json& node, bool actual) {
  std::string out =
      fmt::format("cost={}..{} rows={} width={}", text(node, "Startup Cost"),
                  text(node, "Total Cost"), text(node, "Plan Rows"), text(node, "Plan Width"));
  // Without this figure in the node, the whole actual line is left out rather than printed with
  // blanks.
  if (actual && node.contains("Actual Total Time")) {
    out += fmt::format("\nactual time={}..{} rows={} loops={}", text(node, "Actual Startup Time"),
                       text(node, "Actual Total Time"), text(node, "Actual Rows"),
                       text(node, "Actual Loops"));
  }
  for (const char* key : {"Index Name", "Index Cond", "Filter", "Join Filter", "Hash Cond",
                          "Merge Cond", "Recheck Cond", "Sort Key", "Group Key"}) {
    if (node.contains(key)) out += fmt::format("\n{}: {}", key, text(node, key));
  }
  return out;
}

// Appends the tree in preorder, so a parent always has a lower index than its children: a root
// with children A and B, where A has child C, gives root 0, A 1, C 2, B 3, with parents -1, 0, 1,
// 0.
void walk(const Json& node, int parent, bool actual, Plan& out) {
  if (!node.is_object()) return;
  PlanNode n;
  n.Parent = parent;
  n.Title = text(node, "Node Type");
  if (const std::string rel = text(node, "Relation Name"); !rel.empty()) n.Title += " on " + rel;
  n.Detail = detail(node, actual);
  // Taken before the push, this is the node's own index; an index stays valid when the recursion
  // grows the vector, where a reference might not.
  const int self = static_cast<int>(out.Nodes.size());
  out.Nodes.push_back(std::move(n));
  if (auto kids = node.find("Plans"); kids != node.end() && kids->is_array()) {
    for (const Json& kid : *kids) walk(kid, self, actual, out);
  }
}

std::optional<Plan> parse(const ResultSet& rows, bool actual) {
  // A truncated cell holds only part of the JSON, so it is turned away before parsing.
  if (rows.Rows.size() != 1 || rows.Rows[0].size() != 1 || rows.Rows[0][0].Truncated) {
    return std::nullopt;
  }
  // With exceptions off, malformed text yields a discarded value, which fails the is_array test
  // below.
  const Json doc = Json::parse(rows.Rows[0][0].Data, nullptr, false);
  if (!doc.is_array() || doc.empty() || !doc[0].is_object() || !doc[0].contains("Plan")) {
    return std::nullopt;
  }
  Plan out;
  out.Notice = actual ? "Actual timings from running the statement once." : kEstimatedPlanNotice;
  walk(doc[0]["Plan"], -1, actual, out);
  return out;
}

std::optional<Plan> plan(const ResultSet& rows) { return parse(rows, false); }
std::optional<Plan> analyzePlan(const ResultSet& rows) { return parse(rows, true); }

}  // namespace

const explainHooks postgresExplain{planSQL, plan, analyzePlan};

}  // namespace vantel::db
