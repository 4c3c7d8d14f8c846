// Request building and the worker's deadlines, read back from what was built and started.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "requests_fixture.h"

namespace vantel::app {
namespace {

using std::chrono::seconds;

TEST_F(RequestsTest, FetchMoreAsksTwiceTheLoadedRowsUpToTheCap) {
  conn& c = tab();
  int fetchAll = 0;
  d.screens.fetchAll = [&] { return fetchAll; };
  struct Case {
    size_t rows;
    int all;
    int limit;
  } cases[] = {{0, 0, 2}, {250, 0, 500}, {60'000, 0, 100'000}, {10, 1, 100'000}};
  for (const Case& k : cases) {
    c.data.Query = "SELECT * FROM t";  // each run resets the Data view
    c.data.Rows.assign(k.rows, db::Row{});
    fetchAll = k.all;
    auto r = buildRequest(d, c, 44);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->action, 3);
    EXPECT_EQ(r->req.Action, "query");
    EXPECT_EQ(r->req.Query, "SELECT * FROM t");
    EXPECT_EQ(r->req.Limit, k.limit) << k.rows;
  }
}

TEST_F(RequestsTest, ARunTellsTheGridAtMostTheCap) {
  conn& c = tab();
  c.rowLimit = 200'000;
  int told = -1;
  d.screens.queryLimit = [&](int limit) { told = limit; };
  auto r = buildRequest(d, c, 3);
  ASSERT_TRUE(r);
  EXPECT_EQ(told, 100'000);
  EXPECT_EQ(r->run, c.runID);
}

TEST_F(RequestsTest, WritingOnAProductionTabNeedsTheExactName) {
  conn& c = tab();
  c.env = kEnvProduction;
  c.name = "Billing";
  std::string typed, review;
  int clears = 0;
  d.screens.writeModeText = [&] { return typed; };
  d.screens.writeModeTextClear = [&] { ++clears; };
  d.screens.writeReview = [&](const std::string& m) { review = m; };
  typed = "billing";
  gui_slot(c.slot)->busy = 1;
  gui_conn_use(c.slot);
  EXPECT_FALSE(buildRequest(d, c, 33));
  gui_conn_use(-1);
  EXPECT_EQ(review, "Type the connection name to allow writes. Nothing changed.");
  EXPECT_FALSE(busy(c));
  EXPECT_EQ(clears, 1);

  review.clear();
  typed = "Billing";
  auto r = buildRequest(d, c, 33);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->req.WriteMode);
  EXPECT_EQ(r->req.Action, "write_mode");
  EXPECT_EQ(review, "");
  EXPECT_EQ(clears, 2);
}

TEST_F(RequestsTest, TheFirstConnectAfterStartUpRestoresOnce) {
  conn& c = tab();
  d.startupRestore = true;
  d.state.Connection.Path = "shop.db";
  d.state.ProfileID = "0123456789abcdef0123456789abcdef";
  d.screens.path = [] { return std::string("shop.db"); };
  d.screens.query = [] { return std::string("SELECT 1"); };
  auto first = buildRequest(d, c, 1);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->req.Action, "restore");
  EXPECT_EQ(first->req.Query, "");
  EXPECT_EQ(first->workspaceID, d.state.ProfileID);
  EXPECT_TRUE(c.restoring);
  auto again = buildRequest(d, c, 1);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->req.Action, "connect");
  EXPECT_EQ(again->workspaceID, "");
}

TEST_F(RequestsTest, DeadlinesFollowTheCodeAndTheTimeouts) {
  struct Case {
    int code;
    std::int64_t queryTimeout;
    seconds deadline;
  } cases[] = {
      {46, 600, seconds(605)}, {46, 60, seconds(305)}, {2, 10, seconds(25)},
      {2, 120, seconds(130)},  {38, 0, seconds(360)},  {38, 900, seconds(360)},
      {1, 0, seconds(25)},     {23, 0, seconds(1860)}, {64, 0, seconds(86'400)},
  };
  conn& c = tab(kStatusNew);
  for (const Case& k : cases) {
    c.queryTimeout = k.queryTimeout;
    auto r = std::make_shared<request>();
    r->action = k.code;
    r->run = ++c.runID;
    startWorker(d, c, r);
    auto deadline = c.requestContext.Deadline();
    ASSERT_TRUE(deadline);
    EXPECT_EQ(*deadline - clock->Steady(), k.deadline) << "code " << k.code;
    c.cancel();
    completion done = apply();
    EXPECT_EQ(done.action, k.code);
    EXPECT_FALSE(c.cancel);
  }
}

// A saved profile whose settings cannot be built connects nothing: the completion only carries
// the reason, and the strip showed the connect until then.
TEST_F(RequestsTest, AProfileConnectWithBadSettingsAnswersWithItsNoticeOnly) {
  conn& c = tab(kStatusClosed);
  d.screens.connection = [](gui_connection_form* f) {
    *f = {};
    std::snprintf(f->id, sizeof f->id, "0123456789abcdef0123456789abcdef");
    std::snprintf(f->name, sizeof f->name, "Shop");
    f->engine = -1;  // no engine chosen
    f->structured = 1;
  };
  post(c, 1);
  EXPECT_STREQ(gui_conn_detail(c.slot), "Connecting...");
  EXPECT_EQ(c.prevStatus, kStatusClosed);
  EXPECT_EQ(c.prevNote, "This connection is closed.");
  EXPECT_EQ(c.name, "Shop");
  completion done = apply();
  EXPECT_TRUE(done.profileOnly);
  EXPECT_NE(done.notice, "");
  EXPECT_EQ(done.result.SessionID, 0u);
  EXPECT_EQ(c.w->client(), nullptr);
}

}  // namespace
}  // namespace vantel::app
