// The SSH client configuration under a temporary home folder: includes and byte limits, which
// lines apply to an alias, the listed aliases, path expansion, agreement with `ssh -G`, and a
// home folder that cannot be found.
#include "dbclient/net/ssh_config.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "base/home.h"
#include "base/process.h"
#include "support/test_env.h"

namespace vantel::db {
namespace {

using vantel::testing::EnvGuard;
using vantel::testing::TempDir;
namespace fs = std::filesystem;

// A home folder with the given files under .ssh, set as HOME for the object's life.
class Home {
 public:
  explicit Home(const std::map<std::string, std::string>& files)
      : env_("HOME", dir_.path().string()) {
    fs::create_directories(dir_ / ".ssh");
    for (const auto& [name, text] : files) write(name, text);
  }
  // Creates parent folders, so a name such as conf.d/b.conf works, and writes in binary so that
  // \r\n reaches the reader unchanged. The stream is a temporary that closes at the end of the
  // statement, so the text is written out before anything reads it.
  void write(const std::string& name, const std::string& text) const {
    const fs::path file = dir_ / ".ssh" / name;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }
  std::string path() const { return dir_.path().string(); }

 private:
  // dir_ must stay ahead of env_, which is initialised from its path; members are initialised in
  // the order they are declared.
  TempDir dir_;
  EnvGuard env_;
};

// All values of one keyword in reading order, across included files and without regard to Host
// blocks. Keys arrive in lower case, so Level in a file is asked for as level.
std::vector<std::string> Values(const std::string& key) {
  std::vector<std::string> out;
  for (const auto& l : readSSHConfig()) {
    if (l.key == key) out.push_back(l.value);
  }
  return out;
}

using Strings = std::vector<std::string>;

TEST(SSHConfig, FixturesUnderATemporaryHome) {
  std::map<std::string, std::string> chain{{"config", "Level 0\nInclude l1\n"}};
  // l9 exists, so the missing 9 in the expected list comes from the depth limit and not from a
  // missing file: config gives 0 and eight includes give 1 to 8.
  for (int i = 1; i <= 9; ++i) {
    chain["l" + std::to_string(i)] =
        "Level " + std::to_string(i) + "\nInclude l" + std::to_string(i + 1) + "\n";
  }
  // These 22 bytes plus 2,091 comment lines of 1,003 bytes make 2,097,295, which is 143 past 2
  // MiB, so User late lies wholly beyond the cut. The Include comes first in the file and is still
  // expected to be skipped.
  std::string huge = "Include inc\nUser main\n";
  while (huge.size() < (std::size_t{2} << 20) - 64) huge += "# " + std::string(1000, 'x') + "\n";
  huge += "User late\n";
  // A comment line of exactly the allowed length. Its case ends it with \r\n and expects Port 1
  // after it to be read, so the carriage return does not count towards the limit. The later line
  // of 65,537 bytes is one over and stops the file.
  const std::string longest(kSSHConfigLineBytes, '#');

  struct Case {
    const char* name;
    std::map<std::string, std::string> files;
    std::function<void()> check;
  } cases[] = {
      {"an include chain nine deep reads eight levels", chain,
       [] {
         EXPECT_EQ(Values("level"), (Strings{"0", "1", "2", "3", "4", "5", "6", "7", "8"}));
       }},
      {"a 2 MiB main file is cut and its includes skipped",
       {{"config", huge}, {"inc", "Level inc\n"}},
       [] {
         EXPECT_EQ(Values("user"), Strings{"main"});
         EXPECT_EQ(Values("level"), Strings{});
       }},
      {"an include pattern reads its matches in byte order",
       {{"config", "Include conf.d/*.conf ~/.ssh/none*\n"},
        {"conf.d/b.conf", "Level b\n"},
        {"conf.d/B.conf", "Level B\n"},
        {"conf.d/a.conf", "Level a\n"},
        {"conf.d/c.txt", "Level c\n"}},
       [] {
         // Upper-case B sorts before a in byte order, c.txt does not match, and the none* pattern
         // matches nothing and adds nothing. The relative pattern is taken from ~/.ssh.
         EXPECT_EQ(Values("level"), (Strings{"B", "a", "b"}));
       }},
      {"a line over 64 KiB ends its file",
       {{"config",
         "User a\n" + longest + "\r\nPort 1\n" + std::string(65'537, 'x') + "\nHostName late\n"}},
       [] {
         EXPECT_EQ(Values("user"), Strings{"a"});
         EXPECT_EQ(Values("port"), Strings{"1"});
         EXPECT_EQ(Values("hostname"), Strings{});
       }},
      {"the first User wins, every IdentityFile stays",
       {{"config", "Host db\nUser one\nIdentityFile ~/.ssh/a\nUser two\nIdentityFile ~/.ssh/b\n"}},
       [] {
         const auto s = resolveSSHHost("db");
         EXPECT_EQ(s.user, "one");
         EXPECT_EQ(s.identityFiles, (Strings{"~/.ssh/a", "~/.ssh/b"}));
       }},
      {"a negated pattern beside a star",
       {{"config", "Host * !bastion\nUser everyone\n"}},
       [] {
         // db matches the star and is not excluded; BASTION is, although its case differs from
         // !bastion. Neither pattern is a concrete alias, so the list is empty.
         EXPECT_EQ(resolveSSHHost("db").user, "everyone");
         EXPECT_EQ(resolveSSHHost("BASTION").user, "");
         EXPECT_TRUE(SSHHosts().empty());
       }},
      {"lines under Match apply to nothing until the next Host",
       {{"config",
         "User all\nMatch host db\nUser matched\nPort 1\nInclude m\nHost db\nPort 2200\n"},
        {"m", "HostName from-match\n"}},
       [] {
         // User all stands before any block and applies to db too. What follows Match, the
         // included HostName among it, is ignored, so the port is 2200 and the host name falls
         // back to the alias.
         const auto s = resolveSSHHost("db");
         EXPECT_EQ(s.user, "all");
         EXPECT_EQ(s.port, "2200");
         EXPECT_EQ(s.hostName, "db");
       }},
      {"an included Host block leaves the includer's block alone",
       {{"config", "Host db\nInclude inner\nUser db-user\n"}, {"inner", "Host other\nPort 9\n"}},
       [] {
         // After the include, User db-user still belongs to Host db, and Port 9 stays with other.
         EXPECT_EQ(resolveSSHHost("db").user, "db-user");
         EXPECT_EQ(resolveSSHHost("db").port, "");
         EXPECT_EQ(resolveSSHHost("other").port, "9");
       }},
      {"equals, blanks around it and a tab agree",
       {{"config", "Host a\nPort=2222\nHost b\n  Port = 2222\nHost c\n\tPORT\t2222  # note\n"}},
       [] {
         for (const char* h : {"a", "b", "c"}) EXPECT_EQ(resolveSSHHost(h).port, "2222") << h;
       }},
      {"quotes are dropped, a # inside them stays",
       {{"config", "Host q\nUser \"a#b c\" # who\nProxyJump \"j#1\"#not-a-comment\n"}},
       [] {
         const auto s = resolveSSHHost("q");
         EXPECT_EQ(s.user, "a#b c");
         // With no blank before it, this # starts no comment, and since the quotes do not enclose
         // the whole value they are kept.
         EXPECT_EQ(s.proxyJump, "\"j#1\"#not-a-comment");
       }},
      {"%h in HostName, the alias without one",
       {{"config",
         "Host db\nHostName %h.internal\nServerAliveInterval 15\nServerAliveCountMax x\n"
         "UserKnownHostsFile ~/.ssh/k1  /etc/k2\n"}},
       [] {
         const auto s = resolveSSHHost("db");
         EXPECT_EQ(s.hostName, "db.internal");
         EXPECT_EQ(s.aliveInterval, 15);
         // A value that is not a number reads as 0.
         EXPECT_EQ(s.aliveCountMax, 0);
         EXPECT_EQ(s.knownHostsFiles, (Strings{"~/.ssh/k1", "/etc/k2"}));
         EXPECT_EQ(resolveSSHHost("web").hostName, "web");
       }},
      {"a Host line with no pattern matches nothing",
       {{"config", "Host\nUser nobody\n"}},
       [] { EXPECT_EQ(resolveSSHHost("db").user, ""); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Home home(c.files);
    c.check();
  }
}

TEST(SSHConfig, ListsConcreteAliasesOnly) {
  std::string text = "Host empty\nHost B a\nUser u\n";
  // Four-digit numbers make byte order and numeric order agree. Of the 256 places, B and a take
  // two and h1000 to h1253 the other 254, so ok, which sorts after them, is absent.
  for (int i = 0; i < 300; ++i) text += "Host h" + std::to_string(1000 + i) + "\nPort 1\n";
  text += "Host *.x web? !no [ab]c ok\nUser v\n";
  Home home(std::map<std::string, std::string>{{"config", text}});
  const auto hosts = SSHHosts();
  ASSERT_EQ(hosts.size(), 256u);
  EXPECT_EQ(hosts[0], (SSHHost{"B", "B", "u", "", "", ""}));
  EXPECT_EQ(hosts[1].Alias, "a");
  for (const auto& h : hosts) {
    EXPECT_EQ(h.Alias.find_first_of("*?![ "), std::string::npos) << h.Alias;
    EXPECT_NE(h.Alias, "empty");
  }
  EXPECT_TRUE(std::is_sorted(hosts.begin(), hosts.end(),
                             [](const SSHHost& a, const SSHHost& b) { return a.Alias < b.Alias; }));
  EXPECT_EQ(hosts.back().Alias, "h1253");

  Home small(std::map<std::string, std::string>{
      {"config",
       "Host db\nHostName %h.internal\nUser u\nPort 2\nProxyJump j\n"
       "IdentityFile ~/.ssh/k\nIdentityFile ~/.ssh/k2\nHost [ab]c ok\nUser v\n"}});
  // Only the first IdentityFile is listed, its ~ unexpanded, while %h is already replaced.
  EXPECT_EQ(SSHHosts(), (std::vector<SSHHost>{{"db", "db.internal", "u", "2", "j", "~/.ssh/k"},
                                              {"ok", "ok", "v", "", "", ""}}));
}

TEST(SSHConfig, ExpandHome) {
  Home home({});
  const std::string h = home.path();
  // Only a ~ that stands alone or before a slash is the home folder. The result of %% is not
  // scanned again, so %%d gives %d, and an unknown or trailing % stays as it is.
  struct Case {
    const char* in;
    std::string out;
  } cases[] = {
      {"~", h},
      {"~/.ssh/id", h + "/.ssh/id"},
      {"~\\x", "~\\x"},
      {"~other/x", "~other/x"},
      {"%d/%u/%%", h + "/" + localUser() + "/%"},
      {"%%d", "%d"},
      {"a%zb%", "a%zb%"},
  };
  for (const auto& c : cases) EXPECT_EQ(expandHome(c.in), c.out) << c.in;
  EXPECT_FALSE(localUser().empty());
}

// Without Match, Include or "~", ssh -G resolves the fixture's aliases as this reader does.
TEST(SSHConfig, AgreesWithSSHDashG) {
  auto ssh = LookPath("ssh", "/usr/bin:/bin");
  if (!ssh) {
    if (vantel::testing::UnderCI()) FAIL() << "ssh is not installed";
    GTEST_SKIP() << "ssh is not installed";
  }
  // The star block stands last because the first value wins: db keeps alice and 2222, while jump1
  // has no Port and takes 2200. bastion is shut out of it and is left with no user or port.
  const std::string text =
      "Host db\n  HostName %h.internal\n  User alice\n  Port 2222\n  ProxyJump jump1\n"
      "  IdentityFile /keys/a\n  IdentityFile /keys/b\n"
      "Host jump1\n  HostName=10.0.0.5\n  User = bob\n"
      "Host q\n  HostName \"quoted.example\"\n  Port\t2201 # the second\n"
      "Host * !bastion\n  User everyone\n  Port 2200\n";
  Home home(std::map<std::string, std::string>{{"config", text}});
  const std::string file = home.path() + "/.ssh/config";
  for (const char* alias : {"db", "jump1", "q", "bastion", "other"}) {
    SCOPED_TRACE(alias);
    ProcessSpec spec;
    // -G prints the resolved settings without connecting. -F is needed because ssh finds the
    // user's file through the passwd entry rather than HOME; it also leaves out the system-wide
    // file.
    spec.argv = {*ssh, "-G", "-F", file, alias};
    spec.env = {"PATH=/usr/bin:/bin", "HOME=" + home.path()};
    auto run = vantel::Run(Context::Background(), spec);
    ASSERT_TRUE(run.has_value()) << run.error().message();
    ASSERT_TRUE(run->exit.success()) << run->err;
    std::map<std::string, Strings> got;
    std::istringstream lines(run->out);
    for (std::string line; std::getline(lines, line);) {
      const size_t sp = line.find(' ');
      if (sp != std::string::npos) got[line.substr(0, sp)].push_back(line.substr(sp + 1));
    }
    const auto s = resolveSSHHost(alias);
    EXPECT_EQ(got["hostname"], Strings{s.hostName});
    // ssh -G prints defaults, such as port 22, where this reader leaves a field empty, so only
    // fields the reader filled are compared.
    if (!s.user.empty()) {
      EXPECT_EQ(got["user"], Strings{s.user});
    }
    if (!s.port.empty()) {
      EXPECT_EQ(got["port"], Strings{s.port});
    }
    if (!s.proxyJump.empty()) {
      EXPECT_EQ(got["proxyjump"], Strings{s.proxyJump});
    }
    if (!s.identityFiles.empty()) {
      EXPECT_EQ(got["identityfile"], s.identityFiles);
    }
  }
}

// No absolute HOME and no passwd entry: nothing is read, not even the working folder's
// .ssh/config; a relative HOME falls back to the passwd entry.
TEST(SSHConfig, AHomeThatCannotBeFoundReadsNothing) {
  TempDir work;
  fs::create_directories(work / ".ssh");
  std::ofstream(work / ".ssh" / "config") << "Host db\nUser intruder\nHost list-me\nPort 1\n";
  const fs::path before = fs::current_path();
  // A path built relative to the working folder would now find the planted file, so an empty
  // result shows that none was used.
  fs::current_path(work.path());
  // Static so that the lambda can reach it without a capture; the loop sets it before each
  // look-up.
  static std::string passwdHome;
  setPasswdLookupForTest([](std::string* name) {
    if (name != nullptr) *name = "";
    return passwdHome;
  });
  struct Case {
    const char* name;
    const char* home;
    std::string passwd;
    std::string user;
  } cases[] = {
      {"unset HOME, no passwd entry", nullptr, "", ""},
      {"relative HOME, no passwd entry", ".", "", ""},
      {"relative HOME, a relative passwd folder", ".", ".", ""},
      {"relative HOME, the passwd folder", ".", work.path().string(), "intruder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EnvGuard env("HOME", c.home);
    passwdHome = c.passwd;
    // The last case does expect intruder, which shows that the planted file can be read and that
    // the other cases are empty for want of a home folder.
    EXPECT_EQ(resolveSSHHost("db").user, c.user);
    EXPECT_EQ(SSHHosts().empty(), c.user.empty());
    // Without a home, whatever needs one becomes empty rather than relative, while an absolute
    // path still has its %% replaced.
    if (c.user.empty()) {
      EXPECT_EQ(sshConfigPath(), "");
      EXPECT_EQ(expandHome("~/.ssh/id"), "");
      EXPECT_EQ(expandHome("%d/x"), "");
      EXPECT_EQ(expandHome("/abs/%%"), "/abs/%");
    }
  }
  // The look-up and the working folder belong to the whole process, so they are put back for later
  // tests.
  setPasswdLookupForTest(nullptr);
  fs::current_path(before);
}

}  // namespace
}  // namespace vantel::db
