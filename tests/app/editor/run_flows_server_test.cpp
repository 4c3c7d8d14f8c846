// Statement runs against a PostgreSQL server on loopback: the explain-analyze run, cancel, a run
// replaced by a view and a transaction lost with its connection.
#include <libpq-fe.h>

#include "app/loop/completion_apply.h"
#include "gui/conn_record.h"
#include "gui/gui_drafts.h"
#include "query_fixture.h"

namespace vantel::app {
namespace {

class PostgresRunTest : public QueryCompletionTest {
 protected:
  void SetUp() override {
    QueryCompletionTest::SetUp();
    d.screens.writeReview = [this](const std::string& text) { messages.push_back(text); };
    d.screens.writeEnabled = [this] { return writing; };
    d.screens.analyzeReview = [](const std::string&) {};
    auto start = d.hooks.startWorker;
    d.hooks.startWorker = [this, start](driver& dr, conn& c, std::shared_ptr<request> r) {
      started.push_back(r->action);
      start(dr, c, std::move(r));
    };
  }

  // Connects tab 0 to the server; false (and skipped) without one.
  conn& opened(const std::string& url) {
    conn& c = tab(kStatusNew);
    file = url;
    post(c, 1);
    EXPECT_EQ(gui_conn_status(c.slot), kStatusOpen);
    return c;
  }

  // Posts `code` as the screens do (busy set) without waiting for its completion.
  void postOnly(conn& c, int code) {
    gui_conn_use(c.slot);
    g_gui.target->busy = 1;
    d.hooks.dispatch(d, code, c);
  }

  void turnUntilIdle(conn& c) {
    for (int i = 0; i < 3000 && (c.runsRequest() || d.q.completions->size() > 0); ++i) {
      ASSERT_TRUE(turn(d));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_FALSE(c.runsRequest());
  }

  bool busy(const conn& c) {
    gui_conn_use(c.slot);
    return g_gui.target->busy != 0;
  }

  // Runs `query` on a connection of its own.
  static void admin(const std::string& url, const std::string& query) {
    PGconn* pg = PQconnectdb(url.c_str());
    ASSERT_EQ(PQstatus(pg), CONNECTION_OK) << PQerrorMessage(pg);
    PGresult* res = PQexec(pg, query.c_str());
    EXPECT_EQ(PQresultStatus(res), PGRES_TUPLES_OK) << PQerrorMessage(pg);
    PQclear(res);
    PQfinish(pg);
  }

  // Waits until the server runs `query` for the tab, so that a cancel reaches a running read.
  static void waitRunning(const std::string& url, const std::string& query) {
    PGconn* pg = PQconnectdb(url.c_str());
    ASSERT_EQ(PQstatus(pg), CONNECTION_OK) << PQerrorMessage(pg);
    const char* values[] = {query.c_str()};
    bool running = false;
    for (int i = 0; i < 1000 && !running; ++i) {
      PGresult* res = PQexecParams(
          pg, "SELECT count(*) FROM pg_stat_activity WHERE state = 'active' AND query = $1", 1,
          nullptr, values, nullptr, nullptr, 0);
      running = PQresultStatus(res) == PGRES_TUPLES_OK && std::string(PQgetvalue(res, 0, 0)) != "0";
      PQclear(res);
      if (!running) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    PQfinish(pg);
    ASSERT_TRUE(running);
  }

  std::vector<std::string> messages;
  std::vector<int> started;
  int writing = 0;
};

TEST_F(PostgresRunTest, ExplainAnalyzeRunsWhatTheReviewConfirmed) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
  conn& c = opened(url);
  sql = "SELECT 1 / (CAST(:a AS int) - 41) AS n";
  post(c, 115);
  gui_conn_use(c.slot);
  ASSERT_EQ(g_gui.target->params.count, 1);
  gui_params_set("a", "41", 0);
  g_gui.target->params.confirmed = 1;
  post(c, 115);
  ASSERT_TRUE(messages.empty()) << messages[0];
  EXPECT_EQ(c.analyzeSQL, sql);

  // The draft changes; the run still takes the reviewed statement and its value 41.
  sql = "SELECT 1";
  post(c, 116);
  const db::Response& shown = c.snapshots[0][0];
  EXPECT_NE(shown.Error.find("division by zero"), std::string::npos) << shown.Error;
}

TEST_F(PostgresRunTest, CancelEndsTheBusyStateThroughItsCompletion) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
  conn& c = opened(url);
  sql = "SELECT pg_sleep(30)";
  postOnly(c, 3);
  ASSERT_TRUE(c.runsRequest());
  waitRunning(url, sql);
  postOnly(c, 5);
  // The cancel itself does not end the busy state; the cancelled completion does.
  EXPECT_TRUE(busy(c));
  turnUntilIdle(c);
  EXPECT_FALSE(busy(c));
  store::historyMatches entries = d.history->search(connectionKey(c), "");
  ASSERT_FALSE(entries.entries.empty());
  EXPECT_EQ(entries.entries.front()->Status, "Error / cancelled");
}

TEST_F(PostgresRunTest, RunReplacedByAViewShowsNothingAndStartsTheView) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
  conn& c = opened(url);
  sql = "SELECT pg_sleep(30)";
  postOnly(c, 3);
  ASSERT_TRUE(c.runsRequest());
  waitRunning(url, sql);
  size_t history = d.history->search(connectionKey(c), "").entries.size();
  started.clear();
  d.screens.tableIndex = [] { return -1; };
  postOnly(c, 2);
  ASSERT_TRUE(c.pending);
  // The cancelled run's completion reaches neither the busy state nor the result.
  while (c.pending) ASSERT_TRUE(turn(d));
  EXPECT_EQ(started, std::vector<int>{2});
  EXPECT_TRUE(busy(c));
  EXPECT_EQ(d.history->search(connectionKey(c), "").entries.size(), history);
  turnUntilIdle(c);
  EXPECT_FALSE(busy(c));
}

TEST_F(PostgresRunTest, LostTransactionRetiresTheTabBeforeThePendingView) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
  conn& c = opened(url);
  connRef old = d.slots[static_cast<size_t>(c.slot)];
  post(c, 33);  // Writing mode on
  writing = 1;
  sql = "BEGIN";
  post(c, 69);
  ASSERT_TRUE(c.w->Transaction().first);
  admin(url,
        "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = "
        "current_database() AND pid <> pg_backend_pid() AND state LIKE 'idle in transaction%'");

  started.clear();
  postOnly(*old, 70);
  postOnly(*old, 2);
  ASSERT_TRUE(old->pending);
  turnUntilIdle(*old);
  EXPECT_TRUE(started.empty());  // the pending view never started
  EXPECT_FALSE(old->pending);
  EXPECT_NE(d.slots[static_cast<size_t>(old->slot)], old);
  EXPECT_EQ(gui_conn_status(old->slot), kStatusClosed);
  EXPECT_EQ(std::string(gui_conn_detail(old->slot)),
            "The connection dropped during the open transaction. The database rolls back an "
            "unfinished transaction when its connection ends; nothing was committed or retried.");
}

}  // namespace
}  // namespace vantel::app
