// workerHold: one reservation of a tab's worker for a task that is not its request worker (a
// gateway call or a step of the tab's agent). Kept apart from the driver's queues so that the
// hold builds with nothing but the base library and the wake-up.
#pragma once

#include <memory>
#include <mutex>

#include "app/loop/signal.h"
#include "app/loop/wake.h"
#include "base/context.h"

namespace vantel::app {

// A gateway call or agent step that owns a tab's worker while it runs. Shared by the requester
// and the UI thread; the flags are guarded by the hold's own lock, and the granted signal is
// closed under it, so a requester that gives up and a UI thread that grants cannot both think
// they own the worker. The UI thread grants, the requester abandons (gave up waiting) or
// releases (finished with the worker), which closes `done` once.
struct workerHold {
  bool gateway = false;
  CancelFunc cancel;
  std::shared_ptr<Signal> granted = std::make_shared<Signal>();
  std::shared_ptr<Signal> done = std::make_shared<Signal>();

  // Hands the worker to the hold; false when the requester abandoned it first.
  [[nodiscard]] bool grant() {
    std::lock_guard lock(mu_);
    if (abandoned_) return false;
    given_ = true;
    granted->Close();
    return true;
  }
  // The requester gives up; a hold already granted is released at once, so the worker is free
  // for the next hold or the pending request.
  void abandon() {
    bool given = false;
    {
      std::lock_guard lock(mu_);
      abandoned_ = true;
      given = given_;
    }
    if (given) release();
  }
  // Only the first call has an effect: it closes `done` and wakes the UI thread.
  void release() {
    std::call_once(released_, [this] {
      done->Close();
      wakeUI();
    });
  }

 private:
  std::mutex mu_;
  bool given_ = false;
  bool abandoned_ = false;
  std::once_flag released_;
};

}  // namespace vantel::app
