// What the loop calls in the explorer area: the browsing tasks and their completions, the actions
// that need no connection, the object browser and saving a snippet draft. Declared here so that the
// loop names no area's header; defined in the area (the file named above each group).
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/loop/driver.h"
#include "base/context.h"
#include "base/error.h"

namespace vantel::app {

// explorer/browsing_tasks.cpp
// True for the codes run here.
[[nodiscard]] bool browsingTaskCode(int code);

// UI thread: a count takes the table and filter of its tab's Data view; a lookup the selected
// cell with the columns, references and selected row of the view it was selected in.
void browsingFields(const conn& c, request& r);

// Worker thread: runs the task and fills its part of `out`.
void runBrowsingTask(db::Workspace& w, const Context& ctx, const request& r, completion& out);

// explorer/browsing_completions.cpp
// True for the actions applied here.
[[nodiscard]] bool browsingAction(int action);

// Applies `done` of such an action; `current` tells whether it is of the tab's current run.
void applyBrowsingCompletion(driver& d, conn& c, completion& done, bool current);

// explorer/offline_actions.cpp
[[nodiscard]] bool offlineCode(int code);

// Runs `code` for the shown tab c.
void runOfflineAction(driver& d, int code, conn& c);

// explorer/object_browser.cpp
// Installs the reply hook, the request after the frame and the catalog change service.
void installObjectBrowser(driver& d);

// explorer/er_snippets.cpp
// An edited copy of a snippet list and the message that says what changed.
struct snippetEdit {
  std::vector<store::snippets::Snippet> list;
  std::string message;
};

// Saves `sql` under `name` (both trimmed): over the first personal snippet of that name
// ignoring letter case (renamed to the new spelling), or as a new personal snippet at the end.
[[nodiscard]] Result<snippetEdit> saveSnippetDraft(
    const std::vector<store::snippets::Snippet>& list, std::string_view name, std::string_view sql);

}  // namespace vantel::app
