// Connection secrets: where a profile's database password and SSH key passphrase are kept, and
// how they are read when a profile loads and stored, moved or removed when it is saved.
//
// - Accounts: the password under the profile's id, the passphrase under the id followed by
//   "/ssh-passphrase" (a project's shared profile uses its local id).
// - A profile's "secret_file" flag places both: false, the OS credential store (service
//   "vantel.connection", the account); true, the encrypted secrets file (key
//   "vantel.connection/" followed by the account). Nothing falls back from one to the other.
// - No state between calls. Callers hold the profile-store lock around every call; the
//   encrypted file serialises its own calls, and OS-store calls block until the store answers.
//
// The profile store calls these with the four profile fields copied into `secretProfile`;
// after `saveSecrets` it copies `keychain` and `sshKeychain` back (they may have been cleared)
// and writes its profile file only when `saveSecrets` succeeded.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace vantel::platform {
class CredentialStore;
}

namespace vantel::store {

class SecretFile;

inline constexpr std::string_view kConnectionService = "vantel.connection";

inline constexpr ErrorKind kNotInEncryptedFile{"not in the encrypted file"};
inline constexpr ErrorKind kPasswordOptInEmpty{"enter a password before opting into saving it"};
inline constexpr ErrorKind kPassphraseOptInEmpty{
    "enter the SSH key passphrase before opting into saving it"};
inline constexpr ErrorKind kPasswordNotSaved{
    "the OS keychain is unavailable or locked, so the password was NOT saved; the saved "
    "password and profile are unchanged. Unlock or start a Secret Service keyring (GNOME "
    "Keyring, KWallet or KeePassXC) and Save again, or check Save in Vantel's encrypted file "
    "instead."};
inline constexpr ErrorKind kPassphraseNotSaved{
    "the OS keychain is unavailable or locked, so the SSH key passphrase was NOT saved; the "
    "saved passphrase and profile are unchanged. Unlock or start a Secret Service keyring (GNOME "
    "Keyring, KWallet or KeePassXC) and Save again, or check Save in Vantel's encrypted file "
    "instead."};
inline constexpr ErrorKind kOldPasswordNotRemoved{
    "could not remove the previously saved password; unlock the OS keychain or encrypted file. "
    "Profile unchanged"};
inline constexpr ErrorKind kOldPassphraseNotRemoved{
    "could not remove the previously saved SSH key passphrase; unlock the OS keychain or "
    "encrypted file. Profile unchanged"};

// The fields of a connection profile that decide where its secrets live: its id and its
// "keychain", "ssh_keychain" and "secret_file" flags. A new profile's earlier state is the
// default value (nothing saved).
struct secretProfile {
  std::string id;
  bool keychain = false;     // the password is saved
  bool sshKeychain = false;  // the SSH key passphrase is saved
  bool secretFile = false;   // both live in the encrypted secrets file
};

// The two stores the secrets go to; both must outlive every call that is handed them.
struct secretStores {
  platform::CredentialStore* os = nullptr;
  SecretFile* file = nullptr;
};

// The Secret Service store and the process-wide secrets.enc.
[[nodiscard]] secretStores defaultSecretStores();

// The accounts of a profile's two secrets.
[[nodiscard]] std::string passwordAccount(std::string_view profileId);
[[nodiscard]] std::string passphraseAccount(std::string_view profileId);

// A secret from the store `secretFile` names. The encrypted file's errors come back unchanged
// (kNotInEncryptedFile for a missing key); the OS store's too (its not-found included).
[[nodiscard]] Result<std::string> secretGet(const secretStores& stores, bool secretFile,
                                            std::string_view account);
// Stores a secret, replacing an earlier one.
[[nodiscard]] Status secretSet(const secretStores& stores, bool secretFile,
                               std::string_view account, std::string_view secret);
// Removes a secret; one that is not there counts as removed.
[[nodiscard]] Status secretDelete(const secretStores& stores, bool secretFile,
                                  std::string_view account);

// A loaded profile's secrets and the notice for the user. Never fails: a secret that cannot be
// read stays empty and the notice says why.
struct loadedSecrets {
  std::string password;
  std::string passphrase;
  std::string notice;
};
[[nodiscard]] loadedSecrets loadSecrets(const secretStores& stores, const secretProfile& profile);

// A save in two steps, so that a failure between them never leaves a profile naming a missing
// secret: `storeSecrets` writes the secrets `profile` opts into (nothing is removed), the
// caller then writes its profile file, and only then `dropSecrets` removes the secrets `before`
// kept that `profile` no longer keeps there (`droppedAccounts` names them, in the store
// `before.secretFile` names). `storeSecrets` may clear `profile.keychain` or
// `profile.sshKeychain` when the OS store refuses a new opt-in; on its error the caller must not
// write its profile file.
[[nodiscard]] Result<std::string> storeSecrets(const secretStores& stores, secretProfile& profile,
                                               std::string_view password,
                                               std::string_view passphrase,
                                               const secretProfile& before);
[[nodiscard]] Status dropSecrets(const secretStores& stores, const secretProfile& profile,
                                 const secretProfile& before);
[[nodiscard]] std::vector<std::string> droppedAccounts(const secretProfile& profile,
                                                       const secretProfile& before);

// Both steps at once, for a caller whose file write comes later anyway: stores the secrets
// `profile` opts into, moves or removes those `before` (the profile as saved before) kept, and
// returns the notice. May clear `profile.keychain` or `profile.sshKeychain`
// when the OS store refuses a new opt-in. New secrets are written before old ones go. On an
// error the caller must not write its profile file.
[[nodiscard]] Result<std::string> saveSecrets(const secretStores& stores, secretProfile& profile,
                                              std::string_view password,
                                              std::string_view passphrase,
                                              const secretProfile& before);

// The same with defaultSecretStores().
[[nodiscard]] Result<std::string> secretGet(bool secretFile, std::string_view account);
[[nodiscard]] Status secretSet(bool secretFile, std::string_view account, std::string_view secret);
[[nodiscard]] Status secretDelete(bool secretFile, std::string_view account);
[[nodiscard]] loadedSecrets loadSecrets(const secretProfile& profile);
[[nodiscard]] Result<std::string> saveSecrets(secretProfile& profile, std::string_view password,
                                              std::string_view passphrase,
                                              const secretProfile& before);

}  // namespace vantel::store
