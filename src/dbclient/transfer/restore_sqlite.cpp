// The two SQLite restore methods, both all or nothing on a connection of their own to the
// database file: a database file copied in by the online backup API, and a SQL script run
// statement by statement inside one transaction with foreign key checks off.
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>

#include "base/unique_fd.h"
#include "dbclient/core/client.h"
#include "dbclient/drivers/sqlite/sqlite_driver.h"
#include "dbclient/sql/script_split.h"
#include "dbclient/sql/sql_lexer.h"
#include "dbclient/transfer/restore.h"

namespace vantel::db {

namespace {

// Cancellation is checked and progress reported between steps, so this sets how often both happen.
// With 4096-byte pages a step copies 1 MiB.
constexpr int kBackupStepPages = 256;
constexpr Duration kBusyRetry = std::chrono::milliseconds(20);
constexpr size_t kScriptBufferBytes = 256 * 1024;
// 32 × 1'048'576 bytes; the error text in scriptRun::line states the same limit as 32 MiB and has
// to change with it.
constexpr size_t kMaxStatementBytes = 33'554'432;

// The restore connection's switches: writable, foreign keys off, 5 s for locks held by the
// app's own sessions.
constexpr const char* kRestoreQuery = "?mode=rw&_query_only=0&_foreign_keys=0&_busy_timeout=5000";

// `conn` owns the connection and `handle` is borrowed from it, so the handle must not be used once
// the struct is gone.
struct openedDB {
  std::unique_ptr<driverConn> conn;
  sqlite3* handle = nullptr;
};

Result<openedDB> openRestoreDB(const Client& client) {
  const std::string& dsn = client.dsn();
  if (dsn.empty()) return Fail("this SQLite connection cannot be restored");
  openedDB out;
  // The connection's own query part is replaced, not extended, so none of its options can
  // contradict the restore's switches.
  VANTEL_TRY(out.conn, openDB(dsn.substr(0, dsn.find('?')) + kRestoreQuery));
  VANTEL_TRY(out.handle, sqliteHandle(out.conn.get()));
  // A dump carries values of any size; the app's own guard against oversized values does not
  // fit a restore.
  sqlite3_limit(out.handle, SQLITE_LIMIT_LENGTH, INT_MAX);
  // The two-argument fts3_tokenizer installs a tokenizer from a pointer in SQL: a script could
  // take over the process with it.
  sqlite3_db_config(out.handle, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
  return out;
}

// sqlite3_errmsg describes the most recent call on the handle, so this has to run before any other
// call on it.
Error dbError(sqlite3* db) { return Error(sqlite3_errmsg(db)); }

// Runs one text on the handle; a cancel of ctx interrupts it.
Status run(const Context& ctx, sqlite3* db, const std::string& sql) {
  // sqlite3_interrupt may be called from another thread, but only while the handle is open. The
  // registration is therefore ended as soon as the statement returns.
  AfterCancelHandle stop = AfterCancel(ctx, [db] { sqlite3_interrupt(db); });
  char* err = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
  stop.Stop();
  if (rc == SQLITE_OK) return Ok();
  // The message is copied into a string before sqlite3_free releases it. If SQLite set none, the
  // text comes from the result code.
  std::string text = err ? err : sqlite3_errstr(rc);
  sqlite3_free(err);
  return Fail(std::move(text));
}

// The first column of the first row of `sql`, as text.
Result<std::string> firstValue(sqlite3* db, const char* sql) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) return Fail(dbError(db));
  const int rc = sqlite3_step(st);
  std::optional<std::string> value;
  if (rc == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    // The text pointer dies with the statement, so it is copied before sqlite3_finalize. An SQL
    // NULL becomes an empty string, which still counts as a value.
    value = text ? text : "";
  }
  // The error is picked up before sqlite3_finalize as well, while the handle still describes the
  // failed step.
  Error err = rc == SQLITE_ROW ? Error() : rc == SQLITE_DONE ? Error("no result") : dbError(db);
  sqlite3_finalize(st);
  if (!value) return Fail(std::move(err));
  return *value;
}

// Counts '\n' alone, so a CRLF line end counts once.
size_t lineBreaks(std::string_view s) {
  return static_cast<size_t>(std::count(s.begin(), s.end(), '\n'));
}

std::string_view trimRight(std::string_view s) {
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

std::string upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

std::string atLine(size_t line, std::string_view text) {
  return "line " + std::to_string(line) + ": " + std::string(text);
}

// The script runner's state between lines.
class scriptRun {
 public:
  scriptRun(const Context& ctx, sqlite3* db) : ctx_(ctx), db_(db) {}

  // Adds one line (with its line break); runs what is complete.
  Status line(std::string_view text) {
    pending_.append(text);
    nextLine_ += lineBreaks(text);
    if (pending_.size() > kMaxStatementBytes) {
      return Fail(atLine(pendingLine_, "a statement is larger than 32 MiB"));
    }
    // A cheap filter: the pending text is split again only when a line ends in ';'. A statement
    // followed by a comment on its line waits for a later such line or for finish().
    if (trimRight(text).ends_with(';')) return flush(false);
    return Ok();
  }
  // Runs what is left at the end of the file, where the last statement may lack its ';'.
  Status finish() { return flush(true); }

 private:
  Status flush(bool final) {
    auto split = splitStatements(pending_, "sqlite");
    if (!final) {
      // The ';' may sit inside a quoted string that goes on in the next line. Text that does not
      // yet split cleanly into terminated statements therefore stays in pending_; only the final
      // flush turns that into an error.
      if (!split || split->lexError || split->spans.empty() || !split->spans.back().terminated) {
        return Ok();
      }
    } else if (!split) {
      return Fail(Error::Wrap("line " + std::to_string(pendingLine_), std::move(split).error()));
    } else if (split->lexError) {
      return Fail(Error::Wrap("line " + std::to_string(pendingLine_), *split->lexError));
    }
    const std::string text = std::move(pending_);
    // A moved-from string has no specified content, so it is emptied before new lines are
    // appended.
    pending_.clear();
    const size_t first = pendingLine_;
    pendingLine_ = nextLine_;
    size_t from = 0;
    for (const span& s : split->spans) {
      // Each piece starts where the previous statement stopped, so comments between statements go
      // along with the following one. The line number is counted from s.start instead, past those
      // comments.
      const std::string statement = text.substr(from, s.stop - from);
      const size_t line = first + lineBreaks(std::string_view(text).substr(0, s.start));
      from = s.stop;
      const std::string word = upper(firstToken(statement, "sqlite"));
      // Everything runs inside the transaction restoreSQLiteScript opened. A COMMIT from the file
      // would end it early and put the statements so far beyond rollback, and SQLite refuses a
      // nested BEGIN.
      if (word == "BEGIN" || word == "END" || word == "COMMIT") continue;
      if (word == "ATTACH" || word == "DETACH" || word == "VACUUM") {
        return Fail(atLine(
            first, "the restore refuses ATTACH, DETACH and VACUUM, which reach other files"));
      }
      // The sqlite3 shell ends a dump with ROLLBACK when it met errors. Run here, it would undo
      // the work so far and leave later statements outside the transaction.
      if (word == "ROLLBACK")
        return Fail(atLine(first, "the file rolls back (an incomplete dump)"));
      if (auto ran = run(ctx_, db_, statement); !ran) {
        // After a cancel the statement fails as interrupted; returning the context's error first
        // reports it as a cancel and not as a fault in the file.
        VANTEL_TRY_STATUS(ctx_.Err());
        return Fail(Error::Wrap("line " + std::to_string(line), std::move(ran).error()));
      }
    }
    return Ok();
  }

  const Context& ctx_;
  sqlite3* db_;
  std::string pending_;
  // The line, counted from 1, on which pending_ begins; nextLine_ is the one after all line breaks
  // taken in so far.
  size_t pendingLine_ = 1;
  size_t nextLine_ = 1;
};

}  // namespace

Status restoreSQLiteFile(const Context& ctx, Client& client, restoreReporter& report,
                         const RestoreFile& file) {
  VANTEL_TRY(openedDB dest, openRestoreDB(client));
  openedDB src;
  VANTEL_TRY(src.conn, openDB(sqliteURI(file.Path) + "?mode=ro"));
  VANTEL_TRY(src.handle, sqliteHandle(src.conn.get()));

  auto pageSize = firstValue(src.handle, "PRAGMA page_size");
  if (!pageSize) {
    return Fail(
        Error::Wrap("the file is not a readable SQLite database", std::move(pageSize).error()));
  }
  const int64_t page = std::stoll(*pageSize);
  // Run before the backup starts, so a damaged file is turned away while the destination is still
  // untouched. A sound database answers with the single row "ok"; otherwise the first problem
  // found becomes the error text.
  auto check = firstValue(src.handle, "PRAGMA quick_check");
  if (!check || *check != "ok") {
    return Fail(Error::Wrap("the file failed SQLite's integrity check, nothing was restored",
                            check ? Error(*check) : std::move(check).error()));
  }

  sqlite3_backup* backup = sqlite3_backup_init(dest.handle, "main", src.handle, "main");
  // sqlite3_backup_init leaves its error on the destination handle, not on the source.
  if (backup == nullptr) return Fail(dbError(dest.handle));
  for (;;) {
    if (ctx.IsDone()) {
      // Finishing an unfinished backup leaves the destination as it was.
      sqlite3_backup_finish(backup);
      return ctx.Err();
    }
    const int before = sqlite3_backup_remaining(backup);
    const int rc = sqlite3_backup_step(backup, kBackupStepPages);
    if (rc == SQLITE_DONE) break;
    // Busy and locked are passing states that the next step may get over; any other code ends the
    // backup.
    if (rc != SQLITE_OK && rc != SQLITE_BUSY && rc != SQLITE_LOCKED) {
      Error err(sqlite3_errstr(rc));
      sqlite3_backup_finish(backup);
      return Fail(Error::Wrap("SQLite backup failed, nothing was restored", std::move(err)));
    }
    const int remaining = sqlite3_backup_remaining(backup);
    if (rc != SQLITE_OK && remaining == before && remaining > 0) (void)SleepFor(ctx, kBusyRetry);
    const int64_t pages = sqlite3_backup_pagecount(backup);
    // With 1000 pages of 4096 bytes and 744 remaining, this reports 256 × 4096 = 1'048'576 of
    // 4'096'000 bytes.
    report.send((pages - remaining) * page, pages * page, {}, false);
  }
  if (sqlite3_backup_finish(backup) != SQLITE_OK) return Fail(dbError(dest.handle));
  return Ok();
}

Status restoreSQLiteScript(const Context& ctx, Client& client, restoreReporter& report,
                           const RestoreFile& file) {
  VANTEL_TRY(openedDB dest, openRestoreDB(client));
  UniqueFd fd(::open(file.Path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid())
    return Fail(Error::Wrap("cannot read the restore file", Error(std::strerror(errno))));
  // IMMEDIATE takes the write lock now, so a database held by another session fails here and not
  // halfway through the script.
  if (auto begun = run(Context::Background(), dest.handle, "BEGIN IMMEDIATE"); !begun) {
    return Fail(Error::Wrap("SQLite could not start the restore", std::move(begun).error()));
  }
  bool committed = false;
  // Rolls back on every early return, a failed COMMIT included. It is declared after `dest`, so it
  // is destroyed first, while the handle is still open.
  struct rollback {
    sqlite3* db;
    bool& done;
    ~rollback() {
      if (!done) (void)run(Context::Background(), db, "ROLLBACK");
    }
  } guard{dest.handle, committed};

  scriptRun script(ctx, dest.handle);
  std::string buf(kScriptBufferBytes, '\0');
  // Carries an unfinished line from one read to the next, since a buffer can end anywhere in it.
  std::string line;
  int64_t read = 0;
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0)
      return Fail(Error::Wrap("cannot read the restore file", Error(std::strerror(errno))));
    if (n == 0) break;
    read += n;
    report.send(read, report.total(), {}, false);
    std::string_view chunk(buf.data(), static_cast<size_t>(n));
    while (!chunk.empty()) {
      const size_t nl = chunk.find('\n');
      if (nl == std::string_view::npos) {
        line.append(chunk);
        // A line with no end yet still counts against the statement limit.
        if (line.size() > kMaxStatementBytes) {
          // The line alone is over the limit, so this call fails and ends the restore before more
          // of it is read into memory.
          VANTEL_TRY_STATUS(script.line(line));
          line.clear();
        }
        break;
      }
      line.append(chunk.substr(0, nl + 1));
      chunk.remove_prefix(nl + 1);
      VANTEL_TRY_STATUS(script.line(line));
      line.clear();
      // Checked after each line, so a cancel also takes effect where lines only pile up and no
      // statement runs.
      VANTEL_TRY_STATUS(ctx.Err());
    }
  }
  // The last line may have no line break, in which case the loop has not handed it over.
  if (!line.empty()) VANTEL_TRY_STATUS(script.line(line));
  VANTEL_TRY_STATUS(script.finish());
  // Runs on the background context, so a late cancel cannot interrupt the commit halfway.
  if (auto done = run(Context::Background(), dest.handle, "COMMIT"); !done) {
    return Fail(Error::Wrap("SQLite could not commit the restore", std::move(done).error()));
  }
  committed = true;
  return Ok();
}

}  // namespace vantel::db
