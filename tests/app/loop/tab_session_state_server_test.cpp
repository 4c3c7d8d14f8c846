// Hostile reads through the app's own read path (dispatch, worker, stream and grid) on the real
// PostgreSQL and MariaDB servers: a user's function that takes a session lock, sets session
// variables or listens, run as the tab's statement, leaves nothing on the tab's pooled session;
// another session sees no lock held and the next run sees the settings as they were.
#include <string>
#include <vector>

#include "query_fixture.h"
#include "session_leftovers.h"

namespace vantel::app {
namespace {

class TabSessionState : public QueryCompletionTest, public ::testing::WithParamInterface<int> {
 protected:
  void TearDown() override {
    dropLeftovers(server, made);
    QueryCompletionTest::TearDown();
  }

  // Runs `text` as the tab's statement; the first cell it shows, or its error in angle brackets.
  std::string value(conn& c, const std::string& text) {
    sql = text;
    post(c, 3);
    const db::Response& shown = c.snapshots[0][kViewData];
    if (!shown.Error.empty()) return "<" + shown.Error + ">";
    if (shown.Rows.empty() || shown.Rows[0].empty()) return "<no row>";
    return shown.Rows[0][0].Data;
  }

  std::string server;
  std::vector<std::string> made;
};

TEST_P(TabSessionState, ARunThroughAFunctionLeavesTheSessionAsItWas) {
  const engine e = leftoversOf(GetParam());
  VANTEL_REQUIRE_SERVER(url, e.env);
  server = url;
  conn& c = tab(kStatusNew);
  file = url;
  post(c, 1);
  ASSERT_EQ(gui_conn_status(c.slot), kStatusOpen);
  checkLeftovers(
      e, url, [&](const std::string& sql) { return value(c, sql); }, made);
}

INSTANTIATE_TEST_SUITE_P(Engines, TabSessionState, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param == 0 ? "Postgres" : "MariaDB"; });

}  // namespace
}  // namespace vantel::app
