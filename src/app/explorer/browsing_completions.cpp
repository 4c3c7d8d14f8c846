#include "app/explorer/browsing_completions.h"

#include "app/explorer/er_snippets.h"
#include "app/explorer/object_browser.h"
#include "app/loop/with_string.h"
#include "app/results/results.h"
#include "dbclient/sql/text.h"
#include "gui/gui.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_explorer.h"
#include "gui/gui_results.h"

namespace vantel::app {
namespace {

// Resync: a new table list when it changed, a fresh object browser and twin, and every open
// table view read again in the background while it shows its cached rows.
void resynced(driver& d, conn& c, const db::Response& r) {
  if (!r.Error.empty()) {
    workspaceMessage(std::string(kResyncFailed) + r.Error, notice::error);
    return;
  }
  if (r.Tables != c.tables) {
    c.tables = r.Tables;
    c.catalog = r.Catalog;
    c.catalogShown = ++c.catalogGeneration;
    tablesToC(d, c.tables, c.catalog);
  }
  resetObjectBrowser(c, c.w ? c.w->client() : nullptr);
  c.bg = c.w ? std::shared_ptr<db::Workspace>(c.w->Background()) : nullptr;
  c.bgFailed.reset();
  for (int tab = kFirstTableTab; tab <= kLastTableTab; ++tab)
    for (int view = 0; view < kResultViews; ++view) {
      const db::Response& v = c.snapshots[static_cast<size_t>(tab)][static_cast<size_t>(view)];
      if (v.DatasetID != 0 && !v.Table.empty())
        (void)queueBackgroundRead(d, c, false, viewRequest(view, v));
    }
  prefetchTables(d, c, {});
  workspaceMessage(std::string(kResynced), notice::success);
}

std::string errorText(const std::optional<Error>& e) { return e ? db::ErrorText(*e) : ""; }

// The database part of a URL ("scheme://user@host:port/name?query"); empty for anything else.
std::string urlDatabaseName(const std::string& path) {
  std::size_t scheme = path.find("://");
  if (scheme == std::string::npos) return "";
  std::size_t slash = path.find('/', scheme + 3);
  if (slash == std::string::npos) return "";
  std::string name = path.substr(slash + 1);
  return name.substr(0, name.find_first_of("?#"));
}

// The database the switch dialog marks as the current one.
std::string currentDatabase(const conn& c) {
  if (c.open && c.open->structured && !c.open->profile.Database.empty())
    return c.open->profile.Database;
  std::string name =
      urlDatabaseName(c.open && !c.open->req.Path.empty() ? c.open->req.Path : c.connection.Path);
  return name.empty() ? c.database : name;
}

void databasesToC(const conn& c, const completion& done) {
  std::string current = currentDatabase(c), error = errorText(done.databasesError);
  gui_databases_reset(current.c_str(), error.c_str());
  for (const std::string& name : done.databases) withString(name, gui_database_add);
}

void rowCountToC(const completion& done) {
  std::string error = errorText(done.countError);
  gui_row_count(done.tab, done.rowCount, error.empty() ? nullptr : error.c_str());
}

}  // namespace

bool browsingAction(int action) {
  return action == GUI_ACTION_RESYNC_CATALOG || action == GUI_ACTION_COUNT_ROWS ||
         action == GUI_ACTION_LIST_DATABASES || action == GUI_ACTION_LOAD_ER_DIAGRAM ||
         action == GUI_ACTION_INSPECT_REFERENCE || action == GUI_ACTION_BUILD_SELECT;
}

void applyBrowsingCompletion(driver& d, conn& c, completion& done, bool current) {
  // A built SELECT and a lookup apply for the current run only; the rest for any run, the list
  // and the diagram only on the shown tab.
  bool shown = d.shown.get() == &c;
  switch (done.action) {
    case GUI_ACTION_BUILD_SELECT:
      if (current) {
        withString(done.result.Query, [&](const char* q) {
          withString(done.result.Error, [&](const char* e) { gui_proposal(q, e); });
        });
      }
      break;
    case GUI_ACTION_INSPECT_REFERENCE:
      if (current) referencePreviewToC(done.referenceError, done.reference);
      break;
    case GUI_ACTION_RESYNC_CATALOG:
      resynced(d, c, done.result);
      break;
    case GUI_ACTION_COUNT_ROWS:
      rowCountToC(done);
      break;
    case GUI_ACTION_LIST_DATABASES:
      if (shown) databasesToC(c, done);
      break;
    case GUI_ACTION_LOAD_ER_DIAGRAM:
      if (shown) {
        Status error = done.erError ? Status(std::unexpected(*done.erError)) : Ok();
        erDiagramToC(done.erDiagram.Nodes, done.erDiagram.Edges, done.erDiagram.Truncated, error);
      }
      break;
    default:
      break;
  }
}

}  // namespace vantel::app
