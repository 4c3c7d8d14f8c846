// The CSV import and the restore through the driver: an import into PostgreSQL that fails
// after two committed batches, one cancelled before its first batch, and a SQLite restore that
// ends after its tab was closed. Each is checked in the audit log the driver writes.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/transfer/csv_import.h"
#include "app/transfer/restore_job.h"
#include "app/loop/completion_apply.h"
#include "dbclient/export_tools.h"
#include "gui/conn_record.h"
#include "requests_fixture.h"
#include "support/test_env.h"

namespace vantel::app {
namespace {

namespace fs = std::filesystem;
using db::testing::RunTool;

// Each test fills in the reviewed plan or job itself, posts the code that runs it, takes the
// completion with next and hands it to applyCompletion, which writes the audit record and updates
// the screens. The results are then compared with what the engine's own client reads from the
// database. The audit file holds one record per line, so the number of lines is the number of
// records. Connecting and write mode come first, through direct Execute calls on the tab's
// workspace.
std::vector<std::string> lines(const fs::path& p) {
  std::ifstream in(p);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

class ImportRestoreTest : public RequestsTest {
 protected:
  void SetUp() override {
    RequestsTest::SetUp();
    // The log lies in the scratch folder, so a test can delete it and read back the records of a
    // single run.
    d.audit = std::make_unique<desktop::audit::Log>(dir_ / "audit.jsonl");
    d.history.emplace();
  }
  // Turns write mode on after connecting, since both jobs change the database. The ASSERTs return
  // from this helper only, so the calling test goes on after a failure.
  void connect(conn& c, const std::string& path) {
    db::Request q;
    q.Action = "connect";
    q.Path = path;
    ASSERT_EQ(c.w->Execute(Context::Background(), nullptr, q).Error, "");
    db::Request on;
    on.Action = "write_mode";
    on.WriteMode = true;
    ASSERT_EQ(c.w->Execute(Context::Background(), nullptr, on).Error, "");
  }
  completion finish() {
    completion done = next();
    // applyCompletion takes the completion by move, so the copy is made first for the caller's
    // checks.
    completion copy = done;
    applyCompletion(d, std::move(done));
    return copy;
  }
  // Marks table tab 1 as loaded so that a stale marking shows.
  void markLoaded(conn& c) { gui_slot(c.slot)->tabs[1].extra.loaded[0] = 1; }
  bool stale(conn& c) { return gui_slot(c.slot)->tabs[1].extra.loaded[0] == 0; }

  vantel::testing::TempDir dir_;
};

TEST_F(ImportRestoreTest, AnImportLogsItsCommittedRowsAndMarksViewsStaleOnlyWhenSome) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
  const std::string table = "vantel_import_" + std::to_string(::getpid());
  auto psql = [&](const std::string& sql) {
    // -X ignores the user's psqlrc, and -At with -q leaves bare values, so a count comes back as
    // "200\n". ON_ERROR_STOP makes a failing statement fail the whole run.
    auto run = RunTool({"psql", "-X", "-At", "-q", "-v", "ON_ERROR_STOP=1", "-d", url}, sql);
    EXPECT_TRUE(run.ok) << run.err;
    return run.out;
  };
  psql("DROP TABLE IF EXISTS " + table + "; CREATE TABLE " + table +
       " (id int, name text NOT NULL);");
  // Row 201 has no name: the third batch of 100 fails.
  std::string csv = "id,name\n";
  // The empty field has to arrive as NULL, because an empty string would pass NOT NULL. Rows 1 to
  // 100 and 101 to 200 are complete batches before it.
  for (int i = 1; i <= 250; ++i) csv += std::to_string(i) + "," + (i == 201 ? "" : "n") + "\n";
  const fs::path file = dir_ / "rows.csv";
  std::ofstream(file) << csv;

  conn& c = tab();
  connect(c, url);
  // Sets by hand what the preview and review would leave on the tab. The name is quoted and has
  // its schema, and the history entry checked below repeats it in this form.
  c.csv.table = c.csv.plan.Table = "\"public\".\"" + table + "\"";
  c.csv.path = c.csv.plan.Path = file.string();
  c.csv.plan.Fields = 2;
  c.csv.plan.Source = {0, 1};
  c.csv.plan.Columns = {"id", "name"};
  c.csv.plan.Batch = 100;
  // Each batch commits on its own, which is why 200 rows outlive the failure in the third.
  c.csv.plan.KeepBatches = true;

  struct Case {
    const char* name;
    bool cancelFirst;  // cancelled while waiting for the table, before any batch
    std::int64_t committed;
  } cases[] = {{"fails after two batches", false, 200}, {"cancelled first", true, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    psql("TRUNCATE " + table + ";");
    // Set again for each case, because an import that committed rows clears the mark.
    markLoaded(c);
    // Removing the file makes the check for exactly one record count this case alone.
    fs::remove(dir_ / "audit.jsonl");
    PGconn* locker = nullptr;
    if (k.cancelFirst) {
      // A second session holds the table, so the import blocks on its first INSERT and the cancel
      // is certain to arrive before any batch.
      locker = PQconnectdb(url.c_str());
      PQclear(
          PQexec(locker, ("BEGIN; LOCK TABLE " + table + " IN ACCESS EXCLUSIVE MODE;").c_str()));
    }
    post(c, 64);
    if (k.cancelFirst) {
      // Polls for up to 600 times 50 ms, about 30 seconds. The polling query names the table too,
      // but it is not waiting for a lock and so does not count itself.
      for (int i = 0; i < 600 && psql("SELECT count(*) FROM pg_stat_activity WHERE "
                                      "wait_event_type = 'Lock' AND query LIKE '%" +
                                      table + "%';") == "0\n";
           ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      post(c, 5);
    }
    // Taken while the lock is still held, so the cancelled import must end without ever getting
    // the table.
    completion done = finish();
    if (locker) {
      PQclear(PQexec(locker, "COMMIT;"));
      PQfinish(locker);
    }
    ASSERT_TRUE(done.csvError.has_value());
    std::vector<std::string> audit = lines(dir_ / "audit.jsonl");
    ASSERT_EQ(audit.size(), 1u);
    EXPECT_NE(audit[0].find("\"action\":\"import\""), std::string::npos) << audit[0];
    EXPECT_NE(audit[0].find("\"rows\":" + std::to_string(k.committed)), std::string::npos)
        << audit[0];
    // Failing and being cancelled give the same outcome text; the row count tells the two records
    // apart.
    EXPECT_NE(audit[0].find("\"outcome\":\"confirmed, failed\""), std::string::npos) << audit[0];
    // The query history keeps the import beside its audit line.
    const auto kept = d.history->search(c.profileID, "").entries;
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept.front()->SQL, "INSERT INTO " + c.csv.plan.Table + " from " + file.string());
    EXPECT_EQ(kept.front()->Status, "Error / cancelled");
    EXPECT_EQ(psql("SELECT count(*) FROM " + table + ";"), std::to_string(k.committed) + "\n");
    // Loaded views are out of date only if rows reached the table: 200 clears the mark, 0 keeps
    // it.
    EXPECT_EQ(stale(c), k.committed > 0);
    EXPECT_FALSE(busy(c));
  }
  psql("DROP TABLE " + table + ";");
}

TEST_F(ImportRestoreTest, ARestoreEndingAfterItsTabClosedOnlyWritesItsAuditRecord) {
  const std::string shop = (dir_ / "shop.db").string();
  const std::string backup = (dir_ / "backup.sqlite").string();
  ASSERT_TRUE(RunTool({"sqlite3", shop, "CREATE TABLE old (x);"}).ok);
  ASSERT_TRUE(RunTool({"sqlite3", backup, "CREATE TABLE fresh (y);"}).ok);
  conn& c = tab();
  connect(c, shop);
  auto job = std::make_shared<restoreJob>();
  auto inspected = db::InspectRestore(c.w->client().get(), backup);
  ASSERT_TRUE(inspected.has_value()) << inspected.error().message();
  job->file = *inspected;
  job->database = c.w->client()->Database();
  c.restore = job;
  const int slot = c.slot;
  connRef closing = d.slots[static_cast<size_t>(slot)];

  post(c, 112);
  // Calls next alone instead of finish, so the tab can be retired after the restore has ended but
  // before its completion is applied.
  completion done = next();
  retireSlot(d, closing, "");
  gui_conn* g = gui_slot(slot);
  // Emptied after the tab is retired, so any text found later could only come from
  // applyCompletion.
  g->jobs.restore.outcome[0] = 0;
  applyCompletion(d, std::move(done));
  EXPECT_EQ(std::string(g->jobs.restore.outcome), "");
  std::vector<std::string> audit = lines(dir_ / "audit.jsonl");
  ASSERT_EQ(audit.size(), 1u);
  EXPECT_NE(audit[0].find("\"sql\":\"RESTORE FROM " + backup), std::string::npos) << audit[0];
  EXPECT_NE(audit[0].find("\"outcome\":\"confirmed, committed\""), std::string::npos) << audit[0];
  // The restore itself did take effect: the table old is gone and only fresh remains.
  EXPECT_EQ(RunTool({"sqlite3", shop, "SELECT group_concat(name) FROM sqlite_master;"}).out,
            "fresh\n");
}

}  // namespace
}  // namespace vantel::app
