// The import dialog as a person uses it, in a real window under X: xdotool types a CSV path into
// the path field and clicks Read file, and the read goes out with that path.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/process.h"
#include "gui/conn_record.h"
#include "gui/gui.h"
#include "gui/gui_explorer.h"
#include "gui/gui_jobs.h"
#include "support/display_lock.h"
#include "support/test_env.h"

extern char** environ;

namespace {

vantel::ProcessSpec Spec(std::vector<std::string> argv) {
  vantel::ProcessSpec spec;
  spec.argv = std::move(argv);
  for (char** e = environ; *e; ++e) spec.env.emplace_back(*e);
  return spec;
}

std::string Tool(std::vector<std::string> argv) {
  auto out = vantel::Run(vantel::Context::Background(), Spec(std::move(argv)));
  EXPECT_TRUE(out.has_value() && out->exit.success()) << (out ? out->err : "not started");
  return out ? out->out : "";
}

class ImportDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    VANTEL_REQUIRE_SERVER(display, "DISPLAY");
    lock_ = std::make_unique<vantel::testing::DisplayLock>(display);
    ASSERT_TRUE(lock_->held());
    setenv("HOB_RENDERER", "software", 1);
    setenv("HOB_SCALE", "1", 1);
    gui_init("local.db", 0);
    app_ = gui_create_app();
    ASSERT_NE(app_, nullptr);
    hob_app_set_size(app_, 960, 640);  // small frames: each press comes in its own frame
    ctx_ = hob_app_ui(app_);
    gui_test_tap_install(ctx_);
    gui_request_finish();
    (void)gui_take_action();
  }
  void TearDown() override {
    if (app_) hob_app_destroy(app_);
    gui_destroy();
    unsetenv("HOB_RENDERER");
    unsetenv("HOB_SCALE");
  }
  // Runs the main frame, as the application does, until done() holds or the time is up.
  bool Pump(const std::function<bool()>& done, double seconds = 5.0) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      gui_test_tap_clear();
      gui_frame(ctx_, nullptr);
      hob_request_wakeup(ctx_, 0.02f);
      (void)hob_app_frame(app_);
      if (done()) return true;
    }
    return false;
  }
  // Runs xdotool while the frames go on for a while, so that its events arrive spread over
  // frames as a person's would, then waits for it to end.
  void Act(std::vector<std::string> argv, double seconds = 0.8) {
    auto tool = vantel::Process::Start(Spec(std::move(argv)));
    ASSERT_TRUE(tool.has_value());
    Pump([] { return false; }, seconds);
    auto status = tool->Wait(vantel::Context::Background());
    ASSERT_TRUE(status.has_value());
  }
  bool Tapped(const std::string& text, float* x, float* y) {
    for (int i = 0; i < gui_test_tap_count(); ++i) {
      hob_tap_item t = gui_test_tap_get(i);
      if (text == t.text) {
        *x = t.x + t.w / 2;
        *y = t.y + t.h / 2;
        return true;
      }
    }
    return false;
  }

  std::unique_ptr<vantel::testing::DisplayLock> lock_;
  hob_app* app_ = nullptr;
  hob_ctx* ctx_ = nullptr;
};

TEST_F(ImportDisplay, TypedPathIsReadByReadFile) {
  gui_conn_set(0, "local", 0, 1, "");
  gui_conn_set_database("main");
  gui_conn* c = g_gui.target;
  gui_tables_reset(1);  // a catalog of that many tables
  gui_write_state(1);
  gui_command_run(ctx_, 83);

  float x = 0, y = 0;
  ASSERT_TRUE(Pump([&] { return Tapped("/path/to/file.csv", &x, &y); }));
  Pump([] { return false; }, 0.3);  // mapped and exposed
  std::string window = Tool({"xdotool", "search", "--sync", "--pid", std::to_string(getpid())});
  window = window.substr(0, window.find('\n'));
  ASSERT_FALSE(window.empty());
  Tool({"xdotool", "windowfocus", "--sync", window});
  Tool({"xdotool", "mousemove", "--window", window, std::to_string(static_cast<int>(x)),
        std::to_string(static_cast<int>(y))});
  Pump([] { return false; }, 0.2);
  Act({"xdotool", "click", "1"});
  Act({"xdotool", "type", "--delay", "40", "/data/people.csv"});
  ASSERT_TRUE(Pump([&] { return strcmp(c->jobs.import.edit.path, "/data/people.csv") == 0; }))
      << c->jobs.import.edit.path;
  ASSERT_TRUE(Pump([&] { return Tapped("Read file", &x, &y); }));
  Tool({"xdotool", "mousemove", "--window", window, std::to_string(static_cast<int>(x)),
        std::to_string(static_cast<int>(y))});
  Pump([] { return false; }, 0.2);
  Act({"xdotool", "click", "1"});
  ASSERT_TRUE(Pump([&] { return c->action == 62; })) << "no read posted";
  EXPECT_STREQ(gui_import_path(), "/data/people.csv");
}

}  // namespace
