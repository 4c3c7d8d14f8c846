// PostgreSQL and MySQL/MariaDB backups by the engines' own dump programs: the program's standard
// output streams into the temporary backup file, with progress, cancellation (stop, then kill
// after 1 s), error output cleaned of the password, and publication under the target name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "dbclient/transfer/backup.h"
#include "dbclient/transfer/tool_connection.h"

namespace vantel::db {

class Client;

[[nodiscard]] Result<BackupResult> backupPostgres(const Context& ctx, Client& client,
                                                  const std::string& target,
                                                  const BackupProgressFunc& onProgress,
                                                  const BackupOptions& options);
[[nodiscard]] Result<BackupResult> backupMySQL(const Context& ctx, Client& client,
                                               const std::string& target,
                                               const BackupProgressFunc& onProgress,
                                               const BackupOptions& options);
// The same from a connection's settings and route, without an open client.
[[nodiscard]] Result<BackupResult> backupPostgres(const Context& ctx, const toolSource& source,
                                                  const std::string& target,
                                                  const BackupProgressFunc& onProgress,
                                                  const BackupOptions& options);
[[nodiscard]] Result<BackupResult> backupMySQL(const Context& ctx, const toolSource& source,
                                               const std::string& target,
                                               const BackupProgressFunc& onProgress,
                                               const BackupOptions& options);

// A bare table name, or one or two identifiers in the dialect's quotes joined by a dot
// (backquotes for "mysql", double quotes otherwise; a doubled quote stands for one).
struct tableIdentity {
  std::string schema;  // empty when none was given
  std::string table;
};
[[nodiscard]] Result<tableIdentity> parseBackupTableIdentity(std::string_view dialect,
                                                             std::string_view text);

// What one dump run takes.
struct dumpRunInputs {
  std::vector<std::string> argv;  // the program's path first
  std::vector<std::string> env;
  std::string secret;
  std::string target;
  bool overwrite = false;
  BackupProgressFunc onProgress;
};
inline constexpr size_t kDumpStderrBytes = 16'384;
inline constexpr Duration kDumpStopGrace = std::chrono::seconds(1);

// Runs the program with its output into the temporary file; `name` words the messages,
// `method` labels the result.
[[nodiscard]] Result<BackupResult> runDumpCommand(const Context& ctx, std::string_view name,
                                                  std::string method, const dumpRunInputs& run);

}  // namespace vantel::db
