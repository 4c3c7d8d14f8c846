// The write impact preview: how many rows a write will touch, estimated without running it. A
// small subset of SQL (single-table UPDATE and DELETE with a simple WHERE, INSERT with VALUES
// tuples, DEFAULT VALUES or a SELECT) is rewritten into a read-only count that runs on a
// read-only session within 3 seconds; anything else is not counted, with the reason why.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "dbclient/core/workspace.h"
#include "dbclient/drivers/values.h"
#include "dbclient/sql/sql_lexer.h"

namespace vantel::db {

// The answer of PreviewWrite.
struct WriteImpact {
  int64_t Matched = 0;        // UPDATE/DELETE: rows the WHERE matches; INSERT: rows it adds
  int64_t Total = 0;          // UPDATE/DELETE: rows of the table; INSERT: 0
  bool Counted = false;       // the numbers above were obtained
  bool NoWhere = false;       // an UPDATE or DELETE without a top-level WHERE
  bool AllRows = false;       // counted, and the WHERE matches every row of a non-empty table
  bool MayChangeAll = false;  // the statement may change every row
  std::string Reason;         // why nothing was counted; empty when Counted
  bool Insert = false;        // the statement is an INSERT
  bool OnConflict = false;    // the INSERT may skip rows or change existing ones
};

// The reason of a statement outside what can be counted.
inline constexpr const char* kImpactDefaultReason =
    "Only simple single-table UPDATE/DELETE statements can be counted.";

// A count runs at most this long.
inline constexpr Duration kImpactCountTimeout = std::chrono::seconds(3);

// The impact of one statement; never fails, a problem becomes the reason.
[[nodiscard]] WriteImpact PreviewWrite(Workspace& workspace, const Context& ctx,
                                       std::string_view sql, const ParamValues& params);

// The INSERT branch of PreviewWrite over the statement's tokens; `changesRows`: the statement
// holds the word UPDATE or DELETE.
[[nodiscard]] WriteImpact previewInsert(Workspace& workspace, const Context& ctx,
                                        std::string_view sql, std::span<const sqlToken> tokens,
                                        const ParamValues& params, bool changesRows);

// The integers of a count query's single row, read on a fresh read-only session (the tab's
// own when the pool is full) within 3 s; the error is the note why there are none.
[[nodiscard]] Result<std::vector<int64_t>> readCount(Workspace& workspace, const Context& ctx,
                                                     std::string_view query,
                                                     const ParamValues& params);

}  // namespace vantel::db
