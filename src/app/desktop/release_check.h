// The release walk-through: with -check-out the program drives its own window as a user would
// (a fresh sample database opened read-only, one query, the Updates dialog) and saves a PNG at
// each stage into the output folder, ending with an empty "ready" file there, or, with an
// update address set, installing the offered update and restarting into it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/desktop/headless.h"
#include "app/loop/desktop_calls.h"
#include "app/loop/run_options.h"
#include "base/clock.h"
#include "base/error.h"

namespace vantel::app {

// One step of the walk: `run` answers true when the step is complete, false to try again on
// the next frame. `name` goes into the time-out message.
struct checkStep {
  std::string name;
  std::function<bool(headlessHandle)> run;
};

inline constexpr Duration kStepTimeout = std::chrono::seconds(30);
inline constexpr float kCheckWakeup = 0.05f;     // seconds between frames while nothing happens
inline constexpr std::size_t kTypedPiece = 255;  // bytes the toolkit takes in one frame

struct releaseCheck {
  std::string dir;
  std::string db;  // dir/sample.sqlite
  std::vector<checkStep> steps;
  std::size_t step = 0;
  std::optional<SteadyTime> started;  // the current step's first try
  std::string shot;                   // a screenshot to save after this frame, or empty
  frameSnapshot last;
  std::optional<Error> failed;
  std::shared_ptr<Clock> clock = RealClock();

  // The frame hook's work: a snapshot, then one try of the current step. The answer is the
  // first failure, none while the walk goes on.
  [[nodiscard]] Status frame(headlessHandle h);
  // The post-frame hook's work: the screenshot a step asked for, and the next wake-up.
  void postFrame(headlessHandle h);
  // The topmost visible item of the last snapshot whose text passes `match`.
  [[nodiscard]] const tapItem* find(const std::function<bool(std::string_view)>& match) const;
  [[nodiscard]] bool has(std::string_view text) const;

  // The step kinds.
  [[nodiscard]] std::function<bool(headlessHandle)> wait(std::function<bool()> test);
  [[nodiscard]] std::function<bool(headlessHandle)> screenshot(std::string file);
  [[nodiscard]] std::function<bool(headlessHandle)> click(std::string text);
  [[nodiscard]] static std::function<bool(headlessHandle)> typeText(std::string text);
  [[nodiscard]] static std::function<bool(headlessHandle)> key(int code, int modifiers);
};

// Makes the folder (and its parents), a fresh sample database in it and the steps; the update
// steps follow when VANTEL_UPDATE_URL is set and not empty, else the "ready" file.
[[nodiscard]] Result<std::unique_ptr<releaseCheck>> newReleaseCheck(
    std::string_view dir, std::shared_ptr<Clock> clock = RealClock());

// Sets the three hooks of `options` to drive `check`, which must outlive the run.
void attachReleaseCheck(runOptions& options, releaseCheck& check);

}  // namespace vantel::app
