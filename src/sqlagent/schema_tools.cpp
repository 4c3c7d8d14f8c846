// The schema tools that read only catalog metadata: the column search and the table statistics,
// and the cheap row estimate the analysis tools share. Every read goes through the workspace's
// read-only statement reader; no tool here scans a table that may be large.
#include <fmt/format.h>

#include <charconv>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "dbclient/catalog/read_statement.h"
#include "sqlagent/text.h"
#include "sqlagent/toolbox.h"

namespace vantel::agent {
namespace {

constexpr size_t kPatternBytes = 64;
constexpr size_t kSearchRows = 200;
constexpr int64_t kCountedRows = 1'000'000;

constexpr std::string_view kSearchNote =
    "A table matches when its name or a column name contains the pattern; all its matching "
    "columns are listed.";

// The pattern for LIKE with `escape` before each of its own escape, percent and underscore.
std::string likePattern(std::string_view pattern, char escape) {
  std::string out = "%";
  for (const char c : pattern) {
    if (c == escape || c == '%' || c == '_') out += escape;
    out += c;
  }
  out += '%';
  return out;
}

// The search statement and its arguments by dialect. MySQL escapes with "!": its default
// backslash escape is gone under sql_mode NO_BACKSLASH_ESCAPES, where "\_" would match nothing.
db::Statement searchStatement(std::string_view dialect, std::string_view pattern) {
  db::Statement st;
  st.Limit = static_cast<int>(kSearchRows);
  if (dialect == "postgres") {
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
    st.SQL =
        "SELECT table_schema, table_name, column_name, column_type FROM "
        "information_schema.columns\n"
        "WHERE table_schema = DATABASE() AND (LOWER(table_name) LIKE ? ESCAPE '!' OR "
        "LOWER(column_name) LIKE ? ESCAPE '!')\n"
        "ORDER BY table_name, ordinal_position LIMIT 200";
    const std::string like = likePattern(pattern, '!');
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

struct statsQuery {
  db::Statement statement;
  std::string note;
};

statsQuery statsStatement(std::string_view dialect, const db::TableIdentity& table) {
  statsQuery out;
  db::Statement& st = out.statement;
  st.Limit = 1;
  if (dialect == "postgres") {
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
    st.SQL =
        "SELECT (SELECT page_count * page_size FROM pragma_page_count(), pragma_page_size()) AS "
        "database_bytes,\n"
        "(SELECT count(*) FROM sqlite_schema WHERE type = 'index' AND tbl_name = ?) AS indexes";
    st.Args = {table.Name};
    out.note = "SQLite keeps no row estimates or table sizes; database_bytes is the whole file.";
  }
  return out;
}

// The number at the start of the first cell, -1 when there is none.
int64_t firstNumber(const db::Response& response) {
  if (!response.Error.empty()) return -1;
  const std::string text = cellText(0, 0, response);
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return -1;
  return value;
}

}  // namespace

Json textObject(const std::map<std::string, std::string>& texts) {
  Json out = Json::object();
  for (const auto& [key, value] : texts) out[key] = value;
  return out;
}

std::map<identityKey, std::string> catalogNames(const db::Response& catalog) {
  std::map<identityKey, std::string> out;
  for (size_t i = 0; i < catalog.Tables.size() && i < catalog.Catalog.size(); ++i) {
    out.try_emplace({catalog.Catalog[i].Schema, catalog.Catalog[i].Name}, catalog.Tables[i]);
  }
  return out;
}

int64_t Toolbox::estimateRows(const Context& ctx, std::string_view dialect, std::string_view schema,
                              std::string_view name, std::string_view target) {
  db::Statement st;
  st.Limit = 1;
  if (dialect == "postgres") {
    st.SQL =
        "SELECT CASE WHEN c.relkind NOT IN ('r', 'm') THEN NULL WHEN c.reltuples > 0 THEN "
        "c.reltuples::bigint\n"
        "WHEN pg_relation_size(c.oid) < 8388608 THEN 0 END\n"
        "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = $1 AND "
        "c.relname = $2";
    st.Args = {std::string(schema), std::string(name)};
  } else if (dialect == "sqlserver") {
    st.SQL =
        "SELECT CASE WHEN o.type = 'U' THEN SUM(CASE WHEN p.index_id IN (0, 1) THEN p.rows END) "
        "END\n"
        "FROM sys.objects o JOIN sys.schemas s ON s.schema_id = o.schema_id\n"
        "JOIN sys.partitions p ON p.object_id = o.object_id WHERE s.name = @p1 AND o.name = @p2\n"
        "GROUP BY o.type";
    st.Args = {std::string(schema), std::string(name)};
  } else if (dialect == "mysql") {
    st.SQL =
        "SELECT CASE WHEN table_type = 'BASE TABLE' THEN table_rows END FROM "
        "information_schema.tables\n"
        "WHERE table_schema = ? AND table_name = ?";
    st.Args = {std::string(schema), std::string(name)};
  } else {
    // SQLite answers max(rowid) of a view with NULL rather than an error, so the relation's
    // type is read first: only a plain table has rowids that bound its size.
    db::Statement type;
    type.SQL = "SELECT type FROM sqlite_schema WHERE name = ?";
    type.Args = {std::string(name)};
    type.Limit = 1;
    const db::Response kind = db::ReadStatement(*w, ctx, type);
    if (!kind.Error.empty() || cellText(0, 0, kind) != "table") return -1;
    st.SQL = "SELECT coalesce(max(rowid), 0) FROM " + std::string(target);
  }
  return firstNumber(db::ReadStatement(*w, ctx, st));
}

toolValue Toolbox::searchSchema(const Context& ctx, std::string_view pattern, Step& step) {
  const std::string normal = lowerText(trimSpace(pattern));
  step.Input = normal;
  if (normal.empty() || normal.size() > kPatternBytes) {
    return failed(step, "give a name fragment of at most 64 characters");
  }
  const db::Response list = catalog(ctx);
  const db::Response found = db::ReadStatement(*w, ctx, searchStatement(list.Dialect, normal));
  if (!found.Error.empty()) return failed(step, found.Error);
  const std::map<identityKey, std::string> names = catalogNames(list);
  std::set<std::string> tables;
  Json matches = Json::array();
  for (size_t r = 0; r < found.Rows.size(); ++r) {
    const std::string schema = cellText(r, 0, found);
    const std::string table = cellText(r, 1, found);
    if (privacy.denied(schema, table)) continue;
    const auto it = names.find({schema, table});
    const std::string shown = it != names.end() ? it->second : table;
    tables.insert(shown);
    matches.push_back(
        Json{{"table", shown}, {"column", cellText(r, 2, found)}, {"type", cellText(r, 3, found)}});
  }
  step.Summary = fmt::format("{} columns in {} tables", matches.size(), tables.size());
  const bool limited = matches.size() == kSearchRows;
  return Json{{"limited", limited},
              {"matches", std::move(matches)},
              {"note", kSearchNote},
              {"pattern", normal}};
}

toolValue Toolbox::tableStats(const Context& ctx, std::string_view table, Step& step) {
  step.Input = std::string(table);
  Result<db::TableIdentity> found = identity(ctx, table);
  if (!found) return failed(step, found.error().message());
  const std::string dialect = catalog(ctx).Dialect;
  statsQuery query = statsStatement(dialect, *found);
  const bool sqlite = dialect != "postgres" && dialect != "mysql" && dialect != "sqlserver";
  if (sqlite && access >= kAccessAsk) {
    Result<std::string> target = fromTarget(ctx, table);
    if (!target) return failed(step, target.error().message());
    const int64_t estimate = estimateRows(ctx, dialect, found->Schema, found->Name, *target);
    if (estimate < 0) {
      query.note +=
          " It has no rowid to bound its size (a view or WITHOUT ROWID table), so no COUNT(*) "
          "was run, to avoid a full scan.";
    } else if (estimate <= kCountedRows) {
      query.statement.SQL += ", (SELECT count(*) FROM " + *target + ") AS exact_rows";
      query.note += " exact_rows is a COUNT(*).";
    } else {
      query.statement.SQL += fmt::format(", {} AS max_rowid", estimate);
      query.note += fmt::format(
          " max_rowid bounds the row count; it is over {}, so no COUNT(*) was run, to avoid a "
          "full scan.",
          kCountedRows);
    }
  }
  const db::Response read = db::ReadStatement(*w, ctx, query.statement);
  if (!read.Error.empty()) return failed(step, read.Error);
  if (read.Rows.empty()) return failed(step, "no statistics are visible for this table");
  std::map<std::string, std::string> stats;
  for (size_t c = 0; c < read.Columns.size(); ++c) {
    stats.try_emplace(read.Columns[c].Name, cellText(0, c, read));
  }
  step.Summary = "statistics";
  for (const char* key : {"estimated_rows", "exact_rows"}) {
    if (const auto it = stats.find(key); it != stats.end() && !it->second.empty()) {
      step.Summary = std::string(key) + " " + it->second;
    }
  }
  return Json{{"note", query.note}, {"stats", textObject(stats)}, {"table", std::string(table)}};
}

}  // namespace vantel::agent
