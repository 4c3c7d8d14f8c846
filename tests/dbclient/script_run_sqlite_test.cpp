// Run All and the script review on real SQLite files: a failing statement undoes the whole run
// (checked with the sqlite3 shell), a run inside the user's open transaction stays in it or
// undoes only itself, read-only runs stop at the first failure or refuse writes before they run,
// VACUUM runs only alone, a deferred foreign key refused at commit undoes the run, the table list
// is re-read after a failed DROP, and big results lose their rows past the run's budget.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "dbclient/core/workspace.h"
#include "dbclient/drivers/driver.h"
#include "dbclient/writes/script_review.h"
#include "dbclient/writes/script_run.h"
#include "engine_cli.h"
#include "sqlite_fixture.h"
#include "support/test_env.h"

namespace vantel::db {
namespace {

using testing::Script;

// Also catches a missing or surplus entry, which checks of single statements would miss.
std::vector<std::string> Statuses(const ScriptResult& r) {
  std::vector<std::string> out;
  for (const Response& s : r.Statements) out.push_back(s.Status);
  return out;
}

// Works on a real file so that the sqlite3 shell can read it as a second connection and show what
// was committed. Write mode starts off, unlike in the server tests, so a test that writes through
// the workspace calls WriteMode first.
class ScriptRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = dir_.path() / "shop.db";
    // The child's key is deferred: a row without its parent is accepted by the INSERT and refused
    // at commit.
    Script(file_,
           "CREATE TABLE t (id INTEGER PRIMARY KEY, a INTEGER NOT NULL);"
           "INSERT INTO t VALUES (1, 10), (2, 20);"
           "CREATE TABLE parent (id INTEGER PRIMARY KEY);"
           "CREATE TABLE child (id INTEGER PRIMARY KEY, p INTEGER REFERENCES parent (id)"
           " DEFERRABLE INITIALLY DEFERRED);");
    Request c;
    c.Action = "connect";
    c.Path = file_.string();
    ASSERT_EQ(w_.Execute(Context::Background(), nullptr, c).Error, "");
  }
  void TearDown() override { (void)w_.Close(); }

  // Has to come before any use of the workspace's writer session.
  void WriteMode() {
    Request on;
    on.Action = "write_mode";
    on.WriteMode = true;
    ASSERT_EQ(w_.Execute(Context::Background(), nullptr, on).Error, "");
  }
  std::vector<ScriptStatement> Split(const std::string& text) {
    auto s = SplitScript(text, "sqlite", 0, 0);
    EXPECT_TRUE(s.has_value()) << s.error().message();
    return s ? *s : std::vector<ScriptStatement>{};
  }
  // The last argument stays false here. The rebuild test calls runScript itself to set it, which
  // has foreign keys switched off during the run.
  ScriptResult Run(const std::string& text, bool write) {
    return runScript(w_, Context::Background(), Split(text), write, false);
  }
  // The table as the sqlite3 shell reads it from the file.
  std::string Shell(const std::string& sql) {
    auto r = vantel::testing::RunCli({"sqlite3", file_.string()}, sql, {}, dir_.path());
    EXPECT_EQ(r.status, 0) << r.output;
    return r.output;
  }

  // Declared before the workspace and therefore destroyed after it, so the directory outlives the
  // connection to the file in it.
  vantel::testing::TempDir dir_;
  std::filesystem::path file_;
  Workspace w_;
};

TEST_F(ScriptRunTest, AFailingStatementRollsEverythingBack) {
  WriteMode();
  const std::string before = Shell("SELECT * FROM t;");
  ScriptResult r =
      Run("INSERT INTO t VALUES (3, 30);\n"
          "UPDATE t SET a = a + 1;\n"
          "INSERT INTO t VALUES (1, 1);\n"
          "DELETE FROM t;",
          true);
  EXPECT_EQ(Statuses(r),
            (std::vector<std::string>{"rolled back", "rolled back", "error", "not run"}));
  EXPECT_EQ(r.Outcome, "Statement 3 of 4 failed; nothing was committed (rolled back).");
  EXPECT_FALSE(r.Committed);
  // Shown is the zero-based index of the result to display. After a failure that is the failed
  // statement, here the third.
  EXPECT_EQ(r.Shown, 2);
  EXPECT_EQ(r.Labels[2], "3 INSERT / Error");
  EXPECT_EQ(r.Labels[0], "1 INSERT / Rolled back");
  // The engine's own text stays in the error, so the user can see which constraint was hit.
  EXPECT_NE(r.Statements[2].Error.find("UNIQUE"), std::string::npos) << r.Statements[2].Error;
  EXPECT_EQ(Shell("SELECT * FROM t;"), before);

  ScriptResult ok =
      Run("INSERT INTO t VALUES (3, 30);\n"
          "UPDATE t SET a = a + 1;\n"
          "SELECT count(*) FROM t;\n"
          "DELETE FROM t WHERE id = 1;",
          true);
  // A SELECT in a write run is marked committed like the rest, because the run is one transaction.
  EXPECT_EQ(Statuses(ok), std::vector<std::string>(4, "committed"));
  EXPECT_EQ(ok.Outcome,
            "Committed 4 statement(s). Retained table previews may be stale; refresh them to "
            "read current data.");
  EXPECT_TRUE(ok.Committed);
  EXPECT_EQ(ok.Shown, 2);  // the last statement with columns
  EXPECT_EQ(ok.Statements[1].Affected, 3);
  // Only the beginning is compared, as more text follows the row count.
  EXPECT_TRUE(ok.Statements[1].MetadataNote.starts_with(
      "Statement 2 of 4 / line 2 / UPDATE / committed / 3 row(s) affected / "))
      << ok.Statements[1].MetadataNote;
  EXPECT_TRUE(ok.Statements[2].MetadataNote.starts_with(
      "Statement 3 of 4 / line 3 / SELECT / committed / 1 row(s) returned / "))
      << ok.Statements[2].MetadataNote;
  EXPECT_EQ(Shell("SELECT * FROM t;"), "2|21\n3|31\n");
}

TEST_F(ScriptRunTest, InsideAnOpenTransactionARunStaysInItOrUndoesOnlyItself) {
  WriteMode();
  Request begin;
  begin.Action = "begin";
  ASSERT_EQ(w_.Execute(Context::Background(), nullptr, begin).Error, "");
  // Goes straight to the writer, not through a run, so the transaction holds earlier work that a
  // failing run must leave alone.
  ASSERT_TRUE(
      w_.writer()->Exec(Context::Background(), "INSERT INTO t VALUES (5, 50)", {}).has_value());

  ScriptResult ok = Run("INSERT INTO t VALUES (6, 60); UPDATE t SET a = 0 WHERE id = 1", true);
  EXPECT_EQ(Statuses(ok), std::vector<std::string>(2, "in transaction"));
  EXPECT_TRUE(ok.Committed);
  EXPECT_EQ(ok.Outcome,
            "Ran 2 statement(s) in the open transaction; nothing is committed until you press "
            "Commit. Retained table previews may be stale; refresh them.");
  EXPECT_TRUE(w_.Transaction().first);
  // A second connection sees none of it yet.
  EXPECT_EQ(Shell("SELECT count(*) FROM t;"), "2\n");

  // The DELETE has already removed all four rows when the NULL is refused, so a partial undo would
  // show in the count below.
  ScriptResult failed = Run("DELETE FROM t; INSERT INTO t VALUES (8, NULL)", true);
  EXPECT_EQ(Statuses(failed), (std::vector<std::string>{"rolled back", "error"}));
  EXPECT_EQ(failed.Outcome,
            "Statement 2 of 2 failed; this run was undone. The transaction stays open with its "
            "earlier work.");
  EXPECT_TRUE(w_.Transaction().first);
  // A run without write access inside the open transaction still sees its uncommitted rows.
  auto count = runScript(w_, Context::Background(), Split("SELECT count(*) FROM t"), false, false);
  ASSERT_EQ(count.Statements[0].Error, "");
  EXPECT_EQ(count.Statements[0].Rows[0][0].Data, "4");  // 2 + the earlier insert + the run's

  Request commit;
  commit.Action = "commit";
  ASSERT_EQ(w_.Execute(Context::Background(), nullptr, commit).Error, "");
  // Row 1 keeps the 0 from the first run, row 5 comes from before the runs and row 6 from the
  // first run; nothing of the failed one is left.
  EXPECT_EQ(Shell("SELECT id, a FROM t ORDER BY id;"), "1|0\n2|20\n5|50\n6|60\n");
}

TEST_F(ScriptRunTest, ReadOnlyRunsStopAtTheFirstFailureAndRefuseWrites) {
  // Outside a transaction, read-only statements end as "ok" and not as "committed", and the
  // failure in the middle leaves the first result standing.
  ScriptResult r = Run("SELECT 1;\nSELECT * FROM missing;\nSELECT 3;", false);
  EXPECT_EQ(Statuses(r), (std::vector<std::string>{"ok", "error", "not run"}));
  EXPECT_EQ(r.Shown, 1);
  EXPECT_EQ(r.Outcome, "Statement 2 of 3 failed; later statements were not run.");
  EXPECT_TRUE(r.Statements[2].MetadataNote.ends_with("(statement 2 failed)"))
      << r.Statements[2].MetadataNote;
  EXPECT_FALSE(r.Committed);
  // Positions count from 1: "SELECT 1;" and its newline take up ten characters, so the second
  // statement starts at 11.
  EXPECT_EQ(r.Statements[1].QueryAt, 11);
  EXPECT_EQ(r.Labels,
            (std::vector<std::string>{"1 SELECT / OK", "2 SELECT / Error", "3 SELECT / Not run"}));

  ScriptResult write = Run("SELECT 1;\n\nINSERT INTO t VALUES (9, 9);", false);
  EXPECT_EQ(write.Outcome,
            "Statement 2 (line 3, INSERT) changes data or schema; turn on write mode to run it. "
            "Nothing was run");
  EXPECT_EQ(Statuses(write), (std::vector<std::string>{"not run", "not run"}));
  EXPECT_TRUE(write.Statements[0].Rows.empty());

  ScriptResult reads = Run("SELECT 1; SELECT 2", false);
  EXPECT_EQ(reads.Outcome, "Ran 2 read-only statement(s).");
  EXPECT_EQ(Statuses(reads), std::vector<std::string>(2, "ok"));

  // Asking for a write run is not enough: write mode must be on in the workspace as well.
  ScriptResult off = Run("INSERT INTO t VALUES (9, 9)", true);
  EXPECT_EQ(off.Outcome, "write mode is off; enable it and confirm the statements first");
  EXPECT_EQ(off.Statements[0].Error, off.Outcome);
}

TEST_F(ScriptRunTest, VacuumRunsOnlyOnItsOwn) {
  WriteMode();
  // SQLite refuses VACUUM inside a transaction, so a lone VACUUM has to run without the one that
  // other write runs use.
  ScriptResult alone = Run("VACUUM", true);
  EXPECT_EQ(Statuses(alone), std::vector<std::string>{"committed"});
  EXPECT_EQ(alone.Statements[0].Error, "");
  // VACUUM has no row count, hence -1.
  EXPECT_EQ(alone.Statements[0].Affected, -1);

  // The mix is refused before the first statement starts. Otherwise the DELETE would already have
  // run when VACUUM came up.
  ScriptResult mixed = Run("DELETE FROM t; VACUUM", true);
  EXPECT_EQ(mixed.Outcome,
            "VACUUM cannot run inside a multi-statement script; run VACUUM on its own outside a "
            "transaction");
  EXPECT_EQ(Statuses(mixed), (std::vector<std::string>{"not run", "not run"}));
  EXPECT_EQ(Shell("SELECT count(*) FROM t;"), "2\n");
}

TEST_F(ScriptRunTest, ADeferredForeignKeyRefusedAtCommitUndoesTheRun) {
  WriteMode();
  ScriptResult r = Run("INSERT INTO t VALUES (7, 70); INSERT INTO child VALUES (1, 99)", true);
  // Both statements succeeded and the commit failed, so both are rolled back and neither is an
  // error.
  EXPECT_EQ(Statuses(r), (std::vector<std::string>{"rolled back", "rolled back"}));
  EXPECT_FALSE(r.Committed);
  EXPECT_TRUE(r.Outcome.starts_with(
      "Every statement ran, but at commit: foreign key violation: the referenced row does not "
      "exist, or other rows still reference this one. "))
      << r.Outcome;
  EXPECT_TRUE(r.Outcome.ends_with(". Nothing was committed")) << r.Outcome;
  EXPECT_EQ(Shell("SELECT count(*) FROM t;"), "2\n");
  // The session stays usable: no broken connection, no lost transaction.
  ScriptResult again = Run("INSERT INTO t VALUES (7, 70)", true);
  EXPECT_EQ(Statuses(again), std::vector<std::string>{"committed"});
}

// A table list kept from before the run may be out of date even when the run changed nothing, so a
// failed DROP still leads to a fresh read.
TEST_F(ScriptRunTest, AFailedRunStillRereadsTheTableList) {
  WriteMode();
  Script(file_, "CREATE TABLE extra (x)");  // made by someone else meanwhile
  ScriptResult r = Run("DROP TABLE child; INSERT INTO t VALUES (1, 1)", true);
  EXPECT_EQ(Statuses(r), (std::vector<std::string>{"rolled back", "error"}));
  EXPECT_TRUE(r.CatalogChanged);
  // The rollback brings child back, and extra, which another connection made, appears for the
  // first time. That difference is what sets CatalogChanged.
  EXPECT_EQ(r.Tables, (std::vector<std::string>{"child", "extra", "parent", "t"}));
  ScriptResult dropped = Run("DROP TABLE child", true);
  EXPECT_TRUE(dropped.CatalogChanged);
  EXPECT_EQ(dropped.Tables, (std::vector<std::string>{"extra", "parent", "t"}));
  // The statement's own response carries the new list too, so both places have to agree.
  EXPECT_EQ(dropped.Statements[0].Tables, dropped.Tables);
  // The CREATE is rolled back with the failed INSERT, so the list read afterwards equals the last
  // known one and nothing counts as changed.
  ScriptResult same = Run("CREATE TABLE more (x); INSERT INTO t VALUES (1, 1)", true);
  EXPECT_FALSE(same.CatalogChanged);
}

TEST_F(ScriptRunTest, ResultsPastTheBudgetLoseTheirRows) {
  WriteMode();
  // 1,000 rows of about 21 KB: each result is a little over 20 MiB encoded.
  const std::string big =
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
      "SELECT i, printf('%.21000c', 'x') FROM n";
  // 50 rows of 20,000 characters are about 1 MB, which is under the 2 MiB that a result may take
  // without using up the budget.
  const std::string small =
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50) "
      "SELECT i, printf('%.20000c', 'x') FROM n";
  // The first large result uses a little over 18 MiB of the 32. The second would bring that to
  // more than 36, so its rows are dropped, and so are the third's. The small one at the end is
  // kept all the same.
  ScriptResult r = Run(big + ";\n" + big + ";\n" + big + ";\n" + small, true);
  // Losing rows affects the display alone: all four statements still commit.
  ASSERT_EQ(Statuses(r), std::vector<std::string>(4, "committed")) << r.Outcome;
  const std::string lost =
      "Rows not kept: one Run All keeps up to 32 MiB of results. Run the statement on its own "
      "to see them.";
  EXPECT_EQ(r.Statements[0].Rows.size(), 1000u);
  EXPECT_GT(r.Statements[0].Summary.EncodedBytes, 20 * 1024 * 1024);
  for (int i : {1, 2}) {
    EXPECT_TRUE(r.Statements[i].Rows.empty()) << i;
    // Truncated is set and the row count goes to 0, so that the empty result cannot be taken for a
    // query that found nothing.
    EXPECT_TRUE(r.Statements[i].Summary.Truncated) << i;
    EXPECT_EQ(r.Statements[i].Summary.Rows, 0) << i;
    EXPECT_EQ(r.Statements[i].LimitNote, lost) << i;
    EXPECT_NE(
        r.Statements[i].MetadataNote.find(". Rows not kept: this script's results exceed 32 MiB. "),
        std::string::npos)
        << r.Statements[i].MetadataNote;
  }
  EXPECT_EQ(r.Statements[3].Rows.size(), 50u);
}

// The structure editor's rebuild: foreign keys off while it runs, a broken reference found by
// the closing check rolls everything back, and the switches are back on afterwards.
TEST_F(ScriptRunTest, ARebuildThatBreaksAReferenceRollsBackAndRestoresForeignKeys) {
  Script(file_, "INSERT INTO parent VALUES (1); INSERT INTO child VALUES (1, 1)");
  WriteMode();
  // The rows of the old parent are not copied on purpose, so child row 1 points at nothing once
  // the empty table takes the name. The closing SELECT returns one row for each broken reference,
  // here one.
  auto statements = Split(
      "CREATE TABLE parent_new (id INTEGER PRIMARY KEY);\n"
      "DROP TABLE parent;\n"
      "ALTER TABLE parent_new RENAME TO parent;\n"
      "SELECT * FROM pragma_foreign_key_check");
  // The last argument marks the script as a rebuild. With foreign keys on, dropping the parent
  // would already count as a violation.
  ScriptResult r = runScript(w_, Context::Background(), statements, true, true);
  // The closing SELECT works as a query, but the row it returns turns it into an error and undoes
  // the three statements before it.
  EXPECT_EQ(Statuses(r),
            (std::vector<std::string>{"rolled back", "rolled back", "rolled back", "error"}));
  EXPECT_EQ(r.Statements[3].Error,
            "the rebuilt table breaks 1 foreign key reference(s), listed below; everything was "
            "rolled back");
  // The row is kept with the error, so the user can see which reference broke.
  EXPECT_EQ(r.Statements[3].Rows.size(), 1u);
  EXPECT_EQ(Shell("SELECT count(*) FROM parent;"), "1\n");
  // With the switch back on, a dangling reference is refused again.
  ScriptResult dangling = Run("INSERT INTO child VALUES (2, 42)", true);
  // Marked "rolled back" and not "error", since the deferred key is refused at commit. Were
  // foreign keys still off, the row would be committed.
  EXPECT_EQ(Statuses(dangling), std::vector<std::string>{"rolled back"}) << dangling.Outcome;
}

// Calls execScript on the sessions directly, since runScript does its own checks before it gets
// that far.
TEST_F(ScriptRunTest, OnlyAnIdleWriterRunsAScript) {
  const std::string unavailable = "write session is unavailable; turn write mode off and on again";
  auto statements = Split("INSERT INTO t VALUES (3, 3)");
  scriptCallback ignore = [](const scriptStep&) {};
  // This session is the reader, so it must refuse the script even though it is idle.
  Status onReader = w_.session()->execScript(Context::Background(), statements, false, ignore);
  ASSERT_FALSE(onReader.has_value());
  EXPECT_EQ(onReader.error().message(), unavailable);
  WriteMode();
  // A second run while the first one waits in its callback is refused.
  std::shared_ptr<Session> writer = w_.writer();
  std::optional<Status> nested;
  // Calls back into the same session while its own script is still running. This must return an
  // error at once: waiting for the session here would block forever.
  scriptCallback again = [&](const scriptStep&) {
    nested = writer->execScript(Context::Background(), statements, false, ignore);
  };
  // The refused inner call must not disturb the outer run, which still succeeds.
  ASSERT_TRUE(writer->execScript(Context::Background(), statements, false, again).has_value());
  ASSERT_TRUE(nested.has_value());
  ASSERT_FALSE(nested->has_value());
  EXPECT_EQ(nested->error().message(), unavailable);
  // Two original rows and one from the outer run. The key 3 is the same in both scripts, so the
  // inner one cannot have added another.
  EXPECT_EQ(Shell("SELECT count(*) FROM t;"), "3\n");
}

// The first 2 MiB of each result are free and the rest adds up against a limit of 32 MiB. A result
// that fits into the free part is kept even when the limit is already passed.
TEST(ScriptBudget, KeepsSmallResultsAndCountsWhatIsPastTwoMiB) {
  constexpr int64_t MiB = 1024 * 1024;
  struct Case {
    int64_t bytes;
    bool kept;
  };
  // 20 MiB adds 18 (18), the next 20 MiB brings 36, then 54; 1 MiB and 2 MiB are always kept.
  const Case cases[] = {{20 * MiB, true}, {20 * MiB, false}, {20 * MiB, false},
                        {1 * MiB, true},  {2 * MiB, true},   {2 * MiB + 1, false}};
  scriptBudget budget;
  for (const Case& c : cases) EXPECT_EQ(budget.keep(c.bytes), c.kept) << c.bytes;
  scriptBudget edge;
  // 34 MiB less the free 2 is exactly 32, so the limit itself still fits and the next counted byte
  // does not.
  EXPECT_TRUE(edge.keep(34 * MiB));  // exactly 32 MiB past the free part
  EXPECT_FALSE(edge.keep(2 * MiB + 1));
}

// Allows 300 seconds for each thousand statements begun, or the query timeout if that is longer.
// So 1,001 statements get 600 seconds and 3,001 get 1,200, while 2,500 would get 900 but take the
// timeout of 3,600.
TEST(ScriptDeadline, GrowsPerThousandStatementsAndWithTheQueryTimeout) {
  using std::chrono::seconds;
  struct Case {
    size_t statements;
    Duration timeout;
    Duration want;
  };
  const Case cases[] = {
      {1, seconds(15), seconds(300)},       {1000, seconds(15), seconds(300)},
      {1001, seconds(15), seconds(600)},    {1000, seconds(900), seconds(900)},
      {2500, seconds(3600), seconds(3600)}, {3001, seconds(15), seconds(1200)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scriptDeadline(c.statements, c.timeout), c.want) << c.statements;
  }
}

// The engine's code rides along each error; the hint names the violation.
TEST_F(ScriptRunTest, ConstraintHintsFromSQLiteErrors) {
  // Holds one column for each kind of constraint, so a statement can break a chosen one.
  Script(file_, "CREATE TABLE k (id INTEGER PRIMARY KEY, u UNIQUE, c CHECK (c > 0), n NOT NULL)");
  WriteMode();
  struct Case {
    const char* sql;
    const char* hint;
  };
  // The last row names a table that does not exist. That is an engine error with a code but no
  // constraint violation, so its hint must be empty.
  const Case cases[] = {
      {"INSERT INTO k VALUES (1, 1, 1, NULL)",
       "NOT NULL violation: a required column has no value and no default; enter a value. "},
      {"INSERT INTO k VALUES (1, 1, 0, 1)",
       "CHECK violation: a value is outside what the table allows. "},
      {"INSERT INTO t VALUES (1, 1)",
       "unique violation: another row already has this key or unique value. "},
      {"INSERT INTO t VALUES (NULL, NULL)",
       "NOT NULL violation: a required column has no value and no default; enter a value. "},
      {"INSERT INTO nothing VALUES (1)", ""},
  };
  for (const Case& c : cases) {
    auto r = w_.writer()->execAffected(Context::Background(), c.sql, {});
    ASSERT_FALSE(r.has_value()) << c.sql;
    EXPECT_EQ(constraintHint(r.error()), c.hint) << c.sql;
    EXPECT_FALSE(readOnlyRefusal(r.error())) << c.sql;
    // Checked before the code is read on the next line.
    ASSERT_TRUE(EngineCode(r.error()).has_value()) << c.sql;
    EXPECT_EQ(EngineCode(r.error())->family, codeFamily::sqlite);
    // The code stays out of the text.
    EXPECT_EQ(r.error().message().find("2067"), std::string::npos);
  }
}

// SQL Server's 547 is a foreign key or a CHECK by its message; the read-only refusal is
// PostgreSQL's and MySQL's code only.
TEST(EngineCodes, FamiliesDecideHintsAndReadOnlyRefusals) {
  struct Case {
    codeFamily family;
    const char* code;
    const char* message;
    const char* hint;  // first word of the hint
    bool readOnly;
  };
  // The same number can mean different things: 25006 is a read-only refusal as a SQLSTATE and
  // nothing under SQL Server. So the family has to be compared along with the code.
  const Case cases[] = {
      {codeFamily::sqlstate, "23503", "insert violates", "foreign", false},
      {codeFamily::sqlstate, "25006", "read-only transaction", "", true},
      {codeFamily::mysql, "1792", "read only", "", true},
      {codeFamily::mysql, "1452", "cannot add", "foreign", false},
      {codeFamily::mysql, "4025", "CONSTRAINT failed", "CHECK", false},
      {codeFamily::sqlserver, "547", "conflicted with the FOREIGN KEY constraint", "foreign",
       false},
      {codeFamily::sqlserver, "547", "conflicted with the CHECK constraint", "CHECK", false},
      {codeFamily::sqlserver, "25006", "not a SQLSTATE here", "", false},
      {codeFamily::sqlite, "1555", "UNIQUE constraint failed", "unique", false},
      {codeFamily::sqlite, "787", "FOREIGN KEY constraint failed", "foreign", false},
  };
  for (const Case& c : cases) {
    // Wraps the driver's error in another one, as the commit path does with its "at commit" text.
    // Code and position must still be found through the outer layer.
    Error e = Error::Wrap("at commit", driverError(c.message, engineCode{c.family, c.code}, 3));
    const std::string hint = constraintHint(e);
    // Without a space in the hint the whole text is taken, so an empty hint compares as empty.
    EXPECT_EQ(hint.substr(0, hint.find(' ')), c.hint) << c.code;
    EXPECT_EQ(readOnlyRefusal(e), c.readOnly) << c.code;
    EXPECT_EQ(ErrorOffset(e, "0123456789"), 3) << c.code;
  }
  // An error without an engine code gets no hint, whatever its text says.
  EXPECT_EQ(constraintHint(driverError("no code")), "");
}

}  // namespace
}  // namespace vantel::db
