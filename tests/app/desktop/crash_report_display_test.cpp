// After a crash and a restart, in a real window (Xvfb): a click on the status bar's "Report
// crash..." opens the bug report with "Include last crash report" ticked. The screenshot of the
// settled dialog is read: that checkbox is drawn as the ticked "Include version & system info"
// one is, not as an empty box.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/loop/run_options.h"
#include "app/loop/startup.h"
#include "gui/gui.h"
#include "support/display_lock.h"
#include "support/shot_pixels.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kCrashBox =
    "Include last crash report (crash-previous.log; review before sharing)";
constexpr const char* kSystemBox = "Include version & system info";

bool Drawn(const std::string& text, hob_tap_item* found) {
  for (int i = gui_test_tap_count() - 1; i >= 0; --i) {
    hob_tap_item t = gui_test_tap_get(i);
    if (text == t.text) {
      *found = t;
      return true;
    }
  }
  return false;
}

// How far the checkbox left of a drawn label is from the one left of `reference`, summed over
// its 18-pixel box: 0 when both are drawn alike.
long BoxDifference(const vantel::testing::Shot& s, const hob_tap_item& label,
                   const hob_tap_item& reference) {
  long sum = 0;
  for (int dy = -8; dy <= 8; ++dy)
    for (int dx = 1; dx <= 17; ++dx) {
      const int ax = static_cast<int>(label.x) - 10 - dx,
                bx = static_cast<int>(reference.x) - 10 - dx;
      const int ay = static_cast<int>(label.y + label.h / 2) + dy;
      const int by = static_cast<int>(reference.y + reference.h / 2) + dy;
      sum += vantel::testing::Distance(s.At(ax, ay), s.At(bx, by));
    }
  return sum;
}

// How far that box is from plain dialog surface (the pixel just left of it): large when drawn.
long BoxInk(const vantel::testing::Shot& s, const hob_tap_item& label) {
  const int y = static_cast<int>(label.y + label.h / 2);
  const std::uint32_t surface = s.At(static_cast<int>(label.x) - 10 - 24, y);
  long sum = 0;
  for (int dy = -6; dy <= 6; ++dy)
    for (int dx = 3; dx <= 15; ++dx)
      sum += vantel::testing::Distance(s.At(static_cast<int>(label.x) - 10 - dx, y + dy), surface);
  return sum;
}

TEST(CrashReportDisplay, ReportCrashOpensTheBugReportWithTheCrashTicked) {
  VANTEL_REQUIRE_SERVER(display, "DISPLAY");
  vantel::testing::DisplayLock lock(display);
  vantel::testing::TempDir tmp;
  const fs::path config = tmp / "config" / "vantel";
  fs::create_directories(config);
  fs::permissions(config, fs::perms::owner_all);
  std::ofstream(config / "crash.log") << "version\nstarted\nSIGSEGV\n";  // the last run crashed
  const std::string db = (tmp / "shop.sqlite").string();
  sqlite3* handle = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(handle, "CREATE TABLE t(a INTEGER);", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(handle);
  setenv("HOB_RENDERER", "software", 1);
  setenv("HOB_SCALE", "1", 1);
  vantel::testing::EnvGuard home("XDG_CONFIG_HOME", (tmp / "config").string());

  enum { kWaitNotice, kClick, kWaitDialog, kDone } step = kWaitNotice;
  int wait = 0, frames = 0, settled = 0;
  hob_tap_item target{}, crash{}, system{}, last{};
  bool shot = false;
  const std::string file = (tmp / "report.png").string();
  vantel::app::runOptions o;
  o.args = {db};
  o.onReady = [](hob_app*, hob_ctx* ui) {
    gui_test_tap_install(ui);
    hob_get_theme(ui)->motion = 0;
  };
  // The tap holds what the last frame drew; the steps read it before this frame draws.
  o.onFrame = [&](hob_app*, hob_ctx* ui) {
    if (step == kDone || ++frames > 3000) return false;
    if (step == kWaitNotice && gui_debug_conn_open_count() > 0 && !gui_debug_busy() &&
        Drawn("Report crash...", &target)) {
      step = kClick;
    } else if (step == kClick) {
      // The move, the press and the release, two frames apart.
      if (wait == 0) gui_test_mouse_move(ui, target.x + target.w / 2, target.y + target.h / 2);
      if (wait == 2) gui_test_mouse_button(ui, 0, 1);
      if (wait == 4) gui_test_mouse_button(ui, 0, 0);
      if (++wait > 6) step = kWaitDialog;
    } else if (step == kWaitDialog && Drawn(kCrashBox, &crash) && Drawn(kSystemBox, &system)) {
      // The dialog centres itself on what it measured: wait until the box stays where it is.
      const bool same = crash.x == last.x && crash.y == last.y;
      settled = same ? settled + 1 : 0;
      last = crash;
      if (settled >= 10) shot = true;
    }
    gui_test_tap_clear();
    hob_request_wakeup(ui, 0.02f);
    return true;
  };
  o.onPostFrame = [&](hob_app* app, hob_ctx*) {
    if (!shot || step == kDone) return;
    if (gui_save_screenshot(app, file.c_str()) == 1) step = kDone;
  };
  vantel::Status status = vantel::app::runWithOptions(o);
  ASSERT_TRUE(status) << status.error().message();
  ASSERT_EQ(step, kDone) << "the bug report with the crash report option was never drawn";

  vantel::testing::Shot s = vantel::testing::LoadShot(file);
  ASSERT_GT(s.w, 0) << file;
  EXPECT_GT(BoxInk(s, system), 2000) << "the reference checkbox was not found in the shot";
  EXPECT_LT(BoxDifference(s, crash, system), 2000) << "the crash report is not ticked";
}

}  // namespace
