// What the loop calls in the desktop area: the release walk-through, the feedback hooks and the
// updater. Declared here so that the loop names no area's header; defined in the area (the file
// named above each group).
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/loop/driver.h"
#include "base/context.h"
#include "base/error.h"

namespace vantel::app {

// desktop/release_check.cpp
// The release walk-through (-check-out): runs the program with the walk's hooks attached and
// answers its first failure, or the run's status. A folder or sample database that cannot be
// made ends the run before any window.
[[nodiscard]] Status runReleaseCheck(runOptions& options, std::string_view dir);

// desktop/feedback_frame.cpp
// Fills the driver's feedback hooks: the drafted-report door and the per-frame service.
void installFeedbackHooks(driver& d);

// desktop/updater.cpp
// Makes the run's updater (`driver::updates`) with its first status shown.
void installUpdater(driver& d);
// The updater's once-per-frame step; nothing before it is made.
void updaterFrame(driver& d);

// The restart request: false at start, set by the dialog's "Restart to update", never cleared.
[[nodiscard]] bool restartChosen();

// Start-up: may restore the previous version, start it with `args` and end this process.
void updateStartup(const std::vector<std::string>& args);

// Once the window is open. A test build can be told to end or to stay unconfirmed here.
void updateConfirm();

// After a clean run in which the restart was chosen.
[[nodiscard]] Status updateRestart();

}  // namespace vantel::app
