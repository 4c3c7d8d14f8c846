/*
 * Takes a CSV preview, a CSV import and a database restore along one path: importRestoreFields
 * puts the job into the request, runImportRestore does the database work and passes the job to the
 * completion, and applyImportRestore shows and records the result. Jobs travel as shared pointers,
 * so the tab's progress callbacks read the same counters the run updates. An applied preview is
 * kept in the tab's csv record, and an import starts as a copy of that record.
 */
#include "app/transfer/import_restore.h"

#include <memory>

#include "app/explorer/explorer.h"
#include "app/loop/requests.h"
#include "app/results/results.h"
#include "app/transfer/csv_import.h"
#include "app/transfer/restore_job.h"
#include "app/writes/writes.h"
#include "dbclient/sql/text.h"
#include "dbclient/transfer/import_run.h"
#include "gui/gui.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_jobs.h"

namespace vantel::app {
namespace {

constexpr const char* kNothingReviewed = "Review the restore first. Nothing was restored.";

// Retained table views count as changed from now on.
std::string errorText(const std::optional<Error>& e) { return e ? db::ErrorText(*e) : ""; }

// Code 62, current run only: the dialog shows the new preview and the tab keeps its request.
void applyPreview(conn& c, const completion& done) {
  // The record is overwritten after a failed read too, so an earlier file's preview does not stay
  // beside the new error.
  const csvImport& read = *done.csv;
  importPreviewToC(done.csvError, &c.csv.preview, read.preview);
  c.csv.table = read.table;
  c.csv.path = read.path;
  c.csv.options = read.options;
  c.csv.preview = read.preview;
}

void applyImport(driver& d, conn& c, const completion& done) {
  const csvImport& job = *done.csv;
  SteadyTime now = d.now();
  job.progressToC(now);
  Status status = done.csvError ? Status(Fail(*done.csvError)) : Ok();
  importOutcome end = job.finish(job.plan.Table, status, now);
  // The count comes from the shared progress, not from the status, because a run can fail after
  // part of it was committed. With 2000 committed before an error, the records below still carry
  // 2000.
  std::int64_t committed = job.progress ? job.progress->Committed.load() : 0;
  const std::string what = "INSERT INTO " + job.plan.Table + " from " + job.path;
  recordAudit(d, c, "user", "import", what, committed,
              end.failed ? "confirmed, failed" : "confirmed, committed", errorText(done.csvError));
  // The -1 goes where applyEditsCompletion passes the run's DurationMS; no duration is kept for an
  // import.
  recordWriteHistory(d, c, end.failed, committed, -1, what);
  gui_import_finish(end.message.c_str(), end.failed ? 1 : 0);
  // Asks for the count rather than for success: a failed import that committed something has
  // changed the table as well.
  if (committed >= 1) markStale(d, c);
}

void auditRestore(driver& d, const conn& c, const restoreJob& job, const restoreOutcome& end) {
  // The -1 is passed where an import gives its committed count. An outcome of "failed, partly
  // applied" is written as "confirmed, failed, partly applied".
  recordAudit(d, c, "user", "restore", job.auditSQL(), -1, "confirmed, " + end.outcome,
              errorText(job.err));
}

void applyRestore(driver& d, conn& c, const completion& done) {
  const restoreJob& job = *done.restore;
  SteadyTime now = d.now();
  job.progressToC(now);
  // An empty table list, as when the run brought none back, leaves the tab's tables and catalog as
  // they are.
  if (!job.result.Tables.empty() && job.result.Tables != c.tables) {
    c.tables = job.result.Tables;
    c.catalog = job.result.Catalog;
    tablesToC(d, c.tables, c.catalog);
  }
  // The reset and the stale marks do not depend on the outcome, since a restore that failed may
  // have applied part of its statements.
  resetObjectBrowser(c, c.w ? c.w->client() : nullptr);
  markStale(d, c);
  restoreOutcome end = job.finish(now);
  auditRestore(d, c, job, end);
  gui_restore_finish(end.message.c_str(), end.failed ? 1 : 0, end.partly ? 1 : 0);
  workspaceMessage(end.message, end.failed   ? notice::error
                                : end.partly ? notice::warning
                                             : notice::success);
}

}  // namespace

bool importRestoreCode(int code) {
  return code == GUI_ACTION_PREVIEW_IMPORT || code == GUI_ACTION_IMPORT_CSV ||
         code == GUI_ACTION_RESTORE_DATABASE;
}

// Returns false when there is nothing to send to the worker. No completion will follow then, so
// the request is finished here and the dialog gets its error at once.
bool importRestoreFields(driver& d, conn& c, request& r) {
  if (r.action == GUI_ACTION_PREVIEW_IMPORT) {
    importChoice choice = importRequest(c.tables);
    if (!choice.error.empty()) {
      gui_request_finish();
      gui_import_preview(0, 0, 0, 0, "", choice.error.c_str());
      return false;
    }
    auto read = std::make_shared<csvImport>();
    read->table = std::move(choice.table);
    read->path = std::move(choice.path);
    read->options = std::move(choice.options);
    r.csv = std::move(read);
    return true;
  }
  if (r.action == GUI_ACTION_IMPORT_CSV) {
    // Must come before the copy two lines down. The copy shares this pointer, so what the worker
    // counts through the request shows up in c.csv for the progress callback, and a new object
    // starts apart from the last import's counts.
    c.csv.progress = std::make_shared<db::ImportProgress>();
    c.csv.started = d.now();
    r.csv = std::make_shared<const csvImport>(c.csv);
    return true;
  }
  if (!c.restore) {
    gui_request_finish();
    gui_restore_finish(kNothingReviewed, 1, 0);
    return false;
  }
  c.restore->started = d.now();
  // The job itself is shared, not copied: its progress is updated by the worker while the tab
  // reads it. The start time is set first, before the worker can see the job.
  r.restore = c.restore;
  return true;
}

void runImportRestore(const Context& ctx, db::Workspace& w, const request& r, completion& out) {
  if (r.csv && r.action == GUI_ACTION_PREVIEW_IMPORT) {
    // A request holds its CSV job as const, so the worker fills a copy and hands that to the
    // completion.
    auto read = std::make_shared<csvImport>(*r.csv);
    if (Status s = db::PreviewImport(ctx, w, read->table, read->path, read->options, read->preview);
        !s)
      out.csvError = s.error();
    out.csv = std::move(read);
    return;
  }
  if (r.csv) {
    // Set before the run, so a failed import also brings its job to applyImport, which needs the
    // path, the table and the progress.
    out.csv = r.csv;
    if (Status s = db::ImportCSV(ctx, w, r.csv->progress.get(), r.csv->plan); !s)
      out.csvError = s.error();
  }
  if (r.restore) {
    r.restore->run(ctx, w);
    out.restore = r.restore;
  }
}

void applyImportRestore(driver& d, conn& c, const completion& done) {
  // A preview's completion carries a csv job too. Without this return it would be applied as an
  // import, with an audit entry for rows nobody inserted.
  if (done.action == GUI_ACTION_PREVIEW_IMPORT) {
    if (done.csv && done.run == c.runID) applyPreview(c, done);
    return;
  }
  if (done.csv) applyImport(d, c, done);
  if (done.restore) applyRestore(d, c, done);
}

void installTransferProgress(driver& d) {
  // The callbacks hold the driver by reference, so it must outlive them; the tab is passed in on
  // each call.
  d.grid.services.csvProgress = [&d](conn& c) { c.csv.progressToC(d.now()); };
  d.grid.services.restoreProgress = [&d](conn& c) {
    if (c.restore) c.restore->progressToC(d.now());
  };
}

void finishClosedRestore(driver& d, const completion& done) {
  // There is no dialog left to tell, so finish is called only for the outcome that the audit entry
  // needs.
  if (!done.restore || !done.c) return;
  restoreOutcome end = done.restore->finish(d.now());
  auditRestore(d, *done.c, *done.restore, end);
}

}  // namespace vantel::app
