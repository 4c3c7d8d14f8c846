// References from result columns to rows of other tables: declared foreign keys read from the
// catalog, guesses from id-like column names, the preview of the row a cell refers to, the
// database-wide foreign-key list and the workspace's cache of its edges (for SQL completion).
// `references` itself is declared in dbclient/core/catalog_seam.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "dbclient/core/request.h"
#include "dbclient/drivers/records.h"

namespace vantel::db {

class Workspace;

// Declared keys read for one table at most, and database-wide.
inline constexpr size_t kTableForeignKeys = 32;
inline constexpr int kDatabaseForeignKeys = 5'000;
// Rows a reference preview reads at most, and its deadline.
inline constexpr int kPreviewRows = 2;
inline constexpr Duration kPreviewTimeout = std::chrono::seconds(15);

// A declared foreign key: the reference (without Sources) and its source columns in key order.
struct declaredForeignKey {
  db::Reference Reference;
  std::vector<std::string> SourceNames;
};

// One foreign key of the database-wide list.
struct foreignKeyEdge {
  TableIdentity from;
  TableIdentity to;
  std::vector<std::string> fromCols;
  std::vector<std::string> toCols;
  friend bool operator==(const foreignKeyEdge&, const foreignKeyEdge&) = default;
};

// The workspace's edge list, valid while the dataset cache's generation is `generation`.
struct catalogCache {
  std::vector<foreignKeyEdge> edges;
  uint64_t generation = 0;
  bool read = false;
};

// The declared foreign keys of `table` (a catalog key), at most kTableForeignKeys in constraint
// order; empty on any failure.
[[nodiscard]] std::vector<declaredForeignKey> foreignKeys(Workspace& workspace, const Context& ctx,
                                                          std::string_view table);

// The catalog table a column name such as customer_id or customerId points at: its index in
// the workspace's catalog list, preferring a single match in `schema`; none when ambiguous.
[[nodiscard]] std::optional<size_t> guessTarget(Workspace& workspace, std::string_view name,
                                                std::string_view schema);

// The database's foreign keys through ReadStatement, one row each: source schema, source table,
// target schema, target table, source columns and target columns joined by ",".
[[nodiscard]] Response DeclaredForeignKeys(Workspace& workspace, const Context& ctx);

// DeclaredForeignKeys as edges, read once per dataset-cache generation. A failed read returns
// its error and leaves the cache as it was.
[[nodiscard]] Result<std::vector<foreignKeyEdge>> foreignKeyEdges(Workspace& workspace,
                                                                  const Context& ctx);

// The row that cell (row, column) of `result` refers to through the result's first reference
// on that column: at most kPreviewRows rows (Matches 2 means the key is not unique).
[[nodiscard]] Result<ReferencePreview> InspectReference(Workspace& workspace, const Context& ctx,
                                                        int row, int column,
                                                        const Response& result);

}  // namespace vantel::db
