/*
 * Lifts a saved state in place: migrate runs the steps that the version read calls for, oldest
 * first. The profile match comes before the rest because later steps tell the shown connection's
 * entry from the others by ProfileID. Histories then leave the state for the importer, and last
 * the entry and history under the empty key move to the shown connection's own key.
 */
#include "stores/workspace_migrate.h"

#include <map>
#include <optional>

namespace vantel::store {

namespace {

// One pass from left to right; inserted text is not searched again. `from` must not be empty, or
// `start` would stand still and the loop would not end.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(from, start)) != std::string::npos;) {
    out.append(text, start, at - start);
    out.append(to);
    start = at + from.size();
  }
  out.append(text, start);
  text = std::move(out);
}

// Versions 1 and 2 knew no profile id: the one profile whose saved locator is the state's
// connection becomes it.
void MatchProfile(workspaceState& state, const migrationProfiles& profiles) {
  std::string match;
  int matches = 0;
  for (const std::string& id : profiles.profileIDs()) {
    auto saved = profiles.savedLocator(id);
    if (saved && *saved == state.Connection.Path) {
      match = id;
      ++matches;
    }
  }
  // Two profiles with the same locator give matches == 2 and an empty id, since nothing tells them
  // apart. A profile whose locator fails is passed over.
  state.ProfileID = matches == 1 ? match : std::string();
}

// Before version 4 the selections of other connections were not kept apart.
void ResetOtherSelections(workspaceState& state) {
  for (auto& [key, w] : state.Workspaces) {
    if (key == state.ProfileID) continue;
    w.ExplorerCursor = -1;
    w.Row = -1;
  }
}

// Before version 5 one history served every connection.
void SpreadSharedHistory(workspaceState& state) {
  state.LegacyHistory = state.History;
  for (auto& [key, w] : state.Workspaces) {
    if (key != state.ProfileID) w.History = state.History;
  }
}

void MoveAgentPanels(workspaceState& state) {
  state.Layout = agentSidebarLayout(state.Layout);
  for (auto& [key, w] : state.Workspaces) w.Layout = agentSidebarLayout(w.Layout);
}

Status ImportHistories(workspaceState& state, const migrationProfiles* profiles,
                       legacyHistoryImporter& history) {
  std::map<std::string, std::vector<historyState>> table;
  table[state.ProfileID] = std::move(state.History);
  for (auto& [key, w] : state.Workspaces) {
    if (key != state.ProfileID) table[key] = std::move(w.History);
    w.History.clear();
  }
  // try_emplace fills gaps: a key that already has a list, even an empty one, keeps it.
  table.try_emplace("", state.LegacyHistory);
  if (profiles) {
    for (const std::string& id : profiles->profileIDs()) table.try_emplace(id, state.LegacyHistory);
  }
  std::string joined;
  std::optional<Error> first;
  // A failed key does not stop the others, as the lists are dropped from the state below.
  for (const auto& [key, list] : table) {
    Status ok = history.importLegacy(key, list);
    if (ok) continue;
    if (!joined.empty()) joined += '\n';
    joined += ok.error().message();
    if (!first) first = ok.error();
  }
  state.History.clear();
  state.LegacyHistory.clear();
  state.Version = 7;
  if (!first) return Ok();
  if (joined == first->message()) return Fail(std::move(*first));
  return Fail(Error::WithCause(std::move(joined), std::move(*first)));
}

// Older runs kept every connection without a profile under the empty key, where the shown
// one's workspace was the last saved: it becomes that connection's own.
void KeyUnsavedConnection(workspaceState& state) {
  if (!state.ProfileID.empty() || state.Connection.Path.empty()) return;
  auto shared = state.Workspaces.find("");
  if (shared == state.Workspaces.end()) return;
  connectionWorkspace w = std::move(shared->second);
  state.Workspaces.erase(shared);
  // With the path "/d/a.db" the new key is "locator:/d/a.db". An entry already under that key
  // stays, and the moved one is dropped.
  state.Workspaces.try_emplace(workspaceKey(state), std::move(w));
}

// Their history was kept under the empty key too: it goes with the entry.
Status KeyUnsavedHistory(const workspaceState& state, legacyHistoryImporter& history) {
  // Same test as for the entry, so both end under one key. It must follow the import, which files
  // the top-level history under the empty key when there is no profile.
  if (!state.ProfileID.empty() || state.Connection.Path.empty()) return Ok();
  return history.moveHistory("", workspaceKey(state));
}

}  // namespace

Status migrate(workspaceState& state, const migrationProfiles* profiles,
               legacyHistoryImporter& history) {
  const std::int64_t read = state.Version;
  if (read < 3 && profiles != nullptr && !state.Connection.Path.empty()) {
    MatchProfile(state, *profiles);
  }
  if (read < 4) ResetOtherSelections(state);
  if (read < 5) SpreadSharedHistory(state);
  if (read < 6) MoveAgentPanels(state);
  if (read >= 7) {
    state.Version = 7;
    KeyUnsavedConnection(state);
    return KeyUnsavedHistory(state, history);
  }
  Status imported = ImportHistories(state, profiles, history);
  KeyUnsavedConnection(state);
  Status moved = KeyUnsavedHistory(state, history);
  return imported ? moved : imported;
}

std::string agentSidebarLayout(std::string_view layout) {
  constexpr std::string_view kPrefix = "dock1 ";
  if (!layout.starts_with(kPrefix)) return std::string(layout);
  std::string rest(layout.substr(kPrefix.size()));
  if (rest.find("SQL agent") == std::string::npos) return std::string(layout);
  const bool active = rest.find("*SQL agent") != std::string::npos;
  // "[*SQL agent,Query]" becomes "[*Query]": the mark passes to the next tab. The forms with a
  // mark go before the bare ones, which would leave a stray "-" behind.
  ReplaceAll(rest, "*SQL agent,", "*");
  ReplaceAll(rest, ",*SQL agent]", "]");
  ReplaceAll(rest, ",-SQL agent", "");
  ReplaceAll(rest, "-SQL agent,", "");
  ReplaceAll(rest, ",SQL agent", "");
  ReplaceAll(rest, "SQL agent,", "");
  if (rest.find("SQL agent") != std::string::npos || rest.find("[]") != std::string::npos) {
    return std::string();
  }
  // "dock1 [Query,*SQL agent]" gives "dock1 h0.77([Query],[*Agent])". With no "SQL agent" left in
  // it, a second run returns it unchanged.
  return std::string(kPrefix) + "h0.77(" + rest + ",[" + (active ? "*" : "-") + "Agent])";
}

}  // namespace vantel::store
