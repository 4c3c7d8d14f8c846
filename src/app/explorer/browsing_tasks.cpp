/*
 * Splits a browsing request between two threads. browsingFields fills the request from the screen
 * and the tab's snapshots on the UI thread; runBrowsingTask later works from that request on the
 * worker. The worker function is given no conn, so whatever it needs from the tab must already be
 * in the request. A task leaves either its answer or its error in the completion.
 */
#include "app/explorer/browsing_tasks.h"

#include "app/loop/conn.h"
#include "dbclient/catalog/catalog_objects.h"
#include "dbclient/catalog/er_diagram.h"
#include "dbclient/catalog/references.h"
#include "dbclient/catalog/table_pages.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_results.h"

namespace vantel::app {

// Keep in step with the switch in runBrowsingTask: a code accepted here without a case there would
// finish with neither an answer nor an error.
bool browsingTaskCode(int code) {
  return code == GUI_ACTION_COUNT_ROWS || code == GUI_ACTION_LIST_DATABASES ||
         code == GUI_ACTION_LOAD_ER_DIAGRAM || code == GUI_ACTION_INSPECT_REFERENCE;
}

void browsingFields(const conn& c, request& r) {
  if (r.tab < 0 || r.tab >= kResultTabs) return;
  if (r.action == GUI_ACTION_INSPECT_REFERENCE) {
    r.row = gui_selected_row();
    r.column = gui_selected_column();
    // Leaving here sets no r.inspect; inspectReference then uses an empty response in its place.
    if (r.mode < 0 || r.mode >= kResultViews) return;
    // The lookup needs the view's columns, references and session, and the selected row only:
    // a large result is not copied on the UI thread.
    const db::Response& view = c.snapshots[static_cast<size_t>(r.tab)][static_cast<size_t>(r.mode)];
    auto picked = std::make_shared<db::Response>();
    picked->SessionID = view.SessionID;
    picked->Table = view.Table;
    picked->Columns = view.Columns;
    picked->References = view.References;
    if (r.row >= 0 && static_cast<size_t>(r.row) < view.Rows.size()) {
      picked->Rows.push_back(view.Rows[static_cast<size_t>(r.row)]);
      // The copy holds a single row, so the index moves with it: row 250 of the view becomes row 0
      // of picked. An index outside the view keeps its value and picked gets no rows.
      r.row = 0;
    }
    r.inspect = std::move(picked);
    return;
  }
  if (r.action != GUI_ACTION_COUNT_ROWS) return;
  // The count follows the data view whatever r.mode says, under the filter that page carries.
  const db::Response& data = c.snapshots[static_cast<size_t>(r.tab)][kViewData];
  r.req.Table = data.Table;
  r.req.Filter = data.TablePage ? data.TablePage->Filter : "";
}

namespace {

void inspectReference(db::Workspace& w, const Context& ctx, const request& r, completion& out) {
  static const db::Response kNone;
  auto preview = db::InspectReference(w, ctx, r.row, r.column, r.inspect ? *r.inspect : kNone);
  if (preview) {
    out.reference = std::move(*preview);
    return;
  }
  // The read's own error stands unless the context reports kCanceled; a context ended for another
  // reason leaves it in place.
  out.referenceError = preview.error();
  // A cancel by the user ends the read with whatever error the driver saw.
  if (Status done = ctx.Err(); !done && done.error().Is(kCanceled))
    out.referenceError = done.error();
}

}  // namespace

void runBrowsingTask(db::Workspace& w, const Context& ctx, const request& r, completion& out) {
  switch (r.action) {
    case GUI_ACTION_COUNT_ROWS:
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
    case GUI_ACTION_INSPECT_REFERENCE:
      inspectReference(w, ctx, r, out);
      break;
    default:
      break;
  }
}

}  // namespace vantel::app
