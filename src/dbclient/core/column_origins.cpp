/*
 * Completes the table origins of a result's columns with one extra catalog query on the caller's
 * session. MySQL columns already carry schema and table names, so these are only checked against
 * the base tables; PostgreSQL columns carry a table id and column number, which are looked up and
 * turned into names. Both paths gather the answer in a local container and touch the columns only
 * once the query has succeeded, so a failed read leaves them as they were.
 */
#include "dbclient/core/column_origins.h"

#include <charconv>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "dbclient/core/session.h"
#include "dbclient/drivers/postgres/postgres_metadata.h"

namespace vantel::db {
namespace {

using originKey = std::pair<int64_t, int64_t>;

// The parse result is ignored: empty text, text that does not start with a number and a value too
// large for int64_t all give 0, while "12x" gives 12.
int64_t number(const Cell& cell) {
  int64_t out = 0;
  std::from_chars(cell.Data.data(), cell.Data.data() + cell.Data.size(), out);
  return out;
}

Status originsUnread(const Error& err) {
  return Fail(Error::WithCause(
      "could not read which table columns the result comes from: " + err.message(), err));
}

// MySQL and MariaDB name a view or a common table expression as the origin of its columns,
// as they name a base table: each origin not found among the base tables is marked derived.
Status markDerivedOrigins(const Context& ctx, Session& session, std::vector<Column>& columns) {
  std::set<std::pair<std::string, std::string>> named;
  for (const Column& c : columns)
    if (!c.Origin.Table.empty()) named.insert({c.Origin.Schema, c.Origin.Table});
  if (named.empty()) return Ok();
  Statement st;
  std::string where;
  for (const auto& [schema, table] : named) {
    where += where.empty() ? "" : " OR ";
    where += "(TABLE_SCHEMA = ? AND TABLE_NAME = ?)";
    // Arguments are added in the same pass as the placeholders, so their order matches: two tables
    // give two bracketed pairs and four arguments.
    st.Args.emplace_back(schema);
    st.Args.emplace_back(table);
  }
  st.SQL =
      "SELECT TABLE_SCHEMA, TABLE_NAME FROM information_schema.TABLES WHERE TABLE_TYPE = 'BASE "
      "TABLE' AND (" +
      where + ")";
  st.Limit = static_cast<int>(named.size());
  std::set<std::pair<std::string, std::string>> base;
  EventHandler collect = [&base](const Context&, Event& e) -> Status {
    for (const Row& row : e.Rows)
      if (row.size() >= 2) base.insert({row[0].Data, row[1].Data});
    return Ok();
  };
  if (auto read = session.query(ctx, false, Duration::zero(), collect, st); !read)
    return originsUnread(read.error());
  // A table counts as base only when schema and name both match byte for byte. Derived is only set
  // here, never reset.
  for (Column& c : columns)
    if (!c.Origin.Table.empty() && !base.contains({c.Origin.Schema, c.Origin.Table}))
      c.Origin.Derived = true;
  return Ok();
}

}  // namespace

Status NameColumnOrigins(const Context& ctx, Session& session, std::string_view dialect,
                         std::vector<Column>& columns) {
  if (dialect == "mysql") return markDerivedOrigins(ctx, session, columns);
  if (dialect != "postgres") return Ok();
  Statement st;
  st.SQL = postgresOriginSQL(columns);
  if (st.SQL.empty()) return Ok();
  st.Limit = static_cast<int>(columns.size());
  std::map<originKey, ColumnOrigin> named;
  EventHandler collect = [&named](const Context&, Event& e) -> Status {
    for (const Row& row : e.Rows) {
      if (row.size() < 6) continue;
      // Only a table's own columns (ordinary or partitioned) name where a value comes from.
      const bool table = row[5].Data == "r" || row[5].Data == "p";
      // The two zeros are placeholders: only the names and Derived are copied out below, so each
      // column keeps its own id and number.
      ColumnOrigin o{row[2].Data, row[3].Data, row[4].Data, 0, 0, !table};
      named[{number(row[0]), number(row[1])}] = std::move(o);
    }
    return Ok();
  };
  if (auto read = session.query(ctx, false, Duration::zero(), collect, st); !read)
    return originsUnread(read.error());
  for (Column& c : columns) {
    const auto it = named.find({c.Origin.TableID, c.Origin.ColumnNumber});
    // A column whose id and number brought back no row keeps its origin unchanged, Derived
    // included.
    if (it == named.end()) continue;
    c.Origin.Schema = it->second.Schema;
    c.Origin.Table = it->second.Table;
    c.Origin.Column = it->second.Column;
    c.Origin.Derived = it->second.Derived;
  }
  return Ok();
}

}  // namespace vantel::db
