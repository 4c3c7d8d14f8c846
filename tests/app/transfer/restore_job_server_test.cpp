// The restore dialog's review and run as the driver makes them: a SQLite file through the
// backup API, a file rewritten after its review, MariaDB and psql scripts that stop half-way
// and a cancelled psql restore, each checked with the engine's own client afterwards.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>

#include "app/transfer/restore_job.h"
#include "base/context.h"
#include "base/text.h"
#include "dbclient/core/client.h"
#include "dbclient/core/workspace.h"
#include "dbclient/engine_cli.h"
#include "dbclient/export_tools.h"
#include "gui/conn_record.h"
#include "support/test_env.h"
#include "workspace_fixture.h"

namespace vantel::app {
namespace {

using db::testing::RunTool;
using db::testing::WriteFile;

// Review inspects a file into a restoreJob and leaves it on the tab; Run copies its file and
// database into a new job, runs that on a thread, and turns the result into an outcome. The review
// text comes from restoreReview, which needs only a database name and the inspected file, so one
// test calls it without any database. Review must come before Run, which reads c.restore. The
// parameterised fixture further down adds a command-line client, so the same steps serve both
// script engines.
class RestoreJobTest : public WritingWorkspaceTest {
 protected:
  // The reviewed job of `file`, kept by the tab as the driver keeps it.
  std::shared_ptr<restoreJob> Review(conn& c, const std::string& file) {
    auto job = std::make_shared<restoreJob>();
    auto inspected = db::InspectRestore(w_.client().get(), file);
    // The streamed error is evaluated only if the check fails, so a good result is not asked for
    // its error. After a failure the job is still returned, with an empty file.
    EXPECT_TRUE(inspected.has_value()) << inspected.error().message();
    if (inspected) job->file = *inspected;
    job->database = w_.client()->Database();
    c.restore = job;
    return job;
  }
  // Runs the tab's reviewed restore on a worker as the driver does, polling its progress;
  // `during` runs meanwhile with the job's cancel function.
  restoreOutcome Run(conn& c, const std::function<void(const CancelFunc&)>& during = {}) {
    // A new job takes over only the inspected file and the database name, so the run's progress
    // and result stay out of the reviewed one.
    auto job = std::make_shared<restoreJob>();
    job->file = c.restore->file;
    job->database = c.restore->database;
    job->started = clock->Steady();
    auto [ctx, cancel] = WithCancel(Context::Background());
    // ctx is a structured binding and gets a capture of its own. The copied shared_ptr gives the
    // thread its own hold on the job.
    std::thread worker([&, job, ctx = ctx] { job->run(ctx, w_); });
    // Runs on the test's thread while the worker restores, so it can wait for a certain state in
    // the database and then cancel.
    if (during) during(cancel);
    // The join must come before the progress and the outcome are read, as the worker writes the
    // job until then.
    worker.join();
    // Only the test clock moves, so the elapsed time is 1.25 seconds however long the real restore
    // took. The message rounds it to 1.3s, while the dialog's field keeps 1.25.
    clock->Advance(std::chrono::milliseconds(1250));
    // Selects the tab whose gui record progressToC fills; the test reads it back through
    // g_gui.target.
    gui_conn_use(c.slot);
    job->progressToC(clock->Steady());
    // Kept because the outcome does not carry the audit text, which a test reads from the job
    // afterwards.
    last_ = job;
    return job->finish(clock->Steady());
  }

  vantel::testing::TempDir dir_;
  std::shared_ptr<restoreJob> last_;
};

TEST_F(RestoreJobTest, SQLiteFileThroughTheBackupAPI) {
  const std::string shop = (dir_ / "shop.db").string();
  const std::string backup = (dir_ / "backup.sqlite").string();
  // The two databases have differently named tables, so the final list of names shows whether the
  // content was replaced or merged.
  ASSERT_TRUE(RunTool({"sqlite3", shop, "CREATE TABLE old (x); INSERT INTO old VALUES (1);"}).ok);
  ASSERT_TRUE(
      RunTool({"sqlite3", backup, "CREATE TABLE fresh (y); INSERT INTO fresh VALUES (7), (8);"})
          .ok);
  Connect(shop);
  conn& c = tab();
  auto job = Review(c, backup);
  const std::string db = w_.client()->Database();
  restoreReviewText r = restoreReview(db, job->file);
  EXPECT_EQ(r.message, "Restore backup.sqlite into " + db +
                           " with SQLite backup API, in one transaction: all of it or nothing.");
  EXPECT_EQ(r.note, "Replaces the whole database with the file's contents.");
  EXPECT_TRUE(r.sql.starts_with("-- Restore into: " + db + "\n-- File: " + backup + " (")) << r.sql;
  EXPECT_NE(r.sql.find("\n-- Format: SQLite database file\n-- Runs: "), std::string::npos);
  // Every note from the inspection must stand on a comment line of its own, whatever notes this
  // file produced.
  for (const std::string& note : job->file.Notes)
    EXPECT_NE(r.sql.find("\n-- " + note + "\n"), std::string::npos) << note;
  EXPECT_TRUE(r.sql.ends_with("\n"));

  restoreOutcome done = Run(c);
  EXPECT_EQ(done.message, "Restored backup.sqlite into " + db +
                              " with SQLite backup API in 1.3s. The Explorer was reloaded.");
  EXPECT_FALSE(done.failed);
  EXPECT_FALSE(done.partly);
  EXPECT_EQ(done.outcome, "committed");
  EXPECT_EQ(g_gui.target->jobs.restore.seconds, 1.25);
  // The audit text names the file, its format and size, and the command, all taken from the
  // inspected file.
  EXPECT_EQ(last_->auditSQL(), "RESTORE FROM " + backup + " (SQLite database file, " +
                                   ByteSize(job->file.Size) + ") USING " + job->file.Command);
  EXPECT_EQ(RunTool({"sqlite3", shop, "SELECT group_concat(name) FROM sqlite_master;"}).out,
            "fresh\n");

  // Rewritten between the review and the run: nothing is restored.
  auto again = Review(c, backup);
  ASSERT_TRUE(RunTool({"sqlite3", backup, "INSERT INTO fresh VALUES (9);"}).ok);
  ASSERT_TRUE(RunTool({"sqlite3", shop, "INSERT INTO fresh VALUES (1);"}).ok);
  restoreOutcome changed = Run(c);
  EXPECT_TRUE(changed.failed);
  EXPECT_EQ(changed.outcome, "failed");
  EXPECT_TRUE(changed.message.starts_with("Nothing was restored, " + db +
                                          " is unchanged: the file changed since you reviewed "
                                          "it; review the restore again."))
      << changed.message;
  EXPECT_EQ(RunTool({"sqlite3", shop, "SELECT count(*) FROM fresh;"}).out, "3\n");
}

TEST(RestoreReview, LocalTimeAndLineFeedsInThePathAndNotes) {
  vantel::testing::EnvGuard tz("TZ", "UTC");
  // The C library may keep the time zone it read earlier, so it is told to read TZ again before
  // the review formats a local time.
  tzset();
  db::RestoreFile f;
  // The line feed must show up as a backslash and an n in both places that print the path: the
  // full path in the SQL comment and the bare file name in the message.
  f.Path = "/dumps/a\nDROP TABLE x.sql";
  // Prints as 1.5 KB, so a KB is 1,000 bytes here. The time below is in nanoseconds and is shown
  // to the minute, which drops its 59 seconds.
  f.Size = 1500;
  // 2026-01-31 14:05:59 UTC.
  f.ModTime = int64_t{1'769'868'359} * 1'000'000'000;
  f.Format = "SQL script";
  f.Method = "psql";
  f.Command = "psql --single-transaction";
  // The second note has a line feed inside, to show that notes are escaped like the path and
  // cannot start a line without dashes.
  f.Notes = {"first", "second\nline"};
  restoreReviewText r = restoreReview("shop", f);
  EXPECT_EQ(r.sql,
            "-- Restore into: shop\n"
            "-- File: /dumps/a\\nDROP TABLE x.sql (1.5 KB, modified 2026-01-31 14:05)\n"
            "-- Format: SQL script\n"
            "-- Runs: psql --single-transaction\n"
            "-- first\n"
            "-- second\\nline\n");
  // Atomic was not set above, so the message says the restore is not in one transaction and the
  // note warns of a partly restored database.
  EXPECT_EQ(r.message, "Restore a\\nDROP TABLE x.sql into shop with psql, not in one transaction.");
  EXPECT_EQ(r.note,
            "If it fails or you cancel, the statements already run stay applied and the database "
            "is left partly restored.");
}

// One engine to test: env is the environment variable that holds the server's URL, and script is a
// file whose last statement fails. The name also becomes part of the test's name and picks the
// client in Cli.
struct ServerCase {
  const char* name;
  const char* env;
  const char* script;
};

// RestoreJobTest already derives from testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would add a second Test base.
class RestoreServerTest : public RestoreJobTest, public ::testing::WithParamInterface<ServerCase> {
 protected:
  // Queries the server from outside the tab's connection, so the checks see what was really
  // committed. Needs url_, which the test sets before its first call.
  std::string Cli(const std::string& sql) {
    auto run = std::string(GetParam().name).starts_with("psql")
                   ? vantel::testing::RunPsql(url_, sql, dir_.path())
                   : vantel::testing::RunMariaDB(url_, sql, dir_.path());
    EXPECT_EQ(run.status, 0) << run.output;
    return run.output;
  }
  std::string url_;
};

// Statement 3 fails after statements 1 and 2 were applied for good.
TEST_P(RestoreServerTest, FailingAtStatementThreeIsPartlyApplied) {
  VANTEL_REQUIRE_SERVER(url, GetParam().env);
  url_ = url;
  // Clears a table left by an aborted run, which would make the script fail at its first statement
  // instead.
  Cli("DROP TABLE IF EXISTS restored_part;");
  Connect(url_);
  conn& c = tab();
  const auto file = dir_ / "part.sql";
  WriteFile(file, GetParam().script);
  auto job = Review(c, file.string());
  // The partial outcome is possible only for a file that does not run in one transaction, so the
  // test stops if the inspection says otherwise.
  ASSERT_FALSE(job->file.Atomic);
  restoreOutcome out = Run(c);
  EXPECT_TRUE(out.failed);
  EXPECT_TRUE(out.partly);
  EXPECT_EQ(out.outcome, "failed, partly applied");
  const std::string db = w_.client()->Database();
  EXPECT_TRUE(out.message.starts_with("The restore stopped: ")) << out.message;
  // The engine decides the explanation: MySQL commits each statement by itself, while the psql
  // script contains its own COMMIT.
  const bool mysql = job->file.Method != "psql";
  EXPECT_NE(out.message.find(db + " may be partly restored" +
                             (mysql ? ": MySQL commits each statement, so those that ran before "
                                      "the failure stay applied."
                                    : ". The file commits on its own, so statements that ran "
                                      "before the failure stay applied.")),
            std::string::npos)
      << out.message;
  // The row from the second statement is still there, which proves the partial state the message
  // warns about.
  EXPECT_EQ(Cli("SELECT count(*) FROM restored_part;"), "1\n");
  Cli("DROP TABLE IF EXISTS restored_part;");
}

// Both scripts end with an insert into a table they do not create. The psql one needs the COMMIT
// before it to make the first two statements permanent; MariaDB keeps them without one.
INSTANTIATE_TEST_SUITE_P(Engines, RestoreServerTest,
                         ::testing::Values(ServerCase{"mariadb", "VANTEL_TEST_MARIADB_URL",
                                                      "CREATE TABLE restored_part (x int);\n"
                                                      "INSERT INTO restored_part VALUES (1);\n"
                                                      "INSERT INTO restored_missing VALUES (1);\n"},
                                           ServerCase{
                                               "psql", "VANTEL_TEST_PG_URL",
                                               "CREATE TABLE restored_part (x int);\n"
                                               "INSERT INTO restored_part VALUES (1);\n"
                                               "COMMIT;\n"
                                               "INSERT INTO restored_missing VALUES (1);\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RestoreJobTest, CancelledPsqlRestoreLeavesTheDatabaseUnchanged) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
  auto psql = [&](const std::string& sql) {
    auto run = vantel::testing::RunPsql(url, sql, dir_.path());
    EXPECT_EQ(run.status, 0) << run.output;
    return run.output;
  };
  psql(
      "DROP TABLE IF EXISTS restored_kept; CREATE TABLE restored_kept (x int);"
      "INSERT INTO restored_kept VALUES (1);");
  Connect(url);
  conn& c = tab();
  const auto file = dir_ / "slow.sql";
  // Short sleeps, so the server notices the killed client soon after the cancel.
  std::string slow = "INSERT INTO restored_kept VALUES (2);\n";
  // The 600 sleeps give about a minute in which to cancel. Their column alias is a marker that the
  // wait below looks for in the server's list of sessions.
  for (int i = 0; i < 600; ++i) slow += "SELECT pg_sleep(0.1) AS restored_sleep;\n";
  WriteFile(file, slow);
  auto job = Review(c, file.string());
  // The inserted row can be undone only if the whole file runs in one transaction.
  ASSERT_TRUE(job->file.Atomic);
  restoreOutcome out = Run(c, [&](const CancelFunc& cancel) {
    // The polling query contains the marker as well, so it leaves out its own backend. Because the
    // sleeps follow the INSERT, seeing one means that row 2 has been written but not committed.
    while (psql("SELECT count(*) FROM pg_stat_activity WHERE query LIKE '%restored_sleep%' AND "
                "pid <> pg_backend_pid();") != "1\n") {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    cancel();
  });
  EXPECT_EQ(out.message,
            "Cancelled and rolled back: " + w_.client()->Database() + " is unchanged.");
  // A cancel counts as failed but not as partly applied; the outcome word is what sets it apart
  // from an error.
  EXPECT_TRUE(out.failed);
  EXPECT_FALSE(out.partly);
  EXPECT_EQ(out.outcome, "cancelled");
  // A committed insert would give "1,2" here.
  EXPECT_EQ(psql("SELECT string_agg(x::text, ',') FROM restored_kept;"), "1\n");
  // DROP TABLE waits for the lock held by the restore's transaction, so it cannot finish before
  // the server has ended that session.
  psql("DROP TABLE IF EXISTS restored_kept;");
}

// A psql script with a shell command: the review says what the restricted run does, its words
// and psql's refusal reach the screens with every backslash as written, and the run refuses it.
TEST_F(RestoreJobTest, PsqlBackslashTextsAreShownAsWritten) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
  Connect(url);
  conn& c = tab();
  const auto touched = dir_ / "touched";
  const auto file = dir_ / "shell.sql";
  // In the file this is a single backslash and an exclamation mark. If psql ran the command, the
  // file touched would appear, and its absence is checked after the run.
  WriteFile(file, "SELECT 1;\n\\! touch " + touched.string() + "\n");
  auto job = Review(c, file.string());
  restoreReviewText review = restoreReview(w_.client()->Database(), job->file);
  EXPECT_NE(review.sql.find("\n-- psql runs the file in restricted mode: a backslash command in "
                            "it (\\! shell commands included) is refused and stops the "
                            "restore. Restore only files you trust.\n"),
            std::string::npos)
      << review.sql;
  restoreOutcome out = Run(c);
  EXPECT_TRUE(out.failed);
  EXPECT_FALSE(std::filesystem::exists(touched));
  EXPECT_NE(out.message.find("only \\unrestrict is allowed"), std::string::npos) << out.message;
  // The literal is two backslashes in a row, so this fails if psql's text was escaped a second
  // time on its way into the message.
  EXPECT_EQ(out.message.find("\\\\"), std::string::npos) << out.message;
}

}  // namespace
}  // namespace vantel::app
