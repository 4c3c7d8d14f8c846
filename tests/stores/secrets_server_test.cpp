// Connection secrets in the private keyring of scripts/servers/keyring, checked from the outside
// with secret-tool.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "platform/credential_store.h"
#include "platform/run_tool.h"
#include "stores/secrets.h"
#include "stores/secrets_file.h"
#include "support/test_env.h"

namespace vantel::store {
namespace {

namespace fs = std::filesystem;
using vantel::testing::RunTool;

// Gives one string for either outcome, so a single EXPECT_EQ checks both and a mismatch prints the
// real message. "<success>" stands for a result that holds a value.
template <typename R>
std::string ErrorText(const R& result) {
  return result ? std::string("<success>") : result.error().message();
}

// What `secret-tool lookup` prints for an account of "vantel.connection" (nothing: missing).
std::string Lookup(const std::string& account) {
  return RunTool({"secret-tool", "lookup", "service", "vantel.connection", "account", account}).out;
}

// Each test works under its own random id, because the keyring outlives the test while the
// temporary folder does not. The entries are therefore cleared by hand in TearDown.
class KeyringSecretsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VANTEL_REQUIRE_SERVER(keyring, "VANTEL_TEST_KEYRING");
    (void)keyring;
    std::random_device rd;
    // Two random numbers joined as text make a clash with entries left in the same keyring by
    // another run very unlikely.
    id = std::to_string(rd()) + std::to_string(rd());
    file = Fresh();
  }
  void TearDown() override {
    // The id is still empty when SetUp returned before choosing one. googletest runs TearDown even
    // then, and there is nothing to clear.
    if (id.empty()) return;
    // Both accounts are cleared whichever of them the test saved, and the tool's result is ignored
    // because an entry may already be gone.
    for (const std::string& account : {passwordAccount(id), passphraseAccount(id)}) {
      RunTool({"secret-tool", "clear", "service", "vantel.connection", "account", account});
    }
  }

  // Builds a new object over the same path. What is on disk stays, but the new object has not been
  // given the passphrase, so this plays the next run of the program.
  std::unique_ptr<SecretFile> Fresh() {
    return std::make_unique<SecretFile>(
        [p = tmp / "vantel" / "secrets.enc"] { return Result<fs::path>(p); });
  }
  // Built anew for each call, since it holds a raw pointer to the current file object. A copy kept
  // across file = Fresh() would point at a destroyed one.
  secretStores Stores() { return {&platform::secretServiceStore(), file.get()}; }

  // Declared before file, so the folder is destroyed after the object that uses it.
  vantel::testing::TempDir tmp;
  std::unique_ptr<SecretFile> file;
  std::string id;
};

TEST_F(KeyringSecretsTest, SavedSecretsSitUnderTheProfileIdAndLoadBack) {
  secretProfile profile{id, true, true, false};
  auto notice = saveSecrets(Stores(), profile, "db password", "key phrase", {});
  ASSERT_TRUE(notice.has_value()) << notice.error().message();
  EXPECT_EQ(*notice,
            "Profile saved with password in OS keychain. Nothing connected. SSH key "
            "passphrase saved in OS keychain.");
  EXPECT_TRUE(profile.keychain && profile.sshKeychain);
  EXPECT_EQ(Lookup(id), "db password");
  // The account is spelled out here instead of calling passphraseAccount, so a change in the
  // stored name fails the test.
  EXPECT_EQ(Lookup(id + "/ssh-passphrase"), "key phrase");

  // Saving the same password again rewrites the one entry.
  const secretProfile before = profile;
  ASSERT_TRUE(saveSecrets(Stores(), profile, "db password", "key phrase", before));
  auto search =
      RunTool({"secret-tool", "search", "--all", "service", "vantel.connection", "account", id});
  // Equal first and last positions mean the label is not printed twice. That the entry exists at
  // all is shown by the load that follows.
  EXPECT_EQ(search.out.find("label = "), search.out.rfind("label = ")) << search.out;

  auto loaded = loadSecrets(Stores(), profile);
  EXPECT_EQ(loaded.password, "db password");
  EXPECT_EQ(loaded.passphrase, "key phrase");
  EXPECT_EQ(loaded.notice, "Profile loaded with OS-keychain password. Nothing connected.");
}

TEST_F(KeyringSecretsTest, ClearingTheOptInDeletesTheEntry) {
  secretProfile profile{id, true, true, false};
  ASSERT_TRUE(saveSecrets(Stores(), profile, "pw", "phrase", {}));
  const secretProfile before = profile;
  profile.keychain = false;
  // The entry is deleted because the flag is on in before and off in profile. The passphrase is
  // passed again since its opt-in is still on, and an opt-in with an empty secret is refused.
  auto notice = saveSecrets(Stores(), profile, "", "phrase", before);
  ASSERT_TRUE(notice.has_value()) << notice.error().message();
  EXPECT_EQ(*notice,
            "Profile saved. Passwords are prompt-only; nothing connected. SSH key "
            "passphrase saved in OS keychain.");
  EXPECT_EQ(Lookup(id), "");
  EXPECT_EQ(Lookup(id + "/ssh-passphrase"), "phrase");
}

TEST_F(KeyringSecretsTest, AnEntryRemovedOutsideLoadsEmptyAndCountsAsDeleted) {
  secretProfile profile{id, true, false, false};
  ASSERT_TRUE(saveSecrets(Stores(), profile, "pw", "", {}));
  // The status is asserted because the rest of the test means nothing unless the entry is really
  // gone.
  ASSERT_EQ(RunTool({"secret-tool", "clear", "service", "vantel.connection", "account", id}).status,
            0);

  auto loaded = loadSecrets(Stores(), profile);
  EXPECT_EQ(loaded.password, "");
  EXPECT_EQ(loaded.notice,
            "The saved password is unavailable: the OS keychain is locked or unavailable. Enter "
            "it for this connection, or unlock your keyring and select the profile again.");
  // The notice above reads the same as for an unreachable store. The error of secretGet tells the
  // cases apart, and here it is "not found".
  EXPECT_TRUE(secretGet(Stores(), false, id).error().Is(platform::kCredentialNotFound));

  // Deleting a missing entry succeeds. The opt-out below relies on that, or a user who removed the
  // entry by other means could never save the profile again.
  EXPECT_EQ(ErrorText(secretDelete(Stores(), false, id)), "<success>");
  const secretProfile before = profile;
  profile.keychain = false;
  EXPECT_EQ(ErrorText(saveSecrets(Stores(), profile, "", "", before)), "<success>");
}

TEST_F(KeyringSecretsTest, MovingToTheEncryptedFileWritesTheFileFirst) {
  secretProfile profile{id, true, false, false};
  ASSERT_TRUE(saveSecrets(Stores(), profile, "pw", "", {}));
  const secretProfile inKeyring = profile;

  // A file that exists but is locked in this run: the save stops and the entry stays.
  ASSERT_TRUE(file->Open("file passphrase", "file passphrase"));
  // The new object is locked although the file exists, so the move must fail before the keyring
  // entry is touched. Otherwise the password would be in neither store.
  file = Fresh();
  profile.secretFile = true;
  EXPECT_EQ(ErrorText(saveSecrets(Stores(), profile, "pw", "", inKeyring)),
            kSecretsFileLocked.name);
  EXPECT_EQ(Lookup(id), "pw");

  // The passphrase is given twice to create the file, as above, and once with an empty second
  // argument to open an existing one.
  ASSERT_TRUE(file->Open("file passphrase", ""));
  auto notice = saveSecrets(Stores(), profile, "pw", "", inKeyring);
  ASSERT_TRUE(notice.has_value()) << notice.error().message();
  EXPECT_EQ(*notice, "Profile saved with password in encrypted file. Nothing connected.");
  EXPECT_EQ(file->Get("vantel.connection/" + id)->secret, "pw");
  EXPECT_EQ(Lookup(id), "");
}

}  // namespace
}  // namespace vantel::store
