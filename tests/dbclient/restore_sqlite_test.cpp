// Restores into real SQLite files: the review of many kinds of file, round trips of the backup
// methods' own output and of hand-written scripts, the refusals that leave the file as it was,
// the workspace front (write mode, open transaction, a file touched after review, a cancel) and
// the progress reports.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sodium.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "dbclient/core/workspace.h"
#include "dbclient/transfer/backup.h"
#include "dbclient/transfer/restore.h"
#include "fixtures/libsql_peer.h"
#include "sqlite_fixture.h"
#include "support/test_env.h"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace vantel::db {
namespace {

namespace fs = std::filesystem;
using testing::OpenClient;
using testing::Script;
using vantel::testing::ReadFile;
using vantel::testing::TempDir;
using vantel::testing::WriteFile;

std::string SHA256(const fs::path& p) {
  const std::string bytes = ReadFile(p);
  unsigned char out[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(out, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return std::string(reinterpret_cast<char*>(out), sizeof out);
}

// Each user table's name, row count and a checksum of its rows (types and bytes), in name order.
std::string Contents(const fs::path& file) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  std::vector<std::string> tables;
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                     "'sqlite_%' AND name NOT LIKE 'docs_%' AND name NOT LIKE 'boxes_%' "
                     "ORDER BY name",
                     -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW) {
    tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  }
  sqlite3_finalize(st);
  std::string out;
  std::hash<std::string> hash;
  for (const std::string& t : tables) {
    std::string all;
    size_t rows = 0;
    const std::string sql = "SELECT * FROM \"" + t + "\" ORDER BY 1";
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
    while (sqlite3_step(st) == SQLITE_ROW) {
      ++rows;
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        all += std::to_string(sqlite3_column_type(st, i)) + ":";
        const auto* p = static_cast<const char*>(sqlite3_column_blob(st, i));
        all.append(p == nullptr ? "" : p, static_cast<size_t>(sqlite3_column_bytes(st, i)));
        all += '|';
      }
    }
    sqlite3_finalize(st);
    out += t + " " + std::to_string(rows) + " " + std::to_string(hash(all)) + "\n";
  }
  sqlite3_close(db);
  return out;
}

// The Contents line of one table.
std::string TableLine(const fs::path& file, const std::string& table) {
  std::istringstream in(Contents(file));
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(table + " ")) return line;
  }
  return "";
}

class RestoreSQLiteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Script(dst_, "CREATE TABLE old (x); INSERT INTO old VALUES (1);");
    client_ = OpenClient(dst_);
    ASSERT_TRUE(client_);
  }

  void MakeSource() {
    Script(src_, R"(
      CREATE TABLE items (id INTEGER PRIMARY KEY, t TEXT, b BLOB, r REAL);
      CREATE TABLE log (x);
      CREATE VIRTUAL TABLE docs USING fts4(body);
      CREATE VIRTUAL TABLE boxes USING rtree(id, minX, maxX, minY, maxY);
      CREATE TRIGGER items_log AFTER INSERT ON items BEGIN INSERT INTO log VALUES (NEW.id); END;
      INSERT INTO items (t, b, r) VALUES ('it''s', X'00AB', 3), ('x' || char(0) || 'y', X'', 1e100);
      INSERT INTO items (t, b, r) VALUES (NULL, randomblob(10485760), 9e999);
      INSERT INTO docs (body) VALUES ('the quick brown fox'), ('lazy dog');
      INSERT INTO boxes VALUES (1, 0, 10, 0, 10), (2, 6, 8, 6, 8);
    )");
  }

  Result<RestoreResult> RestoreFileAt(const fs::path& p,
                                      const RestoreProgressFunc& progress = nullptr,
                                      const Context& ctx = Context::Background()) {
    auto review = InspectRestore(client_.get(), p.string());
    if (!review) return Fail(std::move(review).error());
    return Restore(ctx, client_.get(), progress, *review);
  }

  // Restoring the script `sql` fails with `message` and leaves the database file as it was.
  void ExpectRefused(const std::string& sql, const std::string& message) {
    const fs::path p = dir_ / "bad.sql";
    WriteFile(p, sql);
    const std::string before = SHA256(dst_);
    auto r = RestoreFileAt(p);
    ASSERT_FALSE(r.has_value()) << sql.substr(0, 80);
    EXPECT_EQ(r.error().message(), message);
    EXPECT_EQ(SHA256(dst_), before);
  }

  TempDir dir_;
  fs::path src_ = dir_ / "src.db";
  fs::path dst_ = dir_ / "dst.db";
  std::shared_ptr<Client> client_;
};

TEST_F(RestoreSQLiteTest, InspectionByKindOfFile) {
  Script(dir_ / "other.db", "CREATE TABLE t (x);");
  std::string tar(600, '\0');
  tar.replace(0, 7, "toc.dat");
  tar.replace(257, 5, "ustar");
  const std::string sandbox =
      "/*M!999999\\- enable the sandbox mode */ \n-- MariaDB dump 10.19-10.11.19-MariaDB\n";
  struct Case {
    std::string name;
    std::string bytes;  // empty: the file is already there
    std::string error;  // empty: inspection passes with `method`
    std::string method;
  } cases[] = {
      {"other.db", "", "", "SQLite backup API"},
      {"custom.dump", "PGDMP\x01\x0e",
       "this is a PostgreSQL dump; restore it into a PostgreSQL connection"},
      {"tar263.tar", tar.substr(0, 263),
       "this is a PostgreSQL dump; restore it into a PostgreSQL connection"},
      {"tar262.tar", tar.substr(0, 262),
       "this is not a SQL dump or a database file this connection can restore"},
      {"plain.sql", "SET x;\n-- PostgreSQL database dump\n",
       "this is a PostgreSQL dump; restore it into a PostgreSQL connection"},
      {"my.sql", "-- mysql dump 10.13\nCREATE TABLE t (x);\n",
       "this is a MySQL dump; restore it into a MySQL or MariaDB connection"},
      {"maria.sql", sandbox, "this is a MySQL dump; restore it into a MySQL or MariaDB connection"},
      {"midline.sql", "SELECT 1; -- MySQL dump\n", "", "SQLite"},
      {"utf16.sql", std::string("C\0R\0E\0A\0T\0E\0", 12),
       "this is not a SQL dump or a database file this connection can restore"},
      {"empty.sql", std::string(), "the restore file is empty"},
  };
  for (const Case& c : cases) {
    const fs::path p = dir_ / c.name;
    if (!fs::exists(p)) WriteFile(p, c.bytes);
    auto r = InspectRestore(client_.get(), p.string());
    if (c.error.empty()) {
      ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error().message();
      EXPECT_EQ(r->Method, c.method) << c.name;
      EXPECT_EQ(r->Path, p.string());
      EXPECT_EQ(r->Size, static_cast<int64_t>(fs::file_size(p)));
      EXPECT_TRUE(r->Atomic);
      EXPECT_TRUE(r->tool.empty());
    } else {
      ASSERT_FALSE(r.has_value()) << c.name;
      EXPECT_EQ(r.error().message(), c.error) << c.name;
    }
  }

  // Other kinds of path.
  fs::create_directory(dir_ / "folder");
  ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  fs::create_symlink(dst_, dir_ / "link.db");
  struct Refusal {
    std::string path;
    std::string error;
  } refusals[] = {
      {(dir_ / "folder").string(),
       "the restore file is a directory; pg_dump directory format is not supported, dump with "
       "--format=custom, tar or plain"},
      {(dir_ / "fifo").string(), "the restore file must be a regular file"},
      {(dir_ / "link.db").string(), "this is the open database itself; choose a backup file"},
      {(dir_ / "." / "dst.db").string(), "this is the open database itself; choose a backup file"},
      {"  ", "enter the file to restore"},
      {std::string("a\0b", 3), "enter the file to restore"},
  };
  for (const Refusal& c : refusals) {
    auto r = InspectRestore(client_.get(), c.path);
    ASSERT_FALSE(r.has_value()) << c.path;
    EXPECT_EQ(r.error().message(), c.error) << c.path;
  }
  auto missing = InspectRestore(client_.get(), (dir_ / "none.sql").string());
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().message().starts_with("cannot read the restore file: "));
  EXPECT_EQ(InspectRestore(nullptr, "x.sql").error().message(),
            "open a SQLite file or PostgreSQL/MySQL connection first");
}

TEST_F(RestoreSQLiteTest, NotesAndCommandPerMethod) {
  WriteFile(dir_ / "drops.sql", "DROP TABLE IF EXISTS t;\nCREATE TABLE t (x);\n");
  auto script = InspectRestore(client_.get(), (dir_ / "drops.sql").string());
  ASSERT_TRUE(script.has_value());
  EXPECT_EQ(script->Format, "SQL script");
  EXPECT_EQ(script->Command, "SQLite, one transaction, foreign keys off");
  EXPECT_EQ(script->Notes,
            (std::vector<std::string>{
                "Runs the file's statements in one transaction with foreign key checks off, as "
                "the sqlite3 shell does.",
                "The file runs as written with this connection's privileges: the app's checks on "
                "typed SQL (such as blocked GRANT, roles and database DDL) do not apply to it.",
                "The file drops tables before creating them: existing tables with the same names "
                "are replaced."}));

  Script(src_, "CREATE TABLE t (x);");
  auto file = InspectRestore(client_.get(), src_.string());
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->Format, "SQLite database file");
  EXPECT_EQ(file->Command, "SQLite online backup API, one transaction");
  EXPECT_EQ(file->Notes, (std::vector<std::string>{
                             "Replaces the whole database with the file's contents: tables that "
                             "are not in the file are removed."}));
}

// Each backup method's output restored into a fresh database gives the source's tables back.
TEST_F(RestoreSQLiteTest, RoundTripsOfBackupsAndDumps) {
  MakeSource();
  auto source = OpenClient(src_);
  ASSERT_TRUE(source);
  struct Case {
    std::string name;
    std::string table;   // a one-table dump of the backup; empty: the file copy
    bool shell = false;  // the sqlite3 program's .dump instead
    std::string method;
  } cases[] = {
      {"copy.db", "", false, "SQLite backup API"},
      {"items.sql", "items", false, "SQLite"},
      {"shell.sql", "", true, "SQLite"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path out = dir_ / c.name;
    if (c.shell) {
      const std::string cmd = "sqlite3 '" + src_.string() + "' .dump > '" + out.string() + "'";
      ASSERT_EQ(std::system(cmd.c_str()), 0);
    } else {
      auto b = Backup(Context::Background(), source.get(),
                      BackupOptions{.OutputPath = out.string(), .Table = c.table}, nullptr);
      ASSERT_TRUE(b.has_value()) << b.error().message();
    }
    const fs::path fresh = dir_ / ("fresh-" + c.name + ".db");
    Script(fresh, "CREATE TABLE gone (x); DROP TABLE gone;");
    client_ = OpenClient(fresh);
    auto r = RestoreFileAt(out);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(r->File.Method, c.method);
    if (c.shell) {
      // The shell's own dump is compared with what the shell itself makes of it.
      const fs::path replay = dir_ / "replay.db";
      const std::string cmd = "sqlite3 '" + replay.string() + "' < '" + out.string() + "'";
      ASSERT_EQ(std::system(cmd.c_str()), 0);
      EXPECT_EQ(Contents(fresh), Contents(replay));
    } else if (c.table.empty()) {
      EXPECT_EQ(Contents(fresh), Contents(src_));
    } else {
      EXPECT_EQ(Contents(fresh), TableLine(src_, "items") + "\n");
    }
  }
}

// A script with its own transaction, a trigger whose body lines end in ";", and a last
// statement without a ";" restores whole.
TEST_F(RestoreSQLiteTest, ScriptWithItsOwnTransactionAndATrigger) {
  WriteFile(dir_ / "own.sql",
            "PRAGMA foreign_keys=OFF;\n"
            "BEGIN TRANSACTION;\n"
            "CREATE TABLE child (id INTEGER PRIMARY KEY, parent REFERENCES parent(id));\n"
            "INSERT INTO child VALUES (1, 7);\n"
            "CREATE TABLE parent (id INTEGER PRIMARY KEY, note TEXT);\n"
            "INSERT INTO parent VALUES (7, 'semi;colon\n;still text');\n"
            "CREATE TRIGGER child_add AFTER INSERT ON child\n"
            "BEGIN\n"
            "  UPDATE parent SET note = note || '+';\n"
            "  INSERT INTO old VALUES (NEW.id);\n"
            "END;\n"
            "COMMIT;\n"
            "INSERT INTO child VALUES (2, 7)");
  auto r = RestoreFileAt(dir_ / "own.sql");
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(Contents(dst_), Contents([&] {
              const fs::path want = dir_ / "want.db";
              Script(want,
                     "CREATE TABLE child (id INTEGER PRIMARY KEY, parent);"
                     "INSERT INTO child VALUES (1, 7), (2, 7);"
                     "CREATE TABLE old (x); INSERT INTO old VALUES (1), (2);"
                     "CREATE TABLE parent (id INTEGER PRIMARY KEY, note TEXT);"
                     "INSERT INTO parent VALUES (7, 'semi;colon' || char(10) || ';still text+');");
              return want;
            }()));
}

TEST_F(RestoreSQLiteTest, RefusalsLeaveTheFileUnchanged) {
  const std::string big(33'554'433, 'x');
  struct Case {
    std::string sql;
    std::string error;
  } cases[] = {
      {"INSERT INTO old VALUES (2);\nCREATE TABLE a (x);\nROLLBACK;\n",
       "line 3: the file rolls back (an incomplete dump)"},
      {"INSERT INTO old VALUES (2);\nATTACH 'other.db' AS o;\n",
       "line 2: the restore refuses ATTACH, DETACH and VACUUM, which reach other files"},
      {"INSERT INTO old VALUES (2);\nVACUUM;\n",
       "line 2: the restore refuses ATTACH, DETACH and VACUUM, which reach other files"},
      {"INSERT INTO old VALUES (2);\nINSERT INTO old VALUES ('" + big + "');\n",
       "line 2: a statement is larger than 32 MiB"},
      {"SELECT fts3_tokenizer('simple', X'0000000000000000');\n", "line 1: fts3tokenize disabled"},
      {"INSERT INTO old VALUES (2);\nINSERT INTO missing VALUES (1);\n",
       "line 2: no such table: missing"},
  };
  for (const Case& c : cases) ExpectRefused(c.sql, c.error);

  // A damaged database file fails its check before anything is copied.
  MakeSource();
  std::string bytes = ReadFile(src_);
  for (size_t i = 4096 * 3; i < 4096 * 6; ++i) bytes[i] = static_cast<char>(0x5a);
  WriteFile(dir_ / "damaged.db", bytes);
  const std::string before = SHA256(dst_);
  auto r = RestoreFileAt(dir_ / "damaged.db");
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().message().starts_with(
      "the file failed SQLite's integrity check, nothing was restored: "))
      << r.error().message();
  EXPECT_EQ(SHA256(dst_), before);
}

TEST_F(RestoreSQLiteTest, CancelledRunsChangeNothing) {
  MakeSource();
  std::string script;
  for (int i = 0; i < 2000; ++i) script += "INSERT INTO old VALUES (" + std::to_string(i) + ");\n";
  WriteFile(dir_ / "many.sql", script);
  for (const fs::path& p : {src_, dir_ / "many.sql"}) {
    const std::string before = SHA256(dst_);
    auto [ctx, cancel] = WithCancel(Context::Background());
    cancel();
    auto r = RestoreFileAt(p, nullptr, ctx);
    ASSERT_FALSE(r.has_value()) << p;
    EXPECT_TRUE(r.error().Is(kCanceled)) << r.error().message();
    EXPECT_EQ(SHA256(dst_), before);
  }
}

// A remote libSQL connection has no local file: a database file is refused at review and a
// script, which passes review, at its run.
TEST_F(RestoreSQLiteTest, RemoteConnectionsTakeNoRestore) {
  fixtures::LibsqlPeer peer;
  peer.Start();
  Config c;
  c.Path = "libsql://u:test-token@127.0.0.1:" + std::to_string(peer.port()) + "?tls=false";
  auto remote = Client::Open(Context::Background(), c);
  ASSERT_TRUE(remote.has_value()) << remote.error().message();
  EXPECT_EQ(InspectRestore(remote->get(), dst_.string()).error().message(),
            "restoring a binary SQLite file is only supported for local SQLite files; choose a "
            ".sql dump instead");
  WriteFile(dir_ / "a.sql", "CREATE TABLE a (x);\n");
  auto review = InspectRestore(remote->get(), (dir_ / "a.sql").string());
  ASSERT_TRUE(review.has_value()) << review.error().message();
  EXPECT_EQ(Restore(Context::Background(), remote->get(), nullptr, *review).error().message(),
            "this SQLite connection cannot be restored");
}

class RestoreWorkspaceTest : public RestoreSQLiteTest {
 protected:
  Response Run(Workspace& w, Request r) { return w.Execute(Context::Background(), nullptr, r); }
  void Connect(Workspace& w, bool write) {
    Request r;
    r.Action = "connect";
    r.Path = dst_.string();
    ASSERT_EQ(Run(w, r).Error, "");
    if (write) {
      Request on;
      on.Action = "write_mode";
      on.WriteMode = true;
      ASSERT_EQ(Run(w, on).Error, "");
    }
  }
};

TEST_F(RestoreWorkspaceTest, RefusalsBeforeTheRun) {
  WriteFile(dir_ / "a.sql", "CREATE TABLE a (x);\n");
  auto review = InspectRestore(client_.get(), (dir_ / "a.sql").string());
  ASSERT_TRUE(review.has_value());
  Workspace none;
  EXPECT_EQ(Restore(Context::Background(), none, nullptr, *review).status.error().message(),
            "open a connection first");

  Workspace readOnly;
  Connect(readOnly, false);
  RestoreFile junk = *review;
  junk.Path = (dir_ / "missing.sql").string();
  EXPECT_EQ(Restore(Context::Background(), readOnly, nullptr, junk).status.error().message(),
            "turn write mode on to restore");

  Workspace w;
  Connect(w, true);
  Request begin;
  begin.Action = "begin";
  ASSERT_EQ(Run(w, begin).Error, "");
  EXPECT_EQ(Restore(Context::Background(), w, nullptr, *review).status.error().message(),
            "commit or roll back the open transaction first; a restore commits on its own. "
            "Nothing was restored");
  Request rollback;
  rollback.Action = "rollback";
  ASSERT_EQ(Run(w, rollback).Error, "");

  // Touched after review: same size and bytes, a modification time one nanosecond later.
  struct timespec times[2] = {{0, UTIME_OMIT}, {0, 0}};
  times[1].tv_sec = review->ModTime / 1'000'000'000;
  times[1].tv_nsec = review->ModTime % 1'000'000'000 + 1;
  if (times[1].tv_nsec == 1'000'000'000) times[1] = {times[1].tv_sec + 1, 0};
  ASSERT_EQ(utimensat(AT_FDCWD, review->Path.c_str(), times, 0), 0);
  EXPECT_EQ(Restore(Context::Background(), w, nullptr, *review).status.error().message(),
            "the file changed since you reviewed it; review the restore again. Nothing was "
            "restored");
  EXPECT_TRUE(TableLine(dst_, "old").starts_with("old 1 "));
  EXPECT_EQ(w.tables(), (std::vector<std::string>{"old"}));
}

TEST_F(RestoreWorkspaceTest, CancelledRunStillRefreshesTheCatalog) {
  Workspace w;
  Connect(w, true);
  WriteFile(dir_ / "a.sql", "CREATE TABLE a (x);\n");
  auto review = InspectRestore(w.client().get(), (dir_ / "a.sql").string());
  ASSERT_TRUE(review.has_value());
  Script(dst_, "CREATE TABLE made_meanwhile (x);");
  auto [ctx, cancel] = WithCancel(Context::Background());
  cancel();
  RestoreOutcome out = Restore(ctx, w, nullptr, *review);
  ASSERT_FALSE(out.status.has_value());
  EXPECT_TRUE(out.status.error().Is(kCanceled));
  EXPECT_EQ(out.result.File.Path, review->Path);
  EXPECT_EQ(out.result.Elapsed, Duration{});
  EXPECT_EQ(out.result.Tables, (std::vector<std::string>{"made_meanwhile", "old"}));

  RestoreOutcome done = Restore(Context::Background(), w, nullptr, *review);
  ASSERT_TRUE(done.status.has_value()) << done.status.error().message();
  EXPECT_EQ(done.result.Tables, (std::vector<std::string>{"a", "made_meanwhile", "old"}));
  EXPECT_EQ(done.result.Catalog.size(), 3u);
}

// Reports on a clock that moves only when told: at most one each 100 ms, a later one still
// carries the latest values, and the last shows the whole file.
TEST_F(RestoreSQLiteTest, ReportsAreSpacedAndTheLastShowsTheWholeFile) {
  auto clock = std::make_shared<FakeClock>();
  std::vector<RestoreProgress> seen;
  restoreReporter report(clock, 1000, [&](const RestoreProgress& p) { seen.push_back(p); });
  report.send(10, 1000, "one", false);
  report.send(20, 1000, {}, false);
  clock->Advance(std::chrono::milliseconds(99));
  report.send(30, 1000, "two", false);
  clock->Advance(std::chrono::milliseconds(1));
  report.send(-1, 0, {}, false);
  report.send(40, 1000, {}, true);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].Bytes, 10);
  EXPECT_EQ(seen[1].Bytes, 30);
  EXPECT_EQ(seen[1].Step, "two");
  EXPECT_EQ(seen[1].Elapsed, std::chrono::milliseconds(100));
  EXPECT_EQ(seen[2].Bytes, 40);

  MakeSource();
  for (const fs::path& p : {src_}) {
    std::vector<RestoreProgress> runs;
    auto r = RestoreFileAt(p, [&](const RestoreProgress& pr) { runs.push_back(pr); });
    ASSERT_TRUE(r.has_value()) << r.error().message();
    ASSERT_FALSE(runs.empty());
    const int64_t size = static_cast<int64_t>(fs::file_size(p));
    EXPECT_EQ(runs.back().Bytes, size);
    EXPECT_EQ(runs.back().Total, size);
    for (size_t i = 1; i + 1 < runs.size(); ++i) {
      EXPECT_GE(runs[i].Elapsed - runs[i - 1].Elapsed, std::chrono::milliseconds(100));
    }
  }
}

}  // namespace
}  // namespace vantel::db
