// Backups started and cancelled through the driver on PostgreSQL: the final event of a pg_dump
// backup whose file psql loads into an empty database, an existing target, a cancel while
// pg_dump waits, and the refusals while a request runs or nothing is connected.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>

#include "app/transfer/transfer_actions.h"
#include "dbclient/export_tools.h"
#include "gui/gui_jobs.h"
#include "requests_fixture.h"
#include "support/test_env.h"

namespace vantel::app {
namespace {

namespace fs = std::filesystem;
using db::testing::RunTool;

class BackupActionTest : public RequestsTest {
 protected:
  void SetUp() override {
    RequestsTest::SetUp();
    VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
    url_ = url;
    psql(
        "DROP TABLE IF EXISTS backed; CREATE TABLE backed (id int PRIMARY KEY, v text);"
        "INSERT INTO backed SELECT g, 'v' || g FROM generate_series(1, 100) g;");
    c_ = &tab();
    db::Request q;
    q.Action = "connect";
    q.Path = url_;
    ASSERT_EQ(c_->w->Execute(Context::Background(), nullptr, q).Error, "");
  }
  void TearDown() override {
    if (!url_.empty()) psql("DROP TABLE IF EXISTS backed;");
    RequestsTest::TearDown();
  }
  std::string psql(const std::string& sql, const std::string& url = "") {
    auto run = RunTool(
        {"psql", "-X", "-At", "-q", "-v", "ON_ERROR_STOP=1", "-d", url.empty() ? url_ : url}, sql);
    EXPECT_TRUE(run.ok) << run.err;
    return run.out;
  }
  // Starts a backup to `path` as the dialog's Start does.
  void start(const fs::path& path) {
    gui_conn_use(c_->slot);
    gui_pick_done(11, path.c_str(), "");
    gui_conn_use(-1);
    post(*c_, 94);
  }
  // The backup's final event; progress events before it are counted.
  backupEvent final(int* progress = nullptr) {
    auto wait = WithTimeout(Context::Background(), std::chrono::minutes(2));
    for (;;) {
      auto e = d.q.backups->Recv(wait.ctx);
      if (!e) {
        ADD_FAILURE() << "no final backup event";
        return {};
      }
      if (!e->running) {
        d.backupRunning = false;
        d.backupCancel = nullptr;
        d.closes->Wait();
        return std::move(*e);
      }
      if (progress) ++*progress;
    }
  }

  std::string url_;
  conn* c_ = nullptr;
  vantel::testing::TempDir dir_;
};

TEST_F(BackupActionTest, PgDumpBackupLoadsIntoAnEmptyDatabaseAndNeverOverwrites) {
  const fs::path out = dir_ / "all.sql";
  start(out);
  EXPECT_TRUE(d.backupRunning);
  int progress = 0;
  backupEvent done = final(&progress);
  EXPECT_TRUE(done.done) << done.message;
  EXPECT_FALSE(done.failed);
  EXPECT_TRUE(std::regex_match(
      done.message,
      std::regex("Saved [0-9]+ bytes using pg_dump in [0-9]+\\.[0-9]s to " + out.string() + "\\.")))
      << done.message;
  EXPECT_EQ(done.bytes, static_cast<std::int64_t>(fs::file_size(out)));

  const std::string empty = "vantel_backup_" + std::to_string(::getpid());
  psql("DROP DATABASE IF EXISTS " + empty + "; CREATE DATABASE " + empty + ";");
  std::string target = url_.substr(0, url_.rfind('/') + 1) + empty;
  auto load = RunTool({"psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", target, "-f", out});
  EXPECT_TRUE(load.ok) << load.err;
  EXPECT_EQ(psql("SELECT count(*) FROM backed;", target), "100\n");
  psql("DROP DATABASE " + empty + ";");

  // The same target again, without overwrite: refused, the file untouched.
  std::ofstream(dir_ / "mine.sql") << "mine";
  start(dir_ / "mine.sql");
  backupEvent again = final();
  EXPECT_TRUE(again.failed);
  EXPECT_EQ(again.message, "backup target already exists: file already exists");
  std::ifstream in(dir_ / "mine.sql");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "mine");
}

TEST_F(BackupActionTest, CancelWhilePgDumpWaitsLeavesNoFile) {
  PGconn* locker = PQconnectdb(url_.c_str());
  PQclear(PQexec(locker, "BEGIN; LOCK TABLE backed IN ACCESS EXCLUSIVE MODE;"));
  start(dir_ / "cancelled.sql");
  for (int i = 0; i < 600 && psql("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type "
                                  "= 'Lock' AND application_name = 'pg_dump';") == "0\n";
       ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  post(*c_, 95);
  backupEvent done = final();
  PQclear(PQexec(locker, "COMMIT;"));
  PQfinish(locker);
  EXPECT_TRUE(done.failed);
  EXPECT_EQ(done.message, "Backup cancelled.");
  EXPECT_TRUE(fs::is_empty(dir_.path()));
}

// The way out waits for a cancelled backup: pg_dump, blocked on a lock, is cancelled by code 95
// and the quit follows at once; when the tabs are closed the backup's task has ended and taken
// its temporary file with it.
TEST_F(BackupActionTest, QuittingWaitsForTheCancelledBackup) {
  PGconn* locker = PQconnectdb(url_.c_str());
  PQclear(PQexec(locker, "BEGIN; LOCK TABLE backed IN ACCESS EXCLUSIVE MODE;"));
  start(dir_ / "quit.sql");
  for (int i = 0; i < 600 && psql("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type "
                                  "= 'Lock' AND application_name = 'pg_dump';") == "0\n";
       ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(d.closes->Count(), 1);  // the backup's task
  post(*c_, 95);
  closeAllSlots(d);
  EXPECT_EQ(d.closes->Count(), 0);
  EXPECT_TRUE(fs::is_empty(dir_.path()));
  PQclear(PQexec(locker, "COMMIT;"));
  PQfinish(locker);
}

std::string g_shown;
void captureState(int, std::int64_t, double, const char* message, int, int) { g_shown = message; }

TEST_F(BackupActionTest, RefusedWhileARequestRunsOrWithoutAConnection) {
  setBackupStateForTest(captureState);
  gui_conn_use(c_->slot);
  gui_pick_done(11, (dir_ / "x.sql").c_str(), "");
  gui_conn_use(-1);
  c_->cancel = [] {};  // a request runs on the tab
  dispatchAction(d, 94, *c_);
  c_->cancel = nullptr;
  EXPECT_FALSE(d.backupRunning);
  EXPECT_EQ(g_shown, "Wait for the current request to finish, then back up.");

  conn& fresh = tab();
  dispatchAction(d, 94, fresh);
  EXPECT_FALSE(d.backupRunning);
  EXPECT_EQ(g_shown, "open a SQLite file or PostgreSQL/MySQL connection first");
  setBackupStateForTest(nullptr);
  EXPECT_TRUE(fs::is_empty(dir_.path()));
}

}  // namespace
}  // namespace vantel::app
