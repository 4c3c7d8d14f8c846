// The encrypted secrets file's dialog as the driver runs it, on a real secrets.enc: the state
// pushed at start-up, a wrong passphrase and the unlock.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app/connect/secrets_file_actions.h"
#include "gui/connect/picker_state.h"
#include "requests_fixture.h"
#include "support/test_env.h"

namespace vantel::app {
namespace {

// Creates an encrypted file with one secret in it, then unlocks it through the dialog's actions
// with a second store object. State passes through g_pick: the test writes the typed fields there,
// and runSecretsFileAction leaves the open flag, the error and the remaining text there.
constexpr const char* kPassphrase = "correct horse battery";

TEST_F(RequestsTest, TheSecretsFileDialogUnlocksAnExistingFile) {
  vantel::testing::TempDir dir;
  const auto path = dir / "secrets.enc";
  {
    // Goes out of scope before the second store is made, so only the file on disk carries over,
    // not this object's unlocked state.
    store::SecretFile first([&] { return Result<std::filesystem::path>(path); });
    ASSERT_TRUE(first.Open(kPassphrase, kPassphrase));
    ASSERT_TRUE(first.Set("account", "secret"));
  }
  store::SecretFile file([&] { return Result<std::filesystem::path>(path); });
  conn& c = tab();

  pushSecretsFileState(file);  // as at start-up
  EXPECT_EQ(g_pick.file_exists, 1);
  EXPECT_EQ(g_pick.file_unlocked, 0);
  EXPECT_EQ(g_pick.file_open, 0);

  runSecretsFileAction(96, c, file);
  EXPECT_EQ(g_pick.file_open, 1);

  struct Case {
    const char* typed;
    int open;
    std::string error;
    std::string keptField;
  } cases[] = {
      {"not the passphrase", 1, "wrong passphrase for the encrypted file (or the file is damaged)",
       "not the passphrase"},
      {kPassphrase, 0, "", ""},
  };
  // Order matters: the refused try leaves the dialog open with both fields kept, and the accepted
  // one closes it and empties them.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.typed);
    std::snprintf(g_pick.passphrase, sizeof g_pick.passphrase, "%s", k.typed);
    std::snprintf(g_pick.repeat, sizeof g_pick.repeat, "%s", k.typed);
    runSecretsFileAction(97, c, file);
    EXPECT_EQ(g_pick.file_open, k.open);
    EXPECT_EQ(std::string(g_pick.file_error), k.error);
    EXPECT_EQ(std::string(g_pick.passphrase), k.keptField);
    EXPECT_EQ(std::string(g_pick.repeat), k.keptField);
  }
  EXPECT_EQ(g_pick.file_unlocked, 1);
  EXPECT_EQ(message(c), "Encrypted secrets file unlocked for this session.");
  // Reading back what the first store wrote shows that the accepted passphrase decrypts the file.
  auto got = file.Get("account");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->secret, "secret");
}

}  // namespace
}  // namespace vantel::app
