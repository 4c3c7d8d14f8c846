// MySQL and MariaDB on MariaDB Connector/C. One statement per call (no multi-statement flag),
// rows unbuffered from the server, prepared statements for bound arguments, LOCAL INFILE off.
// Read and catalog connections run SET SESSION TRANSACTION READ ONLY; the writer runs a
// read-only read in a START TRANSACTION READ ONLY, or inside an open transaction in a savepoint
// rolled back afterwards. interrupt sends KILL QUERY with the connection's id on a connection
// of its own, within 3 s.
#pragma once

#include <string_view>

#include "dbclient/drivers/driver.h"

namespace vantel::db {

// The driver of engine ID "mysql" or "mariadb" (one implementation; the ID only names it).
[[nodiscard]] engineDriver& mysqlDriver(std::string_view engineID);

// How long KILL QUERY may take (connect and send).
inline constexpr Duration kKillQueryTimeout = std::chrono::seconds(3);

}  // namespace vantel::db
