// Go to table in a real X11 window (Xvfb): xdotool types Ctrl+T, "ord" and Enter into the
// running program's window, and the orders table opens in its tab.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>

#include "app/loop/run_options.h"
#include "app/loop/startup.h"
#include "gui/conn_record.h"
#include "gui/gui.h"
#include "support/display_lock.h"
#include "support/test_env.h"
#include "window_script.h"

namespace {

using vantel::testing::windowScript;

TEST(GotoTableDisplay, CtrlTTypedPickOpensTheTable) {
  VANTEL_REQUIRE_SERVER(display, "DISPLAY");
  vantel::testing::DisplayLock lock(display);  // the run's window takes the keyboard focus
  vantel::testing::TempDir tmp;
  std::filesystem::create_directories(tmp / "config");
  const std::string db = (tmp / "shop.sqlite").string();
  sqlite3* handle = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(handle,
                         "CREATE TABLE customers(id INTEGER); CREATE TABLE orders(id INTEGER);"
                         "INSERT INTO orders VALUES (1);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(handle);
  vantel::testing::EnvGuard xdg("XDG_CONFIG_HOME", (tmp / "config").string());
  vantel::testing::EnvGuard renderer("HOB_RENDERER", "software");
  vantel::testing::EnvGuard scale("HOB_SCALE", "1");

  windowScript script;
  std::atomic<bool> ready{false};
  std::mutex lock_opened;
  std::string opened;  // the title of the table tab shown, once it is
  auto title = [&] {
    std::lock_guard<std::mutex> hold(lock_opened);
    return opened;
  };
  const auto start = std::chrono::steady_clock::now();
  vantel::app::runOptions o;
  o.args = {db};
  o.onReady = [&](hob_app*, hob_ctx* ui) {
    gui_test_tap_install(ui);
    script.start([&](windowScript& s) {
      ASSERT_TRUE(s.until([&] { return ready.load(); })) << s.drawnTexts();
      s.key("ctrl+t");
      // The picker's search field takes the focus as it is drawn.
      ASSERT_TRUE(s.until([&] { return s.shown("Type a command or search"); })) << s.drawnTexts();
      s.typeText("ord");
      s.key("Return");
      EXPECT_TRUE(s.until([&] { return !title().empty(); })) << s.drawnTexts();
    });
  };
  o.onFrame = [&](hob_app*, hob_ctx* ui) {
    script.take(ui);
    const gui_conn* c = g_gui.shown;
    ready =
        c && gui_debug_conn_open_count() > 0 && !gui_debug_busy() && c->explorer_table_count >= 2;
    if (c && c->active_tab >= 1 && c->active_tab <= 8 && !gui_debug_busy()) {
      std::lock_guard<std::mutex> hold(lock_opened);
      opened = c->tabs[c->active_tab].title;
    }
    // A guard against a hang only: every step of the script waits for the state it needs.
    return script.running() && std::chrono::steady_clock::now() - start < std::chrono::seconds(600);
  };
  o.onPostFrame = [](hob_app*, hob_ctx* ui) {
    hob_request_wakeup(ui, 0.05f);  // frames go on while the script waits for a state
  };
  vantel::Status status = vantel::app::runWithOptions(o);
  ASSERT_TRUE(status) << status.error().message();
  EXPECT_EQ(title(), "orders");
}

}  // namespace
