// An XLSX workbook written while rows stream in: a ZIP archive of SpreadsheetML parts, every
// text as an inline string, a number as a number only where the spreadsheet shows exactly the
// same value, and the rows split over sheets "Data 1", "Data 2", ... of at most 1,048,576 rows
// each (header included). One row's XML in memory at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "dbclient/drivers/values.h"
#include "dbclient/transfer/byte_sink.h"
#include "dbclient/transfer/zip_writer.h"

namespace vantel::db {

inline constexpr int kXlsxMaxColumns = 16'384;
inline constexpr int64_t kXlsxMaxRows = 1'048'576;  // a sheet's rows, header included
inline constexpr int64_t kXlsxMaxCellChars = 32'767;

class xlsxWriter {
 public:
  explicit xlsxWriter(ByteSink& sink);

  // Keeps the column names and begins sheet 1 with its header row.
  [[nodiscard]] Status start(const std::vector<Column>& columns);
  // One data row; a full sheet is ended first and the next begun.
  [[nodiscard]] Status row(const std::vector<Cell>& cells);
  // Ends the open sheet, writes the workbook parts and completes the archive.
  [[nodiscard]] Status finish();

 private:
  [[nodiscard]] Status fail(Error error);
  [[nodiscard]] Status write(std::string_view bytes);
  [[nodiscard]] Status part(std::string_view name, std::string_view text);
  [[nodiscard]] Status beginSheet();
  [[nodiscard]] Status endSheet();
  [[nodiscard]] Status headerRow();
  [[nodiscard]] Status dataRow(int64_t number, const std::vector<Cell>& cells);
  [[nodiscard]] Status writeCell(std::string& row, size_t column, int64_t number, const Cell& cell);
  [[nodiscard]] Status writeStringCell(std::string& row, size_t column, int64_t number,
                                       std::string_view text);

  BufferedSink buf_;
  ZipWriter zip_;
  bool sheet_ = false;  // a worksheet entry is open
  std::vector<std::string> names_;
  int sheets_ = 0;
  int64_t rows_ = 0;
  std::optional<Error> err_;
  std::string rowText_;
};

// The text a cell shows in a workbook: its bytes, or "base64:" + Base64 when they are binary,
// not UTF-8, hold a character XML 1.0 cannot carry, or a carriage return before a line feed.
[[nodiscard]] std::string xlsxText(const Cell& cell);
// Whether a number's text may be written as a number: a plain decimal form with at most 15
// significant digits that parses as a double without overflow, and is zero only when written so.
[[nodiscard]] bool xlsxExactNumber(std::string_view text);
// "A1" style reference of a 0-based column and a 1-based row.
[[nodiscard]] std::string xlsxRef(size_t column, int64_t row);
// Appends `text` with &, <, > and carriage return escaped.
void xmlEscape(std::string& out, std::string_view text);

}  // namespace vantel::db
