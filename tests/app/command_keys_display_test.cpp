// The running program in a real X11 window (Xvfb), driven only by xdotool's key and mouse
// events: Ctrl+Shift+Enter runs every statement of the draft, Ctrl+Tab steps to the next draft,
// the Explorer's context menu exports a table to a CSV file that is read back, and the
// Explorer panel is dragged by its grip onto the SQL scratchpad, leaving its own column.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>

#include "app/loop/run_options.h"
#include "app/loop/startup.h"
#include "gui/conn_record.h"
#include "gui/gui.h"
#include "hob/dock/hob_dock.h"
#include "support/display_lock.h"
#include "support/sqlite_file.h"
#include "support/test_env.h"
#include "window_script.h"

namespace {

using vantel::testing::windowScript;

constexpr const char* kGrip = "\xEE\x83\xAB";  // a panel's grip glyph

// What the shown tab's last frame left, copied on the UI thread for the script's thread.
struct tabState {
  bool ready = false;  // connected, the Explorer lists a table, nothing runs
  int scripts = 0;     // results of the last Run all
  int draft = -1;
  std::string outcome;  // the export dialog's
  std::string layout;   // the dock's saved text
  hob_rect sql{};       // the SQL scratchpad's panel
};

class shownTab {
 public:
  void take(hob_ctx* ui) {
    tabState now;
    if (const gui_conn* c = g_gui.shown) {
      now.ready = gui_debug_conn_open_count() > 0 && c->explorer_table_count > 0 && !c->busy &&
                  !gui_debug_busy();
      if (c->active_tab >= 0) now.scripts = c->tabs[c->active_tab].extra.script_count;
      now.draft = c->current_draft;
      now.outcome = c->jobs.export_.outcome;
      hob_prev_rect sql = hob_rect_of(ui, c->panel_key_id[GUI_PANEL_SQL]);
      if (sql.known) now.sql = sql.rect;
    }
    char buf[4096];
    (void)hob_dock_save(ui, "workspace", buf, sizeof(buf));
    now.layout = buf;
    std::lock_guard<std::mutex> hold(lock_);
    state_ = std::move(now);
  }
  tabState get() {
    std::lock_guard<std::mutex> hold(lock_);
    return state_;
  }

 private:
  std::mutex lock_;
  tabState state_;
};

void keysScript(windowScript& s, shownTab& tab, const std::filesystem::path& csv,
                std::string* exported, std::string* before, std::string* after) {
  ASSERT_TRUE(s.until([&] { return tab.get().ready; })) << s.drawnTexts();
  // A three-statement draft, run whole.
  s.key("ctrl+2");
  s.key("ctrl+a");
  s.typeText("SELECT 1 AS a; SELECT 2 AS b; SELECT 3 AS c;");
  s.key("Escape");
  s.key("ctrl+shift+Return");
  ASSERT_TRUE(s.until([&] { return tab.get().scripts == 3 && tab.get().ready; }))
      << "Run all gave " << tab.get().scripts << " results";
  // A second draft, then Ctrl+Tab from it.
  const int first = tab.get().draft;
  s.key("ctrl+n");
  ASSERT_TRUE(s.until([&] { return tab.get().draft != first; }));
  const int second = tab.get().draft;
  s.key("ctrl+2");
  s.key("ctrl+Tab");
  ASSERT_TRUE(s.until([&] { return tab.get().draft != second; })) << "Ctrl+Tab kept the draft";

  // The Explorer's context menu on orders exports the table.
  hob_tap_item orders{};
  ASSERT_TRUE(s.until([&] { return s.find("orders", &orders); }));
  s.clickAt(orders.x + orders.w / 2, orders.y + orders.h / 2, HOB_MOUSE_RIGHT);
  s.click("Export table...");
  s.type("/path/to/new-export.csv", csv.string());
  s.click("Export");
  ASSERT_TRUE(s.until([&] { return !tab.get().outcome.empty(); })) << s.drawnTexts();
  *exported = vantel::testing::ReadFile(csv);
  s.key("Escape");

  // The Explorer's grip (the leftmost) dragged onto the middle of the SQL scratchpad, where its
  // group shows the drop target "into".
  *before = tab.get().layout;
  std::vector<hob_tap_item> grips;
  ASSERT_TRUE(s.until([&] { return !(grips = s.findAll(kGrip)).empty(); }));
  hob_tap_item grip = grips[0];
  for (const hob_tap_item& g : grips)
    if (g.x < grip.x) grip = g;
  const hob_rect sql = tab.get().sql;
  ASSERT_GT(sql.w, 0) << "the SQL scratchpad was never laid out";
  const float gx = grip.x + grip.w / 2, gy = grip.y + grip.h / 2;
  const float tx = sql.x + sql.w / 2, ty = sql.y + sql.h / 2 - 18;
  ASSERT_TRUE(s.moveTo(gx, gy));
  ASSERT_TRUE(s.button(true));
  for (int i = 1; i <= 10; ++i)
    ASSERT_TRUE(s.moveTo(gx + (tx - gx) * float(i) / 10.0f, gy + (ty - gy) * float(i) / 10.0f));
  ASSERT_TRUE(s.button(false));
  EXPECT_TRUE(s.until([&] { return tab.get().layout != *before; })) << "the drop changed nothing";
  *after = tab.get().layout;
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
  vantel::testing::EnvGuard xdg("XDG_CONFIG_HOME", (tmp / "config").string());
  vantel::testing::EnvGuard renderer("HOB_RENDERER", "software");
  vantel::testing::EnvGuard scale("HOB_SCALE", "1");

  windowScript script;
  shownTab tab;
  std::string exported, before, after;
  const auto start = std::chrono::steady_clock::now();
  vantel::app::runOptions o;
  o.args = {db};
  o.onReady = [&](hob_app*, hob_ctx* ui) {
    gui_test_tap_install(ui);
    script.start([&](windowScript& s) { keysScript(s, tab, csv, &exported, &before, &after); });
  };
  o.onFrame = [&](hob_app*, hob_ctx* ui) {
    script.take(ui);
    tab.take(ui);
    // A guard against a hang only: every step of the script waits for the state it needs.
    return script.running() && std::chrono::steady_clock::now() - start < std::chrono::seconds(600);
  };
  o.onPostFrame = [](hob_app*, hob_ctx* ui) {
    hob_request_wakeup(ui, 0.05f);  // frames go on while the script waits for a state
  };
  vantel::Status status = vantel::app::runWithOptions(o);
  ASSERT_TRUE(status) << status.error().message();
  EXPECT_EQ(exported, "id,item\n1,pen\n2,\"ink, blue\"\n");
  // The Explorer starts as the first column of the top split and ends beside the scratchpad.
  ASSERT_NE(before.find("h0.17([*Explorer],"), std::string::npos) << before;
  EXPECT_EQ(after.find("h0.17([*Explorer],"), std::string::npos) << after;
  EXPECT_NE(after.find("[*Explorer],[*SQL scratchpad]"), std::string::npos) << after;
}

}  // namespace
