// SQL Server result columns and values as db-lib hands them over: the column's type name, its
// cell kind, and a value's text (integers and decimals as digits, bit as "true"/"false", floats
// as FloatText, date and time types as ISO 8601 text, binary as raw bytes).
#pragma once

#define MSDBLIB 1
#include <sybfront.h>
// sybfront.h first: sybdb.h needs its types.
#include <sybdb.h>

#include <string>

#include "dbclient/drivers/values.h"

namespace vantel::db {

// uniqueidentifier; sybdb.h has no name for it.
inline constexpr int kSybUniqueIdentifier = 36;

// The kind of a db-lib column type.
[[nodiscard]] Kind sqlserverKind(int type);

// The column `c` (1-based) of the current result.
[[nodiscard]] Column sqlserverColumn(DBPROCESS* db, int c);

// The value of column `c` of the current row into `out` (unchanged kind rules above); false when
// db-lib cannot convert it.
[[nodiscard]] bool sqlserverValueText(DBPROCESS* db, int c, int type, const BYTE* data, DBINT len,
                                      std::string& out);

}  // namespace vantel::db
