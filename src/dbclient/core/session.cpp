#include "dbclient/core/session.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "dbclient/core/client.h"
#include "dbclient/core/connection_errors.h"
#include "dbclient/core/params.h"
#include "dbclient/core/session_errors.h"
#include "dbclient/core/statement_check.h"

namespace vantel::db {

namespace {

constexpr Duration kCleanupTimeout = std::chrono::seconds(3);

constexpr const char* kFilterNotPlain =
    "a filter must be a plain read while a transaction is open; no writes, locking or INTO";

// Whether a text is a plain read under the connection's reading of quotes; under an unknown
// MySQL backslash rule it must be one under both.
bool plainUnder(std::string_view sql, std::string_view dialect, std::optional<bool> backslash) {
  const sqlDialect d = dialectOf(dialect);
  if (d != sqlDialect::mysql) return PlainRead(sql, dialect);
  for (bool rule : {true, false}) {
    if (backslash && *backslash != rule) continue;
    auto tokens = sqlTokens(sql, d, rule);
    if (!tokens || !plainReadTokens(sql, *tokens, d)) return false;
  }
  return true;
}

int64_t wholeSeconds(Duration d) {
  return std::chrono::duration_cast<std::chrono::seconds>(d).count();
}

// The statement with its named parameters bound, if it has values for them.
Result<Statement> bound(const Statement& st, std::string_view dialect) {
  if (st.Params.empty()) return st;
  VANTEL_TRY(BoundSQL b, bindParams(st.SQL, dialect, st.Params));
  Statement out = st;
  out.SQL = std::move(b.sql);
  out.Args = std::move(b.args);
  return out;
}

// Drops the changed-row count of a statement run only for its effect.
Status done(Result<int64_t> r) {
  if (!r) return Fail(std::move(r).error());
  return Ok();
}

// Starts a read; a server engine may wait for the first row before answering, so the
// context's end interrupts that wait too.
Result<std::unique_ptr<driverRows>> startQuery(const Context& ctx, driverConn& conn,
                                               const Statement& st, const readOptions& options,
                                               int64_t timeoutSeconds) {
  conn.clearInterrupt();
  AfterCancelHandle stop = AfterCancel(ctx, [&conn] { conn.interrupt(); });
  auto rows = conn.query(st.SQL, st.Args, options);
  stop.Stop();
  if (!rows && rows.error().Is(errInterrupted) && ctx.IsDone()) {
    return Fail(statementEnded(ctx.Err().error(), timeoutSeconds));
  }
  return rows;
}

streamLimits limitsOf(const Statement& st, bool full) {
  streamLimits l;
  // A full read (an export) reads to the statement's end: no row limit cuts it short.
  if (full) {
    l.rowLimit = std::numeric_limits<int>::max();
  } else {
    l.rowLimit = st.Limit <= 0 ? kDefaultRowLimit : std::min(st.Limit, kMaxRowLimit);
  }
  l.maxEncoded = st.MaxBytes <= 0 ? kDefaultMaxBytes : st.MaxBytes;
  l.full = full;
  return l;
}

}  // namespace

// The busy marker of one running operation: set when made, cleared (and waiters woken) when
// it goes.
class Session::operation {
 public:
  // Keeps the session alive while the operation runs: Close may return before a connect ends.
  explicit operation(Session* s) : s_(s), keep_(s->weak_from_this().lock()) {}
  operation(operation&& o) noexcept : s_(std::exchange(o.s_, nullptr)), keep_(std::move(o.keep_)) {}
  operation& operator=(operation&&) = delete;
  ~operation() {
    if (s_ == nullptr) return;
    {
      std::lock_guard lock(s_->mu_);
      s_->busy_ = false;
      s_->cancel_ = nullptr;
    }
    s_->idle_.notify_all();
  }

 private:
  Session* s_;
  std::shared_ptr<Session> keep_;
};

Session::Session(std::shared_ptr<Client> client, std::unique_ptr<driverConn> conn, bool writable)
    : client_(std::move(client)), writable_(writable), conn_(std::move(conn)) {}

Session::~Session() { (void)Close(); }

Result<Session::operation> Session::begin(const Context& ctx) {
  std::lock_guard lock(mu_);
  if (closed_) return Fail(errSessionClosed);
  if (busy_) return Fail(errSessionBusy);
  busy_ = true;
  cancel_ = nullptr;
  (void)ctx;
  return operation(this);
}

bool Session::closed() const {
  std::lock_guard lock(mu_);
  return closed_;
}

bool Session::busy() const {
  std::lock_guard lock(mu_);
  return busy_;
}

std::pair<bool, bool> Session::Transaction() const {
  std::lock_guard lock(mu_);
  return {tx_, lost_};
}

void Session::setVia(std::shared_ptr<Session> writer) {
  std::lock_guard lock(mu_);
  via_ = writer;
}

Result<QuerySummary> Session::query(const Context& ctx, bool full, Duration minDeadline,
                                    const EventHandler& handler, const Statement& statement) {
  std::shared_ptr<Session> writer;
  {
    std::lock_guard lock(mu_);
    if (closed_) return Fail(errSessionClosed);
    writer = via_.lock();
  }
  if (writer && !writable_) {
    // This session is busy too while its read runs elsewhere, and closing it cancels the read.
    VANTEL_TRY(operation op, begin(ctx));
    auto [child, cancel] = WithCancel(ctx);
    {
      std::lock_guard lock(mu_);
      cancel_ = cancel;
    }
    if (!writer->Transaction().first) {
      return writer->readOn(child, full, minDeadline, handler, statement, true);
    }
    // Reads never see the writer's uncommitted changes: they run on a connection of their own.
    auto fresh = client_->openSession(child, false);
    if (!fresh) {
      if (fresh.error().Is(errPoolFull)) return Fail(errOutsideTransactionRead);
      return Fail(std::move(fresh).error());
    }
    auto result = (*fresh)->readOn(child, full, minDeadline, handler, statement, false);
    (void)(*fresh)->Close();
    return result;
  }
  // A read on the writer runs inside a savepoint that is always rolled back, so a statement that
  // slips past the checks (a filter calling a writing function) leaves the user's transaction
  // as it was.
  return readOn(ctx, full, minDeadline, handler, statement, writable_);
}

Result<QuerySummary> Session::readOn(const Context& parent, bool full, Duration minDeadline,
                                     const EventHandler& handler, const Statement& statement,
                                     bool savepoint) {
  VANTEL_TRY(operation op, begin(parent));
  const Duration timeout = std::min(std::max(minDeadline, client_->QueryTimeout()),
                                    std::max(minDeadline, kMaxQueryTimeout));
  auto [ctx, cancel] = WithTimeout(parent, timeout);
  {
    std::lock_guard lock(mu_);
    cancel_ = cancel;
  }
  VANTEL_TRY_STATUS(usable(ctx));
  driverConn& conn = *conn_;
  // Row locks a filter's FOR UPDATE takes outlive the rollback of the read's savepoint on
  // InnoDB, so user-written SQL on the writer inside a transaction must be a plain read.
  if (statement.Freeform && writable_ && Transaction().first &&
      !plainUnder(statement.SQL, client_->Dialect(), conn.backslashEscapes())) {
    return Fail(kFilterNotPlain);
  }
  // Checked with the connection's own reading of quotes (MySQL's backslash rule can change).
  VANTEL_TRY_STATUS(validateRead(statement.SQL, client_->Dialect(), conn.backslashEscapes()));
  VANTEL_TRY(Statement st, bound(statement, client_->Dialect()));
  // The server engines' and the plug-ins' drivers wrap a read themselves (a READ ONLY
  // transaction, a savepoint inside the user's, or the plug-in's begin and rollback).
  if (conn.wrapsReads()) savepoint = false;
  if (savepoint) VANTEL_TRY_STATUS(done(conn.exec("SAVEPOINT vantel_read", {})));
  readOptions options;
  options.full = full;
  options.readOnly = true;
  options.maxBytes = limitsOf(st, full).maxEncoded;
  options.plan = st.Explain;
  Result<QuerySummary> result = [&]() -> Result<QuerySummary> {
    VANTEL_TRY(auto rows, startQuery(ctx, conn, st, options, wholeSeconds(timeout)));
    return streamRows(ctx, conn, std::move(rows), limitsOf(st, full), handler,
                      wholeSeconds(timeout));
  }();
  if (!result) result = Fail(noteFailure(std::move(result).error()));
  if (savepoint) {
    // Nothing a read did persists; a savepoint that cannot be undone leaves the writer unsafe.
    auto undo = conn.exec("ROLLBACK TO SAVEPOINT vantel_read", {});
    auto release = undo ? conn.exec("RELEASE SAVEPOINT vantel_read", {}) : undo;
    if (!release) {
      std::lock_guard lock(mu_);
      broken_ = true;
      if (tx_) lost_ = true;
    }
  }
  return result;
}

Result<int64_t> Session::execRaw(const Context& ctx, std::string_view sql,
                                 const std::vector<Arg>& args) {
  driverConn* conn;
  {
    std::lock_guard lock(mu_);
    if (broken_ || conn_ == nullptr) return Fail(errSessionConnectionFailed);
    conn = conn_.get();
  }
  conn->clearInterrupt();
  AfterCancelHandle stop = AfterCancel(ctx, [conn] { conn->interrupt(); });
  auto result = conn->exec(sql, args);
  stop.Stop();
  if (!result) result = Fail(noteFailure(std::move(result).error()));
  if (!result && result.error().Is(errInterrupted) && ctx.IsDone()) {
    return Fail(statementEnded(ctx.Err().error(), wholeSeconds(client_->QueryTimeout())));
  }
  return result;
}

Result<int64_t> Session::Exec(const Context& parent, std::string_view sql,
                              const std::vector<Arg>& args) {
  if (!writable_) return Fail("Writing mode is off; turn it on to run writes");
  VANTEL_TRY(operation op, begin(parent));
  VANTEL_TRY_STATUS(validateStatement(sql, client_->Dialect(), true));
  auto [ctx, cancel] = WithTimeout(parent, client_->QueryTimeout());
  {
    std::lock_guard lock(mu_);
    cancel_ = cancel;
  }
  return execRaw(ctx, sql, args);
}

Status Session::Begin(const Context& ctx) {
  if (!writable_) return Fail("Writing mode is off; turn it on to use transactions");
  VANTEL_TRY(operation op, begin(ctx));
  if (Transaction().first) return Fail("a transaction is already open; commit or roll back first");
  VANTEL_TRY_STATUS(done(execRaw(ctx, "BEGIN", {})));
  std::lock_guard lock(mu_);
  tx_ = true;
  lost_ = false;
  return Ok();
}

Status Session::Commit(const Context& ctx) {
  if (!writable_) return Fail("Writing mode is off; turn it on to use transactions");
  VANTEL_TRY(operation op, begin(ctx));
  if (!Transaction().first) return Fail("no transaction is open; nothing to commit");
  VANTEL_TRY_STATUS(done(execRaw(ctx, "COMMIT", {})));
  std::lock_guard lock(mu_);
  tx_ = false;
  return Ok();
}

Status Session::Rollback(const Context& ctx) {
  if (!writable_) return Fail("Writing mode is off; turn it on to use transactions");
  VANTEL_TRY(operation op, begin(ctx));
  if (!Transaction().first) return Fail("no transaction is open; nothing to roll back");
  VANTEL_TRY_STATUS(done(execRaw(ctx, "ROLLBACK", {})));
  std::lock_guard lock(mu_);
  tx_ = false;
  return Ok();
}

Status Session::beginStep(const Context& ctx) {
  VANTEL_TRY(operation op, begin(ctx));
  VANTEL_TRY_STATUS(done(execRaw(ctx, "SAVEPOINT vantel_step", {})));
  return Ok();
}

Status Session::endStep(const Context& ctx) {
  VANTEL_TRY(operation op, begin(ctx));
  VANTEL_TRY_STATUS(done(execRaw(ctx, "RELEASE SAVEPOINT vantel_step", {})));
  return Ok();
}

Status Session::undoStep() {
  auto [ctx, cancel] = WithTimeout(Context::Background(), kCleanupTimeout);
  VANTEL_TRY(operation op, begin(ctx));
  const bool sqlserver = client_->Dialect() == "sqlserver";
  auto undo = execRaw(
      ctx, sqlserver ? "ROLLBACK TRANSACTION vantel_step" : "ROLLBACK TO SAVEPOINT vantel_step",
      {});
  if (undo && !sqlserver) undo = execRaw(ctx, "RELEASE SAVEPOINT vantel_step", {});
  if (undo) return Ok();
  std::lock_guard lock(mu_);
  broken_ = true;
  if (tx_) lost_ = true;
  return Fail(Error::Of(errTransactionLost,
                        fmt::format("{}: {}", errTransactionLost.name, undo.error().message()),
                        undo.error()));
}

Status Session::ready(const Context& ctx) {
  bool broken;
  {
    std::lock_guard lock(mu_);
    if (closed_) return Fail(errSessionClosed);
    if (lost_) return Fail(errTransactionLost);
    broken = broken_;
  }
  if (writable_ && !broken && client_->dsn().empty()) {
    const Duration limit = std::min(client_->ConnectTimeout(), kDefaultConnectTimeout);
    auto [pctx, cancel] = WithTimeout(ctx, limit);
    Status ping = conn_->ping(pctx);
    if (!ping) {
      if (ctx.IsDone()) return ping;
      std::lock_guard lock(mu_);
      broken_ = true;
      if (tx_) {
        lost_ = true;
        return Fail(Error::Of(
            errTransactionLost,
            fmt::format("{}: {}", errTransactionLost.name, ping.error().message()), ping.error()));
      }
      broken = true;
    }
  }
  if (broken) return reopen(ctx);
  return Ok();
}

Error Session::noteFailure(Error error) {
  if (!connectionLost(error)) return error;
  std::lock_guard lock(mu_);
  broken_ = true;
  if (tx_) {
    lost_ = true;
    return Error::Of(errTransactionLost, errTransactionLost.name, std::move(error));
  }
  return Error::Of(errSessionConnectionFailed, errSessionConnectionFailed.name, std::move(error));
}

Status Session::usable(const Context& ctx) {
  bool broken;
  {
    std::lock_guard lock(mu_);
    if (lost_) return Fail(errTransactionLost);
    broken = broken_ || conn_ == nullptr;
  }
  if (broken) return reconnect(ctx);
  return Ok();
}

Status Session::reopen(const Context& parent) {
  VANTEL_TRY(operation op, begin(parent));
  auto [ctx, cancel] = WithCancel(parent);
  {
    std::lock_guard lock(mu_);
    cancel_ = cancel;
  }
  return reconnect(ctx);
}

Status Session::reconnect(const Context& ctx) {
  {
    std::lock_guard lock(mu_);
    connecting_ = true;
  }
  auto conn = client_->connect(ctx, writable_);
  std::unique_ptr<driverConn> late;
  std::lock_guard lock(mu_);
  connecting_ = false;
  if (closed_) {
    // Close did not wait for this connect: the late connection is closed as it arrives.
    if (conn) late = std::move(*conn);
    return Fail(errSessionClosed);
  }
  if (!conn) {
    return Fail(connectionFailure("Reconnecting to the database",
                                  "the database cannot be opened again; check that it is still "
                                  "there and try again",
                                  std::move(conn).error()));
  }
  conn_ = std::move(*conn);
  broken_ = false;
  tx_ = false;
  return Ok();
}

Status Session::Close() {
  {
    std::unique_lock lock(mu_);
    if (closed_) return Ok();
    closed_ = true;
    if (cancel_) cancel_();
    // A connect under way is not waited for (a server that never answers would hold Close up
    // to the connect timeout); its connection is closed when it arrives.
    idle_.wait(lock, [&] { return !busy_ || connecting_; });
  }
  Status result = Ok();
  if (tx_ && conn_ && !broken_) {
    auto [ctx, cancel] = WithTimeout(Context::Background(), kCleanupTimeout);
    conn_->clearInterrupt();
    AfterCancelHandle stop = AfterCancel(ctx, [c = conn_.get()] { c->interrupt(); });
    auto rolled = conn_->exec("ROLLBACK", {});
    if (!rolled) result = Fail(std::move(rolled).error());
  }
  std::unique_ptr<driverConn> conn;
  {
    std::lock_guard lock(mu_);
    conn = std::move(conn_);
    tx_ = false;
  }
  conn.reset();
  client_->releaseSlot();
  return result;
}

Result<QuerySummary> stream(const Context& parent, Session& session, const EventHandler& handler,
                            std::string_view sql, const std::vector<Arg>& args,
                            const ParamValues& params, int rowLimit) {
  VANTEL_TRY(Session::operation op, session.begin(parent));
  Statement st;
  st.SQL.assign(sql);
  st.Args = args;
  st.Params = params;
  st.Limit = rowLimit;
  st.MaxBytes = kStreamHeldBytes;
  VANTEL_TRY(st, bound(st, session.client_->Dialect()));
  const Duration timeout = session.client_->QueryTimeout();
  auto [ctx, cancel] = WithTimeout(parent, timeout);
  driverConn* conn;
  {
    std::lock_guard lock(session.mu_);
    session.cancel_ = cancel;
  }
  VANTEL_TRY_STATUS(session.usable(ctx));
  {
    std::lock_guard lock(session.mu_);
    conn = session.conn_.get();
  }
  readOptions options;
  options.readOnly = !session.writable_;
  options.maxBytes = st.MaxBytes;
  auto result = [&]() -> Result<QuerySummary> {
    VANTEL_TRY(auto rows, startQuery(ctx, *conn, st, options, wholeSeconds(timeout)));
    return streamRows(ctx, *conn, std::move(rows), limitsOf(st, false), handler,
                      wholeSeconds(timeout));
  }();
  if (!result) return Fail(session.noteFailure(std::move(result).error()));
  return result;
}

}  // namespace vantel::db
