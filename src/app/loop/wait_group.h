// waitGroup: counts running background tasks so one thread can wait until all have ended.
#pragma once

#include <condition_variable>
#include <mutex>

#include "base/assert.h"

namespace vantel::app {

class waitGroup {
 public:
  void Add() {
    std::lock_guard lock(mu_);
    ++count_;
  }
  void Done() {
    std::lock_guard lock(mu_);
    VANTEL_ASSERT(count_ > 0, "waitGroup::Done without Add");
    if (--count_ == 0) zero_.notify_all();
  }
  void Wait() {
    std::unique_lock lock(mu_);
    zero_.wait(lock, [this] { return count_ == 0; });
  }
  [[nodiscard]] int Count() const {
    std::lock_guard lock(mu_);
    return count_;
  }

 private:
  mutable std::mutex mu_;
  std::condition_variable zero_;
  int count_ = 0;
};

}  // namespace vantel::app
