// A real SQLite file through dispatch, the worker, the frame loop and the completion application.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <thread>

#include "app/completion_apply.h"
#include "app/grid_bridge.h"
#include "app/requests.h"
#include "driver_fixture.h"
#include "gui/gui.h"
#include "test_env.h"

namespace vantel::app {
namespace {

// The screens lambdas replace the GUI as the source of input: a test assigns sql, posts an action
// code, and then reads the result from the tab's snapshots, the history or the diagnostics log.
class QueryCompletionTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    installGridBridge(d);
    installCompletionApply(d);
    installRequestHooks(d);
    d.history.emplace();
    d.diagnostics = std::make_unique<desktop::applog::Log>(tmp / "diagnostics.jsonl");
    d.screens.path = [this] { return file.string(); };
    d.screens.query = [this] { return sql; };
    // A bare path: the form is not structured.
    d.screens.connection = [](gui_connection_form* f) { *f = gui_connection_form{}; };
    d.screens.activeTab = [] { return 0; };
    d.screens.viewMode = [] { return 0; };
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t(a int); INSERT INTO t VALUES (1),(2);", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }

  // Posts `code` and turns the loop until the tab's request has been applied.
  void post(conn& c, int code) {
    gui_conn_use(c.slot);
    d.hooks.dispatch(d, code, c);
    // A finished worker is not enough: its completion must also leave the queue, since turn is
    // what applies it. The sleeps bound the wait at about 4 seconds (2000 turns of 2 ms). A
    // failing ASSERT leaves only this helper, and the test body goes on.
    for (int i = 0; i < 2000 && (c.runsRequest() || d.q.completions->size() > 0); ++i) {
      ASSERT_TRUE(turn(d));
      if (c.runsRequest()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_FALSE(c.runsRequest());
  }

  // Reads the file over its own connection, so the answer does not depend on the tab. It stays -1
  // when the query fails or gives no row.
  int count(const std::string& query) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    int n = -1;
    sqlite3_exec(
        db, query.c_str(),
        [](void* out, int, char** v, char**) {
          *static_cast<int*>(out) = std::atoi(v[0]);
          // Any other value would make sqlite3_exec abort the query.
          return 0;
        },
        &n, nullptr);
    sqlite3_close(db);
    return n;
  }

  testing::TempDir tmp;
  // Must stay below tmp: members are initialized in declaration order and this path is built from
  // it.
  std::filesystem::path file = tmp / "shop.sqlite";
  std::string sql;
};

TEST_F(QueryCompletionTest, RunStopsAtTheRowLimitAndErrorsAreRecorded) {
  conn& c = tab(kStatusNew);
  post(c, 1);
  ASSERT_EQ(gui_conn_status(c.slot), kStatusOpen);
  EXPECT_EQ(c.dialect, "sqlite");

  // Could yield 50000 rows, so the run is cut at 1000 and recorded as Limited, not as an error.
  sql =
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50000) "
      "SELECT i FROM n";
  post(c, 3);
  const db::Response& shown = c.snapshots[0][kViewData];
  EXPECT_EQ(shown.Error, "");
  EXPECT_EQ(shown.Rows.size(), 1000u);
  EXPECT_FALSE(shown.Summary.Complete);
  store::historyMatches entries = d.history->search(c.profileID, "");
  ASSERT_FALSE(entries.entries.empty());
  EXPECT_EQ(entries.entries.front()->Status, "Limited");
  EXPECT_EQ(entries.entries.front()->Rows, 1000);

  // The snapshot grows from 1000 to 2000 rows instead of being replaced by another 1000.
  post(c, 44);
  EXPECT_EQ(c.snapshots[0][kViewData].Rows.size(), 2000u);

  sql = "SELEC 1";
  post(c, 3);
  entries = d.history->search(c.profileID, "");
  ASSERT_FALSE(entries.entries.empty());
  EXPECT_EQ(entries.entries.front()->Status, "Error / cancelled");
  // A failed run is stored with -1, which keeps it apart from a query that returned 0 rows.
  EXPECT_EQ(entries.entries.front()->Rows, -1);
  EXPECT_NE(c.snapshots[0][kViewData].Error, "");
  std::vector<desktop::applog::Entry> logged = d.diagnostics->Recent(10);
  // The runs that succeeded before left no entry; only the failed one did.
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].Category, "query");
  EXPECT_EQ(logged[0].Action, "run_query");
  EXPECT_EQ(logged[0].Engine, "sqlite");

  // Outside Writing mode nothing changes the file.
  for (const char* write : {"DELETE FROM t", "CREATE TABLE x(a int)"}) {
    sql = write;
    post(c, 3);
    EXPECT_NE(c.snapshots[0][kViewData].Error, "") << write;
  }
  EXPECT_EQ(count("SELECT count(*) FROM t"), 2);
  EXPECT_EQ(count("SELECT count(*) FROM sqlite_master WHERE name = 'x'"), 0);
}

TEST_F(QueryCompletionTest, StaleAndReplacedRecordsReachNothing) {
  conn& c = tab(kStatusNew);
  post(c, 1);
  std::uint64_t shownRun = c.runID;
  // The record is still the one in the slot, so only the run number marks this completion as
  // stale. Its three rows would show in the snapshot if it were applied.
  completion late;
  late.c = d.slots[static_cast<size_t>(c.slot)];
  late.run = shownRun - 1;  // an older run of the same record
  late.action = 3;
  late.result.Rows.resize(3);
  applyCompletion(d, std::move(late));
  EXPECT_TRUE(c.snapshots[0][kViewData].Rows.empty());

  // Taken before retiring, so the late completion can still point at the old record. Its run
  // number matches this time, which leaves the replaced record as the reason to drop it.
  connRef old = d.slots[static_cast<size_t>(c.slot)];
  retireSlot(d, old, "closed");
  completion gone;
  gone.c = old;
  gone.run = old->runID;
  gone.action = 3;
  gone.result.Rows.resize(3);
  applyCompletion(d, std::move(gone));
  EXPECT_TRUE(d.slots[static_cast<size_t>(c.slot)]->snapshots[0][kViewData].Rows.empty());
}

}  // namespace
}  // namespace vantel::app
