// Runs one statement on a libpq connection, for the server tests that check what a statement
// does when sent alone.
#pragma once
#include <libpq-fe.h>

#include <string>

namespace vantel::db {

// Runs `sql` through the extended protocol, which refuses more than one command. Returns the
// server's error message, or "" on success.
inline std::string ExecOne(PGconn* conn, const std::string& sql) {
  PGresult* r = PQexecParams(conn, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0);
  const auto status = PQresultStatus(r);
  std::string err = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK
                        ? ""
                        : std::string(PQresultErrorMessage(r));
  PQclear(r);
  return err;
}

}  // namespace vantel::db
