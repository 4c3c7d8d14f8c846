// The request worker: its start on the UI thread, the deadline, the task that runs one request
// on a thread of its own, and the worker's part of applying the completion.
#include <algorithm>
#include <chrono>
#include <thread>

#include "app/loop/agent_calls.h"
#include "app/loop/connect_calls.h"
#include "app/loop/editor_calls.h"
#include "app/loop/explorer_calls.h"
#include "app/loop/gateway_calls.h"
#include "app/loop/requests.h"
#include "app/loop/results_calls.h"
#include "app/loop/transfer_calls.h"
#include "app/loop/wake.h"
#include "app/loop/with_string.h"
#include "app/loop/writes_calls.h"
#include "base/thread.h"
#include "dbclient/drivers/config.h"
#include "dbclient/net/profile_config.h"
#include "dbclient/sql/text.h"
#include "gui/gui.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_actions.h"
#include "gui/gui_driver.h"

namespace vantel::app {
namespace {

using std::chrono::seconds;

// Everything the task reads; owned by the task's thread.
struct task {
  connRef c;
  request r;
  std::shared_ptr<db::Workspace> w;
  Context ctx;
  CancelFunc cancel;
  std::shared_ptr<Signal> done;
  queue<envelope> events;
  queue<completion> completions;
  queue<completion> profileCompletions;
  std::shared_ptr<Signal> shutdown;
  profileWork work;
};

// Only a run streams; any request's "loading" step is forwarded so the screens show progress.
// A run's rows move into its events: the tab's copy of the streamed rows becomes the result, and
// `streamed` counts the rows of the last result set that went that way.
db::EmitFunc emitTo(const task& t, std::optional<std::size_t>& streamed) {
  return [&t, &streamed](const Context& ctx, std::uint64_t session, std::string_view kind, int set,
                         const std::vector<db::Column>& columns,
                         std::vector<db::Row>& rows) -> Status {
    if (t.r.action != GUI_ACTION_RUN_STATEMENT && kind != "loading") return Ok();
    if (kind == "start") streamed = 0;
    if (kind == "rows" && streamed) *streamed += rows.size();
    envelope e{t.r.run, session, std::string(kind), set, columns, std::move(rows)};
    rows.clear();
    // The grid's cells are packed here, off the UI thread, whose intake then only hands them on.
    if (kind == "rows") e.page = packPage(e.rows);
    if (!t.events->Send(ctx, std::move(e))) {
      Status err = ctx.Err();
      return err ? Status(Fail("the event queue was closed")) : err;
    }
    wakeUI();
    return Ok();
  };
}

// A profile connect takes the profile's settings; false when they cannot be built.
bool profileSettings(task& t, completion& out) {
  auto cfg = db::ConfigOf(t.r.profile, t.r.password, t.r.passphrase);
  if (!cfg) {
    out.profileOnly = true;
    out.notice = db::ErrorText(cfg.error());
    return false;
  }
  db::Request& q = t.r.req;
  q.Path = cfg->Path;
  q.Tunnel = cfg->Tunnel;
  q.Auth = cfg->Auth;
  q.Timeout = std::chrono::duration_cast<seconds>(cfg->Timeout).count();
  q.RowLimit = cfg->RowLimit;
  q.Pool = cfg->Pool;
  out.label = t.r.profile.Environment;
  return true;
}

// A structured open saves the form left behind first, in a completion of its own; a profile
// saved for the first time gives the open its workspace key.
void autosaveBeforeOpen(task& t) {
  const profileWork& w = t.work;
  if (!t.r.autosave || !w.profiles || !w.profiles->present()) return;
  store::project* p = w.project && *w.project ? &**w.project : nullptr;
  savedForm saved = saveProfileForm(*w.lock, *w.profiles, p, &*t.r.autosave, "");
  if (saved.profile && t.r.workspaceID.empty()) t.r.workspaceID = saved.profile->ID;
  completion note;
  note.profileOnly = true;
  note.left = t.r.autosave;
  note.autosaved = std::move(saved.profile);
  note.notice = std::move(saved.notice);
  (void)sendToUI(*t.profileCompletions, *t.shutdown, std::move(note));
}

void executePath(task& t, completion& out) {
  if (t.r.action == GUI_ACTION_OPEN_CONNECTION && t.r.structured) {
    autosaveBeforeOpen(t);
    if (!profileSettings(t, out)) return;
  }
  db::Config path;
  path.Path = t.r.req.Path;
  if (auto saved = path.Saved()) out.connection = saved->Path;
  out.result = t.w->Execute(t.ctx, emitTo(t, out.streamedRows), t.r.req);
  out.workspaceID = t.r.workspaceID;
  out.refresh = t.r.req.Refresh;
  out.reload = t.r.reload;
  out.sameTab = t.r.sameTab;
}

void runTask(task t) {
  completion out;
  out.c = t.c;
  out.run = t.r.run;
  out.action = t.r.action;
  out.tab = t.r.tab;
  out.mode = t.r.mode;
  out.fetchMore = t.r.fetchMore;
  if (executeCode(t.r.action)) {
    executePath(t, out);
  } else if (profileAction(t.r.action)) {
    runProfileAction(t.ctx, t.work, t.r, out);
  }
  if (writeTaskCode(t.r.action)) runWriteTask(*t.w, t.ctx, t.r, out);
  if (fileExportCode(t.r.action)) {
    out.exportProgress = t.r.exportProgress;
    runFileExport(t.ctx, *t.w, t.r, out);
  }
  if (importRestoreCode(t.r.action)) runImportRestore(t.ctx, *t.w, t.r, out);
  if (browsingTaskCode(t.r.action)) runBrowsingTask(*t.w, t.ctx, t.r, out);
  if (t.r.action == GUI_ACTION_COMPLETE_SQL) runSQLCompletion(*t.w, t.ctx, t.r, out);
  if (t.r.action == GUI_ACTION_AGENT_PROMPT) nameSharedCell(*t.w, t.ctx, t.r, out);
  if (describeFilterCode(t.r.action)) runDescribeFilter(t.ctx, t.r, out);
  (void)sendToUI(*t.completions, *t.shutdown, std::move(out));
  t.cancel();
  t.done->Close();
}

}  // namespace

// Code 1: a running agent turn and the gateway session belong to the old connection.
void dropConnectionWork(driver& d, conn& c) {
  if (c.agentCancel) {
    c.agentCancel();
    c.agentCancel = nullptr;
    gui_agent_finish("Agent cancelled: connection changed.");
  }
  endGatewaySession(d, c, "database connection changed");
}

namespace {

// Code 1: the strip shows the connect; a failed one restores the status kept here.
void markConnecting(conn& c, const request& r) {
  c.connecting = std::make_shared<request>(r);
  int status = gui_conn_status(c.slot);
  if (status == kStatusOpen) return;
  c.prevStatus = status;
  c.prevNote = status == kStatusClosed ? "This connection is closed." : "";
  if (c.name.empty() && r.structured) c.name = r.profile.Name;
  withString(c.name, [&](const char* name) {
    gui_conn_set(c.slot, name, c.env, kStatusConnecting, "Connecting...");
  });
}

}  // namespace

Duration requestDeadline(const conn& c, const request& r) {
  const gui_action_info* a = gui_action_get(r.action);
  switch (a ? a->deadline : GUI_DEADLINE_DEFAULT) {
    case GUI_DEADLINE_SCRIPT:
      return seconds(std::max<std::int64_t>(c.queryTimeout, 300) + 5);
    case GUI_DEADLINE_45S:
      return seconds(45);
    case GUI_DEADLINE_6MIN:
      return std::chrono::minutes(6);
    case GUI_DEADLINE_300S:
      return seconds(300);
    case GUI_DEADLINE_31MIN:
      return std::chrono::minutes(31);
    case GUI_DEADLINE_24H:
      return std::chrono::hours(24);
    default: {
      std::int64_t timeout = r.req.Timeout;
      Duration connect = r.req.Pool.ConnectTimeout > Duration::zero() ? r.req.Pool.ConnectTimeout
                                                                      : Duration(seconds(5));
      // A profile's connect or test takes the profile's own terms; a tunnel's start may use up
      // the connect timeout before the database connect takes it again.
      if (r.structured &&
          (r.action == GUI_ACTION_OPEN_CONNECTION || r.action == GUI_ACTION_TEST_CONNECTION)) {
        timeout = std::max(timeout, r.profile.QueryTimeout);
        if (r.profile.ConnectTimeout > 0) connect = seconds(r.profile.ConnectTimeout);
        if (!r.profile.Tunnel.empty()) connect *= 2;
      }
      Duration longest = std::max(
          {Duration(seconds(c.queryTimeout)), Duration(seconds(timeout)), Duration(seconds(15))});
      return longest + connect + seconds(5);
    }
  }
}

void startWorker(driver& d, conn& c, std::shared_ptr<request> r) {
  VANTEL_ASSERT_UI_THREAD();
  VANTEL_ASSERT(r && !c.cancel, "the tab's worker already runs a request");
  connRef self = d.slots[static_cast<size_t>(c.slot)];
  VANTEL_ASSERT(self.get() == &c, "a worker starts only for a slot's current record");
  task t;
  // A request no one else holds moves into the task: a script's statements are not copied.
  if (r.use_count() == 1) {
    t.r = std::move(*r);
  } else {
    t.r = *r;
  }
  c.runningTab = t.r.tab;
  c.runningAction = t.r.action;
  c.used = d.now();
  c.done = std::make_shared<Signal>();
  t.w = c.w;
  if (t.r.action == GUI_ACTION_OPEN_CONNECTION) {
    dropConnectionWork(d, c);
    markConnecting(c, t.r);
  }
  Context root = d.services.clock ? Context::Background(d.services.clock) : Context::Background();
  CancelableContext rc = WithTimeout(root, requestDeadline(c, t.r));
  c.cancel = rc.cancel;
  c.requestContext = rc.ctx;
  t.c = std::move(self);
  t.ctx = rc.ctx;
  t.cancel = rc.cancel;
  t.done = c.done;
  t.events = c.events;
  t.completions = d.q.completions;
  t.profileCompletions = d.q.profileCompletions;
  t.work = {d.profileLock.get(), &d.profiles, &d.project, d.configDir};
  t.shutdown = d.q.shutdown;
  startThread("request", [t = std::move(t)]() mutable { runTask(std::move(t)); }).detach();
}

void finishRequest(driver& d, const completion& done) {
  VANTEL_ASSERT_UI_THREAD();
  const connRef& c = done.c;
  if (!c || d.slots[static_cast<size_t>(c->slot)] != c) return;
  c->cancel = nullptr;
  gui_conn_use(c->slot);
  if (done.run == c->runID) gui_request_finish();
  if (c->pending && !c->hold) {
    std::shared_ptr<request> next = std::move(c->pending);
    startWorker(d, *c, std::move(next));
  }
  gui_conn_use(-1);
}

void installRequestHooks(driver& d) {
  d.hooks.dispatch = dispatchAction;
  d.hooks.startWorker = startWorker;
  if (!d.hooks.applyCompletion)
    d.hooks.applyCompletion = [](driver& dr, completion&& done) { finishRequest(dr, done); };
}

}  // namespace vantel::app
