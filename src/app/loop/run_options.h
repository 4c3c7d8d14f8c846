// The options of one run and the services a run takes from its caller.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/random.h"
#include "hob/host/hob_app.h"

namespace vantel::app {

// Filled by `run` from the command line. The three hooks are set only by the release check.
struct runOptions {
  std::vector<std::string> args;         // positional arguments left after the flags
  std::vector<std::string> commandLine;  // every argument after the program name
  bool demo = false;
  std::string smokeOut;  // empty: no smoke test
  // Once, after start-up and before the first frame.
  std::function<void(hob_app* app, hob_ctx* ui)> onReady;
  // At the top of every frame from the second on; false ends the run cleanly.
  std::function<bool(hob_app* app, hob_ctx* ui)> onFrame;
  // After each frame has been built.
  std::function<void(hob_app* app, hob_ctx* ui)> onPostFrame;
};

// Time and chance for the driver; tests pass a FakeClock and a SeededRandom.
struct runServices {
  std::shared_ptr<Clock> clock = RealClock();
  std::shared_ptr<Random> random = RealRandom();
  // Makes the window; empty gives gui_create_app. Tests pass a headless one.
  std::function<hob_app*()> createApp;
};

}  // namespace vantel::app
