// Secrets waiting to be removed. A profile save or delete writes its profile file between
// storing new secrets and removing old ones, so that a failure at any step leaves every secret
// a profile names in place; what is left over on the way (a new profile's secret whose file
// write failed, an old secret whose removal failed or was cut off) is listed here first and
// removed by the next save or delete once no profile names it. Internal to the stores.
//
// The list is a private file beside profiles.json, changed only under the profile file's lock:
// {"version":1,"secrets":[{"account":"<id>","secret_file":true},...]}.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/error.h"
#include "dbclient/drivers/profile.h"
#include "stores/secrets.h"

namespace vantel::store::detail {

// One secret: its account and the store `secret_file` names.
struct retiredSecret {
  std::string account;
  bool secretFile = false;
  friend bool operator==(const retiredSecret&, const retiredSecret&) = default;
};

// The accounts a profile's flags name (the password, the passphrase), in its store.
[[nodiscard]] std::vector<retiredSecret> secretsNamedBy(const secretProfile& profile);

class retiredSecrets {
 public:
  // The list kept beside `profilesFile`.
  explicit retiredSecrets(const std::filesystem::path& profilesFile);

  // Reads the list; a missing or unreadable list is empty (its secrets then stay orphans).
  void load();
  // Adds `more` (skipping those listed) and writes the list.
  [[nodiscard]] Status add(const std::vector<retiredSecret>& more);
  // Removes every listed secret that no profile of `profiles` names and drops it from the
  // list, together with those a profile names again; a secret whose removal fails stays.
  // Writes the list when it changed; a failed write is left for the next sweep.
  void sweep(const secretStores& stores, const std::vector<db::Profile>& profiles);

  [[nodiscard]] const std::vector<retiredSecret>& entries() const { return entries_; }

 private:
  [[nodiscard]] Status write() const;

  std::filesystem::path path_;
  std::vector<retiredSecret> entries_;
};

}  // namespace vantel::store::detail
