// The transfer area: file exports, the CSV import, backup and restore jobs and their actions.
// This header is what the other areas call in it (the CSV import's request and the restore job with
// its review); its other headers stay its own.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/loop/driver.h"
#include "app/loop/transfer_calls.h"
#include "base/clock.h"
#include "base/context.h"
#include "base/error.h"
#include "dbclient/transfer/import_csv.h"
#include "dbclient/transfer/import_run.h"
#include "dbclient/transfer/restore.h"

namespace vantel::app {

// transfer/csv_import.cpp
// What the dialog's last read asks for; `error` is set when it names no table of the list.
struct importChoice {
  std::string table, path;
  db::CSVOptions options;
  std::string error;
};

[[nodiscard]] importChoice importRequest(const std::vector<std::string>& tables);

// transfer/restore_job.cpp
// What the restore review shows before anything runs.
struct restoreReviewText {
  std::string sql, message, note;
};

// The review of restoring `file` into `database`. The modification time is in local time.
[[nodiscard]] restoreReviewText restoreReview(const std::string& database,
                                              const db::RestoreFile& file);

// How a restore ended.
struct restoreOutcome {
  std::string message;
  bool failed = false;
  bool partly = false;  // statements before the failure or the cancel stay applied
  std::string outcome;  // "committed", "failed", "cancelled", "failed, partly applied", ...
};

// One reviewed or running restore, shared by the UI thread and the request worker. The file
// is the reviewed inspection as it was shown, so the run compares the file against what the
// user saw.
struct restoreJob {
  db::RestoreFile file;
  std::string database;
  SteadyTime started{};
  db::RestoreResult result;  // written by the worker before its completion is queued
  std::optional<Error> err;  // likewise

  // The worker's progress callback.
  void update(const db::RestoreProgress& p);
  // The progress line into the dialog.
  void progressToC(SteadyTime now) const;
  // Runs the reviewed file on the worker and keeps the result and the error.
  void run(const Context& ctx, db::Workspace& ws);
  [[nodiscard]] restoreOutcome finish(SteadyTime now) const;
  // "RESTORE FROM <path> (<format>, <size>) USING <command>".
  [[nodiscard]] std::string auditSQL() const;

 private:
  mutable std::mutex mu_;  // guards progress_
  db::RestoreProgress progress_;
};

}  // namespace vantel::app
