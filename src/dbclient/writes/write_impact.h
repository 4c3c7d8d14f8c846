// The write impact preview: how many rows a write will touch, estimated without running it.
// Until the counting queries land, every answer is "not counted" with the reason the counting
// gives statements outside its subset.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/context.h"
#include "dbclient/core/values.h"
#include "dbclient/core/workspace.h"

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

// The impact of one statement; never fails, a problem becomes the reason.
[[nodiscard]] WriteImpact PreviewWrite(Workspace& workspace, const Context& ctx,
                                       std::string_view sql, const ParamValues& params);

}  // namespace vantel::db
