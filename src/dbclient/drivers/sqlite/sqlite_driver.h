// SQLite on libsqlite3: connection strings, the per-connection limits and the engine driver.
// A connection string is a "file:" URI whose query holds SQLite's own `mode` ("ro" read-only,
// "rw" read-write without creating the file) and the switches this driver applies itself:
// `_query_only`, `_foreign_keys` (1 or 0) and `_busy_timeout` (milliseconds).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "dbclient/drivers/driver.h"

struct sqlite3;

namespace vantel::db {

// Largest value and longest SQL text a connection accepts outside reads (a guard against
// values made by functions); a preview read lifts the value limit for its own run, a full read
// to kFullReadRowBytes.
inline constexpr int kSQLiteValueLimit = 131'072;
inline constexpr int kSQLiteSQLLimit = 33'554'432;
inline constexpr int kSQLiteBusyTimeoutMS = 5'000;

// The "file:" URI of a local path: "file://" + the path with a leading slash, every byte other
// than unreserved characters and "/" percent-encoded (so "?", "#", "%" and backslashes stay part
// of the file name). The caller appends the query.
[[nodiscard]] std::string sqliteURI(std::string_view path);

// Opens a connection from a connection string. Extension loading stays off.
[[nodiscard]] Result<std::unique_ptr<driverConn>> openDB(std::string_view connectionString);

// Sets the value limit (kSQLiteValueLimit) and the SQL length limit (kSQLiteSQLLimit) on a
// SQLite connection; "not a SQLite connection" or "SQLite connection is closed".
[[nodiscard]] Status configureLimits(driverConn* conn);

// The engine handle of a SQLite connection, for work that reads values as stored (any size);
// "not a SQLite connection" or "SQLite connection is closed". The connection keeps owning it.
[[nodiscard]] Result<sqlite3*> sqliteHandle(driverConn* conn);

// The SQLite engine driver.
[[nodiscard]] engineDriver& sqliteDriver();

}  // namespace vantel::db
