// The performance tool's index analyses, apart from the reads that feed them: which indexes
// another one covers, and which foreign keys no index starts with.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dbclient/core/request.h"

namespace vantel::agent {

// One index as the analyses see it.
struct index {
  std::string schema;
  std::string table;
  std::string name;
  std::string kind;                  // the access method or index type as the engine names it
  std::vector<std::string> columns;  // key columns in key order; a prefix column as name(10)
  bool unique = false;               // unique or primary key
  bool skip = false;                 // partial, filtered, expression or without columns
};

// The error text followed, for a known permission error of MySQL or PostgreSQL, by what an
// administrator can grant.
[[nodiscard]] std::string privilegeHint(std::string_view error);

// The areas of the performance tool, in the order offered.
inline constexpr std::string_view kPerformanceAreas[] = {
    "slow_statements",   "running",         "locks",       "unused_indexes",
    "redundant_indexes", "missing_indexes", "table_health"};

// Most indexes one analysis reads.
inline constexpr int kIndexRows = 5'000;

// The indexes of an `indexes` read: schema, table, name, kind, columns joined by commas, unique
// flag, skip flag.
[[nodiscard]] std::vector<index> indexList(const db::Response& rows);

// The redundant-index rows: table_name, index_name, columns, covered_by, covered_by_columns.
[[nodiscard]] db::Response redundantRows(const std::vector<index>& indexes);

// The rows of foreign keys (DeclaredForeignKeys rows) that no index starts with: table_name,
// finding, columns, detail.
[[nodiscard]] db::Response uncoveredKeyRows(const std::vector<index>& indexes,
                                            const db::Response& keys);

// A result set of TEXT columns with these names.
[[nodiscard]] db::Response textResult(const std::vector<std::string>& columns);
// Appends one row of texts to a result of textResult.
void addTextRow(db::Response& result, const std::vector<std::string>& cells);

// The statement an area reads for a dialect; empty when the dialect has none. `texts`: the
// statement-text columns of running and locks are read.
[[nodiscard]] std::string areaStatement(std::string_view area, std::string_view dialect,
                                        bool texts);
// The `indexes` statement of a dialect.
[[nodiscard]] std::string indexesStatement(std::string_view dialect);

}  // namespace vantel::agent
