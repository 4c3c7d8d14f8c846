// A connection tab of the driver in the program's real window (realWindow) as a user has it:
// the driver's hooks of the running program, the screens bound to the UI layer, the connection
// opened from a filled-in connection form (so its row limit is the profile's), and input as
// key presses and typed text that the window's frame loop takes.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "app/connect/connection_form.h"
#include "app/desktop/headless.h"
#include "app/explorer/object_browser.h"
#include "app/loop/completion_apply.h"
#include "app/loop/driver.h"
#include "app/loop/requests.h"
#include "app/loop/screens.h"
#include "app/results/grid_bridge.h"
#include "app/results/prefetch.h"
#include "dbclient/drivers/config.h"
#include "dbclient/drivers/engines.h"
#include "dbclient/drivers/profile.h"
#include "gui/conn_record.h"
#include "gui/gui.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_driver.h"
#include "hob/host/host_internal.h"
#include "support/real_window.h"

namespace vantel::bench {

using WindowClock = std::chrono::steady_clock;

inline double MsBetween(WindowClock::time_point a, WindowClock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// The profile of a SQLite file, or of the PostgreSQL server `url` names (TLS required, as a
// libpq client prefers it), with `rowLimit` rows a read.
inline db::Profile FileProfile(const std::string& path, int rowLimit) {
  db::Profile p;
  p.Name = "Bench";
  p.Environment = "development";
  p.Engine = "sqlite";
  p.Path = path;
  p.RowLimit = rowLimit;
  return p;
}

inline db::Profile ServerProfile(const std::string& url, int rowLimit, std::string* password) {
  db::Profile p;
  p.Name = "Bench";
  p.Environment = "development";
  p.Engine = "postgres";
  p.RowLimit = rowLimit;
  db::Config c;
  c.Path = url;
  auto located = c.locator();
  if (!located || !located->URL) return p;
  const db::connectionURL& u = *located->URL;
  p.Host = u.Host;
  p.Port = u.Port;
  p.Database = u.Database;
  p.Username = u.User;
  p.TLS = "require";
  *password = u.Password;
  return p;
}

struct windowTab {
  realWindow window;
  app::driver& d = window.d;
  app::conn* c = nullptr;
  // Why the last turn ended the run, when it did (empty while the run goes on).
  std::string ended;

  windowTab() {
    app::installGridBridge(d);
    app::installCompletionApply(d);
    app::installRequestHooks(d);
    app::installObjectBrowser(d);
    app::installPrefetch(d);
    d.history.emplace();
  }

  // The window, the screens and the first tab, its connection form filled with `profile`;
  // false (the benchmark skipped) without a window.
  bool begin(benchmark::State& state, const db::Profile& profile, const std::string& password) {
    if (!window.open(state)) return false;
    d.screens = app::guiScreens();
    c = &app::makeSlot(d, 0);
    d.shown = d.slots[0];
    app::setSlotStatus(d, *c, app::kStatusNew, "");
    // The open dialog's form, filled in as a user fills it, its engine list as start-up gives it.
    app::enginesToC();
    gui_conn_use(c->slot);
    app::connectionToC(password, "", false, profile);
    gui_conn_use(-1);
    settle();
    return true;
  }

  // The open dialog's code for the form, then turns until it is applied; false (the benchmark
  // skipped) when the connection did not open.
  bool connect(benchmark::State& state) {
    gui_conn_use(c->slot);
    d.hooks.dispatch(d, GUI_ACTION_OPEN_CONNECTION, *c);
    if (!turnWhile([&] { return !idle(); }, 30'000))
      return skip(state, "the connection did not open: " + ended);
    if (gui_conn_status(c->slot) != app::kStatusOpen) {
      if (const char* shot = std::getenv("VANTEL_BENCH_SHOT")) {
        settle();
        (void)gui_save_screenshot(d.app, shot);
      }
      return skip(
          state, "the connection did not open: status " + std::to_string(gui_conn_status(c->slot)) +
                     ", " + gui_conn_detail(c->slot) + " " + c->snapshots[0][app::kViewData].Error);
    }
    return true;
  }

  // begin and connect; the open dialog then goes as it goes for a user who opened the
  // connection from it.
  bool open(benchmark::State& state, const db::Profile& profile, const std::string& password) {
    if (!begin(state, profile, password) || !connect(state)) return false;
    key(HOB_KEY_ESCAPE, 0);
    settle();
    return true;
  }

  bool skip(benchmark::State& state, const std::string& why) {
    state.SkipWithError(why.c_str());
    return false;
  }

  // One turn of the frame loop; false when it ended the run (the reason in `ended`).
  bool step() {
    auto end = app::turn(d);
    if (!end) {
      ended = "the turn failed: " + end.error().message();
      return false;
    }
    if (*end != app::turnEnd::kContinue) {
      ended = "the run ended: turn end " + std::to_string(static_cast<int>(*end));
      return false;
    }
    return true;
  }

  // Turns while `more` holds, at most `limit` turns.
  bool turnWhile(const std::function<bool()>& more, int limit) {
    for (int i = 0; i < limit && more(); ++i)
      if (!step()) return false;
    return !more();
  }

  // Until the screen has nothing left to draw; every turn here has a frame to build, so none
  // waits for input that will not come.
  void settle() {
    for (int i = 0; i < 600; ++i) {
      if (i >= 3 && !hob_wants_redraw(d.ui) && !c->runsRequest() && d.q.completions->size() == 0)
        break;
      poke();
      if (!step()) return;
    }
  }

  // A key press and release as the window delivers them, the modifiers released after it.
  void key(int code, unsigned mods) {
    present();
    gui_test_key(d.ui, code, 1, static_cast<int>(mods));
    gui_test_key(d.ui, code, 0, static_cast<int>(mods));
    gui_test_key(d.ui, 0, 0, 0);
    poke();
  }

  // The frame the last turn built, ended and presented now, as the next turn would first: input
  // belongs to the frame after it (given to a frame already built, the frame's end drops it).
  void present() {
    if (d.app->frame_open) (void)hob_app_render(d.app);
  }

  // What a window event does besides its input: it ends the loop's idle wait and asks for a
  // frame. Input put into the toolkit alone would leave an idle loop waiting for a window event
  // that never comes (until a SIGTERM, which the window takes as a close request, ends the run).
  void poke() {
    hob_request_redraw(d.ui);
    hob_app_wake(d.app);
  }

  // The pointer moved to the middle of the first drawn text that `wanted` accepts, as a user
  // puts it there; false when no frame drew such a text.
  bool pointAt(const std::function<bool(const std::string&)>& wanted) {
    app::headlessHandle h{d.app, d.ui};
    h.installTap();
    poke();
    (void)step();
    const app::frameSnapshot shot = h.capture();
    gui_test_tap_clear();
    for (const app::tapItem& item : shot.Items) {
      if (!wanted(item.Text) || !item.visiblePart().visible()) continue;
      auto [x, y] = item.center();
      present();
      h.mouseMove(x, y);
      return true;
    }
    return false;
  }

  // The draft's text replaced by `sql` as a user types it: the editor focused (Ctrl+2), all of
  // it selected, the new text typed (in pieces the toolkit takes a frame).
  void typeDraft(const std::string& sql) {
    key(HOB_KEY_0 + 2, HOB_MOD_CTRL);
    settle();
    key(HOB_KEY_A, HOB_MOD_CTRL);
    settle();
    for (size_t at = 0; at < sql.size(); at += 200) {
      present();
      gui_test_text(d.ui, sql.substr(at, 200).c_str());
      settle();
    }
    key(HOB_KEY_ESCAPE, 0);  // the completion list the typing opened goes
    settle();
  }

  // The work of the frame the window drew last: built, ended, painted and presented.
  double lastFrameMs() { return window.lastFrameMs(); }

  // The loaded rows of the tab's Data view.
  size_t rows() const { return c->snapshots[0][app::kViewData].Rows.size(); }
  bool idle() const { return !c->runsRequest() && d.q.completions->size() == 0; }
};

}  // namespace vantel::bench
