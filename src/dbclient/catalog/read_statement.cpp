/*
 * Runs one statement on a workspace's session and packs the outcome, rows or error text, into a
 * single Response. LookUpRow builds an equality query from a table, a column and a bound value,
 * then hands it to ReadStatement, which gathers the events of the read. A missing connection, a
 * refused argument or a failed read comes back in Error, so callers must test that first.
 */
#include "dbclient/catalog/read_statement.h"

#include <chrono>
#include <iterator>

#include "dbclient/catalog/row_lookup.h"
#include "dbclient/core/client.h"
#include "dbclient/core/dataset_cache.h"
#include "dbclient/core/result_stream.h"
#include "dbclient/core/workspace.h"
#include "dbclient/sql/text.h"

namespace vantel::db {

namespace {

constexpr const char* kNoSession = "Open a connection first.";
constexpr const char* kOneColumn = "name one column of the table";

}  // namespace

std::string boundedRows(std::string_view dialect, int n) {
  if (dialect == "sqlserver") {
    // SQL Server takes OFFSET and FETCH only after an ORDER BY; (SELECT NULL) satisfies that
    // without choosing an order.
    return " ORDER BY (SELECT NULL) OFFSET 0 ROWS FETCH NEXT " + std::to_string(n) + " ROWS ONLY";
  }
  return " LIMIT " + std::to_string(n);
}

Response ReadStatement(Workspace& w, const Context& ctx, const Statement& statement) {
  const auto started = std::chrono::steady_clock::now();
  Response r;
  r.DatasetID = DatasetID();
  auto client = w.client();
  auto session = w.session();
  if (!client || !session) {
    r.Error = kNoSession;
    return r;
  }
  r.Query = statement.SQL;
  r.Dialect = client->Dialect();
  r.SessionID = w.id();
  EventHandler collect = [&r](const Context&, Event& e) -> Status {
    if (e.Kind == "rows") {
      std::move(e.Rows.begin(), e.Rows.end(), std::back_inserter(r.Rows));
      return Ok();
    }
    // A statement giving several result sets answers with its last.
    if (e.Kind == "start" && e.Set > 0) r.Rows.clear();
    r.Apply(e.Kind, e.Set, e.Columns, e.Rows);
    return Ok();
  };
  // The session applies the profile's query timeout, the row and byte limits and the read-only
  // check, and reads outside an open transaction of the writer.
  auto read = session->query(ctx, false, Duration::zero(), collect, statement);
  if (read) {
    r.Summary = *read;
  } else {
    r.Error = ErrorText(read.error());
    // foreignKeyEdges takes an empty Error as success, so a failure without text still gets one.
    // Rows that arrived before the failure stay in the Response.
    if (r.Error.empty()) r.Error = "request failed";
  }
  r.DurationMS =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  return r;
}

std::string tableColumn(const Client& client, std::string_view table, std::string_view column) {
  if (client.Dialect() == "sqlite") {
    // SQLite can read a lone double-quoted name that matches no column as a string; with the table
    // in front it is an unknown-column error instead.
    return client.QuoteIdentifier(table) + "." + client.QuoteIdentifier(column);
  }
  return client.QuoteIdentifier(column);
}

Response LookUpRow(Workspace& w, const Context& ctx, std::string_view table,
                   std::string_view column, std::string_view value) {
  Response r;
  r.Table = std::string(table);
  auto client = w.client();
  if (!client || !w.session()) {
    r.Error = kNoSession;
    return r;
  }
  auto base = client->TableStatement(table, false, "");
  if (!base) {
    r.Error = ErrorText(base.error());
    return r;
  }
  if (column.empty() || column.size() > kLookUpColumnBytes ||
      column.find('\0') != std::string_view::npos) {
    r.Error = kOneColumn;
    return r;
  }
  Statement st;
  st.SQL = base->SQL + " WHERE " + tableColumn(*client, table, column) + " = " +
           client->Placeholder(1) + boundedRows(client->Dialect(), kLookUpRows);
  // The value travels as the argument for Placeholder(1) and is not part of the SQL text.
  st.Args.emplace_back(std::string(value));
  st.Limit = kLookUpRows;
  Response out = ReadStatement(w, ctx, st);
  // ReadStatement builds a new Response, so the table name set on r does not carry over.
  out.Table = std::string(table);
  return out;
}

}  // namespace vantel::db
