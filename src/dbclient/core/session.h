// A Session is one pinned connection of a Client: read-only, or the writer of Writing mode. It
// runs one operation at a time; a second one meanwhile fails with errSessionBusy. Shared
// (std::shared_ptr); every method is thread-safe. After Close every operation fails with
// errSessionClosed.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "dbclient/core/result_stream.h"
#include "dbclient/drivers/driver.h"
#include "dbclient/drivers/records.h"
#include "dbclient/sql/script_split.h"

namespace vantel::db {

class Client;
struct ImportPlan;
struct ImportProgress;

// What one statement of a write run gave, as execScript hands it to its callback.
struct scriptStep {
  size_t index = 0;
  std::vector<Column> columns;  // of a statement read for its rows
  std::vector<Row> rows;        // every row it returned
  int64_t affected = -1;        // -1 when none
  Duration elapsed{};
  QuerySummary summary;
  std::optional<Error> error;  // the statement's own failure
};
using scriptCallback = std::function<void(const scriptStep&)>;

// The database refused the COMMIT of a write run on a constraint it checks at commit; the run
// was undone and nothing was committed.
inline constexpr ErrorKind errCommitRefused{"the commit was refused"};

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(std::shared_ptr<Client> client, std::unique_ptr<driverConn> conn, bool writable);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Runs one read: checked by validateStatement (read-only rules on a read-only session), on
  // a read-only connection or inside a rolled-back savepoint on the writer, within the deadline
  // max(`minDeadline`, the client's query timeout) and the statement's row and byte limits.
  // Events reach `handler` on this thread. A `full` read passes values whole (see driver.h),
  // one "rows" event a row. A read-only session that reads through a writer (setVia) runs on
  // the writer, inside the user's open transaction as well, so the read sees its changes; there
  // user-written SQL must be a plain read (row locks outlive the savepoint on InnoDB).
  [[nodiscard]] Result<QuerySummary> query(const Context& ctx, bool full, Duration minDeadline,
                                           const EventHandler& handler, const Statement& statement);

  // Makes the session usable before a write: errTransactionLost when an open transaction was
  // lost; a broken connection is reopened ("Reconnecting to the database: ...").
  [[nodiscard]] Status ready(const Context& ctx);

  // (a transaction of the user is open, it was lost with its connection)
  [[nodiscard]] std::pair<bool, bool> Transaction() const;

  // Writer only: runs one Writing-mode statement; the rows it changed (-1 when unknown).
  [[nodiscard]] Result<int64_t> Exec(const Context& ctx, std::string_view sql,
                                     const std::vector<Arg>& args);
  // Writer only: the user's transaction.
  [[nodiscard]] Status Begin(const Context& ctx);
  [[nodiscard]] Status Commit(const Context& ctx);
  [[nodiscard]] Status Rollback(const Context& ctx);
  // Writer only: a step of a write run opens SAVEPOINT vantel_step; endStep releases it and
  // undoStep rolls back to it (within 3 s; a failure breaks the session and loses the
  // transaction).
  [[nodiscard]] Status beginStep(const Context& ctx);
  [[nodiscard]] Status endStep(const Context& ctx);
  [[nodiscard]] Status undoStep();

  // Writer only: runs one statement of a write run (`params` bound first); the rows it changed,
  // 0 for a statement that reports none on PostgreSQL, -1 when unknown.
  [[nodiscard]] Result<int64_t> execAffected(const Context& ctx, std::string_view sql,
                                             const ParamValues& params);
  // Writer only: runs the statements as one write transaction (inside a step savepoint when the
  // user's transaction is open), `each` after every statement. A statement's own failure goes
  // to `each` and ends the run, which is then undone; the returned error is what failed around
  // the statements. `rebuild` runs them with SQLite's foreign keys off and legacy ALTER on.
  [[nodiscard]] Status execScript(const Context& ctx,
                                  const std::vector<ScriptStatement>& statements, bool rebuild,
                                  const scriptCallback& each);
  // Writer only: runs a reviewed CSV import (dbclient/transfer/import_run.h) as one operation
  // that holds the session to its end: the file's records go in multi-row INSERT statements
  // after `prefix`, the full batches through one prepared statement, in one transaction or with
  // a commit after each batch. `progress` counts as it goes.
  [[nodiscard]] Status execImport(const Context& ctx, std::string_view prefix,
                                  ImportProgress& progress, const ImportPlan& plan);
  // Writer only: runs a grid edit plan's statements as one transaction (a step savepoint while
  // the user's transaction is open) within 15 s, each required to change exactly one row; any
  // failure undoes the whole plan. `labels` name the statements in messages.
  [[nodiscard]] Status execEdits(const Context& ctx, const std::vector<std::string>& statements,
                                 const std::vector<std::string>& labels);
  // Whether this SQL Server session's account lacks the SHOWPLAN permission.
  [[nodiscard]] bool sqlserverShowplanDenied() const;

  // Read-only sessions in Writing mode read through the writer; null stops that.
  void setVia(std::shared_ptr<Session> writer);

  // Marks the session closed, cancels and waits for a running operation, rolls back an open
  // transaction (within 3 s) and closes the connection. Closing twice does nothing.
  Status Close();

  [[nodiscard]] bool writable() const { return writable_; }
  [[nodiscard]] bool closed() const;
  [[nodiscard]] bool busy() const;
  [[nodiscard]] const std::shared_ptr<Client>& client() const { return client_; }
  // How many reads (query) were asked of this session, run or refused: what a request cost.
  [[nodiscard]] uint64_t reads() const { return reads_.load(std::memory_order_relaxed); }

 private:
  friend Result<QuerySummary> stream(const Context&, Session&, const EventHandler&,
                                     std::string_view, const std::vector<Arg>&, const ParamValues&,
                                     int);
  class operation;

  Result<operation> begin(const Context& ctx);
  Result<QuerySummary> readOn(const Context& ctx, bool full, Duration minDeadline,
                              const EventHandler& handler, const Statement& statement,
                              bool savepoint);
  Result<int64_t> execRaw(const Context& ctx, std::string_view sql, const std::vector<Arg>& args);
  // Runs `run` on the connection, interrupted when `ctx` ends, as execRaw does.
  Result<int64_t> runGuarded(const Context& ctx,
                             const std::function<Result<int64_t>(driverConn&)>& run);
  // The checks of ready on a held operation; whether the connection is to be reopened.
  Result<bool> readyCheck(const Context& ctx);
  Result<int64_t> affectedOn(const Context& ctx, std::string_view sql, const ParamValues& params);
  Result<QuerySummary> streamOn(const Context& ctx, const EventHandler& handler,
                                std::string_view sql, const std::vector<Arg>& args,
                                const ParamValues& params, int rowLimit);
  Status undoStepOn();
  // Marks the connection broken, and an open transaction lost.
  void markBroken();
  // The statements of execScript after its checks (under its busy marker).
  Status runStatements(const Context& ctx, const std::vector<ScriptStatement>& statements,
                       bool rebuild, bool inTransaction, const scriptCallback& each);
  Status reopen(const Context& ctx);
  // Opens a new connection in place of a broken one (inside a running operation).
  Status reconnect(const Context& ctx);
  // Reopens a broken connection before a request; errTransactionLost when one was lost.
  Status usable(const Context& ctx);
  // A lost connection marks the session broken (and an open transaction lost) and becomes
  // errSessionConnectionFailed or errTransactionLost; other errors pass unchanged.
  Error noteFailure(Error error);

  const std::shared_ptr<Client> client_;
  const bool writable_;

  mutable std::mutex mu_;
  std::condition_variable idle_;
  std::unique_ptr<driverConn> conn_;
  std::weak_ptr<Session> via_;
  bool closed_ = false;
  bool broken_ = false;
  bool tx_ = false;
  bool lost_ = false;
  bool busy_ = false;        // an operation runs
  bool connecting_ = false;  // that operation waits for a new connection
  CancelFunc cancel_;        // cancels the running operation
  std::atomic<uint64_t> reads_{0};
};

// Reads a statement's rows on the session's connection as the same events, within `rowLimit`
// and the preview limits; `params` (when not empty) are bound into `sql` first. For statements
// of a write run that return rows.
[[nodiscard]] Result<QuerySummary> stream(const Context& ctx, Session& session,
                                          const EventHandler& handler, std::string_view sql,
                                          const std::vector<Arg>& args, const ParamValues& params,
                                          int rowLimit);

}  // namespace vantel::db
