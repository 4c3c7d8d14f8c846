// Restoring a dump or database file into the open database. InspectRestore reads the file's
// head and produces the review: the format, the method (the SQLite backup API, a SQLite script
// run, pg_restore, psql, mysql or mariadb), whether a failure leaves the database unchanged, and
// the warnings. Restore checks the review against the file again, runs the method with
// progress reports at a bounded rate and, from a workspace, reloads the catalog afterwards.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/context.h"
#include "base/error.h"
#include "dbclient/drivers/records.h"

namespace vantel::db {

class Client;
class Workspace;

struct RestoreFile {
  std::string Path;  // absolute
  int64_t Size = 0;
  int64_t ModTime = 0;  // nanoseconds since the epoch; compared at full precision
  std::string Format;   // "SQL script", "SQLite database file", "pg_dump custom/tar format"
  std::string Method;   // "SQLite backup API", "SQLite", "pg_restore", "psql", "mysql", "mariadb"
  bool Atomic = false;  // a failed or cancelled restore leaves the database unchanged
  std::vector<std::string> Notes;
  std::string Command;  // what runs, in one line
  std::string tool;     // the client tool's path; empty for the SQLite methods
  std::string pathEnv;  // the PATH the tool starts with
};

struct RestoreProgress {
  int64_t Bytes = 0;  // consumed so far (database bytes copied for the backup API)
  int64_t Total = 0;  // expected; 0 while unknown
  std::string Step;   // the client tool's latest error-output line, cleaned
  Duration Elapsed{};
};
// Called under the reporter's lock, never twice at once; it must not call back into it.
using RestoreProgressFunc = std::function<void(const RestoreProgress&)>;

struct RestoreResult {
  RestoreFile File;
  Duration Elapsed{};               // set only on success
  std::vector<std::string> Tables;  // the catalog after the restore (empty when not re-read)
  std::vector<TableIdentity> Catalog;
};

// The partly-restored mark of a MySQL run that failed after it had begun applying the file.
inline constexpr ErrorKind errPartlyRestored{"the database may be partly restored"};

inline constexpr size_t kRestoreHeadBytes = 65'536;
inline constexpr Duration kRestoreReportInterval = std::chrono::milliseconds(100);
inline constexpr Duration kRestoreRefreshTimeout = std::chrono::seconds(15);

// One run's progress: every report is made under the lock, and one reaches the callback at
// most every 100 ms unless forced.
class restoreReporter {
 public:
  restoreReporter(std::shared_ptr<Clock> clock, int64_t total, RestoreProgressFunc onProgress);
  // A negative `bytes` keeps the last counts (and total); an empty step keeps the last step.
  void send(int64_t bytes, int64_t total, std::string_view step, bool force);
  [[nodiscard]] int64_t total() const { return total_; }
  [[nodiscard]] SteadyTime start() const { return start_; }

 private:
  std::mutex mu_;
  std::shared_ptr<Clock> clock_;
  SteadyTime start_;
  int64_t total_ = 0;
  RestoreProgressFunc onProgress_;
  SteadyTime last_{};
  bool sentAny_ = false;
  std::string step_;
  int64_t bytes_ = 0;
  int64_t of_ = 0;
};

// The review of restoring `path` into `client`'s database; reads at most 64 KiB of the file.
[[nodiscard]] Result<RestoreFile> InspectRestore(const Client* client, std::string_view path);

// Restores the reviewed file after inspecting it again; only File and Elapsed are set.
[[nodiscard]] Result<RestoreResult> Restore(const Context& ctx, Client* client,
                                            const RestoreProgressFunc& onProgress,
                                            const RestoreFile& reviewed);
// The same through the workspace's write session; afterwards, whatever the outcome, the
// dataset cache is cleared and the catalog re-read (Tables, Catalog). The error comes with
// the result.
struct RestoreOutcome {
  RestoreResult result;
  Status status;
};
[[nodiscard]] RestoreOutcome Restore(const Context& ctx, Workspace& workspace,
                                     const RestoreProgressFunc& onProgress,
                                     const RestoreFile& reviewed);

// The runners, each over the fresh inspection.
[[nodiscard]] Status restoreSQLiteFile(const Context& ctx, Client& client, restoreReporter& report,
                                       const RestoreFile& file);
[[nodiscard]] Status restoreSQLiteScript(const Context& ctx, Client& client,
                                         restoreReporter& report, const RestoreFile& file);
[[nodiscard]] Status restorePostgres(const Context& ctx, Client& client, restoreReporter& report,
                                     const RestoreFile& file);
[[nodiscard]] Status restoreMySQL(const Context& ctx, Client& client, restoreReporter& report,
                                  const RestoreFile& file);

// The path of the local database file a SQLite dsn URI names; empty when it names none.
[[nodiscard]] std::string sqliteDSNPath(std::string_view dsn);

}  // namespace vantel::db
