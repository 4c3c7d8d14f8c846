// The values a CSV export and import must keep apart, for the round trips on every engine: an
// empty text, NULL, the text \N, and texts the CSV must quote (a double quote, a comma, line
// breaks, a tab, a leading space, the end-of-data marker).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbclient/transfer/export.h"
#include "dbclient/transfer/import_run.h"

namespace vantel::db::testing {

// Row i + 1 of the table holds value i.
inline const std::vector<std::optional<std::string>>& RoundTripValues() {
  static const std::vector<std::optional<std::string>> values = {
      "", std::nullopt, "\\N", "\"", ",", "a\nb", "\t", "crlf\r\nend", " lead", "\\.", "plain"};
  return values;
}

// "INSERT INTO <table> (id, v) VALUES ..." with every text as a hex literal of the dialect, so
// that no engine's escaping rule touches it.
inline std::string RoundTripInsert(const std::string& table, std::string_view dialect) {
  std::string sql = "INSERT INTO " + table + " (id, v) VALUES ";
  const auto& values = RoundTripValues();
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) sql += ", ";
    sql += "(" + std::to_string(i + 1) + ", ";
    if (!values[i]) {
      sql += "NULL";
    } else if (dialect == "postgres") {
      sql += "convert_from('\\x" + hexBytes(*values[i]) + "'::bytea, 'UTF8')";
    } else if (dialect == "mysql") {
      sql += "CONVERT(X'" + hexBytes(*values[i]) + "' USING utf8mb4)";
    } else {
      sql += "CAST(X'" + hexBytes(*values[i]) + "' AS TEXT)";
    }
    sql += ")";
  }
  return sql + ";";
}

// The exported file's records of the first three rows: the empty text quoted, NULL as the bare
// marker, the marker's text quoted.
inline constexpr std::string_view kRoundTripHead = "id,v\n1,\"\"\n2,\\N\n3,\"\\N\"\n";

// An import of the CSV at `path` into the two columns (id, v) of `table` with the defaults.
inline ImportPlan RoundTripPlan(const std::string& table, const std::string& path) {
  ImportPlan p;
  p.Table = table;
  p.Path = path;
  p.Fields = 2;
  p.Source = {0, 1};
  p.Columns = {"id", "v"};
  p.Batch = 1'000;
  return p;
}

}  // namespace vantel::db::testing
