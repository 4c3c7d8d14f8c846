// The front of every restore run: write mode and transaction checks, the second inspection that
// must match the review, the method's runner, the bounded progress reports, and the catalog
// reload afterwards.
#include "dbclient/core/client.h"
#include "dbclient/core/dataset_cache.h"
#include "dbclient/core/workspace.h"
#include "dbclient/drivers/session_errors.h"
#include "dbclient/transfer/restore.h"

namespace vantel::db {

// Members are initialised in the order the class declares them, so clock_ must stay declared
// before start_, which reads the time through it. The parameter itself has already been moved from
// by then.
restoreReporter::restoreReporter(std::shared_ptr<Clock> clock, int64_t total,
                                 RestoreProgressFunc onProgress)
    : clock_(std::move(clock)),
      start_(clock_->Steady()),
      total_(total),
      onProgress_(std::move(onProgress)) {}

void restoreReporter::send(int64_t bytes, int64_t total, std::string_view step, bool force) {
  if (!onProgress_) return;
  std::lock_guard lock(mu_);
  // Step and counts are stored before the interval test, so a report that is held back still shows
  // up in the next one that goes out.
  if (!step.empty()) step_.assign(step);
  if (bytes >= 0) {
    bytes_ = bytes;
    of_ = total;
  }
  const SteadyTime now = clock_->Steady();
  // last_ moves only when a report goes out. With one sent at 0 ms, a call at 60 ms is held back
  // and one at 110 ms passes; sentAny_ lets the first through at once.
  if (!force && sentAny_ && now - last_ < kRestoreReportInterval) return;
  last_ = now;
  sentAny_ = true;
  onProgress_(RestoreProgress{bytes_, of_, step_, now - start_});
}

Result<RestoreResult> Restore(const Context& ctx, Client* client,
                              const RestoreProgressFunc& onProgress, const RestoreFile& reviewed) {
  if (client == nullptr) return Fail("open a SQLite file or PostgreSQL/MySQL connection first");
  if (client->closed()) return Fail(errSessionClosed);
  // Only the path is taken from the review. The runner gets `fresh`, so the tool path and method
  // it uses come from this inspection.
  VANTEL_TRY(RestoreFile fresh, InspectRestore(client, reviewed.Path));
  // The method can differ even for an untouched file, for example when mysql has since been
  // installed and replaces mariadb.
  if (fresh.Size != reviewed.Size || fresh.ModTime != reviewed.ModTime ||
      fresh.Method != reviewed.Method) {
    return Fail(
        "the file changed since you reviewed it; review the restore again. Nothing was "
        "restored");
  }
  restoreReporter report(ctx.clock(), fresh.Size, onProgress);
  Status run;
  if (fresh.Method == "SQLite backup API") {
    run = restoreSQLiteFile(ctx, *client, report, fresh);
  } else if (fresh.Method == "SQLite") {
    run = restoreSQLiteScript(ctx, *client, report, fresh);
  } else if (client->Dialect() == "postgres") {
    // The SQLite methods are matched by name above; for the client tools the dialect is enough, so
    // pg_restore and psql share one runner.
    run = restorePostgres(ctx, *client, report, fresh);
  } else {
    run = restoreMySQL(ctx, *client, report, fresh);
  }
  if (!run) return Fail(std::move(run).error());
  // Forced, because the closing report would otherwise be dropped if it came within 100 ms of the
  // last one.
  report.send(fresh.Size, fresh.Size, {}, true);
  RestoreResult out;
  out.Elapsed = ctx.clock()->Steady() - report.start();
  out.File = std::move(fresh);
  return out;
}

RestoreOutcome Restore(const Context& ctx, Workspace& workspace,
                       const RestoreProgressFunc& onProgress, const RestoreFile& reviewed) {
  RestoreOutcome out;
  // Holding the shared_ptr keeps the client alive for the whole run, while the overload called
  // below sees a bare pointer.
  const std::shared_ptr<Client> client = workspace.client();
  if (!client) {
    out.status = Fail("open a connection first");
    return out;
  }
  if (!workspace.writer()) {
    out.status = Fail("turn write mode on to restore");
    return out;
  }
  if (workspace.Transaction().first) {
    out.status = Fail(
        "commit or roll back the open transaction first; a restore commits on its own. Nothing "
        "was restored");
    return out;
  }
  auto run = Restore(ctx, client.get(), onProgress, reviewed);
  // Set on failure as well, so the caller can tell which file the error belongs to.
  out.result.File = reviewed;
  if (run) {
    out.result.Elapsed = run->Elapsed;
  } else {
    out.status = Fail(std::move(run).error());
  }
  // Whatever happened, what the app shows of the database is read again, also after a cancel:
  // the refresh has a deadline of its own.
  if (auto cache = workspace.cache()) cache->clear();
  // Built on the background context and not on `ctx`, which may already be cancelled and would
  // then end the reload at once.
  auto [refreshCtx, cancel] = WithTimeout(Context::Background(ctx.clock()), kRestoreRefreshTimeout);
  // A failed reload leaves Tables and Catalog empty and does not touch the restore's own status.
  if (workspace.refreshCatalog(refreshCtx)) {
    out.result.Tables = workspace.tables();
    out.result.Catalog = workspace.catalog();
  }
  cancel();
  return out;
}

}  // namespace vantel::db
