#include "dbclient/drivers/sqlserver/sqlserver_driver.h"

#include <fmt/format.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "base/text.h"
#include "base/thread.h"
#include "dbclient/drivers/config.h"
#include "dbclient/drivers/connection_errors.h"
#include "dbclient/drivers/session_errors.h"
#include "dbclient/drivers/sqlserver/sqlserver_cells.h"
#include "dbclient/drivers/sqlserver/sqlserver_login.h"

namespace vantel::db {

namespace {

constexpr int kLoginFailed = 18456;
constexpr int kNoDatabase = 4060;
constexpr int kNoShowplan = 262;

// The messages db-lib reported for the statement (or login) that runs on this thread.
struct tdsMessages {
  struct server {
    int number = 0;
    int severity = 0;
    std::string text;
  };
  std::vector<server> errors;  // severity above 10
  int libError = 0;            // db-lib's own error number (SYBE...), 0 for none
  int osError = 0;
  std::string libText;

  void clear() { *this = tdsMessages{}; }
  bool has(int number) const {
    for (const server& e : errors) {
      if (e.number == number) return true;
    }
    return false;
  }
};

thread_local tdsMessages* tl_messages = nullptr;

// Points db-lib's handlers at `m` for one call on this thread.
class collecting {
 public:
  explicit collecting(tdsMessages& m) : prev_(tl_messages) {
    m.clear();
    tl_messages = &m;
  }
  ~collecting() { tl_messages = prev_; }
  collecting(const collecting&) = delete;
  collecting& operator=(const collecting&) = delete;

 private:
  tdsMessages* prev_;
};

int onError(DBPROCESS*, int, int dberr, int oserr, char* dberrstr, char*) {
  // SYBESMSG only says that server messages follow; they carry the detail.
  if (tl_messages != nullptr && dberr != SYBESMSG && tl_messages->libError == 0) {
    tl_messages->libError = dberr;
    tl_messages->osError = oserr > 0 ? oserr : 0;
    tl_messages->libText = dberrstr ? dberrstr : "";
  }
  return INT_CANCEL;
}

int onMessage(DBPROCESS*, DBINT msgno, int, int severity, char* msgtext, char*, char*, int) {
  if (tl_messages != nullptr && severity > 10) {
    tl_messages->errors.push_back({static_cast<int>(msgno), severity, msgtext ? msgtext : ""});
  }
  return 0;
}

void initLibrary() {
  static std::once_flag once;
  std::call_once(once, [] {
    dbinit();
    dberrhandle(onError);
    dbmsghandle(onMessage);
  });
}

// The error of a failed statement from what db-lib reported.
Error statementError(const tdsMessages& m, bool dead) {
  std::string text;
  int number = 0;
  if (!m.errors.empty()) {
    number = m.errors.front().number;
    text = fmt::format("{} (error {})", m.errors.front().text, number);
  } else if (!m.libText.empty()) {
    text = m.libText;
  } else {
    text = "the SQL Server statement failed";
  }
  Error e = number != 0 ? driverError(std::move(text),
                                      engineCode{codeFamily::sqlserver, std::to_string(number)})
                        : driverError(std::move(text));
  if (dead) return tagged(errConnectionLost, std::move(e));
  if (number == kLoginFailed) return tagged(errAuthFailed, std::move(e));
  return e;
}

std::string upperWords(std::string_view sql) {
  std::string out;
  bool blank = true;
  for (char c : sql) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!blank) out += ' ';
      blank = true;
      continue;
    }
    blank = false;
    out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == ';')) out.pop_back();
  return out;
}

class msConn;

// Plan documents handed out whole, one row each (a plan is read as one value, never clipped).
class planXMLRows final : public driverRows {
 public:
  explicit planXMLRows(std::vector<std::string> plans) : plans_(std::move(plans)) {
    Column c;
    c.Name = kShowplanColumn;
    c.DatabaseType = "nvarchar(max)";
    columns_.push_back(std::move(c));
  }
  const std::vector<Column>& columns() const override { return columns_; }
  Result<bool> next(Row& row, int64_t&) override {
    if (at_ >= plans_.size()) return false;
    row.resize(1);
    row[0].Kind = Kind::Text;
    row[0].Data = std::move(plans_[at_++]);
    row[0].Bytes = static_cast<int32_t>(row[0].Data.size());
    row[0].Truncated = false;
    return true;
  }

 private:
  std::vector<Column> columns_;
  std::vector<std::string> plans_;
  size_t at_ = 0;
};

class msRows final : public driverRows {
 public:
  msRows(msConn* conn, std::vector<Column> columns, std::vector<int> types, readOptions options,
         std::string wrapEnd)
      : conn_(conn),
        columns_(std::move(columns)),
        types_(std::move(types)),
        options_(options),
        wrapEnd_(std::move(wrapEnd)) {}
  ~msRows() override;
  const std::vector<Column>& columns() const override { return columns_; }
  Result<bool> next(Row& row, int64_t& clipped) override;

 private:
  Status readCell(int c, Cell& cell, int64_t& rowBytes, int64_t& clipped);

  msConn* conn_;
  std::vector<Column> columns_;
  std::vector<int> types_;
  readOptions options_;
  std::string wrapEnd_;
  bool done_ = false;
};

class msConn final : public driverConn {
 public:
  msConn(DBPROCESS* db, connRole role) : db_(db), role_(role) {
    wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  }
  ~msConn() override {
    dbclose(db_);
    if (wake_ >= 0) ::close(wake_);
  }

  bool wrapsReads() const override { return true; }

  Result<std::unique_ptr<driverRows>> query(std::string_view sql, const std::vector<Arg>& args,
                                            const readOptions& options) override {
    VANTEL_TRY_STATUS(usable());
    if (options.plan) return planRows(sql, args);
    std::string wrapEnd;
    if (options.readOnly) {
      if (!showplanDenied_) VANTEL_TRY_STATUS(checkPlan(sql, args));
      VANTEL_TRY_STATUS(run(inTx_ ? "SAVE TRANSACTION vantel_read" : "BEGIN TRANSACTION"));
      wrapEnd = inTx_ ? "ROLLBACK TRANSACTION vantel_read" : "ROLLBACK TRANSACTION";
    }
    auto started = start(sql, args);
    if (!started) {
      if (!wrapEnd.empty()) (void)endWrapper(wrapEnd);
      return Fail(std::move(started).error());
    }
    std::vector<Column> columns;
    std::vector<int> types;
    for (int c = 1; c <= dbnumcols(db_); ++c) {
      columns.push_back(sqlserverColumn(db_, c));
      types.push_back(dbcoltype(db_, c));
    }
    return std::make_unique<msRows>(this, std::move(columns), std::move(types), options,
                                    std::move(wrapEnd));
  }

  Result<int64_t> exec(std::string_view sql, const std::vector<Arg>& args) override {
    VANTEL_TRY_STATUS(usable());
    // The session's transaction words in T-SQL; a savepoint has no release there.
    const std::string words = upperWords(sql);
    std::string_view text = sql;
    if (words == "BEGIN") text = "BEGIN TRANSACTION";
    if (words == "COMMIT") text = "COMMIT TRANSACTION";
    if (words == "ROLLBACK") text = "ROLLBACK TRANSACTION";
    if (words.starts_with("RELEASE SAVEPOINT ")) return int64_t{0};
    std::string save;
    if (words.starts_with("SAVEPOINT ")) {
      save = "SAVE TRANSACTION " + std::string(sql.substr(sql.find_last_of(' ') + 1));
      text = save;
    }
    VANTEL_TRY(int64_t changed, runCounted(text, args));
    noteTransaction(upperWords(text));
    return changed;
  }

  Status ping(const Context& ctx) override {
    clearInterrupt();
    AfterCancelHandle stop = AfterCancel(ctx, [this] { interrupt(); });
    auto r = runCounted("SELECT 1", {});
    stop.Stop();
    if (!r) return Fail(std::move(r).error());
    return Ok();
  }

  void interrupt() override {
    interrupted_.store(true, std::memory_order_release);
    const uint64_t one = 1;
    if (wake_ >= 0) (void)!::write(wake_, &one, sizeof one);
  }
  void clearInterrupt() override {
    interrupted_.store(false, std::memory_order_release);
    uint64_t n = 0;
    if (wake_ >= 0) (void)!::read(wake_, &n, sizeof n);
  }

  bool showplanDenied() const { return showplanDenied_; }

  // Rows of the current result; the error of a failed row.
  STATUS nextRow() { return dbnextrow(db_); }
  DBPROCESS* handle() const { return db_; }
  bool interrupted() const { return interrupted_.load(std::memory_order_acquire); }

  // Ends the statement whose rows are still coming (an ATTENTION when rows are left), then the
  // read wrapper.
  // Ends the statement and its read wrapper; a wrapper that was not rolled back fails the read.
  Status finish(bool early, const std::string& wrapEnd) {
    collecting c(messages_);
    if (early) {
      dbcancel(db_);
    } else {
      drainResults();
    }
    if (!wrapEnd.empty()) return endWrapper(wrapEnd);
    return Ok();
  }

  Error failure() {
    const bool dead = dbdead(db_) != 0;
    if (dead) broken_ = true;
    if (!dead && interrupted()) return Error::Of(errInterrupted);
    return statementError(messages_, dead);
  }

  tdsMessages& messages() { return messages_; }

 private:
  Status usable() {
    if (broken_ || dbdead(db_)) {
      broken_ = true;
      return Fail(tagged(errConnectionLost, driverError("the SQL Server connection is closed")));
    }
    if (interrupted()) return Fail(errInterrupted);
    return Ok();
  }

  void noteTransaction(const std::string& words) {
    if (words.starts_with("BEGIN TRAN")) inTx_ = true;
    if (words.starts_with("COMMIT") || words == "ROLLBACK TRANSACTION" || words == "ROLLBACK") {
      inTx_ = false;
    }
  }

  // Sends a batch, or with arguments an sp_executesql call whose parameters are @p1, @p2, ...
  Status send(std::string_view sql, const std::vector<Arg>& args) {
    if (sql.find('\0') != std::string_view::npos) return Fail("SQL contains NUL");
    const std::string text(sql);
    if (args.empty()) {
      if (dbcmd(db_, text.c_str()) != SUCCEED || dbsqlsend(db_) != SUCCEED) return Fail(failure());
      return Ok();
    }
    std::string decl;
    for (size_t i = 0; i < args.size(); ++i) {
      const bool wide = args[i] && args[i]->size() > 4000;
      decl += fmt::format("{}@p{} nvarchar({})", i == 0 ? "" : ", ", i + 1, wide ? "max" : "4000");
    }
    std::vector<std::string> names;
    for (size_t i = 0; i < args.size(); ++i) names.push_back(fmt::format("@p{}", i + 1));
    auto param = [&](const char* name, const std::string* value) {
      BYTE* data = value ? reinterpret_cast<BYTE*>(const_cast<char*>(value->data())) : nullptr;
      const DBINT len = value ? static_cast<DBINT>(value->size()) : 0;
      return dbrpcparam(db_, const_cast<char*>(name), 0, SYBVARCHAR, -1, len, data) == SUCCEED;
    };
    bool ok = dbrpcinit(db_, const_cast<char*>("sp_executesql"), 0) == SUCCEED;
    ok = ok && param("@stmt", &text) && param("@params", &decl);
    for (size_t i = 0; ok && i < args.size(); ++i) {
      ok = param(names[i].c_str(), args[i] ? &*args[i] : nullptr);
    }
    if (!ok || dbrpcsend(db_) != SUCCEED) return Fail(failure());
    return Ok();
  }

  // Waits for the first answer to a sent command; an interrupt meanwhile sends the ATTENTION
  // from this thread and fails with errInterrupted.
  Status awaitAnswer() {
    pollfd fds[2] = {{dbiordesc(db_), POLLIN, 0}, {wake_, POLLIN, 0}};
    for (;;) {
      if (interrupted()) {
        dbcancel(db_);
        if (dbdead(db_)) broken_ = true;
        return Fail(errInterrupted);
      }
      const int n = ::poll(fds, 2, -1);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 || (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) return Ok();
    }
  }

  // Sends the statement and moves to its first result that has columns.
  Status start(std::string_view sql, const std::vector<Arg>& args) {
    collecting c(messages_);
    VANTEL_TRY_STATUS(send(sql, args));
    VANTEL_TRY_STATUS(awaitAnswer());
    if (dbsqlok(db_) != SUCCEED) {
      Error e = failure();
      drainResults();
      return Fail(std::move(e));
    }
    for (;;) {
      const RETCODE rc = dbresults(db_);
      if (rc == NO_MORE_RESULTS) return Ok();  // no rows at all: an empty column list
      if (rc != SUCCEED) {
        Error e = failure();
        drainResults();
        return Fail(std::move(e));
      }
      if (dbnumcols(db_) > 0) return Ok();
    }
  }

  // Runs a statement to its end; the rows it changed (-1 when none were counted).
  Result<int64_t> runCounted(std::string_view sql, const std::vector<Arg>& args) {
    collecting c(messages_);
    VANTEL_TRY_STATUS(send(sql, args));
    VANTEL_TRY_STATUS(awaitAnswer());
    std::optional<Error> err;
    if (dbsqlok(db_) != SUCCEED) err = failure();
    int64_t changed = -1;
    RETCODE rc;
    while (!err && (rc = dbresults(db_)) != NO_MORE_RESULTS) {
      if (rc != SUCCEED) {
        err = failure();
        break;
      }
      while (dbnextrow(db_) != NO_MORE_ROWS) {
        if (dbdead(db_)) break;
      }
      if (dbcount(db_) >= 0) changed = (changed < 0 ? 0 : changed) + dbcount(db_);
    }
    if (err) {
      drainResults();
      return Fail(std::move(*err));
    }
    return changed;
  }

  Status run(std::string_view sql) {
    VANTEL_TRY(int64_t n, runCounted(sql, {}));
    (void)n;
    return Ok();
  }

  void drainResults() {
    if (dbdead(db_)) {
      broken_ = true;
      return;
    }
    RETCODE rc;
    while ((rc = dbresults(db_)) != NO_MORE_RESULTS && rc != FAIL) {
      while (dbnextrow(db_) != NO_MORE_ROWS) {
        if (dbdead(db_)) return;
      }
    }
  }

  // Runs the end of a read wrapper, even after an interrupt; a wrapper that cannot be undone
  // leaves the connection unusable.
  Status endWrapper(const std::string& sql) {
    const bool was = interrupted_.exchange(false);
    Status undone = run(sql);
    if (was) interrupted_.store(true);
    if (undone) return Ok();
    // The read's changes may still stand: the read failed, and the connection is not used again.
    broken_ = true;
    return Fail(tagged(errConnectionLost, std::move(undone).error()));
  }

  // The plan of the statement under SHOWPLAN_XML must be one SELECT; error 262 means the
  // account may not ask for plans, which turns the check off for this connection.
  Status checkPlan(std::string_view sql, const std::vector<Arg>& args) {
    VANTEL_TRY_STATUS(run("SET SHOWPLAN_XML ON"));
    std::vector<std::string> plans;
    Status planned = readPlans(sql, args, plans);
    const bool denied = !planned && messages_.has(kNoShowplan);
    if (Status off = run("SET SHOWPLAN_XML OFF"); !off) {
      broken_ = true;
      return off;
    }
    if (denied) {
      showplanDenied_ = true;
      return Ok();
    }
    VANTEL_TRY_STATUS(planned);
    if (!planIsOneSelect(plans)) return Fail(errReadOnlyRefusal);
    return Ok();
  }

  // The estimated plan of the statement as rows of one column of plan XML. Nothing runs under
  // SHOWPLAN_XML, so no read wrapper is needed.
  Result<std::unique_ptr<driverRows>> planRows(std::string_view sql, const std::vector<Arg>& args) {
    VANTEL_TRY_STATUS(run("SET SHOWPLAN_XML ON"));
    std::vector<std::string> plans;
    Status planned = readPlans(sql, args, plans);
    if (Status off = run("SET SHOWPLAN_XML OFF"); !off) {
      broken_ = true;
      return Fail(std::move(off).error());
    }
    if (!planned) {
      if (messages_.has(kNoShowplan)) showplanDenied_ = true;
      return Fail(std::move(planned).error());
    }
    return std::make_unique<planXMLRows>(std::move(plans));
  }

  Status readPlans(std::string_view sql, const std::vector<Arg>& args,
                   std::vector<std::string>& plans) {
    VANTEL_TRY_STATUS(start(sql, args));
    collecting c(messages_);
    for (;;) {
      for (STATUS s; (s = dbnextrow(db_)) != NO_MORE_ROWS;) {
        if (s == FAIL) return Fail(failure());
        std::string xml;
        if (dbnumcols(db_) >= 1 && dbdata(db_, 1) != nullptr &&
            sqlserverValueText(db_, 1, dbcoltype(db_, 1), dbdata(db_, 1), dbdatlen(db_, 1), xml)) {
          plans.push_back(std::move(xml));
        }
      }
      const RETCODE rc = dbresults(db_);
      if (rc == NO_MORE_RESULTS) return Ok();
      if (rc != SUCCEED) return Fail(failure());
    }
  }

  DBPROCESS* db_;
  const connRole role_;
  int wake_ = -1;
  tdsMessages messages_;
  std::atomic<bool> interrupted_{false};
  bool broken_ = false;
  bool inTx_ = false;
  bool showplanDenied_ = false;
};

msRows::~msRows() {
  if (!done_) (void)conn_->finish(true, wrapEnd_);
}

Result<bool> msRows::next(Row& row, int64_t& clipped) {
  if (done_) return false;
  if (conn_->interrupted()) {
    done_ = true;
    (void)conn_->finish(true, wrapEnd_);
    return Fail(errInterrupted);
  }
  if (columns_.empty()) {
    done_ = true;
    VANTEL_TRY_STATUS(conn_->finish(false, wrapEnd_));
    return false;
  }
  STATUS s;
  {
    collecting c(conn_->messages());
    s = conn_->nextRow();
  }
  if (s == NO_MORE_ROWS) {
    done_ = true;
    VANTEL_TRY_STATUS(conn_->finish(false, wrapEnd_));
    return false;
  }
  if (s != REG_ROW) {
    done_ = true;
    Error e = conn_->failure();
    (void)conn_->finish(true, wrapEnd_);
    return Fail(std::move(e));
  }
  row.resize(columns_.size());
  int64_t rowBytes = 0;
  for (size_t i = 0; i < columns_.size(); ++i) {
    VANTEL_TRY_STATUS(readCell(static_cast<int>(i) + 1, row[i], rowBytes, clipped));
  }
  return true;
}

Status msRows::readCell(int c, Cell& cell, int64_t& rowBytes, int64_t& clipped) {
  DBPROCESS* db = conn_->handle();
  const BYTE* data = dbdata(db, c);
  const DBINT len = dbdatlen(db, c);
  const int type = types_[static_cast<size_t>(c - 1)];
  cell.Truncated = false;
  if (data == nullptr) {
    cell.Kind = Kind::Null;
    cell.Data.clear();
    cell.Bytes = 0;
    return Ok();
  }
  cell.Kind = sqlserverKind(type);
  if (!sqlserverValueText(db, c, type, data, len, cell.Data)) {
    return Fail(driverError(fmt::format("a value of column {} cannot be read", c)));
  }
  const size_t n = cell.Data.size();
  cell.Bytes = static_cast<int32_t>(n);
  rowBytes += static_cast<int64_t>(n);
  if (options_.full) {
    if (n > static_cast<size_t>(kFullReadCellBytes) || rowBytes > kFullReadRowBytes) {
      return Fail(errFullReadLimit);
    }
  } else if (n > static_cast<size_t>(kPreviewBytes)) {
    const bool text = cell.Kind != Kind::Binary;
    cell.Data.resize(text ? CutUTF8(cell.Data, kPreviewBytes).size() : kPreviewBytes);
    cell.Truncated = true;
    ++clipped;
  }
  return Ok();
}

// Why a login failed, as a connection kind with db-lib's report as the cause.
Error loginError(const tdsMessages& m, bool encrypted) {
  Error cause = driverError(!m.errors.empty()    ? m.errors.front().text
                            : !m.libText.empty() ? m.libText
                                                 : "the SQL Server login failed");
  if (m.has(kLoginFailed)) return tagged(errAuthFailed, std::move(cause));
  if (m.has(kNoDatabase)) return tagged(errNoDatabase, std::move(cause));
  if (m.osError != 0) return tagged(networkKind(m.osError), std::move(cause));
  if (m.libError == SYBETIME) return tagged(errConnectTimeout, std::move(cause));
  if (m.libError == SYBEUHST) return tagged(errNameLookup, std::move(cause));
  // With encryption asked for, a server that offers none or a certificate that does not verify
  // both end the connection (SYBEFCON) before the login is sent.
  if (encrypted && m.libError == SYBEFCON && m.errors.empty()) {
    return tagged(errTLSHandshake, std::move(cause));
  }
  return tagged(errNetwork, std::move(cause));
}

class msEngine final : public engineDriver {
 public:
  std::string_view dialect() const override { return "sqlserver"; }

  Result<std::unique_ptr<driverConn>> connect(const Context& ctx,
                                              const connectTarget& target) override {
    initLibrary();
    VANTEL_TRY(connectionURL url, parseConnectionURL(target.url));
    const std::string mode = url.Option("encrypt").value_or("true");
    if (mode == "strict")
      return Fail(connectionFailure("Database connection", kSQLServerStrictTLS));
    if (mode != "true" && mode != "false" && mode != "disable") {
      return Fail(connectionFailure("Database connection", "choose a TLS mode of this engine"));
    }
    tdsLogin login;
    login.host = target.relayPort > 0 ? "127.0.0.1" : url.Host;
    login.port = target.relayPort > 0 ? std::to_string(target.relayPort)
                                      : (url.Port.empty() ? std::string("1433") : url.Port);
    login.user = url.User;
    login.password = url.Password;
    login.database = url.Option("database").value_or("");
    // Through a tunnel with verified TLS the relay encrypts; the library sends plain TDS to it.
    login.encryption = target.relayTLS ? "disable" : mode;
    const Duration timeout =
        target.connectTimeout > Duration::zero() ? target.connectTimeout : std::chrono::seconds(5);
    login.timeoutSeconds = static_cast<int>(
        std::max<int64_t>(1, std::chrono::duration_cast<std::chrono::seconds>(timeout).count()));
    if (ctx.IsDone()) return Fail(ctx.Err().error());
    // db-lib's login blocks: it runs on a thread of its own, so that the context's end returns
    // at once; a login that finishes after that is closed as it arrives.
    struct attempt {
      std::mutex mu;
      std::condition_variable cv;
      bool done = false, abandoned = false;
      tdsMessages m;
      Result<DBPROCESS*> db = nullptr;
    };
    auto a = std::make_shared<attempt>();
    startThread("tds login", [a, login = std::move(login)] {
      Result<DBPROCESS*> db = nullptr;
      tdsMessages m;
      {
        collecting c(m);
        db = openLogin(login);
      }
      std::lock_guard lock(a->mu);
      if (a->abandoned) {
        if (db && *db != nullptr) dbclose(*db);
        return;
      }
      a->db = std::move(db);
      a->m = std::move(m);
      a->done = true;
      a->cv.notify_all();
    }).detach();
    std::unique_lock lock(a->mu);
    while (!a->cv.wait_for(lock, std::chrono::milliseconds(20), [&] { return a->done; })) {
      if (ctx.IsDone()) {
        a->abandoned = true;
        return Fail(ctx.Err().error());
      }
    }
    VANTEL_TRY(DBPROCESS * db, std::move(a->db));
    if (db == nullptr) return Fail(loginError(a->m, mode != "disable"));
    return std::unique_ptr<driverConn>(std::make_unique<msConn>(db, target.role));
  }
};

}  // namespace

engineDriver& sqlserverDriver() {
  static msEngine engine;
  return engine;
}

bool sqlserverShowplanDenied(const driverConn& conn) {
  const auto* c = dynamic_cast<const msConn*>(&conn);
  return c != nullptr && c->showplanDenied();
}

}  // namespace vantel::db
