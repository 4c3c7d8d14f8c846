// The SHOWPLAN_XML check of a read: every statement of the batch is an element whose name starts
// with "Stmt" (StmtSimple, StmtCond, StmtCursor, ...), nested ones included; a read is exactly one
// StmtSimple whose StatementType is SELECT.
#include <pugixml.hpp>

#include <string>
#include <string_view>
#include <vector>

#include "dbclient/drivers/sqlserver/sqlserver_driver.h"

namespace vantel::db {

namespace {

std::string_view localName(const pugi::xml_node& n) {
  std::string_view name = n.name();
  const size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

void collect(const pugi::xml_node& n, std::vector<pugi::xml_node>& statements) {
  for (pugi::xml_node child : n.children()) {
    if (child.type() != pugi::node_element) continue;
    if (localName(child).starts_with("Stmt")) statements.push_back(child);
    collect(child, statements);
  }
}

}  // namespace

bool planIsOneSelect(const std::vector<std::string>& planXML) {
  std::vector<pugi::xml_node> statements;
  std::vector<pugi::xml_document> docs(planXML.size());
  for (size_t i = 0; i < planXML.size(); ++i) {
    if (!docs[i].load_buffer(planXML[i].data(), planXML[i].size())) return false;
    collect(docs[i], statements);
  }
  if (statements.size() != 1 || localName(statements[0]) != "StmtSimple") return false;
  return std::string_view(statements[0].attribute("StatementType").value()) == "SELECT";
}

}  // namespace vantel::db
