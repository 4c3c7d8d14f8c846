/*
 * Keeps what belongs to one connection (client, sessions, catalog lists, page cache) in a single
 * state behind one mutex. The accessors copy out under the lock, so a caller's shared_ptr stays
 * valid even if Close runs meanwhile. Catalog reads and closing happen outside the lock, which is
 * held only to swap fields. Background makes a twin that shares the client and cache, and Close
 * treats it differently from the owner. The free functions number sessions, read the catalog and
 * try out a connection.
 */
#include "dbclient/core/workspace.h"

#include <atomic>

#include "dbclient/core/table_statement.h"
#include "dbclient/core/workspace_state.h"
#include "dbclient/drivers/session_errors.h"
#include "dbclient/sql/statement_check.h"

namespace vantel::db {

namespace {

std::atomic<uint64_t> lastSessionID{0};

}  // namespace

// The first number is 1, which leaves 0 to mean "no session" in Seed. Relaxed order is enough
// because the counter only has to give distinct values and guards no other data.
uint64_t nextSessionID() { return lastSessionID.fetch_add(1, std::memory_order_relaxed) + 1; }

Result<TableIdentity> catalogIdentity(std::string_view dialect, std::string_view name) {
  if (dialect == "sqlite" || dialect.empty()) return TableIdentity{"main", std::string(name)};
  return parseTableIdentity(dialect, name);
}

// The second test catches a statement that fails validation with the last argument false but
// passes with it true; one that fails both ways is not counted as a write.
bool refusedAsWrite(const Error& error, std::string_view sql, std::string_view dialect) {
  if (error.Is(errReadOnlyRefusal)) return true;
  return !validateStatement(sql, dialect, false) && validateStatement(sql, dialect, true);
}

Workspace::Workspace() : s_(std::make_unique<state>()) {}

// Close empties the state, so running it again after an explicit Close finds nothing left and
// returns Ok.
Workspace::~Workspace() { (void)Close(); }

std::shared_ptr<Session> Workspace::reader() const {
  std::lock_guard lock(s_->mu);
  // Changes not yet committed are visible only on the connection that made them, so while a
  // transaction is open reads have to go through the writer.
  if (s_->writer && s_->writer->Transaction().first) return s_->writer;
  return s_->session;
}

std::pair<bool, bool> Workspace::Transaction() const {
  std::shared_ptr<Session> writer = this->writer();
  if (!writer) return {false, false};
  return writer->Transaction();
}

std::string Workspace::Dialect() const {
  auto c = client();
  return c ? c->Dialect() : std::string();
}

std::string Workspace::Quote(std::string_view identifier) const {
  auto c = client();
  return c ? c->QuoteIdentifier(identifier) : quoteIdentifier("", identifier);
}

std::unique_ptr<Workspace> Workspace::Background() {
  std::lock_guard lock(s_->mu);
  if (!s_->client || !s_->session) return nullptr;
  // The cache has to exist before it is copied; otherwise this workspace and the twin would each
  // end up with their own.
  if (!s_->cache) s_->cache = std::make_shared<datasetCache>();
  auto twin = std::make_unique<Workspace>();
  // The twin's state needs no lock yet, as no other thread can know of it. It gets neither session
  // nor writer.
  state& t = *twin->s_;
  t.client = s_->client;
  t.id = s_->id;
  t.tables = s_->tables;
  t.catalog = s_->catalog;
  t.catalogLimited = s_->catalogLimited;
  t.cache = s_->cache;
  t.background = true;
  return twin;
}

void Workspace::Seed(const std::vector<Response>& responses) {
  auto cache = this->cache();
  if (!cache) {
    std::lock_guard lock(s_->mu);
    // Tested again under the lock, because another thread may have made the cache since cache()
    // returned null.
    if (!s_->cache) s_->cache = std::make_shared<datasetCache>();
    cache = s_->cache;
  }
  // The reopened connection reads the same database, so its pages count as its own (a clipped
  // cell of one can still be read again in full).
  const uint64_t session = id();
  for (const Response& r : responses) {
    // Responses without a table, with an error or with dataset number 0 are not put in the cache.
    if (r.Table.empty() || !r.Error.empty() || r.DatasetID == 0) continue;
    Response seeded = r;
    if (session != 0) seeded.SessionID = session;
    cache->put(std::move(seeded));
  }
}

Result<catalogLists> readCatalog(const Context& ctx, Client& client) {
  VANTEL_TRY(Client::TableList list, client.Tables(ctx));
  catalogLists out;
  out.identities.reserve(list.Names.size());
  for (const std::string& name : list.Names) {
    // One name that cannot be parsed fails the whole read. On success identities[i] belongs to
    // names[i], so the names are moved out only after this loop.
    VANTEL_TRY(TableIdentity id, catalogIdentity(client.Dialect(), name));
    out.identities.push_back(std::move(id));
  }
  out.names = std::move(list.Names);
  out.limited = list.Limited;
  return out;
}

Status Workspace::refreshCatalog(const Context& ctx) {
  auto client = this->client();
  if (!client) return Fail(kNoConnection);
  VANTEL_TRY(catalogLists lists, readCatalog(ctx, *client));
  // Taken only after the read has succeeded: a failure leaves the old lists in place, and the
  // three fields change together.
  std::lock_guard lock(s_->mu);
  s_->tables = std::move(lists.names);
  s_->catalog = std::move(lists.identities);
  s_->catalogLimited = lists.limited;
  return Ok();
}

Status Workspace::Close() {
  std::shared_ptr<Client> client;
  std::shared_ptr<Session> session, writer;
  std::shared_ptr<datasetCache> cache;
  bool twin;
  {
    // Moving the pointers out under the lock means that later accessor calls get null and a second
    // Close has nothing to close. The closing itself then runs without blocking them.
    std::lock_guard lock(s_->mu);
    client = std::move(s_->client);
    session = std::move(s_->session);
    writer = std::move(s_->writer);
    cache = std::move(s_->cache);
    twin = s_->background;
    s_->tables.clear();
    s_->catalog.clear();
    s_->catalogLimited = false;
    s_->catalogEdges.reset();
  }
  Status result = Ok();
  // A twin shares the tab's client and cache; it only lets go of its own session.
  if (twin) {
    if (session) result = session->Close();
    return result;
  }
  if (cache) cache->clear();
  if (writer) result = writer->Close();
  if (session) {
    // Each step runs even if an earlier one failed, and the first failure is the one returned. The
    // sessions go before the client they were opened on.
    if (Status st = session->Close(); !st && result) result = st;
  }
  if (client) {
    if (Status st = client->Close(); !st && result) result = st;
  }
  return result;
}

std::shared_ptr<Client> Workspace::client() const {
  std::lock_guard lock(s_->mu);
  return s_->client;
}

std::shared_ptr<Session> Workspace::session() const {
  std::lock_guard lock(s_->mu);
  return s_->session;
}

std::shared_ptr<Session> Workspace::writer() const {
  std::lock_guard lock(s_->mu);
  return s_->writer;
}

std::shared_ptr<datasetCache> Workspace::cache() const {
  std::lock_guard lock(s_->mu);
  return s_->cache;
}

uint64_t Workspace::id() const {
  std::lock_guard lock(s_->mu);
  return s_->id;
}

std::vector<std::string> Workspace::tables() const {
  std::lock_guard lock(s_->mu);
  return s_->tables;
}

std::vector<TableIdentity> Workspace::catalog() const {
  std::lock_guard lock(s_->mu);
  return s_->catalog;
}

bool Workspace::catalogLimited() const {
  std::lock_guard lock(s_->mu);
  return s_->catalogLimited;
}

bool Workspace::background() const {
  std::lock_guard lock(s_->mu);
  return s_->background;
}

std::shared_ptr<catalogCache> Workspace::catalogCacheOf(
    const std::function<std::shared_ptr<catalogCache>()>& make) {
  std::lock_guard lock(s_->mu);
  // `make` runs under the lock, so two callers at once share one cache instead of each building
  // their own. After Close has reset it, the next call builds a new one.
  if (!s_->catalogEdges) s_->catalogEdges = make();
  return s_->catalogEdges;
}

Status TestConnection(const Context& ctx, const Config& config) {
  VANTEL_TRY(std::shared_ptr<Client> client, Client::Open(ctx, config));
  // A lambda, so that an early return from VANTEL_TRY leaves only this block and the client is
  // still closed below.
  auto run = [&]() -> Status {
    VANTEL_TRY(std::shared_ptr<Session> session, client->openSession(ctx, false));
    Statement st;
    st.SQL = "SELECT 1";
    st.Limit = 1;
    auto read = session->query(
        ctx, false, Duration::zero(), [](const Context&, const Event&) { return Ok(); }, st);
    // Closed before the read is checked, so a failed read does not leave the session open. The
    // read's error takes precedence over an error from closing.
    Status closed = session->Close();
    if (!read) return Fail(std::move(read).error());
    return closed;
  };
  Status result = run();
  Status closed = client->Close();
  if (!result) return result;
  return closed;
}

}  // namespace vantel::db
