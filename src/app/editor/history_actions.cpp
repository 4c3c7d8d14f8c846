/*
 * Records finished runs in the history store and fills the history dialog from a search, sending a
 * limited number of matches.
 */
#include "app/editor/history_actions.h"

namespace vantel::app {

std::string addHistory(store::historyStore& history, const std::string& key,
                       const historyRun& run) {
  Status added = history.add(key, run.at, run.status, run.rows, run.ms, run.sql);
  if (added) return {};
  return std::string(kHistoryNotSaved);
}

std::size_t historyPushCount(const std::vector<const store::historyEntry*>& matches) {
  std::size_t count = 0;
  std::uint64_t bytes = 0;
  for (const store::historyEntry* e : matches) {
    // The size is tested before the match is added: with 5, 2 and 3 MiB the count is 2, and a
    // first match above 8 MiB gives 0.
    if (count == kHistoryPushMax || bytes + e->SQL.size() > kHistoryPushBytes) break;
    bytes += e->SQL.size();
    ++count;
  }
  return count;
}

void historyToC(store::historyStore& history, const std::string& key, historyDialog& dialog,
                std::string_view notice) {
  const store::historyMatches found = history.search(key, dialog.query());
  const std::size_t pushed = historyPushCount(found.entries);
  // Reports all matches, not just those pushed.
  dialog.reset(static_cast<std::int64_t>(found.total),
               static_cast<std::int64_t>(found.entries.size()), notice);
  for (std::size_t i = 0; i < pushed; ++i) {
    const store::historyEntry& e = *found.entries[i];
    dialog.item(e.label(), e.SQL);
  }
}

}  // namespace vantel::app
