// Backups of a real SQLite file: the VACUUM INTO copy, SQL dumps replayed by the sqlite3 program
// into new files, the checks of the target, and the progress reports.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "dbclient/transfer/backup.h"
#include "dbclient/transfer/sqlite_backup.h"
#include "engine_cli.h"
#include "sqlite_fixture.h"
#include "support/test_env.h"

// Options are written with designated initializers naming only the fields a case sets.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace vantel::db {
namespace {

namespace fs = std::filesystem;
using testing::OpenClient;
using testing::Script;
using vantel::testing::ReadFile;
using vantel::testing::TempDir;

// Names in `dir` that a backup would have left behind.
std::vector<std::string> Leftovers(const fs::path& dir) {
  std::vector<std::string> out;
  // Looks at this folder only, not below it, so it finds temporary files placed next to the
  // target.
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string n = e.path().filename().string();
    if (n.starts_with(".vantel-backup-")) out.push_back(n);
  }
  return out;
}

// Answers of `sql` on `file`, each row's values as type and hex joined, rows by line.
std::string Answer(const fs::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  // Opened read-only so that comparing cannot alter either file. A failed open or prepare is
  // recorded as a test failure and the function still runs to its end: the loop is skipped without
  // a statement, and finalizing null does nothing.
  EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK)
      << sql << ": " << sqlite3_errmsg(db);
  std::string out;
  size_t rows = 0;
  // Rows are reduced to a hash because one of them holds a 10 MiB blob, which would flood a
  // failure message.
  std::hash<std::string> hash;
  while (st != nullptr && sqlite3_step(st) == SQLITE_ROW) {
    ++rows;
    std::string row;
    for (int i = 0; i < sqlite3_column_count(st); ++i) {
      // The type must be read before the blob call, which may convert the value and leave the type
      // undefined. The integer 1 becomes "1:1|", NULL becomes "5:|" and an empty blob "4:|", so
      // the last two stay distinct.
      row += std::to_string(sqlite3_column_type(st, i)) + ":";
      const auto* p = static_cast<const char*>(sqlite3_column_blob(st, i));
      // SQLite returns a null pointer for NULL and for an empty blob; both append zero bytes.
      row.append(p == nullptr ? "" : p, static_cast<size_t>(sqlite3_column_bytes(st, i)));
      row += '|';
    }
    out += std::to_string(hash(row)) + "\n";
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return std::to_string(rows) + " rows\n" + out;
}

// Names as SQL spells them. The last two start with sqlite but lack the underscore of SQLite's
// reserved prefix, so they are user tables. A LIKE filter on sqlite_% would drop both, since the
// underscore matches any character and LIKE ignores ASCII case.
constexpr const char* kTables[] = {"\"a\"\"b\"", "sqlitedata", "SQLiteLog"};

// Every answer a copy must give like the original: each table's rows, full-text matches and
// R*Tree searches.
std::string Answers(const fs::path& file) {
  std::string out;
  for (const char* t : kTables) {
    out += std::string(t) + ": " + Answer(file, std::string("SELECT * FROM ") + t + " ORDER BY 1");
  }
  // Goes through the full-text index, so it fails if only the stored text came across. Two of the
  // three documents match.
  out += "match: " + Answer(file, "SELECT body FROM docs WHERE docs MATCH 'quick' ORDER BY 1");
  // Boxes 1 and 3 cover x = 5 and start at or below y = 5; box 2 starts at 6 and is left out.
  out += "rtree: " + Answer(file,
                            "SELECT id FROM boxes WHERE minX <= 5 AND maxX >= 5 AND minY <= 5 "
                            "ORDER BY id");
  return out;
}

class BackupSQLiteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The trigger exists before the rows, so SQLiteLog holds ids 1 to 3. A dump that created the
    // trigger before its own inserts would log them again on replay. The other traps are a
    // generated column, a NUL inside text, an empty blob, an infinite real (9e999), and a 10 MiB
    // blob that makes the dump long enough for several progress reports.
    Script(src_, R"(
      CREATE TABLE "a""b" (id INTEGER PRIMARY KEY AUTOINCREMENT, t TEXT, b BLOB, r REAL,
                           twice INTEGER GENERATED ALWAYS AS (id * 2) VIRTUAL);
      CREATE TABLE sqlitedata (x);
      CREATE TABLE SQLiteLog (x);
      CREATE VIRTUAL TABLE docs USING fts4(body);
      CREATE VIRTUAL TABLE boxes USING rtree(id, minX, maxX, minY, maxY);
      CREATE INDEX ab_t ON "a""b" (t);
      CREATE VIEW ab_view AS SELECT id, t FROM "a""b";
      CREATE TRIGGER ab_log AFTER INSERT ON "a""b" BEGIN INSERT INTO SQLiteLog VALUES (NEW.id); END;
      INSERT INTO "a""b" (t, b, r) VALUES ('it''s', X'00AB', 3);
      INSERT INTO "a""b" (t, b, r) VALUES ('x' || char(0) || 'y', X'', 1e100);
      INSERT INTO "a""b" (t, b, r) VALUES (NULL, randomblob(10485760), 9e999);
      INSERT INTO sqlitedata VALUES ('kept'), (42);
      INSERT INTO docs (body) VALUES ('the quick brown fox'), ('lazy dog'), ('quick quick');
      INSERT INTO boxes VALUES (1, 0, 10, 0, 10), (2, 6, 8, 6, 8), (3, 4, 6, 4, 6);
    )");
    client_ = OpenClient(src_);
    ASSERT_TRUE(client_);
  }

  Result<BackupResult> Run(BackupOptions o, const BackupProgressFunc& progress = nullptr,
                           const Context& ctx = Context::Background()) {
    return Backup(ctx, client_.get(), o, progress);
  }

  // Replays a dump into a new file with the sqlite3 program.
  fs::path Replay(const fs::path& dump, const std::string& name) {
    const fs::path out = dir_ / name;
    // With -bail the program stops at the first failing statement and exits with an error, so the
    // status check covers the whole script.
    const auto r = vantel::testing::RunCli({"sqlite3", "-bail", out.string()}, ReadFile(dump), {},
                                           dir_.path());
    EXPECT_EQ(r.status, 0) << r.output;
    return out;
  }

  // Declared before src_, whose initializer uses it, and before client_, so the client is released
  // before the folder goes.
  TempDir dir_;
  fs::path src_ = dir_ / "source.db";
  std::shared_ptr<Client> client_;
};

TEST_F(BackupSQLiteTest, VacuumCopyIsPrivateWholeAndReportsOnceAtTheEnd) {
  std::vector<BackupProgress> reports;
  auto r = Run({.OutputPath = (dir_ / "copy.db").string()},
               [&](const BackupProgress& p) { reports.push_back(p); });
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(r->Method, "VACUUM INTO");
  EXPECT_EQ(r->Path, (dir_ / "copy.db").string());
  struct stat st {};
  ASSERT_EQ(::stat(r->Path.c_str(), &st), 0);
  // Only the owner may read or write the copy, since it holds everything the database does.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(r->Bytes, st.st_size);
  // Unlike the SQL dump, the copy gives no reports along the way, just this one with the final
  // size.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].Bytes, st.st_size);
  EXPECT_EQ(Answer(r->Path, "PRAGMA integrity_check"), Answer(src_, "PRAGMA integrity_check"));
  EXPECT_EQ(Answers(r->Path), Answers(src_));
  EXPECT_TRUE(Leftovers(dir_.path()).empty());
}

TEST_F(BackupSQLiteTest, WholeDumpReplaysToTheSameRowsMatchesAndSearches) {
  // A file client's whole backup is a copy; the dump itself is what other SQLite-dialect
  // engines get, so it is asked for directly here.
  auto r =
      backupSQLiteSQL(Context::Background(), *client_, (dir_ / "whole.sql").string(), nullptr, {});
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(r->Method, "SQLite SQL dump");
  const std::string text = ReadFile(r->Path);
  EXPECT_EQ(r->Bytes, static_cast<int64_t>(text.size()));
  // SQLite creates sqlite_sequence itself for an AUTOINCREMENT table and rejects a CREATE TABLE
  // with a reserved name, so a dump that listed it would not replay.
  EXPECT_EQ(text.find("sqlite_sequence"), std::string::npos);
  EXPECT_EQ(text.find("docs_content"), std::string::npos);  // shadow tables stay out
  EXPECT_EQ(text.find("boxes_node"), std::string::npos);
  // Matches and searches work in the new file because inserting into the virtual tables builds
  // their shadow tables again.
  EXPECT_EQ(Answers(Replay(r->Path, "whole.db")), Answers(src_));
}

TEST_F(BackupSQLiteTest, SchemaOnlyAndOneTableDumpsReplay) {
  auto schema = Run({.OutputPath = (dir_ / "schema.sql").string(), .SchemaOnly = true});
  ASSERT_TRUE(schema.has_value()) << schema.error().message();
  EXPECT_EQ(schema->Method, "SQLite SQL dump");
  const std::string text = ReadFile(schema->Path);
  EXPECT_TRUE(text.starts_with(
      "-- SQLite SQL dump generated by Vantel\nPRAGMA foreign_keys=OFF;\nBEGIN TRANSACTION;\n"));
  EXPECT_TRUE(text.ends_with(";\nCOMMIT;\n"));
  // The quote is part of the search: the trigger's own body contains an INSERT INTO SQLiteLog
  // without one and must not count as a dumped row.
  EXPECT_EQ(text.find("INSERT INTO \""), std::string::npos);
  for (const char* object : {"CREATE TABLE sqlitedata", "CREATE TABLE SQLiteLog",
                             "CREATE INDEX ab_t", "CREATE VIEW ab_view", "CREATE TRIGGER ab_log",
                             "CREATE VIRTUAL TABLE docs", "CREATE VIRTUAL TABLE boxes"}) {
    EXPECT_NE(text.find(object), std::string::npos) << object;
  }
  const fs::path empty = Replay(schema->Path, "schema.db");
  // Comparing with SELECT 0 gives both sides the same form, one row holding the integer 0.
  EXPECT_EQ(Answer(empty, "SELECT count(*) FROM \"a\"\"b\""), Answer(src_, "SELECT 0"));

  // Here the table is given by its plain name, a"b, not in SQL quoting; the dump adds the quoting
  // itself.
  auto one = Run({.OutputPath = (dir_ / "one.sql").string(), .Table = "a\"b"});
  ASSERT_TRUE(one.has_value()) << one.error().message();
  const std::string lines = ReadFile(one->Path);
  // The generated column is absent from the list because SQLite does not accept values for it. The
  // stored 3 is written as 3.0 so that it reads back as a real.
  EXPECT_NE(lines.find("INSERT INTO \"a\"\"b\" (\"id\", \"t\", \"b\", \"r\") VALUES (1, "
                       "'it''s', X'00AB', 3.0);"),
            std::string::npos);
  EXPECT_NE(lines.find("VALUES (2, 'x'||char(0)||'y', X'', 1e+100);"), std::string::npos);
  EXPECT_NE(lines.find(", 9e999);"), std::string::npos);
  EXPECT_NE(lines.find("CREATE INDEX ab_t"), std::string::npos);
  // The trigger writes to SQLiteLog, which this dump lacks. SQLite allows creating such a trigger
  // but fails when it fires, so the replay below succeeds only if the rows come first.
  EXPECT_NE(lines.find("CREATE TRIGGER ab_log"), std::string::npos);
  EXPECT_EQ(lines.find("CREATE TABLE sqlitedata"), std::string::npos);  // no other object
  const fs::path copy = Replay(one->Path, "one.db");
  const std::string all = "SELECT * FROM \"a\"\"b\" ORDER BY 1";
  EXPECT_EQ(Answer(copy, all), Answer(src_, all));
}

TEST_F(BackupSQLiteTest, NamedTableMustExistAndIsNotMatchedAsAPattern) {
  // No table has this name, but as a LIKE pattern it would match sqlitedata. The name must be
  // compared literally.
  auto missing = Run({.OutputPath = (dir_ / "m.sql").string(), .Table = "sqlite_data"});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "table \"sqlite_data\" not found");
  // This table does exist in the file, yet SQLite's internal tables are reported as not found.
  auto internal = Run({.OutputPath = (dir_ / "m.sql").string(), .Table = "sqlite_sequence"});
  ASSERT_FALSE(internal.has_value());
  EXPECT_EQ(internal.error().message(), "table \"sqlite_sequence\" not found");
  auto kept = Run({.OutputPath = (dir_ / "k.sql").string(), .Table = "sqlitedata"});
  ASSERT_TRUE(kept.has_value()) << kept.error().message();
  EXPECT_NE(ReadFile(kept->Path).find("INSERT INTO \"sqlitedata\" (\"x\") VALUES ('kept');"),
            std::string::npos);
  EXPECT_TRUE(Leftovers(dir_.path()).empty());
}

TEST_F(BackupSQLiteTest, TargetsAreCheckedBeforeAnyWork) {
  std::ofstream(dir_ / "existing") << "old";
  fs::create_symlink(dir_ / "existing", dir_ / "link");
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  fs::create_directory(dir_ / "folder");
  struct Case {
    std::string path;
    bool overwrite;
    std::string message;
  };
  const std::string d = dir_.path().string();
  // The explicit length keeps the bytes after the NUL. A trailing slash or backslash means a
  // directory even where none exists. The link, fifo and folder cases set overwrite to show that
  // it permits replacing regular files only.
  const Case cases[] = {
      {"   ", false, "backup output path is required and must not contain NUL bytes"},
      {std::string("a\0b", 3), false,
       "backup output path is required and must not contain NUL bytes"},
      {d + "/nowhere/", false, "backup target must not be a directory"},
      {d + "/x\\", false, "backup target must not be a directory"},
      {d + "/existing", false, "backup target already exists: file already exists"},
      {d + "/link", true, "backup target must not be a symlink"},
      {d + "/fifo", true, "backup target must be a regular file"},
      {d + "/folder", true, "backup target must not be a directory"},
      {d + "/missing/out.sql", false,
       "backup directory is not accessible: No such file or directory"},
      {d + "/existing/out.sql", false, "backup parent path is not a directory"},
  };
  for (const Case& c : cases) {
    auto r = Run({.OutputPath = c.path, .SchemaOnly = true, .Overwrite = c.overwrite});
    ASSERT_FALSE(r.has_value()) << c.path;
    EXPECT_EQ(r.error().message(), c.message) << c.path;
  }
  auto exists = validateBackupTarget(d + "/existing", false);
  ASSERT_FALSE(exists.has_value());
  // Callers can recognise this case by the error's identity and need not compare its text.
  EXPECT_TRUE(exists.error().Is(errFileExists));
  EXPECT_EQ(ReadFile(dir_ / "existing"), "old");
  EXPECT_TRUE(Leftovers(dir_.path()).empty());

  // Overwrite replaces the regular file in one step.
  auto over = Run({.OutputPath = d + "/existing", .SchemaOnly = true, .Overwrite = true});
  ASSERT_TRUE(over.has_value()) << over.error().message();
  EXPECT_TRUE(ReadFile(dir_ / "existing").starts_with("-- SQLite SQL dump"));
}

TEST_F(BackupSQLiteTest, AFileMadeAtTheTargetMidRunIsNeverReplaced) {
  const fs::path target = dir_ / "race.sql";
  bool made = false;
  // The target is absent when the run starts and appears at the first progress report. The initial
  // check has passed by then, so it is the final step that must notice the file.
  auto r = Run({.OutputPath = target.string(), .Table = "a\"b"}, [&](const BackupProgress&) {
    if (!made) std::ofstream(target) << "someone else's";
    made = true;
  });
  // Without this the test could pass with the callback never having run.
  ASSERT_TRUE(made);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "backup target already exists: file already exists");
  EXPECT_EQ(ReadFile(target), "someone else's");
  EXPECT_TRUE(Leftovers(dir_.path()).empty());
}

TEST_F(BackupSQLiteTest, CancelMidDumpReturnsTheCancellationAndLeavesNothing) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  // Cancelling from the first report leaves work to do, because the large blob spans many report
  // intervals.
  auto r = Run(
      {.OutputPath = (dir_ / "c.sql").string(), .Table = "a\"b"},
      [&](const BackupProgress&) { cancel(); }, ctx);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().Is(kCanceled)) << r.error().message();
  EXPECT_FALSE(fs::exists(dir_ / "c.sql"));
  EXPECT_TRUE(Leftovers(dir_.path()).empty());
}

TEST(BackupProgressTest, ReportsEveryQuarterMebibyteOrTenthSecondThenOnceAtTheEnd) {
  auto clock = std::make_shared<FakeClock>();
  std::vector<int64_t> seen;
  const auto record = [&](const BackupProgress& p) { seen.push_back(p.Bytes); };
  const auto discard = [](std::string_view) { return Status(); };
  {
    backupProgressWriter w(discard, clock, clock->Steady(), record);
    const std::string piece(10'000, 'x');
    for (int i = 0; i < 100; ++i) ASSERT_EQ(*w.Write(piece), piece.size());
    w.finish(w.written());
    // The clock stands still, so only size counts. A quarter mebibyte is 262,144 bytes, first
    // passed by 27 pieces: 270,000. The next reports fall at 540,000 and 810,000. Another would
    // need 1,072,144, so finish reports the remaining total.
    EXPECT_EQ(seen, (std::vector<int64_t>{270'000, 540'000, 810'000, 1'000'000}));
  }
  {
    // The time rule, and no closing report when the last one carried the total.
    seen.clear();
    backupProgressWriter w(discard, clock, clock->Steady(), record);
    ASSERT_TRUE(w.Write("abc").has_value());
    clock->Advance(std::chrono::milliseconds(100));
    ASSERT_TRUE(w.Write("de").has_value());
    w.finish(5);
    // The first 3 bytes are too few and too early to report. After 100 ms the next write reports
    // 5, and finish(5) adds nothing because that total was already given.
    EXPECT_EQ(seen, (std::vector<int64_t>{5}));
  }
}

TEST(SQLiteLiteralTest, ValuesAsTheDumpWritesThem) {
  // A whole number gets .0 so that SQLite reads it as a real; a form with an exponent is already
  // one. Plain digits are used for 123456 and 0.0001, an exponent for 1234567 and 1.5e-7.
  const std::pair<double, const char*> reals[] = {
      {5, "5.0"},         {123456, "123456.0"}, {1234567, "1.234567e+06"}, {0.5, "0.5"},
      {0.0001, "0.0001"}, {1.5e-7, "1.5e-07"},  {1e100, "1e+100"},         {-2.25, "-2.25"}};
  for (const auto& [v, text] : reals) EXPECT_EQ(formatSQLiteReal(v), text) << v;
  // SQLite cannot store NaN and turns it into NULL.
  EXPECT_EQ(formatSQLiteLiteral({Kind::Float, {}, std::nan("")}), "NULL");
  // SQL has no literal for infinity, but a number too large for a double is read as one.
  EXPECT_EQ(formatSQLiteLiteral({Kind::Float, "-Inf", {}}), "-9e999");
  EXPECT_EQ(formatSQLiteLiteral({Kind::Bool, "true", {}}), "1");
  // A NUL would end the SQL text early, so each is written as char(0) between quoted pieces. Here
  // the pieces before the first and after the last are empty.
  EXPECT_EQ(formatSQLiteTextLiteral(std::string_view("\0a\0", 3)), "''||char(0)||'a'||char(0)||''");
}

}  // namespace
}  // namespace vantel::db
