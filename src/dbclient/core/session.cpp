#include "dbclient/core/session.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <limits>

#include "dbclient/core/client.h"
#include "dbclient/core/script_checks.h"
#include "dbclient/core/session_operation.h"
#include "dbclient/drivers/connection_errors.h"
#include "dbclient/drivers/session_errors.h"
#include "dbclient/drivers/sqlserver/sqlserver_driver.h"
#include "dbclient/sql/params.h"
#include "dbclient/sql/statement_check.h"

namespace vantel::db {

namespace {

constexpr Duration kCleanupTimeout = std::chrono::seconds(3);
// A grid edit plan runs, commit included, within this.
constexpr Duration kEditTimeout = std::chrono::seconds(15);

constexpr const char* kFilterNotPlain =
    "a filter must be a plain read while a transaction is open; no writes, locking or INTO";
constexpr const char* kReadNotPlain =
    "a read inside the open transaction must be a plain read; no writes, locking or INTO";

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

// Two errors as one: each text on a line of its own, the first one's identities kept.
Error joined(Error first, std::string_view more) {
  std::string text = first.message();
  text += '\n';
  text += more;
  return Error::WithCause(std::move(text), std::move(first));
}

// The two write runs (reviewed edits and scripts) end alike. The session's private steps come
// in as callables: exec(ctx, sql) runs a statement on the writer, undoStep() rolls back to the
// run's savepoint, broken() marks the connection unusable.
//
// How a run that got through its statements ends: inside an open transaction its savepoint is
// released, otherwise it commits. A constraint the database checks at commit (deferred) refuses
// it with nothing committed (`pending` is added to that message): PostgreSQL rolled back, SQLite
// keeps the transaction open for undoRun. Any other commit failure leaves the outcome unknown and
// the connection broken. `finished` is set when nothing is left for undoRun to end.
template <class Exec, class Broken>
Status finishRun(const Context& ctx, const runWords& words, bool inTransaction,
                 std::string_view pending, bool& finished, Exec& exec, Broken& broken) {
  VANTEL_TRY_STATUS(ctx.Err());
  if (inTransaction) {
    if (words.release != nullptr) VANTEL_TRY_STATUS(done(exec(ctx, words.release)));
    finished = true;
    return Ok();
  }
  auto committed = exec(ctx, "COMMIT");
  if (committed) {
    finished = true;
    return Ok();
  }
  Error refused = std::move(committed).error();
  if (std::string hint = constraintHint(refused); !hint.empty()) {
    std::string text =
        fmt::format("at commit: {}{}. Nothing was committed{}", hint, refused.message(), pending);
    return Fail(Error::Of(errCommitRefused, std::move(text), std::move(refused)));
  }
  broken();
  finished = true;  // nothing on this connection can confirm an undo
  return Fail(joined(Error(std::string("commit outcome is unknown; check the database before "
                                       "retrying and reopen write mode")),
                     refused.message()));
}

// Ends a run that did not finish: the step undone inside an open transaction, otherwise a
// ROLLBACK; one that cannot be confirmed breaks the connection. Returns `result` with what the
// undo could not do added.
template <class Exec, class UndoStep, class Broken>
Status undoRun(Status result, bool inTransaction, Exec& exec, UndoStep& undoStep, Broken& broken) {
  if (inTransaction) {
    if (Status undo = undoStep(); !undo) {
      return Fail(result ? std::move(undo).error()
                         : joined(std::move(result).error(), undo.error().message()));
    }
    return result;
  }
  auto [uctx, ucancel] = WithTimeout(Context::Background(), kCleanupTimeout);
  if (auto rolled = exec(uctx, "ROLLBACK"); !rolled) {
    broken();
    std::string more = fmt::format(
        "rollback could not be confirmed; check the database and reopen write mode\n{}\n{}",
        errSessionConnectionFailed.name, rolled.error().message());
    return Fail(result ? Error(std::move(more)) : joined(std::move(result).error(), more));
  }
  return result;
}

Duration since(std::chrono::steady_clock::time_point start) {
  return std::chrono::steady_clock::now() - start;
}

}  // namespace

runWords wordsOf(std::string_view dialect) {
  if (dialect == "mysql") {
    return {"START TRANSACTION READ WRITE", "SAVEPOINT vantel_step",
            "RELEASE SAVEPOINT vantel_step"};
  }
  if (dialect == "sqlite")
    return {"BEGIN", "SAVEPOINT vantel_step", "RELEASE SAVEPOINT vantel_step"};
  if (dialect == "sqlserver") return {"BEGIN TRANSACTION", "SAVE TRANSACTION vantel_step", nullptr};
  return {"BEGIN READ WRITE", "SAVEPOINT vantel_step", "RELEASE SAVEPOINT vantel_step"};
}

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
  reads_.fetch_add(1, std::memory_order_relaxed);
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
    // Inside the user's open transaction too: a read of the tab sees what the transaction
    // changed, as a savepoint step that is rolled back.
    return writer->readOn(child, full, minDeadline, handler, statement, true);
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
  // InnoDB, so user-written SQL on the writer inside a transaction must be a plain read. A
  // typed read is checked as every read is first, so a script or a refused function is refused
  // for what it is.
  const bool plainOnly =
      (statement.Freeform || statement.Typed) && writable_ && Transaction().first;
  auto notPlain = [&] {
    return plainOnly && !plainUnder(statement.SQL, client_->Dialect(), conn.backslashEscapes());
  };
  if (statement.Freeform && notPlain()) return Fail(kFilterNotPlain);
  // Checked with the connection's own reading of quotes (MySQL's backslash rule can change).
  VANTEL_TRY_STATUS(validateRead(statement.SQL, client_->Dialect(), conn.backslashEscapes()));
  if (notPlain()) return Fail(kReadNotPlain);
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
  options.batched = st.Batched && full;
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
  return runGuarded(ctx, [&](driverConn& conn) { return conn.exec(sql, args); });
}

Result<int64_t> Session::runGuarded(const Context& ctx,
                                    const std::function<Result<int64_t>(driverConn&)>& run) {
  driverConn* conn;
  {
    std::lock_guard lock(mu_);
    if (broken_ || conn_ == nullptr) return Fail(errSessionConnectionFailed);
    conn = conn_.get();
  }
  conn->clearInterrupt();
  AfterCancelHandle stop = AfterCancel(ctx, [conn] { conn->interrupt(); });
  auto result = run(*conn);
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
  VANTEL_TRY(operation op, begin(Context::Background()));
  return undoStepOn();
}

Status Session::undoStepOn() {
  auto [ctx, cancel] = WithTimeout(Context::Background(), kCleanupTimeout);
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
  VANTEL_TRY(bool broken, readyCheck(ctx));
  if (broken) return reopen(ctx);
  return Ok();
}

Result<bool> Session::readyCheck(const Context& ctx) {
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
      if (ctx.IsDone()) return Fail(std::move(ping).error());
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
  return broken;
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
  auto [ctx, cancel] = WithCancel(parent);
  {
    std::lock_guard lock(session.mu_);
    session.cancel_ = cancel;
  }
  return session.streamOn(ctx, handler, sql, args, params, rowLimit);
}

Result<QuerySummary> Session::streamOn(const Context& parent, const EventHandler& handler,
                                       std::string_view sql, const std::vector<Arg>& args,
                                       const ParamValues& params, int rowLimit) {
  Statement st;
  st.SQL.assign(sql);
  st.Args = args;
  st.Params = params;
  st.Limit = rowLimit;
  st.MaxBytes = kStreamHeldBytes;
  VANTEL_TRY(st, bound(st, client_->Dialect()));
  const Duration timeout = client_->QueryTimeout();
  auto [ctx, cancel] = WithTimeout(parent, timeout);
  VANTEL_TRY_STATUS(usable(ctx));
  driverConn* conn;
  {
    std::lock_guard lock(mu_);
    conn = conn_.get();
  }
  readOptions options;
  options.readOnly = !writable_;
  options.maxBytes = st.MaxBytes;
  auto result = [&]() -> Result<QuerySummary> {
    VANTEL_TRY(auto rows, startQuery(ctx, *conn, st, options, wholeSeconds(timeout)));
    return streamRows(ctx, *conn, std::move(rows), limitsOf(st, false), handler,
                      wholeSeconds(timeout));
  }();
  if (!result) return Fail(noteFailure(std::move(result).error()));
  return result;
}

Result<int64_t> Session::execAffected(const Context& parent, std::string_view sql,
                                      const ParamValues& params) {
  if (!writable_) return Fail("Writing mode is off; turn it on to run writes");
  VANTEL_TRY(operation op, begin(parent));
  auto [ctx, cancel] = WithTimeout(parent, client_->QueryTimeout());
  {
    std::lock_guard lock(mu_);
    cancel_ = cancel;
  }
  return affectedOn(ctx, sql, params);
}

Result<int64_t> Session::affectedOn(const Context& ctx, std::string_view sql,
                                    const ParamValues& params) {
  const std::string& dialect = client_->Dialect();
  std::string text(sql);
  std::vector<Arg> args;
  if (!params.empty()) {
    VANTEL_TRY(BoundSQL b, bindParams(sql, dialect, params));
    text = std::move(b.sql);
    args = std::move(b.args);
  }
  // The MySQL driver's interrupt ends the server-side query (KILL QUERY), so the cancel watch
  // of execRaw covers it.
  VANTEL_TRY(int64_t n, execRaw(ctx, text, args));
  // PostgreSQL's command tag of a statement that counts no rows (CREATE, SET) has no digits.
  if (dialect == "postgres" && n < 0) return 0;
  return n;
}

bool Session::sqlserverShowplanDenied() const {
  std::lock_guard lock(mu_);
  return conn_ != nullptr && db::sqlserverShowplanDenied(*conn_);
}

void Session::markBroken() {
  std::lock_guard lock(mu_);
  broken_ = true;
  if (tx_) lost_ = true;
}

Status Session::execScript(const Context& parent, const std::vector<ScriptStatement>& statements,
                           bool rebuild, const scriptCallback& each) {
  {
    std::lock_guard lock(mu_);
    if (closed_ || busy_ || !writable_) return Fail(kWriteUnavailable);
  }
  VANTEL_TRY_STATUS(ready(parent));
  auto op = begin(parent);
  if (!op) return Fail(kWriteUnavailable);
  auto [ctx, cancel] = WithCancel(parent);
  {
    std::lock_guard lock(mu_);
    cancel_ = cancel;
  }
  const bool inTransaction = Transaction().first;
  Status result = runStatements(ctx, statements, rebuild, inTransaction, each);
  cancel();
  if (!result && connectionLost(result.error()) && !result.error().Is(errTransactionLost)) {
    std::lock_guard lock(mu_);
    broken_ = true;
    if (tx_) {
      lost_ = true;
      Error cause = std::move(result).error();
      std::string text = fmt::format("{}: {}", errTransactionLost.name, cause.message());
      result = Fail(Error::Of(errTransactionLost, std::move(text), std::move(cause)));
    }
  }
  return result;
}

Status Session::execEdits(const Context& parent, const std::vector<std::string>& statements,
                          const std::vector<std::string>& labels) {
  {
    std::lock_guard lock(mu_);
    if (closed_ || busy_ || !writable_) return Fail(kWriteUnavailable);
  }
  VANTEL_TRY_STATUS(ready(parent));
  // One busy marker from the checks to the commit: nothing else runs on the writer between.
  auto op = begin(parent);
  if (!op) return Fail(kWriteUnavailable);
  auto [ctx, cancel] = WithTimeout(parent, kEditTimeout);
  {
    std::lock_guard lock(mu_);
    cancel_ = cancel;
  }
  const std::string dialect = client_->Dialect();
  for (const std::string& sql : statements)
    VANTEL_TRY_STATUS(validateStatement(sql, dialect, true));

  const runWords words = wordsOf(dialect);
  const bool inTransaction = Transaction().first;
  VANTEL_TRY_STATUS(done(execRaw(ctx, inTransaction ? words.step : words.begin, {})));

  auto exec = [this](const Context& c, std::string_view sql) { return execRaw(c, sql, {}); };
  auto undoStep = [this] { return undoStepOn(); };
  auto broken = [this] { markBroken(); };
  bool finished = false;
  Status result = [&]() -> Status {
    for (size_t i = 0; i < statements.size(); ++i) {
      const std::string& label = i < labels.size() ? labels[i] : statements[i];
      auto n = execRaw(ctx, statements[i], {});
      if (!n) {
        Error e = std::move(n).error();
        std::string text = fmt::format(
            "{}: {}{}. Nothing was committed; your changes are still "
            "pending",
            label, constraintHint(e), e.message());
        return Fail(Error::WithCause(std::move(text), std::move(e)));
      }
      if (*n < 0) {
        return Fail(
            joined(Error(std::string("matched-row count unavailable; nothing was committed")),
                   "the database did not report how many rows the statement changed"));
      }
      if (*n == 0) {
        return Fail(fmt::format(
            "{} changed or deleted since it was loaded (key or edited value no longer matches). "
            "Nothing was committed; your changes are still pending. Discard them and refresh to "
            "see current data",
            label));
      }
      if (*n > 1) {
        return Fail(
            fmt::format("{} matched {} rows, not exactly one. Nothing was committed", label, *n));
      }
    }
    return finishRun(ctx, words, inTransaction, "; your changes are still pending", finished, exec,
                     broken);
  }();
  if (!finished) result = undoRun(std::move(result), inTransaction, exec, undoStep, broken);
  cancel();
  if (!result && connectionLost(result.error()) && !result.error().Is(errTransactionLost)) {
    std::lock_guard lock(mu_);
    broken_ = true;
    if (tx_) {
      lost_ = true;
      tx_ = false;
      Error cause = std::move(result).error();
      std::string text = fmt::format("{}: {}", errTransactionLost.name, cause.message());
      result = Fail(Error::Of(errTransactionLost, std::move(text), std::move(cause)));
    }
  }
  return result;
}

Status Session::runStatements(const Context& ctx, const std::vector<ScriptStatement>& statements,
                              bool rebuild, bool inTransaction, const scriptCallback& each) {
  const std::string dialect = client_->Dialect();
  const runWords words = wordsOf(dialect);
  const Duration timeout = client_->QueryTimeout();
  const int rowLimit = client_->RowLimit();

  for (const ScriptStatement& s : statements) {
    if (!firstTokenIn(s.SQL, dialect, {"VACUUM"})) continue;
    if (inTransaction) {
      return Fail(
          "VACUUM cannot run inside an open transaction; commit or roll back the transaction "
          "first, then run VACUUM on its own");
    }
    if (statements.size() > 1) {
      return Fail(
          "VACUUM cannot run inside a multi-statement script; run VACUUM on its own outside a "
          "transaction");
    }
    // VACUUM runs outside any transaction.
    auto [sctx, scancel] = WithTimeout(ctx, timeout);
    const auto started = std::chrono::steady_clock::now();
    scriptStep step;
    Result<int64_t> ran = [&]() -> Result<int64_t> {
      VANTEL_TRY_STATUS(validateStatement(s.SQL, dialect, true));
      return affectedOn(sctx, s.SQL, s.Params);
    }();
    step.elapsed = since(started);
    step.summary.Complete = ran.has_value();
    if (!ran) step.error = std::move(ran).error();
    each(step);
    return Ok();
  }

  // Restores SQLite's switches after a rebuild; a switch left wrong makes the connection unsafe.
  auto restore = [&]() {
    auto [rctx, rcancel] = WithTimeout(Context::Background(), kCleanupTimeout);
    auto legacy = execRaw(rctx, "PRAGMA legacy_alter_table = OFF", {});
    auto keys = execRaw(rctx, "PRAGMA foreign_keys = ON", {});
    if (!legacy || !keys) markBroken();
  };
  if (rebuild) {
    if (auto off = execRaw(ctx, "PRAGMA foreign_keys = OFF", {}); !off) {
      restore();
      return Fail(std::move(off).error());
    }
    // Were the switch ignored, the DROP TABLE of the rebuild would cascade into child rows.
    std::string keys;
    EventHandler read = [&keys](const Context&, const Event& e) -> Status {
      if (!e.Rows.empty() && !e.Rows[0].empty()) keys = e.Rows[0][0].Data;
      return Ok();
    };
    if (auto read_back = streamOn(ctx, read, "PRAGMA foreign_keys", {}, {}, 1);
        !read_back || keys != "0") {
      restore();
      return Fail("foreign keys could not be switched off; the table was not rebuilt");
    }
    if (auto legacy = execRaw(ctx, "PRAGMA legacy_alter_table = ON", {}); !legacy) {
      restore();
      return Fail(std::move(legacy).error());
    }
  }
  auto openRun = [&]() -> Status {
    if (!inTransaction) VANTEL_TRY_STATUS(done(execRaw(ctx, words.begin, {})));
    if (inTransaction) VANTEL_TRY_STATUS(done(execRaw(ctx, words.step, {})));
    return Ok();
  };
  if (Status opened = openRun(); !opened) {
    if (rebuild) restore();
    return opened;
  }

  auto exec = [this](const Context& c, std::string_view sql) { return execRaw(c, sql, {}); };
  auto undoStep = [this] { return undoStepOn(); };
  auto broken = [this] { markBroken(); };
  bool finished = false;
  checksAhead checks(statements, dialect);
  Status result = [&]() -> Status {
    for (size_t i = 0; i < statements.size(); ++i) {
      const ScriptStatement& s = statements[i];
      auto [sctx, scancel] = WithTimeout(ctx, timeout);
      const auto started = std::chrono::steady_clock::now();
      scriptStep step;
      step.index = i;
      statementCheck checked = checks.take(i);
      if (checked.error) {
        step.error = std::move(checked.error);
      } else if (checked.rows) {
        ResultSet set;
        EventHandler collect = [&set](const Context&, const Event& e) -> Status {
          set.Apply(e.Kind, e.Set, e.Columns, e.Rows);
          return Ok();
        };
        auto read = streamOn(sctx, collect, s.SQL, {}, s.Params, rowLimit);
        if (!read) {
          step.error = std::move(read).error();
        } else {
          step.summary = *read;
          if (!read->Complete || read->Truncated || read->ClippedCells > 0) {
            step.error = Error(
                "result exceeded the row limit or preview limits; refusing commit and requesting "
                "rollback; narrow the statement or RETURNING output");
          } else if (rebuild && i + 1 == statements.size() && !set.Rows.empty()) {
            step.error = Error(
                fmt::format("the rebuilt table breaks {} foreign key reference(s), listed below; "
                            "everything was rolled back",
                            set.Rows.size()));
          }
        }
        step.columns = std::move(set.Columns);
        step.rows = std::move(set.Rows);
      } else {
        auto n = affectedOn(sctx, s.SQL, s.Params);
        if (!n) {
          step.error = std::move(n).error();
        } else {
          step.affected = checked.countless ? -1 : *n;
        }
      }
      step.elapsed = since(started);
      const bool failed = step.error.has_value();
      each(step);
      if (failed) return Ok();
      // The server committed around the schema change; the rest runs in a new transaction.
      if (implicitCommit(s, dialect)) {
        VANTEL_TRY_STATUS(done(execRaw(ctx, words.begin, {})));
        if (inTransaction) VANTEL_TRY_STATUS(done(execRaw(ctx, words.step, {})));
      }
    }
    return finishRun(ctx, words, inTransaction, "", finished, exec, broken);
  }();
  if (!finished) result = undoRun(std::move(result), inTransaction, exec, undoStep, broken);
  if (rebuild) restore();
  return result;
}

}  // namespace vantel::db
