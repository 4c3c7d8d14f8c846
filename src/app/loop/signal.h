// Signal: a one-way latch that is closed once and then stays closed, watched by tasks through
// its Context (the shutdown signal, a slot's closed signal, a request's done signal).
#pragma once

#include "base/context.h"

namespace vantel::app {

class Signal {
 public:
  Signal() : cc_(WithCancel(Context::Background())) {}
  explicit Signal(const Context& parent) : cc_(WithCancel(parent)) {}

  // Closes the latch; closing again does nothing. Any thread.
  void Close() const { cc_.cancel(); }
  [[nodiscard]] bool IsClosed() const { return cc_.ctx.IsDone(); }
  void Wait() const { cc_.ctx.Wait(); }
  // Ends when the latch closes; hand it to blocking calls that must give up on the close.
  [[nodiscard]] const Context& ctx() const { return cc_.ctx; }

 private:
  CancelableContext cc_;
};

}  // namespace vantel::app
