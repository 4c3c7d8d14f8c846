/*
 * Writes query results, whole tables or already loaded rows to a byte sink as CSV, typed JSON,
 * XLSX or SQL INSERT statements. ExportQuery and ExportTable prepare a statement for
 * exportStatement, which runs it and feeds its events through exportEvents into a dataExport;
 * ExportLoaded drives the same class from rows in memory. A dataExport needs start once, then row
 * for each record, then finish. An error midway leaves the bytes already sent in the sink, so the
 * caller must treat that output as unfinished.
 */
#include "dbclient/transfer/export.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "base/json.h"
#include "base/text.h"
#include "dbclient/catalog/cell_literals.h"
#include "dbclient/catalog/table_pages.h"
#include "dbclient/core/client.h"
#include "dbclient/core/session.h"
#include "dbclient/core/table_statement.h"
#include "dbclient/core/workspace.h"
#include "dbclient/drivers/session_errors.h"

namespace vantel::db {

namespace {

constexpr size_t kCSVBuffer = 4'096;
// Backslash and N, two characters.
constexpr std::string_view kCSVNull = "\\N";
constexpr auto kExportDeadline = std::chrono::minutes(30);
constexpr const char* kClippedExport =
    "loaded export contains a clipped value; use an explicit full query export or save a keyed "
    "full value";

}  // namespace

// Passes bytes on until the total would pass the limit. Comparing with the room left avoids a sum
// that could overflow; a piece that exactly fills the room goes through, and a larger one is
// refused whole. The count grows by what the sink reports taken, even when it also reports an
// error.
std::pair<size_t, Status> exportLimitWriter::Write(std::string_view bytes) {
  if (static_cast<int64_t>(bytes.size()) > kExportMaxBytes - bytes_) {
    return {0, Fail("export exceeds the 1 GiB file limit; narrow the query")};
  }
  auto [n, status] = out_.Write(bytes);
  bytes_ += static_cast<int64_t>(n);
  if (progress_ != nullptr) progress_->Bytes.fetch_add(static_cast<int64_t>(n));
  return {n, std::move(status)};
}

// Chooses the format once. JSON sets no member of its own, so the other methods treat it as the
// case left when insert_, csv_ and xlsx_ are all unset.
Result<std::unique_ptr<dataExport>> newDataExport(ByteSink& sink, std::string_view format,
                                                  std::string_view dialect, std::string_view target,
                                                  ExportProgress* progress) {
  std::unique_ptr<dataExport> e(new dataExport(sink, progress));
  e->dialect_ = std::string(dialect);
  e->target_ = std::string(target);
  if (format == "csv") {
    e->csv_.emplace(e->out_, kCSVBuffer);
  } else if (format == "json") {
  } else if (format == "xlsx") {
    e->xlsx_.emplace(e->out_);
  } else if (format == "insert") {
    e->insert_ = true;
  } else {
    return Fail("choose CSV, JSON, XLSX or SQL INSERT export");
  }
  return e;
}

// Fixes the column count that later rows are checked against and writes the heading of the format.
Status dataExport::start(const std::vector<Column>& columns, std::string_view scope,
                         bool sourceComplete) {
  columns_ = columns.size();
  // Writes nothing yet: the text up to "VALUES (" is kept in prefix_ and repeated for each row, so
  // an INSERT export without rows is empty. The quoted names also serve in writeRow's error
  // messages.
  if (insert_) {
    names_.clear();
    prefix_ = "INSERT INTO " + target_ + " (";
    for (size_t i = 0; i < columns.size(); ++i) {
      names_.push_back(quoteIdent(columns[i].Name, dialect_));
      if (i > 0) prefix_ += ", ";
      prefix_ += names_.back();
    }
    prefix_ += ") VALUES (";
    return Ok();
  }
  if (csv_) {
    std::vector<std::string_view> fields;
    for (const Column& c : columns) fields.push_back(c.Name);
    return csv_->Write(fields);
  }
  if (xlsx_) return xlsx_->start(columns);
  // Leaves the object and its rows array open, as in
  // {"scope":"table","source_complete":true,"columns":[...],"rows":[ and finish closes both.
  std::string head = "{\"scope\":";
  AppendGoJSONString(head, scope);
  head += ",\"source_complete\":";
  head += sourceComplete ? "true" : "false";
  head += ",\"columns\":[";
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) head += ',';
    head += columns[i].MarshalJSON();
  }
  head += "],\"rows\":[";
  return write(head);
}

namespace {

// A cell of the typed JSON export. A decimal whose text is no decimal number (PostgreSQL's money
// in its locale form, "$1,234.50") is typed as the text it is, so that a reader never takes it
// for a number.
std::string typedJSON(const Cell& cell) {
  // The type is relabelled on a copy, so the caller's cell keeps its Kind.
  if (cell.Kind != Kind::Decimal || numericLiteral(cell.Data)) return cell.MarshalJSON();
  Cell text = cell;
  text.Kind = Kind::Text;
  return text.MarshalJSON();
}

}  // namespace

// Counts a row once writeRow has accepted it, for every format; exportStatement reads this count
// after a lost connection. A counted CSV row may still sit in the writer's buffer.
Status dataExport::row(const std::vector<Cell>& cells) {
  VANTEL_TRY_STATUS(writeRow(cells));
  ++written_;
  if (progress_ != nullptr) progress_->Rows.fetch_add(1);
  return Ok();
}

Status dataExport::writeRow(const std::vector<Cell>& cells) {
  // Width and clipping are checked before the row writes anything, so a refused row leaves no
  // fragment behind.
  if (cells.size() != columns_) return Fail("export row does not match its headers");
  if (std::any_of(cells.begin(), cells.end(), [](const Cell& c) { return c.Truncated; })) {
    return Fail(kClippedExport);
  }
  if (insert_) {
    // The statement is assembled in full before the single write, so a value without a literal
    // form leaves no half INSERT in the file.
    piece_ = prefix_;
    for (size_t i = 0; i < cells.size(); ++i) {
      auto literal = insertLiteral(cells[i], dialect_);
      if (!literal) {
        // rows_ counts finished rows, so the failing one is rows_ + 1: an error in the first row
        // says "row 1".
        return Fail(Error::Wrap(fmt::format("row {}, column {}", rows_ + 1, names_[i]),
                                std::move(literal).error()));
      }
      if (i > 0) piece_ += ", ";
      piece_ += *literal;
    }
    piece_ += ");\n";
    ++rows_;
    return write(piece_);
  }
  if (csv_) return writeCSVRow(cells);
  if (xlsx_) return xlsx_->row(cells);
  // The comma goes before every row but the first, as JSON allows none after the last.
  VANTEL_TRY_STATUS(write(rows_ > 0 ? ",[" : "["));
  // Writes cell by cell, so the row is not gathered in one string first. The line feed after a
  // cell is plain JSON white space: the row 1, NULL comes out as [ then the first cell, a line
  // feed, ,null, a line feed and ].
  for (size_t i = 0; i < cells.size(); ++i) {
    piece_.clear();
    if (i > 0) piece_ += ',';
    piece_ += cells[i].Kind == Kind::Null ? std::string("null") : typedJSON(cells[i]);
    piece_ += '\n';
    VANTEL_TRY_STATUS(write(piece_));
  }
  ++rows_;
  return write("]");
}

// NULL is the unquoted \N alone. An empty text and a text that is \N itself are quoted, so that
// a reader that never takes a quoted field for NULL (PostgreSQL's CSV COPY, this application's
// import) reads them back as the texts they are.
Status dataExport::writeCSVRow(const std::vector<Cell>& cells) {
  encoded_.clear();
  encoded_.reserve(cells.size());  // no reallocation below: the views stay valid
  fields_.clear();
  quoted_.clear();
  for (const Cell& c : cells) {
    if (c.Kind == Kind::Null) {
      fields_.emplace_back(kCSVNull);
      quoted_.push_back(false);
    } else if (c.Kind == Kind::Binary || !ValidUTF8(c.Data)) {
      // Bytes that are not valid text are carried as Base64 behind a prefix: a Binary cell holding
      // the bytes of abc becomes base64:YWJj. The result is never empty or equal to \N, so it
      // needs no forced quotes.
      encoded_.push_back("base64:" + Base64(c.Data));
      fields_.emplace_back(encoded_.back());
      quoted_.push_back(false);
    } else {
      fields_.emplace_back(c.Data);
      quoted_.push_back(c.Data.empty() || c.Data == kCSVNull);
    }
  }
  return csv_->Write(fields_, quoted_);
}

// Completes the output: CSV flushes what its buffer still holds, JSON closes the rows array and
// the object, and INSERT has nothing pending. Without this call the end of the file would be
// missing.
Status dataExport::finish() {
  if (insert_) return Ok();
  if (csv_) return csv_->Flush();
  if (xlsx_) return xlsx_->finish();
  return write("]}\n");
}

// Exports the rows whose indexes are given, in that order; a repeated index is written again. The
// completeness flag describes the loaded result, not the selection: choosing 3 of 100 rows does
// not clear it.
Status ExportLoaded(const Context& ctx, ByteSink& sink, std::string_view format,
                    std::string_view dialect, const Response& response,
                    const std::vector<long>& rows) {
  VANTEL_TRY_STATUS(ctx.Err());
  VANTEL_TRY(auto e,
             newDataExport(sink, format, dialect, insertTarget(dialect, response), nullptr));
  // A result cut short keeps its rows with the error that says so: it is no complete source.
  VANTEL_TRY_STATUS(e->start(
      response.Columns, "visible_loaded",
      response.Error.empty() && response.Summary.Complete && response.Summary.ClippedCells == 0));
  for (long index : rows) {
    VANTEL_TRY_STATUS(ctx.Err());
    // The sign is tested before the cast, which would turn a negative index into a huge one.
    if (index < 0 || static_cast<size_t>(index) >= response.Rows.size()) {
      return Fail("loaded export row is outside the retained snapshot");
    }
    VANTEL_TRY_STATUS(e->row(response.Rows[static_cast<size_t>(index)]));
  }
  VANTEL_TRY_STATUS(ctx.Err());
  VANTEL_TRY_STATUS(e->finish());
  // A cancel that arrives while finish runs still makes the export fail.
  return ctx.Err();
}

Result<QuerySummary> ExportQuery(Workspace& workspace, const Context& ctx, ByteSink& sink,
                                 std::string_view query, const ParamValues& params,
                                 ExportProgress* progress, std::string_view format) {
  if (!workspace.session()) return Fail("open a database first");
  Statement st;
  st.SQL = std::string(query);
  st.Params = params;
  return exportStatement(workspace, ctx, sink, format, "fresh_query", st, "table_name", progress);
}

// Exports a table afresh from the database, with the given filter and order, and not from rows
// already loaded.
Result<QuerySummary> ExportTable(Workspace& workspace, const Context& ctx, ByteSink& sink,
                                 std::string_view table, std::string_view filter,
                                 std::string_view orderColumn, bool descending,
                                 std::string_view format, ExportProgress* progress) {
  auto client = workspace.client();
  if (!client || !workspace.session()) return Fail("open a database first");
  // The name must match the workspace's list exactly before any SQL is built from it.
  const auto tables = workspace.tables();
  if (std::find(tables.begin(), tables.end(), table) == tables.end()) {
    return Fail("this table is no longer in the catalog (dropped or renamed)");
  }
  VANTEL_TRY(Statement st, client->TableStatement(table, false, filter));
  VANTEL_TRY(TableOrder order, tableOrder(workspace, ctx, table, orderColumn, descending));
  // The terms are appended as tableOrder returns them, so a and b give ORDER BY a, b; without
  // terms the clause is left out.
  if (!order.Terms.empty()) {
    st.SQL += " ORDER BY ";
    for (size_t i = 0; i < order.Terms.size(); ++i) {
      if (i > 0) st.SQL += ", ";
      st.SQL += order.Terms[i];
    }
  }
  st.Batched = true;
  const std::string& dialect = client->Dialect();
  // A sqlite name is quoted here. For the other dialects it goes in unchanged, since quoting a
  // schema-qualified name as a whole would make it one identifier. insertTarget follows the same
  // rule.
  const std::string target = dialect == "sqlite" ? quoteIdent(table, dialect) : std::string(table);
  return exportStatement(workspace, ctx, sink, format, "table", st, target, progress);
}

// The handler refers to e and copies scope, so e must outlive it while the scope text need not.
// Events of other kinds pass without effect.
EventHandler exportEvents(dataExport& e, std::string_view scope) {
  return [&e, scope = std::string(scope)](const Context& c, Event& event) -> Status {
    // The output has one heading and one column count, so rows of a second set would not fit.
    if (event.Set != 0) return Fail("export supports one result set only");
    VANTEL_TRY_STATUS(c.Err());
    // The JSON heading claims a complete source before the rows are read. exportStatement makes up
    // for this by failing when the statement does not reach its end.
    if (event.Kind == "start") return e.start(event.Columns, scope, true);
    if (event.Kind == "rows") {
      for (const Row& r : event.Rows) VANTEL_TRY_STATUS(e.row(r));
    }
    return Ok();
  };
}

Result<QuerySummary> exportStatement(Workspace& workspace, const Context& ctx, ByteSink& sink,
                                     std::string_view format, std::string_view scope,
                                     const Statement& statement, std::string_view target,
                                     ExportProgress* progress) {
  auto client = workspace.client();
  auto session = workspace.session();
  if (!client || !session) return Fail("open a database first");
  // Held here until the query returns, as the handler writes through a reference to it.
  VANTEL_TRY(auto e, newDataExport(sink, format, client->Dialect(), target, progress));
  const EventHandler handler = exportEvents(*e, scope);
  Result<QuerySummary> ran = session->query(ctx, true, kExportDeadline, handler, statement);
  if (!ran) {
    // Rows already written and then the connection gone: what the file holds is no export.
    Error err = std::move(ran).error();
    // With no row written, the plain error is returned, as there is no partial result to warn
    // about.
    if (e->rowsWritten() > 0 && readConnectionLost(err))
      return Fail(incompleteRead(std::move(err), e->rowsWritten()));
    return Fail(std::move(err));
  }
  const QuerySummary summary = std::move(*ran);
  // Checked before finish, so a result cut short is not given the closing part of a whole file.
  if (!summary.Complete) return Fail("export did not reach statement end");
  VANTEL_TRY_STATUS(ctx.Err());
  VANTEL_TRY_STATUS(e->finish());
  VANTEL_TRY_STATUS(ctx.Err());
  return summary;
}

// Two lower-case digits per byte: a carriage return gives 0d.
std::string hexBytes(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    // Where char is signed, a byte such as 0xE9 would be negative and its shifted value would
    // index before kDigits.
    const auto b = static_cast<unsigned char>(c);
    out += kDigits[b >> 4];
    out += kDigits[b & 0xF];
  }
  return out;
}

// Takes the name first, while quoteIdentifier takes the dialect first. Both are string views, so
// swapped arguments still compile.
std::string quoteIdent(std::string_view name, std::string_view dialect) {
  return quoteIdentifier(dialect, name);
}

std::string insertTarget(std::string_view dialect, const Response& response) {
  if (response.TablePage && !response.Table.empty()) {
    return dialect == "sqlite" ? quoteIdent(response.Table, dialect) : response.Table;
  }
  return "table_name";
}

Result<std::string> insertLiteral(const Cell& cell, std::string_view dialect) {
  switch (cell.Kind) {
    case Kind::Text:
    case Kind::Temporal:
    case Kind::JSON:
      // A sqlite text with a carriage return is written as hex, which keeps the raw character out
      // of the SQL: a, carriage return, b becomes CAST(X'610d62' AS TEXT).
      if (dialect == "sqlite" && cell.Data.find('\r') != std::string::npos && !cell.Truncated) {
        return "CAST(X'" + hexBytes(cell.Data) + "' AS TEXT)";
      }
      return textLiteral(cell.Data, dialect);
    default:
      return explorationLiteral(cell, dialect);
  }
}

}  // namespace vantel::db
