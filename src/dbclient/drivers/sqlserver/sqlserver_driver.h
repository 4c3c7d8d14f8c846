// SQL Server on FreeTDS's db-lib (TDS 7.4). The URL is sqlserver://user:password@host[:port]/
// with `database` and `encrypt` ("true" verified TLS, the default; "false" encrypted without a
// certificate check; "disable" no encryption; "strict" (TDS 8.0) is refused). Arguments travel as
// RPC parameters of sp_executesql, never inside the SQL text. Reads run between BEGIN
// TRANSACTION and ROLLBACK TRANSACTION (SAVE/ROLLBACK TRANSACTION vantel_read inside an open
// transaction), after a SHOWPLAN_XML check that the statement plans as one SELECT; an account
// without SHOWPLAN permission (error 262) is remembered per connection and keeps only the
// rollback. A cancel from another thread wakes the thread that owns the connection, which sends
// the ATTENTION itself: db-lib's dbcancel reads the server's answer and must not run beside a
// reader.
#pragma once

#include <string>
#include <vector>

#include "dbclient/drivers/driver.h"

namespace vantel::db {

inline constexpr const char* kSQLServerStrictTLS =
    "TLS mode strict (TDS 8.0) is not supported by this build; choose true";

// The catalog's tables and views: one row each with the bracket-quoted schema "." name.
inline constexpr const char* kSQLServerTablesSQL =
    "SELECT QUOTENAME(TABLE_SCHEMA) + '.' + QUOTENAME(TABLE_NAME) FROM INFORMATION_SCHEMA.TABLES "
    "ORDER BY TABLE_SCHEMA, TABLE_NAME";

// The column name of an explain read's plan rows, as SQL Server itself names it.
inline constexpr const char* kShowplanColumn = "Microsoft SQL Server 2005 XML Showplan";

// The SQL Server engine driver.
[[nodiscard]] engineDriver& sqlserverDriver();

// Whether a SQL Server connection found its account without SHOWPLAN permission (false for any
// other connection).
[[nodiscard]] bool sqlserverShowplanDenied(const driverConn& conn);

// Whether SHOWPLAN_XML plan documents describe exactly one statement, a SELECT.
[[nodiscard]] bool planIsOneSelect(const std::vector<std::string>& planXML);

}  // namespace vantel::db
