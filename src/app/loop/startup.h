// The whole run: start-up, the frame loop and the way out.
#pragma once

#include "app/loop/run_options.h"
#include "base/error.h"

namespace vantel::app {

inline constexpr const char* kNoWindow =
    "cannot create a HOB window; Linux needs a Wayland or X11 session (see the SDL message "
    "above)";

// Runs until the quit check lets the window close, onFrame returns false or the smoke test
// ends; returns the error that ended the run otherwise. Clean-ups run on every way out.
[[nodiscard]] Status runWithOptions(const runOptions& options, const runServices& services = {});

// Declares and parses the flags of `args` (the arguments after the program name) and runs.
// Help, an unknown flag or a missing value end the process here (status 0 or 2).
[[nodiscard]] Status run(const std::vector<std::string>& args);

}  // namespace vantel::app
