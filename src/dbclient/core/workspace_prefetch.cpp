// Reads ahead on a background twin: table views the tab will likely show next, each bounded in
// time, on a read-only session of the twin's own so the tab's own requests never wait for it.
#include <fmt/format.h>

#include "dbclient/core/workspace_state.h"
#include "dbclient/drivers/session_errors.h"

namespace vantel::db {

namespace {

bool prefetchable(std::string_view action) {
  return action == "browse" || action == "schema" || action == "indexes" ||
         action == "constraints" || action == "ddl";
}

}  // namespace

Status Workspace::Prefetch(const Context& ctx, const PrefetchNext& next, const PrefetchEmit& emit) {
  std::shared_ptr<Client> client;
  {
    std::lock_guard lock(s_->mu);
    if (!s_->background) return Fail("prefetch needs a background workspace");
    client = s_->client;
  }
  if (!client) return Fail(kNoConnection);
  // A twin left over from an earlier connection of the tab reads nothing more.
  if (client->closed()) return Fail(errSessionClosed);
  if (client->FreeSlots() < kPrefetchFreeSlots) return Fail(errPoolFull);
  VANTEL_TRY(std::shared_ptr<Session> own, client->openSession(ctx, false));
  {
    std::lock_guard lock(s_->mu);
    s_->session = own;
  }
  auto release = [&] {
    {
      std::lock_guard lock(s_->mu);
      s_->session.reset();
    }
    (void)own->Close();
  };
  int failures = 0;
  for (;;) {
    auto [request, more] = next();
    if (!more) break;
    if (!prefetchable(request.Action) || (!request.Refresh && cached(request))) {
      emit(request, Response{});
      continue;
    }
    auto [bounded, cancel] = WithTimeout(ctx, kPrefetchTimeout);
    Response r = Execute(bounded, nullptr, request);
    if (r.Error.empty()) {
      emit(request, r);
      continue;
    }
    emit(request, Response{});
    if (++failures >= kPrefetchFailures || ctx.IsDone()) {
      release();
      return Fail(r.Error);
    }
  }
  release();
  return ctx.Err();
}

bool Workspace::cached(const Request& request) const {
  auto cache = this->cache();
  if (!cache) return false;
  Response templ;
  templ.Table = request.Table;
  if (request.Action == "browse") {
    templ.TablePage.emplace();
    templ.TablePage->Page = request.Page;
    templ.TablePage->Filter = request.Filter;
    templ.TablePage->OrderColumn = request.OrderColumn;
    templ.TablePage->OrderDescending = request.OrderDescending;
  } else {
    templ.Query = metadataSQL(request);
  }
  return cache->find(templ) != nullptr;
}

}  // namespace vantel::db
