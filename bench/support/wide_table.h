// The read benchmarks' table: rows of 10 mixed columns (integers, reals, short and long text,
// NULLs) over i = 1 .. rows, as the statement that makes it on SQLite or on PostgreSQL.
#pragma once

#include <string>

namespace vantel::bench {

// The columns over i; `pad` is the engine's text of 20 to 320 bytes.
inline std::string WideColumns(const std::string& pad) {
  return "i AS id, i * 3 - 150000 AS neg, CAST(i * 0.5 + 0.25 AS DOUBLE PRECISION) AS half, "
         "'row ' || i AS label, " +
         pad +
         " AS body, CASE WHEN i % 3 = 0 THEN NULL ELSE i END AS third, "
         "CASE WHEN i % 5 = 0 THEN NULL ELSE 'word ' || i END AS word, "
         "CASE WHEN i % 7 = 0 THEN NULL ELSE i * 0.125 + 0.0625 END AS eighth, "
         "CASE WHEN i % 11 = 0 THEN '' ELSE 'k' END AS flag, i % 7 AS seven";
}

inline std::string MakeWideSQLite(const std::string& table, int rows) {
  return "CREATE TABLE " + table + " AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 " +
         "FROM n WHERE i < " + std::to_string(rows) + ") SELECT " +
         WideColumns(
             "substr(replace(hex(zeroblob(20 + i % 300)), '00', 'lorem ipsum '), 1, 20 + i % "
             "300)") +
         " FROM n";
}

inline std::string MakeWidePostgres(const std::string& table, int rows) {
  return "DROP TABLE IF EXISTS " + table + "; CREATE TABLE " + table + " AS SELECT " +
         WideColumns("substr(repeat('lorem ipsum ', 40), 1, 20 + i % 300)") +
         " FROM generate_series(1, " + std::to_string(rows) + ") AS i";
}

}  // namespace vantel::bench
