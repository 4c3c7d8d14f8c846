// The production write confirmation in a real X11 window (Xvfb), with xdotool's clicks and
// typing only: a saved SQLite connection marked production is opened from the connection
// dialog, the Read-only switch asks "Allow writes on Shop?", the name typed without a click
// lands in its field, and Allow writes turns Writing on.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>

#include "app/loop/run_options.h"
#include "app/loop/startup.h"
#include "dbclient/drivers/profile.h"
#include "gui/conn_record.h"
#include "gui/gui.h"
#include "stores/profile_store.h"
#include "support/display_lock.h"
#include "support/sqlite_file.h"
#include "support/test_env.h"
#include "window_script.h"

namespace {

using vantel::testing::windowScript;

// The saved connection the user opens: a SQLite file marked production.
void saveShop(const std::string& file) {
  vantel::db::Profile p;
  p.Name = "Shop";
  p.Environment = "production";
  p.Engine = "sqlite";
  p.Path = file;
  auto store = vantel::store::profileStore::open();
  ASSERT_TRUE(store) << store.error().message();
  auto saved = store->save("", "", p);
  ASSERT_TRUE(saved) << saved.error().message();
}

// What the script waits for, as the frame loop saw it.
struct seenState {
  std::atomic<bool> connected{false}, writing{false};
  std::mutex lock;
  std::string typed;  // the confirmation field's text
  std::string get() {
    std::lock_guard<std::mutex> hold(lock);
    return typed;
  }
};

void confirmScript(windowScript& s, seenState& seen) {
  s.click("Shop [production]");
  s.click("Open read-only");
  ASSERT_TRUE(s.until([&] { return seen.connected.load(); })) << s.drawnTexts();
  s.click("Read-only");
  ASSERT_TRUE(s.until([&] { return s.shown("Allow writes on Shop?"); })) << s.drawnTexts();
  // No click into the field: the first keys typed land there.
  s.typeText("Shop");
  ASSERT_TRUE(s.until([&] { return seen.get() == "Shop"; })) << "typed: " << seen.get();
  EXPECT_FALSE(seen.writing.load());
  s.click("Allow writes");
  EXPECT_TRUE(s.until([&] { return seen.writing.load(); })) << s.drawnTexts();
}

TEST(ProductionWritesDisplay, TheTypedNameReachesTheFieldWithoutAClickAndAllowsWrites) {
  VANTEL_REQUIRE_SERVER(display, "DISPLAY");
  vantel::testing::DisplayLock lock(display);  // the run's window takes the keyboard focus
  vantel::testing::TempDir tmp;
  std::filesystem::create_directories(tmp / "config");
  vantel::testing::EnvGuard xdg("XDG_CONFIG_HOME", (tmp / "config").string());
  vantel::testing::EnvGuard home("HOME", tmp.path().string());
  vantel::testing::EnvGuard renderer("HOB_RENDERER", "software");
  vantel::testing::EnvGuard scale("HOB_SCALE", "1");
  const std::string db = (tmp / "shop.sqlite").string();
  vantel::testing::RunOnSQLiteFile(db, "CREATE TABLE orders(id INTEGER PRIMARY KEY);");
  ASSERT_NO_FATAL_FAILURE(saveShop(db));

  windowScript script;
  seenState seen;
  const auto start = std::chrono::steady_clock::now();
  vantel::app::runOptions o;
  o.onReady = [&](hob_app*, hob_ctx* ui) {
    gui_test_tap_install(ui);
    script.start([&](windowScript& s) { confirmScript(s, seen); });
  };
  o.onFrame = [&](hob_app*, hob_ctx* ui) {
    script.take(ui);
    const gui_conn* c = g_gui.shown;
    seen.connected = c && gui_debug_conn_open_count() > 0 && !gui_debug_busy();
    seen.writing = c && c->writing;
    if (c) {
      std::lock_guard<std::mutex> hold(seen.lock);
      seen.typed = c->write.prod_text;
    }
    // A guard against a hang only: every step of the script waits for the state it needs.
    return script.running() && std::chrono::steady_clock::now() - start < std::chrono::seconds(600);
  };
  o.onPostFrame = [](hob_app*, hob_ctx* ui) {
    hob_request_wakeup(ui, 0.05f);  // frames go on while the script waits for a state
  };
  vantel::Status status = vantel::app::runWithOptions(o);
  EXPECT_TRUE(status) << status.error().message();
}

}  // namespace
