// The connection and session part of a query or view completion: the strip after a connect,
// a failed connect's message and record, and the reset when the answer comes from a new
// session.
#include <algorithm>

#include "app/agent/agent.h"
#include "app/explorer/explorer.h"
#include "app/loop/agent_calls.h"
#include "app/loop/completion_apply.h"
#include "app/loop/requests.h"
#include "app/loop/with_string.h"
#include "app/loop/workspace_capture.h"
#include "app/results/results.h"
#include "dbclient/drivers/config.h"
#include "gui/gui.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_actions.h"
#include "gui/gui_connections.h"
#include "gui/gui_drafts.h"
#include "gui/gui_shell.h"
#include "gui/gui_updates.h"

namespace vantel::app {
namespace {

constexpr const char* kEnvWords[] = {"development", "staging", "production"};
constexpr const char* kSavedDatabaseFailed =
    "Saved database could not be opened. SQL draft preserved; use Open to choose a connection.";
constexpr const char* kSavedTableGone =
    "Saved table is unavailable in the current catalog. SQL draft preserved; choose another "
    "table.";

void takeProfile(conn& c, const db::Profile& p) {
  if (!p.Name.empty()) c.name = p.Name;
  for (int i = 0; i < 3; ++i)
    if (p.Environment == kEnvWords[i]) c.env = i;
  if (p.IdleClose < 0) {
    c.idleAfter = Duration::zero();
  } else {
    c.idleAfter = p.IdleClose == 0 ? kDefaultIdleAfter : std::chrono::minutes(p.IdleClose);
  }
}

void opened(driver& d, conn& c, const completion& done) {
  const db::Response& r = done.result;
  c.connection.Path = done.connection;
  c.label = done.label;
  c.fresh = false;
  c.open = c.connecting;
  c.used = d.now();
  c.name = r.Database;
  c.env = kEnvDevelopment;
  c.idleAfter = kDefaultIdleAfter;
  if (c.open && c.open->structured) {
    takeProfile(c, c.open->profile);
  } else if (!done.workspaceID.empty()) {
    // A URL reopened under a saved profile's key takes that profile's name and settings.
    if (foundProfile p = findProfile(d, done.workspaceID); p.found) {
      takeProfile(c, p.profile);
      c.label = p.profile.Environment;
    }
  }
  setSlotStatus(d, c, kStatusOpen, r.Database + " / read-only by default");
  if (d.shown.get() == &c) {
    d.state.Connection = c.connection;
    withString(c.label, gui_connection_label);
  }
}

// The engine a connect aimed at, read from the path it tried; the tab's dialect is still the
// one of its earlier connection. Empty when the path names no engine.
std::string attemptedEngine(const completion& done) {
  db::Config tried;
  tried.Path = done.connection;
  Result<db::Locator> at = tried.locator();
  return at ? at->Dialect : std::string();
}

void connectFailed(driver& d, const completion& done) {
  const db::Response& r = done.result;
  withString(r.Error, gui_connection_status);
  if (d.diagnostics)
    d.diagnostics->Record(std::nullopt, "connection", "connect", attemptedEngine(done), "",
                          r.Error);
  if (r.AWSLogin) gui_aws_sso(GUI_ACTION_OPEN_CONNECTION);
  if (r.SSHTrust) {
    d.sshTrust = r.SSHTrust;
    d.sshThen = GUI_ACTION_OPEN_CONNECTION;
    gui_ssh_trust(GUI_ACTION_OPEN_CONNECTION);
  }
}

// A trust prompt raised earlier names a host this connect no longer depends on.
void dropPendingTrust(driver& d) {
  if (!d.sshTrust && d.sshThen == 0) return;
  d.sshTrust.reset();
  d.sshThen = 0;
  gui_ssh_trust(0);
}

// Whether the connect shows another connection's workspace than the tab's screens hold. A switch
// of database keeps them (saved under the new key from now on); a tab without a key yet keeps
// what was typed in it for a connection without a profile or a saved workspace.
bool switchesWorkspace(const driver& d, const conn& c, const completion& done) {
  if (c.fresh || done.reload) return true;
  if (done.sameTab) return false;
  const std::string key = connectionKey(done.workspaceID, done.connection);
  if (!hasConnectionKey(c)) return !done.workspaceID.empty() || d.state.Workspaces.contains(key);
  return key != connectionKey(c);
}

// A view request of the restore: `view` of `table` on result tab `tab`, its results cleared.
void restoreView(conn& c, int tab, int view, const std::string& table) {
  static constexpr int kViewActions[] = {GUI_ACTION_BROWSE_TABLE, GUI_ACTION_LOAD_COLUMNS,
                                         GUI_ACTION_LOAD_INDEXES, GUI_ACTION_LOAD_CONSTRAINTS,
                                         GUI_ACTION_LOAD_DDL};
  for (auto& v : c.snapshots[static_cast<size_t>(tab)]) v = db::Response{};
  auto r = std::make_shared<request>();
  r->action = kViewActions[view];
  r->run = ++c.runID;
  r->tab = tab;
  r->mode = view;
  r->req.Action = gui_action_word(r->action);
  r->req.Table = table;
  r->auditAs = auditIdentity(c);
  c.pending = std::move(r);
}

int viewOf(std::int64_t saved) { return saved >= 0 && saved < kResultViews ? int(saved) : 0; }

// The second Results panel of the restored screens.
void restoreSplit(conn& c) {
  const std::string& split = c.ws.Split;
  if (split.empty() || c.ws.SplitTab < 0 || c.ws.SplitTab >= kResultViews) return;
  auto at = std::ranges::find(c.tables, split);
  if (at == c.tables.end()) return;
  int view = static_cast<int>(c.ws.SplitTab);
  int tab = gui_split_restore(static_cast<int>(at - c.tables.begin()), view);
  if (tab < 0 || tab >= kResultTabs) return;
  restoreView(c, tab, view, split);
}

}  // namespace

void applyRestoreSteps(driver& d, conn& c, completion& done) {
  if (done.switchWorkspace) {
    c.profileID = done.workspaceID;
    if (d.app) loadWorkspace(d.state, d.app, connectionKey(c), c.ws);
    if (c.ws.AgentAccess.empty() && d.project) {
      if (auto it = d.project->access.find(c.profileID); it != d.project->access.end())
        c.ws.AgentAccess = it->second;
    }
    if (d.shown.get() == &c) {
      d.state.ProfileID = c.profileID;
      static_cast<store::connectionWorkspace&>(d.state) = c.ws;
      agentSettingsToC(d, "", false);
    }
    showView(d, c);
    c.restoring = true;
  }
  if (done.newSession) {
    reopenOpenChat(d, c);
    relistAgentChats(d, c);
  }
  if (!c.restoring) return;
  bool connect = done.action == GUI_ACTION_OPEN_CONNECTION;
  if (connect && !done.result.Error.empty()) {
    workspaceMessage(kSavedDatabaseFailed, notice::warning);
  } else if (connect && !c.ws.Table.empty()) {
    if (std::ranges::find(c.tables, c.ws.Table) != c.tables.end()) {
      restoreView(c, 1, viewOf(c.ws.Tab), c.ws.Table);
      c.restoringTable = true;
    } else {
      workspaceMessage(kSavedTableGone, notice::warning);
    }
  } else if (c.restoringTable) {
    c.restoringTable = false;
  }
  if (c.restoringTable) return;
  c.restoring = false;
  gui_workspace_restored();
  restoreSplit(c);
}

// Everything tied to the old session goes; the answer lands on the active draft's result tab,
// or the first table tab when it names a table.
void sessionChanged(conn& c, completion& done) {
  const db::Response& r = done.result;
  gui_write_state(0);
  c.dialect = r.Dialect;
  c.rowLimit = r.RowLimit;
  withString(c.dialect, [](const char* e) { (void)gui_sql_dialect(e); });
  for (auto& views : c.snapshots)
    for (auto& v : views) v = db::Response{};
  agentStartsOver(c);
  for (auto& script : c.scripts) script.clear();
  c.planAnswers = {};
  gui_split_reset();
  done.tab = r.Table.empty() ? gui_query_tab() : 1;
  done.mode = 0;
  resetObjectBrowser(c, c.w ? c.w->client() : nullptr);
}

bool applyConnectSteps(driver& d, conn& c, completion& done) {
  const db::Response& r = done.result;
  bool changed = r.SessionID != c.sessionID;
  bool fresh = done.action == GUI_ACTION_OPEN_CONNECTION && changed && r.Error.empty();
  if (done.action == GUI_ACTION_OPEN_CONNECTION && !fresh &&
      gui_conn_status(c.slot) == kStatusConnecting)
    setSlotStatus(d, c, c.prevStatus, c.prevNote);
  if (fresh) {
    done.switchWorkspace = switchesWorkspace(d, c, done);
    if (done.switchWorkspace) keepWorkspace(d, c);
    opened(d, c, done);
  }
  if (done.action == GUI_ACTION_OPEN_CONNECTION && r.Error.empty()) dropPendingTrust(d);
  if (done.action == GUI_ACTION_OPEN_CONNECTION) c.connecting = nullptr;
  if (done.action == GUI_ACTION_OPEN_CONNECTION && !r.Error.empty()) connectFailed(d, done);
  if (changed && r.Error.empty()) resetPrefetch(d, c, r, done.reload);
  if (changed && r.Error.empty()) sessionChanged(c, done);
  if (changed && r.Error.empty()) agentSessionChanged(d, c, fresh);
  return changed && r.Error.empty();
}

}  // namespace vantel::app
