// Run All on PostgreSQL and MariaDB: a failing statement undoes the run (read back with psql and
// the mariadb shell), a run in the user's transaction stays there or undoes only itself, MariaDB's
// implicit commits show in the statuses, cancelled statements end on the server, a writing
// function is refused in read-only runs, a session SET reaches the next statement, and a deferred
// foreign key refused at commit undoes the run.
#include <gtest/gtest.h>

#include <thread>

#include "dbclient/core/workspace.h"
#include "dbclient/writes/script_review.h"
#include "dbclient/writes/script_run.h"
#include "engine_cli.h"
#include "server_fixture.h"
#include "support/test_env.h"

namespace vantel::db {
namespace {

using namespace testing;

// Comparing the whole list checks the number of statements and their order as well, and statements
// that never ran have an entry too.
std::vector<std::string> Statuses(const ScriptResult& r) {
  std::vector<std::string> out;
  for (const Response& s : r.Statements) out.push_back(s.Status);
  return out;
}

// One server to test against: env names the environment variable with its URL, and dialect goes to
// SplitScript and also names the test instance.
struct Engine {
  const char* env;
  const char* dialect;
};

// Gives each test a table of its own with the rows (1, 10) and (2, 20), a connected workspace and
// write mode switched on. Tests change data through the workspace and check it through Shell or
// Outside, which use other connections and so see what was really committed.
class ScriptRunServerTest : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    VANTEL_REQUIRE_SERVER(url, GetParam().env);
    // Set once the server is known to be there. TearDown reads an empty url_ as a sign that
    // nothing was created.
    url_ = url;
    ASSERT_TRUE(RawExec(url_, "CREATE TABLE " + t_ + " (id INT PRIMARY KEY, a INT NOT NULL)"));
    ASSERT_TRUE(RawExec(url_, "INSERT INTO " + t_ + " VALUES (1, 10), (2, 20)"));
    Request c;
    c.Action = "connect";
    c.Path = url_;
    ASSERT_EQ(Ask(c).Error, "");
    // Write mode is on for the whole fixture. A test gets a read-only run by passing false for
    // write to Run.
    Request on;
    on.Action = "write_mode";
    on.WriteMode = true;
    ASSERT_EQ(Ask(on).Error, "");
  }
  // Closes the workspace before dropping tables, because a transaction left open by a failed test
  // would hold locks that the DROP has to wait for.
  void TearDown() override {
    (void)w_.Close();
    if (url_.empty()) return;
    for (const std::string& table : cleanup_) (void)RawExec(url_, "DROP TABLE IF EXISTS " + table);
    (void)RawExec(url_, "DROP TABLE IF EXISTS " + t_);
  }
  Response Ask(const Request& r) { return w_.Execute(Context::Background(), nullptr, r); }
  Response Ask(const std::string& action) {
    Request r;
    r.Action = action;
    return Ask(r);
  }
  // Anything that is not a postgres URL is treated as MariaDB.
  bool Postgres() const { return url_.starts_with("postgres"); }
  std::vector<ScriptStatement> Split(const std::string& text) {
    auto s = SplitScript(text, GetParam().dialect, 0, 0);
    EXPECT_TRUE(s.has_value()) << s.error().message();
    // A refused script has already failed the test above; the empty list lets the caller go on
    // without reading a missing value.
    return s ? *s : std::vector<ScriptStatement>{};
  }
  // The context can be replaced so that a test can cancel the run from another thread.
  ScriptResult Run(const std::string& text, bool write = true,
                   const Context& ctx = Context::Background()) {
    return runScript(w_, ctx, Split(text), write, false);
  }
  // The rows of a read as the engine's own shell prints them.
  std::string Shell(const std::string& sql) {
    auto r = Postgres() ? vantel::testing::RunPsql(url_, sql + ";\n", dir_.path())
                        : vantel::testing::RunMariaDB(url_, sql + ";\n", dir_.path());
    EXPECT_EQ(r.status, 0) << r.output;
    return r.output;
  }
  // A count read on a connection of its own.
  std::string Outside(const std::string& sql) {
    // Opens and closes a client for this one query, so uncommitted work of the workspace stays
    // invisible. A failure comes back as its text, which then shows up in the caller's comparison.
    auto client = OpenURL(url_);
    if (!client) return ErrorOf(client);
    auto session = (*client)->openSession(Context::Background(), false);
    if (!session) return session.error().message();
    std::string v = Scalar(**session, sql);
    (void)(*session)->Close();
    (void)(*client)->Close();
    return v;
  }
  // Waits until a statement holding `marker` runs on the server (guarded against a hang).
  bool Running(const std::string& marker) {
    // The polling query contains the marker itself, so the NOT LIKE part keeps it from finding its
    // own entry.
    const std::string sql =
        Postgres() ? "SELECT count(*) FROM pg_stat_activity WHERE state = 'active' AND query "
                     "LIKE '%" +
                         marker + "%' AND query NOT LIKE '%pg_stat_activity%'"
                   : "SELECT count(*) FROM information_schema.processlist WHERE info LIKE '%" +
                         marker + "%' AND info NOT LIKE '%processlist%'";
    // 600 tries with 50 ms between them give the statement at least 30 seconds to appear.
    for (int i = 0; i < 600; ++i) {
      if (Outside(sql) != "0") return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  std::string url_;
  const std::string t_ = Unique("run_all");
  // Further tables to drop, in this order: a table that refers to another must come before it.
  std::vector<std::string> cleanup_;
  vantel::testing::TempDir dir_;
  Workspace w_;
};

// Statement 3 reuses key 1 and fails. The two before it had succeeded and must be undone, and the
// DELETE after it must not run.
TEST_P(ScriptRunServerTest, AFailingStatementRollsEverythingBack) {
  const std::string before = Shell("SELECT id, a FROM " + t_ + " ORDER BY id");
  ScriptResult r =
      Run("INSERT INTO " + t_ + " VALUES (3, 30);\nUPDATE " + t_ + " SET a = a + 1;\nINSERT INTO " +
          t_ + " VALUES (1, 1);\nDELETE FROM " + t_ + ";");
  EXPECT_EQ(Statuses(r),
            (std::vector<std::string>{"rolled back", "rolled back", "error", "not run"}));
  EXPECT_EQ(r.Outcome, "Statement 3 of 4 failed; nothing was committed (rolled back).");
  EXPECT_FALSE(r.Committed);
  EXPECT_EQ(Shell("SELECT id, a FROM " + t_ + " ORDER BY id"), before);

  // The values 10, 20 and 30 become 11, 21 and 31, and then row 1 goes. The UPDATE affects 3 rows
  // because it sees the row inserted just before it.
  ScriptResult ok = Run("INSERT INTO " + t_ + " VALUES (3, 30);\nUPDATE " + t_ +
                        " SET a = a + 1;\nSELECT count(*) FROM " + t_ + ";\nDELETE FROM " + t_ +
                        " WHERE id = 1;");
  EXPECT_EQ(Statuses(ok), std::vector<std::string>(4, "committed"));
  EXPECT_EQ(ok.Outcome,
            "Committed 4 statement(s). Retained table previews may be stale; refresh them to "
            "read current data.");
  EXPECT_EQ(ok.Statements[1].Affected, 3);
  EXPECT_EQ(ok.Statements[3].Affected, 1);
  // psql puts a bar between columns and the mariadb shell a tab.
  EXPECT_EQ(Shell("SELECT id, a FROM " + t_ + " ORDER BY id"),
            Postgres() ? "2|21\n3|31\n" : "2\t21\n3\t31\n");
}

TEST_P(ScriptRunServerTest, InsideAnOpenTransactionARunStaysInItOrUndoesOnlyItself) {
  ASSERT_EQ(Ask("begin").Error, "");
  ScriptResult ok =
      Run("INSERT INTO " + t_ + " VALUES (6, 60); UPDATE " + t_ + " SET a = 0 WHERE id = 1");
  EXPECT_EQ(Statuses(ok), std::vector<std::string>(2, "in transaction"));
  // Committed is true although the user has yet to commit: inside an open transaction it tells
  // that the run's work was kept.
  EXPECT_TRUE(ok.Committed);
  EXPECT_TRUE(w_.Transaction().first);
  // The new row is still uncommitted, so another connection counts the two original rows.
  EXPECT_EQ(Outside("SELECT count(*) FROM " + t_), "2");

  // The DELETE empties the table before the NULL is refused by the NOT NULL column, so undoing
  // this run has to bring back all three rows.
  ScriptResult failed = Run("DELETE FROM " + t_ + "; INSERT INTO " + t_ + " VALUES (8, NULL)");
  EXPECT_EQ(Statuses(failed), (std::vector<std::string>{"rolled back", "error"}));
  EXPECT_EQ(failed.Outcome,
            "Statement 2 of 2 failed; this run was undone. The transaction stays open with its "
            "earlier work.");
  EXPECT_TRUE(w_.Transaction().first);
  // Committing now shows what survived the failed run: 2 original rows plus row 6, and the 0 that
  // the first run wrote to row 1.
  ASSERT_EQ(Ask("commit").Error, "");
  EXPECT_EQ(Outside("SELECT count(*) FROM " + t_), "3");
  EXPECT_EQ(Outside("SELECT a FROM " + t_ + " WHERE id = 1"), "0");
}

INSTANTIATE_TEST_SUITE_P(Engines, ScriptRunServerTest,
                         ::testing::Values(Engine{"VANTEL_TEST_PG_URL", "postgres"},
                                           Engine{"VANTEL_TEST_MARIADB_URL", "mysql"}),
                         [](const auto& info) { return std::string(info.param.dialect); });

// An empty subclass gives these tests a suite name of their own, so they can be instantiated for
// one engine. The tests of the base fixture are not repeated under it.
class MariaDBScriptTest : public ScriptRunServerTest {};

TEST_P(MariaDBScriptTest, SchemaChangesCommitImplicitly) {
  const std::string made = t_ + "_made";
  // Registered before the run, since the table outlives the failure below.
  cleanup_.push_back(made);
  // CREATE TABLE commits at once on this engine, so the duplicate key in statement 2 can no longer
  // undo it.
  ScriptResult r = Run("CREATE TABLE " + made + " (x INT); INSERT INTO " + t_ + " VALUES (1, 1)");
  EXPECT_EQ(Statuses(r), (std::vector<std::string>{"committed", "error"}));
  EXPECT_TRUE(r.Committed);
  EXPECT_EQ(r.Outcome,
            "Statement 2 of 2 failed. MySQL/MariaDB had committed statement 1 at a schema "
            "change; later statements rolled back.");
  EXPECT_EQ(
      Outside("SELECT count(*) FROM information_schema.tables WHERE table_name = '" + made + "'"),
      "1");
  // The new table is really there, so the catalog counts as changed even though the run failed.
  EXPECT_TRUE(r.CatalogChanged);

  // Column a already exists, so the ALTER fails. The engine may have committed the two statements
  // before it by then, which is why they are reported as unknown and not as rolled back.
  ScriptResult alter = Run("INSERT INTO " + t_ + " VALUES (3, 30); UPDATE " + t_ +
                           " SET a = 1; ALTER TABLE " + t_ + " ADD COLUMN a INT");
  EXPECT_EQ(Statuses(alter),
            (std::vector<std::string>{"commit unknown", "commit unknown", "error"}));
  // A possible commit is reported as a commit, so the caller does not take the data for unchanged.
  EXPECT_TRUE(alter.Committed);
  EXPECT_EQ(alter.Outcome,
            "Statement 3 of 3 (a schema change) failed. MySQL/MariaDB commits before a schema "
            "change, so statements before it may be committed; check the database.");
  EXPECT_EQ(alter.Labels[0], "1 INSERT / Unknown");
}

TEST_P(MariaDBScriptTest, ACancelledStatementLeavesTheProcesslistClear) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  ScriptResult r;
  // Run blocks until the statement ends, so it needs a thread of its own. The thread alone writes
  // r, and the test reads it after the join.
  std::thread run([&, c = ctx] { r = Run("UPDATE " + t_ + " SET a = SLEEP(30)", true, c); });
  // Cancelling before the server has started the statement would prove nothing. The result is
  // asserted after the join, because leaving the test with a thread still joinable would end the
  // whole process.
  const bool seen = Running("SLEEP(30)");
  cancel();
  run.join();
  ASSERT_TRUE(seen);
  EXPECT_EQ(Statuses(r), std::vector<std::string>{"error"});
  EXPECT_EQ(r.Statements[0].Error, "Query cancelled");
  // Asks the server itself, since the client could report a cancel while the statement went on
  // running.
  EXPECT_EQ(Outside("SELECT count(*) FROM information_schema.processlist WHERE info LIKE "
                    "'%SLEEP(30)%' AND info NOT LIKE '%processlist%'"),
            "0");
  // SLEEP returns 0 after its full wait, so a row with a = 0 would mean that the update went
  // through.
  EXPECT_EQ(Outside("SELECT count(*) FROM " + t_ + " WHERE a = 0"), "0");
}

// The split refuses the whole script because of its first statement, so nothing reaches the
// server.
TEST_P(MariaDBScriptTest, GlobalAndTransactionSettingsAreRefusedAtTheSplit) {
  struct Case {
    const char* sql;
    const char* reason;
  };
  // Each reason is just the beginning of the expected text; the rest may vary.
  const Case cases[] = {
      {"SET GLOBAL max_connections = 10", "schema changes support"},
      {"SET autocommit = 0", "only data changes, "},
  };
  for (const Case& c : cases) {
    auto s = SplitScript(std::string(c.sql) + "; DELETE FROM t", "mysql", 0, 0);
    ASSERT_FALSE(s.has_value()) << c.sql;
    EXPECT_TRUE(s.error().message().starts_with(std::string("Statement 1 (line 1) cannot run: ") +
                                                c.reason))
        << s.error().message();
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, MariaDBScriptTest,
                         ::testing::Values(Engine{"VANTEL_TEST_MARIADB_URL", "mysql"}),
                         [](const auto& info) { return std::string(info.param.dialect); });

// These tests need PostgreSQL features such as generate_series, pg_sleep, search_path and
// deferrable keys.
class PostgresScriptTest : public ScriptRunServerTest {};

// execAffected gives 0 when the server reports no row count, unlike a script run, which marks such
// a statement with -1.
TEST_P(PostgresScriptTest, AStatementThatCountsNoRowsAffectsZero) {
  auto made =
      w_.writer()->execAffected(Context::Background(), "CREATE TEMP TABLE scratch (a int)", {});
  ASSERT_TRUE(made.has_value()) << made.error().message();
  EXPECT_EQ(*made, 0);
  // Setting a to itself still counts as one row, because PostgreSQL counts the rows an UPDATE
  // matches and not those whose values differ.
  auto updated = w_.writer()->execAffected(
      Context::Background(), "UPDATE " + t_ + " SET a = a WHERE id = :id", {{"id", {"2", false}}});
  ASSERT_TRUE(updated.has_value()) << updated.error().message();
  EXPECT_EQ(*updated, 1);
}

TEST_P(PostgresScriptTest, ReturningPastTheRowLimitRollsEverythingBack) {
  // The series adds 1,098 rows to the 2 existing ones, so RETURNING would send back 1,100, which
  // is over the row limit. The run must fail rather than commit with a shortened result.
  ScriptResult r =
      Run("INSERT INTO " + t_ + " SELECT g, g FROM generate_series(3, 1100) g; UPDATE " + t_ +
          " SET a = 0 RETURNING id");
  EXPECT_EQ(Statuses(r), (std::vector<std::string>{"rolled back", "error"}));
  EXPECT_EQ(r.Statements[1].Error,
            "result exceeded the row limit or preview limits; refusing commit and requesting "
            "rollback; narrow the statement or RETURNING output");
  EXPECT_EQ(Outside("SELECT count(*) FROM " + t_), "2");
}

TEST_P(PostgresScriptTest, ACancelDuringASleepIsQueryCancelled) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  ScriptResult r;
  // No data changes here, yet a cancelled read still ends the run as a failure with a rollback.
  std::thread run([&, c = ctx] { r = Run("SELECT pg_sleep(30)", true, c); });
  const bool seen = Running("pg_sleep(30)");
  cancel();
  run.join();
  ASSERT_TRUE(seen);
  EXPECT_EQ(r.Statements[0].Error, "Query cancelled");
  EXPECT_EQ(r.Outcome, "Statement 1 of 1 failed; nothing was committed (rolled back).");
  // The session runs the next script.
  EXPECT_EQ(Statuses(Run("SELECT 1")), std::vector<std::string>{"committed"});
}

// The splitter sees a plain SELECT, so the run is let through as a read and it is the server that
// refuses the DELETE inside the function. The run must turn that refusal into a request for write
// access.
TEST_P(PostgresScriptTest, AWritingFunctionNeedsWriteAccess) {
  const std::string purge = t_ + "_purge";
  ASSERT_TRUE(RawExec(url_, "CREATE FUNCTION " + purge + "() RETURNS int LANGUAGE sql AS " +
                                "'DELETE FROM " + t_ + " RETURNING 1'"));
  const std::string prefix =
      "This read needs write access; turn on write mode and Run All again to confirm it. ";
  // The first pass uses the read-only session. The second opens a transaction, so that the run
  // shares the writer with the user's own work.
  for (bool inTransaction : {false, true}) {
    SCOPED_TRACE(inTransaction ? "on the writer" : "on the read-only session");
    if (inTransaction) {
      ASSERT_EQ(Ask("begin").Error, "");
    }
    ScriptResult r = Run("SELECT " + purge + "()", false);
    EXPECT_TRUE(r.NeedsWrite);
    EXPECT_TRUE(r.Statements[0].NeedsWrite);
    EXPECT_TRUE(r.Statements[0].Error.starts_with(prefix)) << r.Statements[0].Error;
    // PostgreSQL refuses further statements after an error in a transaction until it is rolled
    // back, at least to a savepoint. A count that works shows that the run cleaned up after
    // itself, and the 2 that no row was deleted.
    ScriptResult count = Run("SELECT count(*) FROM " + t_, false);
    ASSERT_EQ(count.Statements[0].Error, "");
    EXPECT_EQ(count.Statements[0].Rows[0][0].Data, "2");
  }
  // Ends the transaction of the second pass before the function is dropped; TearDown handles
  // tables alone.
  ASSERT_EQ(Ask("rollback").Error, "");
  (void)RawExec(url_, "DROP FUNCTION " + purge + "()");
}

// Two tables share one name, one in the new schema and one in public. The UPDATE names no schema,
// so the row it changes tells whether the SET was in force.
TEST_P(PostgresScriptTest, ASessionSettingReachesTheNextStatement) {
  const std::string schema = t_ + "_app";
  ASSERT_TRUE(RawExec(url_, "CREATE SCHEMA " + schema));
  ASSERT_TRUE(RawExec(url_, "CREATE TABLE " + schema + "." + t_ + " (id INT, a INT)"));
  ASSERT_TRUE(RawExec(url_, "INSERT INTO " + schema + "." + t_ + " VALUES (1, 1)"));
  const std::string script = "SET search_path = " + schema + ";\nUPDATE " + t_ + " SET a = 5";
  ScriptReview review = ReviewScript(w_, Context::Background(), Split(script));
  EXPECT_NE(review.SQL.find("-- 1 of 2 (line 1) / SET / session setting\n"), std::string::npos)
      << review.SQL;
  // Compares the end alone, because the UPDATE has no WHERE clause and puts a warning of its own
  // in front.
  EXPECT_TRUE(review.Warning.ends_with(
      "SET (statement 1): later writes on this connection run with this setting until it "
      "reconnects; row counts are from the default settings."))
      << review.Warning;
  ScriptReview lone = ReviewScript(w_, Context::Background(), Split("SET search_path = x"));
  EXPECT_EQ(lone.Message, "Changes a session setting; no rows change.");

  ScriptResult r = Run(script);
  EXPECT_EQ(Statuses(r), std::vector<std::string>(2, "committed")) << r.Outcome;
  // A SET has no row count, which is marked by -1 and not by 0.
  EXPECT_EQ(r.Statements[0].Affected, -1);
  EXPECT_EQ(r.Statements[1].Affected, 1);
  EXPECT_EQ(Outside("SELECT a FROM " + schema + "." + t_), "5");
  // The public table still adds up to 10 + 20, so the UPDATE did not touch it.
  EXPECT_EQ(Outside("SELECT sum(a) FROM public." + t_), "30");
  (void)w_.Close();
  (void)RawExec(url_, "DROP SCHEMA " + schema + " CASCADE");
}

TEST_P(PostgresScriptTest, ADeferredForeignKeyRefusedAtCommitUndoesTheRun) {
  const std::string parent = t_ + "_p", child = t_ + "_c";
  // The child comes first because PostgreSQL will not drop the parent while the child's key refers
  // to it.
  cleanup_ = {child, parent};
  ASSERT_TRUE(RawExec(url_, "CREATE TABLE " + parent + " (id INT PRIMARY KEY)"));
  ASSERT_TRUE(RawExec(url_, "CREATE TABLE " + child + " (id INT, p INT REFERENCES " + parent +
                                " DEFERRABLE INITIALLY DEFERRED)"));
  // Parent 99 does not exist, but the key is checked at commit, so both statements succeed when
  // they run.
  ScriptResult r =
      Run("INSERT INTO " + t_ + " VALUES (7, 70); INSERT INTO " + child + " VALUES (1, 99)");
  // No statement is marked as an error, since none failed by itself; the reason stands in the
  // outcome.
  EXPECT_EQ(Statuses(r), (std::vector<std::string>{"rolled back", "rolled back"}));
  EXPECT_FALSE(r.Committed);
  EXPECT_TRUE(r.Outcome.starts_with(
      "Every statement ran, but at commit: foreign key violation: the referenced row does not "
      "exist, or other rows still reference this one. "))
      << r.Outcome;
  // The text between the hint and this ending is left open, as it comes from the failed commit.
  EXPECT_TRUE(r.Outcome.ends_with(". Nothing was committed")) << r.Outcome;
  EXPECT_EQ(Outside("SELECT count(*) FROM " + t_), "2");
  // Key 7 can be inserted again, so the first run left no row behind and the session still works.
  EXPECT_EQ(Statuses(Run("INSERT INTO " + t_ + " VALUES (7, 70)")),
            std::vector<std::string>{"committed"});
}

INSTANTIATE_TEST_SUITE_P(Engines, PostgresScriptTest,
                         ::testing::Values(Engine{"VANTEL_TEST_PG_URL", "postgres"}),
                         [](const auto& info) { return std::string(info.param.dialect); });

}  // namespace
}  // namespace vantel::db
