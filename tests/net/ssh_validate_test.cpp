// The SSH tunnel's settings check and how its chain is read from the settings and the user's
// SSH configuration (no server needed).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "dbclient/drivers/config.h"
#include "dbclient/drivers/profile.h"
#include "dbclient/net/profile_config.h"
#include "dbclient/net/ssh_tunnel.h"
#include "support/test_env.h"

namespace vantel::db {
namespace {

using vantel::testing::EnvGuard;
using vantel::testing::TempDir;

// Runs the SSH tunnel's settings check over a table, resolves hop chains from the settings and a
// written ~/.ssh/config, and turns a profile into a tunnel. Nothing here connects: validate()
// judges the fields as typed, while hops() combines them with the configuration file. The test
// that needs such a file points HOME at a temporary directory before it calls hops(). Profile
// values reach the same tunnel fields through ConfigOf.
TEST(SSHTunnel, ValidateTable) {
  struct row {
    std::string host, port, user, key, jump;
    int64_t keepAlive;
    std::string want;  // empty: passes
  };
  // One entry over the limit of seven; the row after it has exactly seven and passes.
  const std::string eight = "a,b,c,d,e,f,g,h";
  const row rows[] = {
      {"db.example", "", "", "", "", 0, ""},
      {"fe80::1", "", "", "", "", 0, ""},
      {"[fe80::1]", "", "", "", "", 0, "enter the SSH host as a ~/.ssh/config alias or a hostname"},
      {":1", "", "", "", "", 0, "enter the SSH host as a ~/.ssh/config alias or a hostname"},
      {"h", "0", "", "", "", 0, "SSH port must be between 1 and 65535"},
      {"h", "65536", "", "", "", 0, "SSH port must be between 1 and 65535"},
      {"h", "2a", "", "", "", 0, "SSH port must be between 1 and 65535"},
      {"h", "65535", "CORP\\ann", "", "", 0, ""},
      {"h", "", "-ann", "", "", 0,
       "enter an SSH user name, or leave it empty for the ssh config's or your login name"},
      {"h", "", "", "keys/id", "", 0,
       "enter the SSH private-key filename as an absolute or ~/ path"},
      {"h", "", "", "~/id", "", 0, ""},
      {"h", "", "", "/k/id", "", 0, ""},
      {"h", "", "", "", eight, 0, "use at most 7 jump hosts"},
      {"h", "", "", "", "a,b,c,d,e,f,g", 0, ""},
      {"h", "", "", "", " ann@j1:2222 , [fe80::2]:22,j3", 0, ""},
      {"h", "", "", "", "j1,,j2", 0, "enter jump hosts as [user@]host[:port], separated by commas"},
      {"h", "", "", "", "j1:123456", 0,
       "enter jump hosts as [user@]host[:port], separated by commas"},
      {"h", "", "", "", "NONE", 0, ""},
      {"h", "", "", "", "", 3600, ""},
      {"h", "", "", "", "", 3601,
       "SSH keep-alive must be between 1 and 3600 seconds (empty for the default)"},
      {"h", "", "", "", "", -1,
       "SSH keep-alive must be between 1 and 3600 seconds (empty for the default)"},
  };
  for (const row& r : rows) {
    SSHTunnel t;
    t.Host = r.host;
    t.Port = r.port;
    t.User = r.user;
    t.KeyFile = r.key;
    t.Jump = r.jump;
    t.KeepAlive = r.keepAlive;
    Status s = t.validate();
    // Success is mapped to the empty string, so one comparison covers both passing and failing
    // rows, and a wrong reason fails as well.
    EXPECT_EQ(s ? "" : s.error().message(), r.want)
        << r.host << " " << r.port << " " << r.user << " " << r.key << " " << r.jump;
  }
}

TEST(SSHTunnel, HopsFromSettingsAndConfiguration) {
  TempDir home;
  EnvGuard env("HOME", home.path().string());
  std::filesystem::create_directories(home / ".ssh");
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before hops() reads it.
  std::ofstream(home / ".ssh" / "config") << "Host db\n  HostName 10.0.0.5\n  Port 2200\n"
                                             "  User cfguser\n  IdentityFile ~/.ssh/db_key\n"
                                             "  ProxyJump j1,j2,j3,j4,j5,j6,j7,j8,j9\n"
                                             "Host j2\n  HostName jump-two\n  User jumper\n";
  SSHTunnel t;
  t.Host = "db";
  auto hops = t.hops();
  ASSERT_EQ(hops.size(), 8u);  // seven of the nine jump entries, then the host
  // Jumps keep their configured order with the host last: j1 is at 0, j2 at 1, j7 at 6 and db at
  // 7; j8 and j9 are cut.
  EXPECT_EQ(hops[1].name, "j2");
  // The name stays the alias, while the address takes HostName from j2's own block and falls back
  // to port 22.
  EXPECT_EQ(hops[1].addr, "jump-two:22");
  EXPECT_EQ(hops[1].user, "jumper");
  EXPECT_EQ(hops[6].name, "j7");
  EXPECT_EQ(hops.back().addr, "10.0.0.5:2200");
  EXPECT_EQ(hops.back().user, "cfguser");
  EXPECT_EQ(hops.back().keys, std::vector<std::string>{"~/.ssh/db_key"});

  // "None" in the settings, whatever its case, switches off the ProxyJump of the configuration, so
  // only the host is left.
  t.Jump = "None";
  t.KeyFile = "~/other";
  t.Port = "2";
  hops = t.hops();
  ASSERT_EQ(hops.size(), 1u);
  // The port typed in the settings beats the configured 2200, but the HostName still applies.
  EXPECT_EQ(hops[0].addr, "10.0.0.5:2");
  EXPECT_EQ(hops[0].keys, std::vector<std::string>{"~/other"});

  // A bare IPv6 address gains brackets once a port is joined to it, giving [fe80::1]:22 below.
  t.Host = "fe80::1";
  t.Port = "";
  t.Jump = "ann@[fe80::2]:2022,j2:23";
  hops = t.hops();
  ASSERT_EQ(hops.size(), 3u);
  EXPECT_EQ(hops[0].addr, "[fe80::2]:2022");
  EXPECT_EQ(hops[0].user, "ann");
  // The entry's own port 23 is used, yet j2 is still looked up for its HostName.
  EXPECT_EQ(hops[1].addr, "jump-two:23");
  EXPECT_EQ(hops[2].addr, "[fe80::1]:22");
}

TEST(SSHTunnel, ProfileSettingsBuildTheTunnel) {
  Profile p;
  p.Engine = "postgres";
  p.Environment = "staging";
  p.Name = "sales";
  p.Host = "db.internal";
  p.Database = "sales";
  p.Tunnel = "ssh";
  p.SSHHost = "bastion";
  p.SSHPort = "2222";
  p.SSHUser = "ann";
  p.SSHKeyFile = "~/.ssh/id_ed25519";
  p.SSHAgent = true;
  p.SSHJump = "j1";
  p.SSHKeepAlive = 15;
  auto c = ConfigOf(p, "", "key words");
  ASSERT_TRUE(c.has_value()) << c.error().message();
  // The pointer does not own the tunnel, so it must not be used after c is assigned again below.
  auto* t = dynamic_cast<SSHTunnel*>(c->Tunnel.get());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Host, "bastion");
  EXPECT_EQ(t->Port, "2222");
  EXPECT_EQ(t->User, "ann");
  EXPECT_EQ(t->KeyFile, "~/.ssh/id_ed25519");
  EXPECT_TRUE(t->Agent);
  EXPECT_EQ(t->Jump, "j1");
  EXPECT_EQ(t->KeepAlive, 15);
  EXPECT_EQ(t->Passphrase, "key words");
  EXPECT_EQ(t->via(), " via SSH");

  // The SSH fields stay filled in; the empty tunnel kind alone decides that none is built.
  p.Tunnel = "";
  c = ConfigOf(p, "", "");
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(c->Tunnel, nullptr);
}

TEST(SSHTunnel, TrustNeedsAWaitingKey) {
  // An error carrying only the tag, with no key behind it, must be refused.
  Status s = TrustSSHHostKey(Error::Of(errHostKeyNotTrusted));
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(), "no SSH host key is waiting for trust");
}

}  // namespace
}  // namespace vantel::db
