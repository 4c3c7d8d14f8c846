#include "app/editor/snippet_actions.h"

#include <algorithm>

#include "app/editor/params.h"
#include "app/explorer/explorer.h"
#include "app/loop/driver.h"
#include "app/loop/with_string.h"
#include "base/text_space.h"
#include "dbclient/sql/text.h"
#include "gui/gui.h"
#include "gui/gui_action_codes.h"
#include "gui/snippet_list.h"

namespace vantel::app {
namespace {

void showCache(const driver& d, const conn& c, std::string_view note, const Status& error) {
  snippetsToC(d.snippetCache, c.dialect, note, error);
}

// 102: the list as the files hold it now; the cache is marked valid only after a good read.
void listSnippets(driver& d, const conn& c) {
  auto read = loadSnippets(d);
  d.snippetsValid = read.has_value();
  if (!read) {  // the cache keeps the last good list
    return showCache(d, c, "", Fail(std::move(read).error()));
  }
  d.snippetCache = std::move(*read);
  showCache(d, c, "", Ok());
}

// 103: the shown draft under the typed name.
void saveDraft(driver& d, const conn& c) {
  const std::string name = gui_snippet_save_name();
  const std::string sql = gui_query();
  auto saved = saveSnippet(d, name, sql);
  if (!saved) return showCache(d, c, "", Fail(std::move(saved).error()));
  gui_snippet_save_clear();
  showCache(d, c, *saved, Ok());
}

// 104: the selected personal snippet, removed from the stored list.
void deleteSelected(driver& d, const conn& c) {
  const std::string id = gui_snippet_selected_id();
  auto list = loadSnippets(d);
  if (!list) return showCache(d, c, "", Fail(std::move(list).error()));
  auto edit = deletePersonalSnippet(*list, id);
  if (!edit) return showCache(d, c, "", Fail(std::move(edit).error()));
  auto saved = saveSnippets(d, edit->list);
  if (!saved) return showCache(d, c, "", Fail(std::move(saved).error()));
  if (d.options.demo) d.demoSnippets = *saved;  // the demo run's list is the one in memory
  d.snippetCache = std::move(*saved);
  d.snippetsValid = true;
  showCache(d, c, edit->message, Ok());
}

// 105: the cached snippet of the selected id as a new draft; nothing when it is gone.
void openSelected(const driver& d) {
  const std::string id = gui_snippet_selected_id();
  if (id.empty()) return;
  auto found = std::ranges::find(d.snippetCache, id, &store::snippets::Snippet::ID);
  if (found == d.snippetCache.end()) return;
  withString(found->SQL, gui_snippet_open_draft);
}

void refreshHistory(driver& d, const conn& c, std::string_view notice) {
  if (!d.history) return;
  screensHistory dialog;
  historyToC(*d.history, connectionKey(c), dialog, notice);
}

void clearHistory(driver& d, const conn& c) {
  if (!d.history) return;
  Status cleared = d.history->clear(connectionKey(c));
  refreshHistory(d, c, cleared ? std::string() : db::ErrorText(cleared.error()));
}

// 110: the selected entry without its bound-parameters note, saved under the typed name.
void historyToSnippet(driver& d) {
  const std::string name = gui_history_snippet_name();
  const std::string sql = withoutParamsNote(gui_history_selected_sql());
  auto saved = saveSnippet(d, name, sql);
  const std::string error = saved ? std::string() : db::ErrorText(saved.error());
  // The screens' notice names the snippet as it was saved.
  const std::string shown(TrimSpace(name));
  withString(shown, [&](const char* n) {
    withString(error, [&](const char* e) { gui_history_snippet_done(n, e); });
  });
}

}  // namespace

bool snippetCode(int code) {
  return (code >= GUI_ACTION_LIST_SNIPPETS && code <= GUI_ACTION_OPEN_SNIPPET) ||
         (code >= GUI_ACTION_REFRESH_HISTORY && code <= GUI_ACTION_HISTORY_TO_SNIPPET);
}

void runSnippetAction(driver& d, int code, conn& c) {
  switch (code) {
    case GUI_ACTION_LIST_SNIPPETS:
      return listSnippets(d, c);
    case GUI_ACTION_SAVE_SNIPPET:
      return saveDraft(d, c);
    case GUI_ACTION_DELETE_SNIPPET:
      return deleteSelected(d, c);
    case GUI_ACTION_OPEN_SNIPPET:
      return openSelected(d);
    case GUI_ACTION_REFRESH_HISTORY:
      return refreshHistory(d, c, "");
    case GUI_ACTION_CLEAR_HISTORY:
      return clearHistory(d, c);
    case GUI_ACTION_HISTORY_TO_SNIPPET:
      return historyToSnippet(d);
    default:
      return;
  }
}

std::string screensHistory::query() { return gui_history_query(); }

void screensHistory::reset(std::int64_t total, std::int64_t matches, std::string_view notice) {
  auto clamp = [](std::int64_t n) {
    return static_cast<int>(std::clamp<std::int64_t>(n, 0, 1 << 30));
  };
  withString(notice, [&](const char* n) { gui_history_reset(clamp(total), clamp(matches), n); });
}

void screensHistory::item(std::string_view label, std::string_view sql) {
  withString(label, [&](const char* l) {
    withString(sql, [&](const char* s) { gui_history_item(l, s); });
  });
}

}  // namespace vantel::app
