// The real main window under X, for tests that drive it the way a person does with xdotool: the
// display lock, a software-rendered window of a fixed size, frames pumped as the application
// runs them, and the tap list to find where a text was drawn.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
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
#include "support/display_lock.h"
#include "support/test_env.h"

extern char** environ;

namespace vantel::testing {

// `argv` with this process's environment.
inline ProcessSpec ToolSpec(std::vector<std::string> argv) {
  ProcessSpec spec;
  spec.argv = std::move(argv);
  for (char** e = environ; *e; ++e) spec.env.emplace_back(*e);
  return spec;
}

// Runs a tool (xdotool) to its end; its standard output.
inline std::string Tool(std::vector<std::string> argv) {
  auto out = Run(Context::Background(), ToolSpec(std::move(argv)));
  EXPECT_TRUE(out.has_value() && out->exit.success()) << (out ? out->err : "not started");
  return out ? out->out : "";
}

class WindowApp : public ::testing::Test {
 protected:
  WindowApp(int width, int height) : width_(width), height_(height) {}

  void SetUp() override {
    VANTEL_REQUIRE_SERVER(display, "DISPLAY");
    lock_ = std::make_unique<DisplayLock>(display);
    ASSERT_TRUE(lock_->held());
    setenv("HOB_RENDERER", "software", 1);
    setenv("HOB_SCALE", "1", 1);
    gui_init("local.db", 0);
    app_ = gui_create_app();
    ASSERT_NE(app_, nullptr);
    hob_app_set_size(app_, width_, height_);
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
  // Runs the main frame, as the application does, until done() holds or the time is up (long
  // enough for a loaded machine: a passing wait ends as soon as done() holds).
  bool Pump(const std::function<bool()>& done, double seconds = 15.0) {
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
    auto tool = Process::Start(ToolSpec(std::move(argv)));
    ASSERT_TRUE(tool.has_value());
    Pump([] { return false; }, seconds);
    auto status = tool->Wait(Context::Background());
    ASSERT_TRUE(status.has_value());
  }
  // The centre of a drawn text: the first drawn, or with `last` the last drawn.
  bool Tapped(const std::string& text, float* x, float* y, bool last = false) {
    const int n = gui_test_tap_count();
    for (int k = 0; k < n; ++k) {
      hob_tap_item t = gui_test_tap_get(last ? n - 1 - k : k);
      if (text == t.text) {
        *x = t.x + t.w / 2;
        *y = t.y + t.h / 2;
        return true;
      }
    }
    return false;
  }

  const int width_, height_;
  std::unique_ptr<DisplayLock> lock_;
  hob_app* app_ = nullptr;
  hob_ctx* ctx_ = nullptr;
};

}  // namespace vantel::testing
