// One line of a history file and back. Internal to the history store.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "stores/history_store.h"

namespace vantel::store::detail {

// Appends the entry as one compact JSON object with "at", "status", "rows", "ms" and "sql" in
// this order, then a line feed.
void appendHistoryLine(std::string& out, const historyEntry& entry);

// The entry a line (without its line feed) holds, or nothing when it does not decode as one.
// Limits are not checked here.
[[nodiscard]] std::optional<historyEntry> decodeHistoryLine(std::string_view line);

}  // namespace vantel::store::detail
