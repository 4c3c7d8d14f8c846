// The table views of a tab: "browse" (one page of rows), "schema" (its columns), "indexes",
// "constraints" and "ddl" (catalog statements), and "build" (an exploration statement). Pages
// and views come from the dataset cache unless the request asks to read afresh.
#include <algorithm>

#include "dbclient/core/catalog_seam.h"
#include "dbclient/core/workspace_state.h"

namespace vantel::db {

namespace {

constexpr const char* kMySQLNote =
    " MySQL/MariaDB: CHECK definitions, FK actions and expression-index details are "
    "unavailable. DDL is a column outline, not a recreate script; view queries require SHOW "
    "VIEW privileges. See Keys and Indexes separately.";
constexpr const char* kPostgresDDLNote =
    " PostgreSQL tables: column/constraint outline only; identity, generated, partition, "
    "storage, ownership and grants are not reconstructed. Views show their query definition.";

// Builds the note metadataView shows. The MySQL addition applies to each metadata view, the
// PostgreSQL one to "ddl" alone, and any other dialect gets the base note. Both additions start
// with a space because they are appended directly.
std::string metadataNote(std::string_view dialect, std::string_view view) {
  std::string note = kMetadataNote;
  if (dialect == "mysql") note += kMySQLNote;
  if (dialect == "postgres" && view == "ddl") note += kPostgresDDLNote;
  return note;
}

bool listed(const std::vector<std::string>& tables, std::string_view table) {
  return std::find(tables.begin(), tables.end(), table) != tables.end();
}

}  // namespace

// The template is filled from the request alone, so the cache can answer before the page statement
// is built. A connected client and a valid table statement are needed even for a cached page.
Status Workspace::requestRun::browse() {
  std::shared_ptr<Client> client;
  std::shared_ptr<Session> session;
  VANTEL_TRY_STATUS(connected(client, session));
  VANTEL_TRY(Statement table, client->TableStatement(req_.Table, false, req_.Filter));
  Response templ;
  templ.Table = req_.Table;
  templ.TablePage.emplace();
  templ.TablePage->Page = req_.Page;
  templ.TablePage->Filter = req_.Filter;
  templ.TablePage->OrderColumn = req_.OrderColumn;
  templ.TablePage->OrderDescending = req_.OrderDescending;
  if (fromCache(templ)) return Ok();
  VANTEL_TRY(PageStatement page, tablePageStatement(w_, ctx_, req_, table));
  // This limit is the read size, not the page size. Rows beyond kTablePageRows are what set
  // HasNext below.
  page.statement.Limit = kTablePageRead;
  r_.Table = req_.Table;
  r_.Query = page.statement.SQL;
  std::shared_ptr<Session> reader = w_.reader();
  if (!reader) return Fail(kNoConnection);
  VANTEL_TRY_STATUS(read(*reader, page.statement, false));
  if (r_.Rows.size() > static_cast<size_t>(kTablePageRows)) {
    // The extra row only tells that another page exists; it is not part of this one.
    page.page.HasNext = true;
    // Must run before the resize, while the surplus rows still exist. With 4 clipped cells in all
    // and 1 of them in the extra row, the summary ends at 3.
    for (size_t i = kTablePageRows; i < r_.Rows.size(); ++i) {
      for (const Cell& cell : r_.Rows[i]) r_.Summary.ClippedCells -= cell.Truncated ? 1 : 0;
    }
    r_.Summary.Rows = kTablePageRows;
    r_.Rows.resize(kTablePageRows);
  }
  r_.TablePage = std::move(page.page);
  r_.References = references(w_, ctx_, req_.Table, r_.Columns);
  // Comes last, so that the trimmed rows, the page details and the references are all in place.
  remember();
  return Ok();
}

// Shared by schema and metadataView. Table name and SQL text describe the wanted answer to the
// cache; a reader is needed only on a miss with a statement to run.
Status Workspace::requestRun::tableView(std::string_view table, const Statement& st) {
  Response templ;
  templ.Table = std::string(table);
  templ.Query = st.SQL;
  if (fromCache(templ)) return Ok();
  r_.Table = std::string(table);
  r_.Query = st.SQL;
  // An empty statement is a valid answer without a read, and it is remembered like any other.
  if (st.SQL.empty()) {
    remember();
    return Ok();
  }
  std::shared_ptr<Session> reader = w_.reader();
  if (!reader) return Fail(kNoConnection);
  VANTEL_TRY_STATUS(read(*reader, st, false));
  remember();
  return Ok();
}

Status Workspace::requestRun::schema() {
  std::shared_ptr<Client> client;
  std::shared_ptr<Session> session;
  VANTEL_TRY_STATUS(connected(client, session));
  if (!listed(w_.tables(), req_.Table)) return Fail("select a catalog table first");
  VANTEL_TRY(Statement st, client->TableStatement(req_.Table, true, ""));
  VANTEL_TRY_STATUS(tableView(req_.Table, st));
  // A column without a declared type has an unknown type, not an empty one.
  for (Row& row : r_.Rows) {
    // Runs after tableView, so cached and freshly read answers are treated alike. The size test
    // guards rows with fewer than three cells.
    if (row.size() > 2 && row[2].Kind == Kind::Text && row[2].Data.empty()) row[2] = Cell{};
  }
  return Ok();
}

Status Workspace::requestRun::metadataView() {
  std::shared_ptr<Client> client;
  std::shared_ptr<Session> session;
  VANTEL_TRY_STATUS(connected(client, session));
  VANTEL_TRY(Statement st, metadataStatement(*client, req_.Table, req_.Action));
  VANTEL_TRY_STATUS(tableView(req_.Table, st));
  // Set after tableView has returned, so an answer from the cache gets its note too.
  r_.MetadataNote = metadataNote(client->Dialect(), req_.Action);
  return Ok();
}

// Only composes SQL: the statement goes into the response's Query and is not run here, so neither
// a reader nor the cache is involved.
Status Workspace::requestRun::build() {
  std::shared_ptr<Client> client;
  std::shared_ptr<Session> session;
  VANTEL_TRY_STATUS(connected(client, session));
  if (!req_.Exploration) return Fail("select a table column first");
  if (!listed(w_.tables(), req_.Table)) return Fail("select a catalog table first");
  VANTEL_TRY(Statement base, client->TableStatement(req_.Table, false, ""));
  VANTEL_TRY(Statement built, BuildExploration(client->Dialect(), base, *req_.Exploration));
  r_.Table = req_.Table;
  r_.Query = std::move(built.SQL);
  return Ok();
}

}  // namespace vantel::db

namespace vantel::db {

// Gives the SQL text without running it, using the same builders as schema and metadataView. No
// client, another action and a failed builder all give an empty string.
std::string Workspace::metadataSQL(const Request& request) const {
  // The local variable hides the method of the same name, so the call needs "this->".
  auto client = this->client();
  if (!client) return {};
  if (request.Action == "schema") {
    auto st = client->TableStatement(request.Table, true, "");
    return st ? st->SQL : std::string();
  }
  if (request.Action == "indexes" || request.Action == "constraints" || request.Action == "ddl") {
    auto st = metadataStatement(*client, request.Table, request.Action);
    return st ? st->SQL : std::string();
  }
  return {};
}

}  // namespace vantel::db
