// The Secret Service store against the private keyring of scripts/servers/keyring, checked from
// the outside with secret-tool.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/credential_store.h"
#include "platform/run_tool.h"
#include "test_env.h"

namespace vantel::platform {
namespace {

using vantel::testing::RunTool;

class CredentialStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VANTEL_REQUIRE_SERVER(keyring, "VANTEL_TEST_KEYRING");
    (void)keyring;
    service_ = "vantel.test-" + std::to_string(std::random_device{}());
  }
  void TearDown() override {
    if (!service_.empty()) RunTool({"secret-tool", "clear", "service", service_});
  }
  std::string service_;
};

TEST_F(CredentialStoreTest, WriteReplacesAndOutsideToolsSeeOneLabelledItem) {
  CredentialStore& store = secretServiceStore();
  ASSERT_TRUE(store.Write(service_, "p1", "first").has_value());
  ASSERT_TRUE(store.Write(service_, "p1", "second").has_value());

  auto lookup = RunTool({"secret-tool", "lookup", "service", service_, "account", "p1"});
  EXPECT_EQ(lookup.status, 0);
  EXPECT_EQ(lookup.out, "second");

  auto search = RunTool({"secret-tool", "search", "--all", "service", service_, "account", "p1"});
  EXPECT_NE(search.out.find("label = " + service_ + ":p1\n"), std::string::npos) << search.out;
  std::size_t items = 0;
  for (std::size_t at = 0; (at = search.out.find("label = ", at)) != std::string::npos; ++at) {
    ++items;
  }
  EXPECT_EQ(items, 1u) << search.out;

  auto read = store.Read(service_, "p1");
  ASSERT_TRUE(read.has_value()) << read.error().message();
  EXPECT_EQ(*read, "second");
}

TEST_F(CredentialStoreTest, ReadFindsAnEntryMadeByAnotherClient) {
  auto stored = RunTool({"secret-tool", "store", "--label=made elsewhere", "service", service_,
                         "account", "p2/ssh-passphrase"},
                        "from outside");
  ASSERT_EQ(stored.status, 0);
  auto read = secretServiceStore().Read(service_, "p2/ssh-passphrase");
  ASSERT_TRUE(read.has_value()) << read.error().message();
  EXPECT_EQ(*read, "from outside");
}

TEST_F(CredentialStoreTest, MissingEntriesAreDistinct) {
  CredentialStore& store = secretServiceStore();
  auto read = store.Read(service_, "absent");
  ASSERT_FALSE(read.has_value());
  EXPECT_TRUE(read.error().Is(kCredentialNotFound)) << read.error().message();

  auto removed = store.Delete(service_, "absent");
  ASSERT_TRUE(removed.has_value()) << removed.error().message();
  EXPECT_FALSE(*removed);

  ASSERT_TRUE(store.Write(service_, "present", "x").has_value());
  removed = store.Delete(service_, "present");
  ASSERT_TRUE(removed.has_value());
  EXPECT_TRUE(*removed);
  EXPECT_TRUE(store.Read(service_, "present").error().Is(kCredentialNotFound));
}

// Secrets come back byte for byte, and there is no size limit of our own (the Windows store's
// 2,560 bytes do not apply).
TEST_F(CredentialStoreTest, SecretsKeepEveryByte) {
  CredentialStore& store = secretServiceStore();
  const std::string cases[] = {"pässwörd ✓", std::string("a\0b", 3), std::string(10000, 'k')};
  int n = 0;
  for (const std::string& secret : cases) {
    const std::string account = "bytes" + std::to_string(n++);
    ASSERT_TRUE(store.Write(service_, account, secret).has_value()) << account;
    auto read = store.Read(service_, account);
    ASSERT_TRUE(read.has_value()) << account;
    EXPECT_EQ(*read, secret) << account;
  }
}

}  // namespace
}  // namespace vantel::platform
