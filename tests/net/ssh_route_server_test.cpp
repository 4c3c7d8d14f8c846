// SSH routes through the three test sshd servers (jump1, jump2, host) to the PostgreSQL and
// MariaDB test servers: the chain and its pool, host-key trust, refusals, failures of each
// kind, and the end of a chain.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "../dbclient/server_fixture.h"
#include "dbclient/core/workspace.h"
#include "dbclient/net/known_hosts.h"
#include "dbclient/net/ssh_tunnel.h"
#include "support/test_env.h"

namespace vantel::db {
namespace {

using namespace vantel::db::testing;
using vantel::testing::EnvGuard;
using vantel::testing::ReadFile;
using vantel::testing::ServerEnv;
using vantel::testing::TempDir;
namespace fs = std::filesystem;

// Output and exit status of a shell command.
std::pair<std::string, int> Shell(const std::string& command) {
  std::string out;
  // The command runs under the shell, so callers quote paths and bracketed host names themselves.
  // Just standard output is collected; a caller that wants error text adds 2>&1.
  FILE* f = ::popen(command.c_str(), "r");
  if (f == nullptr) return {"", -1};
  char buf[4096];
  size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  // pclose returns a wait status, not an exit code. A command that exits with 3 yields 3, and one
  // ended by a signal yields -1, so comparing with 0 is enough to test for success.
  const int status = ::pclose(f);
  return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

int PortOf(const std::string& url) {
  const size_t at = url.find('@');
  const size_t colon = url.find(':', at);
  return std::stoi(url.substr(colon + 1, url.find('/', colon) - colon - 1));
}

// The test servers' settings; `ok` is false when scripts/servers/up started no ssh service.
struct SSHServers {
  // Holds one folder per server, named by Name(i), with its public host keys, its log and its pid
  // file.
  fs::path dir;
  std::string user, key, keyEnc, passphrase, keyRSA;
  int port[3] = {0, 0, 0};  // jump1, jump2, host

  // The directory variable alone decides whether there are servers. Any other unset variable
  // becomes an empty string or port 0 here and shows up later as a failing test.
  static std::optional<SSHServers> Load() {
    auto d = ServerEnv("VANTEL_TEST_SSH_DIR");
    if (!d) return std::nullopt;
    SSHServers s;
    s.dir = *d;
    s.user = ServerEnv("VANTEL_TEST_SSH_USER").value_or("");
    s.key = ServerEnv("VANTEL_TEST_SSH_KEY").value_or("");
    s.keyEnc = ServerEnv("VANTEL_TEST_SSH_KEY_ENC").value_or("");
    s.passphrase = ServerEnv("VANTEL_TEST_SSH_PASSPHRASE").value_or("");
    s.keyRSA = ServerEnv("VANTEL_TEST_SSH_KEY_RSA").value_or("");
    const char* names[] = {"VANTEL_TEST_SSH_JUMP1_PORT", "VANTEL_TEST_SSH_JUMP2_PORT",
                           "VANTEL_TEST_SSH_HOST_PORT"};
    for (int i = 0; i < 3; ++i) s.port[i] = std::stoi(ServerEnv(names[i]).value_or("0"));
    return s;
  }
  // The same three names serve as folder names below dir, as aliases in Config() and as labels in
  // failure messages, so they have to change together.
  static const char* Name(int i) { return i == 0 ? "jump1" : i == 1 ? "jump2" : "host"; }
  // "type base64" of a server's host key.
  std::string HostKey(int i, const std::string& type = "ed25519") const {
    // A .pub file reads "type base64 comment". The cut at the second space drops the comment,
    // which leaves the form that a known_hosts line carries after the host name.
    std::string pub = ReadFile(dir / Name(i) / ("ssh_host_" + type + "_key.pub"));
    return pub.substr(0, pub.find(' ', pub.find(' ') + 1));
  }
  // A known_hosts entry for a port other than 22 is written "[host]:port". The line has no line
  // feed at its end: callers add one, and one test depends on its absence.
  std::string KnownLine(int i, const std::string& type = "ed25519") const {
    return "[127.0.0.1]:" + std::to_string(port[i]) + " " + HostKey(i, type);
  }
  // The log keeps growing over tests and runs, so tests compare counts or text taken before and
  // after a step, never absolute figures.
  std::string Log(int i) const { return ReadFile(dir / Name(i) / "log"); }
  int Count(int i, const std::string& what) const {
    const std::string log = Log(i);
    int n = 0;
    for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
    return n;
  }
  // sshd writes this line once for a successful key login, which makes the difference between two
  // calls the number of SSH logins in between.
  int Accepted(int i) const { return Count(i, "Accepted publickey"); }
  // Every process below the server's listener: the sessions it serves.
  std::vector<pid_t> Sessions(int i) const {
    // The walk starts at the listener's pid, which is not itself put in the result. Each child
    // found is both reported and queued, so grandchildren are reached too; sshd may serve one
    // login with more than one process. The result is a snapshot, and tests subtract an earlier
    // one to find their own sessions.
    std::vector<pid_t> out, todo{static_cast<pid_t>(std::stoi(ReadFile(dir / Name(i) / "pid")))};
    while (!todo.empty()) {
      const pid_t p = todo.back();
      todo.pop_back();
      std::istringstream kids(
          ReadFile("/proc/" + std::to_string(p) + "/task/" + std::to_string(p) + "/children"));
      for (pid_t k; kids >> k;) {
        out.push_back(k);
        todo.push_back(k);
      }
    }
    return out;
  }
  // The ~/.ssh/config aliases jump1, jump2 and host for the three servers.
  std::string Config(const std::string& extra = "") const {
    std::string out;
    for (int i = 0; i < 3; ++i) {
      out += std::string("Host ") + Name(i) + "\n  HostName 127.0.0.1\n  Port " +
             std::to_string(port[i]) + "\n  User " + user + "\n  IdentityFile " + key + "\n";
    }
    // ssh configuration takes the first value it finds for a setting, so extra text placed here
    // can add aliases but not override the three above. A test that wants to override one puts its
    // block in front of Config().
    return out + extra;
  }
};

// Expands to two declarations, so it belongs at the top level of a test body. The dereference of
// Load() relies on the line before it leaving the test when VANTEL_TEST_SSH_DIR is absent, the one
// case in which Load() returns nothing.
#define REQUIRE_SSH(var)                                  \
  VANTEL_REQUIRE_SERVER(var##Dir, "VANTEL_TEST_SSH_DIR"); \
  const SSHServers var = *SSHServers::Load()

// A temporary HOME, with .ssh files when given.
class Home {
 public:
  Home() : env_("HOME", dir_.path().string()) {}
  // Replaces the whole file, so a second Write drops what the first one put there. The temporary
  // stream is closed at the end of the statement, and the text is on disk before the next step
  // runs. Binary mode keeps line endings exactly as given, which the byte-for-byte comparisons
  // need.
  void Write(const std::string& name, const std::string& text) const {
    // The .ssh folder comes into being here and not in the constructor, so a test that writes
    // nothing starts with a home that has no .ssh at all.
    fs::create_directories(dir_ / ".ssh");
    std::ofstream(dir_ / ".ssh" / name, std::ios::binary) << text;
  }
  // Builds the path without creating anything; an empty name stands for the .ssh folder itself.
  fs::path Ssh(const std::string& name) const { return dir_ / ".ssh" / name; }

 private:
  // Must stay declared before env_: the constructor passes this folder's path to env_, and members
  // are destroyed in reverse, so HOME stops pointing at the folder before the folder object goes.
  TempDir dir_;
  EnvGuard env_;
};

// A route to the third server with no jump host of its own. Each call returns a new object, which
// the tests then change one setting at a time.
std::shared_ptr<SSHTunnel> Direct(const SSHServers& s) {
  auto t = std::make_shared<SSHTunnel>();
  t->Host = "127.0.0.1";
  t->Port = std::to_string(s.port[2]);
  t->User = s.user;
  t->KeyFile = s.key;
  return t;
}

// The error of a start to the PostgreSQL port, or "" when it came up.
std::string StartError(SSHTunnel& t, int dbPort, Duration timeout = std::chrono::seconds(5)) {
  // The timeout covers the start alone. The context is cancelled as soon as start returns, whether
  // or not it came up, and a route that did come up is closed again, so calls in a row leave
  // nothing running.
  auto [ctx, cancel] = WithTimeout(Context::Background(), timeout);
  auto h = t.start(ctx, "127.0.0.1", std::to_string(dbPort));
  cancel();
  if (!h) return h.error().message();
  (*h)->close();
  return "";
}

// The order is jump1, jump2, host. The chain test compares a file built by trusting one hop after
// another with this text, so the order matters there.
std::string KnownAll(const SSHServers& s) {
  return s.KnownLine(0) + "\n" + s.KnownLine(1) + "\n" + s.KnownLine(2) + "\n";
}

TEST(SSHRoute, ChainOfThreePoolsOneHandshakeEach) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
  REQUIRE_SSH(s);
  Home home;
  home.Write("known_hosts", KnownAll(s));
  home.Write("config", s.Config("Host db\n  HostName 127.0.0.1\n  Port " +
                                std::to_string(s.port[2]) + "\n  User " + s.user +
                                "\n  IdentityFile " + s.key + "\n  ProxyJump jump1,jump2\n"));
  // Baselines for the logins per server, taken before anything connects.
  int before[3];
  for (int i = 0; i < 3; ++i) before[i] = s.Accepted(i);

  auto tunnel = std::make_shared<SSHTunnel>();
  tunnel->Host = "db";  // every setting, the jump hosts included, from the alias
  auto c = OpenURL(url, 0, tunnel);
  ASSERT_TRUE(c.has_value()) << ErrorOf(c);
  EXPECT_EQ((*c)->Database(), "vantel_test via SSH");
  // All four sessions stay open together, so the pool has to hold four database connections at
  // once. They must share one SSH chain for the login counts below to come out as 1.
  std::vector<std::shared_ptr<Session>> sessions;
  for (int i = 0; i < 4; ++i) {
    auto session = (*c)->openSession(Context::Background(), false);
    ASSERT_TRUE(session.has_value()) << Chain(session.error());
    sessions.push_back(*session);
  }
  // The queries go round the sessions, with number 5 on session 1 and number 6 on session 2. Each
  // asks for a different value, so an answer delivered over the wrong forwarded channel would not
  // match.
  for (int q = 0; q < 20; ++q) {
    EXPECT_EQ(Scalar(*sessions[q % 4], "SELECT " + std::to_string(q)), std::to_string(q));
  }
  for (int i = 0; i < 3; ++i) EXPECT_EQ(s.Accepted(i) - before[i], 1) << SSHServers::Name(i);
  // The sessions are given up before the connection that handed them out is closed.
  sessions.clear();
  (void)(*c)->Close();

  // "NONE" ignores the alias's ProxyJump: jump1 sees no new connection.
  const int jump1Connections = s.Count(0, "Connection from");
  tunnel->Jump = "NONE";
  auto direct = OpenURL(url, 0, tunnel);
  ASSERT_TRUE(direct.has_value()) << ErrorOf(direct);
  auto one = (*direct)->openSession(Context::Background(), false);
  ASSERT_TRUE(one.has_value());
  EXPECT_EQ(Scalar(**one, "SELECT 7"), "7");
  EXPECT_EQ(s.Count(0, "Connection from"), jump1Connections);
}

// The SSH host reaches no database at the port: the user reads the route's reason, not the
// client library's closed connection.
TEST(SSHRoute, ADatabasePortTheSSHHostCannotReachIsNamed) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
  REQUIRE_SSH(s);
  Home home;
  home.Write("known_hosts", KnownAll(s));
  const size_t colon = url.find(':', url.find('@'));
  const std::string closed =
      url.substr(0, colon + 1) + std::to_string(ClosedPort()) + url.substr(url.find('/', colon));
  auto c = OpenURL(closed, 0, Direct(s));
  ASSERT_FALSE(c.has_value());
  EXPECT_EQ(c.error().message(),
            "Database connection: the SSH host could not connect to the database; check the "
            "database host and port as seen from the SSH host");
}

TEST(SSHRoute, MariaDBThroughTwoHops) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_MARIADB_URL");
  REQUIRE_SSH(s);
  Home home;
  home.Write("known_hosts", KnownAll(s));
  home.Write("config", s.Config());
  auto tunnel = Direct(s);
  // The alias brings jump2's port, user and key from the configuration, while the host takes its
  // settings from the tunnel object.
  tunnel->Jump = "jump2";
  tunnel->KeyFile = s.keyRSA;  // the host alone takes another key
  Workspace w;
  Request connect;
  connect.Action = "connect";
  connect.Path = url;
  connect.Tunnel = tunnel;
  Response r = w.Execute(Context::Background(), nullptr, connect);
  ASSERT_EQ(r.Error, "");
  EXPECT_EQ(r.Database, "vantel_test via SSH");
  // This request names neither path nor tunnel: the workspace keeps the connection of the previous
  // request and the query runs over it.
  Request q;
  q.Action = "query";
  q.Query = "SELECT 40 + 2";
  Response a = w.Execute(Context::Background(), nullptr, q);
  ASSERT_EQ(a.Error, "");
  ASSERT_EQ(a.Rows.size(), 1u);
}

TEST(SSHRoute, TrustFlowFromAnEmptyHome) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
  REQUIRE_SSH(s);
  Home home;
  auto tunnel = Direct(s);
  const std::string hostPub = (s.dir / "host" / "ssh_host_ed25519_key.pub").string();
  const std::string fingerprint = Shell("ssh-keygen -lf '" + hostPub + "'").first;
  // ssh-keygen -l prints "bits SHA256:... comment (type)". The text between the first and second
  // space is the fingerprint, so the expected value comes from OpenSSH and not from the code under
  // test.
  const std::string fp = fingerprint.substr(
      fingerprint.find(' ') + 1,
      fingerprint.find(' ', fingerprint.find(' ') + 1) - fingerprint.find(' ') - 1);
  ASSERT_TRUE(fp.starts_with("SHA256:")) << fingerprint;

  Workspace w;
  Request connect;
  connect.Action = "connect";
  connect.Path = url;
  connect.Tunnel = tunnel;
  Response r = w.Execute(Context::Background(), nullptr, connect);
  const std::string hostPort = std::to_string(s.port[2]);
  EXPECT_EQ(r.Error, "Starting SSH tunnel: 127.0.0.1:" + hostPort +
                         " is not in known_hosts yet; compare its key fingerprint " + fp +
                         " with the server's, then choose Trust host key (or run ssh -p " +
                         hostPort + " 127.0.0.1 once in a terminal)");
  ASSERT_TRUE(r.SSHTrust.has_value());
  EXPECT_TRUE(r.SSHTrust->Is(errHostKeyNotTrusted));
  // A connection test meets the same question.
  Config test;
  test.Path = url;
  test.Tunnel = tunnel;
  Status tested = TestConnection(Context::Background(), test);
  ASSERT_FALSE(tested);
  EXPECT_EQ(tested.error().message(), r.Error);
  EXPECT_TRUE(tested.error().Is(errHostKeyNotTrusted));
  // Neither the refused connect nor the connection test may write to the home folder; not even
  // .ssh exists until the user trusts the key.
  EXPECT_FALSE(fs::exists(home.Ssh("")));

  // The error from the response carries what is needed to store the key, so trusting takes no
  // second connection.
  ASSERT_TRUE(TrustSSHHostKey(*r.SSHTrust));
  struct stat st {};
  ASSERT_EQ(::stat(home.Ssh("").c_str(), &st), 0);
  // The mask drops the file-type bits that st_mode also holds and leaves the permissions. The
  // folder and the file must be closed to group and others.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(home.Ssh("known_hosts").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(ReadFile(home.Ssh("known_hosts")), s.KnownLine(2) + "\n");
  const std::string file = home.Ssh("known_hosts").string();
  // The single quotes are for the shell, to which the square brackets would otherwise be a file
  // name pattern.
  const std::string name = "'[127.0.0.1]:" + std::to_string(s.port[2]) + "'";
  // ssh-keygen -F exits with 0 when it finds the host, so this shows that OpenSSH can read the
  // entry as well.
  EXPECT_EQ(Shell("ssh-keygen -F " + name + " -f '" + file + "'").second, 0);

  Response again = w.Execute(Context::Background(), nullptr, connect);
  EXPECT_EQ(again.Error, "");
  EXPECT_FALSE(again.SSHTrust.has_value());

  // Hashed names are found too.
  ASSERT_EQ(Shell("ssh-keygen -q -H -f '" + file + "' 2>/dev/null").second, 0);
  // Makes sure the names really were hashed. If the address were still readable, the next connect
  // would prove nothing about hashed entries.
  EXPECT_EQ(ReadFile(home.Ssh("known_hosts")).find("127.0.0.1"), std::string::npos);
  // A new workspace has no open connection to reuse, so the host key is looked up again.
  Workspace fresh;
  EXPECT_EQ(fresh.Execute(Context::Background(), nullptr, connect).Error, "");

  // An unknown jump host asks for its own key, under its own name.
  auto jumped = Direct(s);
  // The SSH host's key is on file by now, so the jump host is the one hop left that can raise the
  // question.
  jumped->Jump = s.user + "@127.0.0.1:" + std::to_string(s.port[0]);
  auto [ctx, cancel] = WithTimeout(Context::Background(), std::chrono::seconds(5));
  auto h = jumped->start(ctx, "127.0.0.1", std::to_string(PortOf(url)));
  cancel();
  ASSERT_FALSE(h.has_value());
  EXPECT_TRUE(h.error().Is(errHostKeyNotTrusted));
  EXPECT_TRUE(h.error().message().starts_with(
      "Starting SSH tunnel: 127.0.0.1:" + std::to_string(s.port[0]) +
      " (jump host 1 of 1) is not in known_hosts yet; compare its key fingerprint " +
      sshFingerprint(*parsePublicKey(s.HostKey(0)))))
      << h.error().message();
}

// Two jump hosts and the SSH host all on 127.0.0.1: each trust prompt and each refusal names
// the hop's address, its place in the chain and the ssh command that reaches it the same way.
TEST(SSHRoute, EveryMessageOfAChainNamesItsHop) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
  REQUIRE_SSH(s);
  Home home;
  const std::string p[3] = {std::to_string(s.port[0]), std::to_string(s.port[1]),
                            std::to_string(s.port[2])};
  auto tunnel = Direct(s);
  // The space after the comma is deliberate input: the list must be read with it. Each jump host
  // names its own user, so changing tunnel->User later affects the last hop alone.
  tunnel->Jump = s.user + "@127.0.0.1:" + p[0] + ", " + s.user + "@127.0.0.1:" + p[1];
  const std::string hops[3] = {"127.0.0.1:" + p[0] + " (jump host 1 of 2)",
                               "127.0.0.1:" + p[1] + " (jump host 2 of 2)",
                               "127.0.0.1:" + p[2] + " (SSH host, after 2 jump hosts)"};
  // The command for a hop lists the hops before it after -J: none for the first, one for the
  // second, two for the SSH host.
  const std::string commands[3] = {
      "ssh -p " + p[0] + " 127.0.0.1", "ssh -J 127.0.0.1:" + p[0] + " -p " + p[1] + " 127.0.0.1",
      "ssh -J 127.0.0.1:" + p[0] + ",127.0.0.1:" + p[1] + " -p " + p[2] + " 127.0.0.1"};

  // Jump hosts take no profile key file: with none in the home folder the first one refuses.
  home.Write("known_hosts", KnownAll(s));
  // All three host keys are on file, so no trust question comes first and the refusal of the
  // sign-in is what gets reported.
  EXPECT_EQ(StartError(*tunnel, PortOf(url)),
            "Starting SSH tunnel: " + hops[0] +
                ": SSH server rejected the user and key; a jump host signs in with ssh-agent or "
                "the IdentityFile of its ~/.ssh/config entry, not the profile's key file");

  // With the key in the jump hosts' configuration and nothing on file, each hop asks in turn.
  home.Write("known_hosts", "");
  // The hops are given by address, so the block is matched by address too and hands the key to
  // both jump hosts.
  home.Write("config", "Host 127.0.0.1\n  IdentityFile " + s.key + "\n");
  // Each round gets one hop further. In round 0 jump1 asks and is trusted; in round 1 jump1 passes
  // and jump2 asks; in round 2 the SSH host asks. The asserts end the test at the first surprise,
  // because later rounds build on the keys stored by earlier ones.
  for (int i = 0; i < 3; ++i) {
    auto [ctx, cancel] = WithTimeout(Context::Background(), std::chrono::seconds(5));
    auto h = tunnel->start(ctx, "127.0.0.1", std::to_string(PortOf(url)));
    cancel();
    ASSERT_FALSE(h.has_value()) << i;
    ASSERT_TRUE(h.error().Is(errHostKeyNotTrusted)) << h.error().message();
    EXPECT_EQ(h.error().message(), "Starting SSH tunnel: " + hops[i] +
                                       " is not in known_hosts yet; compare its key fingerprint " +
                                       sshFingerprint(*parsePublicKey(s.HostKey(i))) +
                                       " with the server's, then choose Trust host key (or run " +
                                       commands[i] + " once in a terminal)");
    ASSERT_TRUE(TrustSSHHostKey(h.error()));
  }
  // Keys are appended in the order of the chain, and the untrusted attempts in between added
  // nothing.
  EXPECT_EQ(ReadFile(home.Ssh("known_hosts")), KnownAll(s));
  EXPECT_EQ(StartError(*tunnel, PortOf(url)), "");

  // The SSH host refusing its user is named as the last hop.
  tunnel->User = "vantel-refused";
  EXPECT_EQ(StartError(*tunnel, PortOf(url)),
            "Starting SSH tunnel: " + hops[2] +
                ": SSH server rejected the user and key; check the SSH user, key file or "
                "ssh-agent identities");
}

TEST(SSHRoute, KnownHostsRefusalsAndKeyTypes) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
  REQUIRE_SSH(s);
  const std::string mismatch =
      "Starting SSH tunnel: SSH host key does not match known_hosts (the host was reinstalled, "
      "or someone is intercepting); check with the host's administrator";
  const std::string hostPort = "[127.0.0.1]:" + std::to_string(s.port[2]);
  struct row {
    std::string name, file, want;
  };
  // The wrong keys are the real keys of the other two servers. The @cert-authority line holds the
  // host's own key: read as a plain entry it would match, so the refusal shows it was passed over.
  // The @revoked line must win over a valid line for the same key. In the last row an RSA entry
  // must be enough, although the server also has an ed25519 key.
  const row rows[] = {
      // A line that cannot be read is skipped alone: the wrong key after it still refuses.
      {"garbage then a wrong key",
       "this is no known-hosts line\n" + hostPort + " " + s.HostKey(0) + "\n", mismatch},
      {"cert-authority line ignored",
       "@cert-authority " + hostPort + " " + s.HostKey(2) + "\n" + hostPort + " " + s.HostKey(1) +
           "\n",
       mismatch},
      {"revoked", "@revoked " + hostPort + " " + s.HostKey(2) + "\n" + s.KnownLine(2) + "\n",
       "Starting SSH tunnel: SSH host key is revoked in known_hosts; check with the host's "
       "administrator"},
      {"on file by its RSA key only", s.KnownLine(2, "rsa") + "\n", ""},
  };
  for (const row& r : rows) {
    // A new home for each row keeps one row's known_hosts out of the next.
    Home home;
    home.Write("known_hosts", r.file);
    auto tunnel = Direct(s);
    auto [ctx, cancel] = WithTimeout(Context::Background(), std::chrono::seconds(5));
    auto h = tunnel->start(ctx, "127.0.0.1", std::to_string(PortOf(url)));
    cancel();
    EXPECT_EQ(h ? "" : h.error().message(), r.want) << r.name;
    if (!h) {
      // A mismatch or a revoked key must not be offered for trust. Handing the error to
      // TrustSSHHostKey anyway has to fail, and the comparison after this block checks that the
      // file is unchanged.
      EXPECT_FALSE(h.error().Is(errHostKeyNotTrusted)) << r.name;
      Status trust = TrustSSHHostKey(h.error());
      ASSERT_FALSE(trust) << r.name;
      EXPECT_EQ(trust.error().message(), "no SSH host key is waiting for trust");
    } else {
      (*h)->close();
    }
    EXPECT_EQ(ReadFile(home.Ssh("known_hosts")), r.file) << r.name;
  }

  // The mismatch leaves the response's trust slot empty.
  Home home;
  home.Write("known_hosts", hostPort + " " + s.HostKey(0) + "\n");
  Workspace w;
  Request connect;
  connect.Action = "connect";
  connect.Path = url;
  connect.Tunnel = Direct(s);
  Response r = w.Execute(Context::Background(), nullptr, connect);
  EXPECT_EQ(r.Error, mismatch);
  EXPECT_FALSE(r.SSHTrust.has_value());
}

TEST(SSHRoute, TrustAfterALastLineWithoutLineFeed) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
  REQUIRE_SSH(s);
  Home home;
  // An appended entry would run on from the end of this key, and the file would no longer hold two
  // readable lines, unless the writer puts in a line feed first.
  home.Write("known_hosts", s.KnownLine(0));  // no line feed
  auto tunnel = Direct(s);
  auto [ctx, cancel] = WithTimeout(Context::Background(), std::chrono::seconds(5));
  auto h = tunnel->start(ctx, "127.0.0.1", std::to_string(PortOf(url)));
  cancel();
  ASSERT_FALSE(h.has_value());
  ASSERT_TRUE(TrustSSHHostKey(h.error()));
  const std::string file = home.Ssh("known_hosts").string();
  // Server 0 is the entry that was there and server 2 the one just trusted; both must be found.
  for (int i : {0, 2}) {
    EXPECT_EQ(Shell("ssh-keygen -F '[127.0.0.1]:" + std::to_string(s.port[i]) + "' -f '" + file +
                    "' >/dev/null")
                  .second,
              0)
        << SSHServers::Name(i);
  }
  EXPECT_EQ(StartError(*tunnel, PortOf(url)), "");
}

TEST(SSHRoute, EveryConfiguredKnownHostsFileIsReadAndTrustGoesToTheFirst) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
  REQUIRE_SSH(s);
  Home home;
  // The file "first" is not created here, so the start below also shows that a missing file does
  // not stop the next one from being read. The IdentityFile is there for the jump host added
  // later.
  home.Write("config", "Host *\n  UserKnownHostsFile ~/.ssh/first ~/.ssh/second\n  IdentityFile " +
                           s.key + "\n");
  home.Write("second", s.KnownLine(2) + "\n");
  auto tunnel = Direct(s);
  EXPECT_EQ(StartError(*tunnel, PortOf(url)), "");
  tunnel->Jump = s.user + "@127.0.0.1:" + std::to_string(s.port[0]);
  auto [ctx, cancel] = WithTimeout(Context::Background(), std::chrono::seconds(5));
  auto h = tunnel->start(ctx, "127.0.0.1", std::to_string(PortOf(url)));
  cancel();
  ASSERT_FALSE(h.has_value());
  ASSERT_TRUE(TrustSSHHostKey(h.error()));
  // The file holds just the newly trusted key: the entry from "second" is not copied over.
  EXPECT_EQ(ReadFile(home.Ssh("first")), s.KnownLine(0) + "\n");
  EXPECT_FALSE(fs::exists(home.Ssh("known_hosts")));
  // This chain needs both files, jump1's key from "first" and the host's from "second".
  EXPECT_EQ(StartError(*tunnel, PortOf(url)), "");
}

TEST(SSHRoute, StartFailures) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
  REQUIRE_SSH(s);
  Home home;
  home.Write("known_hosts", KnownAll(s));
  // jump2 at a port where nothing listens.
  UniqueFd closed(::socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is left at 0, so the kernel picks a free one. The socket is bound but never listens:
  // connections are refused, and while it stays open the number is not handed to another program.
  ASSERT_EQ(::bind(closed.get(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  ::getsockname(closed.get(), reinterpret_cast<sockaddr*>(&a), &len);
  const int closedPort = ntohs(a.sin_port);
  // The first value read wins: jump2's port is the closed one.
  home.Write("config", "Host jump2\n  Port " + std::to_string(closedPort) + "\n" + s.Config());
  const int db = PortOf(url);
  const std::string phase = "Starting SSH tunnel: ";
  struct row {
    std::string name;
    std::function<void(SSHTunnel&)> set;
    std::string want;
  };
  // Each row changes one thing in a tunnel that would otherwise work. An empty want means the
  // route must come up; any other is the message without its common opening. The row with the
  // database port reaches a server that accepts the connection but does not speak SSH.
  const row rows[] = {
      {"missing key file", [](SSHTunnel& t) { t.KeyFile = "/nonexistent/id_ed25519"; },
       "SSH private-key file not found or unreadable; check its filename and permissions"},
      {"encrypted key without passphrase", [&](SSHTunnel& t) { t.KeyFile = s.keyEnc; },
       "SSH private key is encrypted; enter its passphrase, or add the key to ssh-agent"},
      {"encrypted key, wrong passphrase",
       [&](SSHTunnel& t) {
         t.KeyFile = s.keyEnc;
         t.Passphrase = "not the passphrase";
       },
       "SSH key passphrase is wrong; enter it again"},
      {"encrypted key, its passphrase",
       [&](SSHTunnel& t) {
         t.KeyFile = s.keyEnc;
         t.Passphrase = s.passphrase;
       },
       ""},
      {"refused user", [](SSHTunnel& t) { t.User = "vantel-refused"; },
       "SSH server rejected the user and key; check the SSH user, key file or ssh-agent "
       "identities"},
      {"database port as SSH host", [&](SSHTunnel& t) { t.Port = std::to_string(db); },
       "SSH handshake failed; check that the host and port are an SSH server"},
      {"second jump host unreachable from the first", [](SSHTunnel& t) { t.Jump = "jump1,jump2"; },
       "jump2 at 127.0.0.1:" + std::to_string(closedPort) +
           " (jump host 2 of 2): the previous jump host could not connect to this one; check its "
           "host name and port"},
  };
  for (const row& r : rows) {
    auto t = Direct(s);
    r.set(*t);
    // Read before the start, so that the wait below can recognise a disconnect caused by this row.
    const int jump1Closed = s.Count(0, "Disconnected from");
    const std::string got = StartError(*t, db);
    EXPECT_EQ(got, r.want.empty() ? "" : phase + r.want) << r.name;
    if (r.name.starts_with("second")) {
      // The first jump host's session was closed again.
      for (int i = 0; i < 50 && s.Count(0, "Disconnected from") == jump1Closed; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      EXPECT_GT(s.Count(0, "Disconnected from"), jump1Closed);
    }
  }

  // The agent is checked before any connection is made.
  EnvGuard noAgent("SSH_AUTH_SOCK", nullptr);
  // Direct() sets a key file that works, yet with Agent on the start must fail. The unchanged log
  // shows that the SSH host was not contacted.
  const std::string hostLog = s.Log(2);
  auto t = Direct(s);
  t->Agent = true;
  EXPECT_EQ(StartError(*t, db),
            phase +
                "ssh-agent is not running for this app (SSH_AUTH_SOCK is not set); start it or "
                "choose a key file");
  EXPECT_EQ(s.Log(2), hostLog);
}

TEST(SSHRoute, AgentIdentities) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
  REQUIRE_SSH(s);
  Home home;
  home.Write("known_hosts", KnownAll(s));
  TempDir agentDir;
  const std::string sock = (agentDir / "agent.sock").string();
  // With -s the agent prints shell assignments, its pid among them, and goes on running in the
  // background after the command returns.
  auto [out, rc] = Shell("ssh-agent -a '" + sock + "' -s");
  ASSERT_EQ(rc, 0) << out;
  const size_t pidAt = out.find("SSH_AGENT_PID=");
  ASSERT_NE(pidAt, std::string::npos);
  // Ends the agent on every way out of the test, a failed assert included. It is declared after
  // agentDir and so runs before that folder's own destructor.
  struct stopAgent {
    pid_t pid;
    ~stopAgent() { ::kill(pid, SIGTERM); }
  } agent{std::stoi(out.substr(pidAt + 14))};
  // Set before ssh-add runs, because the child process inherits it and finds the agent this way.
  // "SSH_AGENT_PID=" above is 14 characters long, and std::stoi stops at the semicolon after the
  // number.
  EnvGuard env("SSH_AUTH_SOCK", sock);
  EXPECT_EQ(Shell("ssh-add -q '" + s.keyRSA + "' 2>&1").second, 0);
  auto t = Direct(s);
  t->KeyFile = "/nonexistent/key";  // only the agent's identity can log in
  t->Agent = true;
  EXPECT_EQ(StartError(*t, PortOf(url)), "");
}

TEST(SSHRoute, AHostThatNeverAnswersEndsAtTheTimeout) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
  REQUIRE_SSH(s);
  Home home;
  // Accepts connections (the kernel does) and never says a word.
  UniqueFd silent(::socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(silent.get(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // The kernel completes connections for a listening socket without any accept call, so the client
  // connects and then waits for an SSH greeting that does not come.
  ASSERT_EQ(::listen(silent.get(), 4), 0);
  socklen_t len = sizeof a;
  ::getsockname(silent.get(), reinterpret_cast<sockaddr*>(&a), &len);
  auto t = Direct(s);
  t->Port = std::to_string(ntohs(a.sin_port));
  EXPECT_EQ(StartError(*t, PortOf(url), std::chrono::seconds(1)),
            "Starting SSH tunnel: SSH host did not answer in time; check the host, port and "
            "network, then retry");
}

TEST(SSHRoute, ADroppedSessionEndsTheChainAndTheNextRequestBuildsANewOne) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
  REQUIRE_SSH(s);
  Home home;
  home.Write("known_hosts", KnownAll(s));
  // Sessions that were there before this test are remembered, so that only its own are killed
  // below.
  const std::vector<pid_t> already = s.Sessions(2);
  const int accepted = s.Accepted(2);
  Workspace w;
  Request connect;
  connect.Action = "connect";
  connect.Path = url;
  connect.Tunnel = Direct(s);
  ASSERT_EQ(w.Execute(Context::Background(), nullptr, connect).Error, "");
  Request q;
  q.Action = "query";
  q.Query = "SELECT 1";
  ASSERT_EQ(w.Execute(Context::Background(), nullptr, q).Error, "");
  // SIGKILL gives sshd no chance to say goodbye, so the client sees a connection that simply
  // drops.
  for (pid_t p : s.Sessions(2)) {
    if (std::find(already.begin(), already.end(), p) == already.end()) ::kill(p, SIGKILL);
  }
  // The request that meets the dead route reports it and does not retry by itself; the one after
  // it succeeds on a new chain.
  EXPECT_EQ(w.Execute(Context::Background(), nullptr, q).Error,
            "Database connection: SSH tunnel ended (the connection dropped or keep-alives went "
            "unanswered); it reconnects on the next request");
  EXPECT_EQ(w.Execute(Context::Background(), nullptr, q).Error, "");
  // One login for the connect and one for the rebuilt chain. More would mean that the failed
  // request had also logged in.
  EXPECT_EQ(s.Accepted(2) - accepted, 2);
}

TEST(SSHRoute, UnansweredKeepAlivesEndTheRoute) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
  REQUIRE_SSH(s);
  Home home;
  home.Write("known_hosts", KnownAll(s));
  // The limit of unanswered probes comes from the configuration, the interval of one second from
  // the tunnel's own setting.
  home.Write("config", "Host *\n  ServerAliveCountMax 2\n");
  const std::vector<pid_t> already = s.Sessions(2);
  auto t = Direct(s);
  t->KeepAlive = 1;
  auto [ctx, cancel] = WithTimeout(Context::Background(), std::chrono::seconds(5));
  auto h = t->start(ctx, "127.0.0.1", std::to_string(PortOf(url)));
  cancel();
  ASSERT_TRUE(h.has_value()) << h.error().message();
  // Answered probes keep it up.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  // After 2.5 seconds at least two probes have fallen due. If their answers were not taken into
  // account, the limit of 2 would already have ended the route. It also outlives the context it
  // was started with, which was cancelled above.
  EXPECT_FALSE((*h)->ended());
  std::vector<pid_t> mine;
  for (pid_t p : s.Sessions(2)) {
    if (std::find(already.begin(), already.end(), p) == already.end()) mine.push_back(p);
  }
  // With no process to stop, the wait below would fail for a reason unrelated to keep-alives.
  ASSERT_FALSE(mine.empty());
  // A stopped process keeps its socket open and the kernel still acknowledges data, so the client
  // sees no close or reset. Missing probe replies are the one sign left.
  for (pid_t p : mine) ::kill(p, SIGSTOP);
  // A guard against a hang, not a speed figure: two missed one-second probes end it.
  bool ended = false;
  // Waits at most 5 seconds, 100 times 50 ms, where about two should do.
  for (int i = 0; i < 100 && !ended; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ended = (*h)->ended();
  }
  // Done before the result is checked, so that a failure leaves no stopped processes behind on the
  // server.
  for (pid_t p : mine) {
    ::kill(p, SIGKILL);
    ::kill(p, SIGCONT);
  }
  EXPECT_TRUE(ended);
  // An ended route must refuse a new connection at once, with the error that lets callers tell a
  // dropped tunnel from other failures.
  auto dial = (*h)->dial(Context::Background(), "tcp", "");
  ASSERT_FALSE(dial.has_value());
  EXPECT_TRUE(dial.error().Is(errSSHTunnelEnded));
}

}  // namespace
}  // namespace vantel::db
