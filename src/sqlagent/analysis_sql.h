// The statements of the analysis tools in each dialect ("postgres", "mysql" for MySQL and
// MariaDB, "sqlserver"; anything else reads as SQLite). Pure: they build text and arguments only.
#pragma once

#include <string>
#include <string_view>

#include "dbclient/drivers/records.h"

namespace vantel::agent {

// The column search for a lower-case fragment, bounded to 200 rows by the statement itself.
[[nodiscard]] db::Statement searchStatement(std::string_view dialect, std::string_view pattern);

// The one-row statistics read of a table and the note that explains its figures.
struct statsQuery {
  db::Statement statement;
  std::string note;
};
[[nodiscard]] statsQuery statsStatement(std::string_view dialect, const db::TableIdentity& table);

// The catalog's row estimate of a table; on SQLite the largest rowid of the FROM target.
[[nodiscard]] db::Statement estimateStatement(std::string_view dialect, std::string_view schema,
                                              std::string_view name, std::string_view target);

// Rows a profile of a large or unknown-sized table samples.
inline constexpr int kProfileSampleRows = 100'000;

// A column profile's two reads over one row source: the table itself, or a sample of its first
// kProfileSampleRows rows. The column comes quoted.
struct profileQueries {
  std::string source;
  db::Statement counts;  // total_rows, non_null, distinct_values and, unless masked, min and max
  db::Statement common;  // the ten most common values and their row counts
};
[[nodiscard]] profileQueries profileStatements(std::string_view dialect, std::string_view column,
                                               std::string_view target, bool whole, bool masked);

}  // namespace vantel::agent
