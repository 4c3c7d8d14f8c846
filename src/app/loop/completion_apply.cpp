/*
 * Routes one finished completion to the tab it belongs to and runs the handlers for its action
 * code. applyCompletion drops a completion whose record has left its slot, sends agent turns and
 * gateway calls down short paths of their own, and takes the others through the shared steps.
 * Those end in tail, which retires the tab after a lost transaction or starts the waiting request.
 * The addressed tab is shared state of the gui calls, set for the handlers and cleared at the end.
 */
#include "app/loop/completion_apply.h"

#include "app/loop/agent_calls.h"
#include "app/loop/connect_calls.h"
#include "app/loop/editor_calls.h"
#include "app/loop/explorer_calls.h"
#include "app/loop/gateway_calls.h"
#include "app/loop/requests.h"
#include "app/loop/results_calls.h"
#include "app/loop/transfer_calls.h"
#include "app/loop/with_string.h"
#include "app/loop/writes_calls.h"
#include "gui/gui.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_connections.h"

namespace vantel::app {
namespace {

constexpr int kActionAgentTurn = 11;
constexpr int kActionGatewayCall = -1;

// Actions whose current run ends as a query, explain or view result.
bool queryAction(int action) {
  // A code not listed here does not reach applyQueryCompletion or applyRestoreSteps from
  // applyCompletion.
  switch (action) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 19:
    case 20:
    case 21:
    case 31:
    case 44:
    case 116:
      return true;
    default:
      return false;
  }
}

void startPending(driver& d, conn& c) {
  // While a hold is set the request stays in pending. Otherwise the move empties pending, so it
  // starts only once.
  if (!c.pending || c.hold) return;
  std::shared_ptr<request> next = std::move(c.pending);
  if (d.hooks.startWorker) {
    d.hooks.startWorker(d, c, std::move(next));
  } else {
    startWorker(d, c, std::move(next));
  }
}

// A lost transaction retires the tab; nothing else of the tail runs then.
void tail(driver& d, const connRef& c, bool lost) {
  if (lost) {
    // The waiting request is dropped, not run on a connection whose transaction is gone.
    c->pending = nullptr;
    gui_write_state(0);
    retireSlot(d, c, std::string(kLostTransaction));
    return;
  }
  if (c->agentCommitted) {
    // Cleared before the hook runs, so one commit is announced once.
    c->agentCommitted = false;
    if (d.grid.services.catalogChanged) d.grid.services.catalogChanged(*c);
    renewTwin(*c);
  }
  startPending(d, *c);
}

// The autosave a structured open made before it connected.
void applyOpenAutosave(driver& d, completion& done) {
  noteSavedProfile(done.autosaved ? &*done.autosaved : nullptr, done.left ? &*done.left : nullptr,
                   d.formBaseline);
  {
    std::lock_guard hold(*d.profileLock);
    profilesToC(&d.profiles, d.project ? &*d.project : nullptr);
  }
  if (!done.autosaved) withString(done.notice, gui_connection_status);
}

}  // namespace

void applyCompletion(driver& d, completion&& done) {
  VANTEL_ASSERT_UI_THREAD();
  // No tab is addressed during the checks, so an early return leaves none addressed.
  gui_conn_use(-1);
  connRef c = done.c;
  if (!c && done.profileOnly) return applyOpenAutosave(d, done);
  if (!c || c->slot < 0 || c->slot >= kSlotCount) return;
  // A restore is finished even after its record has left the slot; the next check then ends the
  // work.
  if (done.action == GUI_ACTION_RESTORE_DATABASE && d.slots[static_cast<size_t>(c->slot)] != c)
    finishClosedRestore(d, done);
  if (d.slots[static_cast<size_t>(c->slot)] != c) return;
  gui_conn_use(c->slot);
  // Agent turns and gateway calls return before the cancel function is cleared, because a request
  // of the same tab may still be running.
  if (done.action == kActionAgentTurn) {
    completeAgentTurn(d, *c, done);
    gui_conn_use(-1);
    return;
  }
  if (done.action == kActionGatewayCall) {
    completeGatewayCall(d, *c, done);
    gui_conn_use(-1);
    return;
  }

  // Marks the request as ended, which has to happen before tail can start the next one.
  c->cancel = nullptr;
  auto [open, lost] = c->w ? c->w->Transaction() : std::pair<bool, bool>{false, false};
  gui_tx_state(open ? 1 : 0);
  // Writing follows the worker's writer session once a switch succeeded.
  if (done.action == GUI_ACTION_TOGGLE_WRITE_MODE && done.result.Error.empty())
    gui_write_state(done.result.WriteMode ? 1 : 0);
  if (d.grid.screens.sideUse) d.grid.screens.sideUse(c->runningTab);
  // A cancelled run's late completion carries an older number. It skips the query result, but the
  // shared steps and tail still run.
  bool current = done.run == c->runID;
  if (current) gui_request_finish();

  if (current && !done.profileOnly && queryAction(done.action)) {
    applyQueryCompletion(d, *c, done);
    applyRestoreSteps(d, *c, done);
  }
  if (done.profileOnly && done.action == GUI_ACTION_OPEN_CONNECTION) {
    // The earlier status returns only if the tab still shows connecting, so a newer status is not
    // overwritten.
    if (gui_conn_status(c->slot) == kStatusConnecting)
      setSlotStatus(d, *c, c->prevStatus, c->prevNote);
    c->connecting = nullptr;
  }
  if (done.profileOnly) applyProfileCompletion(d, done);
  if (writeCompletion(done.action)) applyWriteCompletion(d, *c, done, current);
  if (fileExportCode(done.action)) applyExportCompletion(*c, done);
  if (importRestoreCode(done.action)) applyImportRestore(d, *c, done);
  if (browsingAction(done.action)) applyBrowsingCompletion(d, *c, done, current);
  if (done.action == GUI_ACTION_COMPLETE_SQL) applySQLCompletion(done, current);
  if (done.action == GUI_ACTION_AGENT_PROMPT) applySharedCell(d, *c, done);
  if (describeFilterCode(done.action)) applyDescribedFilter(done);
  // Comes last because it may retire the record the handlers use; the local reference keeps that
  // record alive meanwhile.
  tail(d, c, lost);
  gui_conn_use(-1);
}

void installCompletionApply(driver& d) {
  d.hooks.applyCompletion = applyCompletion;
  installAgentQuestions(d);
}

}  // namespace vantel::app
