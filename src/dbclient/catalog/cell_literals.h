// The one rule set that turns a value seen in the grid back into SQL: the exact literal of a
// cell for a dialect, or a refusal where no literal would be exact. Quick filters, the filter
// language, explorations, keyset seeks, reference previews and grid edits all use it. Pure.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "dbclient/drivers/values.h"

namespace vantel::db {

// The exact literal of `cell` on `dialect`; clipped previews, NaN, json, opaque values, a
// decimal on SQLite and text the dialect cannot hold are refused.
[[nodiscard]] Result<std::string> explorationLiteral(const Cell& cell, std::string_view dialect);
// The literal of a text: on "mysql" a plain quoted form when the bytes are valid UTF-8 without
// a backslash or NUL, else (and on every other dialect) explorationLiteral of a text cell.
[[nodiscard]] Result<std::string> textLiteral(std::string_view bytes, std::string_view dialect);
// The quick filter of a cell in `column`: mode "equal", "exclude" or "column" (the quoted name
// and one blank, for the user to complete).
[[nodiscard]] Result<std::string> FilterCondition(std::string_view column, const Cell& cell,
                                                  std::string_view mode, std::string_view dialect);
// A value filter of the loaded rows: keep (or, with `Exclude`, drop) the rows whose cell in
// `Column` equals row `Row`'s.
struct RowFilter {
  int Column = 0;
  int Row = 0;
  bool Exclude = false;
};
// The loaded rows of `result` sorted by `sortColumn` (loaded order when out of range) and kept
// by the value filters; a filter outside the result, or on a column with a clipped cell, is
// ignored.
[[nodiscard]] std::vector<size_t> ExploreOrder(const ResultSet& result,
                                               const std::vector<RowFilter>& filters,
                                               int sortColumn, bool descending);

// What ExploreOrder needs of a result, copied out of it: the sort column and the columns of the
// usable filters. Ordering it (ExploreOrderOf) touches nothing of the result, so it can run on
// another thread while the result changes.
struct ExploreInput {
  struct Filter {
    CellColumn cells;
    size_t row = 0;  // the row whose cell the others are compared with
    bool exclude = false;
  };
  size_t rows = 0;
  bool sorted = false, descending = false;
  CellColumn sort;
  std::vector<Filter> filters;
};
[[nodiscard]] ExploreInput PrepareExplore(const ResultSet& result,
                                          const std::vector<RowFilter>& filters, int sortColumn,
                                          bool descending);
[[nodiscard]] std::vector<size_t> ExploreOrderOf(const ExploreInput& input);

// Whether `text` is a plain numeric literal: sign, digits with an optional fraction (or a
// fraction alone), an optional exponent.
[[nodiscard]] bool numericLiteral(std::string_view text);
// An identifier quoted for the dialect: backquotes on "mysql", brackets on "sqlserver", double
// quotes elsewhere, the closing quote doubled inside.
[[nodiscard]] std::string filterName(std::string_view name, std::string_view dialect);

}  // namespace vantel::db
