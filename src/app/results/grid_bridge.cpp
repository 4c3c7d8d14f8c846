#include "app/results/grid_bridge.h"

#include <iterator>
#include <optional>
#include <utility>

#include "app/agent/agent.h"
#include "app/gateway/gateway.h"
#include "app/loop/grid_page.h"
#include "app/loop/hold_chain.h"
#include "app/results/loaded_order.h"
#include "app/results/result_views.h"
#include "base/background_release.h"
#include "gui/gui.h"
#include "gui/gui_results.h"

namespace vantel::app {
namespace {

constexpr int kActionCsvImport = 64;
constexpr int kActionExportQuery = 23;
constexpr int kActionExportTable = 25;
constexpr int kActionRestore = 112;
constexpr int kActionHeld = -2;

void applyUpdate(driver& d, conn& c, agentEnvelope&& u) {
  if (u.turn != c.agentTurn) return;
  if (d.grid.services.applyAgentUpdate) d.grid.services.applyAgentUpdate(c, std::move(u));
}

void appendRows(std::vector<db::Row>& to, std::vector<db::Row>&& rows) {
  to.insert(to.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
}

// Earlier results' rows replaced by a new run, kept (on the UI thread) until a run completes or a
// tab closes and then freed on the release thread: freed while the new run streams, that thread
// would contend with the worker's allocations for the same heap; freed here, a large result
// stalls a frame.
std::vector<std::vector<db::Row>>& retiredRows() {
  static std::vector<std::vector<db::Row>> rows;
  return rows;
}

// A stream's grid holds no dataset until its completion names one; the grid would otherwise
// keep the previous result's id and the completion could not tell the streamed rows from it.
void startStreamedGrid(const std::vector<db::Column>& columns) {
  gui_dataset_begin(0, 0, 0);
  columnsToC(columns);
  gui_dataset_end();
}

// An event of run `run`, taken into the running tab's grid and copy.
bool streamedEvent(const conn& c, const envelope& e, std::uint64_t run) {
  return e.run == run && e.session == c.sessionID && c.runningTab >= 0 &&
         c.runningTab < kResultTabs;
}

void applyStreamed(driver& d, conn& c, envelope&& e) {
  if (d.grid.screens.sideUse) d.grid.screens.sideUse(c.runningTab);
  db::Response& copy = c.snapshots[static_cast<size_t>(c.runningTab)][kViewData];
  bool shown = gui_active_tab() == c.runningTab;
  if (e.kind == "loading") {
    gui_loading();
  } else if (e.kind == "start") {
    copy.Columns.clear();
    if (!copy.Rows.empty()) retiredRows().push_back(std::move(copy.Rows));
    copy.Rows.clear();
    if (shown) startStreamedGrid(e.columns);
  } else if (e.kind == "rows" && shown) {
    auto start = static_cast<int>(copy.Rows.size());
    // Rows no worker packed are packed here, so one path feeds the grid.
    if (!e.page) e.page = packPage(e.rows);
    pageToC(start, *e.page);
  }
  // The copy takes the rows by move, as whole rows: the texts the grid shows stay in place.
  if (e.kind == "rows") {
    appendRows(copy.Rows, std::move(e.rows));
  } else {
    copy.Apply(e.kind, e.set, e.columns, e.rows);
  }
}

// The running request's events only; a late one of an ended run is dropped.
void applyEvent(driver& d, conn& c, envelope&& e) {
  if (c.cancel && streamedEvent(c, e, c.runID)) applyStreamed(d, c, std::move(e));
}

// The next agent update: the queue's first, else the answer text that waited for room on it.
std::optional<agentEnvelope> nextAgentUpdate(conn& c) {
  if (auto u = c.agentUpdates->TryRecv()) return std::move(*u);
  return c.agentDeltas ? c.agentDeltas->takeWaiting(*c.agentUpdates) : std::nullopt;
}

// Step 2: events and agent updates until the budget is spent, taking the two queues in turn.
void takeMessages(driver& d, conn& c) {
  SteadyTime deadline = d.now() + kStepBudget;
  bool eventFirst = true;
  while (d.now() < deadline) {
    bool took = false;
    for (int i = 0; i < 2 && !took; ++i) {
      if ((i == 0) == eventFirst) {
        if (auto e = c.events->TryRecv()) applyEvent(d, c, std::move(*e)), took = true;
      } else if (auto u = nextAgentUpdate(c)) {
        applyUpdate(d, c, std::move(*u)), took = true;
      }
    }
    if (!took) return;
    eventFirst = !eventFirst;
  }
}

void endHold(driver& d, conn& c) {
  if (!c.hold || !c.hold->done->IsClosed()) return;
  if (!c.hold->gateway) c.stepCancel = nullptr;
  c.hold = nullptr;
  c.cancel = nullptr;
  while (auto u = c.agentUpdates->TryRecv()) applyUpdate(d, c, std::move(*u));
  gui_tx_state(c.w && c.w->Transaction().first ? 1 : 0);
  if (c.agentCommitted && !c.cancel) {
    c.agentCommitted = false;
    if (d.grid.services.catalogChanged) d.grid.services.catalogChanged(c);
  }
  if (c.pending) {
    std::shared_ptr<request> next = std::move(c.pending);
    c.pending = nullptr;
    if (d.hooks.startWorker) d.hooks.startWorker(d, c, std::move(next));
  }
}

// The worker for `h`: gateway holds waiting together share one grant as a chain.
std::shared_ptr<workerHold> grantOne(std::shared_ptr<workerHold> h,
                                     std::vector<std::shared_ptr<workerHold>>& waiting) {
  if (!h) return nullptr;
  if (h->gateway) return holdChain::start(std::move(h), waiting);
  return h->grant() ? h : nullptr;
}

// Step 5: a pending request of the user goes before every waiting hold, also before the
// members of a running chain not yet granted.
void grantHolds(driver& d, conn& c) {
  if (c.pending && c.hold) holdChain::stop(c.hold, c.holds);
  while (!c.cancel && !c.pending && !c.holds.empty()) {
    std::shared_ptr<workerHold> h = std::move(c.holds.front());
    c.holds.erase(c.holds.begin());
    h = grantOne(std::move(h), c.holds);
    if (!h) continue;
    c.hold = h;
    // The worker counts as busy exactly while cancel is set, also for a hold without one.
    c.cancel = h->cancel ? h->cancel : CancelFunc([] {});
    c.done = h->done;
    c.runningAction = kActionHeld;
    c.used = d.now();
  }
}

void pushProgress(driver& d, conn& c) {
  if (!c.cancel) return;
  switch (c.runningAction) {
    case kActionCsvImport:
      if (d.grid.services.csvProgress) d.grid.services.csvProgress(c);
      break;
    case kActionExportQuery:
    case kActionExportTable:
      if (c.exportProgress && d.grid.screens.exportProgress) {
        double seconds = std::chrono::duration<double>(d.now() - c.exportStarted).count();
        d.grid.screens.exportProgress(c.exportProgress->Rows.load(), c.exportProgress->Bytes.load(),
                                      seconds);
      }
      break;
    case kActionRestore:
      if (d.grid.services.restoreProgress) d.grid.services.restoreProgress(c);
      break;
    default:
      break;
  }
}

}  // namespace

void gridSlotStep(driver& d, conn& c) {
  takeMessages(d, c);
  takeLoadedOrder(d, c);
  if ((c.events->size() > 0 || c.agentUpdates->size() > 0) && d.ui) hob_request_redraw(d.ui);
  endHold(d, c);
  grantHolds(d, c);
  // Calls queued on the tab start now; their database work waits for a hold.
  if (const connRef& self = d.slots[static_cast<size_t>(c.slot)];
      self.get() == &c && !c.gwCalls.empty())
    startGatewayCalls(d, self);
  pushProgress(d, c);
}

void releaseRetiredRows() {
  if (!retiredRows().empty()) ReleaseInBackground(retiredRows());
}

void takeStreamedRows(driver& d, conn& c, completion& done) {
  releaseRetiredRows();
  // A run that failed after rows had streamed keeps them: its error says the result is
  // incomplete and how many rows came.
  const bool failed = !done.result.Error.empty();
  if (!done.streamedRows || (failed && *done.streamedRows == 0)) return;
  while (auto e = c.events->TryRecv()) {
    // The run's "loading" is long past: the completion has ended the busy state.
    if (streamedEvent(c, *e, done.run) && e->kind != "loading") applyStreamed(d, c, std::move(*e));
  }
  const bool inRange = c.runningTab >= 0 && c.runningTab < kResultTabs;
  std::vector<db::Row>* copy =
      inRange ? &c.snapshots[static_cast<size_t>(c.runningTab)][kViewData].Rows : nullptr;
  if (!copy || copy->size() != *done.streamedRows) {
    if (!failed)
      done.result.Error = "the result's rows did not all arrive; run the statement again";
    return;
  }
  // A result bound for another view of the tab leaves the streamed copy its rows.
  if (done.mode != kViewData) {
    done.result.Rows = *copy;
    return;
  }
  done.result.Rows = std::move(*copy);
  copy->clear();
}

void installGridBridge(driver& d) { d.hooks.slotStep = gridSlotStep; }

}  // namespace vantel::app
