/*
 * Routes a profile's password and SSH key passphrase to either the OS credential store or the
 * encrypted file, and turns the outcome into the notice the user reads. secretGet, secretSet and
 * secretDelete pick the store from one flag, and the profile-level functions go through them. On a
 * save, storeSecrets runs first and may clear an opt-in flag, so dropSecrets and droppedAccounts
 * must be given the profile as storeSecrets left it. The profile file is left to the caller, who
 * also supplies the earlier profile for comparison.
 */
#include "stores/secrets.h"

#include "platform/credential_store.h"
#include "stores/secrets_file.h"

namespace vantel::store {
namespace {

// Both constants are part of the names under which secrets are stored, so changing either makes
// secrets already saved impossible to find.
constexpr std::string_view kKeyPrefix = "vantel.connection/";
constexpr std::string_view kPassphraseSuffix = "/ssh-passphrase";
constexpr std::string_view kStartYourKeyring =
    "Unlock or start a Secret Service keyring (GNOME Keyring, KWallet or KeePassXC) and Save "
    "again, or check Save in Vantel's encrypted file instead.";

std::string storeName(bool secretFile) { return secretFile ? "encrypted file" : "OS keychain"; }

std::string unavailableAdvice(bool secretFile) {
  return secretFile ? "Unlock the encrypted file, or enter it for this connection."
                    : "Enter it for this connection, or unlock your keyring and select the "
                      "profile again.";
}

// The OS store takes the service as a separate argument, while the file has one flat map, so the
// service goes into the key: account "p1/ssh-passphrase" becomes
// "vantel.connection/p1/ssh-passphrase".
std::string fileKey(std::string_view account) {
  std::string key(kKeyPrefix);
  key += account;
  return key;
}

// How storing one opted-in secret ended, for the notice.
enum class stored { yes, droppedOptIn };

// Stores one opted-in secret. A refusal of the OS store drops a new opt-in (clearing `flag`)
// but is the `refused` error when the secret was saved before; the encrypted file's errors
// come back unchanged.
Result<stored> storeOptedIn(const secretStores& stores, bool secretFile, std::string_view account,
                            std::string_view secret, bool savedBefore, bool& flag,
                            const ErrorKind& refused) {
  auto set = secretSet(stores, secretFile, account, secret);
  if (set) return stored::yes;
  // Tested before savedBefore, so a failure of the encrypted file never clears the opt-in.
  if (secretFile) return Fail(std::move(set).error());
  // With an earlier save on record the flag stays set and the error ends the save, instead of a
  // kept secret quietly becoming prompt-only.
  if (savedBefore) return Fail(refused);
  flag = false;
  return stored::droppedOptIn;
}

// Removes a secret `before` kept when the profile no longer keeps it there.
Status removeDropped(const secretStores& stores, bool savedBefore, bool savedNow,
                     const secretProfile& profile, const secretProfile& before,
                     std::string_view oldAccount, const ErrorKind& failure) {
  if (!savedBefore) return Ok();
  // With the same store and an unchanged id, storeSecrets has already overwritten the old value in
  // place, and deleting that account now would remove the new secret. After a move from keychain
  // to file the flags differ, so the old keychain copy goes.
  if (savedNow && profile.secretFile == before.secretFile) return Ok();
  if (!secretDelete(stores, before.secretFile, oldAccount)) return Fail(failure);
  return Ok();
}

}  // namespace

secretStores defaultSecretStores() {
  return secretStores{&platform::secretServiceStore(), &secretsFile()};
}

std::string passwordAccount(std::string_view profileId) { return std::string(profileId); }

std::string passphraseAccount(std::string_view profileId) {
  std::string account(profileId);
  account += kPassphraseSuffix;
  return account;
}

Result<std::string> secretGet(const secretStores& stores, bool secretFile,
                              std::string_view account) {
  if (!secretFile) return stores.os->Read(kConnectionService, account);
  VANTEL_TRY(auto found, stores.file->Get(fileKey(account)));
  // Get reports a missing key, or no file at all, as a successful lookup with found false; a file
  // that exists but is locked has already returned its own error above.
  if (!found.found) return Fail(kNotInEncryptedFile);
  return std::move(found.secret);
}

Status secretSet(const secretStores& stores, bool secretFile, std::string_view account,
                 std::string_view secret) {
  if (secretFile) return stores.file->Set(fileKey(account), secret);
  return stores.os->Write(kConnectionService, account, secret);
}

Status secretDelete(const secretStores& stores, bool secretFile, std::string_view account) {
  // SecretFile::Set treats an empty secret as removal, and on an unlocked file returns success
  // without writing when the key is absent.
  if (secretFile) return stores.file->Set(fileKey(account), "");
  auto removed = stores.os->Delete(kConnectionService, account);
  if (!removed) return Fail(std::move(removed).error());
  return Ok();
}

loadedSecrets loadSecrets(const secretStores& stores, const secretProfile& profile) {
  loadedSecrets out;
  out.notice = "Profile loaded. Enter credentials, then Test or Open; nothing connected.";
  const bool inFile = profile.secretFile;
  const std::string unavailable = " is locked or unavailable. " + unavailableAdvice(inFile);
  if (profile.keychain) {
    auto password = secretGet(stores, inFile, passwordAccount(profile.id));
    if (password) {
      out.password = std::move(*password);
      out.notice = inFile ? "Profile loaded with its password from the encrypted file. Nothing "
                            "connected."
                          : "Profile loaded with OS-keychain password. Nothing connected.";
    } else {
      out.notice = "The saved password is unavailable: the " + storeName(inFile) + unavailable;
    }
  }
  if (profile.sshKeychain) {
    auto passphrase = secretGet(stores, inFile, passphraseAccount(profile.id));
    if (passphrase) {
      out.passphrase = std::move(*passphrase);
    } else {
      // Appended, because notice already tells how the password fared. A passphrase that is read
      // adds no sentence.
      out.notice +=
          " The saved SSH key passphrase is unavailable: the " + storeName(inFile) + unavailable;
    }
  }
  return out;
}

Result<std::string> storeSecrets(const secretStores& stores, secretProfile& profile,
                                 std::string_view password, std::string_view passphrase,
                                 const secretProfile& before) {
  // Both opt-ins are checked before the first write, so a missing passphrase cannot leave a new
  // password stored behind an error. An empty value must not reach the encrypted file either,
  // where it would erase the saved one.
  if (profile.keychain && password.empty()) return Fail(kPasswordOptInEmpty);
  if (profile.sshKeychain && passphrase.empty()) return Fail(kPassphraseOptInEmpty);
  const bool inFile = profile.secretFile;
  std::string notice = "Profile saved. Passwords are prompt-only; nothing connected.";

  if (profile.keychain) {
    VANTEL_TRY(stored result, storeOptedIn(stores, inFile, passwordAccount(profile.id), password,
                                           before.keychain, profile.keychain, kPasswordNotSaved));
    // Only the OS store can end in droppedOptIn, which is why that text names the keychain
    // outright.
    notice = result == stored::yes
                 ? "Profile saved with password in " + storeName(inFile) + ". Nothing connected."
                 : "Profile saved prompt-only: the OS keychain is unavailable or locked, so the "
                   "password was NOT saved. " +
                       std::string(kStartYourKeyring);
  }
  if (profile.sshKeychain) {
    VANTEL_TRY(stored result,
               storeOptedIn(stores, inFile, passphraseAccount(profile.id), passphrase,
                            before.sshKeychain, profile.sshKeychain, kPassphraseNotSaved));
    notice += result == stored::yes
                  ? " SSH key passphrase saved in " + storeName(inFile) + "."
                  : " The OS keychain is unavailable or locked, so the SSH key passphrase was NOT "
                    "saved. " +
                        std::string(kStartYourKeyring);
  }

  return notice;
}

Status dropSecrets(const secretStores& stores, const secretProfile& profile,
                   const secretProfile& before) {
  // A password that cannot be removed ends the call here, before the passphrase is tried.
  VANTEL_TRY_STATUS(removeDropped(stores, before.keychain, profile.keychain, profile, before,
                                  passwordAccount(before.id), kOldPasswordNotRemoved));
  VANTEL_TRY_STATUS(removeDropped(stores, before.sshKeychain, profile.sshKeychain, profile, before,
                                  passphraseAccount(before.id), kOldPassphraseNotRemoved));
  return Ok();
}

std::vector<std::string> droppedAccounts(const secretProfile& profile,
                                         const secretProfile& before) {
  std::vector<std::string> out;
  // One flag places both secrets, so a move affects both. If before kept both in the keychain and
  // profile keeps only the password there, just the passphrase account is listed; if secretFile
  // changes as well, both are.
  const bool moved = profile.secretFile != before.secretFile;
  if (before.keychain && (!profile.keychain || moved)) out.push_back(passwordAccount(before.id));
  if (before.sshKeychain && (!profile.sshKeychain || moved)) {
    out.push_back(passphraseAccount(before.id));
  }
  return out;
}

Result<std::string> saveSecrets(const secretStores& stores, secretProfile& profile,
                                std::string_view password, std::string_view passphrase,
                                const secretProfile& before) {
  VANTEL_TRY(std::string notice, storeSecrets(stores, profile, password, passphrase, before));
  VANTEL_TRY_STATUS(dropSecrets(stores, profile, before));
  return notice;
}

// These overloads rebuild the store pair on each call, but secretsFile() returns one static
// object, so an unlock carries over between calls.
Result<std::string> secretGet(bool secretFile, std::string_view account) {
  return secretGet(defaultSecretStores(), secretFile, account);
}
Status secretSet(bool secretFile, std::string_view account, std::string_view secret) {
  return secretSet(defaultSecretStores(), secretFile, account, secret);
}
Status secretDelete(bool secretFile, std::string_view account) {
  return secretDelete(defaultSecretStores(), secretFile, account);
}
loadedSecrets loadSecrets(const secretProfile& profile) {
  return loadSecrets(defaultSecretStores(), profile);
}
Result<std::string> saveSecrets(secretProfile& profile, std::string_view password,
                                std::string_view passphrase, const secretProfile& before) {
  return saveSecrets(defaultSecretStores(), profile, password, passphrase, before);
}

}  // namespace vantel::store
