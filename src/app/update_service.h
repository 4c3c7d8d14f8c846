// The update service as start-up, the frame loop and the way out call it: the bookkeeping of a
// pending self-update, the confirmation of a newly installed version and the restart into an
// installed update once the window has closed.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "desktop/update/build_settings.h"
#include "desktop/update/restart.h"
#include "hob/host/hob_app.h"

namespace vantel::app {

struct updateService {
  // May restore the previous version, start it with `args` and end this process.
  void Startup(const std::vector<std::string>& args) { desktop::update::Startup(args); }
  // Once the window is open. A test build can be told to end or to stay unconfirmed here.
  void Confirm() {
    const std::string_view test = desktop::TestStartMode();
    if (test == "exit") std::_Exit(3);
    if (test != "never") desktop::update::Confirm();
  }
  void frame(hob_app*) {}
  [[nodiscard]] bool restartChosen() const { return restart; }
  [[nodiscard]] Status Restart() { return desktop::update::Restart(); }

  bool restart = false;  // the user chose to restart into the installed update
};

}  // namespace vantel::app
