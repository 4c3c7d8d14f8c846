// Data export: one result streamed into a caller's sink as CSV, JSON, XLSX or SQL INSERT
// statements, from the rows a result tab holds, a fresh run of its query, or a whole table.
// Query and table exports read every value in full and write each row as it arrives. On an error
// the sink keeps a partial output, which the caller discards.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "dbclient/core/request.h"
#include "dbclient/core/result_stream.h"
#include "dbclient/drivers/records.h"
#include "dbclient/transfer/byte_sink.h"
#include "dbclient/transfer/csv_writer.h"
#include "dbclient/transfer/xlsx_writer.h"

namespace vantel::db {

class Workspace;

// The largest export file (1 GiB; for XLSX, of the compressed archive).
inline constexpr int64_t kExportMaxBytes = 1'073'741'824;

// Counts every byte on its way to the caller's sink and refuses a chunk that would pass 1 GiB.
class exportLimitWriter final : public ByteSink {
 public:
  exportLimitWriter(ByteSink& out, ExportProgress* progress) : out_(out), progress_(progress) {}
  std::pair<size_t, Status> Write(std::string_view bytes) override;

 private:
  ByteSink& out_;
  int64_t bytes_ = 0;
  ExportProgress* progress_;
};

// The writer of one export: start once, row any number of times, finish once.
class dataExport {
 public:
  [[nodiscard]] Status start(const std::vector<Column>& columns, std::string_view scope,
                             bool sourceComplete);
  // writeRow, then one more in the progress record's Rows.
  [[nodiscard]] Status row(const std::vector<Cell>& cells);
  [[nodiscard]] Status writeRow(const std::vector<Cell>& cells);
  [[nodiscard]] Status finish();
  // The rows passed to `row` so far.
  [[nodiscard]] int64_t rowsWritten() const { return written_; }

 private:
  friend Result<std::unique_ptr<dataExport>> newDataExport(ByteSink& sink, std::string_view format,
                                                           std::string_view dialect,
                                                           std::string_view target,
                                                           ExportProgress* progress);
  dataExport(ByteSink& sink, ExportProgress* progress)
      : out_(sink, progress), progress_(progress) {}
  [[nodiscard]] Status write(std::string_view bytes) { return WriteAll(out_, bytes); }
  [[nodiscard]] Status writeCSVRow(const std::vector<Cell>& cells);

  exportLimitWriter out_;
  std::optional<CSVWriter> csv_;
  std::optional<xlsxWriter> xlsx_;
  size_t columns_ = 0;
  int64_t rows_ = 0;
  int64_t written_ = 0;
  bool insert_ = false;
  std::string dialect_;
  std::string target_;
  std::string prefix_;
  std::vector<std::string> names_;
  ExportProgress* progress_;
  std::string piece_;
  std::vector<std::string> encoded_;  // a CSV row's base64 fields
  std::vector<std::string_view> fields_;
  std::vector<bool> quoted_;  // a CSV row's fields quoted so that they never read as NULL
};

// A writer for `format` ("csv", "json", "xlsx", "insert") over `sink`.
[[nodiscard]] Result<std::unique_ptr<dataExport>> newDataExport(ByteSink& sink,
                                                                std::string_view format,
                                                                std::string_view dialect,
                                                                std::string_view target,
                                                                ExportProgress* progress);

// The rows of `response` named by `rows`, in that order (an index may repeat).
[[nodiscard]] Status ExportLoaded(const Context& ctx, ByteSink& sink, std::string_view format,
                                  std::string_view dialect, const Response& response,
                                  const std::vector<long>& rows);
// A fresh full run of `query` on the workspace's read-only session; INSERT names table_name.
[[nodiscard]] Result<QuerySummary> ExportQuery(Workspace& workspace, const Context& ctx,
                                               ByteSink& sink, std::string_view query,
                                               const ParamValues& params, ExportProgress* progress,
                                               std::string_view format);
// A whole catalog table under `filter`, ordered by `orderColumn` and then its primary key.
[[nodiscard]] Result<QuerySummary> ExportTable(Workspace& workspace, const Context& ctx,
                                               ByteSink& sink, std::string_view table,
                                               std::string_view filter,
                                               std::string_view orderColumn, bool descending,
                                               std::string_view format, ExportProgress* progress);
// The event handler of a full read into `e`: "start" starts it with `scope`, each "rows" event
// writes its rows, a result set after the first fails.
[[nodiscard]] EventHandler exportEvents(dataExport& e, std::string_view scope);
// The shared body of the query and table exports.
[[nodiscard]] Result<QuerySummary> exportStatement(Workspace& workspace, const Context& ctx,
                                                   ByteSink& sink, std::string_view format,
                                                   std::string_view scope,
                                                   const Statement& statement,
                                                   std::string_view target,
                                                   ExportProgress* progress);

// An identifier quoted for the dialect (backquotes on "mysql", brackets on "sqlserver", double
// quotes elsewhere).
// Two lower-case hex digits a byte.
[[nodiscard]] std::string hexBytes(std::string_view bytes);
[[nodiscard]] std::string quoteIdent(std::string_view name, std::string_view dialect);
// The table INSERT statements name for a response: its browsed table (quoted on SQLite, the
// catalog identity elsewhere), else "table_name".
[[nodiscard]] std::string insertTarget(std::string_view dialect, const Response& response);
// The exact literal of a cell in an INSERT statement; refused where none exists. On SQLite a
// text holding a carriage return is written as its UTF-8 bytes in hex, since the sqlite3 shell
// drops a carriage return before a line feed when it reads a file.
[[nodiscard]] Result<std::string> insertLiteral(const Cell& cell, std::string_view dialect);

}  // namespace vantel::db
