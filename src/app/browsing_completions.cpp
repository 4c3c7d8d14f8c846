#include "app/browsing_completions.h"

#include "app/prefetch.h"
#include "app/result_views.h"
#include "gui/gui_action_codes.h"

namespace vantel::app {
namespace {

// Resync: a new table list when it changed, a fresh object browser and twin, and every open
// table view read again in the background while it shows its cached rows.
void resynced(driver& d, conn& c, const db::Response& r) {
  if (!r.Error.empty()) {
    workspaceMessage(std::string(kResyncFailed) + r.Error);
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
  workspaceMessage(std::string(kResynced));
}

}  // namespace

bool browsingAction(int action) { return action == GUI_ACTION_RESYNC_CATALOG; }

void applyBrowsingCompletion(driver& d, conn& c, completion& done, bool current) {
  (void)current;  // a resync applies for any run
  if (done.action == GUI_ACTION_RESYNC_CATALOG) resynced(d, c, done.result);
}

}  // namespace vantel::app
