// One run of a database client program (pg_dump, psql, pg_restore, mysqldump, mariadb-dump,
// mysql, mariadb): finding it, and everything it needs to reach the same server, database and
// user as the tab's connection: its connection arguments, its whole environment, the password
// (only ever in an environment variable), temporary CA files and, through a tunnel route, a
// loopback relay. Also the cleaning of the program's error output before anyone sees it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "dbclient/drivers/config.h"

namespace vantel::db {

class Client;
class route;

// Everything one program run needs to connect. close() (also on destruction) runs the undo
// steps from the last registered to the first: stop the relay, delete temporary CA files.
struct toolConnection {
  std::vector<std::string> args;  // connection arguments; the caller appends its own
  std::vector<std::string> env;   // the program's complete environment, NAME=value
  std::string secret;             // the password or token in env; callers hide it in output
  std::string database;           // the database the connection names (may be empty)
  std::vector<std::function<void()>> cleanup;

  toolConnection() = default;
  toolConnection(toolConnection&&) = default;
  toolConnection& operator=(toolConnection&&) = default;
  ~toolConnection() { close(); }
  void close();
};

// Folders searched after PATH. The PostgreSQL ones: every /usr/lib/postgresql/<N>/bin, newest
// first, then /usr/local/pgsql/bin and /usr/local/bin.
[[nodiscard]] std::vector<std::string> postgresToolDirs();
[[nodiscard]] std::vector<std::string> mysqlToolDirs();

// The program's path (empty when not found) and the PATH it is started with: this process's
// PATH followed by `extraDirs`.
struct foundTool {
  std::string path;
  std::string pathEnv;
};
[[nodiscard]] foundTool findBackupTool(std::string_view name,
                                       const std::vector<std::string>& extraDirs);

// Where the tool connection comes from: the connection's settings and, with a tunnel, its route.
struct toolSource {
  const Config& config;
  std::shared_ptr<db::route> route;
};
[[nodiscard]] toolSource toolSourceOf(const Client& client);

[[nodiscard]] Result<toolConnection> pgToolConnection(const Context& ctx, const toolSource& source,
                                                      std::string_view pathEnv);
[[nodiscard]] Result<toolConnection> mysqlToolConnection(const Context& ctx,
                                                         const toolSource& source,
                                                         std::string_view program,
                                                         std::string_view toolPath,
                                                         std::string_view pathEnv);

// User and password of a connection URL (the query's "user" and "password" as fallbacks).
struct urlCredentials {
  std::string user;
  std::string password;
  bool passwordGiven = false;
};
[[nodiscard]] urlCredentials extractURLCredentials(const connectionURL& url);

// The inherited environment without PATH and the `drop` names (and, when `dropPrefix` is not
// empty, every name beginning with it), then "PATH=" + pathEnv.
[[nodiscard]] std::vector<std::string> cleanBackupEnv(const std::vector<std::string>& inherited,
                                                      std::string_view pathEnv,
                                                      const std::vector<std::string>& drop,
                                                      std::string_view dropPrefix = {});
// This process's environment as NAME=value entries.
[[nodiscard]] std::vector<std::string> processEnvironment();

// SSL_CERT_FILE when it names an existing regular file, else empty.
[[nodiscard]] std::string systemCAFile();
// Whether the MySQL-family program is MariaDB's: by its name, else by its --version output
// (within 5 s; a failure counts as MySQL).
[[nodiscard]] bool mariaDBTool(const Context& ctx, std::string_view program,
                               std::string_view toolPath, const std::vector<std::string>& env);

// Error output fit to show: trimmed, the secret replaced by "[REDACTED]", cut to 512 bytes,
// control characters and invalid UTF-8 escaped.
[[nodiscard]] std::string sanitizeDumpStderr(std::string_view text, std::string_view secret);

inline constexpr size_t kShownStderrBytes = 512;

}  // namespace vantel::db
