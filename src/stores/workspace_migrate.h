// Lifting a saved workspace of versions 1 to 6 to version 7, and moving its query history out
// of the file into the history store.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "stores/workspace_state.h"

namespace vantel::store {

// What migration needs of the profile store.
class migrationProfiles {
 public:
  virtual ~migrationProfiles() = default;
  // The id of every saved profile.
  [[nodiscard]] virtual std::vector<std::string> profileIDs() const = 0;
  // The saved form of a profile's connection locator: `Config` of the profile with no password
  // or passphrase, then `Saved` of that `Config`; an error when either fails.
  [[nodiscard]] virtual Result<std::string> savedLocator(const std::string& id) const = 0;
};

// What migration needs of the history store.
class legacyHistoryImporter {
 public:
  virtual ~legacyHistoryImporter() = default;
  // Imports one connection's old history under its history key (a profile id, or empty).
  [[nodiscard]] virtual Status importLegacy(const std::string& key,
                                            const std::vector<historyState>& history) = 0;
  // Moves the history kept under `from` into the one of `to`, the moved entries before `to`'s
  // own, and removes `from`'s; an entry `to` already holds is not added again.
  [[nodiscard]] virtual Status moveHistory(const std::string& from, const std::string& to) = 0;
};

// Migrates `state` in place to version 7. `profiles` may be null. The histories of versions 1
// to 6 go to `history`; its errors come back joined into one, one per line, and the state is at
// version 7 either way. In a state of any version whose shown connection has no profile, the
// entry of "workspaces" under the empty key, and the history under the empty key, move to that
// connection's own key (workspaceKey).
[[nodiscard]] Status migrate(workspaceState& state, const migrationProfiles* profiles,
                             legacyHistoryImporter& history);

// A dock layout of version 6 or older with the agent moved out of its old "SQL agent" tab into
// a panel of its own on the right; any other layout unchanged; empty when the result would be
// broken (the screens then use their default layout).
[[nodiscard]] std::string agentSidebarLayout(std::string_view layout);

}  // namespace vantel::store
