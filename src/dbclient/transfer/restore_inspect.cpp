// The review of a restore: the file's kind from the signatures in its first 64 KiB, the method
// the connection's engine takes it with, the client tool, and the warnings.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/unique_fd.h"
#include "dbclient/core/client.h"
#include "dbclient/sql/script_split.h"
#include "dbclient/sql/sql_lexer.h"
#include "dbclient/sql/statement_check.h"
#include "dbclient/transfer/restore.h"
#include "dbclient/transfer/tool_connection.h"

namespace vantel::db {

namespace {

constexpr const char* kPrivilegesNote =
    "The file runs as written with this connection's privileges: the app's checks on typed SQL "
    "(such as blocked GRANT, roles and database DDL) do not apply to it.";
constexpr const char* kPostgresDump =
    "this is a PostgreSQL dump; restore it into a PostgreSQL connection";
constexpr const char* kMySQLDump =
    "this is a MySQL dump; restore it into a MySQL or MariaDB connection";
constexpr const char* kSQLiteFile =
    "this is a SQLite database file; open it as a SQLite connection instead";

Error osError(int err) { return Error(std::strerror(err)); }

// Only ASCII letters change, whatever the locale, so the result keeps the length and byte offsets
// of the input.
std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// What the head gives away about the file. Several flags can be set at once, so each branch of
// decide() refuses the other engines' files before it picks a method.
struct signatures {
  bool sqlite = false;
  bool custom = false;
  bool tar = false;
  bool mysql = false;
  bool plainPostgres = false;
  // InspectRestore skips its NUL check and its DROP TABLE search for these formats, because both
  // only make sense on text.
  bool binary() const { return sqlite || custom || tar; }
  bool postgres() const { return custom || tar || plainPostgres; }
};

// Takes the head twice: binary signatures are compared byte for byte in `head`, text markers in
// the uppercased `up`, where case no longer matters.
signatures readSignatures(std::string_view head, std::string_view up) {
  signatures s;
  // The explicit length of 16 keeps the closing NUL in the comparison. Built from the literal
  // alone, the view would stop at 15 characters and also match a text file that merely starts with
  // those words.
  s.sqlite = head.starts_with(std::string_view("SQLite format 3\0", 16));
  s.custom = head.starts_with("PGDMP");
  // A tar header has its magic at offset 257, so the size test keeps substr in range and the five
  // bytes 257 to 261 present. Any tar archive passes that much; the toc.dat entry is what marks
  // one written by pg_dump.
  s.tar = head.size() > 262 && head.substr(257, 5) == "ustar" &&
          head.find("toc.dat") != std::string_view::npos;
  // mariadb-dump writes a sandbox comment first and its marker on the second line.
  s.mysql = up.starts_with("-- MYSQL DUMP") || up.starts_with("-- MARIADB DUMP") ||
            up.find("\n-- MYSQL DUMP") != std::string::npos ||
            up.find("\n-- MARIADB DUMP") != std::string::npos;
  // pg_dump writes a bare "--" line before its title, so the marker is looked for anywhere in the
  // head and not just at the start.
  s.plainPostgres = up.find("-- POSTGRESQL DATABASE DUMP") != std::string::npos;
  return s;
}

// Whether the head of a psql script holds a transaction statement of its own, which ends
// psql's one transaction early.
bool commitsOnItsOwn(std::string_view head) {
  auto split = splitStatements(head, "postgres");
  if (!split) return false;
  for (const span& s : split->spans) {
    std::string_view st = head.substr(s.start, s.end - s.start);
    if (!TransactionControl(st, "postgres").empty()) return true;
    // In PostgreSQL END is a synonym for COMMIT, so it counts as well.
    if (upper(firstToken(st, "postgres")) == "END") return true;
  }
  return false;
}

// Compares device and inode, so a symbolic link, a hard link or another spelling of the path still
// counts as the same file. If either path is empty or stat fails on it, the answer is false.
bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  if (a.empty() || ::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// f.Method must be set before the call, since it doubles as the name of the program to look for.
// The failure text speaks of PostgreSQL tools, which is why the MySQL branch does its own search.
Status findTool(RestoreFile& f, const std::vector<std::string>& dirs) {
  foundTool t = findBackupTool(f.Method, dirs);
  if (t.path.empty()) return Fail(f.Method + " not found on PATH; install PostgreSQL client tools");
  f.tool = std::move(t.path);
  f.pathEnv = std::move(t.pathEnv);
  return Ok();
}

// The names must match the ones decide() assigns. Anything that matches no test, such as "SQLite",
// gets the last line.
std::string commandOf(std::string_view method) {
  if (method == "pg_restore") {
    return "pg_restore --single-transaction --exit-on-error --no-owner --no-privileges";
  }
  if (method == "psql") return "psql --single-transaction --set=ON_ERROR_STOP=1 --no-psqlrc";
  if (method == "mysql" || method == "mariadb") {
    return std::string(method) + " --batch (statements commit as they run)";
  }
  if (method == "SQLite backup API") return "SQLite online backup API, one transaction";
  return "SQLite, one transaction, foreign keys off";
}

// Fills in the format, method, atomicity and notes for the connection's dialect, plus the tool
// where one is needed. A failure here ends the inspection, so a half-filled `f` never reaches the
// caller.
Status decide(const Client& client, RestoreFile& f, const signatures& sig, std::string_view head,
              std::string_view up) {
  const std::string& dialect = client.Dialect();
  f.Format = "SQL script";
  if (dialect == "mysql") {
    if (sig.sqlite) return Fail(kSQLiteFile);
    if (sig.postgres()) return Fail(kPostgresDump);
    // mysql is preferred and mariadb is the fallback. Method is set only once a tool is found, so
    // an empty Method after the loop means that neither exists.
    for (const char* name : {"mysql", "mariadb"}) {
      foundTool t = findBackupTool(name, mysqlToolDirs());
      if (t.path.empty()) continue;
      f.Method = name;
      f.tool = std::move(t.path);
      f.pathEnv = std::move(t.pathEnv);
      break;
    }
    if (f.Method.empty()) {
      return Fail(
          "mysql (or mariadb) client not found on PATH; install MySQL or MariaDB client tools");
    }
    f.Atomic = false;
    f.Notes.emplace_back(
        "Not all or nothing: MySQL commits each CREATE and DROP on its own, so a failure or "
        "cancel leaves the statements before it applied.");
    if (up.find("\nUSE ") != std::string::npos || up.find("CREATE DATABASE") != std::string::npos) {
      f.Notes.emplace_back(
          "The file selects or creates its own database (USE / CREATE DATABASE), so it may "
          "write outside the current one.");
    }
    return Ok();
  }
  if (dialect == "sqlite") {
    if (sig.postgres()) return Fail(kPostgresDump);
    if (sig.mysql) return Fail(kMySQLDump);
    // PostgreSQL and MySQL dumps are already refused here, so whatever lacks the SQLite signature
    // is run as a script, including plain SQL that carries no known marker.
    if (!sig.sqlite) {
      f.Method = "SQLite";
      f.Atomic = true;
      f.Notes.emplace_back(
          "Runs the file's statements in one transaction with foreign key checks off, as the "
          "sqlite3 shell does.");
      return Ok();
    }
    const std::string own = sqliteDSNPath(client.dsn());
    if (own.empty()) {
      return Fail(
          "restoring a binary SQLite file is only supported for local SQLite files; choose a "
          ".sql dump instead");
    }
    if (sameFile(own, f.Path))
      return Fail("this is the open database itself; choose a backup file");
    f.Format = "SQLite database file";
    // Restore picks its runner by this exact text, and InspectRestore and commandOf compare it
    // too. Changed here alone, it would fall through Restore's tests to the MySQL runner.
    f.Method = "SQLite backup API";
    f.Atomic = true;
    f.Notes.emplace_back(
        "Replaces the whole database with the file's contents: tables that are not in the file "
        "are removed.");
    return Ok();
  }
  if (dialect == "postgres") {
    if (sig.sqlite) return Fail(kSQLiteFile);
    if (sig.mysql) return Fail(kMySQLDump);
    // Holds for pg_restore, which runs with --single-transaction; the psql path below takes it
    // back when the script has transaction statements of its own.
    f.Atomic = true;
    if (sig.custom || sig.tar) {
      f.Format = sig.tar ? "pg_dump tar format" : "pg_dump custom format";
      f.Method = "pg_restore";
      VANTEL_TRY_STATUS(findTool(f, postgresToolDirs()));
      f.Notes.emplace_back(
          "Ownership and privileges in the dump are skipped (--no-owner --no-privileges), so "
          "roles need not exist here.");
      return Ok();
    }
    f.Method = "psql";
    VANTEL_TRY_STATUS(findTool(f, postgresToolDirs()));
    f.Notes.emplace_back(
        "psql runs the file in restricted mode: a backslash command in it (\\! shell commands "
        "included) is refused and stops the restore. Restore only files you trust.");
    f.Notes.emplace_back(
        "Statements such as ALTER ... OWNER TO need those roles to exist here; otherwise the "
        "restore fails and nothing changes.");
    if (commitsOnItsOwn(head)) {
      f.Atomic = false;
      f.Notes.emplace_back(
          "The file commits on its own, so a failure or cancel may leave part of it applied.");
    }
    return Ok();
  }
  return Fail("restore is not supported for dialect \"" + dialect + "\"");
}

}  // namespace

std::string sqliteDSNPath(std::string_view dsn) {
  if (!dsn.starts_with("file://")) return {};
  std::string_view rest = dsn.substr(7);
  // The query is cut off before decoding, so an escaped "%3F" stays part of the file name. Without
  // a '?', find returns npos and the whole rest is kept.
  rest = rest.substr(0, rest.find('?'));
  std::string out;
  for (size_t i = 0; i < rest.size(); ++i) {
    // Only a '%' followed by two hex digits is decoded, which also keeps std::stoi from throwing.
    // Any other '%' is copied as it stands, so "50%.db" survives.
    if (rest[i] == '%' && i + 2 < rest.size() &&
        std::isxdigit(static_cast<unsigned char>(rest[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(rest[i + 2]))) {
      out += static_cast<char>(std::stoi(std::string(rest.substr(i + 1, 2)), nullptr, 16));
      i += 2;
      continue;
    }
    out += rest[i];
  }
  return out;
}

Result<RestoreFile> InspectRestore(const Client* client, std::string_view path) {
  if (client == nullptr) return Fail("open a SQLite file or PostgreSQL/MySQL connection first");
  // all_of is true for an empty range, so an empty path counts as blank too.
  const bool blank = std::all_of(path.begin(), path.end(), [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  });
  // A NUL inside the path would cut it short at the c_str() calls below, and another file would be
  // opened than the one named.
  if (blank || path.find('\0') != std::string_view::npos) return Fail("enter the file to restore");
  RestoreFile f;
  std::error_code ec;
  f.Path = std::filesystem::absolute(std::filesystem::path(path), ec).string();
  if (ec) return Fail(Error::Wrap("invalid restore file path", Error(ec.message())));

  struct stat st {};
  if (::stat(f.Path.c_str(), &st) != 0) {
    return Fail(Error::Wrap("cannot read the restore file", osError(errno)));
  }
  // Tested before the regular-file check so that a directory-format dump gets advice and not just
  // the general refusal.
  if (S_ISDIR(st.st_mode)) {
    return Fail(
        "the restore file is a directory; pg_dump directory format is not supported, dump with "
        "--format=custom, tar or plain");
  }
  if (!S_ISREG(st.st_mode)) return Fail("the restore file must be a regular file");
  if (st.st_size == 0) return Fail("the restore file is empty");
  f.Size = st.st_size;
  // Seconds and nanoseconds are joined into one number: 2 s and 5 ns give 2'000'000'005. Restore
  // compares it for equality, so dropping the nanoseconds would hide a rewrite within the same
  // second.
  f.ModTime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;

  std::string head(kRestoreHeadBytes, '\0');
  size_t got = 0;
  {
    // O_NONBLOCK matters if the path has become a FIFO since the stat: a plain read-only open
    // would wait there for a writer.
    UniqueFd fd(::open(f.Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid()) return Fail(Error::Wrap("cannot read the restore file", osError(errno)));
    // read may return less than asked, so the loop goes on until the buffer is full or the file
    // ends.
    while (got < head.size()) {
      const ssize_t n = ::read(fd.get(), head.data() + got, head.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Fail(Error::Wrap("cannot read the restore file", osError(errno)));
      if (n == 0) break;
      got += static_cast<size_t>(n);
    }
  }
  // Cuts off the unused zero bytes. Left in place, they would make every text file shorter than 64
  // KiB fail the NUL check below.
  head.resize(got);
  const std::string up = upper(head);
  const signatures sig = readSignatures(head, up);
  // A NUL in a file without a binary signature means it is not plain SQL text; a script saved as
  // UTF-16 is refused here too.
  if (!sig.binary() && head.find('\0') != std::string::npos) {
    return Fail("this is not a SQL dump or a database file this connection can restore");
  }
  VANTEL_TRY_STATUS(decide(*client, f, sig, head, up));
  // The backup API copies pages and runs no SQL from the file, so the note applies to every other
  // method.
  if (f.Method != "SQLite backup API") f.Notes.emplace_back(kPrivilegesNote);
  if (!sig.binary() && up.find("DROP TABLE") != std::string::npos) {
    f.Notes.emplace_back(
        "The file drops tables before creating them: existing tables with the same names are "
        "replaced.");
  }
  f.Command = commandOf(f.Method);
  return f;
}

}  // namespace vantel::db
