// Execute: the dispatch of a request word and what every word shares (the connection check,
// reads collected into the response, the dataset cache, the error text).
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <iterator>

#include "dbclient/core/cancelled_status.h"
#include "dbclient/core/workspace_state.h"
#include "dbclient/drivers/connection_errors.h"
#include "dbclient/drivers/session_errors.h"
#include "dbclient/sql/text.h"

namespace vantel::db {

namespace {

int64_t timeoutSeconds(const std::shared_ptr<Client>& client) {
  if (!client)
    return std::chrono::duration_cast<std::chrono::seconds>(kDefaultQueryTimeout).count();
  return std::chrono::duration_cast<std::chrono::seconds>(client->QueryTimeout()).count();
}

}  // namespace

Workspace::requestStep Workspace::stepOf(std::string_view action) {
  using R = requestRun;
  struct entry {
    std::string_view word;
    requestStep step;
  };
  static constexpr entry kSteps[] = {
      {"connect", &R::connect},
      {"restore", &R::connect},
      {"catalog", &R::catalog},
      {"browse", &R::browse},
      {"schema", &R::schema},
      {"indexes", &R::metadataView},
      {"constraints", &R::metadataView},
      {"ddl", &R::metadataView},
      {"build", &R::build},
      {"query", &R::query},
      {"explain", &R::explain},
      {"explain_analyze", &R::explainAnalyze},
      {"write_mode", &R::writeMode},
      {"begin", &R::transaction},
      {"commit", &R::transaction},
      {"rollback", &R::transaction},
  };
  for (const entry& e : kSteps) {
    if (e.word == action) return e.step;
  }
  return nullptr;
}

Response Workspace::Execute(const Context& ctx, const EmitFunc& emit, const Request& request) {
  const auto started = std::chrono::steady_clock::now();
  Response r;
  r.SessionID = id();
  Status result = Ok();
  if (Status err = ctx.Err(); !err) {
    // Ended before any step ran: the answer still names what was asked, for the history.
    r.Query = request.Query;
    r.Params = request.Params;
    result = Fail(statementEnded(err.error(), timeoutSeconds(client())));
  } else if (auto step = stepOf(request.Action); step == nullptr) {
    result = Fail(fmt::format("unknown request {}", vantel::Quote(request.Action)));
  } else {
    requestRun run(*this, ctx, emit, request, r);
    result = (run.*step)();
  }
  if (!result) {
    Error err = std::move(result).error();
    // A read the context ended says so in the context's words, whatever the driver reported.
    // Connect phases keep their own words for a time-out.
    if (Status ended = ctx.Err(); !ended && !err.Is(errCancelled) && !err.Is(errQueryTimeout) &&
                                  !err.Is(errConnectionFailure)) {
      err = statementEnded(ended.error(), timeoutSeconds(client()));
    }
    // A cancel is no failure of the statement: the answer says so by its status word.
    if (err.Is(errCancelled)) r.Status = kCancelledStatus;
    // Through a tunnel, a lost connection may be the tunnel's end; its route says so.
    if (auto c = client()) err = c->explain(std::move(err));
    r.Error = ErrorText(err);
    if (r.Error.empty()) r.Error = "request failed";
    // The form offers to trust the key this failure carries.
    if (err.Is(errHostKeyNotTrusted)) r.SSHTrust = err;
    // A connection whose AWS SSO sign-in is missing or expired: the form offers the sign-in.
    if (stepOf(request.Action) == &requestRun::connect && err.Is(errSSOSignIn)) r.AWSLogin = true;
    // Rows read before the failure are no result of the request.
    r.Rows.clear();
  }
  answerState(r);
  r.DurationMS =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  return r;
}

void Workspace::answerState(Response& r) const {
  // Every answer carries the tab's current connection and catalog: the screens take them over
  // from whichever response arrives, a cached page included.
  std::lock_guard lock(s_->mu);
  r.SessionID = s_->id;
  if (!s_->client) return;
  r.Database = s_->client->Database();
  r.Dialect = s_->client->Dialect();
  r.Tables = s_->tables;
  r.Catalog = s_->catalog;
  r.CatalogLimited = s_->catalogLimited;
}

Status Workspace::requestRun::connected(std::shared_ptr<Client>& client,
                                        std::shared_ptr<Session>& session) {
  {
    std::lock_guard lock(s_.mu);
    client = s_.client;
    session = s_.session;
  }
  if (!client || !session) return Fail(kNoConnection);
  r_.Dialect = client->Dialect();
  r_.Database = client->Database();
  return Ok();
}

Status Workspace::requestRun::loading() {
  if (!emit_) return Ok();
  static const std::vector<Column> kNoColumns;
  std::vector<Row> none;
  return emit_(ctx_, r_.SessionID, "loading", 0, kNoColumns, none);
}

Status Workspace::requestRun::read(Session& session, const Statement& st, bool stream) {
  const uint64_t sessionID = r_.SessionID;
  int64_t received = 0;  // rows of the last result set that reached the caller
  bool refused = false;  // the caller stopped the read
  EventHandler handler = [&](const Context& ctx, Event& e) -> Status {
    if (e.Kind == "start") received = 0;
    if (e.Kind == "rows") received += static_cast<int64_t>(e.Rows.size());
    if (stream && emit_) {
      Status taken = emit_(ctx, sessionID, e.Kind, e.Set, e.Columns, e.Rows);
      if (!taken) {
        refused = true;
        return taken;
      }
    }
    if (e.Kind == "rows") {
      // The rows the receiver left move into the answer: a streamed run holds each row once.
      std::move(e.Rows.begin(), e.Rows.end(), std::back_inserter(r_.Rows));
      return Ok();
    }
    // The answer holds the last result set of a statement that gives several.
    if (e.Kind == "start" && e.Set > 0) r_.Rows.clear();
    r_.Apply(e.Kind, e.Set, e.Columns, e.Rows);
    return Ok();
  };
  auto summary = session.query(ctx_, false, Duration::zero(), handler, st);
  if (!summary) {
    r_.Summary.Rows = received;
    if (received > 0 && !refused) return Fail(incompleteRead(std::move(summary).error(), received));
    return Fail(std::move(summary).error());
  }
  r_.Summary = std::move(*summary);
  return Ok();
}

bool Workspace::requestRun::fromCache(const Response& templ) {
  if (req_.Refresh) return false;
  std::shared_ptr<datasetCache> cache;
  {
    std::lock_guard lock(s_.mu);
    cache = s_.cache;
  }
  if (!cache) return false;
  auto hit = cache->find(templ);
  if (!hit) return false;
  r_ = *hit;
  return true;
}

void Workspace::requestRun::remember() {
  r_.DatasetID = DatasetID();
  r_.FetchedAt = std::chrono::system_clock::now();
  std::shared_ptr<datasetCache> cache;
  {
    std::lock_guard lock(s_.mu);
    if (!s_.cache) s_.cache = std::make_shared<datasetCache>();
    cache = s_.cache;
  }
  cache->put(r_);
}

}  // namespace vantel::db
