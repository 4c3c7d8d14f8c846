/*
 * Backs up a SQLite database either as a database file made by VACUUM INTO or as a SQL script that
 * rebuilds it. Both ways get their connection from sqliteReadConn, write somewhere other than the
 * final name, and publish the result only after a last check for a cancel. For the script,
 * readerFor chooses how rows are read, and both readers pass them to a callback as dumpValues,
 * which formatSQLiteLiteral turns into SQL text. The row buffers are reused, so a callback has to
 * copy whatever it keeps beyond its own call.
 */
#include "dbclient/transfer/sqlite_backup.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <vector>

#include "base/random.h"
#include "base/text.h"
#include "dbclient/drivers/session_errors.h"
#include "dbclient/drivers/sqlite/sqlite_driver.h"

namespace vantel::db {

namespace {

// In bytes; a longer table name is refused before a connection is taken.
constexpr size_t kMaxTableName = 32'768;

// Makes an SQL identifier of a name by doubling the quotes inside it: a"b becomes "a""b". Names
// with blanks, keywords and quotes then work in the statements built here.
std::string quoteName(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

using rowFunc =
    std::function<Status(const std::vector<std::string>& names, const std::vector<dumpValue>&)>;

// How the dump reads: straight from the engine's handle for a file (values as stored, any
// size), or through a driver connection for the other SQLite-dialect engines.
class dumpReader {
 public:
  virtual ~dumpReader() = default;
  [[nodiscard]] virtual Status exec(std::string_view sql) = 0;
  // Runs `sql` with `args` bound as text and calls `row` for each row; ctx is checked before
  // each one.
  [[nodiscard]] virtual Status each(const Context& ctx, std::string_view sql,
                                    const std::vector<std::string>& args, const rowFunc& row) = 0;
};

// Borrows the handle and never closes it, so the connection has to outlive the reader.
class handleReader final : public dumpReader {
 public:
  explicit handleReader(sqlite3* db) : db_(db) {}

  Status exec(std::string_view sql) override {
    // Runs under the background context, so that the final ROLLBACK is still carried out after the
    // backup's own context was cancelled.
    return each(Context::Background(), sql, {}, [](auto&, auto&) { return Ok(); });
  }

  Status each(const Context& ctx, std::string_view sql, const std::vector<std::string>& args,
              const rowFunc& row) override {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &raw, nullptr) !=
        SQLITE_OK) {
      return Fail(driverError(sqlite3_errmsg(db_)));
    }
    // Finalizes the statement on every return below, also when the callback fails.
    const std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> stmt(raw, &sqlite3_finalize);
    for (size_t i = 0; i < args.size(); ++i) {
      // SQLITE_STATIC makes no copy. That holds because `args` belongs to the caller and stays
      // unchanged until the statement is finalized at the end of this call. Parameters count from
      // 1, hence i + 1.
      sqlite3_bind_text(raw, static_cast<int>(i + 1), args[i].data(),
                        static_cast<int>(args[i].size()), SQLITE_STATIC);
    }
    const int n = sqlite3_column_count(raw);
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) {
      const char* name = sqlite3_column_name(raw, i);
      names.emplace_back(name != nullptr ? name : "");
    }
    std::vector<dumpValue> values(static_cast<size_t>(n));
    for (;;) {
      VANTEL_TRY_STATUS(ctx.Err());
      const int rc = sqlite3_step(raw);
      if (rc == SQLITE_DONE) return Ok();
      if (rc != SQLITE_ROW) return Fail(driverError(sqlite3_errmsg(db_)));
      for (int i = 0; i < n; ++i) {
        dumpValue& v = values[static_cast<size_t>(i)];
        v.real.reset();
        // SQLite types each value and not the column, so the kind is asked for per cell. It has to
        // be read before the text or blob calls, which may convert the value.
        switch (sqlite3_column_type(raw, i)) {
          case SQLITE_INTEGER:
            v.kind = Kind::Int;
            v.data = asText(raw, i);
            break;
          case SQLITE_FLOAT:
            v.kind = Kind::Float;
            // The double itself is kept, because SQLite's text form of a real can round away its
            // last digits.
            v.real = sqlite3_column_double(raw, i);
            v.data = {};
            break;
          case SQLITE_TEXT:
            v.kind = Kind::Text;
            v.data = asText(raw, i);
            break;
          case SQLITE_BLOB: {
            v.kind = Kind::Binary;
            const void* p = sqlite3_column_blob(raw, i);
            // A blob of length zero comes back as a null pointer with size 0, which gives an empty
            // view and later X''.
            v.data = std::string_view(static_cast<const char*>(p),
                                      static_cast<size_t>(sqlite3_column_bytes(raw, i)));
            break;
          }
          default:
            v.kind = Kind::Null;
            v.data = {};
        }
      }
      VANTEL_TRY_STATUS(row(names, values));
    }
  }

 private:
  static std::string_view asText(sqlite3_stmt* s, int i) {
    // The text is fetched before its size: the first call may convert the value, and the size then
    // counts the converted bytes. Taking the length from SQLite also keeps text with NUL bytes
    // whole.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
    return p == nullptr ? std::string_view()
                        : std::string_view(p, static_cast<size_t>(sqlite3_column_bytes(s, i)));
  }

  sqlite3* db_;
};

// Borrows the connection and reads through the driver's own row interface.
class connReader final : public dumpReader {
 public:
  explicit connReader(driverConn& conn) : conn_(conn) {}

  Status exec(std::string_view sql) override {
    VANTEL_TRY_STATUS(conn_.exec(sql, {}));
    return Ok();
  }

  Status each(const Context& ctx, std::string_view sql, const std::vector<std::string>& args,
              const rowFunc& row) override {
    std::vector<Arg> bound(args.begin(), args.end());
    readOptions options;
    options.full = true;
    VANTEL_TRY(auto rows, conn_.query(sql, bound, options));
    std::vector<std::string> names;
    for (const Column& c : rows->columns()) names.push_back(c.Name);
    Row cells;
    std::vector<dumpValue> values;
    for (;;) {
      VANTEL_TRY_STATUS(ctx.Err());
      int64_t clipped = 0;
      VANTEL_TRY(const bool more, rows->next(cells, clipped));
      if (!more) return Ok();
      values.assign(cells.size(), dumpValue{});
      // The third field, `real`, stays empty here, so formatSQLiteLiteral has to parse a float
      // from its text.
      for (size_t i = 0; i < cells.size(); ++i) values[i] = {cells[i].Kind, cells[i].Data, {}};
      VANTEL_TRY_STATUS(row(names, values));
    }
  }

 private:
  driverConn& conn_;
};

// Chooses by whether the connection gives out an SQLite handle, and tells the caller through
// `native`. The reader borrows the connection, so the lease has to be kept for as long as the
// reader is used.
std::unique_ptr<dumpReader> readerFor(driverConn& conn, bool& native) {
  auto handle = sqliteHandle(&conn);
  native = handle.has_value();
  if (!native) return std::make_unique<connReader>(conn);
  // This connection is the backup's own: lift the value limit so that every value is read as
  // stored, whatever its size.
  sqlite3_limit(*handle, SQLITE_LIMIT_LENGTH, INT_MAX);
  return std::make_unique<handleReader>(*handle);
}

// One row of sqlite_schema; the fields stand in the order of the SELECT list that fills them.
struct schemaEntry {
  std::string objType, name, tblName, ddl;
};

// The stored statement without trailing blanks and semicolons, then ";" and a line feed.
std::string statementLine(std::string_view ddl) {
  // "CREATE TABLE t(a) ; " is cut after the closing parenthesis and ends with exactly one
  // semicolon; text made only of blanks and semicolons leaves just ";".
  const size_t end = ddl.find_last_not_of(" \t\r\n;");
  std::string out(end == std::string_view::npos ? std::string_view() : ddl.substr(0, end + 1));
  out += ";\n";
  return out;
}

// Finds the columns first, then writes one INSERT for each row. A table without rows adds nothing
// to the script.
Status dumpSQLiteTableRows(const Context& ctx, dumpReader& reader, const std::string& table,
                           backupOutput& out) {
  std::vector<std::string> columns;
  // hidden = 0 leaves out generated columns and the hidden columns of virtual tables; an INSERT
  // that named a generated column would fail on replay.
  VANTEL_TRY_STATUS(reader.each(ctx,
                                "SELECT name FROM pragma_table_xinfo(?) WHERE hidden = 0 "
                                "ORDER BY cid",
                                {table}, [&](auto&, const std::vector<dumpValue>& v) {
                                  columns.push_back(quoteName(v.at(0).data));
                                  return Ok();
                                }));
  std::string select = "SELECT ";
  for (size_t i = 0; i < columns.size(); ++i) select += (i > 0 ? ", " : "") + columns[i];
  if (columns.empty()) select += "*";
  select += " FROM " + quoteName(table);
  std::string prefix;  // "INSERT INTO t (a, b) VALUES ("
  std::string line;
  return reader.each(
      ctx, select, {},
      [&](const std::vector<std::string>& names, const std::vector<dumpValue>& values) {
        if (values.empty()) return Ok();
        // Built once, at the first row, and reused for the rest. A row of 1, it's and null in
        // table t becomes INSERT INTO "t" ("a", "b", "c") VALUES (1, 'it''s', NULL);
        if (prefix.empty()) {
          if (columns.empty()) {
            for (const auto& n : names) columns.push_back(quoteName(n));
          }
          prefix = "INSERT INTO " + quoteName(table) + " (";
          for (size_t i = 0; i < columns.size(); ++i) prefix += (i > 0 ? ", " : "") + columns[i];
          prefix += ") VALUES (";
        }
        line = prefix;
        for (size_t i = 0; i < values.size(); ++i) {
          if (i > 0) line += ", ";
          line += formatSQLiteLiteral(values[i]);
        }
        line += ");\n";
        return out.write(line);
      });
}

// The folder ".vantel-backup-<random>" that a VACUUM INTO copy is made in; removed with all it
// holds when the object goes.
class tempFolder {
 public:
  ~tempFolder() {
    if (!path.empty()) {
      // The error code form does not throw, as a destructor must not; a folder that cannot be
      // removed is left behind.
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  }
  std::string path;
};

Status makeTempFolder(const std::string& target, tempFolder& folder) {
  // The folder is made beside the target, so the finished copy does not start out in some other
  // directory tree.
  const std::string dir = std::filesystem::path(target).parent_path().string();
  for (int attempt = 0;; ++attempt) {
    std::string path =
        dir + "/.vantel-backup-" + std::to_string(RealRandom()->Next() % 1'000'000'000'000);
    // mkdir both tests and creates in one step, so two backups cannot end up with the same folder.
    // Mode 0700 keeps other users out while the copy is being written.
    if (::mkdir(path.c_str(), 0700) == 0) {
      // Set only after mkdir succeeded, because the destructor deletes whatever this path names.
      folder.path = std::move(path);
      return Ok();
    }
    // Only a name already in use is worth another try; other errors, such as a missing permission,
    // end the loop at once.
    if (errno == EEXIST && attempt < 10'000) continue;
    return Fail(Error::Wrap("creating temporary backup directory", Error(std::strerror(errno))));
  }
}

}  // namespace

// Writes the shortest digits that read back as the same double. Exponents from -4 to 5 use the
// plain form and the rest the scientific one: 0.0001 stays as it is, 0.00001 becomes 1e-05,
// 1000000 becomes 1e+06. The value must be finite, since the text of an infinity or NaN has no
// exponent to find; formatSQLiteLiteral deals with those first.
std::string formatSQLiteReal(double value) {
  char buf[64];
  auto sci = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string text(buf, sci.ptr);
  const size_t e = text.find('e');
  const int exp = std::atoi(text.c_str() + e + 1);
  if (exp < -4 || exp >= 6) {
    // to_chars writes at least two exponent digits with a sign, as the general format does.
  } else {
    auto fixed = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    text.assign(buf, fixed.ptr);
  }
  // Keeps a whole number a real on replay: 100000 is written as 100000.0, while 1e+06 already
  // reads as one.
  if (text.find_first_of(".eE") == std::string::npos) text += ".0";
  return text;
}

// Doubles single quotes and splits the text at NUL bytes, which cannot stand inside an SQL
// statement. The bytes a, NUL, b become 'a'||char(0)||'b', and a NUL at the very end leaves a
// closing ''.
std::string formatSQLiteTextLiteral(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  for (;;) {
    const size_t nul = text.find('\0');
    out += '\'';
    for (char c : text.substr(0, nul)) {
      if (c == '\'') out += '\'';
      out += c;
    }
    out += '\'';
    if (nul == std::string_view::npos) return out;
    out += "||char(0)||";
    text.remove_prefix(nul + 1);
  }
}

std::string formatSQLiteLiteral(const dumpValue& v) {
  switch (v.kind) {
    case Kind::Null:
      return "NULL";
    case Kind::Int:
    case Kind::Uint:
      return std::string(v.data);
    case Kind::Bool:
      // SQLite has no boolean literal type of its own, so truth values are stored as 1 and 0.
      return v.data == "true" || v.data == "1" ? "1" : "0";
    case Kind::Float: {
      double d = 0;
      if (v.real) {
        d = *v.real;
      } else if (v.data == "NaN") {
        d = std::nan("");
      } else if (v.data == "+Inf" || v.data == "Inf") {
        d = HUGE_VAL;
      } else if (v.data == "-Inf") {
        d = -HUGE_VAL;
      } else {
        // strtod needs a terminated string, which a view does not promise.
        d = std::strtod(std::string(v.data).c_str(), nullptr);
      }
      // SQLite cannot store a NaN and turns it into NULL itself.
      if (std::isnan(d)) return "NULL";
      // There is no literal for infinity; 9e999 is beyond the range of a double, so SQLite reads
      // it as infinity.
      if (std::isinf(d)) return d > 0 ? "9e999" : "-9e999";
      return formatSQLiteReal(d);
    }
    case Kind::Binary: {
      static constexpr char kHex[] = "0123456789ABCDEF";
      std::string out = "X'";
      out.reserve(v.data.size() * 2 + 3);
      for (unsigned char c : v.data) {
        // High half first, then the low half: the bytes 10 and 255 become X'0AFF'. The reserve of
        // two digits per byte plus three covers X and both quotes.
        out += kHex[c >> 4];
        out += kHex[c & 15];
      }
      out += '\'';
      return out;
    }
    default:
      // Kinds without a case of their own are written as quoted text.
      return formatSQLiteTextLiteral(v.data);
  }
}

// With a DSN, a new connection is opened for the backup alone; otherwise the client's catalog
// connection is leased, which needs a client that is still open. The lease owns what it holds, so
// handles taken from it end with it.
Result<sqliteReadLease> sqliteReadConn(const Context& ctx, Client& client, bool forVacuum) {
  if (!client.dsn().empty()) {
    std::string dsn = client.dsn();
    if (forVacuum) {
      // Read-only, no longer query-only: VACUUM INTO writes its copy to a new file.
      if (const size_t q = dsn.find('?'); q != std::string::npos) dsn.resize(q);
      dsn += "?mode=ro";
    }
    VANTEL_TRY(auto conn, openDB(dsn));
    return sqliteReadLease(std::move(conn));
  }
  if (client.closed()) return Fail(errSessionClosed);
  VANTEL_TRY(auto lease, client.catalogConn(ctx));
  return sqliteReadLease(std::move(lease));
}

Result<BackupResult> backupSQLiteVacuum(const Context& ctx, Client& client,
                                        const std::string& target, bool overwrite,
                                        const BackupProgressFunc& onProgress) {
  const auto& clock = ctx.clock();
  const SteadyTime start = clock->Steady();
  // Declared ahead of the lease, so on an early return the connection is gone before the folder is
  // deleted.
  tempFolder folder;
  VANTEL_TRY_STATUS(makeTempFolder(target, folder));
  const std::string file = folder.path + "/backup.sqlite";
  {
    VANTEL_TRY(auto lease, sqliteReadConn(ctx, client, true));
    // An engine that only speaks the SQLite dialect has no handle, and the backup ends here with
    // that error.
    VANTEL_TRY(sqlite3 * db, sqliteHandle(&lease.conn()));
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, INT_MAX);
    // A cancel interrupts the copy inside the engine.
    AfterCancelHandle stop = AfterCancel(ctx, [db] { sqlite3_interrupt(db); });
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(db, "VACUUM INTO ?", -1, &raw, nullptr);
    if (rc == SQLITE_OK) {
      // Bound as a parameter, so the path needs no quoting. The single step below runs the whole
      // copy.
      sqlite3_bind_text(raw, 1, file.c_str(), static_cast<int>(file.size()), SQLITE_STATIC);
      rc = sqlite3_step(raw);
    }
    // Copied before the finalize, since SQLite may overwrite its message at the next call on the
    // handle.
    const std::string message = sqlite3_errmsg(db);
    sqlite3_finalize(raw);
    // Ends the cancel hook while the handle is still open, because the hook holds only the bare
    // pointer.
    stop.Stop();
    if (rc != SQLITE_DONE) {
      // An interrupted copy also lands here; asking the context first reports it as a cancel and
      // not as a VACUUM failure.
      VANTEL_TRY_STATUS(ctx.Err());
      return Fail(Error::Wrap("SQLite VACUUM INTO failed", driverError(message)));
    }
  }
  VANTEL_TRY_STATUS(ctx.Err());
  if (::chmod(file.c_str(), 0600) != 0) {
    return Fail(Error::Wrap("setting backup file permissions", Error(std::strerror(errno))));
  }
  if (UniqueFd fd(::open(file.c_str(), O_RDWR | O_CLOEXEC)); fd.valid()) {
    // Flushed before publishing, so that the final name does not stand for data still waiting to
    // reach the disk.
    const bool synced = ::fsync(fd.get()) == 0;
    // Saved because the close may change errno; the message below takes this value for a failed
    // sync and the current one for a failed close.
    const int err = errno;
    const bool closed = ::close(fd.release()) == 0;
    if (!synced || !closed) {
      return Fail(Error::Wrap("syncing backup file", Error(std::strerror(synced ? errno : err))));
    }
  }
  struct stat st {};
  // The size is read while the file still has its temporary name, and serves both the progress
  // report and the result.
  if (::stat(file.c_str(), &st) != 0) {
    return Fail(Error::Wrap("reading backup file size", Error(std::strerror(errno))));
  }
  VANTEL_TRY_STATUS(publishBackupFile(file, target, overwrite));
  const Duration elapsed = clock->Steady() - start;
  if (onProgress) onProgress(BackupProgress{st.st_size, elapsed});
  return BackupResult{target, st.st_size, elapsed, "VACUUM INTO"};
}

Result<BackupResult> backupSQLiteSQL(const Context& ctx, Client& client, const std::string& target,
                                     const BackupProgressFunc& onProgress,
                                     const BackupOptions& options) {
  const std::string& table = options.Table;
  if (!table.empty() && (table.size() > kMaxTableName || table.find('\0') != std::string::npos)) {
    return Fail("invalid or oversized table name");
  }
  VANTEL_TRY(auto lease, sqliteReadConn(ctx, client, false));
  bool native = false;
  const auto reader = readerFor(lease.conn(), native);
  // One transaction holds every read, so the dump is one consistent snapshot; it writes
  // nothing and is rolled back on every way out.
  VANTEL_TRY_STATUS(reader->exec("BEGIN"));
  // Built only after BEGIN succeeded. It is declared after the reader and the lease, so it is
  // destroyed before them and still has a working connection for the ROLLBACK.
  struct rollback {
    dumpReader& r;
    ~rollback() { (void)r.exec("ROLLBACK"); }
  } undo{*reader};

  // Shadow tables of virtual tables (FTS, R*Tree) are filled through their virtual table on
  // replay; dumping them too would make the replay fail.
  std::set<std::string> shadow;
  VANTEL_TRY_STATUS(reader->each(
      ctx, "SELECT name FROM pragma_table_list WHERE schema = 'main' AND type = 'shadow'", {},
      [&](auto&, const std::vector<dumpValue>& v) {
        shadow.emplace(v.at(0).data);
        return Ok();
      }));
  // "_" is a wildcard of LIKE and LIKE ignores case: only the escaped prefix keeps internal
  // objects out without dropping tables such as sqlitedata or SQLiteLog.
  std::string sql =
      "SELECT type, name, tbl_name, sql FROM sqlite_schema WHERE sql IS NOT NULL AND name NOT "
      "LIKE 'sqlite\\_%' ESCAPE '\\'";
  std::vector<std::string> args;
  if (!table.empty()) {
    // A single table brings its indexes and triggers along, found through the table they belong
    // to. The outer parentheses keep the OR from undoing the conditions before it.
    sql +=
        " AND ((type IN ('table', 'view') AND name = ?) OR (type IN ('index', 'trigger') AND "
        "tbl_name = ?))";
    args = {table, table};
  }
  // Sorted by bytes, so the order in the script does not depend on when the objects were created.
  sql += " ORDER BY name COLLATE BINARY";
  std::vector<schemaEntry> tables, views, indexes, triggers;
  VANTEL_TRY_STATUS(reader->each(ctx, sql, args, [&](auto&, const std::vector<dumpValue>& v) {
    schemaEntry e{std::string(v.at(0).data), std::string(v.at(1).data), std::string(v.at(2).data),
                  std::string(v.at(3).data)};
    // Testing tblName as well drops the indexes and triggers that belong to a shadow table.
    if (shadow.contains(e.name) || shadow.contains(e.tblName)) return Ok();
    if (e.objType == "table") {
      tables.push_back(std::move(e));
    } else if (e.objType == "view") {
      views.push_back(std::move(e));
    } else if (e.objType == "index") {
      indexes.push_back(std::move(e));
    } else if (e.objType == "trigger") {
      triggers.push_back(std::move(e));
    }
    return Ok();
  }));
  // Checked before the output is created, so an unknown name leaves no file behind. The name of an
  // index or trigger also counts as not found.
  if (!table.empty() && tables.empty() && views.empty()) {
    return Fail("table " + Quote(table) + " not found");
  }

  VANTEL_TRY(auto out, backupOutput::create(ctx, target, onProgress));
  VANTEL_TRY_STATUS(out->write(
      "-- SQLite SQL dump generated by Vantel\nPRAGMA foreign_keys=OFF;\nBEGIN TRANSACTION;\n"));
  for (const schemaEntry& t : tables) {
    VANTEL_TRY_STATUS(ctx.Err());
    VANTEL_TRY_STATUS(out->write(statementLine(t.ddl)));
    if (!options.SchemaOnly) VANTEL_TRY_STATUS(dumpSQLiteTableRows(ctx, *reader, t.name, *out));
  }
  // These follow all the rows: triggers must not fire on the replayed INSERTs, and an index is
  // built faster over a full table. Views come before triggers, since a trigger may be attached to
  // a view.
  for (const auto* list : {&views, &indexes, &triggers}) {
    for (const schemaEntry& e : *list) {
      VANTEL_TRY_STATUS(ctx.Err());
      VANTEL_TRY_STATUS(out->write(statementLine(e.ddl)));
    }
  }
  VANTEL_TRY_STATUS(out->write("COMMIT;\n"));
  VANTEL_TRY_STATUS(out->close());
  // The last point at which a cancel still keeps the finished script from being published.
  VANTEL_TRY_STATUS(ctx.Err());
  return out->publish(options.Overwrite, "SQLite SQL dump");
}

}  // namespace vantel::db
