// Dispatch of one action code: the runs set, the closed-tab rule, the UI-thread flows, request
// building, the connect checks and the hand-over.
#include <algorithm>
#include <iterator>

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
#include "gui/gui_actions.h"
#include "gui/gui_driver.h"
#include "stores/secrets.h"

namespace vantel::app {
namespace {

constexpr const char* kClosedTab =
    "This connection is closed. Reopen it to run queries or load tables.";
constexpr const char* kDuplicateProfile = "This profile is already open in this tab.";

// Code 5: drops the pending request and cancels what has the worker. A hold's cancel is its
// step's (the statement of the gateway call or agent step that holds the worker); the hold ends
// with its release, not with a completion, so the busy state of the dropped run ends here. A
// running request's completion ends the busy state.
void cancelRequest(conn& c) {
  c.pending = nullptr;
  if (c.cancel) c.cancel();
  if (c.hold) gui_request_finish();
}

// Step 6: another tab holding the same saved profile is shown instead.
bool duplicateProfile(driver& d, const conn& c, const request& r) {
  if (!r.structured || r.profile.ID.empty()) return false;
  for (const auto& other : d.slots) {
    if (!other || other.get() == &c || other->profileID != r.profile.ID) continue;
    if (gui_conn_status(other->slot) == kStatusNew) continue;
    gui_request_finish();
    showSlot(d, other);
    gui_conn_use(other->slot);
    workspaceMessage(kDuplicateProfile, notice::info);
    return true;
  }
  return false;
}

}  // namespace

bool confirmedWrite(int code) {
  const gui_action_info* a = gui_action_get(code);
  return a != nullptr && (a->flags & GUI_ACTION_RUNS_TO_END) != 0;
}

bool executeCode(int code) {
  static constexpr int kCodes[] = {GUI_ACTION_OPEN_CONNECTION,      GUI_ACTION_BROWSE_TABLE,
                                   GUI_ACTION_RUN_STATEMENT,        GUI_ACTION_LOAD_COLUMNS,
                                   GUI_ACTION_BUILD_SELECT,         GUI_ACTION_LOAD_INDEXES,
                                   GUI_ACTION_LOAD_CONSTRAINTS,     GUI_ACTION_LOAD_DDL,
                                   GUI_ACTION_EXPLAIN_QUERY,        GUI_ACTION_TOGGLE_WRITE_MODE,
                                   GUI_ACTION_BEGIN_TRANSACTION,    GUI_ACTION_COMMIT_TRANSACTION,
                                   GUI_ACTION_ROLLBACK_TRANSACTION, GUI_ACTION_RESYNC_CATALOG,
                                   GUI_ACTION_EXPLAIN_ANALYZE_QUERY};
  return std::ranges::find(kCodes, code) != std::end(kCodes);
}

void handOver(driver& d, conn& c, std::shared_ptr<request> r) {
  if (c.hold) {
    c.pending = std::move(r);
  } else if (c.cancel) {
    // A confirmed write runs to its end; the newer request waits behind it.
    if (!confirmedWrite(c.runningAction)) c.cancel();
    c.pending = std::move(r);
  } else {
    startWorker(d, c, std::move(r));
  }
}

namespace {

// The dispatch proper, with the screens' target on the tab.
void dispatchOn(driver& d, int code, conn& c) {
  const gui_action_info* a = gui_action_get(code);
  if (!a) return;
  if (transferUICode(code)) return runTransferAction(d, code, c);
  if (secretsFileCode(code))
    return runSecretsFileAction(code, c, *store::defaultSecretStores().file);
  if (code == GUI_ACTION_EXPORT_AUDIT) return exportAuditLog(d);
  if (snippetCode(code)) return runSnippetAction(d, code, c);
  if (offlineCode(code)) return runOfflineAction(d, code, c);
  if (agentAccountCode(code)) return runAgentAccountAction(d, code, c);
  if (gatewayAction(d, code)) return;
  // Every code of the no-connection group has its handler above; none leaves the tab busy.
  if (a->closed == GUI_CLOSED_RUNS) return gui_request_finish();
  if (gui_conn_status(c.slot) == kStatusClosed && a->closed == GUI_CLOSED_REFUSED) {
    gui_request_finish();
    workspaceMessage(kClosedTab, notice::warning);
    return;
  }
  if (code == GUI_ACTION_CANCEL_REQUEST) return cancelRequest(c);
  if (agentQuestionCode(code)) return runAgentQuestion(d, code, c);
  if (editorUICode(code)) return runEditorAction(d, c, code);
  if (code == GUI_ACTION_SWITCH_DATABASE) return switchDatabase(d, c);
  if (code == GUI_ACTION_COMPLETE_SQL && !completionGoesOn(c)) return;
  if (loadedResultCode(code)) return runLoadedResultAction(d, c, code);
  if (code == GUI_ACTION_BROWSE_TABLE) tablePageTarget(d);
  std::optional<db::ParamValues> params;
  if (statementRunCode(code)) {
    std::optional<runStep> step = prepareStatementRun(d, c, code);
    if (!step) return;
    code = step->code;
    params = std::move(step->params);
  }
  // Scripts and their reviews build their own requests.
  if (scriptCode(code)) return dispatchScript(d, c, code, std::move(params));
  bool built = code == GUI_ACTION_FETCH_MORE_ROWS ||
               (a->runs == GUI_RUNS_WORKER && (executeCode(code) || profileAction(code)));
  built = built || fileExportCode(code);
  built = built || importRestoreCode(code);
  built = built || browsingTaskCode(code);
  built = built || code == GUI_ACTION_COMPLETE_SQL;
  built = built || describeFilterCode(code);
  // Every code has its flow above; one without a request to build only ends the busy state.
  if (!built) return gui_request_finish();
  std::optional<request> r = buildRequest(d, c, code);
  if (!r) return;
  if (params) r->req.Params = std::move(*params);
  if (code == GUI_ACTION_OPEN_CONNECTION && duplicateProfile(d, c, *r)) return;
  if (code == GUI_ACTION_OPEN_CONNECTION && gui_conn_status(c.slot) != kStatusOpen &&
      !makeRoomFor(d, c)) {
    gui_conn_use(c.slot);
    refuseOverLimit(d);
    return;
  }
  gui_conn_use(c.slot);
  handOver(d, c, std::make_shared<request>(std::move(*r)));
}

}  // namespace

void dispatchAction(driver& d, int code, conn& c) {
  VANTEL_ASSERT_UI_THREAD();
  gui_conn_use(c.slot);
  dispatchOn(d, code, c);
  gui_conn_use(-1);
}

}  // namespace vantel::app
