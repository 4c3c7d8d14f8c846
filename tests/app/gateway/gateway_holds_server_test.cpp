// Gateway calls and the tab's own run on one PostgreSQL tab: the worker is never shared, a
// pending run goes before the holds that wait, the holds follow in arrival order, cancel on a
// held tab drops the pending run and cancels the held step's statement, and so does closing
// the tab. Needs the PostgreSQL server of scripts/servers/up (VANTEL_TEST_PG_URL).
#include <libpq-fe.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gateway_fixture.h"
#include "gui/gui_action_codes.h"

namespace vantel::app {
namespace {

using agent::testing::sdkClient;

// Watches the server's sessions on a connection of its own: the most statements marked
// "mark-" active at once, and the marks in the order they were first seen running.
class activityWatch {
 public:
  explicit activityWatch(const std::string& url) : pg_(PQconnectdb(url.c_str())) {
    EXPECT_EQ(PQstatus(pg_), CONNECTION_OK) << PQerrorMessage(pg_);
    thread_ = std::thread([this] { watch(); });
  }
  ~activityWatch() {
    stop_ = true;
    thread_.join();
    PQfinish(pg_);
  }
  int most() const { return most_.load(); }
  // The marked statements active at the latest look.
  int active() const { return active_.load(); }
  std::vector<std::string> order() {
    std::lock_guard lock(mu_);
    return order_;
  }
  bool seen(const std::string& mark) {
    std::lock_guard lock(mu_);
    return std::find(order_.begin(), order_.end(), mark) != order_.end();
  }

 private:
  void watch() {
    while (!stop_) {
      PGresult* res = PQexec(pg_,
                             "SELECT substring(query from 'mark-[a-z]+') FROM pg_stat_activity "
                             "WHERE state = 'active' AND pid <> pg_backend_pid() AND query LIKE "
                             "'%mark-%'");
      if (PQresultStatus(res) == PGRES_TUPLES_OK) {
        const int n = PQntuples(res);
        most_ = std::max(most_.load(), n);
        active_ = n;
        std::lock_guard lock(mu_);
        for (int i = 0; i < n; ++i) {
          std::string mark = PQgetvalue(res, i, 0);
          if (std::find(order_.begin(), order_.end(), mark) == order_.end()) order_.push_back(mark);
        }
      }
      PQclear(res);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  PGconn* pg_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> most_{0};
  std::atomic<int> active_{0};
  std::mutex mu_;
  std::vector<std::string> order_;
};

class GatewayHolds : public GatewayFixture {
 protected:
  static Json sleepRead(const std::string& mark, const char* seconds) {
    return call("run_query",
                {{"sql", std::string("SELECT pg_sleep(") + seconds + "), '" + mark + "' AS m"}});
  }
};

TEST_F(GatewayHolds, CallsAndARunTakeTheWorkerInTurn) {
  if (!onPostgres()) GTEST_SKIP() << "test server not running";
  const std::string token = addClient("Claude");
  sdkClient first(url(), token), second(url(), token), third(url(), token);
  for (sdkClient* s : {&first, &second, &third}) ASSERT_EQ(s->Connected()["connected"], true);
  activityWatch watch(pg);

  std::future<Json> a = send(first, sleepRead("mark-a", "1.5"));
  framesUntil([&] { return c->hold != nullptr && watch.seen("mark-a"); });
  EXPECT_EQ(c->runningAction, -2);  // held
  std::future<Json> b = send(second, sleepRead("mark-b", "0.2"));
  framesUntil([&] { return c->holds.size() == 1; });
  std::future<Json> cc = send(third, sleepRead("mark-c", "0.2"));
  framesUntil([&] { return c->holds.size() == 2; });
  runSQL = "SELECT pg_sleep(0.2), 'mark-r' AS m";
  postBusy(GUI_ACTION_RUN_STATEMENT);
  EXPECT_TRUE(c->pending);  // the held worker keeps the run waiting

  for (std::future<Json>* f : {&a, &b, &cc}) {
    const Json got = answer(*f);
    EXPECT_EQ(got["result"]["isError"], false) << got.dump();
  }
  framesUntil([&] { return !c->runsRequest() && !c->pending && watch.seen("mark-r"); });
  EXPECT_EQ(watch.most(), 1);
  EXPECT_EQ(watch.order(), (std::vector<std::string>{"mark-a", "mark-r", "mark-b", "mark-c"}));
}

TEST_F(GatewayHolds, CancelAndClosingCancelTheHeldStep) {
  if (!onPostgres()) GTEST_SKIP() << "test server not running";
  const std::string token = addClient("Claude");
  sdkClient client(url(), token);
  ASSERT_EQ(client.Connected()["connected"], true);
  activityWatch watch(pg);

  // Cancel on a held tab drops the pending run and cancels the call's statement, which would
  // otherwise outlast the frames' guard.
  std::future<Json> held = send(client, sleepRead("mark-a", "600"));
  framesUntil([&] { return c->hold != nullptr && watch.seen("mark-a"); });
  runSQL = "SELECT 'mark-r' AS m";
  postBusy(GUI_ACTION_RUN_STATEMENT);
  ASSERT_TRUE(c->pending);
  postBusy(GUI_ACTION_CANCEL_REQUEST);
  EXPECT_FALSE(c->pending);
  EXPECT_EQ(gui_slot(c->slot)->busy, 0);
  Json got = answer(held);
  EXPECT_EQ(got["result"]["isError"], true) << got.dump();
  EXPECT_NE(text(got).find("The user cancelled this step"), std::string::npos) << got.dump();
  framesUntil([&] {
    return !c->runsRequest() && !d.gateway.timeline.empty() &&
           d.gateway.timeline.back().status != kGatewayWaiting;
  });
  EXPECT_EQ(c->hold, nullptr);  // the tab is idle
  EXPECT_EQ(d.gateway.timeline.back().status, kGatewayFailed);
  EXPECT_EQ(d.gateway.timeline.back().step.Summary, "Cancelled by you");
  framesUntil([&] { return watch.active() == 0; });  // the server ended the statement
  EXPECT_FALSE(watch.seen("mark-r"));

  // Closing the tab cancels the statement of the call that holds its worker.
  std::future<Json> long_read = send(client, sleepRead("mark-b", "60"));
  framesUntil([&] { return c->hold != nullptr && watch.seen("mark-b"); });
  closeSlot(d, c);
  got = answer(long_read);  // a minute early: the statement was cancelled
  EXPECT_EQ(got["result"]["isError"], true) << got.dump();
}

}  // namespace
}  // namespace vantel::app
