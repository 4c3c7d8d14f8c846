// SQL Server plans: an explain read answers SHOWPLAN_XML documents (one row each). Every
// statement (Stmt* element) is a root node, titled by its StatementType with its text as detail;
// every RelOp below it is a node under the nearest enclosing RelOp or statement, titled by its
// PhysicalOp with its logical operator and estimates as detail.
#include <fmt/format.h>

#include <pugixml.hpp>

#include "dbclient/drivers/explain.h"
#include "dbclient/drivers/sqlserver/sqlserver_driver.h"

namespace vantel::db {

namespace {

std::string_view localName(const pugi::xml_node& n) {
  std::string_view name = n.name();
  const size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::string planSQL(std::string_view statement) { return std::string(statement); }

void walk(const pugi::xml_node& n, int parent, Plan& plan) {
  for (pugi::xml_node child : n.children()) {
    if (child.type() != pugi::node_element) continue;
    const std::string_view name = localName(child);
    int under = parent;
    if (name.starts_with("Stmt")) {
      PlanNode node;
      node.Parent = -1;
      node.Title = child.attribute("StatementType").value();
      if (node.Title.empty()) node.Title = std::string(name);
      node.Detail = child.attribute("StatementText").value();
      plan.Nodes.push_back(std::move(node));
      under = static_cast<int>(plan.Nodes.size()) - 1;
    } else if (name == "RelOp") {
      PlanNode node;
      node.Parent = parent;
      node.Title = child.attribute("PhysicalOp").value();
      node.Detail = fmt::format("{} rows={} cost={}", child.attribute("LogicalOp").value(),
                                child.attribute("EstimateRows").value(),
                                child.attribute("EstimatedTotalSubtreeCost").value());
      plan.Nodes.push_back(std::move(node));
      under = static_cast<int>(plan.Nodes.size()) - 1;
    }
    walk(child, under, plan);
  }
}

std::optional<Plan> plan(const ResultSet& rows) {
  if (rows.Columns.size() != 1 || rows.Columns[0].Name != kShowplanColumn) return std::nullopt;
  Plan out;
  for (const Row& row : rows.Rows) {
    if (row.empty() || row[0].Kind != Kind::Text) continue;
    pugi::xml_document doc;
    if (!doc.load_buffer(row[0].Data.data(), row[0].Data.size())) return std::nullopt;
    walk(doc, -1, out);
  }
  if (out.Nodes.empty()) return std::nullopt;
  out.Notice = kEstimatedPlanNotice;
  return out;
}

}  // namespace

const explainHooks sqlserverExplain{&planSQL, &plan, nullptr};

}  // namespace vantel::db
