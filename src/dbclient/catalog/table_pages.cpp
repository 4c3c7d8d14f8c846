/*
 * Builds the SQL that reads one page of a table, and counts a table's rows. tablePageStatement()
 * extends a base statement: it takes the sort terms and primary key from tableOrder(), then tries
 * to start right after the last row of the cached previous page, and otherwise falls back to an
 * offset. Without a primary key it reports a unique key instead, if there is one. Metadata is read
 * through the workspace's session, while the count runs on its reader. The appended parts must
 * follow SQL order: condition, ORDER BY, then the limit.
 */
#include "dbclient/catalog/table_pages.h"

#include <algorithm>
#include <charconv>
#include <map>

#include "dbclient/catalog/cell_literals.h"
#include "dbclient/core/catalog_seam.h"
#include "dbclient/core/client.h"
#include "dbclient/core/result_stream.h"
#include "dbclient/core/table_statement.h"
#include "dbclient/core/workspace.h"

namespace vantel::db {

namespace {

constexpr const char* kNoKeyNote = "No primary key; unordered rows or ties may move between pages.";
constexpr const char* kKeyNote = "Primary-key order / tie-breakers; nullable keys may tie.";
constexpr const char* kKeysetNote = "Primary-key keyset seek (no OFFSET).";

// The summary says whether the rows are the whole result, so callers check Complete and
// ClippedCells before they rely on them.
struct collected {
  std::vector<Row> rows;
  QuerySummary summary;
};

// Every row of a read on the workspace's read-only session.
Result<collected> readAll(Workspace& w, const Context& ctx, const Statement& st) {
  auto session = w.session();
  if (!session) return Fail("open a connection first");
  collected out;
  // Rows arrive in batches, one event at a time, and are moved out of the event instead of copied.
  EventHandler collect = [&out](const Context&, Event& e) -> Status {
    for (Row& r : e.Rows) out.rows.push_back(std::move(r));
    return Ok();
  };
  VANTEL_TRY(out.summary, session->query(ctx, false, Duration::zero(), collect, st));
  return out;
}

// The whole text must be a number: "12" gives 12, while "", "12a" and an overflowing value give 0,
// which tableOrder() reads as "not part of the key".
int64_t decimalOr0(const Cell& c) {
  int64_t v = 0;
  auto [p, ec] = std::from_chars(c.Data.data(), c.Data.data() + c.Data.size(), v);
  return ec == std::errc() && p == c.Data.data() + c.Data.size() ? v : 0;
}

// Each query returns a column name and its position in the primary key, counted from 1, with 0 for
// columns outside it. Columns outside the key must be listed too, because tableOrder() checks the
// user's sort column against the same rows.
const char* orderingSQL(std::string_view dialect) {
  if (dialect == "sqlite") {
    // hidden = 1 marks the hidden columns of virtual tables; generated columns have other values
    // and stay in the list.
    return "SELECT name, pk FROM pragma_table_xinfo(?) WHERE hidden != 1 ORDER BY cid";
  }
  if (dialect == "postgres") {
    // indkey counts from 0 and the cast to an array keeps that lower bound, so the first key
    // column is found at 0 and the + 1 makes it 1. For a column outside the key the sum is NULL
    // and becomes 0.
    return "SELECT a.attname, COALESCE(array_position(i.indkey::smallint[], a.attnum) + 1, 0)\n"
           "FROM pg_catalog.pg_attribute a JOIN pg_catalog.pg_class t ON t.oid = a.attrelid\n"
           "JOIN pg_catalog.pg_namespace n ON n.oid = t.relnamespace\n"
           "LEFT JOIN pg_catalog.pg_index i ON i.indrelid = t.oid AND i.indisprimary\n"
           "WHERE n.nspname = $1 AND t.relname = $2 AND a.attnum > 0 AND NOT a.attisdropped "
           "ORDER BY a.attnum";
  }
  if (dialect == "mysql") {
    // MySQL names every primary key PRIMARY, so the constraint name is enough to pick its columns.
    return "SELECT c.column_name, COALESCE(k.ordinal_position, 0)\n"
           "FROM information_schema.columns c LEFT JOIN information_schema.key_column_usage k\n"
           "ON k.table_schema = c.table_schema AND k.table_name = c.table_name\n"
           "AND k.column_name = c.column_name AND k.constraint_name = 'PRIMARY'\n"
           "WHERE c.table_schema = ? AND c.table_name = ? ORDER BY c.ordinal_position";
  }
  if (dialect == "sqlserver") {
    return "SELECT c.name, COALESCE(ic.key_ordinal, 0)\n"
           "FROM sys.columns c JOIN sys.objects o ON o.object_id = c.object_id\n"
           "JOIN sys.schemas s ON s.schema_id = o.schema_id\n"
           "LEFT JOIN sys.indexes i ON i.object_id = o.object_id AND i.is_primary_key = 1\n"
           "LEFT JOIN sys.index_columns ic ON ic.object_id = i.object_id AND ic.index_id = "
           "i.index_id AND ic.column_id = c.column_id\n"
           "WHERE s.name = @p1 AND o.name = @p2 ORDER BY c.column_id";
  }
  return nullptr;
}

// Each query returns an index id, a column name and 1 if the column cannot be NULL, sorted so that
// an index's columns come in key order. Partial or filtered indexes are excluded where the dialect
// has them, since they are unique over just some of the rows.
const char* uniqueKeySQL(std::string_view dialect) {
  if (dialect == "postgres") {
    // The ord test drops INCLUDE columns, which are not part of the uniqueness, and indimmediate
    // drops deferrable constraints, which may hold duplicates inside a transaction. An expression
    // has no attribute, so its name comes back NULL and uniqueKey() rejects that index.
    return "SELECT i.indexrelid::text, a.attname, CASE WHEN a.attnotnull THEN 1 ELSE 0 END\n"
           "FROM pg_catalog.pg_index i JOIN pg_catalog.pg_class t ON t.oid = i.indrelid\n"
           "JOIN pg_catalog.pg_namespace n ON n.oid = t.relnamespace\n"
           "CROSS JOIN LATERAL unnest(i.indkey::smallint[]) WITH ORDINALITY k(attnum, ord)\n"
           "LEFT JOIN pg_catalog.pg_attribute a ON a.attrelid = t.oid AND a.attnum = k.attnum\n"
           "WHERE n.nspname = $1 AND t.relname = $2 AND k.ord <= i.indnkeyatts\n"
           "AND i.indisunique AND i.indimmediate AND i.indpred IS NULL ORDER BY i.indexrelid, "
           "k.ord";
  }
  if (dialect == "mysql") {
    return "SELECT index_name, column_name, CASE WHEN nullable = 'YES' THEN 0 ELSE 1 END\n"
           "FROM information_schema.statistics WHERE table_schema = ? AND table_name = ? AND "
           "non_unique = 0\nORDER BY index_name, seq_in_index";
  }
  if (dialect == "sqlserver") {
    return "SELECT i.name, c.name, CASE WHEN c.is_nullable = 0 THEN 1 ELSE 0 END\n"
           "FROM sys.indexes i JOIN sys.objects o ON o.object_id = i.object_id\n"
           "JOIN sys.schemas s ON s.schema_id = o.schema_id\n"
           "JOIN sys.index_columns ic ON ic.object_id = i.object_id AND ic.index_id = i.index_id "
           "AND ic.is_included_column = 0\n"
           "JOIN sys.columns c ON c.object_id = ic.object_id AND c.column_id = ic.column_id\n"
           "WHERE s.name = @p1 AND o.name = @p2 AND i.is_unique = 1 AND i.has_filter = 0\n"
           "ORDER BY i.index_id, ic.key_ordinal";
  }
  // ?1 is used twice but is one parameter, which is why uniqueKey() cuts the SQLite arguments down
  // to one.
  return "SELECT l.name, i.name, COALESCE(c.\"notnull\", 0)\n"
         "FROM pragma_index_list(?1) l JOIN pragma_index_info(l.name) i\n"
         "LEFT JOIN pragma_table_info(?1) c ON c.name = i.name\n"
         "WHERE l.\"unique\" = 1 AND l.partial = 0 ORDER BY l.seq, i.seqno";
}

// Whether a key cell may anchor a seek on the dialect.
bool seekable(const Cell& c, std::string_view dialect) {
  // A comparison with NULL is not true for any row, and a truncated cell holds just part of the
  // key, so neither can mark where the next page starts.
  if (c.Kind == Kind::Null || c.Truncated) return false;
  switch (c.Kind) {
    case Kind::Bool:
    case Kind::Int:
    case Kind::Uint:
    case Kind::Decimal:
      return true;
    case Kind::Text:
      return dialect == "postgres" || dialect == "sqlite";
    case Kind::Temporal:
      return dialect == "postgres" || dialect == "mysql";
    default:
      return false;
  }
}

}  // namespace

Result<TableOrder> tableOrder(Workspace& w, const Context& ctx, std::string_view table,
                              std::string_view orderColumn, bool descending) {
  auto client = w.client();
  if (!client) return Fail("open a connection first");
  TableOrder out;
  VANTEL_TRY(out.Metadata, client->TableStatement(table, true, ""));
  // The SQL is replaced but the arguments bound by the client stay, so the placeholders in
  // orderingSQL() must match them in number and order. A dialect without its own query keeps the
  // client's SQL.
  if (const char* sql = orderingSQL(client->Dialect())) out.Metadata.SQL = sql;
  VANTEL_TRY(collected read, readAll(w, ctx, out.Metadata));
  // A missing or clipped key column would give a wrong order and a wrong seek, so a partial answer
  // is an error here.
  if (!read.summary.Complete || read.summary.ClippedCells > 0) {
    return Fail("table ordering metadata is incomplete");
  }
  std::vector<std::pair<int64_t, std::string>> keys;
  bool found = orderColumn.empty();
  for (const Row& row : read.rows) {
    if (row.size() < 2) continue;
    if (row[0].Data == orderColumn) found = true;
    if (const int64_t pos = decimalOr0(row[1]); pos >= 1) keys.emplace_back(pos, row[0].Data);
  }
  if (!found) return Fail("ordering column is not in this table");
  // Rows arrive in column order, not key order. For columns a, b with the key (b, a) they read a =
  // 2, b = 1, and the sort gives b, a.
  std::stable_sort(keys.begin(), keys.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  if (!orderColumn.empty()) {
    out.Terms.push_back(client->QuoteIdentifier(orderColumn) + (descending ? " DESC" : " ASC"));
  }
  for (const auto& [pos, name] : keys) {
    out.Keys.push_back(name);
    // The sort column is not named twice, which SQL Server refuses in ORDER BY, yet it stays in
    // Keys. Sorting by name DESC with the key id gives name DESC, id ASC.
    if (name != orderColumn) out.Terms.push_back(client->QuoteIdentifier(name) + " ASC");
  }
  return out;
}

std::string keysetSeekPredicate(Workspace& w, const std::vector<std::string>& keyColumns,
                                const Request& request) {
  auto client = w.client();
  auto cache = w.cache();
  // Page 0 has nothing before it, and under a user's sort the last key no longer marks the end of
  // the page. An empty result tells the caller to use an offset.
  if (!client || !cache || request.Page <= 0 || !request.OrderColumn.empty() ||
      keyColumns.empty()) {
    return {};
  }
  Response templ;
  templ.Table = request.Table;
  templ.TablePage.emplace();
  templ.TablePage->Page = request.Page - 1;
  templ.TablePage->Filter = request.Filter;
  auto prev = cache->find(templ);
  // Just a full previous page ends exactly where the offset of this page would begin.
  if (!prev || prev->Rows.size() != static_cast<size_t>(kTablePageRows)) return {};
  return seekAfter(client->Dialect(), keyColumns, *prev);
}

std::string seekAfter(std::string_view dialect, const std::vector<std::string>& keyColumns,
                      const Response& previous) {
  if (previous.Rows.empty() || keyColumns.empty()) return {};
  std::map<std::string, int> positions;
  for (size_t i = 0; i < previous.Columns.size(); ++i) {
    auto [it, fresh] = positions.emplace(previous.Columns[i].Name, static_cast<int>(i));
    // A name that occurs twice is marked -1, because it is unclear which cell holds the key; the
    // seek is then given up.
    if (!fresh) it->second = -1;
  }
  const Row& last = previous.Rows.back();
  std::vector<std::string> names, literals;
  for (const std::string& key : keyColumns) {
    auto it = positions.find(key);
    if (it == positions.end() || it->second < 0 || static_cast<size_t>(it->second) >= last.size()) {
      return {};
    }
    const Cell& cell = last[static_cast<size_t>(it->second)];
    // One unusable key column cancels the whole predicate. With the key (a, b) and a last row of
    // (3, 7), seeking on a > 3 alone would skip a row (3, 8).
    if (!seekable(cell, dialect)) return {};
    auto literal = explorationLiteral(cell, dialect);
    if (!literal) return {};
    names.push_back(quoteIdentifier(dialect, key));
    literals.push_back(std::move(*literal));
  }
  if (names.size() == 1) return names[0] + " > " + literals[0];
  if (dialect == "sqlserver") {
    // No row values here: the rows after the last key in key order, spelled out.
    std::string out;
    // For the last key (3, 7) over a, b this builds (a > 3) OR (a = 3 AND b > 7). The OR has no
    // brackets around it, so a caller joining it with AND must add them.
    for (size_t i = 0; i < names.size(); ++i) {
      std::string term = "(";
      for (size_t j = 0; j < i; ++j) term += names[j] + " = " + literals[j] + " AND ";
      term += names[i] + " > " + literals[i] + ")";
      out += (out.empty() ? "" : " OR ") + term;
    }
    return out;
  }
  std::string lhs, rhs;
  for (size_t i = 0; i < names.size(); ++i) {
    lhs += (i ? ", " : "") + names[i];
    rhs += (i ? ", " : "") + literals[i];
  }
  // Row values compare from left to right, so (a, b) > (3, 7) takes (3, 8) and (4, 1) but not (3,
  // 7). This fits the page order because the key terms are all ascending.
  return "(" + lhs + ") > (" + rhs + ")";
}

std::vector<std::string> uniqueKey(Workspace& w, const Context& ctx, const Statement& metadata) {
  auto client = w.client();
  if (!client) return {};
  Statement st;
  st.SQL = uniqueKeySQL(client->Dialect());
  st.Args = metadata.Args;
  if (client->Dialect() == "sqlite" && st.Args.size() > 1) st.Args.resize(1);
  auto read = readAll(w, ctx, st);
  // Failures give an empty key instead of an error, so the page can still be read without one.
  if (!read || !read->summary.Complete || read->summary.ClippedCells > 0) return {};
  struct index {
    std::string id;
    bool ok = true;
    std::vector<std::string> columns;
  };
  std::vector<index> indexes;
  for (const Row& row : read->rows) {
    if (row.size() < 3) return {};
    auto it = std::find_if(indexes.begin(), indexes.end(),
                           [&](const index& i) { return i.id == row[0].Data; });
    if (it == indexes.end()) it = indexes.insert(indexes.end(), index{row[0].Data, true, {}});
    // A single nullable column or expression rules out the whole index, since rows with NULL can
    // repeat under a unique index.
    if (row[1].Kind == Kind::Null || row[2].Data != "1") it->ok = false;
    it->columns.push_back(row[1].Data);
  }
  const index* best = nullptr;
  for (const index& i : indexes) {
    // The shortest index wins, and a tie keeps the earlier one: sizes 2, 1, 1 pick the second.
    if (i.ok && (best == nullptr || i.columns.size() < best->columns.size())) best = &i;
  }
  return best ? best->columns : std::vector<std::string>{};
}

Result<PageStatement> tablePageStatement(Workspace& w, const Context& ctx, const Request& request,
                                         const Statement& statement) {
  if (request.Page < 0 || request.Page > kMaxTablePage) {
    return Fail("table page is outside the supported range");
  }
  auto client = w.client();
  if (!client) return Fail("open a connection first");
  VANTEL_TRY(TableOrder order,
             tableOrder(w, ctx, request.Table, request.OrderColumn, request.OrderDescending));
  PageStatement out;
  out.statement = statement;
  TablePage& page = out.page;
  page.Page = request.Page;
  page.Filter = request.Filter;
  page.OrderColumn = request.OrderColumn;
  page.OrderDescending = request.OrderDescending;
  const bool keyed = !order.Keys.empty();
  const bool sqlserver = client->Dialect() == "sqlserver";
  if (keyed) {
    page.Key = order.Keys;
    page.OrderNote = kKeyNote;
  } else {
    page.Key = uniqueKey(w, ctx, order.Metadata);
    page.OrderNote = kNoKeyNote;
    // Without a primary key every page is an OFFSET page, which repeats or skips rows under an
    // unstable order; on SQL Server the unique key's columns order the rows after the user's
    // sort.
    if (sqlserver) {
      for (const std::string& name : page.Key)
        if (name != request.OrderColumn)
          order.Terms.push_back(client->QuoteIdentifier(name) + " ASC");
    }
  }
  std::string& sql = out.statement.SQL;
  // A refresh goes by offset, so its start does not depend on rows cached earlier.
  if (keyed && !request.Refresh) {
    if (std::string seek = keysetSeekPredicate(w, order.Keys, request); !seek.empty()) {
      // A filter of blanks counts as none. This must agree with when the base statement has a
      // WHERE, or the SQL would get a second WHERE or an AND without one.
      const bool filtered = request.Filter.find_first_not_of(" \t\n\v\f\r") != std::string::npos;
      sql += filtered ? " AND (" + seek + ")" : " WHERE " + seek;
      page.Keyset = true;
      page.OrderNote = kKeysetNote;
    }
  }
  if (!order.Terms.empty()) {
    sql += " ORDER BY ";
    for (size_t i = 0; i < order.Terms.size(); ++i) sql += (i ? ", " : "") + order.Terms[i];
  } else if (sqlserver) {
    // SQL Server accepts OFFSET and FETCH just after an ORDER BY; this one satisfies the syntax
    // without setting an order.
    sql += " ORDER BY (SELECT NULL)";
  }
  // The page is widened before the multiplication, so the product is computed in 64 bits. A seek
  // has already passed the earlier rows, so its offset is 0.
  const int64_t offset = page.Keyset ? 0 : static_cast<int64_t>(request.Page) * kTablePageRows;
  if (sqlserver) {
    sql += " OFFSET " + std::to_string(offset) + " ROWS FETCH NEXT " +
           std::to_string(kTablePageRead) + " ROWS ONLY";
  } else if (page.Keyset) {
    sql += " LIMIT " + std::to_string(kTablePageRead);
  } else {
    sql += " LIMIT " + std::to_string(kTablePageRead) + " OFFSET " + std::to_string(offset);
  }
  return out;
}

Result<int64_t> CountRows(Workspace& w, const Context& ctx, std::string_view table,
                          std::string_view filter) {
  auto client = w.client();
  auto reader = w.reader();
  if (!client || !w.session() || !reader) return Fail("open a connection first");
  const auto tables = w.tables();
  if (std::find(tables.begin(), tables.end(), table) == tables.end()) {
    return Fail("this table is no longer in the catalog (dropped or renamed)");
  }
  VANTEL_TRY(Statement st, client->TableStatement(table, false, filter));
  constexpr std::string_view kHead = "SELECT * ";
  // Just the head is swapped: `SELECT * FROM t WHERE x` becomes `SELECT COUNT(*) FROM t WHERE x`,
  // and the filter and bound arguments stay as they were. Any other head is refused.
  if (!st.SQL.starts_with(kHead)) return Fail("cannot count this table");
  st.SQL = "SELECT COUNT(*) " + st.SQL.substr(kHead.size());
  std::vector<Row> rows;
  EventHandler collect = [&rows](const Context&, Event& e) -> Status {
    for (Row& r : e.Rows) rows.push_back(std::move(r));
    return Ok();
  };
  VANTEL_TRY(QuerySummary sum, reader->query(ctx, false, Duration::zero(), collect, st));
  if (!sum.Complete || rows.size() != 1 || rows[0].size() != 1) {
    return Fail("the count returned no single value");
  }
  int64_t n = 0;
  const std::string& text = rows[0][0].Data;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // Unlike decimalOr0(), unreadable text is an error, so a failed count cannot pass for an empty
  // table.
  if (ec != std::errc() || p != text.data() + text.size()) {
    return Fail("the count is not a whole number: " + text);
  }
  return n;
}

}  // namespace vantel::db
