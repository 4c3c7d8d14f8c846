#include "dbclient/drivers/mysql/mysql_driver.h"

#include <errmsg.h>
#include <fmt/format.h>
#include <mysql.h>
#include <mysqld_error.h>
#include <poll.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/cancel_worker.h"
#include "base/text.h"
#include "dbclient/drivers/config.h"
#include "dbclient/drivers/connection_errors.h"
#include "dbclient/drivers/mysql/mysql_metadata.h"
#include "dbclient/drivers/mysql/mysql_tls_probe.h"
#include "dbclient/drivers/postgres/postgres_driver.h"
#include "dbclient/drivers/session_errors.h"
#include "dbclient/drivers/tls/rds_roots.h"
#include "dbclient/sql/sql_lexer.h"

namespace vantel::db {

namespace {

// The end of a reader's wrapper: the session is reset, not only rolled back.
constexpr const char* kResetSession = "reset the session";
constexpr unsigned kErrReadOnlyTransaction = 1792;  // ER_CANT_EXECUTE_IN_READ_ONLY_TRANSACTION
constexpr unsigned kErrInterrupted = 1317;          // ER_QUERY_INTERRUPTED
constexpr unsigned kErrConnectionKilled = 1927;     // ER_CONNECTION_KILLED

// Where and how to connect, kept for the KILL QUERY connection.
struct myParams {
  std::string host, user, password, database;
  unsigned port = 3306;
  std::string tls, ca, cert, key;
  // Through a tunnel: the certificate a probe verified for the URL's host, pinned in place of
  // the library's name check (which would check the relay's address).
  std::string peerFingerprint;
  unsigned timeoutSeconds = 5;
};

bool lostErrno(unsigned e) {
  return e == CR_SERVER_GONE_ERROR || e == CR_SERVER_LOST || e == kErrConnectionKilled ||
         e == CR_CONNECTION_ERROR || e == CR_CONN_HOST_ERROR || e == ER_SERVER_SHUTDOWN ||
         e == 4031 /* ER_CLIENT_INTERACTION_TIMEOUT */;
}

// The byte offset of MySQL's "near '...' at line N" excerpt within `sql`.
int nearOffset(std::string_view msg, std::string_view sql) {
  const size_t near = msg.find("near '");
  if (near == std::string_view::npos) return -1;
  const size_t start = near + 6;
  const size_t end = msg.rfind("' at line");
  if (end == std::string_view::npos || end <= start) return -1;
  const size_t at = sql.find(msg.substr(start, end - start));
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

// Why Connector/C could not connect, as one of the connection kinds.
Error connectError(unsigned code, std::string msg) {
  Error cause = driverError(fmt::format("{} (error {})", msg, code));
  auto has = [&](const char* s) { return msg.find(s) != std::string::npos; };
  if (code == ER_ACCESS_DENIED_ERROR || code == ER_DBACCESS_DENIED_ERROR || code == 1698) {
    return tagged(errAuthFailed, std::move(cause));
  }
  if (code == ER_BAD_DB_ERROR) return tagged(errNoDatabase, std::move(cause));
  if (code == CR_UNKNOWN_HOST) return tagged(errNameLookup, std::move(cause));
  if (code == CR_SSL_CONNECTION_ERROR || has("TLS") || has("SSL")) {
    if (has("certificate") || has("verif") || has("issuer") || has("self-signed") ||
        has("self signed") || has("hostname") || has("name")) {
      return tagged(errTLSUntrusted, std::move(cause));
    }
    return tagged(errTLSHandshake, std::move(cause));
  }
  if (has("(111)") || has("refused")) return tagged(errConnectRefused, std::move(cause));
  if (has("(113)") || has("(101)")) return tagged(errUnreachable, std::move(cause));
  // The library's own wait ending shows as EAGAIN or ETIMEDOUT.
  if (has("(110)") || has("system error: 110") || has("system error: 11 ") ||
      msg.ends_with("system error: 11") || has("timeout") || has("timed out")) {
    return tagged(errConnectTimeout, std::move(cause));
  }
  return tagged(errNetwork, std::move(cause));
}

Status setTLS(MYSQL* m, const myParams& p) {
  const bool on = p.tls == "true" || p.tls == "skip-verify";
  if (!on) return Ok();
  const my_bool enforce = 1;
  const bool pinned = !p.peerFingerprint.empty();
  const my_bool verify = p.tls == "true" && !pinned ? 1 : 0;
  mysql_optionsv(m, MYSQL_OPT_SSL_ENFORCE, &enforce);
  mysql_optionsv(m, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verify);
  if (pinned) mysql_optionsv(m, MARIADB_OPT_TLS_PEER_FP, p.peerFingerprint.c_str());
  std::string ca = p.ca;
  if (ca.empty() && verify) {
    // An RDS server is verified against the RDS authorities too.
    if (isRDSHost(p.host)) ca = rdsRootCAs();
    if (ca.empty()) ca = systemCABundle();
  }
  if (!ca.empty()) mysql_optionsv(m, MYSQL_OPT_SSL_CA, ca.c_str());
  if (!p.cert.empty()) mysql_optionsv(m, MYSQL_OPT_SSL_CERT, p.cert.c_str());
  if (!p.key.empty()) mysql_optionsv(m, MYSQL_OPT_SSL_KEY, p.key.c_str());
  return Ok();
}

MYSQL* prepared(const myParams& p) {
  MYSQL* m = mysql_init(nullptr);
  if (m == nullptr) return nullptr;
  const unsigned timeout = p.timeoutSeconds;
  const my_bool off = 0;
  const unsigned localInfile = 0;
  mysql_optionsv(m, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
  // A server may ask for any local file; never send one.
  mysql_optionsv(m, MYSQL_OPT_LOCAL_INFILE, &localInfile);
  mysql_optionsv(m, MYSQL_OPT_RECONNECT, &off);
  // A URL names a network host: "localhost" too goes over TCP, never a local socket.
  const unsigned tcp = MYSQL_PROTOCOL_TCP;
  mysql_optionsv(m, MYSQL_OPT_PROTOCOL, &tcp);
  mysql_optionsv(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  (void)setTLS(m, p);
  return m;
}

// Connects without blocking past `ctx` or the connect timeout: the non-blocking API, polled.
Result<MYSQL*> openMySQL(const Context& ctx, const myParams& p, const std::string& host,
                         unsigned port) {
  MYSQL* m = prepared(p);
  if (m == nullptr) return Fail("out of memory starting a MySQL connection");
  mysql_optionsv(m, MYSQL_OPT_NONBLOCK, 0);
  const SteadyTime deadline = ctx.clock()->Steady() + std::chrono::seconds(p.timeoutSeconds);
  MYSQL* ret = nullptr;
  // Multi-results only for procedures; never multi-statements. Changed-row counts are matched
  // rows, as on the other engines: an edit writing the value a row already holds counts 1.
  int status = mysql_real_connect_start(&ret, m, host.c_str(), p.user.c_str(), p.password.c_str(),
                                        p.database.empty() ? nullptr : p.database.c_str(), port,
                                        nullptr, CLIENT_MULTI_RESULTS | CLIENT_FOUND_ROWS);
  SteadyTime libDeadline =
      ctx.clock()->Steady() + std::chrono::milliseconds(mysql_get_timeout_value_ms(m));
  while (status != 0) {
    if (ctx.IsDone() || ctx.clock()->Steady() >= deadline) {
      const bool cancelled = ctx.IsDone() && ctx.Err().error().Is(kCanceled);
      Error e =
          cancelled ? ctx.Err().error() : tagged(errConnectTimeout, Error("connect timed out"));
      mysql_close(m);
      return Fail(std::move(e));
    }
    pollfd pf{mysql_get_socket(m), 0, 0};
    if (status & MYSQL_WAIT_READ) pf.events |= POLLIN;
    if (status & MYSQL_WAIT_WRITE) pf.events |= POLLOUT;
    if (status & MYSQL_WAIT_EXCEPT) pf.events |= POLLPRI;
    // The library's own wait (0 = none) ends at libDeadline; ours at `deadline`.
    const bool libTimeout = (status & MYSQL_WAIT_TIMEOUT) && mysql_get_timeout_value_ms(m) > 0;
    const int rc = pf.fd >= 0 ? ::poll(&pf, 1, 50) : (::poll(nullptr, 0, 50), 0);
    int ready = 0;
    if (rc > 0) {
      if (pf.revents & (POLLIN | POLLHUP | POLLERR)) ready |= MYSQL_WAIT_READ;
      if (pf.revents & (POLLOUT | POLLHUP | POLLERR)) ready |= MYSQL_WAIT_WRITE;
      if (pf.revents & POLLPRI) ready |= MYSQL_WAIT_EXCEPT;
    } else if (rc == 0) {
      if (!libTimeout || ctx.clock()->Steady() < libDeadline) continue;
      ready = MYSQL_WAIT_TIMEOUT;
    } else {
      continue;
    }
    status = mysql_real_connect_cont(&ret, m, ready);
    libDeadline = ctx.clock()->Steady() + std::chrono::milliseconds(mysql_get_timeout_value_ms(m));
  }
  if (ret == nullptr) {
    Error e = connectError(mysql_errno(m), mysql_error(m));
    mysql_close(m);
    return Fail(std::move(e));
  }
  return m;
}

// Sends KILL QUERY for connection `id` on a connection of its own, within kKillQueryTimeout.
void killQuery(const myParams& params, const std::string& host, unsigned port, unsigned long id) {
  myParams p = params;
  p.timeoutSeconds = static_cast<unsigned>(
      std::chrono::duration_cast<std::chrono::seconds>(kKillQueryTimeout).count());
  auto [ctx, cancel] = WithTimeout(Context::Background(), kKillQueryTimeout);
  auto m = openMySQL(ctx, p, host, port);
  if (!m) return;
  const unsigned t = p.timeoutSeconds;
  mysql_optionsv(*m, MYSQL_OPT_READ_TIMEOUT, &t);
  mysql_optionsv(*m, MYSQL_OPT_WRITE_TIMEOUT, &t);
  const std::string sql = fmt::format("KILL QUERY {}", id);
  (void)mysql_real_query(*m, sql.data(), sql.size());
  mysql_close(*m);
}

class myConn;

// The rows of one statement: unbuffered from a text-protocol result, buffered when a procedure
// may return several sets, or fetched from a prepared statement.
class myRows final : public driverRows {
 public:
  myRows(myConn* conn, readOptions options, std::string wrapEnd)
      : conn_(conn), options_(options), wrapEnd_(std::move(wrapEnd)) {}
  ~myRows() override;
  const std::vector<Column>& columns() const override { return columns_; }
  Result<bool> next(Row& row, int64_t& clipped) override;
  int64_t resultSets() const override { return sets_; }

  Status startText(MYSQL* m, bool procedure);
  Status startStmt(MYSQL_STMT* stmt);

 private:
  void describe(MYSQL_FIELD* fields, unsigned n);
  Status cell(size_t i, const char* data, unsigned long len, Cell& c, int64_t& rowBytes,
              int64_t& clipped);
  Result<bool> nextStmt(Row& row, int64_t& clipped);

  myConn* conn_;
  readOptions options_;
  std::string wrapEnd_;
  MYSQL* m_ = nullptr;
  MYSQL_RES* res_ = nullptr;
  MYSQL_STMT* stmt_ = nullptr;
  std::vector<MYSQL_FIELD> fields_;
  std::vector<Kind> kinds_;
  std::vector<Column> columns_;
  std::vector<unsigned long> lengths_;
  std::vector<my_bool> nulls_;
  std::vector<MYSQL_BIND> binds_;
  std::string buf_;
  int64_t sets_ = 0;
  bool done_ = false;
};

class myConn final : public driverConn {
 public:
  myConn(MYSQL* m, connRole role, myParams params, std::string host, unsigned port)
      : m_(m),
        role_(role),
        params_(std::move(params)),
        host_(std::move(host)),
        port_(port),
        id_(mysql_thread_id(m)) {}
  ~myConn() override {
    awaitKill();
    mysql_close(m_);
  }

  Result<std::unique_ptr<driverRows>> query(std::string_view sql, const std::vector<Arg>& args,
                                            const readOptions& options) override {
    VANTEL_TRY_STATUS(usable());
    if (options.readOnly) VANTEL_TRY_STATUS(refuseFileWrites(sql));
    // Reads on reader and writer connections run in a READ ONLY transaction (or a savepoint)
    // that is always rolled back: the session's read-only flag alone can be switched off by a
    // function the read calls. Catalog reads open their own.
    std::string wrapEnd;
    if (options.readOnly && role_ != connRole::catalog) {
      VANTEL_TRY(wrapEnd, beginReadOnly());
    }
    auto rows = std::make_unique<myRows>(this, options, wrapEnd);
    Status s = args.empty() ? sendText(sql) : Ok();
    MYSQL_STMT* stmt = nullptr;
    if (s && !args.empty()) {
      auto st = prepareStmt(sql, args);
      if (st)
        stmt = *st;
      else
        s = Fail(std::move(st).error());
    }
    if (s) s = stmt ? rows->startStmt(stmt) : rows->startText(m_, isCall(sql));
    if (!s) {
      rows.reset();  // ends the wrapper
      return Fail(std::move(s).error());
    }
    return std::unique_ptr<driverRows>(std::move(rows));
  }

  Result<int64_t> exec(std::string_view sql, const std::vector<Arg>& args) override {
    VANTEL_TRY_STATUS(usable());
    if (!args.empty()) {
      VANTEL_TRY(MYSQL_STMT * stmt, prepareStmt(sql, args));
      const int64_t n = static_cast<int64_t>(mysql_stmt_affected_rows(stmt));
      mysql_stmt_close(stmt);
      return n;
    }
    VANTEL_TRY_STATUS(sendText(sql));
    int64_t changed = -1;
    for (;;) {
      MYSQL_RES* r = mysql_store_result(m_);
      if (r == nullptr && mysql_field_count(m_) != 0) return Fail(lastError(sql));
      if (r == nullptr) changed = static_cast<int64_t>(mysql_affected_rows(m_));
      mysql_free_result(r);
      const int more = mysql_next_result(m_);
      if (more > 0) return Fail(lastError(sql));
      if (more < 0) break;
    }
    return changed;
  }

  Result<std::unique_ptr<driverStmt>> prepare(std::string_view sql) override;

  Status ping(const Context& ctx) override {
    clearInterrupt();
    AfterCancelHandle stop = AfterCancel(ctx, [this] { interrupt(); });
    auto r = exec("SELECT 1", {});
    stop.Stop();
    if (!r) return Fail(std::move(r).error());
    return Ok();
  }

  void interrupt() override {
    if (interrupted_.exchange(true, std::memory_order_acq_rel)) return;
    // Connecting takes time: the cancel worker sends the KILL QUERY, and the caller does not
    // wait. One still on its way would stop whatever runs next, so each new statement waits for
    // it first (awaitKill).
    CancelTicket t =
        RunCancel([p = params_, h = host_, port = port_, id = id_] { killQuery(p, h, port, id); });
    std::lock_guard lock(killMu_);
    kill_ = std::move(t);
  }
  void clearInterrupt() override {
    awaitKill();
    interrupted_.store(false, std::memory_order_release);
  }
  // Waits until a KILL QUERY being sent has been sent (it gives up by itself after
  // kKillQueryTimeout); one that is still not through leaves the connection to be reopened.
  void awaitKill() {
    CancelTicket t;
    {
      std::lock_guard lock(killMu_);
      t = kill_;
    }
    if (!t.wait(kKillQueryTimeout + std::chrono::seconds(1))) broken_ = true;
  }

  bool wrapsReads() const override { return true; }

  std::optional<bool> backslashEscapes() const override {
    unsigned status = 0;
    mariadb_get_infov(m_, MARIADB_CONNECTION_SERVER_STATUS, &status);
    // Every answer of the server carries its current mode in the status flags.
    return (status & SERVER_STATUS_NO_BACKSLASH_ESCAPES) == 0;
  }

  Error lastError(std::string_view sql) { return errorOf(mysql_errno(m_), mysql_error(m_), sql); }

  Error errorOf(unsigned code, std::string msg, std::string_view sql) {
    if (lostErrno(code)) {
      broken_ = true;
      return tagged(errConnectionLost, driverError(fmt::format("{} (error {})", msg, code)));
    }
    if (code == kErrInterrupted && interrupted_.load(std::memory_order_acquire)) {
      return Error::Of(errInterrupted);
    }
    const int at = nearOffset(msg, sql);
    Error e = driverError(fmt::format("{} (error {})", msg, code),
                          engineCode{codeFamily::mysql, std::to_string(code)}, at);
    if (code == kErrReadOnlyTransaction) {
      return Error::Of(errReadOnlyRefusal, errReadOnlyRefusal.name, std::move(e));
    }
    return e;
  }

  // Runs what ends a read-only wrapper; a failure leaves the writer unusable.
  void endWrapper(const std::string& statements) {
    if (statements == kResetSession) {
      resetSession();
      return;
    }
    size_t start = 0;
    while (start < statements.size()) {
      const size_t semi = statements.find(';', start);
      const std::string one = statements.substr(start, semi - start);
      if (mysql_real_query(m_, one.data(), one.size()) != 0) broken_ = true;
      if (MYSQL_RES* r = mysql_store_result(m_)) mysql_free_result(r);
      if (semi == std::string::npos) break;
      start = semi + 1;
    }
  }

  bool interrupted() const { return interrupted_.load(std::memory_order_acquire); }

 private:
  Status usable() {
    if (broken_) return Fail(tagged(errConnectionLost, Error("MySQL connection is unusable")));
    if (interrupted()) return Fail(errInterrupted);
    return Ok();
  }

  static bool isCall(std::string_view sql) {
    sqlLexer lexer(sql, sqlDialect::mysql);
    sqlToken t;
    return lexer.next(t) && t.text == "CALL";
  }

  // READ ONLY does not stop SELECT … INTO OUTFILE or DUMPFILE from writing a server file. The
  // text is read with the server's current backslash rule.
  Status refuseFileWrites(std::string_view sql) const {
    sqlLexer lexer(sql, sqlDialect::mysql, backslashEscapes().value_or(true));
    sqlToken t;
    while (lexer.next(t)) {
      if (t.text == "OUTFILE" || t.text == "DUMPFILE") return Fail(errReadOnlyRefusal);
    }
    if (lexer.err()) return Fail(*lexer.err());
    return Ok();
  }

  Result<std::string> beginReadOnly() {
    unsigned status = 0;
    mariadb_get_infov(m_, MARIADB_CONNECTION_SERVER_STATUS, &status);
    const bool inTx = (status & SERVER_STATUS_IN_TRANS) != 0;
    // A transaction's access mode cannot change while it runs; a savepoint undoes the read's
    // changes instead.
    const char* sql = inTx ? "SAVEPOINT vantel_read" : "START TRANSACTION READ ONLY";
    if (mysql_query(m_, sql) != 0) return Fail(lastError(sql));
    if (inTx) return std::string("ROLLBACK TO SAVEPOINT vantel_read;RELEASE SAVEPOINT vantel_read");
    return std::string(role_ == connRole::read ? kResetSession : "ROLLBACK");
  }

  // A rollback keeps what a function the read called did to the session: user locks stay held
  // and session and user variables keep their values. A reader's session holds nothing of the
  // user's, so the server resets it (which also rolls the read back), and the reader's own
  // setting is made again.
  void resetSession() {
    if (mysql_reset_connection(m_) != 0) {
      broken_ = true;
      return;
    }
    constexpr std::string_view readOnly = "SET SESSION TRANSACTION READ ONLY";
    if (mysql_real_query(m_, readOnly.data(), readOnly.size()) != 0) broken_ = true;
  }

  Status sendText(std::string_view sql) {
    if (mysql_real_query(m_, sql.data(), sql.size()) != 0) return Fail(lastError(sql));
    return Ok();
  }

  Result<MYSQL_STMT*> prepareStmt(std::string_view sql, const std::vector<Arg>& args) {
    VANTEL_TRY(MYSQL_STMT * stmt, prepareOnly(sql));
    if (Status ran = runStmt(stmt, sql, args); !ran) {
      mysql_stmt_close(stmt);
      return Fail(std::move(ran).error());
    }
    return stmt;
  }

  Result<MYSQL_STMT*> prepareOnly(std::string_view sql) {
    MYSQL_STMT* stmt = mysql_stmt_init(m_);
    if (stmt == nullptr) return Fail(lastError(sql));
    if (mysql_stmt_prepare(stmt, sql.data(), sql.size()) != 0) {
      Error e = stmtError(stmt, sql);
      mysql_stmt_close(stmt);
      return Fail(std::move(e));
    }
    return stmt;
  }

  // Binds the arguments as strings (NULL for none) and executes the prepared statement.
  Status runStmt(MYSQL_STMT* stmt, std::string_view sql, const std::vector<Arg>& args) {
    if (mysql_stmt_param_count(stmt) != args.size()) {
      const unsigned long want = mysql_stmt_param_count(stmt);
      return Fail(
          fmt::format("the statement takes {} arguments; {} were given", want, args.size()));
    }
    std::vector<MYSQL_BIND> binds(args.size());
    std::vector<unsigned long> lens(args.size());
    std::vector<my_bool> nulls(args.size());
    for (size_t i = 0; i < args.size(); ++i) {
      binds[i].buffer_type = MYSQL_TYPE_STRING;
      nulls[i] = args[i] ? 0 : 1;
      binds[i].is_null = &nulls[i];
      if (args[i]) {
        binds[i].buffer = const_cast<char*>(args[i]->data());
        lens[i] = args[i]->size();
        binds[i].buffer_length = lens[i];
        binds[i].length = &lens[i];
      }
    }
    if (!binds.empty() && mysql_stmt_bind_param(stmt, binds.data()) != 0) {
      return Fail(stmtError(stmt, sql));
    }
    if (mysql_stmt_execute(stmt) != 0) return Fail(stmtError(stmt, sql));
    return Ok();
  }

  Error stmtError(MYSQL_STMT* stmt, std::string_view sql) {
    return errorOf(mysql_stmt_errno(stmt), mysql_stmt_error(stmt), sql);
  }

  MYSQL* m_;
  const connRole role_;
  const myParams params_;
  const std::string host_;
  const unsigned port_;
  const unsigned long id_;
  std::atomic<bool> interrupted_{false};
  std::mutex killMu_;
  CancelTicket kill_;  // the latest KILL QUERY
  bool broken_ = false;

  friend class myRows;
  friend class myStmt;
};

class myStmt final : public driverStmt {
 public:
  myStmt(myConn* conn, MYSQL_STMT* stmt, std::string_view sql)
      : conn_(conn), stmt_(stmt), sql_(sql) {}
  ~myStmt() override { mysql_stmt_close(stmt_); }
  Result<int64_t> exec(const std::vector<Arg>& args) override {
    VANTEL_TRY_STATUS(conn_->usable());
    VANTEL_TRY_STATUS(conn_->runStmt(stmt_, sql_, args));
    return static_cast<int64_t>(mysql_stmt_affected_rows(stmt_));
  }

 private:
  myConn* conn_;
  MYSQL_STMT* stmt_;
  const std::string sql_;
};

Result<std::unique_ptr<driverStmt>> myConn::prepare(std::string_view sql) {
  VANTEL_TRY_STATUS(usable());
  VANTEL_TRY(MYSQL_STMT * stmt, prepareOnly(sql));
  return std::unique_ptr<driverStmt>(std::make_unique<myStmt>(this, stmt, sql));
}

void myRows::describe(MYSQL_FIELD* fields, unsigned n) {
  fields_.assign(fields, fields + n);
  kinds_.resize(n);
  columns_.resize(n);
  for (unsigned i = 0; i < n; ++i) {
    kinds_[i] = mysqlKind(fields_[i]);
    columns_[i].Name = fields_[i].name ? fields_[i].name : "";
    describeField(fields_[i], columns_[i]);
  }
}

Status myRows::startText(MYSQL* m, bool procedure) {
  m_ = m;
  if (!procedure) {
    if (mysql_field_count(m) == 0) {
      done_ = true;
      return Ok();
    }
    res_ = mysql_use_result(m);
    if (res_ == nullptr) return Fail(conn_->lastError(""));
    sets_ = 1;
    describe(mysql_fetch_fields(res_), mysql_num_fields(res_));
    return Ok();
  }
  // A procedure returns any number of sets: the last one with columns is shown.
  for (;;) {
    MYSQL_RES* r = mysql_store_result(m);
    if (r == nullptr && mysql_field_count(m) != 0) return Fail(conn_->lastError(""));
    if (r != nullptr) {
      ++sets_;
      mysql_free_result(res_);
      res_ = r;
    }
    const int more = mysql_next_result(m);
    if (more > 0) return Fail(conn_->lastError(""));
    if (more < 0) break;
  }
  if (res_ == nullptr) {
    done_ = true;
    return Ok();
  }
  describe(mysql_fetch_fields(res_), mysql_num_fields(res_));
  return Ok();
}

Status myRows::startStmt(MYSQL_STMT* stmt) {
  stmt_ = stmt;
  MYSQL_RES* meta = mysql_stmt_result_metadata(stmt);
  if (meta == nullptr) {
    done_ = true;
    return Ok();
  }
  sets_ = 1;
  describe(mysql_fetch_fields(meta), mysql_num_fields(meta));
  mysql_free_result(meta);
  const size_t n = fields_.size();
  binds_.assign(n, MYSQL_BIND{});
  lengths_.assign(n, 0);
  nulls_.assign(n, 0);
  for (size_t i = 0; i < n; ++i) {
    binds_[i].buffer_type = MYSQL_TYPE_STRING;
    binds_[i].length = &lengths_[i];
    binds_[i].is_null = &nulls_[i];
  }
  if (mysql_stmt_bind_result(stmt, binds_.data()) != 0) {
    return Fail(conn_->errorOf(mysql_stmt_errno(stmt), mysql_stmt_error(stmt), ""));
  }
  return Ok();
}

myRows::~myRows() {
  // A stopped read was killed: the rest of its rows end soon once the KILL arrived.
  conn_->awaitKill();
  if (res_ != nullptr) {
    // An unbuffered result must be read to its end; a stopped read was killed already.
    mysql_free_result(res_);
    if (m_ != nullptr) {
      while (mysql_next_result(m_) == 0) {
        if (MYSQL_RES* r = mysql_store_result(m_)) mysql_free_result(r);
      }
    }
  }
  if (stmt_ != nullptr) mysql_stmt_close(stmt_);
  if (!wrapEnd_.empty()) {
    const bool was = conn_->interrupted_.exchange(false);
    {
      auto [ctx, cancel] = WithTimeout(Context::Background(), kUndoTimeout);
      AfterCancelHandle watch = AfterCancel(ctx, [c = conn_] { c->interrupt(); });
      conn_->endWrapper(wrapEnd_);
      watch.Stop();
      cancel();
    }
    // An undo that had to be killed leaves the writer's state unknown.
    if (conn_->interrupted()) conn_->broken_ = true;
    conn_->awaitKill();
    conn_->interrupted_.store(was);
  }
}

Status myRows::cell(size_t i, const char* data, unsigned long len, Cell& c, int64_t& rowBytes,
                    int64_t& clipped) {
  c.Truncated = false;
  if (data == nullptr) {
    c.Kind = Kind::Null;
    c.Data.clear();
    c.Bytes = 0;
    return Ok();
  }
  c.Kind = kinds_[i];
  mysqlCellText(c.Kind, fields_[i], std::string_view(data, len), c.Data);
  const size_t n = c.Data.size();
  c.Bytes = static_cast<int32_t>(std::min<size_t>(n, INT32_MAX));
  rowBytes += static_cast<int64_t>(n);
  if (options_.full) {
    if (n > static_cast<size_t>(kFullReadCellBytes) || rowBytes > kFullReadRowBytes) {
      return Fail(errFullReadLimit);
    }
  } else if (n > static_cast<size_t>(kPreviewBytes)) {
    c.Data = c.Kind == Kind::Binary ? c.Data.substr(0, kPreviewBytes)
                                    : std::string(CutUTF8(c.Data, kPreviewBytes));
    c.Truncated = true;
    ++clipped;
  }
  return Ok();
}

Result<bool> myRows::next(Row& row, int64_t& clipped) {
  if (done_) return false;
  if (stmt_ != nullptr) return nextStmt(row, clipped);
  MYSQL_ROW r = mysql_fetch_row(res_);
  if (r == nullptr) {
    done_ = true;
    if (mysql_errno(m_) != 0) return Fail(conn_->lastError(""));
    return false;
  }
  const unsigned long* lens = mysql_fetch_lengths(res_);
  row.resize(fields_.size());
  int64_t rowBytes = 0;
  for (size_t i = 0; i < fields_.size(); ++i) {
    VANTEL_TRY_STATUS(cell(i, r[i], lens[i], row[i], rowBytes, clipped));
  }
  return true;
}

Result<bool> myRows::nextStmt(Row& row, int64_t& clipped) {
  const int rc = mysql_stmt_fetch(stmt_);
  if (rc == MYSQL_NO_DATA) {
    done_ = true;
    return false;
  }
  if (rc == 1) {
    done_ = true;
    return Fail(conn_->errorOf(mysql_stmt_errno(stmt_), mysql_stmt_error(stmt_), ""));
  }
  row.resize(fields_.size());
  int64_t rowBytes = 0;
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (nulls_[i]) {
      VANTEL_TRY_STATUS(cell(i, nullptr, 0, row[i], rowBytes, clipped));
      continue;
    }
    // Numbers and times are converted to text on fetch, longer than their wire size.
    buf_.resize(std::max<unsigned long>(lengths_[i], 64));
    MYSQL_BIND b{};
    b.buffer_type = MYSQL_TYPE_STRING;
    b.buffer = buf_.data();
    b.buffer_length = buf_.size();
    unsigned long got = 0;
    b.length = &got;
    if (mysql_stmt_fetch_column(stmt_, &b, static_cast<unsigned>(i), 0) != 0) {
      return Fail(conn_->errorOf(mysql_stmt_errno(stmt_), mysql_stmt_error(stmt_), ""));
    }
    VANTEL_TRY_STATUS(
        cell(i, buf_.data(), std::min<unsigned long>(got, buf_.size()), row[i], rowBytes, clipped));
  }
  return true;
}

class myEngine final : public engineDriver {
 public:
  std::string_view dialect() const override { return "mysql"; }

  Result<std::unique_ptr<driverConn>> connect(const Context& ctx,
                                              const connectTarget& target) override {
    VANTEL_TRY(connectionURL url, parseConnectionURL(target.url));
    myParams p;
    p.host = url.Host;
    p.user = target.user.empty() ? url.User : target.user;
    p.password = target.password ? *target.password : url.Password;
    p.database = url.Database;
    if (!url.Port.empty()) {
      VANTEL_TRY(p.port, parsePort(url.Port));
    }
    p.tls = url.Option("tls").value_or("false");
    p.ca = url.Option("ca").value_or("");
    p.cert = url.Option("cert").value_or("");
    p.key = url.Option("key").value_or("");
    const auto secs =
        std::chrono::duration_cast<std::chrono::seconds>(target.connectTimeout).count();
    p.timeoutSeconds = secs <= 0 ? 5u : static_cast<unsigned>(std::clamp<int64_t>(secs, 1, 60));
    std::string host = p.host;
    unsigned port = p.port;
    if (target.relayPort > 0) {
      // Connector/C would check the certificate's name against the relay's address; the probe
      // checks it against the URL's host instead, before any credential is sent.
      if (p.tls == "true") {
        VANTEL_TRY(p.peerFingerprint,
                   probeMySQLCertificate(ctx, target.relayPort, p.host, p.ca,
                                         isRDSHost(p.host) ? rdsRootCAs() : systemCABundle()));
      }
      host = "127.0.0.1";
      port = static_cast<unsigned>(target.relayPort);
    }
    VANTEL_TRY(MYSQL * m, openMySQL(ctx, p, host, port));
    auto conn = std::make_unique<myConn>(m, target.role, p, host, port);
    if (target.role != connRole::writer) {
      if (auto s = conn->exec("SET SESSION TRANSACTION READ ONLY", {}); !s) {
        return Fail(std::move(s).error());
      }
    }
    return std::unique_ptr<driverConn>(std::move(conn));
  }
};

}  // namespace

engineDriver& mysqlDriver(std::string_view engineID) {
  static myEngine mysql, mariadb;
  return engineID == "mariadb" ? mariadb : mysql;
}

}  // namespace vantel::db
