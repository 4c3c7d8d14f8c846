// Code 5 against a statement running on the PostgreSQL test server.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "requests_fixture.h"
#include "support/test_env.h"

namespace vantel::app {
namespace {

constexpr const char* kSleep = "SELECT pg_sleep(30)";

// Backends other than the asker's that run the sleep.
int sleepers(db::Workspace& probe) {
  db::Request q;
  q.Action = "query";
  q.Query =
      "SELECT count(*) FROM pg_stat_activity WHERE state = 'active' AND pid <> pg_backend_pid() "
      "AND query LIKE '%pg_sleep(30)%'";
  db::Response r = probe.Execute(Context::Background(), nullptr, q);
  EXPECT_EQ(r.Error, "");
  if (r.Rows.empty() || r.Rows[0].empty()) return -1;
  return std::stoi(r.Rows[0][0].Data);
}

// Polls until the count of sleepers is `want`; the last count seen.
int waitForSleepers(db::Workspace& probe, int want) {
  int seen = -1;
  for (int i = 0; i < 600 && (seen = sleepers(probe)) != want; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return seen;
}

TEST_F(RequestsTest, CancelStopsAStatementRunningOnPostgres) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
  conn& c = tab();
  db::Request connect;
  connect.Action = "connect";
  connect.Path = url;
  ASSERT_EQ(c.w->Execute(Context::Background(), nullptr, connect).Error, "");
  db::Workspace probe;
  ASSERT_EQ(probe.Execute(Context::Background(), nullptr, connect).Error, "");

  post(c, 5);  // nothing runs: nothing changes
  EXPECT_FALSE(c.cancel);
  EXPECT_EQ(c.runID, 0u);

  d.screens.query = [] { return std::string(kSleep); };
  post(c, 3);
  ASSERT_EQ(waitForSleepers(probe, 1), 1);
  post(c, 5);
  completion done = apply();
  EXPECT_EQ(done.run, c.runID);
  EXPECT_NE(done.result.Error, "");
  EXPECT_FALSE(busy(c));
  EXPECT_FALSE(c.cancel);
  EXPECT_EQ(waitForSleepers(probe, 0), 0);
  EXPECT_EQ(d.q.completions->size(), 0u);
}

}  // namespace
}  // namespace vantel::app
