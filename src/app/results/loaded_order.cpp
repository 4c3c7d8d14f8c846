#include "app/results/loaded_order.h"

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/loop/wake.h"
#include "app/loop/with_string.h"
#include "base/thread.h"
#include "dbclient/catalog/cell_literals.h"
#include "dbclient/sql/text.h"
#include "gui/gui.h"
#include "gui/gui_filters.h"
#include "gui/gui_results.h"

namespace vantel::app {

struct loadedOrder {
  db::ExploreInput input;
  std::vector<size_t> order;
  std::atomic<bool> done{false};
  int tab = -1, view = -1, filters = 0;
  std::int64_t generation = 0;
};

namespace {

std::vector<db::RowFilter> screenFilters(const db::Response& r) {
  std::vector<db::RowFilter> filters;
  for (int column = 0; static_cast<std::size_t>(column) < r.Columns.size(); ++column) {
    int row = gui_filter_row(column);
    if (row >= 0) filters.push_back({column, row, gui_filter_exclude(column) != 0});
  }
  return filters;
}

// The rows that stay visible, in their new order, go back to the grid.
void showOrder(driver& d, const std::vector<size_t>& order, int filters) {
  gui_view_reset(static_cast<int>(order.size()), filters);
  for (size_t i = 0; i < order.size(); ++i)
    gui_order_set(static_cast<int>(i), static_cast<int>(order[i]));
  if (d.ui) hob_request_redraw(d.ui);
}

std::string pendingNote(const loadedOrder& job) {
  return (job.input.sorted ? "Sorting " : "Filtering ") +
         db::GroupDigits(static_cast<std::int64_t>(job.input.rows)) + " loaded rows\xE2\x80\xA6";
}

}  // namespace

void orderLoadedRows(driver& d, conn& c, const db::Response& r) {
  c.ordering = nullptr;  // a newer sort or filter makes the running one's order unused
  const std::vector<db::RowFilter> filters = screenFilters(r);
  auto job = std::make_shared<loadedOrder>();
  job->input = db::PrepareExplore(r, filters, gui_sort_column(), gui_sort_descending() != 0);
  job->filters = static_cast<int>(filters.size());
  if (r.Rows.size() <= kInlineOrderRows) {
    gui_order_note("");
    showOrder(d, db::ExploreOrderOf(job->input), job->filters);
    return;
  }
  job->tab = gui_active_tab();
  job->view = gui_view_mode();
  job->generation = gui_data_generation();
  withString(pendingNote(*job), [](const char* note) { gui_order_note(note); });
  c.ordering = job;
  // The job owns its copy of the columns and touches nothing else but the wake, which is a
  // no-op once the window is gone, so the thread may outlive the tab and the window.
  startThread("loaded order", [job] {
    job->order = db::ExploreOrderOf(job->input);
    job->input = db::ExploreInput{};
    job->done.store(true, std::memory_order_release);
    wakeUI();
  }).detach();
}

void takeLoadedOrder(driver& d, conn& c) {
  if (!c.ordering || !c.ordering->done.load(std::memory_order_acquire)) return;
  std::shared_ptr<loadedOrder> job = std::move(c.ordering);
  c.ordering = nullptr;
  gui_order_note("");
  if (job->tab != gui_active_tab() || job->view != gui_view_mode() ||
      job->generation != gui_data_generation())
    return;
  showOrder(d, job->order, job->filters);
}

}  // namespace vantel::app
