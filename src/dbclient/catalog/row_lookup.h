// The rows of a table whose column equals a value, for the agent's row look-up tool. The value
// is always a bound argument, never part of the SQL text.
#pragma once

#include <string>
#include <string_view>

#include "base/context.h"
#include "dbclient/core/request.h"

namespace vantel::db {

class Client;
class Workspace;

// Rows a look-up reads at most, and the longest column name it takes (bytes).
inline constexpr int kLookUpRows = 5;
inline constexpr size_t kLookUpColumnBytes = 1'024;

// At most kLookUpRows rows of `table` (a catalog key) whose `column` equals `value` (bound as
// text), read through ReadStatement. A missing connection, a bad table key or a column name that
// is empty, too long or holds a NUL is answered in Error without a query; an unknown column
// comes back as the database's error.
[[nodiscard]] Response LookUpRow(Workspace& workspace, const Context& ctx, std::string_view table,
                                 std::string_view column, std::string_view value);

// `column` of the catalog table `table` as the left side of a condition. On SQLite it is
// qualified by the table: an unqualified quoted name the table lacks would be read as a string
// literal there and compare true with its own text, where it must be an unknown column.
[[nodiscard]] std::string tableColumn(const Client& client, std::string_view table,
                                      std::string_view column);

}  // namespace vantel::db
