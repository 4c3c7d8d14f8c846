// "connect", "restore" and "catalog": opening the tab's client and read session, and the
// catalog lists.
#include <chrono>
#include <utility>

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

// The new connection opens beside the old one, which stays the tab's until the new client,
// its read session and its catalog are all there: a failed open leaves the tab as it was.
Status Workspace::requestRun::connect() {
  VANTEL_TRY_STATUS(loading());
  VANTEL_TRY(std::shared_ptr<Client> client, Client::Open(ctx_, configOf(req_)));
  auto session = client->openSession(ctx_, false);
  if (!session) {
    (void)client->Close();
    return Fail(std::move(session).error());
  }
  VANTEL_TRY_STATUS(loading());
  Result<catalogLists> lists = readCatalog(ctx_, *client);
  if (!lists) {
    (void)(*session)->Close();
    (void)client->Close();
    return Fail(Error::Wrap("Reading database catalog", std::move(lists).error()));
  }
  r_.Dialect = client->Dialect();
  r_.Database = client->Database();
  r_.Timeout = req_.Timeout > 0 ? req_.Timeout : 0;
  r_.RowLimit = client->RowLimit();
  replaceClient(std::move(client), std::move(*session), std::move(*lists));
  if (req_.Table.empty()) return Ok();
  // The first table opens with the connection; a failed page leaves the connection open.
  VANTEL_TRY_STATUS(loading());
  return browse();
}

// The opened connection becomes the tab's; the old client goes, with its sessions and the
// results read through it.
void Workspace::requestRun::replaceClient(std::shared_ptr<Client> client,
                                          std::shared_ptr<Session> session, catalogLists lists) {
  std::shared_ptr<Client> old;
  std::shared_ptr<Session> oldSession, oldWriter;
  {
    std::lock_guard lock(s_.mu);
    old = std::exchange(s_.client, std::move(client));
    oldSession = std::exchange(s_.session, std::move(session));
    oldWriter = std::move(s_.writer);
    s_.catalogEdges.reset();
    s_.tables = std::move(lists.names);
    s_.catalog = std::move(lists.identities);
    s_.catalogLimited = lists.limited;
    s_.id = nextSessionID();
    r_.SessionID = s_.id;
    r_.Tables = s_.tables;
    r_.Catalog = s_.catalog;
    r_.CatalogLimited = s_.catalogLimited;
  }
  if (oldWriter) (void)oldWriter->Close();
  if (oldSession) (void)oldSession->Close();
  if (old) (void)old->Close();
  if (std::shared_ptr<datasetCache> cache = w_.cache()) cache->clear();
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
