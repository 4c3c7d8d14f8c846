// Table pages in a stable order: the ORDER BY of a table (the user's sort, then its primary
// key), a keyset seek on the key when the previous page is cached, the row window of 201 rows,
// a unique key for tables without a primary key, and the row count of a filtered table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "dbclient/core/request.h"
#include "dbclient/drivers/records.h"

namespace vantel::db {

class Workspace;

// The largest page number a table tab may ask for.
inline constexpr int kMaxTablePage = 1'000'000;

struct TableOrder {
  std::vector<std::string> Terms;  // ORDER BY terms
  std::vector<std::string> Keys;   // primary-key columns in key order
  Statement Metadata;              // the ordering query; its arguments name the table
};
[[nodiscard]] Result<TableOrder> tableOrder(Workspace& workspace, const Context& ctx,
                                            std::string_view table, std::string_view orderColumn,
                                            bool descending);
// The seek past the cached previous page's last key; empty when no seek is possible.
[[nodiscard]] std::string keysetSeekPredicate(Workspace& workspace,
                                              const std::vector<std::string>& keyColumns,
                                              const Request& request);
// The seek past the last row of `previous` on its key columns: "k > v", a row-value comparison
// for several columns, or on SQL Server (which has none) the same rows spelled as ORs; empty
// when a key cell cannot anchor a seek.
[[nodiscard]] std::string seekAfter(std::string_view dialect,
                                    const std::vector<std::string>& keyColumns,
                                    const Response& previous);
// The smallest NOT NULL, non-partial, immediate unique key of a table (the earlier on a tie);
// empty when none qualifies or the read fails. `metadata`'s arguments name the table.
[[nodiscard]] std::vector<std::string> uniqueKey(Workspace& workspace, const Context& ctx,
                                                 const Statement& metadata);
// The rows of a catalog table under `filter`.
[[nodiscard]] Result<int64_t> CountRows(Workspace& workspace, const Context& ctx,
                                        std::string_view table, std::string_view filter);

}  // namespace vantel::db
