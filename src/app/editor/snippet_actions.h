// The snippet and query-history dialogs' actions (102 to 105, 108 to 110): listing, saving,
// deleting and opening snippets over the driver's snippet cache, and refreshing, clearing and
// saving as a snippet the shown tab's history. UI thread, in the frame that takes the code; no
// request worker, never refused or marked busy.
#pragma once

#include <string>
#include <string_view>

#include "app/editor/history_actions.h"
#include "app/loop/editor_calls.h"

namespace vantel::app {

struct conn;
struct driver;

// The history dialog of the screens (gui_history_query, gui_history_reset, gui_history_item).
class screensHistory final : public historyDialog {
 public:
  [[nodiscard]] std::string query() override;
  void reset(std::int64_t total, std::int64_t matches, std::string_view notice) override;
  void item(std::string_view label, std::string_view sql) override;
};

}  // namespace vantel::app
