// The running program in a real X11 window (Xvfb), driven only by xdotool's key and mouse
// events: Ctrl+Shift+Enter runs every statement of the draft, Ctrl+Tab steps to the next draft,
// the Explorer's context menu exports a table to a CSV file that is read back, and the
// Explorer panel is dragged by its grip onto the SQL scratchpad, leaving its own column.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/run_options.h"
#include "app/startup.h"
#include "base/context.h"
#include "base/process.h"
#include "gui/conn_record.h"
#include "gui/gui.h"
#include "hob/dock/hob_dock.h"
#include "support/display_lock.h"
#include "support/sqlite_file.h"
#include "support/test_env.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

bool Xdotool(std::vector<std::string> args, std::string* out = nullptr) {
  vantel::ProcessSpec spec;
  spec.argv = {"xdotool"};
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  for (char** e = environ; *e; ++e) spec.env.emplace_back(*e);
  auto r = vantel::Run(vantel::Context::Background(), spec);
  if (!r || !r->exit.success()) return false;
  if (out) *out = r->out;
  return true;
}

struct point {
  float x = -1, y = -1;
};

// What the last built frame drew: each text with the centre of its box.
struct drawn {
  std::mutex lock;
  std::vector<std::pair<std::string, point>> texts;

  void take() {
    std::vector<std::pair<std::string, point>> now;
    for (int i = 0; i < gui_test_tap_count(); ++i) {
      hob_tap_item t = gui_test_tap_get(i);
      now.push_back({t.text, point{t.x + t.w / 2, t.y + t.h / 2}});
    }
    gui_test_tap_clear();
    std::lock_guard<std::mutex> g(lock);
    texts = std::move(now);
  }
  // The leftmost, then topmost, drawing of `text`; x < 0 when there is none.
  point find(const std::string& text) {
    std::lock_guard<std::mutex> g(lock);
    point best;
    for (const auto& [t, p] : texts)
      if (t == text && (best.x < 0 || p.x < best.x - 1 || (p.x < best.x + 1 && p.y < best.y)))
        best = p;
    return best;
  }
};

std::string Read(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(CommandKeysDisplay, KeysAndMouseReachRunAllDraftsExportAndTheGrip) {
  VANTEL_REQUIRE_SERVER(display, "DISPLAY");
  vantel::testing::DisplayLock lock(display);  // the run's window takes the keyboard focus
  vantel::testing::TempDir tmp;
  std::filesystem::create_directories(tmp / "config");
  const std::string db = (tmp / "shop.sqlite").string();
  const std::filesystem::path csv = tmp / "orders.csv";
  vantel::testing::RunOnSQLiteFile(db,
                                   "CREATE TABLE orders(id INTEGER PRIMARY KEY, item TEXT);"
                                   "INSERT INTO orders VALUES (1, 'pen'), (2, 'ink, blue');");
  ASSERT_FALSE(HasFailure()) << "the test database could not be made";
  setenv("HOB_RENDERER", "software", 1);
  setenv("HOB_SCALE", "1", 1);
  setenv("XDG_CONFIG_HOME", (tmp / "config").c_str(), 1);

  drawn seen;
  std::string window;
  std::atomic<int> stage{0}, failed{0};
  std::atomic<bool> acting{false};
  std::thread hands;
  // Runs `act` on the helper thread; the next stage starts when it returned true.
  auto act = [&](std::function<bool()> step) {
    if (hands.joinable()) hands.join();
    acting = true;
    hands = std::thread([&, step] {
      if (!step()) failed = stage.load();
      ++stage;
      acting = false;
    });
  };
  auto key = [&](const std::string& chord) {
    bool ok = Xdotool({"key", "--window", window, chord});
    std::this_thread::sleep_for(250ms);
    return ok;
  };
  auto click = [&](point p, int button) {
    bool ok = p.x >= 0 && Xdotool({"mousemove", "--window", window, std::to_string(int(p.x)),
                                   std::to_string(int(p.y))});
    std::this_thread::sleep_for(150ms);
    ok = ok && Xdotool({"click", std::to_string(button)});
    std::this_thread::sleep_for(300ms);
    return ok;
  };
  std::string layout_before, layout_after, exported;
  int draft_before = -1, script_count = 0;
  auto start = std::chrono::steady_clock::now();
  vantel::app::runOptions o;
  o.args = {db};
  o.onReady = [](hob_app*, hob_ctx* ui) { gui_test_tap_install(ui); };
  o.onPostFrame = [&](hob_app*, hob_ctx* ui) {
    seen.take();
    hob_request_wakeup(ui, 0.05f);  // frames go on while the helper waits for a state
  };
  o.onFrame = [&](hob_app*, hob_ctx* ui) {
    gui_conn* c = g_gui.shown;
    // A guard against a hang only: every stage waits for the state it needs.
    bool late = std::chrono::steady_clock::now() - start > 300s;
    if (late || failed || !c) return !late && !failed;
    if (acting || c->busy || gui_debug_busy()) return true;
    int tab = c->active_tab;
    switch (stage.load()) {
      case 0:  // connected: type a three-statement draft and run all of it
        if (gui_debug_conn_open_count() == 0 || c->explorer_table_count < 1) return true;
        act([&] {
          bool ok = Xdotool({"search", "--sync", "--pid", std::to_string(getpid())}, &window);
          window = window.substr(0, window.find('\n'));
          ok = ok && Xdotool({"windowfocus", "--sync", window});
          std::this_thread::sleep_for(300ms);
          ok = ok && key("ctrl+2") && key("ctrl+a");
          ok = ok && Xdotool({"type", "--window", window, "--delay", "20",
                              "SELECT 1 AS a; SELECT 2 AS b; SELECT 3 AS c;"});
          std::this_thread::sleep_for(300ms);
          return ok && key("Escape") && key("ctrl+shift+Return");
        });
        return true;
      case 1:  // three results; a second draft, then Ctrl+Tab from it
        if (tab < 0 || c->tabs[tab].extra.script_count != 3) return true;
        script_count = 3;
        act([&] { return key("ctrl+n"); });
        return true;
      case 2:
        draft_before = c->current_draft;
        act([&] { return key("ctrl+2") && key("ctrl+Tab"); });
        return true;
      case 3: {  // the Explorer's context menu on orders
        if (c->current_draft == draft_before) return true;
        point p = seen.find("orders");
        act([&, p] { return click(p, 3); });
        return true;
      }
      case 4: {
        point p = seen.find("Export table...");
        if (p.x < 0) return true;
        act([&, p] { return click(p, 1); });
        return true;
      }
      case 5: {  // the export dialog: a new file name, then Export
        point field = seen.find("/path/to/new-export.csv");
        if (!c->modal[GUI_MODAL_EXPORT] || field.x < 0) return true;
        point go = seen.find("Export");
        act([&, field, go] {
          bool ok = click(field, 1) &&
                    Xdotool({"type", "--window", window, "--delay", "10", csv.string()});
          std::this_thread::sleep_for(300ms);
          return ok && click(go, 1);
        });
        return true;
      }
      case 6:  // saved: close the dialog, then drag the Explorer's grip onto the Results panel
        if (!c->jobs.export_.outcome[0]) return true;
        exported = Read(csv);
        act([&] { return key("Escape"); });
        return true;
      case 7: {
        char buf[4096];
        (void)hob_dock_save(ui, "workspace", buf, sizeof(buf));
        layout_before = buf;
        point grip = seen.find("\xEE\x83\xAB");  // the Explorer's, the leftmost
        // The middle of the SQL scratchpad, where its group shows the drop target "into".
        hob_prev_rect sql = hob_rect_of(ui, c->panel_key_id[GUI_PANEL_SQL]);
        point target{sql.rect.x + sql.rect.w / 2, sql.rect.y + sql.rect.h / 2 - 18};
        if (!sql.known) return true;
        act([&, grip, target] {
          bool ok = grip.x >= 0 && target.x >= 0 &&
                    Xdotool({"mousemove", "--window", window, std::to_string(int(grip.x)),
                             std::to_string(int(grip.y))});
          std::this_thread::sleep_for(150ms);
          ok = ok && Xdotool({"mousedown", "1"});
          for (int i = 1; ok && i <= 10; ++i) {
            float x = grip.x + (target.x - grip.x) * float(i) / 10.0f;
            float y = grip.y + (target.y - grip.y) * float(i) / 10.0f;
            ok = Xdotool(
                {"mousemove", "--window", window, std::to_string(int(x)), std::to_string(int(y))});
            std::this_thread::sleep_for(60ms);
          }
          std::this_thread::sleep_for(200ms);
          ok = ok && Xdotool({"mouseup", "1"});
          std::this_thread::sleep_for(400ms);
          return ok;
        });
        return true;
      }
      default: {
        char buf[4096];
        (void)hob_dock_save(ui, "workspace", buf, sizeof(buf));
        layout_after = buf;
        return false;
      }
    }
  };
  vantel::Status status = vantel::app::runWithOptions(o);
  if (hands.joinable()) hands.join();
  unsetenv("XDG_CONFIG_HOME");
  ASSERT_TRUE(status) << status.error().message();
  EXPECT_EQ(failed.load(), 0) << "xdotool failed at stage " << failed.load();
  EXPECT_EQ(script_count, 3);
  EXPECT_NE(draft_before, -1);
  EXPECT_EQ(exported, "id,item\n1,pen\n2,\"ink, blue\"\n");
  // The Explorer starts as the first column of the top split and ends beside the scratchpad.
  ASSERT_NE(layout_before.find("h0.17([*Explorer],"), std::string::npos) << layout_before;
  EXPECT_EQ(layout_after.find("h0.17([*Explorer],"), std::string::npos) << layout_after;
  EXPECT_NE(layout_after.find("[*Explorer],[*SQL scratchpad]"), std::string::npos) << layout_after;
}

}  // namespace
