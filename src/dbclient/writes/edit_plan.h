// Grid edits of one table Data page turned into statements: one DELETE, UPDATE or INSERT per
// row, each loaded row named by the page's key and, for updates, by the values it was loaded
// with, so that a row another session changed meanwhile is not overwritten. Planning is pure:
// it runs no SQL and takes no lock (it runs on the UI thread); values become SQL only through
// the exact cell literals.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "dbclient/core/request.h"
#include "dbclient/core/workspace.h"
#include "dbclient/drivers/values.h"

namespace vantel::db {

// Most cells and new rows one commit carries.
inline constexpr int kMaxEditCells = 256;
inline constexpr int kMaxNewRows = 100;

// One pending cell value.
struct CellEdit {
  int Row = 0;        // index in the page's rows; the k-th new row (from 0) is -(k+1)
  int Column = 0;     // index in the page's columns
  bool Null = false;  // Set NULL; Value is then ignored
  std::string Value;  // the typed text, with backslash escapes (see editLiteral)
};

// The planned statements of a page's edits.
struct EditPlan {
  std::vector<std::string> Statements;  // in run order, each ending with ";"
  std::vector<std::string> Labels;  // one per statement: "row id = 3", "... (delete)", "new row 1"
  int Rows = 0;                     // existing rows updated
  int Cells = 0;                    // cell edits in those updates
  int Inserts = 0;                  // new rows
  int Deletes = 0;                  // rows deleted

  // The statements joined by line feeds (none after the last): what the review shows and the
  // audit log records.
  [[nodiscard]] std::string SQL() const;
};

// The plan of the edits, new rows and deletions made on `page` (the Data page as it was
// loaded); on error nothing is planned.
[[nodiscard]] Result<EditPlan> PlanEdits(const Workspace& workspace, const Response& page,
                                         const std::vector<CellEdit>& edits, int newRows,
                                         const std::vector<int>& deletions);

// The kind a value typed into `column` of `row` (negative for a new row) is written as: the
// loaded cell's kind, else the first non-NULL cell of the column, else binary for a column
// whose type names a blob or binary, else text.
[[nodiscard]] Kind columnKind(const Response& page, int row, int column);

// The typed text of a pending edit with its C-style escapes decoded, or why it does not decode.
[[nodiscard]] Result<std::string> decodeEscapes(std::string_view typed);

// The SQL literal of a typed value for a column of `kind`, or why the text does not fit.
[[nodiscard]] Result<std::string> editLiteral(const CellEdit& edit, Kind kind,
                                              std::string_view dialect);

}  // namespace vantel::db
