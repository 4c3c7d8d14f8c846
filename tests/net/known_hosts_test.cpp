// Known-hosts files against keys and files made by ssh-keygen: plain, bracketed, wildcard and
// hashed names, a bad line beside good ones, markers, fingerprints, and appending entries.
#include "dbclient/net/known_hosts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <sstream>

#include "base/process.h"
#include "support/test_env.h"

namespace vantel::db {
namespace {

using vantel::testing::TempDir;
using verdict = hostKeyCheck::verdict;

class KnownHosts : public ::testing::Test {
 protected:
  void SetUp() override {
    auto keygen = LookPath("ssh-keygen", "/usr/bin:/bin");
    if (!keygen) {
      if (vantel::testing::UnderCI()) FAIL() << "ssh-keygen is not installed";
      GTEST_SKIP() << "ssh-keygen is not installed";
    }
    keygen_ = *keygen;
    for (const auto& [name, type] :
         std::map<std::string, std::string>{{"a", "ed25519"}, {"b", "ed25519"}, {"rsa", "rsa"}}) {
      ASSERT_TRUE(run({"-q", "-t", type, "-N", "", "-C", "", "-f", path(name)}).exit.success());
      std::ifstream in(path(name) + ".pub");
      std::stringstream text;
      text << in.rdbuf();
      pubText_[name] = text.str();
      auto key = parsePublicKey(text.str());
      ASSERT_TRUE(key.has_value()) << name;
      keys_[name] = *key;
    }
  }

  ProcessOutput run(std::vector<std::string> args) {
    ProcessSpec spec;
    spec.argv = {keygen_};
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    spec.env = {"PATH=/usr/bin:/bin", "HOME=" + dir_.path().string()};
    auto r = vantel::Run(Context::Background(), spec);
    return r ? *r : ProcessOutput{};
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  // The base64 field of a key as ssh-keygen wrote it.
  std::string b64(const std::string& name) {
    std::istringstream in(pubText_[name]);
    std::string type, data;
    in >> type >> data;
    return type + " " + data;
  }

  TempDir dir_;
  std::string keygen_;
  std::map<std::string, std::string> pubText_;
  std::map<std::string, sshPublicKey> keys_;
};

TEST_F(KnownHosts, ChecksEachLineOnItsOwn) {
  struct Case {
    const char* name;
    std::string text;
    std::string host;
    int port;
    const char* offered;
    verdict want;
    size_t onFile;
  } cases[] = {
      {"no file", "", "db", 22, "a", verdict::unknown, 0},
      {"plain name", "db " + b64("a") + " note\n", "DB", 22, "a", verdict::known, 1},
      {"port other than 22", "[127.0.0.1]:2222 " + b64("a"), "127.0.0.1", 2222, "a", verdict::known,
       1},
      {"same host, port 22", "[127.0.0.1]:2222 " + b64("a"), "127.0.0.1", 22, "a", verdict::unknown,
       0},
      {"another key on file", "db " + b64("a"), "db", 22, "b", verdict::mismatch, 1},
      {"a bad line before a wrong key",
       "db ssh-ed25519 not-base64!\ndb ssh-future AAAA\n@unknown db x y\ngarbage\ndb " + b64("a"),
       "db", 22, "b", verdict::mismatch, 1},
      {"certificate authorities vouch for nothing", "@cert-authority db " + b64("a"), "db", 22, "a",
       verdict::unknown, 0},
      {"a revoked key refuses", "db " + b64("b") + "\n@revoked * " + b64("b"), "db", 22, "b",
       verdict::revoked, 1},
      {"a revoked key of another host", "@revoked other " + b64("b") + "\ndb " + b64("b"), "db", 22,
       "b", verdict::known, 1},
      {"known by RSA only", "db " + b64("rsa"), "db", 22, "a", verdict::mismatch, 1},
      {"wildcards and negation", "*.internal,!bad.internal " + b64("a"), "db.internal", 22, "a",
       verdict::known, 1},
      {"a negated name", "*.internal,!bad.internal " + b64("a"), "bad.internal", 22, "a",
       verdict::unknown, 0},
      {"one of several names", "web,db,10.0.0.1 " + b64("a"), "10.0.0.1", 22, "a", verdict::known,
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = knownHosts::parse(c.text).check(c.host, c.port, keys_[c.offered]);
    EXPECT_EQ(got.result, c.want);
    EXPECT_EQ(got.onFile.size(), c.onFile);
  }
  EXPECT_EQ(hostKeyAlgorithms({keys_["rsa"], keys_["a"], keys_["rsa"]}),
            (std::vector<std::string>{"rsa-sha2-512", "rsa-sha2-256", "ssh-rsa", "ssh-ed25519"}));
}

TEST_F(KnownHosts, HashedNamesAndFingerprintsAgreeWithSSHKeygen) {
  const std::string file = path("known_hosts");
  std::ofstream(file) << knownHostsLine("127.0.0.1", 2222, keys_["a"]) << "\n"
                      << knownHostsLine("db", 22, keys_["rsa"]) << "\n";
  ASSERT_TRUE(run({"-H", "-f", file}).exit.success());
  const auto hashed = knownHosts::read({file, path("missing")});
  ASSERT_EQ(hashed.size(), 2u);
  EXPECT_EQ(hashed.check("127.0.0.1", 2222, keys_["a"]).result, verdict::known);
  EXPECT_EQ(hashed.check("127.0.0.1", 22, keys_["a"]).result, verdict::unknown);
  EXPECT_EQ(hashed.check("db", 22, keys_["b"]).result, verdict::mismatch);
  for (const char* name : {"a", "rsa"}) {
    const auto out = run({"-l", "-E", "sha256", "-f", path(name) + ".pub"});
    ASSERT_TRUE(out.exit.success());
    std::istringstream in(out.out);
    std::string bits, fingerprint;
    in >> bits >> fingerprint;
    EXPECT_EQ(sshFingerprint(keys_[name]), fingerprint) << name;
  }
}

TEST_F(KnownHosts, AppendingMakesTheFileAndNeverFusesEntries) {
  const std::string folder = path("home/.ssh");
  const std::string file = folder + "/known_hosts";
  ASSERT_TRUE(appendKnownHost(file, knownHostsLine("127.0.0.1", 2222, keys_["a"])));
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "[127.0.0.1]:2222 " + b64("a") + "\n");
  // A last line without its line feed, as a hand edit may leave it.
  std::ofstream(file, std::ios::app) << "other " << b64("b");
  ASSERT_TRUE(appendKnownHost(file, knownHostsLine("db", 22, keys_["rsa"])));
  for (const char* host : {"[127.0.0.1]:2222", "other", "db"}) {
    const auto found = run({"-F", host, "-f", file});
    EXPECT_TRUE(found.exit.success() && !found.out.empty()) << host;
  }
  EXPECT_FALSE(appendKnownHost(path("a") + "/known_hosts", "x"));
}

}  // namespace
}  // namespace vantel::db
