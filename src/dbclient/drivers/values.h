// The value records every database operation hands around: cells and their kinds, columns,
// result sets and query summaries, with their display and JSON forms (named parameter values
// are sql/params.h's).
// Plain values: copy or move freely; nothing refers to outside storage.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "dbclient/sql/params.h"

namespace vantel::db {

// The kind of a cell; one byte. Any value above `Opaque` reads "opaque".
enum class Kind : uint8_t {
  Null = 0,
  Bool = 1,
  Int = 2,
  Uint = 3,
  Float = 4,
  Decimal = 5,
  Text = 6,
  Binary = 7,
  Temporal = 8,
  JSON = 9,
  Opaque = 10,
};

// "null", "bool", "int", ... "opaque".
[[nodiscard]] std::string_view KindText(Kind kind);
// The kind of a text form; "unknown cell kind %q" for any other text.
[[nodiscard]] Result<Kind> ParseKind(std::string_view text);

// The standard Base64 encoding (RFC 4648, with padding) of `bytes`.
[[nodiscard]] std::string Base64(std::string_view bytes);

// Longest preview a cell keeps of a large value (64 KiB).
inline constexpr int32_t kPreviewBytes = 65'536;

// One value. `Data` is the value's text form (bool "true"/"false", numbers as decimal text,
// temporal RFC 3339, text and json as stored) or the raw bytes of a binary value; `Bytes` is the
// value's full size; `Truncated` marks a `Data` that holds only a clipped preview.
struct Cell {
  std::string Data;
  int32_t Bytes = 0;
  db::Kind Kind = db::Kind::Null;
  bool Truncated = false;

  // "NULL", "0x" + lower-case hex for binary, else DisplayText of the bytes; a clipped value
  // gets " … [preview clipped]".
  [[nodiscard]] std::string Display() const;
  // Appends the display text to `buffer` (the bytes unchanged when they need no escaping).
  std::string& AppendDisplay(std::string& buffer) const;
  // {"kind","data","encoding"?,"bytes","truncated"?}; non-UTF-8 or binary data as Base64.
  [[nodiscard]] std::string MarshalJSON() const;
  // Reads the JSON form back.
  [[nodiscard]] static Result<Cell> UnmarshalJSON(std::string_view json);

  friend bool operator==(const Cell&, const Cell&) = default;
};

using Row = std::vector<Cell>;

// The table column a result column reads unchanged, as far as the engine tells: empty names
// for a computed value or an engine that does not say. PostgreSQL gives only numbers (the
// table's OID and the column's number), which the agent's reads name afterwards.
struct ColumnOrigin {
  std::string Schema;  // empty where the engine names only the table
  std::string Table;
  std::string Column;
  uint32_t TableID = 0;
  int32_t ColumnNumber = 0;
  // The engine named a view or the statement's own name for a query (a common table
  // expression, a derived table) rather than a base table: the value may be any column the
  // statement reads.
  bool Derived = false;

  friend bool operator==(const ColumnOrigin&, const ColumnOrigin&) = default;
};

// One result column; the optional fields are unknown when empty.
struct Column {
  std::string Name;
  std::string DatabaseType;
  std::optional<bool> Nullable;
  std::optional<int64_t> Length;
  std::optional<int64_t> Precision;
  std::optional<int64_t> Scale;
  ColumnOrigin Origin;  // not part of the JSON form

  // {"name","database_type","nullable" (null when unknown),"length"?,"precision"?,"scale"?}
  [[nodiscard]] std::string MarshalJSON() const;

  friend bool operator==(const Column&, const Column&) = default;
};

struct ResultSet {
  std::vector<Column> Columns;
  std::vector<Row> Rows;

  // One streamed event: "start" replaces the columns and keeps the rows, "rows" appends the
  // rows, any other kind changes nothing.
  void Apply(std::string_view kind, int set, const std::vector<Column>& columns,
             const std::vector<Row>& rows);
  // Row indexes sorted (stably) by one column: nulls first, numbers by value, the rest by bytes;
  // loaded order when the column is outside the columns.
  [[nodiscard]] std::vector<size_t> Order(long column, bool descending) const;
};

// One column of a result's cells copied out end to end, so its rows can be ordered or compared
// on another thread while the result itself changes or goes.
struct CellColumn {
  static constexpr uint8_t kAbsent = 255;  // the row is shorter than the column
  std::string bytes;                       // each row's data followed by a NUL
  std::vector<size_t> start;               // rows + 1 offsets into bytes
  std::vector<uint8_t> kind;               // the row's Kind, or kAbsent
  bool clipped = false;                    // some cell of the column is a clipped preview

  [[nodiscard]] size_t rows() const { return kind.size(); }
  [[nodiscard]] std::string_view data(size_t row) const {
    return {bytes.data() + start[row], start[row + 1] - start[row] - 1};
  }
};

// Column `column` of every row of `result` (every row absent when the column is outside).
[[nodiscard]] CellColumn CopyColumn(const ResultSet& result, size_t column);
// `rows` sorted stably by their cells in `cells`, as ResultSet::Order compares them.
[[nodiscard]] std::vector<size_t> OrderByColumn(const CellColumn& cells, std::vector<size_t> rows,
                                                bool descending);

struct QuerySummary {
  int64_t Rows = 0;  // rows passed on to the handler
  int64_t ResultSets = 0;
  int64_t EncodedBytes = 0;
  int64_t HeldBytes = 0;
  bool Truncated = false;
  std::string Stop;          // why reading stopped early ("rows", ...); empty for no stop
  int64_t ClippedCells = 0;  // cells cut to the preview size
  bool Complete = false;     // every row was read

  // {"rows","result_sets","encoded_bytes","held_bytes","truncated","stop","clipped_cells",
  // "complete"}
  [[nodiscard]] std::string MarshalJSON() const;
};

// The value of a JSON cell formatted with two-space indentation, or why it cannot be shown so:
// "clipped preview; ...", "not JSON text", "not valid JSON; ..." or "formatted JSON is over 1
// MiB; ...".
[[nodiscard]] Result<std::string> FormatJSON(std::string_view data, int32_t bytes, Kind kind,
                                             bool clipped);
// Largest formatted JSON FormatJSON returns (1 MiB).
inline constexpr size_t kMaxFormattedJSON = 1'048'576;

}  // namespace vantel::db
