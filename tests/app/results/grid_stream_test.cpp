// Streaming a real SQLite run into the grid of a headless app through the per-tab step, and the
// completion's showDataset with the streamed flag set.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/results/grid_bridge.h"
#include "app/results/result_views.h"
#include "driver_fixture.h"
#include "grid_support.h"
#include "test_env.h"

namespace vantel::app {
namespace {

using testing::grid;
using testing::gridText;

constexpr int kActionRun = 3;
constexpr std::uint64_t kRun = 41;

class GridStreamTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    std::filesystem::path file = dir / "numbers.db";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    const char* sql =
        "CREATE TABLE n (id INTEGER PRIMARY KEY);"
        "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < 10000)"
        " INSERT INTO n SELECT i FROM s;";
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    db::Request connect;
    connect.Action = "connect";
    connect.Path = file.string();
    db::Response r = w.Execute(Context::Background(), nullptr, connect);
    ASSERT_EQ(r.Error, "");
    gui_conn_use(0);
  }
  void TearDown() override {
    gui_conn_use(-1);
    DriverTest::TearDown();
  }

  // Runs `sql` on a worker thread whose events go onto the tab's event queue, while this thread
  // runs the tab's step; returns the run's response. `partial` counts the steps after which the
  // grid held some but not all rows of the run.
  db::Response stream(conn& c, const std::string& sql, int* partial = nullptr) {
    c.runID = kRun;
    c.cancel = [] {};
    c.runningTab = 0;
    c.runningAction = kActionRun;
    std::atomic<std::uint64_t> session{0};
    // When partial steps are counted, the first batch of rows waits until a step has shown it,
    // so a fast run cannot reach the end before this thread's first step.
    std::atomic<bool> shown{partial == nullptr};
    db::EmitFunc emit = [&](const Context& ctx, std::uint64_t s, std::string_view kind, int set,
                            const std::vector<db::Column>& cols,
                            const std::vector<db::Row>& rows) -> Status {
      session = s;
      envelope e{kRun, s, std::string(kind), set, cols, rows};
      Status sent = c.events->Send(ctx, std::move(e));
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!rows.empty() && !shown && std::chrono::steady_clock::now() < give_up)
        std::this_thread::yield();
      return sent;
    };
    db::Request q;
    q.Action = "query";
    q.Query = sql;
    q.RowLimit = 100'000;
    db::Response resp;
    std::atomic<bool> finished{false};
    std::thread worker([&] {
      resp = w.Execute(Context::Background(), emit, q);
      finished = true;
    });
    // The session is learnt from the first event, as the dispatch sets it before the run.
    while (!finished || c.events->size() > 0) {
      if (c.sessionID == 0) c.sessionID = session;
      gridSlotStep(d, c);
      int loaded = g_gui.target->results.loaded_rows;
      if (partial && loaded > 0 && loaded < 10'000) {
        ++*partial;
        shown = true;
      }
      std::this_thread::yield();
    }
    worker.join();
    c.cancel = nullptr;
    return resp;
  }

  // The completion's part for a statement run: store the response, show it with the flag set.
  // As the app's completion does, the stored result keeps the streamed rows in place when the
  // response has as many (the grid shows their texts); a re-push would renew the grid's data.
  void complete(conn& c, db::Response resp) {
    db::Response& stored = c.snapshots[0][kViewData];
    std::vector<db::Row> streamed = std::move(stored.Rows);
    const bool same = !streamed.empty() && streamed.size() == resp.Rows.size();
    stored = std::move(resp);
    if (same) stored.Rows = std::move(streamed);
    d.grid.streamed = true;
    showDataset(d, c, kActionRun, 0, 0, stored);
    d.grid.streamed = false;
  }

  vantel::testing::TempDir dir;
  db::Workspace w;
};

TEST_F(GridStreamTest, RunFillsShownGridAndCompletionPushesNothingAgain) {
  conn& c = tab();
  gui_result_tab(0, 0);
  int partial = 0;
  db::Response resp = stream(c, "SELECT id FROM n ORDER BY id", &partial);
  ASSERT_EQ(resp.Error, "");
  ASSERT_EQ(resp.Rows.size(), 10'000u);
  EXPECT_GT(partial, 0);  // rows showed while the run was still going
  ASSERT_EQ(grid().loaded_rows, 10'000);
  for (int i : {0, 99, 100, 5'000, 9'999}) EXPECT_EQ(gridText(i, 0), std::to_string(i + 1));
  EXPECT_EQ(c.snapshots[0][kViewData].Rows.size(), 10'000u);

  // A row pushed again would overwrite the streamed text with this one.
  resp.Rows[0][0] = testing::textCell("pushed again");
  const std::int64_t generation = gui_data_generation();
  complete(c, resp);
  EXPECT_EQ(gui_data_generation(), generation) << "the completion pushed rows again";
  EXPECT_EQ(grid().loaded_rows, 10'000);
  EXPECT_EQ(gridText(0, 0), "1");
  EXPECT_EQ(grid().dataset_id, static_cast<std::int64_t>(resp.DatasetID));
  EXPECT_NE(resp.DatasetID, 0u);
}

TEST_F(GridStreamTest, RunEndingInErrorRestartsTheGrid) {
  conn& c = tab();
  gui_result_tab(0, 0);
  // json() fails on the 5,000th row, after earlier rows were streamed.
  db::Response resp =
      stream(c, "SELECT CASE WHEN id = 5000 THEN json('no') ELSE id END AS v FROM n ORDER BY id");
  ASSERT_NE(resp.Error, "");
  ASSERT_GT(grid().loaded_rows, 0);
  complete(c, resp);
  ASSERT_EQ(grid().cols, static_cast<int>(resp.Columns.size()));
  EXPECT_STREQ(grid().col_names[0], "v");
  EXPECT_EQ(grid().loaded_rows, static_cast<int>(resp.Rows.size()));  // no streamed prefix
  EXPECT_EQ(grid().dataset_id, static_cast<std::int64_t>(resp.DatasetID));
}

TEST_F(GridStreamTest, RowsForAHiddenTabShowWhenItOpens) {
  conn& c = tab();
  gui_result_tab(9, 0);  // another draft's result is on the screen
  db::Response resp = stream(c, "SELECT id FROM n ORDER BY id");
  ASSERT_EQ(resp.Error, "");
  EXPECT_EQ(grid().loaded_rows, 0);
  EXPECT_EQ(c.snapshots[0][kViewData].Rows.size(), 10'000u);

  gui_result_tab(0, 0);
  showView(d, c);
  ASSERT_EQ(grid().loaded_rows, 10'000);
  EXPECT_EQ(gridText(9'999, 0), "10000");
}

TEST_F(GridStreamTest, ASecondRunKeepsItsStreamedRowsToo) {
  conn& c = tab();
  gui_result_tab(0, 0);
  complete(c, stream(c, "SELECT id FROM n ORDER BY id"));
  db::Response resp = stream(c, "SELECT id + 1 FROM n ORDER BY id");
  resp.Rows[0][0] = testing::textCell("pushed again");
  const std::int64_t generation = gui_data_generation();
  complete(c, resp);
  EXPECT_EQ(gui_data_generation(), generation) << "the completion pushed rows again";
  EXPECT_EQ(gridText(0, 0), "2");
  EXPECT_EQ(grid().loaded_rows, 10'000);
  EXPECT_EQ(grid().dataset_id, static_cast<std::int64_t>(resp.DatasetID));
}

}  // namespace
}  // namespace vantel::app
