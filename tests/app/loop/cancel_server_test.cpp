// A cancel reaches the server: the production screens on the test MariaDB, opened directly and
// through the test sshd's tunnel, run SELECT SLEEP(20); Ctrl+Shift+C stops it on the server
// (it leaves the server's process list) and the tab shows the cancelled state, not a failure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/connect/connection_form.h"
#include "dbclient/drivers/config.h"
#include "dbclient/drivers/profile.h"
#include "screen_controls.h"
#include "server_sql.h"
#include "support/test_env.h"

namespace vantel::app {
namespace {

namespace fs = std::filesystem;

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

struct Route {
  const char* name;
  bool ssh;
};

class CancelTest : public ScreenControls, public ::testing::WithParamInterface<Route> {
 protected:
  void SetUp() override {
    ScreenControls::SetUp();
    VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_MARIADB_URL");
    url_ = url;
    if (!GetParam().ssh) {
      open(url_);
      return;
    }
    if (Env("VANTEL_TEST_SSH_DIR").empty()) {
      if (vantel::testing::UnderCI()) FAIL() << "the test sshd is not running; run scripts/test";
      GTEST_SKIP() << "the test sshd is not running; run scripts/test to start it";
    }
    openThroughSSH();
  }

  // The MariaDB server as the sshd's host reaches it, its host key already trusted, opened
  // from the connection form as the user fills it.
  void openThroughSSH() {
    const std::string port = Env("VANTEL_TEST_SSH_HOST_PORT");
    fs::create_directories(home_.path() / ".ssh");
    const fs::path hostKey =
        fs::path(Env("VANTEL_TEST_SSH_DIR")) / "host" / "ssh_host_ed25519_key.pub";
    std::string pub = vantel::testing::ReadFile(hostKey);
    pub = pub.substr(0, pub.find(' ', pub.find(' ') + 1));
    std::ofstream(home_.path() / ".ssh" / "known_hosts")
        << "[127.0.0.1]:" << port << " " << pub << "\n";
    auto parsed = db::parseConnectionURL(url_);
    ASSERT_TRUE(parsed) << "VANTEL_TEST_MARIADB_URL does not parse";
    db::Profile p;
    p.Name = "MariaDB through SSH";
    p.Environment = "development";
    p.Engine = "mariadb";
    p.Host = "127.0.0.1";
    p.Port = parsed->Port;
    p.Database = parsed->Database;
    p.Username = parsed->User;
    p.TLS = "skip-verify";
    p.Tunnel = "ssh";
    p.SSHHost = "127.0.0.1";
    p.SSHPort = port;
    p.SSHUser = Env("VANTEL_TEST_SSH_USER");
    p.SSHKeyFile = Env("VANTEL_TEST_SSH_KEY");
    gui_init("", 0);
    (void)gui_take_action();
    c_ = &tab(kStatusNew);
    gui_conn_use(c_->slot);
    connectionToC(parsed->Password, "", false, p);
    gui_conn_use(-1);
    post(*c_, GUI_ACTION_OPEN_CONNECTION);
    ASSERT_TRUE(c_->cancel) << "the connect request was not sent";
    settle();
    ASSERT_EQ(gui_conn_status(c_->slot), kStatusOpen) << message(*c_);
    key(HOB_KEY_ESCAPE, 0);  // the Open dialog closes, as its button leaves it
    ASSERT_EQ(gui_slot(c_->slot)->modal[GUI_MODAL_OPEN_CONN], 0);
  }

  // How many sessions of the server run the marked sleep now.
  std::string sleeping() {
    return scalarOnServer(url_,
                          "SELECT count(*) FROM information_schema.processlist WHERE info LIKE "
                          "'SELECT SLEEP(20) AS %' AND info LIKE '%" +
                              mark_ + "%'");
  }

  vantel::testing::TempDir home_;
  vantel::testing::EnvGuard homeEnv_{"HOME", home_.path().string()};
  std::string url_;
  const std::string mark_ = Unique("cancel_mark");
};

TEST_P(CancelTest, CtrlShiftCStopsTheSleepOnTheServerAndShowsCancelled) {
  const std::string sql = "SELECT SLEEP(20) AS " + mark_;
  draft(sql.c_str());
  gui_conn_use(c_->slot);
  gui_command_run(d.ui, GUI_COMMAND_RUN_QUERY);
  gui_conn_use(-1);
  for (int i = 0; i < 10 && !c_->cancel; ++i) ASSERT_TRUE(turn(d));
  ASSERT_TRUE(c_->cancel) << "the run did not start";
  // The server runs it before the cancel is sent (a guard of two minutes against a hang).
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (sleeping() != "1" && std::chrono::steady_clock::now() < give_up) ASSERT_TRUE(turn(d));
  ASSERT_EQ(sleeping(), "1") << "the sleep never ran on the server";

  // Ctrl+Shift+C, and the frames that take it; the cancelled completion is applied after.
  (void)hob_app_render(d.app);
  gui_test_key(d.ui, GUI_KEY_LETTER('C'), 1, HOB_MOD_CTRL | HOB_MOD_SHIFT);
  gui_test_key(d.ui, GUI_KEY_LETTER('C'), 0, 0);
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(turn(d));
  // The server ends the statement as it takes the cancel; a few looks see it gone, long before
  // a sleep the server was not told to stop would end.
  std::string left = sleeping();
  for (int i = 0; i < 200 && left != "0"; ++i) left = sleeping();
  EXPECT_EQ(left, "0") << "the cancel did not reach the server";
  settle();
  EXPECT_NE(shown("Query cancelled"), nullptr);
  EXPECT_NE(shown("The database stopped the statement. Nothing else was read."), nullptr);
  EXPECT_EQ(shown("Could not complete request"), nullptr);
  EXPECT_NE(shown("Cancelled"), nullptr);
  EXPECT_EQ(shown("Request failed"), nullptr);
  EXPECT_FALSE(gui_slot(c_->slot)->busy);
}

INSTANTIATE_TEST_SUITE_P(Routes, CancelTest,
                         ::testing::Values(Route{"Direct", false}, Route{"ThroughSSH", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantel::app
