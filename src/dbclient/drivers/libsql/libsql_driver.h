// libSQL (Turso, sqld) over HTTP: Hrana pipelines (`POST /v2/pipeline`) on one stream (baton) per
// connection, on the base HTTP client (libcurl). The URL is libsql://[user:token@]host[:port]
// with `tls` "true" (the default: verified https) or "false" (plain http, only to a loopback
// address, since the bearer token would cross the network in clear). The password is sent as
// `Authorization: Bearer`. An answer is read whole, capped at the read's byte budget + 1 MiB
// (the rows before the cut are kept and the cut is reported); a cancel aborts the transfer. Reads
// outside a transaction run as BEGIN + statement + ROLLBACK in one pipeline, so nothing they do
// persists.
#pragma once

#include <cstdint>

#include "dbclient/drivers/driver.h"

namespace vantel::db {

// What an answer may hold beyond the read's byte budget before it is cut (1 MiB).
inline constexpr int64_t kLibsqlAnswerSlack = 1024 * 1024;

// The text of a "false" TLS mode towards a host that is not this computer.
inline constexpr const char* kLibsqlPlainRemote =
    "TLS mode false is for a local sqld on this computer; choose true for a remote server";

// The libSQL engine driver (engine "turso").
[[nodiscard]] engineDriver& libsqlDriver();

}  // namespace vantel::db
