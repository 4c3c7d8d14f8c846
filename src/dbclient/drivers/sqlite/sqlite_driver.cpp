#include "dbclient/drivers/sqlite/sqlite_driver.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <atomic>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <map>

#include "base/text.h"
#include "dbclient/drivers/session_errors.h"
#include "dbclient/sql/sql_lexer.h"

namespace vantel::db {

namespace {

// SQLite's own ceiling for the value limit (a larger request is clamped to it).
constexpr int kSQLiteHardLength = 0x7fffffff;

class sqliteConn;

class sqliteRows final : public driverRows {
 public:
  sqliteRows(sqliteConn* conn, sqlite3_stmt* stmt, readOptions options);
  ~sqliteRows() override;
  const std::vector<Column>& columns() const override { return columns_; }
  Result<bool> next(Row& row, int64_t& clipped) override;

 private:
  Status readCell(int i, Cell& cell, int64_t& rowBytes, int64_t& clipped);

  sqliteConn* conn_;
  sqlite3_stmt* stmt_;
  readOptions options_;
  std::vector<Column> columns_;
  bool done_ = false;
};

// The value limit lifted to the engine's own for one write: it guards what is read for display,
// and a write rewrites whole rows, whatever size their other values have. The limit in force
// before (an open read's) comes back after.
class writeLimitLift {
 public:
  explicit writeLimitLift(sqlite3* db)
      : db_(db), before_(sqlite3_limit(db, SQLITE_LIMIT_LENGTH, kSQLiteHardLength)) {}
  ~writeLimitLift() { sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, before_); }
  writeLimitLift(const writeLimitLift&) = delete;
  writeLimitLift& operator=(const writeLimitLift&) = delete;

 private:
  sqlite3* db_;
  int before_;
};

class sqliteConn final : public driverConn {
 public:
  explicit sqliteConn(sqlite3* db) : db_(db) {
    // sqlite3_interrupt alone is lost when it comes before a statement starts; the progress
    // check makes an interrupt stick until it is cleared.
    sqlite3_progress_handler(db_, 1000, &sqliteConn::progress, this);
  }
  ~sqliteConn() override { sqlite3_close_v2(db_); }

  Result<std::unique_ptr<driverRows>> query(std::string_view sql, const std::vector<Arg>& args,
                                            const readOptions& options) override {
    // A preview must show a clipped value however large it is stored, so the value limit is
    // lifted for the read; a full read may take values up to the row limit and no further.
    sqlite3_limit(db_, SQLITE_LIMIT_LENGTH,
                  options.full ? static_cast<int>(kFullReadRowBytes) : kSQLiteHardLength);
    auto stmt = prepare(sql, args, options.readOnly);
    if (!stmt) {
      restoreLimits();
      return Fail(std::move(stmt).error());
    }
    return std::make_unique<sqliteRows>(this, *stmt, options);
  }

  Result<int64_t> exec(std::string_view sql, const std::vector<Arg>& args) override {
    writeLimitLift lift(db_);
    VANTEL_TRY(sqlite3_stmt * stmt, prepare(sql, args, false));
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) return Fail(stepError(rc, false));
    return static_cast<int64_t>(sqlite3_changes64(db_));
  }

  Result<std::unique_ptr<driverStmt>> prepare(std::string_view sql) override;

  Status ping(const Context&) override {
    if (db_ == nullptr) return Fail(errSessionConnectionFailed);
    return Ok();
  }

  void interrupt() override {
    interrupted_.store(true, std::memory_order_release);
    sqlite3_interrupt(db_);
  }
  void clearInterrupt() override { interrupted_.store(false, std::memory_order_release); }
  [[nodiscard]] std::optional<bool> inTransaction() const override {
    return sqlite3_get_autocommit(db_) == 0;
  }

  void restoreLimits() { sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, kSQLiteValueLimit); }

  Error stepError(int rc, bool fullRead) {
    const int primary = rc & 0xff;
    if (primary == SQLITE_INTERRUPT) return Error::Of(errInterrupted);
    if (primary == SQLITE_TOOBIG && fullRead) return Error::Of(errFullReadLimit);
    const engineCode code{codeFamily::sqlite, std::to_string(sqlite3_extended_errcode(db_))};
    if (primary == SQLITE_READONLY) {
      return Error::Of(errReadOnlyRefusal, errReadOnlyRefusal.name,
                       driverError(sqlite3_errmsg(db_), code));
    }
    return driverError(sqlite3_errmsg(db_), code, sqlite3_error_offset(db_));
  }

  sqlite3* handle() const { return db_; }

 private:
  Result<sqlite3_stmt*> prepare(std::string_view sql, const std::vector<Arg>& args, bool readOnly) {
    if (sql.size() > static_cast<size_t>(kSQLiteSQLLimit)) {
      return Fail("SQL exceeds 32 MiB or contains NUL");
    }
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, &tail);
    if (rc != SQLITE_OK) return Fail(stepError(rc, false));
    if (stmt == nullptr) return Fail("query is empty");
    const size_t used = static_cast<size_t>(tail - sql.data());
    if (Status s = checkTail(sql.substr(used)); !s) {
      sqlite3_finalize(stmt);
      return Fail(std::move(s).error());
    }
    // The connection refuses writes on its own (read-only file mode, query_only); asking the
    // prepared statement as well refuses it before it runs and names the reason.
    if (readOnly && !sqlite3_stmt_readonly(stmt)) {
      sqlite3_finalize(stmt);
      return Fail(errReadOnlyRefusal);
    }
    if (Status s = bind(stmt, args); !s) {
      sqlite3_finalize(stmt);
      return Fail(std::move(s).error());
    }
    return stmt;
  }

  // Text after the first statement would be left unrun (or run by a later call): only blanks
  // and comments may follow it.
  static Status checkTail(std::string_view tail) {
    sqlLexer lexer(tail, sqlDialect::sqlite);
    sqlToken token;
    if (lexer.next(token) || lexer.err()) {
      return Fail("only one statement runs at a time; remove the text after the first statement");
    }
    return Ok();
  }

  // A statement of its own keeps the arguments until it is reset, so they need no copy.
  Status bind(sqlite3_stmt* stmt, const std::vector<Arg>& args, bool copy = true) {
    const int want = sqlite3_bind_parameter_count(stmt);
    if (static_cast<int>(args.size()) > want) {
      return Fail(
          fmt::format("the statement takes {} arguments; {} were given", want, args.size()));
    }
    for (size_t i = 0; i < args.size(); ++i) {
      const int at = static_cast<int>(i) + 1;
      int rc = args[i] ? sqlite3_bind_text64(stmt, at, args[i]->data(), args[i]->size(),
                                             copy ? SQLITE_TRANSIENT : SQLITE_STATIC, SQLITE_UTF8)
                       : sqlite3_bind_null(stmt, at);
      if (rc != SQLITE_OK) return Fail(stepError(rc, false));
    }
    return Ok();
  }

  friend class sqliteStmt;

  static int progress(void* self) {
    return static_cast<sqliteConn*>(self)->interrupted_.load(std::memory_order_acquire) ? 1 : 0;
  }

  sqlite3* db_;
  std::atomic<bool> interrupted_{false};
};

class sqliteStmt final : public driverStmt {
 public:
  sqliteStmt(sqliteConn* conn, sqlite3_stmt* stmt) : conn_(conn), stmt_(stmt) {}
  ~sqliteStmt() override { sqlite3_finalize(stmt_); }

  Result<int64_t> exec(const std::vector<Arg>& args) override {
    writeLimitLift lift(conn_->db_);
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    VANTEL_TRY_STATUS(conn_->bind(stmt_, args, false));
    int rc;
    while ((rc = sqlite3_step(stmt_)) == SQLITE_ROW) {
    }
    // The error is read before the reset, which would report it again as its own.
    Result<int64_t> out = static_cast<int64_t>(sqlite3_changes64(conn_->db_));
    if (rc != SQLITE_DONE) out = Fail(conn_->stepError(rc, false));
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);  // the arguments are the caller's and go away
    return out;
  }

 private:
  sqliteConn* conn_;
  sqlite3_stmt* stmt_;
};

Result<std::unique_ptr<driverStmt>> sqliteConn::prepare(std::string_view sql) {
  VANTEL_TRY(sqlite3_stmt * stmt, prepare(sql, {}, false));
  return std::unique_ptr<driverStmt>(std::make_unique<sqliteStmt>(this, stmt));
}

sqliteRows::sqliteRows(sqliteConn* conn, sqlite3_stmt* stmt, readOptions options)
    : conn_(conn), stmt_(stmt), options_(options) {
  const int n = sqlite3_column_count(stmt);
  columns_.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const char* name = sqlite3_column_name(stmt, i);
    const char* type = sqlite3_column_decltype(stmt, i);
    columns_[static_cast<size_t>(i)].Name = name ? name : "";
    columns_[static_cast<size_t>(i)].DatabaseType = type ? type : "";
    // Traced through subqueries, views and common table expressions; null for an expression.
    const char* table = sqlite3_column_table_name(stmt, i);
    const char* origin = sqlite3_column_origin_name(stmt, i);
    if (table != nullptr && origin != nullptr) {
      const char* schema = sqlite3_column_database_name(stmt, i);
      ColumnOrigin& o = columns_[static_cast<size_t>(i)].Origin;
      o.Schema = schema ? schema : "";
      o.Table = table;
      o.Column = origin;
    }
  }
}

sqliteRows::~sqliteRows() {
  sqlite3_finalize(stmt_);
  conn_->restoreLimits();
}

Result<bool> sqliteRows::next(Row& row, int64_t& clipped) {
  if (done_) return false;
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_DONE) {
    done_ = true;
    return false;
  }
  if (rc != SQLITE_ROW) {
    done_ = true;
    return Fail(conn_->stepError(rc, options_.full));
  }
  row.resize(columns_.size());
  int64_t rowBytes = 0;
  // Each column call takes the connection's lock. It is held for the whole row instead, and a
  // cell is read through its value with one column call: taking the lock for each of a cell's
  // calls cost a good part of the decode. Under the lock the values cannot change.
  sqlite3_mutex* lock = sqlite3_db_mutex(conn_->handle());
  sqlite3_mutex_enter(lock);
  Status read = Ok();
  for (size_t i = 0; i < columns_.size() && read; ++i) {
    read = readCell(static_cast<int>(i), row[i], rowBytes, clipped);
  }
  sqlite3_mutex_leave(lock);
  VANTEL_TRY_STATUS(std::move(read));
  return true;
}

Status sqliteRows::readCell(int i, Cell& cell, int64_t& rowBytes, int64_t& clipped) {
  cell.Truncated = false;
  sqlite3_value* v = sqlite3_column_value(stmt_, i);
  const int type = sqlite3_value_type(v);
  switch (type) {
    case SQLITE_NULL:
      cell.Kind = Kind::Null;
      cell.Data.clear();
      cell.Bytes = 0;
      return Ok();
    case SQLITE_INTEGER: {
      char buf[24];
      auto [end, ec] = std::to_chars(buf, buf + sizeof buf, sqlite3_value_int64(v));
      cell.Kind = Kind::Int;
      cell.Data.assign(buf, end);
      break;
    }
    case SQLITE_FLOAT:
      cell.Kind = Kind::Float;
      cell.Data = FloatText(sqlite3_value_double(v));
      break;
    default: {
      const bool text = type == SQLITE_TEXT;
      const void* data =
          text ? static_cast<const void*>(sqlite3_value_text(v)) : sqlite3_value_blob(v);
      const int n = sqlite3_value_bytes(v);
      if (data == nullptr && n > 0) return Fail(conn_->stepError(SQLITE_NOMEM, options_.full));
      std::string_view value(static_cast<const char*>(data), static_cast<size_t>(n));
      cell.Kind = text ? Kind::Text : Kind::Binary;
      cell.Bytes = n;
      if (options_.full) {
        rowBytes += n;
        if (n > kFullReadCellBytes || rowBytes > kFullReadRowBytes) {
          return Fail(errFullReadLimit);
        }
        cell.Data.assign(value);
      } else if (n > kPreviewBytes) {
        // A text preview ends on a character boundary so it displays cleanly.
        cell.Data.assign(text ? CutUTF8(value, kPreviewBytes) : value.substr(0, kPreviewBytes));
        cell.Truncated = true;
        ++clipped;
      } else {
        cell.Data.assign(value);
      }
      return Ok();
    }
  }
  cell.Bytes = static_cast<int32_t>(cell.Data.size());
  rowBytes += cell.Bytes;
  return Ok();
}

// The connection string's query, split into its parameters.
struct uriParts {
  std::string uri;  // the string with this driver's own switches removed
  std::string mode;
  bool queryOnly = false;
  bool foreignKeys = false;
  int busyTimeout = 0;
};

Result<uriParts> splitConnectionString(std::string_view s) {
  if (!s.starts_with("file:")) return Fail("SQLite connection string must be a file: URI");
  uriParts parts;
  const size_t q = s.find('?');
  parts.uri.assign(s.substr(0, q));
  if (q == std::string_view::npos) return parts;
  std::string kept;
  std::string_view query = s.substr(q + 1);
  while (!query.empty()) {
    const size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    const size_t eq = pair.find('=');
    std::string_view key = pair.substr(0, eq);
    std::string_view value = eq == std::string_view::npos ? "" : pair.substr(eq + 1);
    int number = 0;
    auto asInt = [&] {
      auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
      return ec == std::errc() && p == value.data() + value.size();
    };
    if (key == "_query_only" || key == "_foreign_keys" || key == "_busy_timeout") {
      if (!asInt() || number < 0) return Fail("invalid SQLite connection option");
      if (key == "_query_only") parts.queryOnly = number != 0;
      if (key == "_foreign_keys") parts.foreignKeys = number != 0;
      if (key == "_busy_timeout") parts.busyTimeout = number;
      continue;
    }
    if (key == "mode") parts.mode.assign(value);
    kept += kept.empty() ? "?" : "&";
    kept.append(pair);
  }
  parts.uri += kept;
  return parts;
}

Status pragma(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::string text = err ? err : "SQLite pragma failed";
    sqlite3_free(err);
    return Fail(driverError(std::move(text)));
  }
  return Ok();
}

class sqliteEngine final : public engineDriver {
 public:
  std::string_view dialect() const override { return "sqlite"; }
  Result<std::unique_ptr<driverConn>> connect(const Context&,
                                              const connectTarget& target) override {
    const std::string abs = std::filesystem::absolute(target.path).string();
    std::string dsn = sqliteURI(abs);
    dsn += target.role == connRole::writer ? "?mode=rw&_foreign_keys=1" : "?mode=ro&_query_only=1";
    dsn += fmt::format("&_busy_timeout={}", kSQLiteBusyTimeoutMS);
    return openDB(dsn);
  }
};

}  // namespace

std::string sqliteURI(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "file://";
  if (!path.starts_with('/')) out += '/';
  for (unsigned char c : path) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xf];
    }
  }
  return out;
}

Result<std::unique_ptr<driverConn>> openDB(std::string_view connectionString) {
  VANTEL_TRY(uriParts parts, splitConnectionString(connectionString));
  int flags = SQLITE_OPEN_URI | SQLITE_OPEN_FULLMUTEX;
  // The flags can only be narrowed by the URI's mode, so a read-only open stays read-only
  // whatever else the string says.
  if (parts.mode == "rw") {
    flags |= SQLITE_OPEN_READWRITE;
  } else if (parts.mode == "ro") {
    flags |= SQLITE_OPEN_READONLY;
  } else {
    return Fail("SQLite connection string needs mode=ro or mode=rw");
  }
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(parts.uri.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    return Fail(driverError(std::move(text)));
  }
  auto conn = std::make_unique<sqliteConn>(db);
  sqlite3_extended_result_codes(db, 1);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  // The two-argument fts3_tokenizer() installs a raw function pointer: a query, or a view of an
  // opened file, could install code to run.
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
  sqlite3_busy_timeout(db, parts.busyTimeout);
  if (parts.queryOnly) VANTEL_TRY_STATUS(pragma(db, "PRAGMA query_only = 1"));
  if (parts.foreignKeys) VANTEL_TRY_STATUS(pragma(db, "PRAGMA foreign_keys = 1"));
  VANTEL_TRY_STATUS(configureLimits(conn.get()));
  return std::unique_ptr<driverConn>(std::move(conn));
}

Status configureLimits(driverConn* conn) {
  VANTEL_TRY(sqlite3 * h, sqliteHandle(conn));
  sqlite3_limit(h, SQLITE_LIMIT_LENGTH, kSQLiteValueLimit);
  sqlite3_limit(h, SQLITE_LIMIT_SQL_LENGTH, kSQLiteSQLLimit);
  return Ok();
}

Result<sqlite3*> sqliteHandle(driverConn* conn) {
  auto* c = dynamic_cast<sqliteConn*>(conn);
  if (c == nullptr) return Fail("not a SQLite connection");
  if (c->handle() == nullptr) return Fail("SQLite connection is closed");
  return c->handle();
}

engineDriver& sqliteDriver() {
  static sqliteEngine engine;
  return engine;
}

}  // namespace vantel::db
