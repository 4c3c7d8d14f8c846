// The request worker on a real SQLite workspace: a run that streams into a full event queue,
// cancelled by newer view requests, and the pending request that replaces it.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <thread>

#include "requests_fixture.h"
#include "support/test_env.h"

namespace vantel::app {
namespace {

constexpr const char* kEndless =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT i FROM n";

class WorkerSqliteTest : public RequestsTest {
 protected:
  void SetUp() override {
    RequestsTest::SetUp();
    file_ = dir_ / "shop.db";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file_.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE a (x); CREATE TABLE b (x); CREATE TABLE c (x);"
                           "INSERT INTO a VALUES (1); INSERT INTO b VALUES (2), (3);"
                           "INSERT INTO c VALUES (4), (5), (6);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    c_ = &tab();
    db::Request connect;
    connect.Action = "connect";
    connect.Path = file_.string();
    connect.RowLimit = 100'000;  // a run then outgrows the event queue many times over
    db::Response r = c_->w->Execute(Context::Background(), nullptr, connect);
    ASSERT_EQ(r.Error, "");
    c_->tables = r.Tables;
    d.screens.query = [] { return std::string(kEndless); };
    d.screens.tableIndex = [this] { return table_; };
  }

  // Waits until the running request has filled the tab's event queue.
  void waitForFullQueue() {
    auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (c_->events->size() < 64 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(c_->events->size(), 64u);
  }

  std::vector<envelope> drainEvents() {
    std::vector<envelope> out;
    while (auto e = c_->events->TryRecv()) out.push_back(std::move(*e));
    return out;
  }

  vantel::testing::TempDir dir_;
  std::filesystem::path file_;
  conn* c_ = nullptr;
  int table_ = 0;
};

TEST_F(WorkerSqliteTest, AViewCancelsAStreamingRunAndWaitsForItsCompletion) {
  conn& c = *c_;
  post(c, 3);
  std::uint64_t runID = c.runID;
  waitForFullQueue();
  EXPECT_EQ(d.q.completions->size(), 0u);  // the producer waits for room

  table_ = 1;
  post(c, 2);
  ASSERT_NE(c.pending, nullptr);
  EXPECT_EQ(c.pending->run, runID + 1);
  completion run = apply();
  EXPECT_EQ(run.run, runID);
  EXPECT_EQ(run.action, 3);
  EXPECT_NE(run.result.Error, "");
  EXPECT_EQ(c.pending, nullptr);
  EXPECT_TRUE(c.cancel);  // the view started
  EXPECT_TRUE(busy(c));

  std::vector<envelope> streamed = drainEvents();
  completion view = apply();
  EXPECT_EQ(view.run, runID + 1);
  EXPECT_EQ(view.action, 2);
  EXPECT_EQ(view.result.Error, "");
  EXPECT_EQ(view.result.Table, c.tables[1]);
  EXPECT_EQ(view.result.Rows.size(), 2u);
  EXPECT_FALSE(busy(c));

  // Nothing of the cancelled run was queued after its cancel; the view forwarded only progress.
  std::vector<envelope> later = drainEvents();
  size_t runEvents = 0;
  for (const envelope& e : streamed) runEvents += e.run == runID;
  EXPECT_EQ(runEvents, 64u);
  for (const envelope& e : later) {
    EXPECT_EQ(e.run, runID + 1);
    EXPECT_EQ(e.kind, "loading");
  }
  for (const envelope& e : streamed) {
    if (e.run != runID) {
      EXPECT_EQ(e.kind, "loading");
    }
  }
}

TEST_F(WorkerSqliteTest, OfThreeViewsInARowOnlyTheNewestRuns) {
  conn& c = *c_;
  post(c, 3);
  std::uint64_t runID = c.runID;
  waitForFullQueue();
  for (int t = 0; t < 3; ++t) {
    table_ = t;
    post(c, 2);
  }
  ASSERT_NE(c.pending, nullptr);
  EXPECT_EQ(c.pending->run, runID + 3);
  EXPECT_EQ(apply().run, runID);
  drainEvents();
  completion view = apply();
  EXPECT_EQ(view.run, runID + 3);
  EXPECT_EQ(view.result.Table, c.tables[2]);
  EXPECT_EQ(view.result.Rows.size(), 3u);
  EXPECT_FALSE(c.cancel);
  EXPECT_EQ(d.q.completions->size(), 0u);  // the second view never ran
}

}  // namespace
}  // namespace vantel::app
