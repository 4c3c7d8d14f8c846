// A Client is one open connection target: the engine driver, the pool slots its sessions take,
// the catalog connections for catalog reads, and the settings every session of it shares.
// Shared (std::shared_ptr) between the workspace and its sessions; every method is
// thread-safe. Close ends every session; the client is unusable afterwards.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "dbclient/core/loopback_relay.h"
#include "dbclient/core/route.h"
#include "dbclient/drivers/config.h"
#include "dbclient/drivers/driver.h"
#include "dbclient/drivers/records.h"

namespace vantel::db {

class Session;

// Query timeout when the profile sets none, and the longest one allowed.
inline constexpr Duration kDefaultQueryTimeout = std::chrono::seconds(15);
inline constexpr Duration kMaxQueryTimeout = std::chrono::hours(1);
inline constexpr Duration kDefaultConnectTimeout = std::chrono::seconds(5);
inline constexpr Duration kCatalogTimeout = std::chrono::seconds(15);
inline constexpr int kDefaultPoolSize = 4;
inline constexpr int kCatalogConnections = 2;
// Catalog lists stop after this many names (and say they are limited).
inline constexpr size_t kCatalogNames = 1'000;

class Client : public std::enable_shared_from_this<Client> {
 public:
  // Opens the target of `config`. A SQLite path must name an existing file ("Opening SQLite
  // file: the file does not exist; check the path"); nothing is ever created.
  [[nodiscard]] static Result<std::shared_ptr<Client>> Open(const Context& ctx,
                                                            const Config& config);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Closes every session and the catalog connections. Closing twice does nothing.
  Status Close();

  [[nodiscard]] const std::string& Database() const { return database_; }
  [[nodiscard]] const std::string& Dialect() const { return dialect_; }
  [[nodiscard]] const Config& config() const { return config_; }
  // A local SQLite file's URI (absolute path, query "mode=ro&_query_only=1"); empty otherwise.
  [[nodiscard]] const std::string& dsn() const { return dsn_; }
  // The configured query timeout (15 s when unset, at most 1 hour) and row limit (1,000 when
  // unset, at most 100,000), and the connect timeout (5 s when unset).
  [[nodiscard]] Duration QueryTimeout() const;
  [[nodiscard]] int RowLimit() const;
  [[nodiscard]] Duration ConnectTimeout() const;
  [[nodiscard]] bool closed() const;
  // The tunnel route the connections take; null for a direct connection.
  [[nodiscard]] std::shared_ptr<db::route> route() const { return route_; }
  // A later request's error through the tunnel route's explain (unchanged without a tunnel).
  [[nodiscard]] Error explain(Error error) const;

  [[nodiscard]] std::string QuoteIdentifier(std::string_view name) const;
  [[nodiscard]] std::string Placeholder(int n) const;
  [[nodiscard]] Result<Statement> TableStatement(std::string_view table, bool metadata,
                                                 std::string_view filter) const;

  // The catalog's tables and views, cut at kCatalogNames (then `Limited`): plain names on
  // SQLite, quoted schema "." name elsewhere. Read within 15 s on a catalog connection.
  struct TableList {
    std::vector<std::string> Names;
    bool Limited = false;
  };
  [[nodiscard]] Result<TableList> Tables(const Context& ctx);

  // A new session on a connection of its own. Takes a pool slot without waiting: errPoolFull
  // when none is free, errSessionClosed when the client is closed.
  [[nodiscard]] Result<std::shared_ptr<Session>> openSession(const Context& ctx, bool writable);
  // Pool slots not taken by an open session.
  [[nodiscard]] int FreeSlots() const;

  // --- for sessions ---
  // A new connection for a session (the role decides read-only switches and limits).
  [[nodiscard]] Result<std::unique_ptr<driverConn>> connect(const Context& ctx, bool writable);
  void releaseSlot();

  // A catalog connection for one read, given back when the lease goes.
  class catalogLease {
   public:
    catalogLease(std::shared_ptr<Client> client, std::unique_ptr<driverConn> conn)
        : client_(std::move(client)), conn_(std::move(conn)) {}
    catalogLease(catalogLease&&) = default;
    ~catalogLease();
    driverConn& conn() { return *conn_; }
    // The connection failed: it is dropped instead of given back.
    void discard() { conn_.reset(); }

   private:
    std::shared_ptr<Client> client_;
    std::unique_ptr<driverConn> conn_;
  };
  [[nodiscard]] Result<catalogLease> catalogConn(const Context& ctx);

 private:
  Client() = default;
  Status openSQLite(const Context& ctx, const std::string& path);
  Status openRoute(const Context& ctx, const std::string& host, const std::string& port);
  Status openServer(const Context& ctx);
  // Asks the AWS sign-in once in the background, so that its AWS call runs while the route and
  // the first connection are made.
  void startWarmUp();
  // The user and password of the AWS sign-in for one new connection; nothing without one.
  Status signIn(const Context& ctx, connectTarget& target);
  // An opening failure through the route's and the AWS sign-in's explanations.
  Error explainOpening(Error error) const;
  void closeTunnel();
  void giveBack(std::unique_ptr<driverConn> conn);

  Config config_;
  std::string database_;
  std::string dialect_;
  std::string dsn_;
  engineDriver* driver_ = nullptr;
  connectTarget target_;
  int poolSize_ = kDefaultPoolSize;
  std::shared_ptr<db::route> route_;      // with a tunnel only
  std::unique_ptr<LoopbackRelay> relay_;  // leads the drivers into route_
  std::thread warmUp_;
  CancelFunc stopWarmUp_;

  mutable std::mutex mu_;
  std::condition_variable catalogFree_;
  bool closed_ = false;
  int sessions_ = 0;  // pool slots taken
  std::vector<std::weak_ptr<Session>> open_;
  std::vector<std::unique_ptr<driverConn>> idleCatalog_;
  int catalogOpen_ = 0;
};

}  // namespace vantel::db
