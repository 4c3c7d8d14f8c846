/*
 * Counts rows, lists databases and loads the ER diagram for a tab's request. browsingFields first
 * copies what the count needs from the tab into the request, so runBrowsingTask works without the
 * tab and leaves a result or an error in the completion.
 */
#include "app/browsing_tasks.h"

#include "app/conn.h"
#include "dbclient/catalog/catalog_objects.h"
#include "dbclient/catalog/er_diagram.h"
#include "dbclient/catalog/table_pages.h"
#include "gui/gui_action_codes.h"

namespace vantel::app {

// Keep in step with the cases of runBrowsingTask: a code accepted only here would leave the
// completion unfilled.
bool browsingTaskCode(int code) {
  return code == GUI_ACTION_COUNT_ROWS || code == GUI_ACTION_LIST_DATABASES ||
         code == GUI_ACTION_LOAD_ER_DIAGRAM;
}

void browsingFields(const conn& c, request& r) {
  if (r.action != GUI_ACTION_COUNT_ROWS || r.tab < 0 || r.tab >= kResultTabs) return;
  const db::Response& data = c.snapshots[static_cast<size_t>(r.tab)][kViewData];
  r.req.Table = data.Table;
  // Without page details the filter is empty.
  r.req.Filter = data.TablePage ? data.TablePage->Filter : "";
}

void runBrowsingTask(db::Workspace& w, const Context& ctx, const request& r, completion& out) {
  switch (r.action) {
    case GUI_ACTION_COUNT_ROWS:
      // Each case has an error field of its own, so a failure is reported for that action alone.
      if (auto n = db::CountRows(w, ctx, r.req.Table, r.req.Filter)) {
        out.rowCount = *n;
      } else {
        out.countError = n.error();
      }
      break;
    case GUI_ACTION_LIST_DATABASES:
      if (auto list = db::ListDatabases(&w, ctx)) {
        out.databases = std::move(*list);
      } else {
        out.databasesError = list.error();
      }
      break;
    case GUI_ACTION_LOAD_ER_DIAGRAM:
      if (auto graph = db::ERDiagram(w, ctx)) {
        out.erDiagram = std::move(*graph);
      } else {
        out.erError = graph.error();
      }
      break;
    default:
      break;
  }
}

}  // namespace vantel::app
