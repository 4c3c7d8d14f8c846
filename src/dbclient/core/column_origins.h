// Names the table columns a read's result columns come from where the engine gave only numbers
// (PostgreSQL's row description), so privacy rules can follow a value under any alias, and marks
// the origins that are a view or a query's own name rather than a base table.
#pragma once

#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "dbclient/drivers/values.h"

namespace vantel::db {

class Session;

// Reads the names on `session` and fills them into the origins of `columns`; a failed read
// fails, so that no caller hands on values whose origin it could not check.
[[nodiscard]] Status NameColumnOrigins(const Context& ctx, Session& session,
                                       std::string_view dialect, std::vector<Column>& columns);

}  // namespace vantel::db
