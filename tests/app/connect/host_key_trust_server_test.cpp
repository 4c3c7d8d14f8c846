// Trusting an SSH host key from the connection dialog, against the test sshd in front of the
// test PostgreSQL, in a scratch HOME: clicks on the real screens and the driver's frame loop.
// An unknown host shows its fingerprint, "Trust host key" writes one known_hosts line and the
// connection then opens through the tunnel; a changed key is refused and nothing is written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "dbclient/drivers/config.h"
#include "gui/conn_record.h"
#include "server_sql.h"
#include "ssh_route_profile.h"
#include "window_fixture.h"

namespace vantel::app {
namespace {

namespace fs = std::filesystem;

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class HostKeyTrustTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    if (env("VANTEL_TEST_SSH_DIR").empty() || env("VANTEL_TEST_PG_URL").empty()) {
      if (vantel::testing::UnderCI()) FAIL() << "the test sshd is not running; run scripts/test";
      GTEST_SKIP() << "the test sshd is not running; run scripts/test to start it";
    }
    ASSERT_TRUE(sshRouteProfile(&profile, &password)) << "VANTEL_TEST_PG_URL does not parse";
    table = "trusted_route_" + std::to_string(::getpid());
    execOnServer(env("VANTEL_TEST_PG_URL"), {"CREATE TABLE IF NOT EXISTS " + table + " (id int)"});
    listSaved(profile);
    ASSERT_TRUE(clickWhenDrawn(profile.Name + " [development]"));
    ASSERT_TRUE(until([&] { return form().name == profile.Name && idle(); })) << state();
  }
  void TearDown() override {
    if (!table.empty()) execOnServer(env("VANTEL_TEST_PG_URL"), {"DROP TABLE " + table});
    WindowTest::TearDown();
  }
  fs::path knownHosts() const { return home.path() / ".ssh" / "known_hosts"; }
  // Types the password into its empty field, as the form asks for it each time.
  void typePassword() {
    if (password.empty()) return;
    ASSERT_TRUE(clickWhenDrawn("Asked each time unless remembered"));
    type(password);
  }
  std::string status() const { return g_connect.status; }

  vantel::testing::TempDir home;
  vantel::testing::EnvGuard homeEnv{"HOME", home.path().string()};
  db::Profile profile;
  std::string password;
  std::string table;
};

TEST_F(HostKeyTrustTest, AnUnknownHostIsTrustedAfterItsFingerprintShowsAndThenOpens) {
  typePassword();
  ASSERT_TRUE(click("Open read-only"));
  ASSERT_TRUE(until([&] { return g_connect.ssh_trust && idle(); })) << status();
  EXPECT_NE(status().find("127.0.0.1:" + profile.SSHPort +
                          " is not in known_hosts yet; compare its key fingerprint SHA256:"),
            std::string::npos)
      << status();
  EXPECT_TRUE(drawnPart("SHA256:")) << "the fingerprint is on screen before the trust";
  EXPECT_FALSE(fs::exists(knownHosts()));

  // The prompt stands at the end of the SSH settings, below the fold of the form.
  ASSERT_TRUE(scrollTo("Trust host key", "SSH host"));
  ASSERT_TRUE(click("Trust host key"));
  ASSERT_TRUE(until([&] { return idle() && !has("Trust host key"); })) << status();
  EXPECT_EQ(status(), "SSH host key added to known_hosts. Choose Open read-only to connect.");
  const std::string known = readFile(knownHosts());
  EXPECT_EQ(std::count(known.begin(), known.end(), '\n'), 1) << known;
  EXPECT_TRUE(known.starts_with("[127.0.0.1]:" + profile.SSHPort + " ")) << known;

  typePassword();
  ASSERT_TRUE(click("Open read-only"));
  ASSERT_TRUE(until([&] {
    return gui_conn_status(c->slot) == kStatusOpen && idle() &&
           gui_slot(c->slot)->explorer_table_count > 0;
  })) << status();
  EXPECT_TRUE(until([&] { return drawnPart(table); }))
      << "the Explorer lists the table read through the tunnel";
  EXPECT_EQ(readFile(knownHosts()), known) << "trusted once";
}

TEST_F(HostKeyTrustTest, AChangedHostKeyIsRefusedAndNothingIsWritten) {
  // Another ed25519 key on file for the host: the client's own public key.
  const std::string other = readFile(profile.SSHKeyFile + ".pub");
  std::istringstream words(other);
  std::string type, key;
  words >> type >> key;
  ASSERT_EQ(type, "ssh-ed25519");
  fs::create_directories(knownHosts().parent_path());
  const std::string line = "[127.0.0.1]:" + profile.SSHPort + " " + type + " " + key + "\n";
  std::ofstream(knownHosts(), std::ios::binary) << line;

  typePassword();
  ASSERT_TRUE(click("Test Connection"));
  ASSERT_TRUE(until([&] { return idle() && drawnPart("known_hosts"); })) << status();
  EXPECT_NE(status().find("SSH host key does not match known_hosts (the host was reinstalled, or "
                          "someone is intercepting); check with the host's administrator"),
            std::string::npos)
      << status();
  EXPECT_FALSE(has("Trust host key"));
  EXPECT_EQ(readFile(knownHosts()), line);
}

}  // namespace
}  // namespace vantel::app
