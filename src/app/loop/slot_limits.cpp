// The open-connection limit, idle closing and the connection strip's requests.
#include <fmt/format.h>

#include <chrono>

#include "app/loop/driver.h"
#include "app/loop/wake.h"
#include "app/loop/workspace_capture.h"
#include "gui/gui.h"
#include "gui/gui_action_codes.h"

namespace vantel::app {
namespace {

std::string limitNote(int limit) {
  return fmt::format(
      "Closed to keep at most {} connections open (idle, used longest ago). Its tables and "
      "drafts are kept.",
      limit);
}

// May the limit or idleness close c? Open, no work of the driver's own on it, and nothing the
// screens report (connecting, busy, transaction, pending edits, waiting gateway calls).
bool closable(const driver& d, const conn& c) {
  // A slot that is still connecting fails the status test, so look() counts it towards the limit
  // but never offers it for closing.
  return gui_conn_status(c.slot) == kStatusOpen && !c.runsRequest() && !c.runsAgent() && !c.hold &&
         c.holds.empty() && d.backupSlot.get() != &c && !gui_conn_in_use(c.slot);
}

struct survey {
  int open = 0;
  connRef candidate;  // closable and used longest ago; the lower slot on a tie
};

// Skips `except` in both the count and the choice; makeRoomFor passes the slot about to connect,
// which must neither use up its own place nor be closed for itself. The strict `<` on `used` keeps
// the earlier slot when two are equal.
survey look(const driver& d, const conn* except) {
  survey s;
  for (const auto& c : d.slots) {
    if (!c || c.get() == except) continue;
    int status = gui_conn_status(c->slot);
    if (status == kStatusOpen || status == kStatusConnecting) ++s.open;
    if (closable(d, *c) && (!s.candidate || c->used < s.candidate->used)) s.candidate = c;
  }
  return s;
}

}  // namespace

bool slotRunning(const conn& c) { return c.runsRequest() || c.runsAgent(); }

// Leaves room for c itself, hence `<`: with a limit of 3 and 3 other slots open, one is retired
// and the next survey finds 2. Each round surveys again because retireSlot replaces the record and
// marks the slot closed, which is also what ends the loop. On false, slots retired in earlier
// rounds stay closed.
bool makeRoomFor(driver& d, const conn& c) {
  VANTEL_ASSERT_UI_THREAD();
  int limit = gui_conn_limit_get();
  for (;;) {
    survey s = look(d, &c);
    if (s.open < limit) return true;
    if (!s.candidate) return false;
    retireSlot(d, s.candidate, limitNote(limit));
  }
}

// No slot is left out here, so exactly `limit` open connections are allowed: 5 open with a limit
// of 3 retires two.
void limitPass(driver& d) {
  VANTEL_ASSERT_UI_THREAD();
  int limit = gui_conn_limit_get();
  for (;;) {
    survey s = look(d, nullptr);
    if (s.open <= limit) return;
    if (!s.candidate) {
      workspaceMessage(fmt::format("Kept {} connections open above the {} limit because each is "
                                   "busy, connecting, has pending edits or Write mode ON.",
                                   s.open, limit),
                       notice::warning);
      return;
    }
    retireSlot(d, s.candidate, limitNote(limit));
  }
}

idleResult idleClose(driver& d) {
  VANTEL_ASSERT_UI_THREAD();
  idleResult out;
  auto slots = d.slots;  // retiring replaces entries; walk the array as it was
  for (const auto& c : slots) {
    if (!c) continue;
    // Tested before the idle settings, so running work sets `busy` even on a slot that has idle
    // closing turned off.
    if (slotRunning(*c)) {
      out.busy = true;
      continue;
    }
    if (c->idleAfter <= Duration::zero() || d.backupSlot == c ||
        gui_conn_status(c->slot) != kStatusOpen || gui_conn_in_use(c->slot))
      continue;
    // With idleAfter at 15 minutes and the last use 10 minutes ago, 5 minutes are left; the
    // smallest such remainder over the slots becomes the deadline.
    Duration left = c->idleAfter - (d.now() - c->used);
    if (left <= Duration::zero()) {
      auto minutes = std::chrono::duration_cast<std::chrono::minutes>(c->idleAfter).count();
      retireSlot(d, c,
                 fmt::format("Closed after {} min without database use: its pool and any tunnel "
                             "stopped. Drafts and tables are kept.",
                             minutes));
      if (d.ui) hob_request_redraw(d.ui);
    } else if (!out.deadline || left < *out.deadline) {
      out.deadline = left;
    }
  }
  return out;
}

// Another tab is shown first, while c's record and screens still exist for showSlot to save. The
// nearest tab to the right wins, then the nearest to the left: with tabs 0, 2 and 5, closing 2
// shows 5 and closing 5 shows 2. Without a neighbour a fresh slot is made.
void closeTab(driver& d, connRef c) {
  VANTEL_ASSERT_UI_THREAD();
  if (d.shown == c) {
    connRef next;
    for (int s = c->slot + 1; s < kSlotCount && !next; ++s) next = d.slots[static_cast<size_t>(s)];
    for (int s = c->slot - 1; s >= 0 && !next; --s) next = d.slots[static_cast<size_t>(s)];
    if (!next) {
      int slot = gui_conn_new();
      if (slot >= 0) {
        makeSlot(d, slot).fresh = true;
        next = d.slots[static_cast<size_t>(slot)];
      }
    }
    if (next) showSlot(d, next);
  }
  // The capture selects c's slot in the gui, so it has to come before the slot is closed and
  // freed.
  keepWorkspace(d, *c);
  closeSlot(d, c);
  gui_conn_free(c->slot);
  if (c->open)
    workspaceMessage(
        "Connection closed: its pool and any AWS SSM tunnel stopped. Its drafts stay in its saved "
        "workspace.",
        notice::info);
}

bool handleStrip(driver& d, int code, int slot) {
  VANTEL_ASSERT_UI_THREAD();
  if (code == GUI_ACTION_NONE) return false;
  // A slot number out of range gives null, which makes codes 1, 2 and 4 do nothing; 3 and 5 don't
  // use it.
  connRef c = slot >= 0 && slot < kSlotCount ? d.slots[static_cast<size_t>(slot)] : nullptr;
  switch (code) {
    case 1:
      if (c) showSlot(d, c);
      break;
    case 2:
      if (c) closeTab(d, c);
      break;
    case 3: {
      int free = gui_conn_new();
      if (free < 0) {
        workspaceMessage("Ten connection tabs are open; close one first.", notice::warning);
        break;
      }
      // `fresh` must be set before showSlot, which reads it to start from an empty workspace.
      makeSlot(d, free).fresh = true;
      showSlot(d, d.slots[static_cast<size_t>(free)]);
      gui_conn_open_dialog();
      break;
    }
    case 4:
      if (c) reopenSlot(d, c);
      break;
    case 5:
      limitPass(d);
      break;
    default:
      break;
  }
  if (d.ui) hob_request_redraw(d.ui);
  return true;
}

}  // namespace vantel::app
