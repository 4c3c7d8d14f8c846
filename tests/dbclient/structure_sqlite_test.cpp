// Structure changes on real SQLite files: the load (and its refusal for SQL Server), plans
// applied through the writer, table rebuilds that succeed (checked with the sqlite3 shell) and
// rebuilds that fail, are cancelled or are killed with their process, each leaving the schema
// and the rows as they were.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "dbclient/core/workspace.h"
#include "dbclient/drivers/driver.h"
#include "dbclient/drivers/engines.h"
#include "dbclient/writes/structure.h"
#include "engine_cli.h"
#include "sqlite_fixture.h"
#include "structure_fixture.h"
#include "support/test_env.h"

// POSIX leaves this declaration to the program. SpawnSelf walks the array up to its null entry to
// hand the parent's environment on to the child.
extern char** environ;

namespace vantel::db {
namespace {

using testing::Keep;
using testing::KeepIndexes;
using testing::Script;

// Carries the database path to StructureRebuildChild.Rebuild. While it is unset that test skips
// itself, so an ordinary run of the whole program starts no rebuild there.
constexpr const char* kChildEnv = "VANTEL_REBUILD_CHILD_FILE";
// Shared by the two children that register a test engine. SQLServerLoad only checks that it is
// set, while IgnoredForeignKeySwitch opens its value as the database file.
constexpr const char* kDoubleEnv = "VANTEL_FOREIGN_KEYS_DOUBLE_FILE";

// Starts this test program again running only `test`, with `name`=`value` added to its
// environment; its process id.
pid_t SpawnSelf(const std::string& test, const std::string& name, const std::string& value) {
  // Linux resolves this link to the running binary, so the child is the same build whatever
  // argv[0] or the working directory says.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::vector<std::string> args = {self, "--gtest_filter=" + test};
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  // The new entry goes after the inherited ones, so the name must not be set already: with
  // duplicates getenv may return the inherited value.
  env.push_back(name + "=" + value);
  // posix_spawn wants null-terminated arrays of mutable pointers. These point into the strings of
  // args and env, so both vectors must be complete first; growing them later could move the
  // strings and leave the pointers dangling.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn returns its error number instead of setting errno. The -1 makes the callers' check
  // for a positive id fail before they wait on or signal a process that does not exist.
  if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  return pid;
}

// A SQLite connection that ignores "PRAGMA foreign_keys = OFF", as a driver or remote might.
class ignoringConn final : public driverConn {
 public:
  // Takes over the real connection, which then lives exactly as long as this wrapper.
  explicit ignoringConn(std::unique_ptr<driverConn> inner) : inner_(std::move(inner)) {}
  Result<std::unique_ptr<driverRows>> query(std::string_view sql, const std::vector<Arg>& args,
                                            const readOptions& options) override {
    return inner_->query(sql, args, options);
  }
  Result<int64_t> exec(std::string_view sql, const std::vector<Arg>& args) override {
    // The match is on the exact text, so a differently spelled switch would reach SQLite.
    // Returning 0 looks like a successful statement, which means the caller can notice the ignored
    // switch only by reading the setting back.
    if (sql == "PRAGMA foreign_keys = OFF") return 0;
    return inner_->exec(sql, args);
  }
  Status ping(const Context& ctx) override { return inner_->ping(ctx); }
  void interrupt() override { inner_->interrupt(); }
  void clearInterrupt() override { inner_->clearInterrupt(); }

 private:
  std::unique_ptr<driverConn> inner_;
};

// Reports the sqlite dialect, so loading, planning and applying treat the connection as ordinary
// SQLite while ignoringConn sits in between.
class ignoringDriver final : public engineDriver {
 public:
  explicit ignoringDriver(std::string file) : file_(std::move(file)) {}
  std::string_view dialect() const override { return "sqlite"; }
  Result<std::unique_ptr<driverConn>> connect(const Context& ctx,
                                              const connectTarget& target) override {
    connectTarget file = target;
    file.url.clear();
    file.path = file_;
    VANTEL_TRY(std::unique_ptr<driverConn> conn, driverFor("sqlite")->connect(ctx, file));
    return std::unique_ptr<driverConn>(std::make_unique<ignoringConn>(std::move(conn)));
  }

 private:
  std::string file_;
};

// The table of the rebuild cases: a key, a text column with NOT NULL, a default and a CHECK, an
// index and a trigger, 1,000 rows.
constexpr const char* kTable =
    "CREATE TABLE t (id INTEGER PRIMARY KEY, c TEXT NOT NULL DEFAULT 'x' CHECK (c <> ''));"
    "CREATE INDEX t_c ON t (c);"
    "CREATE TABLE log (n INTEGER);"
    "CREATE TRIGGER t_log AFTER INSERT ON t BEGIN INSERT INTO log VALUES (new.id); END;"
    "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 1000)"
    " INSERT INTO t (id, c) SELECT i, 'v' || (i % 10) FROM k;";

// gtest builds a new fixture object for each test, so every test has its own directory, file and
// workspace. Shell looks at the file from a separate process, which lets a test compare what is
// really committed with what the workspace reports.
class StructureSQLiteTest : public ::testing::Test {
 protected:
  // Sets only the path. Each test creates the file with Script before anything connects to it.
  void SetUp() override { file_ = dir_.path() / "shop.db"; }
  // The result is dropped because a test may never have connected, as in
  // AnIgnoredForeignKeySwitchStopsTheRebuild.
  void TearDown() override { (void)w_.Close(); }

  // Write mode is a second request after the connect, and applying a plan is refused without it;
  // pass false for tests that only load or that check this refusal. A failed ASSERT here leaves
  // this helper only, not the calling test.
  void Connect(bool write = true) {
    Request c;
    c.Action = "connect";
    c.Path = file_.string();
    ASSERT_EQ(w_.Execute(Context::Background(), nullptr, c).Error, "");
    if (!write) return;
    Request on;
    on.Action = "write_mode";
    on.WriteMode = true;
    ASSERT_EQ(w_.Execute(Context::Background(), nullptr, on).Error, "");
  }
  // ASSERT macros need a void function, so a failed load is recorded with EXPECT and an empty
  // structure returned. The streamed message is evaluated only on failure, so error() is not
  // called on a good result.
  TableStructure Load(const std::string& table) {
    auto s = LoadStructure(w_, Context::Background(), table);
    EXPECT_TRUE(s.has_value()) << s.error().message();
    return s ? *s : TableStructure{};
  }
  // Runs sqlite3 as its own process, so it sees committed content only and shares no connection
  // settings with the workspace. The output keeps its trailing newline, as the expected strings
  // show.
  std::string Shell(const std::string& sql) {
    auto r = vantel::testing::RunCli({"sqlite3", file_.string()}, sql, {}, dir_.path());
    EXPECT_EQ(r.status, 0) << r.output;
    return r.output;
  }
  // The schema and every row of t, log and kid as the shell reads them.
  std::string Snapshot() {
    // The inner ORDER BY keeps the row text comparable between calls. The log is compared by count
    // and sum, which would change if copying rows fired t_log; kid is covered by its schema alone.
    // The last query lists any temporary rebuild table left behind.
    return Shell(
        ".schema\nSELECT group_concat(id || '=' || c, ',') FROM (SELECT * FROM t ORDER BY id);\n"
        "SELECT count(*), total(n) FROM log;\n"
        "SELECT name FROM sqlite_schema WHERE name LIKE 'vantel_rebuild_%';\n");
  }
  // The writer's switches after a run: foreign keys on, legacy ALTER off.
  void WriterSwitches() {
    // Both switches belong to a connection and are not stored in the file, so the shell cannot see
    // them. They have to be read on the writer itself, where a wrong setting would affect every
    // later statement.
    std::shared_ptr<Session> writer = w_.writer();
    ASSERT_NE(writer, nullptr);
    for (auto [pragma, want] : {std::pair{"SELECT * FROM pragma_foreign_keys", "1"},
                                std::pair{"SELECT * FROM pragma_legacy_alter_table", "0"}}) {
      testing::Events events;
      auto r = writer->query(Context::Background(), false, Duration::zero(), events.handler(),
                             testing::Read(pragma));
      ASSERT_TRUE(r.has_value()) << pragma << ": " << r.error().message();
      auto rows = events.rows();
      ASSERT_FALSE(rows.empty());
      EXPECT_EQ(rows[0][0].Data, want) << pragma;
    }
  }
  // For drafts that must be accepted: an error counts as a test failure. Tests that expect a
  // refusal call PlanStructure themselves.
  StructurePlan Plan(const std::vector<ColumnDraft>& columns,
                     const std::vector<IndexDraft>& indexes, const TableStructure& loaded) {
    auto p = PlanStructure("sqlite", columns, indexes, loaded);
    EXPECT_TRUE(p.has_value()) << p.error().message();
    return p ? *p : StructurePlan{};
  }

  // Members are destroyed in reverse order, so the workspace goes before the directory that holds
  // its file.
  vantel::testing::TempDir dir_;
  std::filesystem::path file_;
  Workspace w_;
};

// Loading needs no write mode. The view spells the table Orders, so finding it as a dependent
// takes a match that ignores case.
TEST_F(StructureSQLiteTest, LoadsColumnsIndexesAndDependents) {
  Script(file_,
         "CREATE TABLE orders (a, b INTEGER NOT NULL DEFAULT 7, s TEXT UNIQUE,"
         " g INTEGER GENERATED ALWAYS AS (b * 2) STORED, PRIMARY KEY (a, b));"
         "CREATE INDEX by_expr ON orders (lower(s), b) WHERE b > 0;"
         "CREATE TRIGGER own AFTER INSERT ON orders BEGIN SELECT 1; END;"
         "CREATE VIEW v AS SELECT * FROM Orders;");
  Connect(false);
  TableStructure t = Load("orders");
  EXPECT_EQ(t.Table, "orders");
  ASSERT_EQ(t.Columns.size(), 4u);
  // Column a is declared without a type, which SQLite allows, and the load must report that as
  // empty and not fill one in.
  EXPECT_EQ(t.Columns[0].Type, "");
  EXPECT_TRUE(t.Columns[0].PrimaryKey);
  EXPECT_TRUE(t.Columns[1].PrimaryKey);
  EXPECT_TRUE(t.Columns[1].NotNull);
  EXPECT_EQ(t.Columns[1].Default, "7");
  EXPECT_FALSE(t.Columns[2].PrimaryKey);
  EXPECT_EQ(t.Columns[3].Locked, "generated column");
  EXPECT_TRUE(t.Columns[3].generated);
  // by_expr plus the two indexes SQLite makes itself, one for UNIQUE on s and one for the
  // composite primary key. A lone INTEGER PRIMARY KEY would have none, because it is the rowid.
  ASSERT_EQ(t.Indexes.size(), 3u);
  EXPECT_EQ(t.Indexes[0].Name, "by_expr");
  // lower(s) has no column name to show, so it appears as (expression), and the WHERE clause
  // becomes the (partial) suffix.
  EXPECT_EQ(t.Indexes[0].Columns, "(expression), b (partial)");
  EXPECT_NE(t.Indexes[0].create.find("CREATE INDEX by_expr"), std::string::npos);
  // The automatic indexes are checked without relying on their order. SQLite keeps no CREATE text
  // for them, so there is nothing a rebuild could run again and create stays empty.
  for (const StructureIndex& x : t.Indexes) {
    if (x.Name == "by_expr") continue;
    EXPECT_TRUE(x.Locked == "UNIQUE constraint" || x.Locked == "primary key") << x.Name;
    EXPECT_EQ(x.create, "") << x.Name;
  }
  EXPECT_NE(t.create.find("CREATE TABLE orders"), std::string::npos);
  ASSERT_EQ(t.triggers.size(), 1u);
  EXPECT_NE(t.triggers[0].find("TRIGGER own"), std::string::npos);
  EXPECT_TRUE(t.dependents);
  EXPECT_EQ(t.Note,
            "SQLite renames, adds and drops columns with ALTER TABLE. Changing a type, NOT NULL or "
            "default rebuilds the table: its rows are copied into a new table that replaces it.");
}

TEST_F(StructureSQLiteTest, LoadRefusals) {
  // One transaction around the views spares SQLite a commit for each of the 10,001 statements.
  std::string views = "CREATE TABLE t (a);BEGIN;";
  for (int i = 0; i < 10'001; ++i)
    views += "CREATE VIEW v" + std::to_string(i) + " AS SELECT a FROM t;";
  views += "COMMIT;";
  // Here the size comes from the table's own definition, over 70,000 characters of CHECK. In t it
  // comes from the views that mention it, as the table itself has a single column.
  views += "CREATE TABLE wide (a CHECK (a <> '" + std::string(70'000, 'z') + "'));";
  Script(file_, views);
  Connect(false);
  struct Case {
    std::string table;
    std::string error;
  };
  const Case cases[] = {
      {"missing",
       "no columns are visible for this table; it may be a view, or catalog privileges "
       "hide it"},
      {"t", "the table's structure is too large to edit here"},
      {"wide", "the table's structure is too large to edit here"},
  };
  for (const Case& c : cases) {
    auto s = LoadStructure(w_, Context::Background(), c.table);
    ASSERT_FALSE(s.has_value()) << c.table;
    EXPECT_EQ(s.error().message(), c.error) << c.table;
  }
  // A workspace that never connected must give a readable error, not a failure inside the load.
  Workspace none;
  EXPECT_EQ(LoadStructure(none, Context::Background(), "t").error().message(),
            "open a SQLite file or PostgreSQL/MySQL connection first");
}

TEST_F(StructureSQLiteTest, SuccessfulRebuildKeepsEverything) {
  Script(file_, kTable);
  Connect();
  const std::string rows = Shell("SELECT group_concat(id || c) FROM t;");
  TableStructure t = Load("t");
  std::vector<ColumnDraft> d = Keep(t);
  // Default holds SQL text, so the quotes are part of it: 'y' is a string literal, while a bare y
  // would be a name. This one change is enough to force a rebuild.
  d[1].Default = "'y'";
  StructurePlan plan = Plan(d, KeepIndexes(t), t);
  EXPECT_TRUE(plan.Rebuild);
  EXPECT_TRUE(
      plan.SQL.starts_with("-- SQLite cannot change a column's type, NOT NULL or default "
                           "in place: the table is rebuilt.\n-- The app runs"));
  ASSERT_FALSE(plan.Statements.empty());
  EXPECT_EQ(plan.Statements[0].Line, 4);
  // The old NOT NULL and DEFAULT 'x' are cut out of the column's text and the drafted ones put
  // after what remains. That is why the kept CHECK now comes first, although the original had it
  // last.
  EXPECT_EQ(
      plan.Statements[0].SQL,
      "CREATE TABLE \"vantel_rebuild_t\" (\n  \"id\" INTEGER PRIMARY KEY,\n  \"c\" TEXT CHECK "
      "(c <> '') NOT NULL DEFAULT 'y'\n)");
  // The foreign key check has to come last, when the rebuilt table is in place and the transaction
  // can still be rolled back.
  EXPECT_TRUE(plan.Statements.back().SQL.starts_with(
      "SELECT \"table\", rowid, parent, fkid FROM pragma_foreign_key_check"));
  EXPECT_EQ(plan.Warning,
            "REBUILD - copies every row into a new table that replaces t; the database stays "
            "locked while it runs.");
  ScriptResult r = ApplyStructure(w_, Context::Background(), plan);
  EXPECT_TRUE(r.Committed) << r.Outcome;
  // Counts the drafted changes, here the one new default, and not the plan's statements, of which
  // there are more.
  EXPECT_EQ(r.Outcome, "Committed 1 structure change(s) to t.");
  const std::string schema = Shell(".schema t");
  EXPECT_NE(schema.find("\"id\" INTEGER PRIMARY KEY"), std::string::npos) << schema;
  EXPECT_NE(schema.find("CHECK (c <> '') NOT NULL DEFAULT 'y'"), std::string::npos) << schema;
  // SQLite drops a table's indexes and triggers together with the table, so finding both here
  // shows that the rebuild created them again from their original text.
  EXPECT_NE(schema.find("CREATE INDEX t_c ON t (c);"), std::string::npos) << schema;
  EXPECT_NE(schema.find("CREATE TRIGGER t_log"), std::string::npos) << schema;
  EXPECT_EQ(Shell("SELECT group_concat(id || c) FROM t;"), rows);
  EXPECT_EQ(Shell("SELECT name FROM sqlite_schema WHERE name LIKE 'vantel_rebuild_%';"), "");
  WriterSwitches();
}

TEST_F(StructureSQLiteTest, RenameInRebuildRewritesOwnReferencesOnly) {
  Script(file_,
         "CREATE TABLE other (c TEXT PRIMARY KEY);"
         "CREATE TABLE u (id INTEGER PRIMARY KEY, c TEXT NOT NULL DEFAULT 'x' CHECK (c <> ''),"
         " r TEXT REFERENCES other(c), g TEXT GENERATED ALWAYS AS (upper(c)) VIRTUAL,"
         " \"we\"\"ird\" INT, UNIQUE (c)) WITHOUT ROWID, STRICT;"
         "CREATE INDEX u_c ON u (c, \"we\"\"ird\");"
         "INSERT INTO other VALUES ('a');"
         "INSERT INTO u (id, c, r, \"we\"\"ird\") VALUES (1, 'a', 'a', 5), (2, 'b', NULL, 6);");
  Connect();
  TableStructure t = Load("u");
  std::vector<ColumnDraft> d = Keep(t);
  // c becomes d and we"ird becomes plain. The other table also has a column c, so a plain text
  // replacement of c would damage the REFERENCES clause.
  d[1].Name = "d";
  d[1].Default = "'y'";
  d[4].Name = "plain";
  StructurePlan plan = Plan(d, KeepIndexes(t), t);
  ASSERT_TRUE(plan.Rebuild);
  // The CHECK, the generated expression and the UNIQUE constraint follow the rename to "d", while
  // REFERENCES other(c) keeps its c because that name belongs to the other table.
  EXPECT_EQ(
      plan.Statements[0].SQL,
      "CREATE TABLE \"vantel_rebuild_u\" (\n  \"id\" INTEGER PRIMARY KEY,\n  \"d\" TEXT CHECK "
      "(\"d\" <> '') NOT NULL DEFAULT 'y',\n  \"r\" TEXT REFERENCES other(c),\n  \"g\" TEXT "
      "GENERATED ALWAYS AS (upper(\"d\")) VIRTUAL,\n  \"plain\" INT,\n  UNIQUE (\"d\")\n) "
      "WITHOUT ROWID, STRICT");
  // The INSERT lists new names and the SELECT old ones, paired by position: "d" takes "c" and
  // "plain" takes "we""ird". Column g is in neither list, since SQLite refuses values for a
  // generated column and computes them itself.
  EXPECT_EQ(plan.Statements[1].SQL,
            "INSERT INTO \"vantel_rebuild_u\" (\"id\", \"d\", \"r\", \"plain\")\n  SELECT \"id\", "
            "\"c\", \"r\", \"we\"\"ird\" FROM \"u\"");
  ScriptResult r = ApplyStructure(w_, Context::Background(), plan);
  ASSERT_TRUE(r.Committed) << r.Outcome;
  const std::string schema = Shell(".schema u");
  EXPECT_NE(schema.find("WITHOUT ROWID, STRICT"), std::string::npos) << schema;
  EXPECT_NE(schema.find("CREATE INDEX u_c ON u (\"d\", \"plain\");"), std::string::npos) << schema;
  // The new default leaves existing values alone. In row 2 the NULL in r prints as nothing between
  // the bars, and g is B, worked out from the copied b.
  EXPECT_EQ(Shell("SELECT id, d, r, g, plain FROM u ORDER BY id;"), "1|a|a|A|5\n2|b||B|6\n");
}

TEST_F(StructureSQLiteTest, FailedRebuildLosesNothing) {
  struct Case {
    std::string name;
    std::string setup;
    // Edits the unchanged drafts in place, so each case states only how it differs from the loaded
    // table.
    std::function<void(std::vector<ColumnDraft>&, std::vector<IndexDraft>&)> draft;
    std::string outcome;  // a part of the outcome
  };
  // Each case passes planning and fails while running. In the orphan case kid points at row 5000,
  // but the ids in t stop at 1000, so the closing foreign key check finds exactly one broken
  // reference.
  const Case cases[] = {
      {"added NOT NULL column", "",
       [](auto& d, auto&) {
         // A new column, marked by the -1 where kept columns have their original's index. It is
         // NOT NULL without a default, so the 1,000 copied rows have no value for it and the copy
         // fails.
         d.push_back({-1, false, "n", "INT", "", true});
       },
       "NOT NULL constraint failed"},
      {"orphan row",
       "CREATE TABLE kid (id INTEGER PRIMARY KEY, t_id INTEGER REFERENCES t(id));"
       "INSERT INTO kid VALUES (1, 5000);",
       [](auto& d, auto&) { d[1].Default = "'y'"; },
       "the rebuilt table breaks 1 foreign key reference(s), listed below; everything was rolled "
       "back"},
      {"unique over duplicates", "",
       [](auto& d, auto& x) {
         // The default makes the plan a rebuild and the index then fails inside it: c holds only
         // ten different values, so rows 1 and 11 are both v1.
         d[1].Default = "'y'";
         x.push_back({-1, false, "t_c_unique", "c", true});
       },
       "UNIQUE constraint failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (void)w_.Close();
    // Each case starts from a new file, as kTable would fail where t already exists. The workspace
    // is closed first so that it does not keep the old file open.
    std::filesystem::remove(file_);
    Script(file_, std::string(kTable) + c.setup);
    const std::string before = Snapshot();
    Connect();
    TableStructure t = Load("t");
    std::vector<ColumnDraft> d = Keep(t);
    std::vector<IndexDraft> x = KeepIndexes(t);
    c.draft(d, x);
    StructurePlan plan = Plan(d, x, t);
    ASSERT_TRUE(plan.Rebuild);
    ScriptResult r = ApplyStructure(w_, Context::Background(), plan);
    EXPECT_FALSE(r.Committed);
    // This prefix shows that the plan was running when it failed, so the unchanged snapshot below
    // is the work of the rollback and not of an early refusal.
    EXPECT_TRUE(r.Outcome.starts_with("Structure change failed at statement ")) << r.Outcome;
    EXPECT_NE(r.Outcome.find(c.outcome), std::string::npos) << r.Outcome;
    EXPECT_EQ(Snapshot(), before);
    WriterSwitches();
  }
}

TEST_F(StructureSQLiteTest, CancelledRebuildLosesNothing) {
  // The copy must still be running when the cancel arrives after 30 ms, hence 400,000 rows. kTable
  // ends at id 1000, so these start at 1001 to avoid duplicate keys.
  Script(file_,
         std::string(kTable) +
             "WITH RECURSIVE k(i) AS (SELECT 1001 UNION ALL SELECT i + 1 FROM k WHERE i < 400000)"
             " INSERT INTO t (id, c) SELECT i, 'w' || i FROM k;");
  const std::string before = Snapshot();
  Connect();
  TableStructure t = Load("t");
  std::vector<ColumnDraft> d = Keep(t);
  d[1].Default = "'y'";
  StructurePlan plan = Plan(d, KeepIndexes(t), t);
  auto [ctx, cancel] = WithCancel(Context::Background());
  std::thread stopper([&cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    cancel();
  });
  ScriptResult r = ApplyStructure(w_, ctx, plan);
  // Join before leaving the test: destroying a joinable thread ends the program, and the thread
  // uses cancel by reference.
  stopper.join();
  EXPECT_FALSE(r.Committed) << r.Outcome;
  // Leaving out the first letter lets the text match with either a capital or a small c.
  EXPECT_NE(r.Outcome.find("ancel"), std::string::npos) << r.Outcome;
  EXPECT_EQ(Snapshot(), before);
  WriterSwitches();
}

// The child half of the kill test: rebuilds the file named in the environment and never returns
// before its parent kills it.
TEST(StructureRebuildChild, Rebuild) {
  const char* file = std::getenv(kChildEnv);
  if (file == nullptr) GTEST_SKIP() << "runs only as the kill test's child";
  Workspace w;
  Request c;
  c.Action = "connect";
  c.Path = file;
  ASSERT_EQ(w.Execute(Context::Background(), nullptr, c).Error, "");
  Request on;
  on.Action = "write_mode";
  on.WriteMode = true;
  ASSERT_EQ(w.Execute(Context::Background(), nullptr, on).Error, "");
  auto t = LoadStructure(w, Context::Background(), "t");
  ASSERT_TRUE(t.has_value());
  std::vector<ColumnDraft> d = Keep(*t);
  d[1].Default = "'y'";
  auto plan = PlanStructure("sqlite", d, KeepIndexes(*t), *t);
  ASSERT_TRUE(plan.has_value());
  (void)ApplyStructure(w, Context::Background(), *plan);
  // Written once ApplyStructure returns, whatever its outcome. The temporary stream closes at the
  // end of the statement, so the parent can take the marker as proof that the rebuild ended before
  // the kill.
  std::ofstream(std::string(file) + ".done") << "finished";
}

TEST_F(StructureSQLiteTest, KilledMidCopyLosesNothing) {
  // A million rows keep the copy going well past the moment the parent sees the journal.
  Script(file_,
         std::string(kTable) +
             "WITH RECURSIVE k(i) AS (SELECT 1001 UNION ALL SELECT i + 1 FROM k WHERE i < 1000000)"
             " INSERT INTO t (id, c) SELECT i, 'w' || i FROM k;");
  const std::string before = Snapshot();
  const pid_t pid = SpawnSelf("StructureRebuildChild.Rebuild", kChildEnv, file_.string());
  ASSERT_GT(pid, 0);
  // The rollback journal exists while the rebuild's transaction is open.
  const auto journal = std::filesystem::path(file_.string() + "-journal");
  // Must be the same name that the child builds from its path.
  const auto done = std::filesystem::path(file_.string() + ".done");
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  // Ends at the first sign of either file, or after two minutes if the child never gets that far,
  // so a broken child cannot hang the test.
  while (!std::filesystem::exists(journal) && !std::filesystem::exists(done) &&
         std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // The journal appears when the transaction first writes, so a short wait lets the kill land
  // among the copied rows and not right at the start.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ::kill(pid, SIGKILL);
  int status = 0;
  // Wait before looking at the marker or the database: only once the child is gone is the marker's
  // absence final and are its file locks released.
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_FALSE(std::filesystem::exists(done)) << "the rebuild finished before it was killed";
  // A child that failed one of its own assertions would have exited by itself, and this tells that
  // apart from a real kill.
  ASSERT_TRUE(WIFSIGNALED(status));
  // The first shell to open the file finds the leftover journal and rolls the half-done
  // transaction back, so the comparison covers SQLite's recovery as well.
  EXPECT_EQ(Snapshot(), before);
  Connect();
  WriterSwitches();
}

// PlanStructure works from the loaded structure and the drafts and is given no connection. Each
// refusal therefore comes before any statement could run.
TEST_F(StructureSQLiteTest, RefusalsLeaveTheDatabaseAlone) {
  Script(file_,
         "CREATE TABLE other (c TEXT PRIMARY KEY);"
         "CREATE TABLE qx (id INTEGER PRIMARY KEY, a INT CHECK (a > b), b INT, c INT UNIQUE,"
         " k INT, CHECK (k > 0));"
         "CREATE INDEX qx_b ON qx (b);"
         "CREATE TABLE trig (id INTEGER PRIMARY KEY, a INT, b INT);"
         "CREATE TRIGGER trig_t AFTER INSERT ON trig BEGIN SELECT 1; END;"
         "CREATE TABLE gen (a INT, g INT GENERATED ALWAYS AS (a + 1));");
  const std::string before = Shell(".schema");
  Connect();
  struct Case {
    std::string table;
    std::function<void(std::vector<ColumnDraft>&, std::vector<IndexDraft>&)> draft;
    std::string error;
  };
  // Drafts are indexed from 0 in table order: in qx that is id, a, b, c, k, so d[4] is k.
  const Case cases[] = {
      {"trig",
       [](auto& d, auto&) {
         d[1].Name = "a2";
         d[2].Type = "TEXT";
       },
       "this table has triggers, or other views or triggers mention it, so SQLite cannot rename "
       "or drop its columns in the same draft as a type, NOT NULL or default change. Commit the "
       "renames and drops first, then the rest"},
      {"qx",
       [](auto& d, auto&) {
         d[4].Drop = true;
         d[2].Type = "TEXT";
       },
       "the table constraint \"CHECK (k > 0)\" uses the dropped column k; change it with "
       "hand-written DDL"},
      {"qx",
       [](auto& d, auto& x) {
         // Column a stays and its own CHECK names b, so b cannot go. Dropping qx_b as well leaves
         // that constraint as the reason for the refusal.
         d[2].Drop = true;
         d[3].Type = "TEXT";
         x[0].Drop = true;
       },
       "column a's constraint \"CHECK (a > b)\" uses the dropped column b; change it with "
       "hand-written DDL"},
      {"qx",
       [](auto& d, auto&) {
         // With a dropped too, its CHECK goes along with it, and the next obstacle is qx_b, which
         // still covers b.
         d[2].Drop = true;
         d[1].Drop = true;
         d[3].Type = "TEXT";
       },
       "index qx_b uses the dropped column b; drop the index in this draft too"},
      {"qx", [](auto& d, auto&) { d[1].Name = "b"; }, "two columns are named b"},
      {"qx",
       [](auto& d, auto&) {
         // The final names would be unique, but a cannot become b while the old b still has that
         // name. This differs from the case above, where two columns would end up as b.
         d[1].Name = "b";
         d[2].Name = "z";
       },
       "b is still the name of another column; rename them in two steps"},
      {"gen", [](auto& d, auto&) { d[1].Type = "TEXT"; },
       "g is a generated column: drop it here or change it with hand-written DDL"},
      {"qx",
       [](auto&, auto& x) {
         // Marks the index behind UNIQUE on c as well, and SQLite does not let DROP INDEX remove
         // that one.
         for (auto& i : x) i.Drop = true;
       },
       "index sqlite_autoindex_qx_1 backs a UNIQUE constraint; drop that with hand-written ALTER "
       "TABLE"},
  };
  for (const Case& c : cases) {
    TableStructure t = Load(c.table);
    std::vector<ColumnDraft> d = Keep(t);
    std::vector<IndexDraft> x = KeepIndexes(t);
    c.draft(d, x);
    auto plan = PlanStructure("sqlite", d, x, t);
    ASSERT_FALSE(plan.has_value()) << c.error;
    EXPECT_EQ(plan.error().message(), c.error);
  }
  // Dropping the index in the same draft lets the rebuild go on.
  TableStructure s = Load("qx");
  std::vector<ColumnDraft> d = Keep(s);
  std::vector<IndexDraft> x = KeepIndexes(s);
  d[2].Drop = true;
  d[1].Drop = true;
  d[3].Type = "TEXT";
  // Original is the position in the loaded list, so qx_b is found by name and the automatic index
  // stays undropped. Marking both would bring back the refusal above.
  for (auto& i : x) i.Drop = s.Indexes[i.Original].Name == "qx_b";
  EXPECT_TRUE(PlanStructure("sqlite", d, x, s).has_value());
  EXPECT_EQ(Shell(".schema"), before);
}

TEST_F(StructureSQLiteTest, RebuildKeepsSequenceAndChildRows) {
  // Id 3 is handed out and deleted, so the sequence stands at 3 while the highest remaining id is
  // 2. That difference is what shows whether the rebuild carries the sequence over.
  Script(
      file_,
      "CREATE TABLE seq (id INTEGER PRIMARY KEY AUTOINCREMENT, v TEXT);"
      "INSERT INTO seq (v) VALUES ('a'), ('b'), ('c');"
      "DELETE FROM seq WHERE id = 3;"
      "CREATE TABLE kid (id INTEGER PRIMARY KEY, p INTEGER REFERENCES seq(id) ON DELETE CASCADE);"
      "INSERT INTO kid VALUES (1, 1), (2, 2);"
      // An orphan between two unrelated tables does not block this table's rebuild.
      "CREATE TABLE a (id INTEGER PRIMARY KEY);"
      "CREATE TABLE b (id INTEGER PRIMARY KEY, a_id INTEGER REFERENCES a(id));"
      "INSERT INTO b VALUES (1, 99);");
  Connect();
  TableStructure t = Load("seq");
  std::vector<ColumnDraft> d = Keep(t);
  d[1].Default = "'z'";
  ScriptResult r = ApplyStructure(w_, Context::Background(), Plan(d, {}, t));
  ASSERT_TRUE(r.Committed) << r.Outcome;
  Shell("INSERT INTO seq DEFAULT VALUES;");
  // The new row is 4z: id 4 because the sequence survived, where a lost one would give 3 again,
  // and z from the new default.
  EXPECT_EQ(Shell("SELECT group_concat(id || v) FROM seq;"), "1a,2b,4z\n");
  // Dropping a parent table with foreign keys on deletes its rows first, and ON DELETE CASCADE
  // would then empty kid. Both rows remain only if enforcement was off during the swap.
  EXPECT_EQ(Shell("SELECT count(*) FROM kid;"), "2\n");
}

// A connection of a SQL Server stand-in: every statement succeeds with no rows.
class emptyRows final : public driverRows {
 public:
  const std::vector<Column>& columns() const override { return columns_; }
  Result<bool> next(Row&, int64_t&) override { return false; }

 private:
  std::vector<Column> columns_;
};
class emptyConn final : public driverConn {
 public:
  Result<std::unique_ptr<driverRows>> query(std::string_view, const std::vector<Arg>&,
                                            const readOptions&) override {
    return std::unique_ptr<driverRows>(std::make_unique<emptyRows>());
  }
  Result<int64_t> exec(std::string_view, const std::vector<Arg>&) override { return 0; }
  Status ping(const Context&) override { return Ok(); }
  void interrupt() override {}
  void clearInterrupt() override {}
};
// Reports the sqlserver dialect and connects without a server, so the load can be tested up to its
// refusal.
class emptyDriver final : public engineDriver {
 public:
  std::string_view dialect() const override { return "sqlserver"; }
  Result<std::unique_ptr<driverConn>> connect(const Context&, const connectTarget&) override {
    return std::unique_ptr<driverConn>(std::make_unique<emptyConn>());
  }
};

// Registers a test engine, so it runs in a process of its own (see the test below).
TEST(StructureRebuildChild, SQLServerLoad) {
  if (std::getenv(kDoubleEnv) == nullptr) GTEST_SKIP() << "runs only as a child";
  PluginEngineInfo info;
  info.ID = "mssqldouble";
  info.Name = "SQL Server stand-in";
  info.Dialect = "sqlserver";
  info.Schemes = {"mssqldouble"};
  info.DefaultPort = "1";
  // The engine is known by its ID, which RegisterDriver repeats, and the scheme in the request's
  // path leads to it.
  ASSERT_TRUE(AddPluginEngine(info).has_value());
  ASSERT_TRUE(RegisterDriver("mssqldouble", std::make_unique<emptyDriver>()).has_value());
  Workspace w;
  Request c;
  c.Action = "connect";
  c.Path = "mssqldouble://user@local/db";
  ASSERT_EQ(w.Execute(Context::Background(), nullptr, c).Error, "");
  auto t = LoadStructure(w, Context::Background(), "[dbo].[t]");
  ASSERT_FALSE(t.has_value());
  // emptyConn answers every query with no rows, so a load that went by catalog reads would have no
  // columns to show. The message has to name the dialect instead.
  EXPECT_EQ(t.error().message(),
            "the structure editor does not support SQL Server yet; write explicit ALTER TABLE "
            "statements in the SQL scratchpad instead");
  (void)w.Close();
}

TEST(StructureLoad, SQLServerIsRefusedBeforeAnyRead) {
  vantel::testing::TempDir dir;
  // The directory serves only as a value that sets the variable. Renaming the child test means
  // changing this string too, because a gtest run whose filter matches nothing also exits with 0.
  const pid_t pid = SpawnSelf("StructureRebuildChild.SQLServerLoad", kDoubleEnv, dir.path());
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's test failed";
}

// The child half of the ignored-switch test: its engine table gains a test engine, so it runs in
// a process of its own.
TEST(StructureRebuildChild, IgnoredForeignKeySwitch) {
  const char* file = std::getenv(kDoubleEnv);
  if (file == nullptr) GTEST_SKIP() << "runs only as the ignored-switch test's child";
  PluginEngineInfo info;
  info.ID = "fkdouble";
  info.Name = "SQLite ignoring foreign_keys";
  info.Dialect = "sqlite";
  info.Schemes = {"fkdouble"};
  info.DefaultPort = "1";
  ASSERT_TRUE(AddPluginEngine(info).has_value());
  // The address in c.Path names no file, so the driver is given it here.
  ASSERT_TRUE(RegisterDriver("fkdouble", std::make_unique<ignoringDriver>(file)).has_value());
  Workspace w;
  Request c;
  c.Action = "connect";
  c.Path = "fkdouble://local/db";
  ASSERT_EQ(w.Execute(Context::Background(), nullptr, c).Error, "");
  Request on;
  on.Action = "write_mode";
  on.WriteMode = true;
  ASSERT_EQ(w.Execute(Context::Background(), nullptr, on).Error, "");
  auto t = LoadStructure(w, Context::Background(), "p");
  ASSERT_TRUE(t.has_value()) << t.error().message();
  std::vector<ColumnDraft> d = Keep(*t);
  d[1].Default = "'y'";
  auto plan = PlanStructure("sqlite", d, {}, *t);
  ASSERT_TRUE(plan.has_value());
  ScriptResult r = ApplyStructure(w, Context::Background(), *plan);
  EXPECT_FALSE(r.Committed);
  // The connection reported success for the switch, so this outcome can only come from checking
  // the setting itself before the rebuild starts.
  EXPECT_EQ(r.Outcome, "foreign keys could not be switched off; the table was not rebuilt");
  (void)w.Close();
}

TEST_F(StructureSQLiteTest, AnIgnoredForeignKeySwitchStopsTheRebuild) {
  // Both kid rows cascade from p, so dropping p with enforcement still on would delete them. The
  // count taken before and after the child's run would show it.
  Script(file_,
         "CREATE TABLE p (id INTEGER PRIMARY KEY, v TEXT DEFAULT 'x');"
         "CREATE TABLE kid (id INTEGER PRIMARY KEY, p_id INTEGER REFERENCES p(id) ON DELETE "
         "CASCADE);"
         "INSERT INTO p VALUES (1, 'a'), (2, 'b');"
         "INSERT INTO kid VALUES (1, 1), (2, 2);");
  const std::string before = Shell(".schema\nSELECT count(*) FROM kid;");
  const pid_t pid =
      SpawnSelf("StructureRebuildChild.IgnoredForeignKeySwitch", kDoubleEnv, file_.string());
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's test failed";
  EXPECT_EQ(Shell(".schema\nSELECT count(*) FROM kid;"), before);
}

TEST_F(StructureSQLiteTest, ApplyRefusals) {
  Script(file_, "CREATE TABLE t (a INT);");
  Connect(false);
  TableStructure t = Load("t");
  // Loading and planning need no write mode, and the plan holds no connection, so the same plan
  // serves both attempts, even after the workspace is closed and opened again.
  std::vector<ColumnDraft> d = Keep(t);
  d.push_back({-1, false, "b", "INT", "", false});
  StructurePlan plan = Plan(d, {}, t);
  // Without Writing mode the run's own refusal stands.
  ScriptResult off = ApplyStructure(w_, Context::Background(), plan);
  EXPECT_FALSE(off.Committed);
  EXPECT_EQ(off.Outcome, "write mode is off; enable it and confirm the statements first");
  (void)w_.Close();
  Connect();
  Request begin;
  begin.Action = "begin";
  ASSERT_EQ(w_.Execute(Context::Background(), nullptr, begin).Error, "");
  ScriptResult open = ApplyStructure(w_, Context::Background(), plan);
  EXPECT_FALSE(open.Committed);
  // No statement result at all shows that the refusal came before the first statement, leaving the
  // open transaction as it was.
  EXPECT_TRUE(open.Statements.empty());
  EXPECT_EQ(open.Outcome,
            "Commit or roll back the open transaction first; structure changes commit on their "
            "own. Nothing was changed.");
  EXPECT_EQ(Shell(".schema t"), "CREATE TABLE t (a INT);\n");
}

TEST_F(StructureSQLiteTest, CreatedTableHandsOutIds) {
  // Gives the workspace an existing database to open; the table itself plays no part.
  Script(file_, "CREATE TABLE seed (a);");
  Connect();
  auto plan = PlanCreateTable(
      "sqlite", "", "made",
      {{"id", "integer", "", false, true, true}, {"v", "text", "'n'", true, false, false}});
  ASSERT_TRUE(plan.has_value()) << plan.error().message();
  ScriptResult r = ApplyStructure(w_, Context::Background(), *plan);
  ASSERT_TRUE(r.Committed) << r.Outcome;
  EXPECT_EQ(r.Outcome, "Committed 2 structure change(s) to \"made\".");
  // The first row takes both values from the table, id 1 and the default n. The second supplies
  // only v and still gets the next id, 2.
  EXPECT_EQ(Shell("INSERT INTO made DEFAULT VALUES; INSERT INTO made (v) VALUES ('m');"
                  "SELECT group_concat(id || v) FROM made;"),
            "1n,2m\n");
}

}  // namespace
}  // namespace vantel::db
