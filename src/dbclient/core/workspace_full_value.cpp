// The whole value of one shown cell: from the shown result when it holds it in full, else read
// again by the row's key values (bound as parameters, so no literal is ever written into SQL).
#include <fmt/format.h>

#include "base/assert.h"
#include "dbclient/core/workspace_state.h"

namespace vantel::db {

namespace {

constexpr const char* kNoKey =
    "this value was cut short and the table has no key to read it again; narrow the query";

// The position of the one column of that name; none when missing or named twice.
std::optional<size_t> columnNamed(const std::vector<Column>& columns, std::string_view name) {
  std::optional<size_t> found;
  for (size_t i = 0; i < columns.size(); ++i) {
    if (columns[i].Name != name) continue;
    if (found) return std::nullopt;
    found = i;
  }
  return found;
}

// A placeholder that compares a key value bound as text with the column's own storage: SQLite
// does not convert text for columns without a numeric type, so the value is cast by its kind.
std::string keyPlaceholder(const Client& client, int n, Kind kind) {
  std::string p = client.Placeholder(n);
  if (client.Dialect() != "sqlite") return p;
  switch (kind) {
    case Kind::Int:
    case Kind::Uint:
    case Kind::Bool:
      return "CAST(" + p + " AS INTEGER)";
    case Kind::Float:
      return "CAST(" + p + " AS REAL)";
    case Kind::Binary:
      return "CAST(" + p + " AS BLOB)";
    default:
      return p;
  }
}

Result<Statement> rereadStatement(const Client& client, const Response& shown, size_t column) {
  VANTEL_TRY(Statement table, client.TableStatement(shown.Table, false, ""));
  // The table statement names the table as the catalog does, quoted where it must be.
  constexpr std::string_view kSelectAll = "SELECT * FROM ";
  VANTEL_ASSERT(table.SQL.starts_with(kSelectAll), "table statement reads the whole table");
  const std::string source = table.SQL.substr(kSelectAll.size());
  Statement st;
  st.SQL = fmt::format("SELECT {} FROM {} WHERE ",
                       client.QuoteIdentifier(shown.Columns[column].Name), source);
  return st;
}

}  // namespace

Result<CellValue> Workspace::FullValue(const Context& ctx, size_t row, size_t column,
                                       const Response& shown) {
  if (row >= shown.Rows.size() || column >= shown.Rows[row].size() ||
      column >= shown.Columns.size()) {
    return Fail("the cell is outside the shown result");
  }
  const Cell& cell = shown.Rows[row][column];
  if (!cell.Truncated) return CellValue{cell.Data, cell.Kind};
  auto client = this->client();
  if (!client || shown.SessionID != id()) return Fail(kPreviousConnection);
  if (!shown.TablePage || shown.TablePage->Key.empty() || shown.Table.empty()) {
    return Fail(kNoKey);
  }
  VANTEL_TRY(Statement st, rereadStatement(*client, shown, column));
  int n = 0;
  for (const std::string& key : shown.TablePage->Key) {
    auto at = columnNamed(shown.Columns, key);
    if (!at) return Fail(kNoKey);
    const Cell& value = shown.Rows[row][*at];
    if (value.Kind == Kind::Null || value.Truncated) return Fail(kNoKey);
    if (n > 0) st.SQL += " AND ";
    ++n;
    st.SQL += fmt::format("{} = {}", client->QuoteIdentifier(key),
                          keyPlaceholder(*client, n, value.Kind));
    st.Args.emplace_back(value.Data);
  }
  st.Limit = 2;
  std::shared_ptr<Session> reader = this->reader();
  if (!reader) return Fail(kNoConnection);
  std::vector<Row> rows;
  auto collect = [&](const Context&, const Event& e) -> Status {
    for (const Row& r : e.Rows) rows.push_back(r);
    return Ok();
  };
  VANTEL_TRY(QuerySummary summary, reader->query(ctx, true, Duration::zero(), collect, st));
  (void)summary;
  if (rows.empty() || rows.front().empty()) {
    return Fail("the row is no longer in the table; run it again first");
  }
  if (rows.size() > 1) return Fail(kNoKey);
  Cell& full = rows.front().front();
  return CellValue{std::move(full.Data), full.Kind};
}

}  // namespace vantel::db
