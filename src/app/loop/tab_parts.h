// The parts of a tab's record (`conn`) that areas fill in: the CSV import's preview and plan,
// the Explorer's object tree and a write proposed outside the editor. Their steps are the
// transfer, explorer and writes areas'.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/context.h"
#include "base/error.h"
#include "dbclient/catalog/catalog_objects.h"
#include "dbclient/transfer/import_csv.h"
#include "dbclient/transfer/import_run.h"

namespace vantel::db {
class Client;
class Workspace;
}  // namespace vantel::db

namespace vantel::app {

// What the import review shows; with `error` set nothing else is.
struct importReview {
  std::string sql, message, note, error;
};
// How an import ended.
struct importOutcome {
  std::string message;
  bool failed = false;
};

// A tab's import: the last preview's request and the last successful review's plan, then the
// running import's counters.
struct csvImport {
  std::string table, path;
  db::CSVOptions options;
  db::CSVPreview preview;
  db::ImportPlan plan;
  std::shared_ptr<db::ImportProgress> progress;  // set by the driver when an import starts
  SteadyTime started{};

  // Builds the plan from the dialog's mapping and batch choice for the request that is about
  // to run; on success the plan is kept.
  [[nodiscard]] importReview review(db::Workspace& ws, const std::string& requestTable,
                                    const std::string& requestPath,
                                    const db::CSVOptions& requestOptions);
  // The running import's counters into the dialog; nothing without a progress record.
  void progressToC(SteadyTime now) const;
  // The final message of the import into `target`, ended by `status`.
  [[nodiscard]] importOutcome finish(const std::string& target, const Status& status,
                                     SteadyTime now) const;
};

inline constexpr int kObjectKinds = 6;

// A tab's object browser (`conn::objects`).
struct objectState {
  std::shared_ptr<db::Client> client;  // none before the tab connects
  std::uint64_t session = 0;           // the generation; every reset adds one
  // The last list delivered for each kind; a detail request finds its object here by index.
  std::array<std::vector<db::SchemaObject>, kObjectKinds> lists;
  CancelFunc cancel;  // the running object task's, if any
};

// A write proposed outside the editor, on its way to the script review.
struct proposedWrite {
  int code = 0;       // 52 or 81: the action a parameter dialog posts again
  std::string write;  // the proposed SQL; empty when the proposal is gone
  // A gateway proposal only: the event's profile (empty when no event was found), its
  // client's name and the event's time, which the confirmed run finds the event by.
  std::string profile;
  std::string client;
  SystemTime at{};
};

}  // namespace vantel::app
