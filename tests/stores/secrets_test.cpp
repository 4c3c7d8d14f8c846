// Connection secrets with the encrypted file, and with an OS store that cannot be reached: the
// session bus address leads nowhere, set before this process first talks to the bus (libsecret
// keeps the first connection it gets). The keyring cases are in secrets_server_test.cpp.
#include "stores/secrets.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/credential_store.h"
#include "stores/secrets_file.h"
#include "support/test_env.h"

namespace vantel::store {
namespace {

namespace fs = std::filesystem;

// Given twice to Open when a test creates the file.
constexpr std::string_view kPass = "file passphrase";
// The full notice for a password that could not be stored. It is compared word for word, so a
// change of wording in the store has to be repeated here.
constexpr std::string_view kPromptOnly =
    "Profile saved prompt-only: the OS keychain is unavailable or locked, so the password was "
    "NOT saved. Unlock or start a Secret Service keyring (GNOME Keyring, KWallet or KeePassXC) "
    "and Save again, or check Save in Vantel's encrypted file instead.";
// The common tail of the two notices about a locked file. It follows "the encrypted file", hence
// the leading space.
constexpr std::string_view kFileUnavailable =
    " is locked or unavailable. Unlock the encrypted file, or enter it for this connection.";

template <typename R>
std::string ErrorText(const R& result) {
  return result ? std::string("<success>") : result.error().message();
}

// The OS store fails in each test here, while the encrypted file works once a test opens it. A
// test that skips Open sees both stores failing.
class ConnectionSecretsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string nowhere = "unix:path=" + (tmp / "no-bus").string();
    // The last argument, 1, replaces an address already in the environment. With 0 the developer's
    // own session bus would stay in place and the tests could reach a real keyring.
    ASSERT_EQ(setenv("DBUS_SESSION_BUS_ADDRESS", nowhere.c_str(), 1), 0);
    file = Fresh();
  }

  // Replacing file with a new object drops the unlocked state and keeps what is on disk.
  std::unique_ptr<SecretFile> Fresh() {
    return std::make_unique<SecretFile>(
        [p = tmp / "vantel" / "secrets.enc"] { return Result<fs::path>(p); });
  }
  secretStores Stores() { return {&platform::secretServiceStore(), file.get()}; }

  vantel::testing::TempDir tmp;
  std::unique_ptr<SecretFile> file;
};

TEST_F(ConnectionSecretsTest, OptingInNeedsTheSecret) {
  // The flags after the id are the password opt-in, the passphrase opt-in and the choice of the
  // encrypted file. The OS store is unreachable here, yet the error is about the empty password,
  // so that check comes first.
  secretProfile profile{"p1", true, false, false};
  EXPECT_EQ(ErrorText(saveSecrets(Stores(), profile, "", "", {})), kPasswordOptInEmpty.name);
  // The passphrase is checked on its own: a typed password does not make up for it. The file was
  // never opened, and the empty secret is still what gets reported.
  profile = {"p1", false, true, true};
  EXPECT_EQ(ErrorText(saveSecrets(Stores(), profile, "pw", "", {})), kPassphraseOptInEmpty.name);
  profile = {"p1", false, false, false};
  EXPECT_EQ(ErrorText(saveSecrets(Stores(), profile, "", "", {})),
            "<success>");  // nothing opted in: nothing is touched
  // A password typed without opting in is not an error. It is simply not stored, and the notice
  // says so.
  EXPECT_EQ(*saveSecrets(Stores(), profile, "typed", "", {}),
            "Profile saved. Passwords are prompt-only; nothing connected.");
}

TEST_F(ConnectionSecretsTest, WithoutASecretServiceANewOptInIsDropped) {
  // The empty earlier profile means that no secret was saved before, so nothing can be lost. The
  // save succeeds, and the flags it could not honour are switched off in the caller's profile.
  secretProfile profile{"p1", true, true, false};
  auto notice = saveSecrets(Stores(), profile, "pw", "phrase", {});
  ASSERT_TRUE(notice.has_value()) << notice.error().message();
  // Each secret that could not be stored adds its own sentence, the password first, joined by a
  // space.
  EXPECT_EQ(*notice, std::string(kPromptOnly) +
                         " The OS keychain is unavailable or locked, so the SSH key passphrase "
                         "was NOT saved. Unlock or start a Secret Service keyring (GNOME Keyring, "
                         "KWallet or KeePassXC) and Save again, or check Save in Vantel's "
                         "encrypted file instead.");
  EXPECT_FALSE(profile.keychain);
  EXPECT_FALSE(profile.sshKeychain);
}

TEST_F(ConnectionSecretsTest, WithoutASecretServiceAnUpdateIsRefusedAndChangesNothing) {
  // Here the earlier profile already had both opt-ins, so an older secret may still sit in the
  // store. Dropping the flags would orphan it, so the save is refused and the profile keeps them.
  const secretProfile before{"p1", true, true, false};
  secretProfile profile = before;
  EXPECT_EQ(ErrorText(saveSecrets(Stores(), profile, "new pw", "phrase", before)),
            kPasswordNotSaved.name);
  EXPECT_TRUE(profile.keychain);
  EXPECT_TRUE(profile.sshKeychain);

  // With the password opted in, its error came first. Leaving it out lets the save get as far as
  // the passphrase and its own error.
  const secretProfile passphraseOnly{"p1", false, true, false};
  profile = passphraseOnly;
  EXPECT_EQ(ErrorText(saveSecrets(Stores(), profile, "", "new phrase", passphraseOnly)),
            kPassphraseNotSaved.name);
  EXPECT_TRUE(profile.sshKeychain);

  // Moving the password out of the encrypted file into the unreachable OS store keeps it where
  // it was.
  ASSERT_TRUE(file->Open(kPass, kPass));
  // The second argument picks the store: true for the encrypted file, false for the OS store.
  ASSERT_TRUE(secretSet(Stores(), true, "p2", "in the file"));
  const secretProfile inFile{"p2", true, false, true};
  profile = {"p2", true, false, false};
  EXPECT_EQ(ErrorText(saveSecrets(Stores(), profile, "in the file", "", inFile)),
            kPasswordNotSaved.name);
  // The new store has to accept the secret before the old copy is removed. Since the write failed,
  // the copy in the file is still the good one.
  EXPECT_EQ(*secretGet(Stores(), true, "p2"), "in the file");
}

TEST_F(ConnectionSecretsTest, LoadingFromAnUnreachableStoreExplainsIt) {
  auto loaded = loadSecrets(Stores(), {"p1", true, false, false});
  EXPECT_EQ(loaded.password, "");
  EXPECT_EQ(loaded.notice,
            "The saved password is unavailable: the OS keychain is locked or unavailable. Enter "
            "it for this connection, or unlock your keyring and select the profile again.");
  // Without an opt-in the unreachable store is not mentioned, so a profile that uses prompts loads
  // without a warning.
  loaded = loadSecrets(Stores(), {"p1", false, false, false});
  EXPECT_EQ(loaded.notice,
            "Profile loaded. Enter credentials, then Test or Open; nothing "
            "connected.");
  // Unlike a missing entry, an unreachable store makes deletion fail, because the entry may still
  // be there.
  EXPECT_TRUE(secretDelete(Stores(), false, "p1").error().Is(platform::kCredentialUnavailable));
}

TEST_F(ConnectionSecretsTest, BothSecretsInTheEncryptedFile) {
  ASSERT_TRUE(file->Open(kPass, kPass));
  secretProfile profile{"p1", true, true, true};
  auto notice = saveSecrets(Stores(), profile, "pw", "phrase", {});
  ASSERT_TRUE(notice.has_value()) << notice.error().message();
  EXPECT_EQ(*notice,
            "Profile saved with password in encrypted file. Nothing connected. SSH key "
            "passphrase saved in encrypted file.");
  // The key in the file is the service name, a slash and the account. For the passphrase the
  // account is the id plus "/ssh-passphrase".
  EXPECT_EQ(file->Get("vantel.connection/p1")->secret, "pw");
  EXPECT_EQ(file->Get("vantel.connection/p1/ssh-passphrase")->secret, "phrase");

  auto loaded = loadSecrets(Stores(), profile);
  EXPECT_EQ(loaded.password, "pw");
  EXPECT_EQ(loaded.passphrase, "phrase");
  EXPECT_EQ(loaded.notice,
            "Profile loaded with its password from the encrypted file. Nothing connected.");
  // The file is open, so an unknown id gives its own error and not the one for a locked file.
  EXPECT_EQ(ErrorText(secretGet(Stores(), true, "p9")), kNotInEncryptedFile.name);

  // Dropping both removes both keys from the file.
  const secretProfile before = profile;
  // The file flag stays on while both opt-ins go off. The earlier profile is what tells the save
  // that there are two keys to remove.
  profile = {"p1", false, false, true};
  ASSERT_TRUE(saveSecrets(Stores(), profile, "", "", before));
  // Get succeeds for a missing key and reports it through found, whereas secretGet above turns the
  // same case into an error.
  EXPECT_FALSE(file->Get("vantel.connection/p1")->found);
  EXPECT_FALSE(file->Get("vantel.connection/p1/ssh-passphrase")->found);
}

TEST_F(ConnectionSecretsTest, ALockedEncryptedFile) {
  ASSERT_TRUE(file->Open(kPass, kPass));
  secretProfile profile{"p1", true, true, true};
  ASSERT_TRUE(saveSecrets(Stores(), profile, "pw", "phrase", {}));
  file = Fresh();  // the next run, before the file is unlocked

  auto loaded = loadSecrets(Stores(), profile);
  EXPECT_EQ(loaded.password, "");
  EXPECT_EQ(loaded.passphrase, "");
  // Both secrets are reported, one after the other, and the usual "Profile loaded" sentence is
  // left out.
  EXPECT_EQ(loaded.notice, "The saved password is unavailable: the encrypted file" +
                               std::string(kFileUnavailable) +
                               " The saved SSH key passphrase is unavailable: the encrypted file" +
                               std::string(kFileUnavailable));

  const secretProfile before = profile;
  // Replacing a secret needs the file open, so the save stops with the locked error.
  EXPECT_EQ(ErrorText(saveSecrets(Stores(), profile, "other", "phrase", before)),
            kSecretsFileLocked.name);
  profile = {"p1", false, false, true};
  // With nothing left to write, the save fails at removing the old password instead. The separate
  // error tells the user that a copy is still in the file.
  EXPECT_EQ(ErrorText(saveSecrets(Stores(), profile, "", "", before)), kOldPasswordNotRemoved.name);
}

}  // namespace
}  // namespace vantel::store
