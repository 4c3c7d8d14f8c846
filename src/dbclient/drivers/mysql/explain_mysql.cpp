// MySQL and MariaDB plans: EXPLAIN FORMAT=JSON answers one row holding {"query_block": ...};
// every "query_block" and "table" object becomes a node under the nearest one above it. The
// EXPLAIN ANALYZE text tree of MySQL 8 ("-> " lines indented by depth) is read by indentation.
#include <fmt/format.h>

#include <vector>

#include "base/json.h"
#include "dbclient/drivers/explain.h"

namespace vantel::db {

namespace {

std::string planSQL(std::string_view statement) {
  std::string sql = "EXPLAIN FORMAT=JSON ";
  sql += statement;
  return sql;
}

// A missing key gives an empty string, and a value that is not a string gives its JSON text, so
// select_id 1 reads as "1".
std::string text(const Json& node, const char* key) {
  auto it = node.find(key);
  if (it == node.end()) return {};
  return it->is_string() ? it->get<std::string>() : it->dump();
}

// Depth-first, with a parent's node stored before its children, so Parent is a smaller index or -1
// at the root. Other objects and arrays add no node and pass `parent` through: two "table" objects
// in an array inside query block 0 become nodes 1 and 2, both with Parent 0.
void walk(const Json& value, int parent, Plan& out) {
  if (value.is_array()) {
    for (const Json& v : value) walk(v, parent, out);
    return;
  }
  if (!value.is_object()) return;
  for (auto it = value.begin(); it != value.end(); ++it) {
    const Json& v = it.value();
    if (!v.is_object() && !v.is_array()) continue;
    int next = parent;
    if ((it.key() == "query_block" || it.key() == "table") && v.is_object()) {
      PlanNode n;
      n.Parent = parent;
      if (it.key() == "query_block") {
        n.Title = "query block #" + text(v, "select_id");
      } else {
        n.Title = text(v, "table_name");
        if (const std::string a = text(v, "access_type"); !a.empty()) n.Title += " (" + a + ")";
        for (const char* key : {"key", "rows", "filtered", "attached_condition"}) {
          if (!v.contains(key)) continue;
          if (!n.Detail.empty()) n.Detail += '\n';
          n.Detail += fmt::format("{}: {}", key, text(v, key));
        }
      }
      // Taken before the push, this is the index the node is about to get, and its children need
      // it as their parent.
      next = static_cast<int>(out.Nodes.size());
      out.Nodes.push_back(std::move(n));
    }
    walk(v, next, out);
  }
}

std::optional<Plan> plan(const ResultSet& rows) {
  if (rows.Rows.size() != 1 || rows.Rows[0].size() != 1 || rows.Rows[0][0].Truncated) {
    return std::nullopt;
  }
  // With exceptions off, malformed JSON yields a discarded value, which fails the is_object test
  // below.
  const Json doc = Json::parse(rows.Rows[0][0].Data, nullptr, false);
  if (!doc.is_object() || !doc.contains("query_block")) return std::nullopt;
  Plan out;
  out.Notice = kEstimatedPlanNotice;
  walk(doc, -1, out);
  return out;
}

std::optional<Plan> analyzePlan(const ResultSet& rows) {
  if (rows.Rows.size() != 1 || rows.Rows[0].empty() || rows.Rows[0][0].Truncated) {
    return std::nullopt;
  }
  Plan out;
  out.Notice = "Actual timings from running the statement once.";
  // The path from a root to the latest node, with indents strictly increasing. For indents 0, 4, 4
  // the third line pops the second, so both get node 0 as parent.
  std::vector<std::pair<size_t, int>> stack;  // (indent, node index)
  std::string_view all = rows.Rows[0][0].Data;
  while (!all.empty()) {
    const size_t nl = all.find('\n');
    std::string_view line = all.substr(0, nl);
    all = nl == std::string_view::npos ? std::string_view() : all.substr(nl + 1);
    const size_t indent = line.find("-> ");
    if (indent == std::string_view::npos) continue;
    while (!stack.empty() && stack.back().first >= indent) stack.pop_back();
    PlanNode n;
    n.Parent = stack.empty() ? -1 : stack.back().second;
    std::string_view body = line.substr(indent + 3);
    // Two spaces before the parenthesis mark the figures, so "Filter: (a > 1)  (cost=2)" keeps its
    // condition in Title and puts "(cost=2)" in Detail.
    const size_t paren = body.find("  (");
    n.Title.assign(body.substr(0, paren));
    if (paren != std::string_view::npos) n.Detail.assign(body.substr(paren + 2));
    stack.emplace_back(indent, static_cast<int>(out.Nodes.size()));
    out.Nodes.push_back(std::move(n));
  }
  // Text without a single arrow line counts as no plan, not as an empty one.
  if (out.Nodes.empty()) return std::nullopt;
  return out;
}

}  // namespace

const explainHooks mysqlExplain{planSQL, plan, analyzePlan};

}  // namespace vantel::db
