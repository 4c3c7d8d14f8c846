// File exports of results, a query, a table or a single value. The output is produced into a
// temporary file beside the destination and published under the chosen name by a hard link
// only when it is complete: a failed or cancelled export leaves neither the destination nor a
// temporary file behind, and an existing file is never written over.
#pragma once

#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "dbclient/core/request.h"
#include "dbclient/core/workspace.h"
#include "dbclient/drivers/records.h"

namespace vantel::store {

inline constexpr ErrorKind kOutputExists{"output already exists; choose a new filename"};

// One export job (codes 22 to 25; `mode` is the code less 22).
struct fileExport {
  int mode = 0;     // 0 loaded rows, 1 a new run of the query, 2 one cell's value, 3 a table
  long row = 0;     // the cell of mode 2
  long column = 0;  // the cell of mode 2
  std::string path{};
  std::string format{};  // "csv", "json", "xlsx", "insert"
  std::string query{};   // mode 1
  db::ParamValues params{};
  std::string dialect{};
  db::Response source{};      // the result the grid shows
  std::vector<long> order{};  // mode 0: rows of `source` in the grid's order
  std::string table{};        // mode 3
  std::string filter{};
  std::string orderColumn{};
  bool descending = false;
  db::ExportProgress* progress = nullptr;  // read by the frame loop; may be null

  // Runs the export on the tab's request worker; the message tells the user what was saved.
  [[nodiscard]] Result<std::string> save(const Context& ctx, db::Workspace& workspace) const;
};

}  // namespace vantel::store
