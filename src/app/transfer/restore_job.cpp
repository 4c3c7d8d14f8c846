/*
 * Turns an inspected dump file into review texts, runs it, and words the result. During the run,
 * update stores progress under mu_ on the worker and progressToC reads it on the UI thread. The
 * fields result and err have no lock, so finish may be called only after run has ended and its
 * completion has been received. Whether the file is atomic decides both the warning before the run
 * and how a failure is described after it.
 */
#include "app/transfer/restore_job.h"

#include <fmt/format.h>

#include <chrono>
#include <ctime>
#include <string_view>

#include "app/loop/with_string.h"
#include "app/transfer/csv_import.h"
#include "base/text.h"
#include "dbclient/sql/message_text.h"
#include "dbclient/sql/text.h"
#include "dbclient/transfer/restore_tools.h"
#include "gui/gui_jobs.h"

namespace vantel::app {

namespace {

// "/tmp/shop.sql" gives "shop.sql"; a path without a slash is returned whole, and one that ends in
// a slash gives an empty name.
std::string baseName(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Nanoseconds since the epoch as local "2026-01-31 14:05".
std::string localMinute(int64_t ns) {
  // Integer division rounds toward zero, so a time before the epoch with a part of a second left
  // over is moved down by one: -500,000,000 ns gives 0 - 1 = -1, not 0.
  const std::time_t t = static_cast<std::time_t>(ns / 1'000'000'000 - (ns % 1'000'000'000 < 0));
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr) return "?";
  // A tm counts years from 1900 and months from 0, so 126 and 0 are printed as 2026-01.
  return fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}", tm.tm_year + 1900, tm.tm_mon + 1,
                     tm.tm_mday, tm.tm_hour, tm.tm_min);
}

bool mysqlMethod(std::string_view method) { return method == "mysql" || method == "mariadb"; }

}  // namespace

restoreReviewText restoreReview(const std::string& database, const db::RestoreFile& file) {
  restoreReviewText out;
  const std::string db = db::DisplayText(database);
  // Each line starts with "-- ", so the review reads as SQL comments and holds no statement to
  // run.
  std::string sql = "-- Restore into: " + db + "\n";
  sql += "-- File: " + db::DisplayText(file.Path) + " (" + ByteSize(file.Size) + ", modified " +
         localMinute(file.ModTime) + ")\n";
  sql += "-- Format: " + db::DisplayText(file.Format) + "\n";
  sql += "-- Runs: " + db::DisplayText(file.Command) + "\n";
  for (const std::string& note : file.Notes) sql += "-- " + db::MessageText(note) + "\n";
  // The notes come last, so when the text is longer than kReviewSQLBytes they are cut before the
  // target, the file and the command.
  out.sql = std::string(CutUTF8(sql, kReviewSQLBytes));
  out.message = fmt::format(
      "Restore {} into {} with {}, {}.", db::DisplayText(baseName(file.Path)), db, file.Method,
      file.Atomic ? "in one transaction: all of it or nothing" : "not in one transaction");
  // The two notes exclude each other: the one about replacing the database is reached only for an
  // atomic file. An atomic file of another method gets no note.
  if (!file.Atomic) {
    out.note =
        "If it fails or you cancel, the statements already run stay applied and the database is "
        "left partly restored.";
  } else if (file.Method == "SQLite backup API") {
    out.note = "Replaces the whole database with the file's contents.";
  }
  return out;
}

void restoreJob::update(const db::RestoreProgress& p) {
  std::lock_guard lock(mu_);
  progress_ = p;
}

void restoreJob::progressToC(SteadyTime now) const {
  db::RestoreProgress p;
  {
    // The lock covers only the copy. The GUI call below runs without it, so the worker's next
    // update does not wait for the dialog.
    std::lock_guard lock(mu_);
    p.Bytes = progress_.Bytes;
    p.Total = progress_.Total;
    p.Step = progress_.Step;
  }
  const double seconds = std::chrono::duration<double>(now - started).count();
  withString(p.Step,
             [&](const char* step) { gui_restore_progress(p.Bytes, p.Total, seconds, step); });
}

void restoreJob::run(const Context& ctx, db::Workspace& ws) {
  db::RestoreOutcome done = db::Restore(
      ctx, ws, [this](const db::RestoreProgress& p) { update(p); }, file);
  // Taken before the status is looked at, so a failed run also keeps whatever tables and catalog
  // came back; applyRestore compares them with the tab's.
  result = std::move(done.result);
  // err stays empty on success, and finish reads an empty err as a completed restore.
  if (!done.status) err = std::move(done.status).error();
}

// Changes nothing in the job, so applyRestore and finishClosedRestore get their outcome in the
// same way.
restoreOutcome restoreJob::finish(SteadyTime now) const {
  restoreOutcome out;
  const std::string db = db::DisplayText(database);
  if (!err) {
    out.message = fmt::format("Restored {} into {} with {} in {}. The Explorer was reloaded.",
                              db::DisplayText(baseName(file.Path)), db, file.Method,
                              ElapsedText(now - started));
    out.outcome = "committed";
    return out;
  }
  out.failed = true;
  // A passed time limit is worded as a cancellation, not as a failure.
  const bool cancelled = err->Is(kCanceled) || err->Is(kDeadlineExceeded);
  // A MySQL run marks its own partial failures; a file that commits on its own is partly
  // applied once the client had begun running it.
  out.partly = err->Is(db::errPartlyRestored) || (!file.Atomic && err->Is(db::errRestoreStarted));
  std::string text = db::ErrorText(*err);
  // The message says "partly restored" in its own words, so the error's name is removed from the
  // front. Only a leading "<name>: " is cut; the same words further on stay.
  const std::string mark = std::string(db::errPartlyRestored.name) + ": ";
  if (out.partly && text.starts_with(mark)) text.erase(0, mark.size());
  const bool mysql = mysqlMethod(file.Method);
  // partly is tested before cancelled alone, because the last two branches tell the user that the
  // database is unchanged. A non-atomic file cancelled after its client had started must end here,
  // not there.
  if (out.partly && cancelled) {
    out.message = fmt::format(
        "Cancelled: {} was stopped, but {} may be partly restored. {} Check the database, or "
        "restore again into an empty one.",
        file.Method, db,
        mysql ? "MySQL commits each statement, so those that ran before the cancel stay applied."
              : "The file commits on its own, so statements that ran before the cancel stay "
                "applied.");
    out.outcome = "cancelled, partly applied";
  } else if (out.partly) {
    out.message = fmt::format(
        "The restore stopped: {}. {} may be partly restored{} Fix the cause and restore again "
        "into an empty database, or repair it by hand.",
        text, db,
        mysql ? ": MySQL commits each statement, so those that ran before the failure stay "
                "applied."
              : ". The file commits on its own, so statements that ran before the failure stay "
                "applied.");
    out.outcome = "failed, partly applied";
  } else if (cancelled) {
    out.message = fmt::format("Cancelled and rolled back: {} is unchanged.", db);
    out.outcome = "cancelled";
  } else {
    out.message = fmt::format("Nothing was restored, {} is unchanged: {}", db, text);
    out.outcome = "failed";
  }
  // The error's text has no fixed length, so the finished message is cut to kFinalMessageBytes.
  out.message = std::string(CutUTF8(out.message, kFinalMessageBytes));
  return out;
}

std::string restoreJob::auditSQL() const {
  return fmt::format("RESTORE FROM {} ({}, {}) USING {}", file.Path, file.Format,
                     ByteSize(file.Size), file.Command);
}

}  // namespace vantel::app
