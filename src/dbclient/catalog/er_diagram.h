// The graph of the Schema ER diagram: the tab's catalog tables as nodes and their declared
// foreign keys as edges, one per column pair.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"

namespace vantel::db {

class Workspace;

// Nodes a diagram holds at most, and the foreign-key rows read (database-wide on the server
// engines, per table on SQLite).
inline constexpr size_t kERNodes = 128;
inline constexpr int kERServerRows = 10'000;
inline constexpr int kERTableRows = 1'000;

struct ERNode {
  std::string Table;   // the table's key in the catalog list, as the list holds it
  std::string Label;   // the name, with its schema unless that is empty, public or SQLite's main
  std::string Schema;  // empty when the catalog gives none
  friend bool operator==(const ERNode&, const ERNode&) = default;
};

struct EREdge {
  int From = 0;  // index of the referencing node
  int To = 0;    // index of the referenced node
  std::string FromColumn;
  std::string ToColumn;
  std::string Constraint;  // the key's name; on SQLite its number within the table
  friend bool operator==(const EREdge&, const EREdge&) = default;
};

struct ERGraph {
  std::vector<ERNode> Nodes;  // the first kERNodes catalog entries, in list order
  std::vector<EREdge> Edges;  // sorted by From, To, FromColumn
  bool Truncated = false;     // the catalog holds more than kERNodes tables
};

// The diagram of the workspace's catalog as it is at the call.
[[nodiscard]] Result<ERGraph> ERDiagram(Workspace& workspace, const Context& ctx);

}  // namespace vantel::db
