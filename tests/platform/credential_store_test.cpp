// The store with no Secret Service: the session bus address leads nowhere. The variable is set
// before this process makes its first bus connection (libsecret keeps the first one it gets).
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/credential_store.h"
#include "test_env.h"

namespace vantel::platform {
namespace {

TEST(CredentialStoreNoBus, EveryOperationIsUnavailable) {
  vantel::testing::TempDir dir;
  const std::string nowhere = "unix:path=" + (dir / "no-bus").string();
  ASSERT_EQ(setenv("DBUS_SESSION_BUS_ADDRESS", nowhere.c_str(), 1), 0);

  CredentialStore& store = secretServiceStore();
  auto read = store.Read("vantel.connection", "p1");
  ASSERT_FALSE(read.has_value());
  EXPECT_TRUE(read.error().Is(kCredentialUnavailable)) << read.error().message();

  auto write = store.Write("vantel.connection", "p1", "secret");
  ASSERT_FALSE(write.has_value());
  EXPECT_TRUE(write.error().Is(kCredentialUnavailable));

  auto removed = store.Delete("vantel.connection", "p1");
  ASSERT_FALSE(removed.has_value());
  EXPECT_TRUE(removed.error().Is(kCredentialUnavailable));
}

}  // namespace
}  // namespace vantel::platform
