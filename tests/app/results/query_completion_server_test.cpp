// A PostgreSQL server on loopback through the driver: the strip after a connect, a refused login.
#include "query_fixture.h"

namespace vantel::app {
namespace {

TEST_F(QueryCompletionTest, PostgresConnectAndRefusedLogin) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
  std::string good = url;
  conn& c = tab(kStatusNew);
  file = good;
  post(c, 1);
  ASSERT_EQ(gui_conn_status(c.slot), kStatusOpen);
  EXPECT_TRUE(std::string(gui_conn_detail(c.slot)).ends_with(" / read-only by default"));
  std::string note = gui_conn_detail(c.slot);

  // The same server with a wrong password: the open tab keeps its status and note.
  auto at = good.find('@');
  auto colon = good.rfind(':', at);
  ASSERT_NE(at, std::string::npos);
  file = good.substr(0, colon + 1) + "wrong" + good.substr(at);
  post(c, 1);
  EXPECT_EQ(gui_conn_status(c.slot), kStatusOpen);
  EXPECT_EQ(gui_conn_detail(c.slot), note);
  std::vector<desktop::applog::Entry> logged = d.diagnostics->Recent(10);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].Category, "connection");
  EXPECT_EQ(logged[0].Action, "connect");
  EXPECT_EQ(logged[0].Engine, "postgres");
}

// A SQLite tab that fails to open a PostgreSQL URL logs the failure under the engine it tried,
// not the dialect of the file it still shows.
TEST_F(QueryCompletionTest, AFailedConnectIsLoggedUnderTheEngineOfItsURL) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
  conn& c = tab(kStatusNew);
  post(c, 1);
  ASSERT_EQ(gui_conn_status(c.slot), kStatusOpen);
  ASSERT_EQ(c.dialect, "sqlite");
  const auto at = url.find('@');
  file = url.substr(0, url.rfind(':', at) + 1) + "wrong" + url.substr(at);
  post(c, 1);
  EXPECT_EQ(c.dialect, "sqlite");  // the tab keeps its file
  std::vector<desktop::applog::Entry> logged = d.diagnostics->Recent(10);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].Action, "connect");
  EXPECT_EQ(logged[0].Engine, "postgres");
}

}  // namespace
}  // namespace vantel::app
