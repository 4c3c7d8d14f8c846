// The write session's CSV import: one operation holds the writer from the first check to the
// last rollback, so no other request runs between two batches, and the full batches reuse one
// prepared INSERT.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>

#include "dbclient/core/client.h"
#include "dbclient/core/session.h"
#include "dbclient/core/session_operation.h"
#include "dbclient/drivers/connection_errors.h"
#include "dbclient/drivers/session_errors.h"
#include "dbclient/sql/statement_check.h"
#include "dbclient/transfer/import_run.h"

namespace vantel::db {

namespace {

constexpr Duration kRollbackTimeout = std::chrono::seconds(3);
constexpr Duration kUnsetBatchTimeout = std::chrono::seconds(15);
constexpr Duration kMaxBatchTimeout = std::chrono::seconds(3600);

Status ran(Result<int64_t> r) {
  if (!r) return Fail(std::move(r).error());
  return Ok();
}

// One error whose message is the parts' messages, one per line; the last part is its cause.
Error combined(const std::vector<std::string>& parts, Error cause) {
  std::string text;
  for (const std::string& p : parts) text += p + "\n";
  text += cause.message();
  return Error::WithCause(std::move(text), std::move(cause));
}

// Half of MySQL's packet limit caps a batch's values, so the server never drops the connection.
int64_t batchBytes(driverConn& conn, std::string_view dialect) {
  int64_t cap = kImportBatchBytes;
  if (dialect != "mysql") return cap;
  readOptions options;
  options.readOnly = false;
  auto rows = conn.query("SELECT @@max_allowed_packet", {}, options);
  if (!rows) return cap;
  Row row;
  int64_t clipped = 0;
  auto got = (*rows)->next(row, clipped);
  if (got && *got && !row.empty()) {
    const int64_t packet = std::atoll(row[0].Data.c_str());
    if (packet > 0) cap = std::min(cap, packet / 2);
  }
  while (got && *got) got = (*rows)->next(row, clipped);
  return cap;
}

}  // namespace

Status Session::execImport(const Context& parent, std::string_view prefix, ImportProgress& counts,
                           const ImportPlan& plan) {
  if (!writable_) return Fail(kWriteUnavailable);
  auto held = begin(parent);
  if (!held) return Fail(kWriteUnavailable);
  auto [ctx, cancel] = WithCancel(parent);
  {
    std::lock_guard lock(mu_);
    cancel_ = cancel;
  }

  VANTEL_TRY(auto file, openCSV(plan.Path, plan.Options, plan.Fields));
  csvReader& reader = *file->reader;
  std::vector<std::string> fields;
  if (plan.Options.Header) {
    auto header = reader.next(fields);
    if (!header) return Fail(csvError(std::move(header).error()));
  }
  {
    VANTEL_TRY(bool broken, readyCheck(ctx));
    if (broken) VANTEL_TRY_STATUS(reconnect(ctx));
  }

  const std::string dialect = client_->Dialect();
  const int rows = plan.rowsPerStatement(dialect, prefix);
  const int columns = static_cast<int>(plan.Columns.size());
  const std::string full = insertSQL(*client_, prefix, rows, columns);
  VANTEL_TRY_STATUS(validateStatement(full, dialect, true));
  const int64_t maxBytes = batchBytes(*conn_, dialect);

  const char* beginWords = wordsOf(dialect).begin;
  VANTEL_TRY_STATUS(ran(execRaw(ctx, beginWords, {})));
  bool inTransaction = true;

  std::unique_ptr<driverStmt> prepared;
  const Duration timeout = client_->QueryTimeout();
  const Duration batchTimeout =
      timeout > Duration::zero() ? std::min(timeout, kMaxBatchTimeout) : kUnsetBatchTimeout;

  std::vector<Arg> args;
  args.reserve(static_cast<size_t>(rows) * static_cast<size_t>(columns));
  int batchRows = 0;
  int64_t batchValueBytes = 0;
  int64_t firstLine = 0;
  int64_t lastLine = 0;

  // Sends the batch: a full one through the prepared statement, a shorter one as its own text.
  // On MySQL the connection's interrupt sends KILL QUERY, so cancelling stops the INSERT on the
  // server too.
  auto flush = [&]() -> Status {
    if (batchRows == 0) return Ok();
    auto [bctx, bcancel] = WithTimeout(ctx, batchTimeout);
    Result<int64_t> done =
        batchRows == rows ? runGuarded(bctx, [&](driverConn&) { return prepared->exec(args); })
                          : execRaw(bctx, insertSQL(*client_, prefix, batchRows, columns), args);
    if (!done) {
      if (ctx.IsDone()) return ctx.Err();
      Error e = std::move(done).error();
      std::string text = "rows on file lines " + std::to_string(firstLine) + "–" +
                         std::to_string(lastLine) + ": " + constraintHint(e) + e.message();
      return Fail(Error::WithCause(std::move(text), std::move(e)));
    }
    counts.Rows.fetch_add(batchRows);
    if (plan.KeepBatches) {
      auto committed = execRaw(ctx, "COMMIT", {});
      inTransaction = false;
      if (!committed) {
        markBroken();
        return Fail(combined({"commit outcome of the last batch is unknown; check the table "
                              "before retrying and reopen write mode"},
                             std::move(committed).error()));
      }
      counts.Committed.fetch_add(batchRows);
      VANTEL_TRY_STATUS(ran(execRaw(ctx, beginWords, {})));
      inTransaction = true;
    }
    batchRows = 0;
    batchValueBytes = 0;
    args.clear();
    return Ok();
  };

  auto run = [&]() -> Status {
    {
      auto made = runGuarded(ctx, [&](driverConn& conn) -> Result<int64_t> {
        VANTEL_TRY(prepared, conn.prepare(full));
        return 0;
      });
      if (!made) return Fail(std::move(made).error());
    }
    for (;;) {
      auto more = reader.next(fields);
      if (!more) return Fail(csvError(std::move(more).error()));
      if (!*more) break;
      if (batchRows == 0) firstLine = reader.line();
      lastLine = reader.line();
      for (int source : plan.Source) {
        const std::string& f = fields[static_cast<size_t>(source)];
        if (plan.Options.isNull(f, reader.quoted(static_cast<size_t>(source)))) {
          args.emplace_back(std::nullopt);
        } else {
          args.emplace_back(f);
          batchValueBytes += static_cast<int64_t>(f.size());
        }
      }
      ++batchRows;
      counts.Bytes.store(file->counter->count());
      if (batchRows == rows || batchValueBytes >= maxBytes) VANTEL_TRY_STATUS(flush());
    }
    VANTEL_TRY_STATUS(flush());
    counts.Bytes.store(file->counter->count());
    if (ctx.IsDone()) return ctx.Err();
    inTransaction = false;
    if (auto c = execRaw(ctx, "COMMIT", {}); !c) {
      markBroken();
      return Fail(combined({"commit outcome is unknown; check the table before retrying and "
                            "reopen write mode"},
                           std::move(c).error()));
    }
    if (!plan.KeepBatches) counts.Committed.store(counts.Rows.load());
    return Ok();
  };

  Status result = run();
  // SQLite rolls the transaction back itself when an INSERT in it is interrupted.
  if (inTransaction && conn_->inTransaction() == false) inTransaction = false;
  if (inTransaction) {
    // Its own deadline, apart from the run's: a cancelled import still rolls back.
    auto [undo, stop] = WithTimeout(Context::Background(), kRollbackTimeout);
    if (auto r = execRaw(undo, "ROLLBACK", {}); !r) {
      markBroken();
      std::vector<std::string> parts;
      if (!result) parts.push_back(result.error().message());
      parts.push_back("rollback could not be confirmed; check the database and reopen write mode");
      parts.push_back(errSessionConnectionFailed.name);
      result = Fail(combined(parts, std::move(r).error()));
    }
  }
  // Dropped after the rollback: PostgreSQL refuses DEALLOCATE inside a failed transaction.
  prepared.reset();
  file.reset();
  cancel();
  if (!result && connectionLost(result.error())) markBroken();
  return result;
}

}  // namespace vantel::db
