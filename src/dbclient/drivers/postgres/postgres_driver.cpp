#include "dbclient/drivers/postgres/postgres_driver.h"

#include <fmt/format.h>
#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <vector>

#include "base/cancel_worker.h"
#include "base/text.h"
#include "dbclient/drivers/config.h"
#include "dbclient/drivers/connection_errors.h"
#include "dbclient/drivers/postgres/postgres_metadata.h"
#include "dbclient/drivers/session_errors.h"
#include "dbclient/drivers/tls/rds_roots.h"

namespace vantel::db {

namespace {

constexpr const char* kSQLStateReadOnly = "25006";
constexpr const char* kSQLStateCancelled = "57014";

std::string_view field(const PGresult* r, int code) {
  const char* v = PQresultErrorField(r, code);
  return v ? std::string_view(v) : std::string_view();
}

// The byte offset of PostgreSQL's 1-based character position within `sql`, in a statement that
// sent `skip` characters before `sql`.
int byteOffset(std::string_view sql, std::string_view position, int skip) {
  int chars = 0;
  std::from_chars(position.data(), position.data() + position.size(), chars);
  chars -= skip;
  if (chars <= 0) return -1;
  size_t i = 0;
  for (int n = 1; n < chars && i < sql.size(); ++n) {
    ++i;
    while (i < sql.size() && (static_cast<unsigned char>(sql[i]) & 0xC0) == 0x80) ++i;
  }
  return static_cast<int>(i);
}

class pgConn;

// How long a cancelled statement may go on before its cancel is sent again.
constexpr int kCancelRepeatMs = 100;

// A batched read's cursor (closed with the read-only wrapper that holds it) and the rows of its
// FETCHes: the first few, then as many as fit kBatchBytes by the rows of the last batch, growing
// by kBatchGrowth a batch up to kBatchRows.
constexpr const char* kDeclareCursor = "DECLARE vantel_batch NO SCROLL CURSOR FOR ";
constexpr int kFirstBatchRows = 16;
constexpr int kBatchRows = 8192;
constexpr int kBatchGrowth = 16;
constexpr size_t kBatchBytes = 8 * 1024 * 1024;

// The statements around a read in its read-only wrapper: outside a transaction a READ ONLY one,
// inside the user's transaction a savepoint (setting READ ONLY inside it is undone with it, so the
// open transaction keeps its own mode). All go to the server in one pipeline with the read.
struct pgWrapper {
  std::vector<const char*> begin, end;
  bool inTx = false;
};

// The rows of a read: one result a row (single-row mode), or for a batched read one result a
// FETCH of its cursor, the next FETCH on its way while the rows of the last one are read.
class pgRows final : public driverRows {
 public:
  pgRows(pgConn* conn, PGresult* first, readOptions options, bool wrapped);
  // A batched read whose first FETCH asked for `asked` rows and answered `first`.
  pgRows(pgConn* conn, PGresult* first, readOptions options, int asked);
  ~pgRows() override;
  const std::vector<Column>& columns() const override { return columns_; }
  Result<bool> next(Row& row, int64_t& clipped) override;

 private:
  void describe(const PGresult* first);
  Result<bool> nextBatched(Row& row, int64_t& clipped);
  Status takeBatch(PGresult* batch);
  Status readRow(const PGresult* r, int at, Row& row, int64_t& clipped);
  Status readCell(const PGresult* r, int at, int i, Cell& cell, int64_t& rowBytes,
                  int64_t& clipped);

  pgConn* conn_;
  PGresult* pending_;  // the first row, read while starting; of a batched read, its batch
  readOptions options_;
  bool wrapped_;  // the read runs in the connection's read-only wrapper
  std::vector<Column> columns_;
  std::vector<unsigned> types_;
  bool shortestServer_ = false;  // version 12 or later: float texts in shortest digits
  bool done_ = false;
  // A batched read: the next row of the batch, the rows its FETCH asked for, and whether the
  // next FETCH is on its way.
  bool batched_ = false;
  int at_ = 0;
  int asked_ = 0;
  bool fetching_ = false;
  std::optional<Error> failed_;  // the next FETCH could not be sent
};

class pgConn final : public driverConn {
 public:
  pgConn(PGconn* pg, connRole role)
      : pg_(pg), cancel_(PQgetCancel(pg), PQfreeCancel), role_(role) {}
  ~pgConn() override { PQfinish(pg_); }

  Result<std::unique_ptr<driverRows>> query(std::string_view sql, const std::vector<Arg>& args,
                                            const readOptions& options) override {
    VANTEL_TRY_STATUS(usable());
    // Reads on reader and writer connections run in a READ ONLY transaction or savepoint that
    // is always rolled back, so nothing a read does outlives it, whatever the session's settings
    // have become. Catalog reads open their own.
    // A batched read (a whole table's export) fetches its rows through a cursor in that wrapper.
    if (options.readOnly && role_ != connRole::catalog && options.batched && args.empty()) {
      VANTEL_TRY(PGresult * first, startBatched(sql));
      return std::make_unique<pgRows>(this, first, options, kFirstBatchRows);
    }
    if (options.readOnly && role_ != connRole::catalog) {
      VANTEL_TRY(PGresult * first, startWrapped(sql, args));
      return std::make_unique<pgRows>(this, first, options, true);
    }
    VANTEL_TRY(PGresult * first, start(sql, args));
    return std::make_unique<pgRows>(this, first, options, false);
  }

  Result<int64_t> exec(std::string_view sql, const std::vector<Arg>& args) override {
    VANTEL_TRY_STATUS(usable());
    VANTEL_TRY_STATUS(send(sql, args, false));
    return finish(sql);
  }

  Result<std::unique_ptr<driverStmt>> prepare(std::string_view sql) override;

  // Runs the statement prepared as `name` (whose text is `sql`) with `args`.
  Result<int64_t> execPrepared(const std::string& name, std::string_view sql,
                               const std::vector<Arg>& args) {
    VANTEL_TRY_STATUS(usable());
    std::vector<const char*> values;
    values.reserve(args.size());
    for (const Arg& a : args) values.push_back(a ? a->c_str() : nullptr);
    if (PQsendQueryPrepared(pg_, name.c_str(), static_cast<int>(args.size()), values.data(),
                            nullptr, nullptr, 0) == 0) {
      return Fail(lostOr(PQerrorMessage(pg_)));
    }
    return finish(sql);
  }

  // Drops a prepared statement; a connection that cannot run it is reopened before its next
  // use, which drops it too.
  void deallocate(const std::string& name) {
    if (broken_) return;
    (void)exec("DEALLOCATE " + name, {});
  }

  // Reads every result of the statement just sent; the rows it changed.
  Result<int64_t> finish(std::string_view sql) {
    int64_t changed = -1;
    std::optional<Error> err;
    awaitResult();
    while (PGresult* r = PQgetResult(pg_)) {
      const ExecStatusType st = PQresultStatus(r);
      if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) {
        const char* n = PQcmdTuples(r);
        changed = (n && *n) ? std::strtoll(n, nullptr, 10) : -1;
      } else if (!err) {
        err = resultError(r, sql);
      }
      PQclear(r);
    }
    if (err) return Fail(std::move(*err));
    return changed;
  }

  Status ping(const Context& ctx) override {
    clearInterrupt();
    AfterCancelHandle stop = AfterCancel(ctx, [this] { interrupt(); });
    auto r = exec("SELECT 1", {});
    stop.Stop();
    if (!r) return Fail(std::move(r).error());
    return Ok();
  }

  void interrupt() override {
    interrupted_.store(true, std::memory_order_release);
    sendCancel();
  }

  // Asks the server to stop the running statement (nothing when none runs). The cancel
  // connection is made by the cancel worker: the caller never waits for it.
  void sendCancel() {
    CancelTicket t = RunCancel([c = cancel_] {
      if (c == nullptr) return;
      char buf[256];
      (void)PQcancel(c.get(), buf, sizeof buf);
    });
    std::lock_guard lock(ticketMu_);
    ticket_ = std::move(t);
  }

  // Waits until a cancel on its way has reached the server, so it cannot stop a later
  // statement; one that does not get there in time leaves the connection to be reopened.
  void awaitCancel() {
    CancelTicket t;
    {
      std::lock_guard lock(ticketMu_);
      t = ticket_;
    }
    if (!t.wait(kUndoTimeout)) broken_ = true;
  }

  // Waits until the statement just sent has a result to read. A cancel that reaches the server
  // before the backend has read the statement is ignored there, and the statement would run its
  // full time; so while this connection is interrupted, the cancel goes again every
  // kCancelRepeat, one request at a time, until a result comes.
  void awaitResult() {
    while (PQisBusy(pg_)) {
      pollfd p{PQsocket(pg_), POLLIN, 0};
      if (p.fd < 0) return;  // PQgetResult reports the broken connection
      const int rc = ::poll(&p, 1, kCancelRepeatMs);
      if (rc < 0 && errno == EINTR) continue;
      if (rc == 0) {
        if (interrupted_.load(std::memory_order_acquire)) repeatCancel();
        continue;
      }
      if (rc < 0 || PQconsumeInput(pg_) == 0) return;
    }
  }

  // Sends the cancel again once the previous request has reached the server.
  void repeatCancel() {
    {
      std::lock_guard lock(ticketMu_);
      if (!ticket_.done()) return;
    }
    sendCancel();
  }

  bool wrapsReads() const override { return true; }

  void clearInterrupt() override {
    awaitCancel();
    interrupted_.store(false, std::memory_order_release);
  }

  // The result of a failed statement as an error of this system.
  Error resultError(const PGresult* r, std::string_view sql, int skip = 0) {
    const std::string_view state = field(r, PG_DIAG_SQLSTATE);
    std::string msg(field(r, PG_DIAG_MESSAGE_PRIMARY));
    if (msg.empty()) msg = PQerrorMessage(pg_);
    if (PQstatus(pg_) == CONNECTION_BAD || state.starts_with("08") ||
        field(r, PG_DIAG_SEVERITY_NONLOCALIZED) == "FATAL" || state.starts_with("57P")) {
      broken_ = true;
      return tagged(errConnectionLost, driverError(msg));
    }
    if (state == kSQLStateCancelled && interrupted_.load(std::memory_order_acquire)) {
      return Error::Of(errInterrupted);
    }
    Error e = driverError(fmt::format("{} (SQLSTATE {})", msg, state),
                          engineCode{codeFamily::sqlstate, std::string(state)},
                          byteOffset(sql, field(r, PG_DIAG_STATEMENT_POSITION), skip));
    if (state == kSQLStateReadOnly) {
      return Error::Of(errReadOnlyRefusal, errReadOnlyRefusal.name, std::move(e));
    }
    return e;
  }

  // Ends a statement whose results are still coming: asks the server to stop, then reads what
  // is left so the connection is idle again (in a pipeline: up to the next statement's results).
  void drain(bool stopEarly) {
    if (stopEarly) sendCancel();
    while (PGresult* r = PQgetResult(pg_)) PQclear(r);
  }

  // Reads the rest of a wrapped read's pipeline (the statements that end the wrapper, then the
  // sync) and leaves pipeline mode. A wrapper end the server did not run (the read failed or was
  // cancelled) is run again on its own; one that fails leaves the connection unusable.
  void finishWrapper() {
    const bool was = interrupted_.exchange(false);
    auto [ctx, cancel] = WithTimeout(Context::Background(), kUndoTimeout);
    AfterCancelHandle watch = AfterCancel(ctx, [this] { sendCancel(); });
    bool ended = true;
    for (size_t i = 0; i < wrapper_.end.size() && !broken_; ++i) {
      const bool rows = std::string_view(wrapper_.end[i]).starts_with("SELECT");
      ended = pipelineStep(rows ? PGRES_TUPLES_OK : PGRES_COMMAND_OK) && ended;
    }
    if (!broken_ && !pipelineStep(PGRES_PIPELINE_SYNC)) broken_ = true;
    if (!broken_ && PQexitPipelineMode(pg_) == 0) broken_ = true;
    const PGTransactionStatusType tx = PQtransactionStatus(pg_);
    if (!broken_ && (!ended || (!wrapper_.inTx && tx != PQTRANS_IDLE))) {
      awaitCancel();
      std::string sql;
      for (const char* e : wrapper_.end) sql += std::string(sql.empty() ? "" : "; ") + e;
      PGresult* r = PQexec(pg_, sql.c_str());
      if (PQresultStatus(r) != PGRES_COMMAND_OK) broken_ = true;
      PQclear(r);
    }
    watch.Stop();
    cancel();
    if (!broken_) awaitCancel();
    if (was) interrupted_.store(true);
  }

  PGconn* handle() const { return pg_; }

 private:
  Status usable() {
    if (broken_) return Fail(tagged(errConnectionLost, Error("PostgreSQL connection is unusable")));
    if (interrupted_.load(std::memory_order_acquire)) return Fail(errInterrupted);
    return Ok();
  }

  // One result of a pipeline and the end of its results; whether it had status `want`.
  bool pipelineStep(ExecStatusType want) {
    PGresult* r = PQgetResult(pg_);
    if (r == nullptr) {
      if (PQstatus(pg_) == CONNECTION_BAD) broken_ = true;
      return false;
    }
    const ExecStatusType st = PQresultStatus(r);
    PQclear(r);
    if (PQstatus(pg_) == CONNECTION_BAD) broken_ = true;
    if (st == PGRES_PIPELINE_SYNC) return want == st;
    while (PGresult* more = PQgetResult(pg_)) PQclear(more);
    return st == want;
  }

  // Sends the wrapper's start, the read and the wrapper's end in one pipeline, and reads the
  // read's first result; finishWrapper reads the rest.
  Result<PGresult*> startWrapped(std::string_view sql, const std::vector<Arg>& args) {
    chooseWrapper();
    if (PQenterPipelineMode(pg_) == 0) return Fail(lostOr(PQerrorMessage(pg_)));
    bool sent = true;
    for (const char* b : wrapper_.begin) sent = sent && sendPlain(b);
    Status s = sent ? send(sql, args, false) : Fail(lostOr(PQerrorMessage(pg_)));
    for (const char* e : wrapper_.end) sent = sent && s && sendPlain(e);
    if (s && (!sent || PQpipelineSync(pg_) == 0)) s = Fail(lostOr(PQerrorMessage(pg_)));
    if (!s) {
      // Nothing reached the server: the pipeline is dropped with the connection's state.
      broken_ = true;
      return Fail(std::move(s).error());
    }
    return readWrapped(sql);
  }

  // The wrapper of a read that starts now.
  void chooseWrapper() {
    wrapper_.inTx = PQtransactionStatus(pg_) != PQTRANS_IDLE;
    if (wrapper_.inTx) {
      wrapper_.begin = {"SAVEPOINT vantel_read", "SET TRANSACTION READ ONLY"};
      wrapper_.end = {"ROLLBACK TO SAVEPOINT vantel_read", "RELEASE SAVEPOINT vantel_read"};
    } else if (role_ == connRole::read) {
      // A rollback keeps what a function the read called did to the session itself: session
      // advisory locks stay held and settings or listeners made outside the transaction stay.
      // A reader's session holds nothing of the user's, so it is returned clean, in the same
      // pipeline. RESET ALL goes back to the settings the connection was opened with.
      wrapper_.begin = {"BEGIN READ ONLY"};
      wrapper_.end = {"ROLLBACK", "SELECT pg_advisory_unlock_all()", "UNLISTEN *", "RESET ALL"};
    } else {
      wrapper_.begin = {"BEGIN READ ONLY"};
      wrapper_.end = {"ROLLBACK"};
    }
  }

  // Reads the wrapper's start and the read's first result (a row in single-row mode).
  Result<PGresult*> readWrapped(std::string_view sql) {
    std::optional<Error> err;
    for (size_t i = 0; i < wrapper_.begin.size(); ++i) {
      PGresult* r = PQgetResult(pg_);
      if (r != nullptr && PQresultStatus(r) != PGRES_COMMAND_OK && !err) {
        err = resultError(r, wrapper_.begin[i]);
      }
      PQclear(r);
      while (PGresult* more = PQgetResult(pg_)) PQclear(more);
    }
    if (!err && PQsetSingleRowMode(pg_) == 0) {
      err = driverError("PostgreSQL did not stream the read row by row");
      drain(false);
    } else if (!err) {
      PGresult* r = PQgetResult(pg_);
      if (r == nullptr) {
        err = lostOr(PQerrorMessage(pg_));
      } else {
        const ExecStatusType st = PQresultStatus(r);
        if (st == PGRES_SINGLE_TUPLE || st == PGRES_TUPLES_OK || st == PGRES_COMMAND_OK) return r;
        err = resultError(r, sql);
        PQclear(r);
        drain(false);
      }
    } else {
      drain(false);  // the read, aborted with the pipeline
    }
    finishWrapper();
    return Fail(std::move(*err));
  }

  // A batched read: the wrapper's start, the cursor over `sql` and its first FETCH in one
  // pipeline, up to a sync; the first batch. The wrapper's end goes when the read ends
  // (endBatched), after the cursor's last FETCH.
  Result<PGresult*> startBatched(std::string_view sql) {
    if (sql.find('\0') != std::string_view::npos) return Fail("SQL exceeds 32 MiB or contains NUL");
    chooseWrapper();
    if (PQenterPipelineMode(pg_) == 0) return Fail(lostOr(PQerrorMessage(pg_)));
    const std::string declare = kDeclareCursor + std::string(sql);
    bool sent = true;
    for (const char* b : wrapper_.begin) sent = sent && sendPlain(b);
    sent = sent && sendPlain(declare.c_str()) && sendFetch(kFirstBatchRows);
    if (!sent) {
      // Nothing reached the server: the pipeline is dropped with the connection's state.
      broken_ = true;
      return Fail(lostOr(PQerrorMessage(pg_)));
    }
    auto first = readFetch(sql, static_cast<int>(std::string_view(kDeclareCursor).size()));
    if (!first) {
      endBatched(false, false);
      finishWrapper();
    }
    return first;
  }

  // Sends the cursor's next FETCH of `rows` and a sync, so the server runs it while the rows
  // before it are read.
  bool sendFetch(int rows) {
    const std::string fetch = fmt::format("FETCH FORWARD {} FROM vantel_batch", rows);
    return sendPlain(fetch.c_str()) && PQpipelineSync(pg_) != 0;
  }

  // Reads the results up to the next sync: the rows of its FETCH, or the first error (on the
  // statement `sql`, sent after `skip` characters of its own).
  Result<PGresult*> readFetch(std::string_view sql = "", int skip = 0) {
    PGresult* rows = nullptr;
    std::optional<Error> err;
    bool ended = false;  // the last call ended a statement's results
    for (;;) {
      awaitResult();
      PGresult* r = PQgetResult(pg_);
      if (r == nullptr) {
        if (ended || PQstatus(pg_) == CONNECTION_BAD) {
          if (!err) err = lostOr("the connection to PostgreSQL ended before the read's end");
          broken_ = true;
          break;
        }
        ended = true;
        continue;
      }
      ended = false;
      const ExecStatusType st = PQresultStatus(r);
      if (st == PGRES_PIPELINE_SYNC) {
        PQclear(r);
        break;
      }
      if (st == PGRES_TUPLES_OK) {
        PQclear(rows);
        rows = r;
        continue;
      }
      if (st != PGRES_COMMAND_OK && st != PGRES_PIPELINE_ABORTED && !err) {
        err = resultError(r, sql, skip);
      }
      PQclear(r);
    }
    if (err || rows == nullptr) {
      PQclear(rows);
      if (!err) err = driverError("PostgreSQL did not answer the read's FETCH");
      return Fail(std::move(*err));
    }
    return rows;
  }

  // Ends a batched read: a FETCH still on its way is read (stopped first when the read ends
  // early), then the wrapper's end and a sync go, which finishWrapper reads.
  void endBatched(bool fetching, bool early) {
    if (broken_) return;
    if (fetching) {
      if (early) sendCancel();
      if (auto rows = readFetch()) PQclear(*rows);
      if (early || interrupted()) awaitCancel();
    }
    bool sent = !broken_;
    for (const char* e : wrapper_.end) sent = sent && sendPlain(e);
    if (!broken_ && (!sent || PQpipelineSync(pg_) == 0)) broken_ = true;
  }

  bool interrupted() const { return interrupted_.load(std::memory_order_acquire); }

  bool sendPlain(const char* sql) {
    return PQsendQueryParams(pg_, sql, 0, nullptr, nullptr, nullptr, nullptr, 0) != 0;
  }

  Status send(std::string_view sql, const std::vector<Arg>& args, bool singleRow) {
    if (sql.find('\0') != std::string_view::npos) return Fail("SQL exceeds 32 MiB or contains NUL");
    std::string text(sql);
    std::vector<const char*> values;
    values.reserve(args.size());
    for (const Arg& a : args) values.push_back(a ? a->c_str() : nullptr);
    // The extended protocol runs exactly one statement, whatever the text holds.
    if (PQsendQueryParams(pg_, text.c_str(), static_cast<int>(args.size()), nullptr, values.data(),
                          nullptr, nullptr, 0) == 0) {
      return Fail(lostOr(PQerrorMessage(pg_)));
    }
    if (singleRow) PQsetSingleRowMode(pg_);
    return Ok();
  }

  Error lostOr(std::string msg) {
    if (PQstatus(pg_) == CONNECTION_BAD) {
      broken_ = true;
      return tagged(errConnectionLost, driverError(std::move(msg)));
    }
    return driverError(std::move(msg));
  }

  // Sends the statement and reads its first result (a row, or the end of an empty result).
  Result<PGresult*> start(std::string_view sql, const std::vector<Arg>& args) {
    VANTEL_TRY_STATUS(send(sql, args, true));
    awaitResult();
    PGresult* r = PQgetResult(pg_);
    if (r == nullptr) return Fail(lostOr(PQerrorMessage(pg_)));
    const ExecStatusType st = PQresultStatus(r);
    if (st == PGRES_SINGLE_TUPLE || st == PGRES_TUPLES_OK || st == PGRES_COMMAND_OK) return r;
    Error e = resultError(r, sql);
    PQclear(r);
    drain(false);
    return Fail(std::move(e));
  }

  PGconn* pg_;
  // Shared with cancel requests still on their way when the connection closes.
  const std::shared_ptr<PGcancel> cancel_;
  std::mutex ticketMu_;
  CancelTicket ticket_;  // the latest cancel request
  const connRole role_;
  pgWrapper wrapper_;  // of the wrapped read that runs
  std::atomic<bool> interrupted_{false};
  bool broken_ = false;
  uint64_t prepared_ = 0;  // statements prepared so far, for their names

  friend class pgRows;
};

// Named, so that the unnamed statement of every other call does not replace it.
class pgStmt final : public driverStmt {
 public:
  pgStmt(pgConn* conn, std::string name, std::string_view sql)
      : conn_(conn), name_(std::move(name)), sql_(sql) {}
  ~pgStmt() override { conn_->deallocate(name_); }
  Result<int64_t> exec(const std::vector<Arg>& args) override {
    return conn_->execPrepared(name_, sql_, args);
  }

 private:
  pgConn* conn_;
  const std::string name_;
  const std::string sql_;
};

Result<std::unique_ptr<driverStmt>> pgConn::prepare(std::string_view sql) {
  VANTEL_TRY_STATUS(usable());
  if (sql.find('\0') != std::string_view::npos) return Fail("SQL exceeds 32 MiB or contains NUL");
  std::string name = fmt::format("vantel_stmt_{}", ++prepared_);
  const std::string text(sql);
  // The parameter types are left to the server: the values go as text, typed by their columns.
  if (PQsendPrepare(pg_, name.c_str(), text.c_str(), 0, nullptr) == 0) {
    return Fail(lostOr(PQerrorMessage(pg_)));
  }
  VANTEL_TRY_STATUS(finish(sql));
  return std::unique_ptr<driverStmt>(std::make_unique<pgStmt>(this, std::move(name), sql));
}

pgRows::pgRows(pgConn* conn, PGresult* first, readOptions options, bool wrapped)
    : conn_(conn), pending_(first), options_(options), wrapped_(wrapped) {
  describe(first);
  if (PQresultStatus(first) != PGRES_SINGLE_TUPLE) {
    PQclear(pending_);
    pending_ = nullptr;
    conn_->drain(false);
    done_ = true;
  }
}

pgRows::pgRows(pgConn* conn, PGresult* first, readOptions options, int asked)
    : conn_(conn),
      pending_(nullptr),
      options_(options),
      wrapped_(true),
      batched_(true),
      asked_(asked) {
  describe(first);
  if (Status s = takeBatch(first); !s) failed_ = std::move(s).error();  // the next call's
}

void pgRows::describe(const PGresult* first) {
  const int n = PQnfields(first);
  shortestServer_ = PQserverVersion(conn_->handle()) >= 120000;
  columns_.resize(static_cast<size_t>(n));
  types_.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    Column& c = columns_[static_cast<size_t>(i)];
    c.Name = PQfname(first, i);
    types_[static_cast<size_t>(i)] = PQftype(first, i);
    describeColumn(PQftype(first, i), PQfmod(first, i), c);
    // The row description numbers the table column a result column reads unchanged.
    c.Origin.TableID = PQftable(first, i);
    c.Origin.ColumnNumber = PQftablecol(first, i);
  }
}

pgRows::~pgRows() {
  PQclear(pending_);
  if (batched_) {
    conn_->endBatched(fetching_, !done_);
  } else if (!done_) {
    conn_->drain(true);
  }
  if (wrapped_) conn_->finishWrapper();
}

// Takes the rows of a FETCH and sends the next one when this one was full; a short one was the
// cursor's last.
Status pgRows::takeBatch(PGresult* batch) {
  pending_ = batch;
  at_ = 0;
  const int n = PQntuples(batch);
  if (n < asked_) return Ok();
  const size_t rowBytes =
      std::max<size_t>(PQresultMemorySize(batch) / static_cast<size_t>(std::max(n, 1)), 1);
  const size_t fit = std::max<size_t>(kBatchBytes / rowBytes, 1);
  asked_ = static_cast<int>(std::min<size_t>(
      {fit, static_cast<size_t>(kBatchRows), static_cast<size_t>(asked_) * kBatchGrowth}));
  fetching_ = conn_->sendFetch(asked_);
  if (!fetching_) {
    return Fail(conn_->lostOr("the connection to PostgreSQL ended before the read's end"));
  }
  return Ok();
}

Result<bool> pgRows::nextBatched(Row& row, int64_t& clipped) {
  if (failed_) {
    done_ = true;
    return Fail(*std::exchange(failed_, std::nullopt));
  }
  if (done_) return false;
  if (at_ >= PQntuples(pending_)) {
    PQclear(pending_);
    pending_ = nullptr;
    if (!fetching_) {
      done_ = true;
      return false;
    }
    // An interrupted read asks for no more rows; the FETCH on its way is ended with the read.
    if (conn_->interrupted()) {
      done_ = true;
      return Fail(errInterrupted);
    }
    auto batch = conn_->readFetch();
    fetching_ = false;
    if (!batch) {
      done_ = true;
      return Fail(std::move(batch).error());
    }
    if (Status s = takeBatch(*batch); !s) {
      done_ = true;
      return Fail(std::move(s).error());
    }
    if (PQntuples(pending_) == 0) {
      done_ = true;
      return false;
    }
  }
  VANTEL_TRY_STATUS(readRow(pending_, at_++, row, clipped));
  return true;
}

Result<bool> pgRows::next(Row& row, int64_t& clipped) {
  if (batched_) return nextBatched(row, clipped);
  if (done_) return false;
  PGresult* r = pending_;
  pending_ = nullptr;
  if (r == nullptr) r = PQgetResult(conn_->handle());
  if (r == nullptr) {
    // The results end without the read's own end (its TUPLES_OK) only when the connection went.
    done_ = true;
    return Fail(conn_->lostOr("the connection to PostgreSQL ended before the read's end"));
  }
  const ExecStatusType st = PQresultStatus(r);
  if (st != PGRES_SINGLE_TUPLE) {
    std::optional<Error> err;
    if (st != PGRES_TUPLES_OK) err = conn_->resultError(r, "");
    PQclear(r);
    conn_->drain(false);
    done_ = true;
    if (err) return Fail(std::move(*err));
    return false;
  }
  Status s = readRow(r, 0, row, clipped);
  PQclear(r);
  if (!s) return Fail(std::move(s).error());
  return true;
}

Status pgRows::readRow(const PGresult* r, int at, Row& row, int64_t& clipped) {
  row.resize(columns_.size());
  int64_t rowBytes = 0;
  for (size_t i = 0; i < columns_.size(); ++i) {
    VANTEL_TRY_STATUS(readCell(r, at, static_cast<int>(i), row[i], rowBytes, clipped));
  }
  return Ok();
}

Status pgRows::readCell(const PGresult* r, int at, int i, Cell& cell, int64_t& rowBytes,
                        int64_t& clipped) {
  cell.Truncated = false;
  if (PQgetisnull(r, at, i)) {
    cell.Kind = Kind::Null;
    cell.Data.clear();
    cell.Bytes = 0;
    return Ok();
  }
  const unsigned oid = types_[static_cast<size_t>(i)];
  std::string_view raw(PQgetvalue(r, at, i), static_cast<size_t>(PQgetlength(r, at, i)));
  cell.Kind = postgresKind(oid);
  postgresCellText(oid, raw, cell.Data, shortestServer_);
  const size_t n = cell.Data.size();
  cell.Bytes = static_cast<int32_t>(std::min<size_t>(n, INT32_MAX));
  rowBytes += static_cast<int64_t>(n);
  if (options_.full) {
    if (n > static_cast<size_t>(kFullReadCellBytes) || rowBytes > kFullReadRowBytes) {
      return Fail(errFullReadLimit);
    }
  } else if (n > static_cast<size_t>(kPreviewBytes)) {
    const bool text = cell.Kind != Kind::Binary;
    cell.Data =
        text ? std::string(CutUTF8(cell.Data, kPreviewBytes)) : cell.Data.substr(0, kPreviewBytes);
    cell.Truncated = true;
    ++clipped;
  }
  return Ok();
}

// --- connecting ---

// Why libpq could not connect, as one of the connection kinds (the library's text is the cause).
Error connectError(std::string msg, bool timedOut) {
  Error cause = driverError(msg);
  auto has = [&](const char* s) { return msg.find(s) != std::string::npos; };
  if (timedOut || has("timeout expired") || has("timed out")) {
    return tagged(errConnectTimeout, std::move(cause));
  }
  if (has("Connection refused")) return tagged(errConnectRefused, std::move(cause));
  if (has("could not translate host name")) return tagged(errNameLookup, std::move(cause));
  if (has("No route to host") || has("Network is unreachable")) {
    return tagged(errUnreachable, std::move(cause));
  }
  if (has("password authentication failed") || has("no password supplied") ||
      has("authentication failed") || has("no pg_hba.conf entry")) {
    return tagged(errAuthFailed, std::move(cause));
  }
  if (has("does not exist") && has("database")) return tagged(errNoDatabase, std::move(cause));
  if (has("certificate verify failed") || has("root certificate file") ||
      has("does not match host name") || has("server certificate")) {
    return tagged(errTLSUntrusted, std::move(cause));
  }
  if (has("SSL") || has("TLS") || has("certificate")) {
    return tagged(errTLSHandshake, std::move(cause));
  }
  return tagged(errNetwork, std::move(cause));
}

// Waits for libpq's non-blocking connect, within `ctx` and `timeout`.
Status pollConnect(const Context& ctx, PGconn* pg, Duration timeout) {
  const SteadyTime deadline = ctx.clock()->Steady() + timeout;
  PostgresPollingStatusType st = PGRES_POLLING_WRITING;
  for (;;) {
    if (st == PGRES_POLLING_OK) return Ok();
    if (st == PGRES_POLLING_FAILED) return Fail(connectError(PQerrorMessage(pg), false));
    if (ctx.IsDone()) {
      if (ctx.Err().error().Is(kCanceled)) return Fail(ctx.Err().error());
      return Fail(connectError("", true));
    }
    const auto left = deadline - ctx.clock()->Steady();
    if (left <= Duration::zero()) return Fail(connectError("", true));
    pollfd p{PQsocket(pg), static_cast<short>(st == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(left).count();
    // Short slices, so a cancelled context ends the wait soon.
    const int rc = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(ms + 1, 50)));
    if (rc == 0) continue;
    st = PQconnectPoll(pg);
  }
}

// The libpq keywords of a connection: every field apart, nothing read as conninfo text.
std::vector<std::pair<std::string, std::string>> keywords(const connectionURL& url,
                                                          const connectTarget& target) {
  std::vector<std::pair<std::string, std::string>> kv;
  kv.emplace_back("host", url.Host);
  if (target.relayPort > 0) {
    // The relay carries the bytes; TLS still checks the real host name, and libpq resolves
    // nothing.
    kv.emplace_back("hostaddr", "127.0.0.1");
    kv.emplace_back("port", std::to_string(target.relayPort));
  } else {
    kv.emplace_back("port", url.Port.empty() ? "5432" : url.Port);
  }
  kv.emplace_back("dbname", url.Database.empty() ? "postgres" : url.Database);
  const std::string& user = target.user.empty() ? url.User : target.user;
  if (!user.empty()) kv.emplace_back("user", user);
  if (target.password) {
    kv.emplace_back("password", *target.password);
  } else if (url.HasPassword) {
    kv.emplace_back("password", url.Password);
  }
  const std::string mode = url.Option("sslmode").value_or("prefer");
  kv.emplace_back("sslmode", mode);
  const std::string ca = url.Option("sslrootcert").value_or("");
  if (!ca.empty()) {
    kv.emplace_back("sslrootcert", ca);
  } else if (mode == "verify-full" || mode == "verify-ca") {
    // An RDS server is verified against the RDS authorities too.
    std::string roots = isRDSHost(url.Host) ? rdsRootCAs() : std::string();
    kv.emplace_back("sslrootcert", roots.empty() ? systemCABundle() : roots);
  }
  if (auto v = url.Option("sslcert")) kv.emplace_back("sslcert", *v);
  if (auto v = url.Option("sslkey")) kv.emplace_back("sslkey", *v);
  kv.emplace_back("application_name", "vantel");
  kv.emplace_back("client_encoding", "UTF8");
  std::string options = "-c DateStyle=ISO,MDY -c extra_float_digits=1";
  if (target.role != connRole::writer) options += " -c default_transaction_read_only=on";
  kv.emplace_back("options", options);
  return kv;
}

class pgEngine final : public engineDriver {
 public:
  std::string_view dialect() const override { return "postgres"; }

  Result<std::unique_ptr<driverConn>> connect(const Context& ctx,
                                              const connectTarget& target) override {
    VANTEL_TRY(connectionURL url, parseConnectionURL(target.url));
    VANTEL_TRY_STATUS(postgresHost(url.Host));
    const auto kv = keywords(url, target);
    std::vector<const char*> keys, values;
    for (auto& [k, v] : kv) {
      keys.push_back(k.c_str());
      values.push_back(v.c_str());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    // expand_dbname 0: no field is ever read as conninfo text.
    PGconn* pg = PQconnectStartParams(keys.data(), values.data(), 0);
    if (pg == nullptr) return Fail("out of memory starting a PostgreSQL connection");
    if (PQstatus(pg) == CONNECTION_BAD) {
      Error e = connectError(PQerrorMessage(pg), false);
      PQfinish(pg);
      return Fail(std::move(e));
    }
    const Duration timeout =
        target.connectTimeout > Duration::zero()
            ? std::clamp<Duration>(target.connectTimeout, std::chrono::seconds(1),
                                   std::chrono::seconds(60))
            : std::chrono::seconds(5);
    if (Status s = pollConnect(ctx, pg, timeout); !s) {
      PQfinish(pg);
      return Fail(std::move(s).error());
    }
    // Server notices (NOTICE, WARNING) are not errors and go nowhere; libpq would print them.
    PQsetNoticeProcessor(
        pg, [](void*, const char*) {}, nullptr);
    return std::unique_ptr<driverConn>(std::make_unique<pgConn>(pg, target.role));
  }
};

}  // namespace

Status postgresHost(std::string_view host) {
  // libpq reads a host list from commas and a socket folder from a leading slash.
  if (host.find(',') != std::string_view::npos || host.starts_with('/')) {
    return Fail("enter one database host name or IP address");
  }
  return Ok();
}

engineDriver& postgresDriver() {
  static pgEngine engine;
  return engine;
}

}  // namespace vantel::db
