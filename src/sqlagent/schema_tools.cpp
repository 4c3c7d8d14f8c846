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
#include "sqlagent/analysis.h"
#include "sqlagent/analysis_sql.h"
#include "sqlagent/text.h"
#include "sqlagent/toolbox.h"

namespace vantel::agent {
namespace {

// Counted in bytes on the trimmed, lower-cased pattern, so letters outside ASCII use up more than
// one each.
constexpr size_t kPatternBytes = 64;
constexpr size_t kSearchRows = 200;
// The bound is inclusive: a SQLite table whose estimate is exactly 1,000,000 is still counted, one
// at 1,000,001 is not.
constexpr int64_t kCountedRows = 1'000'000;

constexpr std::string_view kSearchNote =
    "A table matches when its name or a column name contains the pattern; all its matching "
    "columns are listed.";

// The number at the start of the first cell, -1 when there is none.
int64_t firstNumber(const db::Response& response) {
  // A failed read and a cell without a number look the same to the caller; the error text is not
  // passed on.
  if (!response.Error.empty()) return -1;
  const std::string text = cellText(0, 0, response);
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole cell has to be the number: "42" gives 42, while "42.5" and "42 rows" leave
  // characters unread and give -1.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return -1;
  return value;
}

}  // namespace

// Values stay JSON strings, numbers included, so a count of 42 is sent as "42".
Json textObject(const std::map<std::string, std::string>& texts) {
  Json out = Json::object();
  for (const auto& [key, value] : texts) out[key] = value;
  return out;
}

// Maps schema and name to the identity shown to the model. Tables and Catalog are walked by one
// index, so entry i of both must describe the same table; surplus entries of the longer list are
// skipped, and the first of two equal keys is kept.
std::map<identityKey, std::string> catalogNames(const db::Response& catalog) {
  std::map<identityKey, std::string> out;
  for (size_t i = 0; i < catalog.Tables.size() && i < catalog.Catalog.size(); ++i) {
    out.try_emplace({catalog.Catalog[i].Schema, catalog.Catalog[i].Name}, catalog.Tables[i]);
  }
  return out;
}

// Gives -1 when no estimate can be had, which tableStats takes as a reason not to count. SQLite
// needs two reads, the type and then the estimate; the three named servers need one.
int64_t Toolbox::estimateRows(const Context& ctx, std::string_view dialect, std::string_view schema,
                              std::string_view name, std::string_view target) {
  // SQLite is recognised by exclusion, here and in tableStats. A new server dialect has to join
  // both conditions, or it would be asked for sqlite_schema.
  if (dialect != "postgres" && dialect != "mysql" && dialect != "sqlserver") {
    // SQLite answers max(rowid) of a view with NULL rather than an error, so the relation's
    // type is read first: only a plain table has rowids that bound its size.
    db::Statement type;
    type.SQL = "SELECT type FROM sqlite_schema WHERE name = ?";
    type.Args = {std::string(name)};
    type.Limit = 1;
    const db::Response kind = db::ReadStatement(*w, ctx, type);
    if (!kind.Error.empty() || cellText(0, 0, kind) != "table") return -1;
  }
  const db::Statement st = estimateStatement(dialect, schema, name, target);
  return firstNumber(db::ReadStatement(*w, ctx, st));
}

toolValue Toolbox::searchSchema(const Context& ctx, std::string_view pattern, Step& step) {
  const std::string normal = lowerText(trimSpace(pattern));
  // Recorded before the checks, so a rejected pattern still shows up in the step.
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
    // Dropped before the row touches matches or tables, so neither the list nor the counts in the
    // summary give away a denied table.
    if (privacy.denied(schema, table)) continue;
    const auto it = names.find({schema, table});
    // A table found in the database but not listed in the catalog is shown by its bare name.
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

// Resolves the table, builds the dialect's statistics statement, widens it for SQLite with a count
// or a bound, and runs the lot as a single read. The note grows along with the SQL, so the model
// is told how the figures came about.
toolValue Toolbox::tableStats(const Context& ctx, std::string_view table, Step& step) {
  step.Input = std::string(table);
  Result<db::TableIdentity> found = identity(ctx, table);
  if (!found) return failed(step, found.error().message());
  const std::string dialect = catalog(ctx).Dialect;
  statsQuery query = statsStatement(dialect, *found);
  const bool sqlite = dialect != "postgres" && dialect != "mysql" && dialect != "sqlserver";
  // Toolbox::dataRead uses the same condition to have the count approved and audited, so the two
  // must change together. Below this level no estimate is made and the statement runs as built.
  if (sqlite && access >= kAccessAsk) {
    Result<std::string> target = fromTarget(ctx, table);
    if (!target) return failed(step, target.error().message());
    const int64_t estimate = estimateRows(ctx, dialect, found->Schema, found->Name, *target);
    if (estimate < 0) {
      query.note +=
          " It has no rowid to bound its size (a view or WITHOUT ROWID table), so no COUNT(*) "
          "was run, to avoid a full scan.";
    } else if (estimate <= kCountedRows) {
      // The text is glued to the end of the statement, so the SQLite statement must end inside its
      // select list, with no FROM clause or semicolon after it.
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
    // Only the first row is read. If two columns share a name, the first one's value stays.
    stats.try_emplace(read.Columns[c].Name, cellText(0, c, read));
  }
  step.Summary = "statistics";
  // The later key overwrites the earlier one, so an exact count wins over an estimate. An empty
  // value is passed over and leaves the plain summary standing.
  for (const char* key : {"estimated_rows", "exact_rows"}) {
    if (const auto it = stats.find(key); it != stats.end() && !it->second.empty()) {
      step.Summary = std::string(key) + " " + it->second;
    }
  }
  return Json{{"note", query.note}, {"stats", textObject(stats)}, {"table", std::string(table)}};
}

}  // namespace vantel::agent
