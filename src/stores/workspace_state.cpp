/*
 * Derives the key that files a connection's data and walks the drafts of a whole state, so that
 * other code need not know which draft lists are shared.
 */
#include "stores/workspace_state.h"

#include <algorithm>

namespace vantel::store {

void takeAgentSettings(connectionWorkspace& to, const connectionWorkspace& from) {
  to.AgentAccess = from.AgentAccess;
  to.AgentMask = from.AgentMask;
  to.AgentDeny = from.AgentDeny;
}

std::string workspaceKey(std::string_view profileID, std::string_view savedPath) {
  if (!profileID.empty()) return std::string(profileID);
  return std::string(kLocatorKeyPrefix) + std::string(savedPath);
}

std::string workspaceKey(const workspaceState& state) {
  return workspaceKey(state.ProfileID, state.Connection.Path);
}

std::vector<draftState*> drafts(workspaceState& state) {
  std::vector<draftState*> out;
  std::vector<const std::vector<draftState>*> seen;
  auto add = [&](const draftList& list) {
    // Lists are compared by address, not content: two separate lists with equal drafts both count,
    // and a null list is skipped.
    if (!list || std::find(seen.begin(), seen.end(), list.get()) != seen.end()) return;
    seen.push_back(list.get());
    for (auto& d : *list) out.push_back(&d);
  };
  add(state.Drafts);
  for (auto& [key, w] : state.Workspaces) add(w.Drafts);
  return out;
}

}  // namespace vantel::store
