// The connection and session part of a query or view completion: the strip after a connect,
// a failed connect's message and record, and the reset when the answer comes from a new
// session.
#include "app/completion_apply.h"
#include "app/prefetch.h"
#include "app/with_string.h"
#include "gui/gui.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_connections.h"
#include "gui/gui_drafts.h"

namespace vantel::app {
namespace {

constexpr const char* kEnvWords[] = {"development", "staging", "production"};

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
  c.label = done.label;
  c.fresh = false;
  c.open = c.connecting;
  c.used = d.now();
  c.name = r.Database;
  c.env = kEnvDevelopment;
  c.idleAfter = kDefaultIdleAfter;
  if (c.open && c.open->structured) takeProfile(c, c.open->profile);
  setSlotStatus(d, c, kStatusOpen, r.Database + " / read-only by default");
  if (d.shown.get() == &c) withString(c.label, gui_connection_label);
}

void connectFailed(driver& d, conn& c, const db::Response& r) {
  withString(r.Error, gui_connection_status);
  if (d.diagnostics)
    d.diagnostics->Record(std::nullopt, "connection", "connect", c.dialect, "", r.Error);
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
  c.planAnswers = {};
  done.tab = r.Table.empty() ? gui_query_tab() : 1;
  done.mode = 0;
  resetObjectBrowser(c, c.w ? c.w->client() : nullptr);
}

}  // namespace

bool applyConnectSteps(driver& d, conn& c, completion& done) {
  const db::Response& r = done.result;
  bool changed = r.SessionID != c.sessionID;
  bool fresh = done.action == GUI_ACTION_OPEN_CONNECTION && changed && r.Error.empty();
  if (done.action == GUI_ACTION_OPEN_CONNECTION && !fresh &&
      gui_conn_status(c.slot) == kStatusConnecting)
    setSlotStatus(d, c, c.prevStatus, c.prevNote);
  if (fresh) opened(d, c, done);
  if (done.action == GUI_ACTION_OPEN_CONNECTION) c.connecting = nullptr;
  if (done.action == GUI_ACTION_OPEN_CONNECTION && !r.Error.empty()) connectFailed(d, c, r);
  if (changed && r.Error.empty()) resetPrefetch(d, c, r);
  if (changed && r.Error.empty()) sessionChanged(c, done);
  return changed && r.Error.empty();
}

}  // namespace vantel::app
