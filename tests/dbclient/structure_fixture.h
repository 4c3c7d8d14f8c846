// Test helpers for structure changes: a draft that keeps a loaded structure as it is, for a test
// to change one thing in.
#pragma once

#include <vector>

#include "dbclient/writes/structure.h"

namespace vantel::db::testing {

inline std::vector<ColumnDraft> Keep(const TableStructure& t) {
  std::vector<ColumnDraft> out;
  for (size_t i = 0; i < t.Columns.size(); ++i) {
    const StructureColumn& c = t.Columns[i];
    out.push_back({static_cast<int>(i), false, c.Name, c.Type, c.Default, c.NotNull});
  }
  return out;
}

inline std::vector<IndexDraft> KeepIndexes(const TableStructure& t) {
  std::vector<IndexDraft> out;
  for (size_t i = 0; i < t.Indexes.size(); ++i) {
    out.push_back({static_cast<int>(i), false, t.Indexes[i].Name, "", false});
  }
  return out;
}

}  // namespace vantel::db::testing
