// A failed open in a connected tab keeps the tab's connection: with a SQLite file open, an open
// of the test PostgreSQL with a wrong password, or through the test sshd whose host key is not
// in known_hosts yet, shows its error and leaves the file's connection, its Explorer list and
// its results in place; Run still reads the file.
#include <cstdlib>
#include <string>

#include "app/connect/connection_form.h"
#include "gui/conn_record.h"
#include "gui/connect/connect_state.h"
#include "gui/gui_action_codes.h"
#include "query_fixture.h"
#include "ssh_route_profile.h"

namespace vantel::app {
namespace {

class FailedOpenTest : public QueryCompletionTest {
 protected:
  conn& openedFile() {
    conn& c = tab(kStatusNew);
    post(c, GUI_ACTION_OPEN_CONNECTION);
    EXPECT_EQ(gui_conn_status(c.slot), kStatusOpen);
    gui_conn_use(c.slot);
    sql = "SELECT a FROM t ORDER BY a";
    post(c, GUI_ACTION_RUN_STATEMENT);
    gui_conn_use(c.slot);
    return c;
  }

  // The tab still works on the SQLite file: its Explorer lists "t", its last result stays, and
  // Run reads the file.
  void keptTheFile(conn& c) {
    gui_conn_use(c.slot);
    EXPECT_EQ(gui_conn_status(c.slot), kStatusOpen);
    ASSERT_TRUE(c.w && c.w->client());
    EXPECT_EQ(c.w->Dialect(), "sqlite");
    EXPECT_EQ(c.tables, std::vector<std::string>{"t"});
    ASSERT_EQ(g_gui.target->explorer_table_count, 1);
    EXPECT_STREQ(g_gui.target->explorer.keys[0], "t");
    EXPECT_STRNE(g_gui.target->database, "");  // the Explorer does not say "Not connected."
    EXPECT_EQ(c.snapshots[0][0].Query, "SELECT a FROM t ORDER BY a");
    EXPECT_EQ(c.snapshots[0][0].Rows.size(), 2u);
    sql = "SELECT count(*) FROM t";
    post(c, GUI_ACTION_RUN_STATEMENT);
    const db::Response& shown = c.snapshots[0][0];
    EXPECT_EQ(shown.Error, "");
    ASSERT_EQ(shown.Rows.size(), 1u);
    EXPECT_EQ(shown.Rows[0][0].Data, "2");
  }
};

TEST_F(FailedOpenTest, AWrongPasswordKeepsTheOpenFile) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
  conn& c = openedFile();
  const size_t at = url.find('@');
  const size_t colon = url.rfind(':', at);
  ASSERT_NE(at, std::string::npos);
  file = url.substr(0, colon + 1) + "wrong" + url.substr(at);
  post(c, GUI_ACTION_OPEN_CONNECTION);
  EXPECT_NE(std::string(g_connect.status).find("password"), std::string::npos) << g_connect.status;
  keptTheFile(c);
}

TEST_F(FailedOpenTest, AnUnknownHostKeyKeepsTheOpenFile) {
  const char* sshd = std::getenv("VANTEL_TEST_SSH_DIR");
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
  if (sshd == nullptr || *sshd == '\0') {
    if (vantel::testing::UnderCI()) FAIL() << "the test sshd is not running; run scripts/test";
    GTEST_SKIP() << "the test sshd is not running; run scripts/test to start it";
  }
  vantel::testing::TempDir home;
  vantel::testing::EnvGuard homeEnv{"HOME", home.path().string()};
  conn& c = openedFile();
  db::Profile route;
  std::string password;
  ASSERT_TRUE(sshRouteProfile(&route, &password));
  d.screens.connection = [&](gui_connection_form* f) {
    *f = connectionRecord(password, "", false, route);
  };
  post(c, GUI_ACTION_OPEN_CONNECTION);
  EXPECT_TRUE(d.sshTrust.has_value());
  EXPECT_NE(std::string(g_connect.status).find("is not in known_hosts yet"), std::string::npos)
      << g_connect.status;
  keptTheFile(c);
}

}  // namespace
}  // namespace vantel::app
