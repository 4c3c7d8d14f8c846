#include "driverrpc/plugin_driver.h"

#include <fmt/format.h>

#include <unistd.h>

#include <atomic>
#include <cctype>
#include <filesystem>
#include <mutex>

#include "dbclient/drivers/config.h"
#include "dbclient/drivers/connection_errors.h"
#include "dbclient/drivers/session_errors.h"
#include "driverrpc/engines_dir.h"
#include "driverrpc/installer_slot.h"
#include "driverrpc/plugin_rows.h"

namespace vantel::rpc {
namespace {

constexpr Duration kDefaultOpenTime = std::chrono::seconds(5);

struct pluginSetup {
  std::string dialect;
  PluginSpec spec;
  bool transactions = true;
  std::string id;  // the engine's id in the engines manifest; empty: never installed
};

// The spec to start: the registered one while its program exists, else the engine installed
// through the engine installer, or the error for a build that cannot download engines.
Result<PluginSpec> programSpec(const Context& ctx, const pluginSetup& setup) {
  const std::string& program = setup.spec.argv.front();
  if (program.find('/') == std::string::npos || ::access(program.c_str(), X_OK) == 0) {
    return setup.spec;
  }
  std::shared_ptr<Installer> installer = engineInstaller();
  if (!installer || setup.id.empty()) {
    return Fail(DownloadsNotConfigured(std::filesystem::path(program).filename().string()));
  }
  VANTEL_TRY(InstalledEngine engine, installer->Install(ctx, setup.id));
  PluginSpec spec = setup.spec;
  spec.argv = SpecFor(engine).argv;
  return spec;
}

// How long the rollback that ends a read may take.
constexpr Duration kReadRollbackTime = std::chrono::seconds(3);

// Ends a read's transaction. A rollback that fails ends the plug-in connection, so the next
// request starts a fresh one and nothing of the read stays.
void rollBackRead(PluginConn& conn) {
  auto [ctx, stop] = WithTimeout(Context::Background(), kReadRollbackTime);
  if (!conn.Rollback(ctx)) (void)conn.Close(ctx);
}

// The rows of a read inside the plug-in's own transaction: rolled back when the rows go.
class rolledBackRows final : public db::driverRows {
 public:
  rolledBackRows(std::unique_ptr<db::driverRows> rows, std::shared_ptr<PluginConn> conn)
      : rows_(std::move(rows)), conn_(std::move(conn)) {}
  ~rolledBackRows() override {
    rows_.reset();
    rollBackRead(*conn_);
  }
  const std::vector<db::Column>& columns() const override { return rows_->columns(); }
  Result<bool> next(db::Row& row, int64_t& clipped) override { return rows_->next(row, clipped); }
  int64_t resultSets() const override { return rows_->resultSets(); }
  bool cutShort() const override { return rows_->cutShort(); }

 private:
  std::unique_ptr<db::driverRows> rows_;
  std::shared_ptr<PluginConn> conn_;
};

enum class txWord : std::uint8_t { none, begin, commit, rollback };

// Which of the protocol's transaction operations a statement is, if any.
txWord TransactionWord(std::string_view sql) {
  std::string w;
  for (char c : sql) {
    if (c == ';') break;
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!w.empty() && w.back() != ' ') w += ' ';
      continue;
    }
    w += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  if (!w.empty() && w.back() == ' ') w.pop_back();
  if (w == "BEGIN" || w == "BEGIN TRANSACTION") return txWord::begin;
  if (w == "COMMIT" || w == "COMMIT TRANSACTION") return txWord::commit;
  if (w == "ROLLBACK" || w == "ROLLBACK TRANSACTION") return txWord::rollback;
  return txWord::none;
}

// The URL with the password taken out of its user part; the password goes in its own field.
std::string WithoutPassword(std::string_view url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return std::string(url);
  const std::size_t start = scheme + 3;
  const std::size_t end = std::min(url.find_first_of("/?#", start), url.size());
  const std::string_view authority = url.substr(start, end - start);
  const std::size_t at = authority.rfind('@');
  const std::size_t colon = authority.find(':');
  if (at == std::string_view::npos || colon == std::string_view::npos || colon > at) {
    return std::string(url);
  }
  return fmt::format("{}{}", url.substr(0, start + colon), url.substr(start + at));
}

Result<ConnectConfig> ConfigFor(const db::connectTarget& target) {
  VANTEL_TRY(db::connectionURL url, db::parseConnectionURL(target.url));
  ConnectConfig c;
  c.URL = WithoutPassword(target.url);
  c.User = url.User;
  c.Password = url.Password;
  c.Database = url.Database;
  c.TLS = url.Option("tls").value_or("");
  const Duration open =
      target.connectTimeout > Duration::zero() ? target.connectTimeout : kDefaultOpenTime;
  c.TimeoutMS = std::chrono::duration_cast<std::chrono::milliseconds>(open).count();
  return c;
}

std::vector<Cell> ArgCells(const std::vector<db::Arg>& args) {
  std::vector<Cell> out;
  out.reserve(args.size());
  for (const db::Arg& a : args) out.push_back(a ? TextCell(*a) : NullCell());
  return out;
}

class pluginConnection final : public db::driverConn {
 public:
  pluginConnection(std::shared_ptr<const pluginSetup> setup, ConnectConfig config)
      : setup_(std::move(setup)), config_(std::move(config)) {}

  // Starts a fresh plug-in process and opens it; the old one, if any, is closed first.
  Status open(const Context& ctx) {
    conn_.reset();
    // A missing program or a failed install is the reason itself, not a network failure.
    Result<PluginSpec> found = programSpec(ctx, *setup_);
    if (!found) {
      Error err = std::move(found).error();
      std::string reason = err.message();
      return Fail(db::connectionFailure("Database connection", reason, std::move(err)));
    }
    const PluginSpec& spec = *found;
    VANTEL_TRY(std::unique_ptr<PluginConn> started, PluginConn::Start(spec));
    std::shared_ptr<PluginConn> conn = std::move(started);
    if (Status opened = conn->Open(ctx, config_); !opened) {
      Error err = std::move(opened).error();
      // A refused sign-in is the core's credentials failure too, so the screens give its
      // reason; the plug-in's own words stay the message.
      if (err.Is(kPluginAuth)) {
        std::string message = err.message();
        return Fail(Error::Of(db::errAuthFailed, std::move(message), std::move(err)));
      }
      return Fail(std::move(err));
    }
    conn_ = std::move(conn);
    inTransaction_ = false;
    return Ok();
  }

  bool wrapsReads() const override { return true; }

  Result<std::unique_ptr<db::driverRows>> query(std::string_view sql,
                                                const std::vector<db::Arg>& args,
                                                const db::readOptions& options) override {
    // As with SQLite, an interrupt in force stops the reading of the rows, not their start:
    // readers clear it only once the statement is under way.
    const Context ctx = statementContext();
    VANTEL_TRY(std::shared_ptr<PluginConn> conn, usable());
    // A read outside the user's transaction runs in one of its own that is always rolled back
    // (the plug-in has no savepoints to nest one inside the user's).
    const bool wrap = options.readOnly && setup_->transactions && !inTransaction_;
    if (wrap) {
      if (Status begun = conn->Begin(ctx); !begun) {
        return Fail(statementError(std::move(begun).error(), ctx));
      }
    }
    auto rows = StartPluginRows(ctx, conn, interrupted_, sql, ArgCells(args), options);
    if (!rows) {
      if (wrap) rollBackRead(*conn);
      return Fail(statementError(std::move(rows).error(), ctx));
    }
    if (wrap)
      return std::unique_ptr<db::driverRows>(
          std::make_unique<rolledBackRows>(std::move(*rows), std::move(conn)));
    return rows;
  }

  Result<int64_t> exec(std::string_view sql, const std::vector<db::Arg>& args) override {
    if (interrupted_->load(std::memory_order_acquire)) return Fail(db::errInterrupted);
    const Context ctx = statementContext();
    VANTEL_TRY(std::shared_ptr<PluginConn> conn, usable());
    const txWord word = args.empty() ? TransactionWord(sql) : txWord::none;
    Result<int64_t> result = [&]() -> Result<int64_t> {
      switch (word) {
        case txWord::begin:
          VANTEL_TRY_STATUS(conn->Begin(ctx));
          inTransaction_ = true;
          return 0;
        case txWord::commit:
          VANTEL_TRY_STATUS(conn->Commit(ctx));
          inTransaction_ = false;
          return 0;
        case txWord::rollback:
          VANTEL_TRY_STATUS(conn->Rollback(ctx));
          inTransaction_ = false;
          return 0;
        case txWord::none:
          break;
      }
      return conn->Exec(ctx, sql, ArgCells(args));
    }();
    if (!result) return Fail(statementError(std::move(result).error(), ctx));
    return result;
  }

  // Never reopens: a session that finds its connection gone replaces it (and learns so whether
  // a transaction was lost).
  Status ping(const Context& ctx) override {
    if (!conn_) return Fail(Error::Of(kPluginLost, std::string(kSessionConnectionFailed)));
    return conn_->Ping(ctx);
  }

  void interrupt() override {
    std::lock_guard lock(mu_);
    interrupted_->store(true, std::memory_order_release);
    if (cancel_) cancel_();
  }

  void clearInterrupt() override { interrupted_->store(false, std::memory_order_release); }

 private:
  // A context for the next statement, which interrupt() ends.
  Context statementContext() {
    std::lock_guard lock(mu_);
    CancelableContext cc = WithCancel(Context::Background());
    cancel_ = cc.cancel;
    return cc.ctx;
  }

  // The live plug-in; a lost one is replaced by a fresh process unless a transaction of the
  // user went with it.
  Result<std::shared_ptr<PluginConn>> usable() {
    if (conn_ && !conn_->lost()) return conn_;
    if (conn_ && inTransaction_) return Fail(*conn_->lost());
    const Duration limit = config_.TimeoutMS > 0
                               ? Duration(std::chrono::milliseconds(config_.TimeoutMS))
                               : kDefaultOpenTime;
    auto [ctx, stop] = WithTimeout(Context::Background(), limit);
    VANTEL_TRY_STATUS(open(ctx));
    return conn_;
  }

  static Error statementError(Error err, const Context& ctx) {
    if (err.Is(db::errInterrupted)) return err;
    if (ctx.IsDone()) {
      return Error::Of(db::errInterrupted, std::string(db::errInterrupted.name), std::move(err));
    }
    if (err.Is(kPluginRemote) || err.Is(kPluginAuth)) {
      // The plug-in's database refused the statement; the cause keeps what marked it.
      std::string message = err.message();
      return Error::Of(db::errDatabase, std::move(message), std::move(err));
    }
    return err;
  }

  std::shared_ptr<const pluginSetup> setup_;
  ConnectConfig config_;
  std::shared_ptr<PluginConn> conn_;
  bool inTransaction_ = false;

  // interrupt() comes from other threads.
  std::shared_ptr<std::atomic<bool>> interrupted_ = std::make_shared<std::atomic<bool>>(false);
  std::mutex mu_;      // guards cancel_
  CancelFunc cancel_;  // ends the statement under way
};

class pluginDriver final : public db::engineDriver {
 public:
  explicit pluginDriver(std::shared_ptr<const pluginSetup> setup) : setup_(std::move(setup)) {}

  std::string_view dialect() const override { return setup_->dialect; }

  Result<std::unique_ptr<db::driverConn>> connect(const Context& parent,
                                                  const db::connectTarget& target) override {
    VANTEL_TRY(ConnectConfig config, ConfigFor(target));
    auto [ctx, stop] = WithTimeout(parent, std::chrono::milliseconds(config.TimeoutMS));
    auto conn = std::make_unique<pluginConnection>(setup_, std::move(config));
    VANTEL_TRY_STATUS(conn->open(ctx));
    return std::unique_ptr<db::driverConn>(std::move(conn));
  }

 private:
  std::shared_ptr<const pluginSetup> setup_;
};

}  // namespace

std::unique_ptr<db::engineDriver> MakePluginDriver(std::string dialect, PluginSpec spec,
                                                   bool transactions, std::string id) {
  auto setup = std::make_shared<pluginSetup>();
  setup->dialect = std::move(dialect);
  setup->spec = std::move(spec);
  setup->transactions = transactions;
  setup->id = std::move(id);
  return std::make_unique<pluginDriver>(std::move(setup));
}

Result<const db::Engine*> RegisterPluginEngine(const EngineEntry& entry, PluginSpec spec) {
  if (spec.argv.empty()) return Fail(fmt::format("engine {} has no program to start", entry.ID));
  db::PluginEngineInfo info;
  info.ID = entry.ID;
  info.Name = entry.Name;
  info.Dialect = entry.Dialect;
  info.Schemes = entry.Schemes;
  info.DefaultPort = entry.DefaultPort;
  info.Plugin.Executable = spec.argv.front();
  info.Plugin.Version = entry.Version;
  info.Plugin.Transactions = entry.Transactions;
  VANTEL_TRY(const db::Engine* engine, db::AddPluginEngine(info));
  VANTEL_TRY_STATUS(db::RegisterDriver(
      entry.ID, MakePluginDriver(entry.Dialect, std::move(spec), entry.Transactions, entry.ID)));
  return engine;
}

Result<const db::Engine*> RegisterInstalledEngine(const InstalledEngine& engine) {
  return RegisterPluginEngine(engine.Entry, SpecFor(engine));
}

}  // namespace vantel::rpc
