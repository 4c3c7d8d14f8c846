/*
 * Takes a file export from the dialog to its outcome line. exportFields gathers the dialog's and
 * grid's state into a store::fileExport attached to the request, runFileExport saves it and leaves
 * a message or an error in the completion, and applyExportCompletion shows which it was. Query and
 * table exports also share progress counters between the tab, the request and the job.
 */
#include "app/transfer/file_exports.h"

#include <fmt/format.h>

#include <memory>
#include <vector>

#include "app/editor/editor.h"
#include "dbclient/drivers/session_errors.h"
#include "dbclient/sql/params.h"
#include "dbclient/sql/text.h"
#include "gui/gui.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_jobs.h"
#include "gui/gui_results.h"
#include "stores/file_export.h"

namespace vantel::app {
namespace {

// Only words the deadline message in exportOutcome; changing it moves no limit here.
constexpr int kQueryExportMinutes = 30;

bool within(int index, size_t size) { return index >= 0 && static_cast<size_t>(index) < size; }

// The tab's current view as the grid shows it.
const db::Response& currentView(const conn& c, int tab, int mode) {
  // An index out of range, or a stored view without columns, falls back to the connection's own
  // data.
  if (within(tab, kResultTabs) && within(mode, kResultViews)) {
    const db::Response& shown = c.snapshots[static_cast<size_t>(tab)][static_cast<size_t>(mode)];
    if (!shown.Columns.empty()) return shown;
  }
  return c.data;
}

// Finishes both the request and the dialog, for a request that goes no further. The 1 marks a
// failure, as in applyExportCompletion.
void refuse(const std::string& text) {
  gui_request_finish();
  gui_export_finish(text.c_str(), 1);
}

}  // namespace

// Relies on the export codes being consecutive, as does the mode computed in exportFields.
bool fileExportCode(int code) {
  return code >= GUI_ACTION_EXPORT_LOADED && code <= GUI_ACTION_EXPORT_TABLE;
}

// On false the request has already been finished here and must not be passed on; `r.file` is set
// only on success.
bool exportFields(driver& d, conn& c, request& r) {
  auto job = std::make_shared<store::fileExport>();
  job->mode = r.action - GUI_ACTION_EXPORT_LOADED;
  job->path = gui_export_path();
  job->format = gui_export_format();
  job->query = gui_export_query();
  job->dialect = c.dialect;
  if (r.action == GUI_ACTION_EXPORT_QUERY) {
    std::vector<std::string> names = db::Params(job->query, c.dialect);
    bool confirmed = d.screens.paramsTakeConfirmed() != 0;
    if (!names.empty()) {
      // Unconfirmed parameters end this request and open the question for their values, with the
      // action passed along.
      if (!confirmed) {
        gui_request_finish();
        askParams(r.action, names, job->query, c.dialect);
        return false;
      }
      runParams filled = readRunParams(names);
      if (!filled.unfilled.empty()) {
        refuse(fmt::format("fill in a value for :{} to export. Nothing was exported",
                           filled.unfilled));
        return false;
      }
      job->params = std::move(filled.values);
    }
  }
  job->row = d.screens.selectedRow();
  job->column = d.screens.selectedColumn();
  job->source = currentView(c, r.tab, r.mode);
  if (r.action == GUI_ACTION_EXPORT_QUERY || r.action == GUI_ACTION_EXPORT_TABLE) {
    c.exportProgress = std::make_shared<db::ExportProgress>();
    c.exportStarted = d.now();
    r.exportProgress = c.exportProgress;
    // A plain pointer: the share in `r` keeps the counters alive for the job even after the tab
    // drops its own.
    job->progress = c.exportProgress.get();
  }
  if (r.action == GUI_ACTION_EXPORT_TABLE) {
    if (int t = gui_export_table(); within(t, c.tables.size()))
      job->table = c.tables[static_cast<size_t>(t)];
    job->filter = gui_export_filter();
    job->descending = gui_export_descending() != 0;
    int tab = gui_export_tab();
    if (tab >= 1 && tab <= 8 && tab < kResultTabs) {
      const auto& columns = c.snapshots[static_cast<size_t>(tab)][kViewData].Columns;
      // The dialog gives a position in that tab's data view, resolved to a name here; without a
      // valid tab and position no order column is set.
      if (int col = gui_export_order_column(); within(col, columns.size()))
        job->orderColumn = columns[static_cast<size_t>(col)].Name;
    }
  }
  int visible = gui_visible_count();
  // A negative count must not reach the cast, where -1 would become an enormous size.
  job->order.reserve(static_cast<size_t>(std::max(visible, 0)));
  for (int i = 0; i < visible; ++i) job->order.push_back(gui_visible_row(i));
  r.file = std::move(job);
  return true;
}

void runFileExport(const Context& ctx, db::Workspace& w, const request& r, completion& out) {
  if (!r.file) {
    out.fileError = Error("unknown file export");
    return;
  }
  Result<std::string> saved = r.file->save(ctx, w);
  if (saved) {
    out.fileMessage = std::move(*saved);
  } else {
    out.fileError = std::move(saved.error());
  }
}

std::string exportOutcome(int action, const completion& done) {
  if (!done.fileError) return done.fileMessage;
  const Error& e = *done.fileError;
  if (e.Is(kCanceled))
    return "Export cancelled. No output was saved; the loaded result is unchanged.";
  // Only query and table exports name the minute limit; the others get a general timeout text.
  if (e.Is(kDeadlineExceeded)) {
    if (action == GUI_ACTION_EXPORT_QUERY || action == GUI_ACTION_EXPORT_TABLE) {
      return fmt::format(
          "Export stopped at its {}-minute limit. No output was saved; narrow the query or table "
          "filter.",
          kQueryExportMinutes);
    }
    return "Export timed out. No output was saved; narrow the query or value.";
  }
  // A new read whose connection ended half-way published nothing.
  if (e.Is(db::errResultIncomplete)) return db::ErrorText(e) + ". No output was saved.";
  return db::ErrorText(e);
}

void applyExportCompletion(conn& c, const completion& done) {
  // Compares pointers, so the completion of an earlier export leaves the counters of a newer one
  // in place.
  if (c.exportProgress == done.exportProgress) c.exportProgress = nullptr;
  std::string text = exportOutcome(done.action, done);
  gui_export_finish(text.c_str(), done.fileError ? 1 : 0);
}

}  // namespace vantel::app
