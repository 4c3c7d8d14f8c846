// "write_mode", "begin", "commit" and "rollback": the writer of Writing mode and the user's
// transaction on it.
#include "dbclient/core/workspace_state.h"

namespace vantel::db {

namespace {

constexpr const char* kWritingOff = "Writing mode is off; turn it on to use transactions";

}  // namespace

Status Workspace::requestRun::writeMode() {
  std::shared_ptr<Client> client;
  std::shared_ptr<Session> session;
  VANTEL_TRY_STATUS(connected(client, session));
  std::shared_ptr<Session> writer = w_.writer();
  if (req_.WriteMode) {
    if (!writer) {
      VANTEL_TRY(writer, client->openSession(ctx_, true));
      session->setVia(writer);
      std::lock_guard lock(s_.mu);
      s_.writer = writer;
    }
    r_.WriteMode = true;
    return Ok();
  }
  r_.WriteMode = false;
  if (!writer) return Ok();
  // Leaving Writing mode rolls back an open transaction (the screens asked first); the rows it
  // wrote may be cached pages.
  const bool open = writer->Transaction().first;
  session->setVia(nullptr);
  {
    std::lock_guard lock(s_.mu);
    s_.writer.reset();
  }
  Status closed = writer->Close();
  if (open) {
    if (auto cache = w_.cache()) cache->clear();
  }
  return closed;
}

Status Workspace::requestRun::transaction() {
  std::shared_ptr<Client> client;
  std::shared_ptr<Session> session;
  VANTEL_TRY_STATUS(connected(client, session));
  std::shared_ptr<Session> writer = w_.writer();
  r_.WriteMode = writer != nullptr;
  if (!writer) return Fail(kWritingOff);
  Status done = Ok();
  if (req_.Action == "begin") {
    VANTEL_TRY_STATUS(writer->ready(ctx_));
    done = writer->Begin(ctx_);
  } else if (req_.Action == "commit") {
    done = writer->Commit(ctx_);
    r_.Committed = done.has_value();
    // A constraint checked at commit (a deferred one) is named before the database's text.
    if (!done) {
      if (std::string hint = constraintHint(done.error()); !hint.empty()) {
        Error refused = std::move(done).error();
        std::string text = hint + refused.message();
        done = Fail(Error::WithCause(std::move(text), std::move(refused)));
      }
    }
  } else {
    done = writer->Rollback(ctx_);
  }
  // Pages read inside the transaction, or before what it changed, are no longer what the
  // database holds.
  if (req_.Action != "begin") {
    if (auto cache = w_.cache()) cache->clear();
  }
  return done;
}

}  // namespace vantel::db
