// The driver's two uses of the query history, on the UI thread: recording a finished run and
// filling the history dialog. Narrow on purpose: the caller passes the tab's history key (its
// profile id, empty without a saved profile) and the screens' side as a small interface.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/editor/editor.h"
#include "base/clock.h"
#include "stores/history_store.h"

namespace vantel::app {

inline constexpr std::string_view kHistoryNotSaved =
    "Query history could not be saved. Check configuration directory permissions.";
inline constexpr std::size_t kHistoryPushMax = 500;
inline constexpr std::uint64_t kHistoryPushBytes = 8u << 20;

// How many of `matches` (newest first) the dialog receives: at most 500, stopping before the
// match whose SQL would take the SQL pushed past 8 MiB.
[[nodiscard]] std::size_t historyPushCount(const std::vector<const store::historyEntry*>& matches);

// What historyToC needs of the history dialog (gui_history_query, gui_history_reset,
// gui_history_item).
class historyDialog {
 public:
  virtual ~historyDialog() = default;
  [[nodiscard]] virtual std::string query() = 0;  // the dialog's search text
  virtual void reset(std::int64_t total, std::int64_t matches, std::string_view notice) = 0;
  virtual void item(std::string_view label, std::string_view sql) = 0;
};

// Searches `key`'s history with the dialog's text and pushes the result: the log's size, the
// number of all matches and `notice` (empty on a plain refresh, the error after a failed
// clear), then the label and SQL of each pushed match, newest first.
void historyToC(store::historyStore& history, const std::string& key, historyDialog& dialog,
                std::string_view notice);

}  // namespace vantel::app
