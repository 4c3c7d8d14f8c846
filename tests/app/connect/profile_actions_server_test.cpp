// Profile actions against the test servers: a connection test on PostgreSQL that leaves no
// session behind, and the SSH host-key trust flow through the test sshd in a temporary HOME.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "dbclient/drivers/config.h"
#include "gui/gui_action_codes.h"
#include "profile_fixture.h"
#include "ssh_route_profile.h"

namespace vantel::app {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTested =
    "Connection test succeeded. Independent read-only session closed; active connection and SQL "
    "draft unchanged.";

int sessions(const std::string& url) {
  PGconn* pg = PQconnectdb(url.c_str());
  PGresult* r = PQexec(pg,
                       "SELECT count(*) FROM pg_stat_activity WHERE backend_type = 'client "
                       "backend' AND pid <> pg_backend_pid()");
  int n = PQresultStatus(r) == PGRES_TUPLES_OK ? std::atoi(PQgetvalue(r, 0, 0)) : -1;
  PQclear(r);
  PQfinish(pg);
  return n;
}

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string readFile(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

using ProfileServerTest = ProfileTest;

TEST_F(ProfileServerTest, ATestConnectsAsideAndLeavesNoSession) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
  enginesToC();
  g_connect.form.structured = 0;
  d.screens.path = [url] { return url; };
  int before = sessions(url);
  EXPECT_EQ(run(GUI_ACTION_TEST_CONNECTION), kTested);
  EXPECT_EQ(sessions(url), before);
  EXPECT_EQ(c->sessionID, 0u);  // the tab itself stays unconnected
}

// The test sshd's host and first jump server, in front of the test PostgreSQL.
class SSHTrustTest : public ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    if (env("VANTEL_TEST_SSH_DIR").empty() || env("VANTEL_TEST_PG_URL").empty()) {
      if (vantel::testing::UnderCI()) FAIL() << "the test sshd is not running; run scripts/test";
      GTEST_SKIP() << "the test sshd is not running; run scripts/test to start it";
    }
    enginesToC();
    ASSERT_TRUE(sshRouteProfile(&profile, &password)) << "VANTEL_TEST_PG_URL does not parse";
    show();
  }
  void show() { connectionToC(password, "", false, profile); }
  fs::path knownHosts() const { return home.path() / ".ssh" / "known_hosts"; }

  vantel::testing::TempDir home;
  vantel::testing::EnvGuard homeEnv{"HOME", home.path().string()};
  db::Profile profile;
  std::string password;
};

TEST_F(SSHTrustTest, AnUnknownHostIsTrustedOnceAndEachNewHostAsksAgain) {
  std::string notice = run(GUI_ACTION_TEST_CONNECTION);
  EXPECT_NE(notice.find("127.0.0.1:" + profile.SSHPort + " is not in known_hosts yet"),
            std::string::npos)
      << notice;
  EXPECT_NE(notice.find("SHA256:"), std::string::npos) << notice;
  EXPECT_EQ(g_connect.ssh_trust, 1);
  EXPECT_EQ(d.sshThen, GUI_ACTION_TEST_CONNECTION);

  show();  // the test re-reads the form with its password
  EXPECT_EQ(run(GUI_ACTION_TRUST_SSH_HOST_KEY),
            "SSH host key added to known_hosts. Connection test succeeded; independent read-only "
            "session closed.");
  const std::string known = readFile(knownHosts());
  EXPECT_EQ(std::count(known.begin(), known.end(), '\n'), 1) << known;
  EXPECT_TRUE(known.starts_with("[127.0.0.1]:" + profile.SSHPort + " ")) << known;
  EXPECT_EQ(g_connect.ssh_trust, 0);

  // A jump host not on file yet asks for its own key, for a test and for an open.
  profile.SSHJump = profile.SSHUser + "@127.0.0.1:" + env("VANTEL_TEST_SSH_JUMP1_PORT");
  show();
  notice = run(GUI_ACTION_TEST_CONNECTION);
  EXPECT_NE(notice.find("not in known_hosts yet"), std::string::npos) << notice;
  EXPECT_EQ(d.sshThen, GUI_ACTION_TEST_CONNECTION);
  show();
  post(*c, GUI_ACTION_OPEN_CONNECTION);
  applyCompletion(d, next());
  EXPECT_EQ(g_connect.ssh_trust, 1);
  EXPECT_EQ(d.sshThen, GUI_ACTION_OPEN_CONNECTION);
  ASSERT_TRUE(d.sshTrust.has_value());

  // A later successful connect elsewhere drops the prompt: nothing is trusted for it.
  const std::string shop = (tmp / "shop.sqlite").string();
  std::ofstream(shop).flush();
  g_connect.form.structured = 0;
  d.screens.path = [shop] { return shop; };
  post(*c, GUI_ACTION_OPEN_CONNECTION);
  completion opened = next();
  ASSERT_EQ(opened.result.Error, "");
  applyCompletion(d, std::move(opened));
  EXPECT_EQ(g_connect.ssh_trust, 0);
  EXPECT_FALSE(d.sshTrust.has_value());
  run(GUI_ACTION_TRUST_SSH_HOST_KEY);
  EXPECT_EQ(readFile(knownHosts()), known);
}

}  // namespace
}  // namespace vantel::app
