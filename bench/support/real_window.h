// The driver in the program's real window for the benchmarks that time what a user sees: the
// display DISPLAY names (Xvfb under scripts/servers/up), the software renderer, 1440 x 900 at
// scale 1, every changed frame presented. The window host paces the frames as in the running
// program, wake-ups reach it and its pace's wait takes what tasks deliver.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>

#include "app/loop/driver.h"
#include "app/loop/wake.h"
#include "gui/gui.h"
#include "hob/host/hob_app.h"

namespace vantel::bench {

class realWindow {
 public:
  app::driver d;

  // Makes the window; false (the benchmark skipped) without a display or a window.
  bool open(benchmark::State& state) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
      state.SkipWithError("DISPLAY is not set; scripts/servers/up starts Xvfb");
      return false;
    }
    settleEnvironment();
    gui_init(nullptr, 0);
    inited_ = true;
    d.app = gui_create_app();
    if (d.app == nullptr) {
      state.SkipWithError("no window could be made on DISPLAY");
      return false;
    }
    d.ui = hob_app_ui(d.app);
    app::answerBetweenFrames(d);
    app::publishApp(d.app);
    return true;
  }

  // Frames the window built so far.
  std::uint64_t frames() {
    hob_app_diag diag{};
    return d.app && hob_app_info(d.app, &diag) ? diag.frame_index : 0;
  }

  // The last drawn frame's work in ms: built, ended and painted and presented.
  double lastFrameMs() {
    hob_app_diag diag{};
    if (!d.app || !hob_app_info(d.app, &diag)) return 0;
    return diag.build_ms + diag.end_frame_ms + diag.draw_ms;
  }

  // The last drawn frame's ending and painting and presenting alone, ms: the time from its
  // build's end to its being shown.
  double lastPaintMs() {
    hob_app_diag diag{};
    if (!d.app || !hob_app_info(d.app, &diag)) return 0;
    return diag.end_frame_ms + diag.draw_ms;
  }

  ~realWindow() {
    if (d.app) {
      app::closeAllSlots(d);
      app::publishApp(nullptr);
      hob_app_destroy(d.app);
    }
    if (inited_) gui_destroy();
  }

 private:
  // Once, before a window exists: the software renderer and scale 1, as the display tests run.
  static void settleEnvironment() {
    static const bool settled = [] {
      setenv("HOB_RENDERER", "software", 1);
      setenv("HOB_SCALE", "1", 1);
      return true;
    }();
    (void)settled;
  }

  bool inited_ = false;
};

}  // namespace vantel::bench
