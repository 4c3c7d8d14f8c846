// The update service as start-up and the frame loop call it. Self-updating is not part of this
// build yet: every call does nothing and no restart is ever chosen.
#pragma once

#include "base/error.h"
#include "hob/host/hob_app.h"

namespace vantel::app {

struct updateService {
  void Startup() {}  // bookkeeping of a pending self-update
  void Confirm() {}  // a newly installed version confirms that it started
  void frame(hob_app*) {}
  [[nodiscard]] bool restartChosen() const { return false; }
  [[nodiscard]] Status Restart() { return Ok(); }
};

}  // namespace vantel::app
