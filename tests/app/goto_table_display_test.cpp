// Go to table in a real X11 window (Xvfb): xdotool types Ctrl+T, "ord" and Enter into the
// running program's window, and the orders table opens in its tab.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/run_options.h"
#include "app/startup.h"
#include "gui/conn_record.h"
#include "gui/gui.h"
#include "support/display_lock.h"
#include "support/test_env.h"
#include "xdotool.h"

namespace {

using vantel::app::xdotool;

TEST(GotoTableDisplay, CtrlTTypedPickOpensTheTable) {
  VANTEL_REQUIRE_SERVER(display, "DISPLAY");
  vantel::testing::DisplayLock lock(display);  // the run's window takes the keyboard focus
  vantel::testing::TempDir tmp;
  std::filesystem::create_directories(tmp / "config");
  const std::string db = (tmp / "shop.sqlite").string();
  sqlite3* handle = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
  // Two tables, so the typed text has to choose: "ord" begins orders and does not occur in
  // customers.
  ASSERT_EQ(sqlite3_exec(handle,
                         "CREATE TABLE customers(id INTEGER); CREATE TABLE orders(id INTEGER);"
                         "INSERT INTO orders VALUES (1);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(handle);
  setenv("HOB_RENDERER", "software", 1);
  setenv("HOB_SCALE", "1", 1);
  setenv("XDG_CONFIG_HOME", (tmp / "config").c_str(), 1);

  // Atomic because the typing thread writes it while the frame callback reads it.
  std::atomic<int> typed{0};  // 1 typing, 2 typed, -1 xdotool failed
  std::thread typist;
  std::string opened;
  auto start = std::chrono::steady_clock::now();
  vantel::app::runOptions o;
  o.args = {db};
  o.onFrame = [&](hob_app*, hob_ctx*) {
    gui_conn* c = g_gui.shown;
    // Typing waits for an open, idle connection whose explorer lists both tables, so the pick has
    // something to find.
    if (typed == 0 && gui_debug_conn_open_count() > 0 && !gui_debug_busy() && c &&
        c->explorer_table_count >= 2) {
      // Set before the thread starts, so the next frame cannot start a second one; assigning over
      // a joinable std::thread ends the process.
      typed = 1;
      // A thread of its own, because the sleeps and xdotool calls would otherwise hold up the
      // frames that must handle the keys.
      typist = std::thread([&typed] {
        std::string window;
        bool ok = xdotool({"search", "--sync", "--pid", std::to_string(getpid())}, &window);
        // The search prints one window id per line; the first is kept, so "41\n42\n" gives "41".
        window = window.substr(0, window.find('\n'));
        ok = ok && xdotool({"windowfocus", "--sync", window});
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ok = ok && xdotool({"key", "--window", window, "ctrl+t"});
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ok = ok && xdotool({"type", "--window", window, "--delay", "120", "ord"});
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ok = ok && xdotool({"key", "--window", window, "Return"});
        typed = ok ? 2 : -1;
      });
    }
    if (c && c->active_tab >= 1 && c->active_tab <= 8 && !gui_debug_busy())
      opened = c->tabs[c->active_tab].title;
    bool late = std::chrono::steady_clock::now() - start > std::chrono::seconds(20);
    // False ends the run: a tab title was read, xdotool failed, or 20 seconds passed.
    return opened.empty() && typed >= 0 && !late;
  };
  vantel::Status status = vantel::app::runWithOptions(o);
  // Joined ahead of the assertions, which can return early while the thread still uses typed.
  if (typist.joinable()) typist.join();
  unsetenv("XDG_CONFIG_HOME");
  ASSERT_TRUE(status) << status.error().message();
  ASSERT_NE(typed.load(), -1) << "xdotool failed";
  // After a timeout opened is still empty, so the test fails here.
  EXPECT_EQ(opened, "orders");
}

}  // namespace
