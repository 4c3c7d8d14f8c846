// Connection slots: making, closing, retiring and showing records, and the strip's requests.
#include <fmt/format.h>

#include <thread>
#include <utility>

#include "app/loop/agent_calls.h"
#include "app/loop/connect_calls.h"
#include "app/loop/driver.h"
#include "app/loop/gateway_calls.h"
#include "app/loop/results_calls.h"
#include "app/loop/wake.h"
#include "app/loop/with_string.h"
#include "app/loop/workspace_capture.h"
#include "base/thread.h"
#include "dbclient/drivers/config.h"
#include "gui/gui.h"
#include "gui/gui_driver.h"

namespace vantel::app {
namespace {

void call(const CancelFunc& f) {
  if (f) f();
}

}  // namespace

void workspaceMessage(const std::string& text, notice kind) {
  VANTEL_ASSERT_UI_THREAD();
  withString(text, [kind](const char* s) { gui_workspace_message(s, static_cast<int>(kind)); });
}

// Puts a new record in the entry without closing the one before it, so a caller that replaces a
// live slot runs closeSlot first. The array shares ownership of the record: the returned reference
// lasts only while the entry or another connRef holds it.
conn& makeSlot(driver& d, int slot) {
  VANTEL_ASSERT(slot >= 0 && slot < kSlotCount, "slot out of range");
  auto c = std::make_shared<conn>();
  // Counted up for each record, so a retired slot's replacement has a different gateway session
  // number from the record it follows.
  ++d.gwSessions;
  c->gw = WithCancelCause(Context::Background(d.services.clock));
  c->slot = slot;
  c->w = std::make_shared<db::Workspace>();
  c->events = makeQueue<envelope>(64);
  c->agentUpdates = makeQueue<agentEnvelope>(2);
  c->approvals = makeQueue<Decision>(1);
  c->gwSession = d.gwSessions;
  c->used = d.now();
  c->bgUrgent = makeQueue<db::Request>(16);
  c->bgQueue = makeQueue<db::Request>(128);
  d.slots[static_cast<size_t>(slot)] = c;
  return *c;
}

// Cancels the slot's work and lets go of its record, but leaves the gui slot and its status to the
// caller: closeTab frees the slot, retireSlot marks it closed. c is taken by value so that the
// record outlives the clearing of its array entry.
void closeSlot(driver& d, connRef c) {
  call(c->cancel);
  call(c->agentCancel);
  endGatewaySession(d, *c, "connection closed");
  dropGatewayCalls(*c, "connection closed");
  c->closed->Close();
  if (d.backupSlot == c) call(d.backupCancel);
  call(c->objects.cancel);
  call(c->bgCancel);
  auto& entry = d.slots[static_cast<size_t>(c->slot)];
  // Cleared only while it still holds c, so a record that has since taken the slot is left alone.
  if (entry == c) entry = nullptr;
  releaseRetiredRows();
  // The worker may still be inside the workspace: the close waits for its done signal, away
  // from the UI thread.
  d.closes->Add();
  // The thread holds its own copies of the handles and touches neither d nor c, which may be gone
  // before the worker finishes. The Add above comes before the start, so the pending close is
  // counted even if the thread has yet to run.
  startThread("connection close", [closes = d.closes, done = c->done, w = c->w] {
    if (done) done->Wait();
    if (w) (void)w->Close();  // a failed close has nobody left to tell
    closes->Done();
  }).detach();
}

void setSlotStatus(driver&, const conn& c, int status, const std::string& note) {
  VANTEL_ASSERT_UI_THREAD();
  withString(c.name, [&](const char* name) {
    withString(note, [&](const char* n) { gui_conn_set(c.slot, name, c.env, status, n); });
  });
}

// Swaps the record for a new one in the same slot, so the tab stays with its identity, settings
// and results. Whatever isn't copied below, such as the queues, cancel functions, gateway session
// and database workspace, starts anew from makeSlot.
void retireSlot(driver& d, connRef c, const std::string& note) {
  VANTEL_ASSERT_UI_THREAD();
  // The agent's panel belongs to this slot, so the slot is selected around the call and deselected
  // with -1.
  if (c->runsAgent()) {
    gui_conn_use(c->slot);
    gui_agent_finish("Agent cancelled: connection closed.");
    gui_conn_use(-1);
  }
  closeSlot(d, c);
  conn& q = makeSlot(d, c->slot);
  q.ws = c->ws;
  q.connection = c->connection;
  q.profileID = c->profileID;
  q.label = c->label;
  q.name = c->name;
  q.env = c->env;
  q.idleAfter = c->idleAfter;
  // Carried over so that reopenSlot reconnects this tab instead of opening the connection dialog.
  q.open = c->open;
  q.tables = c->tables;
  q.database = c->database;
  q.dialect = c->dialect;
  // The closed tab keeps showing its results; a reopen seeds the new session with them.
  q.snapshots = std::move(c->snapshots);
  q.planAnswers = c->planAnswers;
  q.catalog = c->catalog;
  q.scripts = std::move(c->scripts);
  // Without this, `shown` would keep the closed record, and comparisons with the slot's current
  // record would fail.
  if (d.shown == c) d.shown = d.slots[static_cast<size_t>(q.slot)];
  setSlotStatus(d, q, kStatusClosed, note);
}

// The profile ID wins over the path, so tabs opened from the same profile share one saved
// workspace even when their paths differ.
std::string connectionKey(const std::string& profileID, const std::string& path) {
  if (!profileID.empty()) return profileID;
  // A path that does not parse is kept out of the key rather than risk saving a secret in it.
  Result<std::string> saved = db::SavedLocator(path);
  return store::workspaceKey("", saved ? *saved : std::string());
}

std::string connectionKey(const conn& c) { return connectionKey(c.profileID, c.connection.Path); }

bool hasConnectionKey(const conn& c) { return !c.profileID.empty() || !c.connection.Path.empty(); }

// Picks a base, then lays the screens' contents over it: the top-level state for the shown tab,
// else the entry already saved under the key, else the slot's own copy. Agent settings come from
// the slot in each case. Tabs with the same key write the same entry, so the last one kept wins.
void keepWorkspace(driver& d, const conn& c) {
  VANTEL_ASSERT_UI_THREAD();
  if (c.fresh || !hasConnectionKey(c)) return;
  const std::string key = connectionKey(c);
  store::connectionWorkspace w = c.ws;
  if (d.shown.get() == &c) {
    w = static_cast<const store::connectionWorkspace&>(d.state);
  } else if (auto it = d.state.Workspaces.find(key); it != d.state.Workspaces.end()) {
    w = it->second;
  }
  store::takeAgentSettings(w, c.ws);
  // Selects c's screens for the capture and stays on them at return; a caller that needs another
  // slot selects it afterwards.
  gui_conn_use(c.slot);
  if (d.app) captureWorkspace(d.state, d.app, w);
  d.state.Workspaces[key] = std::move(w);
}

// The order matters: the outgoing tab is kept while `shown` and the top-level state still describe
// it, and only then are both overwritten for c.
void showSlot(driver& d, connRef c) {
  VANTEL_ASSERT_UI_THREAD();
  if (c == d.shown) return;
  gui_conn_use(-1);
  if (d.shown) keepWorkspace(d, *d.shown);
  gui_conn_show(d.ui, c->slot);
  d.shown = c;
  d.state.ProfileID = c->profileID;
  d.state.Connection = c->connection;
  // The top level describes the shown tab: a fresh one has nothing of another's.
  auto& top = static_cast<store::connectionWorkspace&>(d.state);
  if (c->fresh) {
    (void)newWorkspace(top);
  } else if (auto it = d.state.Workspaces.find(connectionKey(*c)); it != d.state.Workspaces.end()) {
    top = it->second;
    // The saved entry may have been written by another tab on the same connection, so this tab's
    // own agent settings replace those in it.
    store::takeAgentSettings(top, c->ws);
  }
  // Another tab on the same connection may have saved a chat since this one listed them.
  relistAgentChats(d, *c);
  withString(c->label, [](const char* s) { gui_connection_label(s); });
}

void refuseOverLimit(driver&) {
  VANTEL_ASSERT_UI_THREAD();
  withString(fmt::format("{} connections are open and each is busy, has pending edits or Write "
                         "mode ON. Close one or raise the limit in the tab bar.",
                         gui_conn_limit_get()),
             [](const char* s) { gui_conn_refuse(s); });
}

// A tab that never opened gets the dialog, and one whose request still runs is left alone, so no
// second worker starts on it. Otherwise room is made first, and a refusal leaves the slot as it
// was.
void reopenSlot(driver& d, connRef c) {
  VANTEL_ASSERT_UI_THREAD();
  gui_conn_use(c->slot);
  if (!c->open) {
    gui_conn_open_dialog();
  } else if (!c->runsRequest()) {
    if (makeRoomFor(d, *c)) {
      std::shared_ptr<request> copy = reconnectRequest(*c, true);
      // Takes no slot argument: it acts on the slot selected above, so it must run before the -1
      // below.
      gui_conn_connecting();
      if (d.hooks.startWorker) d.hooks.startWorker(d, *c, std::move(copy));
    } else {
      refuseOverLimit(d);
    }
  }
  gui_conn_use(-1);
}

// Goes in slot order and keeps duplicates: two open connections of one dialect give two entries.
std::vector<std::string> openDialects(const driver& d) {
  std::vector<std::string> out;
  for (const auto& c : d.slots)
    if (c && gui_conn_status(c->slot) == kStatusOpen && !c->dialect.empty())
      out.push_back(c->dialect);
  return out;
}

}  // namespace vantel::app
