// The OS credential store: one secret text per (service, account). On Linux it is the desktop's
// Secret Service (GNOME Keyring, KWallet, KeePassXC) reached over the session D-Bus.
//
// - Each secret is one item with the attributes "service" and "account", labelled
//   service + ":" + account, in the default collection; the value is the secret's bytes as given.
// - No size limit is added here: the Secret Service sets none.
// - Calls block until the store answers; a locked keyring may show the desktop's unlock prompt
//   first. Any thread may call; the store keeps no state of ours between calls.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace vantel::platform {

// The store has no entry for the service and account (a read only; see Delete).
inline constexpr ErrorKind kCredentialNotFound{"the credential is not in the OS keychain"};
// No Secret Service answered, or it refused (locked, prompt dismissed, bus unreachable).
inline constexpr ErrorKind kCredentialUnavailable{"the OS keychain is unavailable or locked"};

// The three operations the connection secrets rely on. An interface so that a caller can be
// handed another store; the program uses secretServiceStore().
class CredentialStore {
 public:
  virtual ~CredentialStore() = default;

  // The secret, or kCredentialNotFound, or kCredentialUnavailable.
  [[nodiscard]] virtual Result<std::string> Read(std::string_view service,
                                                 std::string_view account) = 0;
  // Stores the secret, replacing an earlier one of the same service and account.
  [[nodiscard]] virtual Status Write(std::string_view service, std::string_view account,
                                     std::string_view secret) = 0;
  // Removes the entry. True when one was removed, false when there was none (not a failure).
  [[nodiscard]] virtual Result<bool> Delete(std::string_view service, std::string_view account) = 0;
};

// The Secret Service store of this process (static storage; lives until the process ends).
[[nodiscard]] CredentialStore& secretServiceStore();

}  // namespace vantel::platform
