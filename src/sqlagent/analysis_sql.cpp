/*
 * Builds the SQL for searching columns, reading table statistics, estimating row counts and
 * profiling a column, but runs none of it. Each builder picks its text by comparing the dialect
 * string, and the three catalog builders treat any name other than postgres, sqlserver and mysql
 * as SQLite. Catalog look-ups bind their names as arguments in placeholder order, while the target
 * and column texts are spliced into the SQL, so those must arrive ready for use as identifiers.
 * Row caps appear both in Limit and, for searches and profiles, in the SQL itself.
 */
#include "sqlagent/analysis_sql.h"

#include <fmt/format.h>

#include <string>

namespace vantel::agent {
namespace {

// The search texts below spell out 200 themselves, so a change here must be made in each of them
// too.
constexpr int kSearchRows = 200;
constexpr int kCommonValues = 10;

// The pattern for LIKE with `escape` before each of its own escape, percent and underscore.
std::string likePattern(std::string_view pattern, char escape) {
  std::string out = "%";
  for (const char c : pattern) {
    // With "!" as the escape, user_id becomes %user!_id%, so the underscore matches only itself.
    // An empty pattern becomes %%, which matches every name.
    if (c == escape || c == '%' || c == '_') out += escape;
    out += c;
  }
  out += '%';
  return out;
}

}  // namespace

// MySQL escapes with "!": under sql_mode NO_BACKSLASH_ESCAPES its LIKE has no default escape
// character, and "\_" would then match only a backslash and an underscore.
db::Statement searchStatement(std::string_view dialect, std::string_view pattern) {
  db::Statement st;
  st.Limit = static_cast<int>(kSearchRows);
  if (dialect == "postgres") {
    // Names are lowered here but the pattern is bound as given, so it has to be in lower case
    // already. $1 is numbered and serves both comparisons with one argument.
    st.SQL =
        "SELECT table_schema, table_name, column_name, data_type FROM information_schema.columns\n"
        "WHERE table_schema NOT IN ('pg_catalog', 'information_schema') AND (lower(table_name) "
        "LIKE $1 ESCAPE '\\' OR lower(column_name) LIKE $1 ESCAPE '\\')\n"
        "ORDER BY table_schema, table_name, ordinal_position LIMIT 200";
    st.Args = {likePattern(pattern, '\\')};
  } else if (dialect == "sqlserver") {
    st.SQL =
        "SELECT TOP (200) table_schema, table_name, column_name, data_type FROM "
        "information_schema.columns\n"
        "WHERE (LOWER(table_name) LIKE @p1 ESCAPE '\\' OR LOWER(column_name) LIKE @p1 ESCAPE "
        "'\\')\n"
        "ORDER BY table_schema, table_name, ordinal_position";
    st.Args = {likePattern(pattern, '\\')};
  } else if (dialect == "mysql") {
    // column_type carries the full type, such as varchar(40), where data_type would say only
    // varchar. The search stays within the connection's current database.
    st.SQL =
        "SELECT table_schema, table_name, column_name, column_type FROM "
        "information_schema.columns\n"
        "WHERE table_schema = DATABASE() AND (LOWER(table_name) LIKE ? ESCAPE '!' OR "
        "LOWER(column_name) LIKE ? ESCAPE '!')\n"
        "ORDER BY table_name, ordinal_position LIMIT 200";
    const std::string like = likePattern(pattern, '!');
    // Each ? takes its own argument, so the pattern is bound twice.
    st.Args = {like, like};
  } else {
    st.SQL =
        "SELECT 'main', m.name, p.name, p.type FROM sqlite_schema m JOIN pragma_table_info(m.name) "
        "p\n"
        "WHERE m.type IN ('table', 'view') AND (lower(m.name) LIKE ? ESCAPE '\\' OR lower(p.name) "
        "LIKE ? ESCAPE '\\')\n"
        "ORDER BY m.name, p.cid LIMIT 200";
    const std::string like = likePattern(pattern, '\\');
    st.Args = {like, like};
  }
  return st;
}

statsQuery statsStatement(std::string_view dialect, const db::TableIdentity& table) {
  statsQuery out;
  db::Statement& st = out.statement;
  st.Limit = 1;
  if (dialect == "postgres") {
    // The left join keeps a table that has no row in pg_stat_user_tables, with its counters null.
    // total_bytes also covers TOAST data and side forks, so it can exceed table_bytes plus
    // index_bytes.
    st.SQL =
        "SELECT c.reltuples::bigint AS estimated_rows, s.n_live_tup AS live_rows_estimate, "
        "s.n_dead_tup AS dead_rows_estimate,\n"
        "pg_total_relation_size(c.oid) AS total_bytes, pg_relation_size(c.oid) AS table_bytes, "
        "pg_indexes_size(c.oid) AS index_bytes,\n"
        "(SELECT count(*) FROM pg_index i WHERE i.indrelid = c.oid) AS indexes,\n"
        "s.last_analyze, s.last_autoanalyze, s.last_vacuum, s.last_autovacuum, s.seq_scan, "
        "s.idx_scan\n"
        "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace\n"
        "LEFT JOIN pg_stat_user_tables s ON s.schemaname = n.nspname AND s.relname = c.relname\n"
        "WHERE n.nspname = $1 AND c.relname = $2";
    st.Args = {table.Schema, table.Name};
    out.note =
        "estimated_rows comes from the last ANALYZE (-1 or 0 means never analyzed); seq_scan and "
        "idx_scan count scans since statistics were reset.";
  } else if (dialect == "sqlserver") {
    // An allocation unit's container_id refers to hobt_id for types 1 and 3 but to partition_id
    // for type 2, hence the two-armed join. Sizes need bigint: 262,144 pages of 8192 bytes already
    // pass the int maximum.
    st.SQL =
        "SELECT SUM(CASE WHEN p.index_id IN (0, 1) THEN p.rows END) AS estimated_rows,\n"
        "SUM(CAST(a.total_pages AS bigint)) * 8192 AS total_bytes, SUM(CAST(a.used_pages AS "
        "bigint)) * 8192 AS table_bytes,\n"
        "SUM(CASE WHEN p.index_id > 1 THEN CAST(a.used_pages AS bigint) ELSE 0 END) * 8192 AS "
        "index_bytes,\n"
        "(SELECT COUNT(*) FROM sys.indexes i WHERE i.object_id = o.object_id) AS indexes,\n"
        "o.create_date AS create_time, o.modify_date AS update_time\n"
        "FROM sys.objects o JOIN sys.schemas s ON s.schema_id = o.schema_id\n"
        "JOIN sys.partitions p ON p.object_id = o.object_id\n"
        "JOIN sys.allocation_units a ON (a.type IN (1, 3) AND a.container_id = p.hobt_id) OR "
        "(a.type = 2 AND a.container_id = p.partition_id)\n"
        "WHERE s.name = @p1 AND o.name = @p2\n"
        "GROUP BY o.object_id, o.create_date, o.modify_date";
    st.Args = {table.Schema, table.Name};
    out.note =
        "Row counts come from sys.partitions metadata, kept current as rows change; sizes are "
        "allocation-unit pages of 8 KB.";
  } else if (dialect == "mysql") {
    // information_schema.statistics has one row per indexed column, so DISTINCT makes a
    // three-column index count once.
    st.SQL =
        "SELECT t.table_rows AS estimated_rows, t.data_length AS table_bytes, t.index_length AS "
        "index_bytes,\n"
        "t.data_length + t.index_length AS total_bytes, t.engine AS engine, t.create_time AS "
        "create_time, t.update_time AS update_time,\n"
        "(SELECT COUNT(DISTINCT s.index_name) FROM information_schema.statistics s WHERE "
        "s.table_schema = t.table_schema AND s.table_name = t.table_name) AS indexes\n"
        "FROM information_schema.tables t WHERE t.table_schema = ? AND t.table_name = ?";
    st.Args = {table.Schema, table.Name};
    out.note =
        "InnoDB row counts and sizes are estimates; MySQL does not report when statistics were "
        "last analyzed.";
  } else {
    // Both values are scalar subqueries, so one row comes back even when no such table exists;
    // indexes is then 0. Only the name is bound, and the schema plays no part.
    st.SQL =
        "SELECT (SELECT page_count * page_size FROM pragma_page_count(), pragma_page_size()) AS "
        "database_bytes,\n"
        "(SELECT count(*) FROM sqlite_schema WHERE type = 'index' AND tbl_name = ?) AS indexes";
    st.Args = {table.Name};
    out.note = "SQLite keeps no row estimates or table sizes; database_bytes is the whole file.";
  }
  return out;
}

db::Statement estimateStatement(std::string_view dialect, std::string_view schema,
                                std::string_view name, std::string_view target) {
  db::Statement st;
  st.Limit = 1;
  if (dialect == "postgres") {
    // Null means that no estimate is available. A table with reltuples of 0 or -1 reports 0 rows
    // only while it is under 8 MiB (8388608 bytes); a larger one falls through the CASE to null,
    // so it is not mistaken for empty. Views and other relation kinds also give null.
    st.SQL =
        "SELECT CASE WHEN c.relkind NOT IN ('r', 'm') THEN NULL WHEN c.reltuples > 0 THEN "
        "c.reltuples::bigint\n"
        "WHEN pg_relation_size(c.oid) < 8388608 THEN 0 END\n"
        "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = $1 AND "
        "c.relname = $2";
    st.Args = {std::string(schema), std::string(name)};
  } else if (dialect == "sqlserver") {
    // Index ids 0 and 1 are the heap and the clustered index, which hold the table's own rows. Two
    // partitions of 500 and 700 rows sum to 1200, and nonclustered indexes do not count them
    // again.
    st.SQL =
        "SELECT CASE WHEN o.type = 'U' THEN SUM(CASE WHEN p.index_id IN (0, 1) THEN p.rows END) "
        "END\n"
        "FROM sys.objects o JOIN sys.schemas s ON s.schema_id = o.schema_id\n"
        "JOIN sys.partitions p ON p.object_id = o.object_id WHERE s.name = @p1 AND o.name = @p2\n"
        "GROUP BY o.type";
    st.Args = {std::string(schema), std::string(name)};
  } else if (dialect == "mysql") {
    // A view yields null rather than a number, while an unknown table yields no row at all.
    st.SQL =
        "SELECT CASE WHEN table_type = 'BASE TABLE' THEN table_rows END FROM "
        "information_schema.tables\n"
        "WHERE table_schema = ? AND table_name = ?";
    st.Args = {std::string(schema), std::string(name)};
  } else {
    // A table name cannot be a bound argument, so target goes into the text. The highest rowid
    // stands in for the count without a full scan: with rowids 1 to 100 and the first 40 rows
    // deleted it still says 100. An empty table gives 0.
    st.SQL = "SELECT coalesce(max(rowid), 0) FROM " + std::string(target);
  }
  return st;
}

profileQueries profileStatements(std::string_view dialect, std::string_view column,
                                 std::string_view target, bool whole, bool masked) {
  const bool sqlserver = dialect == "sqlserver";
  // Exactly one of top and limit returns text for a given dialect, so each query can carry both
  // slots. For n = 10 that is " TOP (10)" on SQL Server and " LIMIT 10" elsewhere.
  const auto top = [&](int n) { return sqlserver ? fmt::format(" TOP ({})", n) : std::string(); };
  const auto limit = [&](int n) { return sqlserver ? std::string() : fmt::format(" LIMIT {}", n); };
  profileQueries out;
  // The sample has no ORDER BY, so it is whichever rows the server returns first, not a random
  // choice. Its figures describe the sample and not the table. The alias is there because several
  // servers reject an unnamed derived table.
  out.source = whole ? std::string(target)
                     : fmt::format("(SELECT{} {} FROM {}{}) AS sample", top(kProfileSampleRows),
                                   column, target, limit(kProfileSampleRows));
  // COUNT(*) includes nulls and the other two do not: the values 5, 5 and null give 3, 2 and 1.
  std::string select = fmt::format(
      "COUNT(*) AS total_rows, COUNT({0}) AS non_null, COUNT(DISTINCT {0}) AS distinct_values",
      column);
  // MIN and MAX would return stored values instead of counts, so a masked column goes without
  // them.
  if (!masked) select += fmt::format(", MIN({0}) AS min_value, MAX({0}) AS max_value", column);
  out.counts.SQL = "SELECT " + select + " FROM " + out.source;
  out.counts.Limit = 1;
  // Nulls form a group of their own and can appear among the common values. Ties have no second
  // sort key, so which of them make the last places may vary.
  out.common.SQL = fmt::format(
      "SELECT{} {} AS value, COUNT(*) AS row_count FROM {} GROUP BY {} ORDER BY COUNT(*) DESC{}",
      top(kCommonValues), column, out.source, column, limit(kCommonValues));
  out.common.Limit = kCommonValues;
  return out;
}

}  // namespace vantel::agent
