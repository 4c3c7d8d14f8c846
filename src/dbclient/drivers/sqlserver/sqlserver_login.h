// Opening a db-lib connection. db-lib takes TLS settings (encryption level, CA file, host name
// check) only from a freetds.conf section, so the process keeps a private configuration file
// (FREETDSCONF, set once while the program starts) with one section per distinct set of login
// settings, and a login opens its section. Logins run side by side: nothing is held while one
// runs. The file holds no secret: user and password go through the login record.
#pragma once

#include <string>

#include "base/error.h"
#include "dbclient/drivers/sqlserver/sqlserver_cells.h"

namespace vantel::db {

struct tdsLogin {
  std::string host;
  std::string port;
  std::string user;
  std::string password;
  std::string database;    // empty: the account's default
  std::string encryption;  // "true" (required, verified), "false" (when offered), "disable"
  int timeoutSeconds = 5;  // connect and login
};

// The opened connection, or null when db-lib refused the login (its handlers have the reason);
// an error when the login could not be attempted.
[[nodiscard]] Result<DBPROCESS*> openLogin(const tdsLogin& login);

}  // namespace vantel::db
