// File exports through the driver on PostgreSQL: the export dialog's outcome for a table
// export that completes, that is cancelled, that passes its time limit, and that a view posted
// meanwhile does not cut off.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "app/loop/completion_apply.h"
#include "gui/connect/connect_state.h"
#include "gui/transfer/job_state.h"
#include "requests_fixture.h"
#include "support/test_env.h"

namespace vantel::app {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCancelled =
    "Export cancelled. No output was saved; the loaded result is unchanged.";

// One libpq session of its own, for holding a lock on the exported table.
class pgSession {
 public:
  explicit pgSession(const std::string& url) : pg_(PQconnectdb(url.c_str())) {}
  ~pgSession() { PQfinish(pg_); }
  bool ok() const { return PQstatus(pg_) == CONNECTION_OK; }
  std::string exec(const std::string& sql) {
    PGresult* res = PQexec(pg_, sql.c_str());
    std::string out;
    ExecStatusType st = PQresultStatus(res);
    if (st == PGRES_TUPLES_OK && PQntuples(res) > 0) out = PQgetvalue(res, 0, 0);
    EXPECT_TRUE(st == PGRES_TUPLES_OK || st == PGRES_COMMAND_OK) << PQerrorMessage(pg_);
    PQclear(res);
    return out;
  }

 private:
  PGconn* pg_;
};

class FileExportDriverTest : public RequestsTest {
 protected:
  void SetUp() override {
    RequestsTest::SetUp();
    VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
    url_ = url;
    admin_ = std::make_unique<pgSession>(url_);
    ASSERT_TRUE(admin_->ok());
    admin_->exec("SET client_min_messages = warning;");
    schema_ = "vantel_dexport_" + std::to_string(::getpid());
    admin_->exec("DROP SCHEMA IF EXISTS " + schema_ + " CASCADE; CREATE SCHEMA " + schema_ +
                 "; CREATE TABLE " + schema_ + ".t (id int PRIMARY KEY, v text); INSERT INTO " +
                 schema_ + ".t SELECT g, 'v' || g FROM generate_series(1, 5000) g;");
    c_ = &tab();
    db::Request connect;
    connect.Action = "connect";
    connect.Path = url_;
    ASSERT_EQ(c_->w->Execute(Context::Background(), nullptr, connect).Error, "");
    c_->dialect = "postgres";
    c_->tables = {"\"" + schema_ + "\".\"t\""};
  }
  void TearDown() override {
    if (admin_) admin_->exec("DROP SCHEMA IF EXISTS " + schema_ + " CASCADE;");
    RequestsTest::TearDown();
  }

  gui_export_state& dialog() { return gui_slot(c_->slot)->jobs.export_; }
  // Fills the export dialog for a CSV table export to `name` in the scratch folder.
  fs::path prepareTable(const std::string& name, const std::string& filter = "") {
    gui_export_state& e = dialog();
    fs::path out = dir_ / name;
    std::snprintf(e.path, sizeof e.path, "%s", out.c_str());
    e.format = 0;
    e.table = 0;
    e.tab = 0;
    e.order_column = -1;
    std::snprintf(e.filter, sizeof e.filter, "%s", filter.c_str());
    e.finished = 0;
    e.outcome[0] = 0;
    return out;
  }
  // Applies the next completion as the frame loop does.
  completion finish() {
    completion done = next();
    completion copy = done;
    applyCompletion(d, std::move(done));
    return copy;
  }
  // Holds an exclusive lock on the table from another session until `release`.
  std::unique_ptr<pgSession> lockTable() {
    auto locker = std::make_unique<pgSession>(url_);
    locker->exec("BEGIN; LOCK TABLE " + schema_ + ".t IN ACCESS EXCLUSIVE MODE;");
    return locker;
  }
  // Waits until a backend waits for the table's lock.
  void waitForLockWaiter() {
    for (int i = 0; i < 600; ++i) {
      if (admin_->exec("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' "
                       "AND query LIKE '%" +
                       schema_ + "%'") != "0")
        return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "the export never waited for the lock";
  }
  int temporaries() {
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir_.path()))
      n += e.path().filename().string().starts_with(".vantel-export-");
    return n;
  }

  std::string url_, schema_;
  std::unique_ptr<pgSession> admin_;
  conn* c_ = nullptr;
  vantel::testing::TempDir dir_;
};

TEST_F(FileExportDriverTest, TableExportsFinishTheDialog) {
  struct Case {
    const char* name;
    std::string filter;
    bool existing;
    std::string outcome;
    bool failed;
  } cases[] = {
      {"all.csv", "", false,
       "Saved 5000 rows, every row of the table, from a new read. Cached results were not "
       "changed.",
       false},
      {"spaces.csv", "  ", false,
       "Saved 5000 rows, every row of the table, from a new read. Cached results were not "
       "changed.",
       false},
      {"taken.csv", "", true, "output already exists; choose a new filename", true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    fs::path out = prepareTable(k.name, k.filter);
    if (k.existing) std::ofstream(out) << "mine";
    post(*c_, 25);
    ASSERT_NE(c_->exportProgress, nullptr);
    finish();
    EXPECT_EQ(std::string(dialog().outcome), k.outcome);
    EXPECT_EQ(dialog().failed, k.failed ? 1 : 0);
    EXPECT_FALSE(busy(*c_));
    EXPECT_EQ(c_->exportProgress, nullptr);
    if (k.existing) {
      std::ifstream in(out);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "mine");
    }
  }
  EXPECT_EQ(temporaries(), 0);
}

TEST_F(FileExportDriverTest, CodeFiveAndTheTimeLimitStopAnExportWithNothingSaved) {
  struct Case {
    const char* name;
    bool deadline;  // the time limit passes, else code 5 is posted
    std::string outcome;
  } cases[] = {
      {"cancelled.csv", false, kCancelled},
      {"late.csv", true,
       "Export stopped at its 30-minute limit. No output was saved; narrow the query or table "
       "filter."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    fs::path out = prepareTable(k.name);
    auto locker = lockTable();
    post(*c_, 25);
    waitForLockWaiter();
    if (k.deadline) {
      later(std::chrono::minutes(31));
    } else {
      post(*c_, 5);
    }
    finish();
    locker->exec("COMMIT;");
    EXPECT_EQ(std::string(dialog().outcome), k.outcome);
    EXPECT_EQ(dialog().failed, 1);
    EXPECT_FALSE(fs::exists(out));
  }
  EXPECT_EQ(temporaries(), 0);
}

// An Explorer click while a table export runs does not cancel it: the export completes and
// finishes its dialog, then the view runs with the busy mark and ends without it.
TEST_F(FileExportDriverTest, AViewPostedDuringAnExportRunsAfterIt) {
  fs::path out = prepareTable("kept.csv");
  auto locker = lockTable();
  post(*c_, 25);
  waitForLockWaiter();
  std::uint64_t exportRun = c_->runID;
  d.screens.tableIndex = [] { return 0; };
  post(*c_, 2);
  ASSERT_NE(c_->pending, nullptr);
  EXPECT_EQ(c_->runningAction, 25);
  locker->exec("COMMIT;");

  completion exported = finish();
  EXPECT_EQ(exported.run, exportRun);
  EXPECT_NE(exported.run, c_->runID);  // a newer run was started by the click
  EXPECT_EQ(std::string(dialog().outcome),
            "Saved 5000 rows, every row of the table, from a new read. Cached results were not "
            "changed.");
  EXPECT_TRUE(fs::exists(out));
  EXPECT_EQ(c_->runningAction, 2);  // the view runs now, marked busy
  EXPECT_TRUE(busy(*c_));
  completion view = finish();
  EXPECT_EQ(view.action, 2);
  EXPECT_EQ(view.result.Error, "");
  EXPECT_FALSE(busy(*c_));
}

}  // namespace
}  // namespace vantel::app
