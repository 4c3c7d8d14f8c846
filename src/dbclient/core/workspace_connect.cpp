// "connect", "restore" and "catalog": opening the tab's client and read session, and the
// catalog lists.
#include <chrono>

#include "dbclient/core/workspace_state.h"
#include "dbclient/drivers/session_errors.h"

namespace vantel::db {

namespace {

Config configOf(const Request& req) {
  Config c;
  c.Path = req.Path;
  c.Tunnel = req.Tunnel;
  c.Auth = req.Auth;
  c.Timeout = std::chrono::seconds(req.Timeout > 0 ? req.Timeout : 0);
  c.RowLimit = req.RowLimit;
  c.Pool = req.Pool;
  return c;
}

}  // namespace

Status Workspace::requestRun::connect() {
  VANTEL_TRY_STATUS(loading());
  // A connect replaces what the tab had: the old client goes first, with its sessions and the
  // results read through it.
  {
    std::shared_ptr<datasetCache> cache = w_.cache();
    std::shared_ptr<Client> old = w_.client();
    if (old) {
      std::shared_ptr<Session> session, writer;
      {
        std::lock_guard lock(s_.mu);
        session = std::move(s_.session);
        writer = std::move(s_.writer);
        s_.client.reset();
      }
      if (writer) (void)writer->Close();
      if (session) (void)session->Close();
      (void)old->Close();
    }
    if (cache) cache->clear();
  }
  VANTEL_TRY(std::shared_ptr<Client> client, Client::Open(ctx_, configOf(req_)));
  auto session = client->openSession(ctx_, false);
  if (!session) {
    (void)client->Close();
    return Fail(std::move(session).error());
  }
  {
    std::lock_guard lock(s_.mu);
    s_.client = client;
    s_.catalogEdges.reset();
    s_.session = *session;
  }
  r_.Dialect = client->Dialect();
  r_.Database = client->Database();
  r_.Timeout = req_.Timeout > 0 ? req_.Timeout : 0;
  r_.RowLimit = client->RowLimit();
  VANTEL_TRY_STATUS(loading());
  if (Status read = w_.refreshCatalog(ctx_); !read) {
    std::shared_ptr<Session> opened;
    {
      std::lock_guard lock(s_.mu);
      opened = std::move(s_.session);
      s_.client.reset();
    }
    if (opened) (void)opened->Close();
    (void)client->Close();
    return Fail(Error::Wrap("Reading database catalog", std::move(read).error()));
  }
  {
    std::lock_guard lock(s_.mu);
    s_.id = nextSessionID();
    r_.SessionID = s_.id;
    r_.Tables = s_.tables;
    r_.Catalog = s_.catalog;
    r_.CatalogLimited = s_.catalogLimited;
  }
  if (req_.Table.empty()) return Ok();
  // The first table opens with the connection; a failed page leaves the connection open.
  VANTEL_TRY_STATUS(loading());
  return browse();
}

Status Workspace::requestRun::catalog() {
  std::shared_ptr<Client> client;
  std::shared_ptr<Session> session;
  VANTEL_TRY_STATUS(connected(client, session));
  VANTEL_TRY_STATUS(loading());
  VANTEL_TRY_STATUS(w_.refreshCatalog(ctx_));
  if (auto cache = w_.cache()) cache->clear();
  std::lock_guard lock(s_.mu);
  r_.Tables = s_.tables;
  r_.Catalog = s_.catalog;
  r_.CatalogLimited = s_.catalogLimited;
  return Ok();
}

}  // namespace vantel::db
