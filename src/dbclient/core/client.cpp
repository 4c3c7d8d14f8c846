/*
 * Opens a connection target, proves that it answers, and then hands out connections under two
 * separate counts: sessions_ up to poolSize_ and catalogOpen_ up to kCatalogConnections. Open
 * fills in target_, driver_ and any tunnel route first, since each new connection starts from a
 * copy of target_. A session keeps its connection, while a catalog connection moves between the
 * idle list and a lease, whose destructor calls giveBack. mu_ guards the counts, the lists and the
 * closed flag, and is not held while connecting. Close sets the flag first, so new requests are
 * refused and returning catalog connections are dropped.
 */
#include "dbclient/core/client.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>

#include "dbclient/core/catalog_read.h"
#include "dbclient/core/session.h"
#include "dbclient/core/table_statement.h"
#include "dbclient/drivers/connection_errors.h"
#include "dbclient/drivers/mysql/mysql_metadata.h"
#include "dbclient/drivers/postgres/postgres_driver.h"
#include "dbclient/drivers/postgres/postgres_metadata.h"
#include "dbclient/drivers/session_errors.h"
#include "dbclient/drivers/sqlite/sqlite_driver.h"
#include "dbclient/drivers/sqlserver/sqlserver_driver.h"
#include "dbclient/drivers/sqlserver/tds_tls_bridge.h"

namespace vantel::db {

namespace {

constexpr const char* kOpeningSQLite = "Opening SQLite file";

// Why a SQLite file could not be used, in words of the user's remedy (never the library's).
std::string sqliteOpenReason(const Error& error) {
  // The reason is chosen by words in the library's message; wording that matches neither test
  // falls through to the path and permissions text.
  const std::string& m = error.message();
  if (m.find("not a database") != std::string::npos) {
    return "the file is not a SQLite database (or it is encrypted)";
  }
  if (m.find("locked") != std::string::npos || m.find("busy") != std::string::npos) {
    return "the file is locked by another program; try again when it is free";
  }
  return "the file cannot be opened; check the path and its permissions";
}

}  // namespace

Result<std::shared_ptr<Client>> Client::Open(const Context& ctx, const Config& config) {
  VANTEL_TRY(Locator loc, config.locator());
  // Owned by a shared_ptr from the start, because the checks made during opening take catalog
  // leases, and those call shared_from_this. The private constructor rules out make_shared.
  std::shared_ptr<Client> c(new Client());
  c->config_ = config;
  c->dialect_ = loc.Dialect;
  const int pool = config.Pool.MaxConnections;
  // Zero or less gives the default of 4; a configured 1 becomes 2 and a 20 becomes 8.
  c->poolSize_ = pool <= 0 ? kDefaultPoolSize : std::clamp(pool, 2, 8);
  c->target_.connectTimeout = c->ConnectTimeout();
  if (config.Auth && loc.URL) {
    VANTEL_TRY_STATUS(config.Auth->validate());
    // Returning with a failure after this point is fine: dropping the client runs Close, which
    // cancels and joins the thread.
    c->startWarmUp();
  }
  if (config.Tunnel && loc.URL && loc.URL->Engine->Plugin != nullptr) {
    // A plug-in dials its database itself, so no route can be put under it.
    return Fail(PluginTunnelRefusal(*loc.URL->Engine));
  }
  if (!loc.URL) {
    if (config.Tunnel) return Fail("SQLite files are opened directly; remove the tunnel");
    VANTEL_TRY_STATUS(c->openSQLite(ctx, config.Path));
    return c;
  }
  const Engine& engine = *loc.URL->Engine;
  c->driver_ = driverFor(engine.ID);
  if (c->driver_ == nullptr) {
    return Fail(connectionFailure(
        "Database connection",
        fmt::format("{} connections are not available in this build", engine.Name)));
  }
  if (engine.Dialect == "postgres") VANTEL_TRY_STATUS(postgresHost(loc.URL->Host));
  c->target_.url = config.Path;
  // Set before the route is opened, because openRoute appends the tunnel's own text to this name.
  c->database_ = loc.URL->Database.empty() ? loc.URL->Host : loc.URL->Database;
  if (config.Tunnel) {
    if (engine.ID == "turso") {
      return Fail("Turso connections do not support SSH or SSM tunnels; connect directly");
    }
    if (engine.Dialect != "postgres" && engine.Dialect != "mysql" &&
        engine.Dialect != "sqlserver") {
      return Fail(fmt::format("engine {} does not support SSH or SSM tunnels; connect directly",
                              engine.ID));
    }
    VANTEL_TRY_STATUS(config.Tunnel->validate());
    // An absent encrypt option counts as "true"; any other value turns the bridge's TLS off.
    // openRoute copies this flag into its dial function, so it has to be set before that call.
    c->target_.relayTLS =
        engine.Dialect == "sqlserver" && loc.URL->Option("encrypt").value_or("true") == "true";
    const std::string port =
        loc.URL->Port.empty() ? std::string(engine.DefaultPort) : loc.URL->Port;
    VANTEL_TRY_STATUS(c->openRoute(ctx, loc.URL->Host, port));
  }
  if (Status s = c->openServer(ctx); !s) {
    c->closeTunnel();
    return Fail(std::move(s).error());
  }
  return c;
}

// Brings the route up, then starts the relay whose port goes into target_ for the connections made
// later. Each failure closes the route before returning.
Status Client::openRoute(const Context& ctx, const std::string& host, const std::string& port) {
  route_ = std::make_shared<db::route>(config_.Tunnel, host, port, ConnectTimeout());
  if (auto live = route_->live(ctx); !live) {
    route_->close();
    return Fail(std::move(live).error());
  }
  // The C client libraries take no dial function: they reach the hop through a local relay.
  auto dial = [r = route_, address = host + ":" + port, tls = target_.relayTLS,
               host](const Context& dctx) -> Result<UniqueFd> {
    // The function holds its own copies of the route pointer, address and host instead of the
    // client, so the relay can dial without touching client members.
    VANTEL_TRY(UniqueFd fd, r->dial(dctx, "tcp", address));
    if (!tls) return fd;
    return bridgeTDSWithTLS(dctx, std::move(fd), host, systemCABundle());
  };
  if (target_.relayTLS) {
    // One bridged connection first, so that an untrusted certificate is named as such.
    if (auto probe = dial(ctx); !probe) {
      route_->close();
      Error e = std::move(probe).error();
      const std::string reason = connectionReason(e);
      return Fail(connectionFailure("Database connection", reason, std::move(e)));
    }
  }
  auto relay = LoopbackRelay::Start(dial, ConnectTimeout());
  if (!relay) {
    route_->close();
    return Fail(std::move(relay).error());
  }
  relay_ = std::move(*relay);
  target_.relayPort = relay_->port();
  database_ += config_.Tunnel->via();
  return Ok();
}

Status Client::openServer(const Context& ctx) {
  // The first catalog connection shows whether the server can be reached and signed into.
  {
    // The inner block ends the lease before Tables runs, so the table read can reuse this
    // connection from the idle list instead of opening a second one.
    auto lease = catalogConn(ctx);
    if (!lease) {
      Error e = std::move(lease).error();
      // The library saw only its relayed connection close: the route's reason says why.
      if (relay_) {
        if (auto dialed = relay_->takeDialError(); dialed && dialed->Is(errConnectionFailure)) {
          return Fail(std::move(*dialed));
        }
      }
      e = explainOpening(std::move(e));
      // A sign-in failure or refusal says what it is already.
      if (config_.Auth && e.Is(errConnectionFailure)) return Fail(std::move(e));
      // The reason is read before the error moves into the record (argument order is unset).
      const std::string reason = connectionReason(e);
      return Fail(connectionFailure("Database connection", reason, std::move(e)));
    }
  }
  // The names are discarded; the read shows that the catalog can be queried before Open reports
  // success.
  auto tables = Tables(ctx);
  if (!tables) {
    Error e = explainOpening(std::move(tables).error());
    // An error that is already a connection failure is returned as it is, so it does not get a
    // second heading.
    if (e.Is(errConnectionFailure)) return Fail(std::move(e));
    const std::string reason = connectionReason(e);
    return Fail(connectionFailure("Reading database catalog", reason, std::move(e)));
  }
  return Ok();
}

Error Client::explain(Error error) const { return explainRoute(route_.get(), std::move(error)); }

Error Client::explainOpening(Error error) const {
  // The route explains the error first and the sign-in then works on that result. Later requests
  // go through explain, which leaves the sign-in out.
  error = explainRoute(route_.get(), std::move(error));
  if (config_.Auth) error = config_.Auth->explain(std::move(error));
  return error;
}

void Client::startWarmUp() {
  auto [ctx, cancel] = WithCancel(Context::Background());
  stopWarmUp_ = cancel;
  // The result is ignored because signIn asks for the credentials again for each connection and
  // reports a failure there.
  warmUp_ = std::thread([auth = config_.Auth, ctx = ctx] { (void)auth->credentials(ctx); });
}

// Writes into the caller's copy of target_, so the password is not kept in the shared one. An
// empty user leaves the target's user unchanged.
Status Client::signIn(const Context& ctx, connectTarget& target) {
  if (!config_.Auth) return Ok();
  VANTEL_TRY(AWSAuth::Credentials c, config_.Auth->credentials(ctx));
  if (!c.User.empty()) target.user = std::move(c.User);
  target.password = std::move(c.Password);
  return Ok();
}

void Client::closeTunnel() {
  // The relay goes first because its dials run through the route. A failed opening can reach this
  // twice, here and again through Close.
  if (relay_) relay_->close();
  closeRoute(route_.get());
}

Status Client::openSQLite(const Context& ctx, const std::string& path) {
  std::error_code ec;
  // Later connections open target_.path, so it is made absolute now and does not depend on the
  // working directory at that time.
  const auto abs = std::filesystem::absolute(path, ec).lexically_normal();
  if (ec || !std::filesystem::exists(abs, ec)) {
    return Fail(connectionFailure(kOpeningSQLite, "the file does not exist; check the path"));
  }
  if (std::filesystem::is_directory(abs, ec)) {
    return Fail(connectionFailure(kOpeningSQLite, "the path is a folder, not a SQLite file"));
  }
  driver_ = &sqliteDriver();
  target_.path = abs.string();
  database_ = abs.filename().string();
  // A non-empty dsn_ also marks a local file for other code: catalogRead applies the SQLite limits
  // by it, and openSession picks the SQLite reasons.
  dsn_ = sqliteURI(target_.path) + "?mode=ro&_query_only=1";
  // The first catalog connection shows at once whether the file is a database at all.
  auto lease = catalogConn(ctx);
  if (!lease) {
    return Fail(connectionFailure(kOpeningSQLite, sqliteOpenReason(lease.error()), lease.error()));
  }
  // SQLite can open a file without reading it, so a query is needed to find out whether it is a
  // database.
  auto rows = lease->conn().query("SELECT count(*) FROM sqlite_schema", {}, readOptions{});
  Row row;
  int64_t clipped = 0;
  // Merges a failed query and a failed first fetch into one result, since the problem may show at
  // either step.
  Result<bool> first = rows ? (*rows)->next(row, clipped) : Result<bool>(Fail(rows.error()));
  if (!first) {
    lease->discard();
    return Fail(connectionFailure(kOpeningSQLite, sqliteOpenReason(first.error()), first.error()));
  }
  return Ok();
}

Client::~Client() { (void)Close(); }

Status Client::Close() {
  std::vector<std::shared_ptr<Session>> sessions;
  {
    // Only strong pointers are collected under the lock. The sessions are closed after it is
    // released, because releaseSlot takes the same mutex.
    std::lock_guard lock(mu_);
    if (closed_) return Ok();
    closed_ = true;
    for (auto& weak : open_) {
      if (auto s = weak.lock()) sessions.push_back(std::move(s));
    }
    open_.clear();
    idleCatalog_.clear();
  }
  // Wakes the callers waiting in catalogConn, which then see closed_ and give up.
  catalogFree_.notify_all();
  Status result = Ok();
  for (auto& s : sessions) {
    // The first failure is kept as the result, and the remaining sessions are still closed.
    if (Status st = s->Close(); !st && result) result = st;
  }
  closeTunnel();
  // Cancelled before the join, which would otherwise wait for the sign-in call to end by itself.
  // The join is required: destroying a joinable std::thread terminates the program.
  if (stopWarmUp_) stopWarmUp_();
  if (warmUp_.joinable()) warmUp_.join();
  return result;
}

Duration Client::QueryTimeout() const {
  if (config_.Timeout <= Duration::zero()) return kDefaultQueryTimeout;
  return std::min(config_.Timeout, kMaxQueryTimeout);
}

int Client::RowLimit() const {
  if (config_.RowLimit <= 0) return kDefaultRowLimit;
  return std::min(config_.RowLimit, kMaxRowLimit);
}

Duration Client::ConnectTimeout() const {
  // Unlike the query timeout and the row limit, a configured connect timeout has no upper bound
  // here.
  if (config_.Pool.ConnectTimeout <= Duration::zero()) return kDefaultConnectTimeout;
  return config_.Pool.ConnectTimeout;
}

bool Client::closed() const {
  std::lock_guard lock(mu_);
  return closed_;
}

std::string Client::QuoteIdentifier(std::string_view name) const {
  return quoteIdentifier(dialect_, name);
}

std::string Client::Placeholder(int n) const { return placeholder(dialect_, n); }

Result<Statement> Client::TableStatement(std::string_view table, bool metadata,
                                         std::string_view filter) const {
  return tableStatement(dialect_, table, metadata, filter);
}

Result<Client::TableList> Client::Tables(const Context& ctx) {
  const char* sql = dialect_ == "postgres"    ? kPostgresTablesSQL
                    : dialect_ == "sqlserver" ? kSQLServerTablesSQL
                    : dialect_ == "mysql"
                        ? kMySQLTablesSQL
                        // LIKE's "_" matches any character: only the escaped prefix keeps
                        // SQLite's own objects out and user tables such as sqlitedata in.
                        : "SELECT name FROM sqlite_schema WHERE type IN ('table','view') AND "
                          "name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name";
  TableList list;
  VANTEL_TRY_STATUS(catalogRead(*this, ctx, [&](const Context& rctx, querier& q) -> Status {
    VANTEL_TRY(catalogResult read, catalogRows(rctx, q, kCatalogNames, sql, {}));
    // Long names can set this before 1,000 are read, because catalogRows also stops at its text
    // budget.
    list.Limited = read.limited;
    list.Names.reserve(read.rows.size());
    for (catalogRow& row : read.rows) {
      list.Names.push_back(row.empty() ? std::string() : std::move(row[0].text));
    }
    return Ok();
  }));
  return list;
}

Result<std::shared_ptr<Session>> Client::openSession(const Context& ctx, bool writable) {
  {
    std::lock_guard lock(mu_);
    if (closed_) return Fail(errSessionClosed);
    // The slot is taken under the lock before connecting, so two callers cannot share the last
    // one: with 3 of 4 taken, the first makes it 4 and the second gets errPoolFull.
    if (sessions_ >= poolSize_) return Fail(errPoolFull);
    ++sessions_;
  }
  auto conn = connect(ctx, writable);
  if (!conn) {
    releaseSlot();
    Error e = explainOpening(std::move(conn).error());
    if (e.Is(errConnectionFailure)) return Fail(std::move(e));
    const std::string reason =
        dialect_ == "sqlite" && dsn_.size() > 0 ? sqliteOpenReason(e) : connectionReason(e);
    return Fail(connectionFailure("Database connection", reason, std::move(e)));
  }
  auto session = std::make_shared<Session>(shared_from_this(), std::move(*conn), writable);
  // Declared after the session, so on the early return below the mutex is released before the
  // session is destroyed.
  std::lock_guard lock(mu_);
  if (closed_) {
    // Closed meanwhile: the new session goes with it.
    --sessions_;
    return Fail(errSessionClosed);
  }
  // The list holds weak pointers because each session is given a shared pointer to the client;
  // strong ones would keep both alive. Expired entries are swept at each opening.
  std::erase_if(open_, [](const std::weak_ptr<Session>& w) { return w.expired(); });
  open_.push_back(session);
  return session;
}

int Client::FreeSlots() const {
  std::lock_guard lock(mu_);
  return closed_ ? 0 : poolSize_ - sessions_;
}

Result<std::unique_ptr<driverConn>> Client::connect(const Context& ctx, bool writable) {
  connectTarget t = target_;
  t.role = writable ? connRole::writer : connRole::read;
  VANTEL_TRY_STATUS(signIn(ctx, t));
  return driver_->connect(ctx, t);
}

void Client::releaseSlot() {
  std::lock_guard lock(mu_);
  // Stops at zero, so a surplus release cannot lift FreeSlots above the pool size.
  if (sessions_ > 0) --sessions_;
}

Result<Client::catalogLease> Client::catalogConn(const Context& ctx) {
  std::unique_lock lock(mu_);
  for (;;) {
    // Checked on every pass, since the wait below lets go of the mutex and the client may be
    // closed meanwhile.
    if (closed_) return Fail(errSessionClosed);
    if (!idleCatalog_.empty()) {
      auto conn = std::move(idleCatalog_.back());
      idleCatalog_.pop_back();
      return catalogLease(shared_from_this(), std::move(conn));
    }
    if (catalogOpen_ < kCatalogConnections) break;
    if (ctx.IsDone()) return Fail(statementEnded(ctx.Err().error(), 15));
    // Nothing signals this condition variable when the context ends, so the wait is cut into 20 ms
    // steps to look at it again.
    catalogFree_.wait_for(lock, std::chrono::milliseconds(20));
  }
  // Counted before the mutex is released, so a caller arriving during the connect sees the place
  // as taken and kCatalogConnections holds.
  ++catalogOpen_;
  lock.unlock();
  connectTarget t = target_;
  t.role = connRole::catalog;
  Result<std::unique_ptr<driverConn>> conn = Fail(errSessionClosed);
  if (Status signed_in = signIn(ctx, t); !signed_in) {
    conn = Fail(std::move(signed_in).error());
  } else {
    conn = driver_->connect(ctx, t);
  }
  if (!conn) {
    lock.lock();
    // Gives the reserved place back. Waiters are not notified; their 20 ms wait runs out and they
    // find it.
    --catalogOpen_;
    return Fail(std::move(conn).error());
  }
  return catalogLease(shared_from_this(), std::move(*conn));
}

void Client::giveBack(std::unique_ptr<driverConn> conn) {
  {
    std::lock_guard lock(mu_);
    // A discarded lease passes null. That, or a closed client, lowers the count instead of filling
    // the idle list, so a replacement can be opened while the client is open.
    if (conn && !closed_) {
      idleCatalog_.push_back(std::move(conn));
    } else {
      --catalogOpen_;
    }
  }
  catalogFree_.notify_one();
}

Client::catalogLease::~catalogLease() {
  // A moved-from lease has a null client_, so only the lease that ends up with the connection
  // gives it back.
  if (client_) client_->giveBack(std::move(conn_));
}

}  // namespace vantel::db
