// Pending grid edits: their review before the commit, and what the commit's completion shows,
// audits and marks stale.
#include <fmt/format.h>

#include "app/loop/requests.h"
#include "app/writes/script_runs.h"
#include "app/writes/script_tabs.h"
#include "app/writes/write_history.h"
#include "dbclient/sql/text.h"
#include "dbclient/writes/edit_plan.h"
#include "gui/gui.h"
#include "gui/gui_edits.h"

namespace vantel::app {
namespace {

constexpr const char* kBusy = "wait for the current request to finish";
constexpr const char* kOtherPage =
    "pending changes no longer match the loaded page; discard them and reload";

struct pendingEdits {
  std::vector<db::CellEdit> cells;
  std::vector<int> deleted;
  int newRows = 0;
};

// Copies the GUI's pending edits into one value for the planner. Nothing is cleared here, so the
// edits are still pending after a review, whatever it shows.
pendingEdits readEdits() {
  pendingEdits p;
  for (int i = 0; i < gui_edit_count(); ++i)
    p.cells.push_back(db::CellEdit{gui_edit_row(i), gui_edit_column(i), gui_edit_null(i) != 0,
                                   gui_edit_value(i)});
  for (int i = 0; i < gui_edit_delete_count(); ++i) p.deleted.push_back(gui_edit_deleted(i));
  p.newRows = gui_edit_new_rows();
  return p;
}

// {"id", "region"} becomes "id, region"; an empty list gives an empty string.
std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

}  // namespace

// Builds the plan for the pending edits and shows it for confirmation; nothing is written to the
// database here. Each way through ends in one gui_edit_review call, with either the SQL and its
// summary or an error.
void reviewEdits(driver& d, conn& c) {
  int tab = gui_edit_tab();
  if (d.grid.screens.sideUse) d.grid.screens.sideUse(tab);
  std::string error;
  // A tab index out of range leaves page null, which is refused below with the same text as a page
  // from another dataset. Edits name their rows by position, so on another dataset row 3 could be
  // a different record.
  const db::Response* page =
      tab >= 0 && tab < kResultTabs ? &c.snapshots[static_cast<size_t>(tab)][kViewData] : nullptr;
  if (c.runsRequest()) {
    error = kBusy;
  } else if (!page || static_cast<std::uint64_t>(gui_edit_dataset()) != page->DatasetID || !c.w) {
    // The edits stay pending; only a reload and a discard fit them to the page again.
    error = kOtherPage;
  } else {
    pendingEdits p = readEdits();
    Result<db::EditPlan> plan = db::PlanEdits(*c.w, *page, p.cells, p.newRows, p.deleted);
    // A failed plan is replaced by an empty one, so the statements of an earlier review do not
    // stay in the tab.
    c.editPlan = plan ? std::move(*plan) : db::EditPlan{};
    if (!plan) error = db::ErrorText(plan.error());
  }
  gui_request_finish();
  std::string summary, warning;
  // An empty error also proves that page is not null, since a null page has set kOtherPage above.
  if (error.empty()) {
    std::vector<std::string> key;
    if (page->TablePage) key = page->TablePage->Key;
    summary = fmt::format("{} in {}, keyed by {}. Each statement must affect exactly one row.",
                          editCounts(c.editPlan), db::DisplayText(page->Table), joined(key));
    if (c.editPlan.Deletes > 0)
      warning =
          fmt::format("Deletes {} row(s) permanently. Foreign keys may cascade to other tables.",
                      c.editPlan.Deletes);
  }
  // After a busy or page error c.editPlan may still hold an earlier plan, so its SQL is shown only
  // when this review succeeded.
  std::string sql = error.empty() ? c.editPlan.SQL() : "";
  gui_edit_review(sql.c_str(), summary.c_str(), warning.c_str(), error.c_str());
}

void applyEditsCompletion(driver& d, conn& c, const completion& done) {
  const db::Response& r = done.result;
  // Asked when the completion is applied: an open transaction means the edits have run but are not
  // yet permanent.
  bool open = c.w && c.w->Transaction().first;
  // Committed is tested first, so a failure inside an open transaction is recorded as failed. It
  // is also true for edits applied in such a transaction, which is why open decides between the
  // other two.
  std::string outcome = !r.Committed ? "confirmed, failed"
                        : open       ? "confirmed, in transaction"
                                     : "confirmed, committed";
  // The plan that ran comes with the completion; c.editPlan may have been replaced by a later
  // review.
  const db::EditPlan& p = done.edited;
  // Written before the failure branch returns, so failed and cancelled commits are recorded too.
  // Rows 2, Inserts 1 and Deletes 3 are recorded as 6.
  recordAudit(d, c, "user", "edit", p.SQL(), p.Rows + p.Inserts + p.Deletes, outcome, r.Error);
  recordWriteHistory(d, c, !r.Committed, p.Rows + p.Inserts + p.Deletes, r.DurationMS, p.SQL());
  if (d.grid.screens.sideUse) d.grid.screens.sideUse(gui_edit_tab());
  if (!r.Committed) {
    // An empty error text without a commit is shown as a cancellation. The return below skips
    // gui_edits_committed, so the edits stay pending and can be tried again.
    std::string message =
        r.Error.empty() ? "Commit cancelled. Nothing was committed; changes are still pending."
                        : r.Error;
    gui_edit_review("", "", "", message.c_str());
    return;
  }
  gui_edits_committed();
  markStale(d, c);
  // Remembers the edits as part of the open transaction, since their fate is settled only when
  // that ends.
  if (open) c.txRan.push_back("the grid edits (" + editCounts(p) + ")");
  workspaceMessage(
      open ? fmt::format("Applied {} in the open transaction; nothing is committed until you "
                         "press Commit.",
                         editCounts(p))
           : fmt::format("Committed {}. Other retained table previews may be stale; refresh them.",
                         editCounts(p)),
      notice::success);
}

}  // namespace vantel::app
