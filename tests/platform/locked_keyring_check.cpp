// A keyring that is locked and cannot be unlocked (no prompt can be shown here) is the
// unavailable error for every operation, never a missing entry. The keyring is a private one
// started for this test, since locking the shared test keyring would disturb other tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/credential_store.h"
#include "platform/run_tool.h"
#include "support/test_env.h"

namespace vantel::platform {
namespace {

using vantel::testing::RunTool;

// The value of `export NAME=value` in an env file written by scripts/servers/keyring, with the
// shell quoting of its commas undone.
std::string ExportedValue(const std::string& path, const std::string& name) {
  std::ifstream in(path);
  const std::string prefix = "export " + name + "=";
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with(prefix)) continue;
    std::string value;
    for (std::size_t i = prefix.size(); i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) ++i;
      value += line[i];
    }
    return value;
  }
  return "";
}

TEST(LockedKeyring, EveryOperationIsUnavailable) {
  VANTEL_REQUIRE_SERVER(keyring, "VANTEL_TEST_KEYRING");
  VANTEL_REQUIRE_SERVER(source, "VANTEL_SOURCE_DIR");
  (void)keyring;
  vantel::testing::TempDir tmp;
  const std::string script = source + "/scripts/servers/keyring", dir = (tmp / "keyring").string();
  ASSERT_EQ(RunTool({script, "start", dir}).status, 0);
  struct Stop {
    std::string script, dir;
    ~Stop() { RunTool({script, "stop", dir}); }
  } stop{script, dir};
  const std::string address = ExportedValue(dir + "/env", "DBUS_SESSION_BUS_ADDRESS");
  ASSERT_FALSE(address.empty());
  ASSERT_EQ(setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1), 0);

  CredentialStore& store = secretServiceStore();
  ASSERT_TRUE(store.Write("vantel.connection", "p1", "saved").has_value());
  ASSERT_EQ(RunTool({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.secrets",
                     "/org/freedesktop/secrets", "org.freedesktop.Secret.Service.Lock",
                     "array:objpath:/org/freedesktop/secrets/collection/login"})
                .status,
            0);

  auto read = store.Read("vantel.connection", "p1");
  ASSERT_FALSE(read.has_value());
  EXPECT_TRUE(read.error().Is(kCredentialUnavailable)) << read.error().message();
  auto removed = store.Delete("vantel.connection", "p1");
  ASSERT_FALSE(removed.has_value()) << "a locked entry must not count as deleted";
  EXPECT_TRUE(removed.error().Is(kCredentialUnavailable));
  auto write = store.Write("vantel.connection", "p1", "new");
  ASSERT_FALSE(write.has_value());
  EXPECT_TRUE(write.error().Is(kCredentialUnavailable)) << write.error().message();
}

}  // namespace
}  // namespace vantel::platform
