// PostgreSQL on libpq. Profile fields go to libpq as separate keywords (never as conninfo text),
// each statement runs alone over the extended protocol and rows stream in single-row mode.
// Read and catalog connections are read-only sessions (default_transaction_read_only); the
// writer runs a read-only read in a READ ONLY transaction, or inside an open transaction in a
// READ ONLY savepoint that is rolled back afterwards.
#pragma once

#include <string>
#include <string_view>

#include "dbclient/drivers/driver.h"
#include "dbclient/drivers/tls/system_roots.h"

namespace vantel::db {

// The PostgreSQL engine driver.
[[nodiscard]] engineDriver& postgresDriver();

// A host field is one network host: never a libpq host list or socket folder.
[[nodiscard]] Status postgresHost(std::string_view host);

// The text form of a PostgreSQL value of type `oid` as a cell kind and text: timestamps in
// RFC 3339, floats as FloatText, bytea decoded to raw bytes. `shortestServer`: the value comes
// from a server of version 12 or later, whose float texts of more than 15 digits are the
// shortest that read back.
[[nodiscard]] Kind postgresKind(unsigned oid);
void postgresCellText(unsigned oid, std::string_view value, std::string& out,
                      bool shortestServer = false);

}  // namespace vantel::db
