#include "dbclient/writes/apply_edits.h"

#include <chrono>

#include "dbclient/sql/text.h"

namespace vantel::db {

namespace {

constexpr const char* kWriteModeOff =
    "write mode is off; nothing was committed. Turn write mode on and commit again";

}  // namespace

Response ApplyEdits(Workspace& workspace, const Context& parent, const EditPlan& plan) {
  auto [ctx, cancel] = WithTimeout(parent, std::chrono::seconds(15));
  Response r;
  r.SessionID = workspace.id();
  const std::shared_ptr<Session> writer = workspace.writer();
  r.WriteMode = writer != nullptr;
  Status done = Ok();
  if (!writer) {
    done = Fail(kWriteModeOff);
  } else {
    done = writer->execEdits(ctx, plan.Statements, plan.Labels);
    // No cached page may show rows from before the edits.
    if (auto cache = workspace.cache()) cache->clear();
  }
  if (!done) {
    Error failure = std::move(done).error();
    if (auto client = workspace.client(); client && client->route()) {
      failure = client->explain(std::move(failure));
    }
    r.Error = ErrorText(failure);
  }
  r.Committed = done.has_value();
  return r;
}

}  // namespace vantel::db
