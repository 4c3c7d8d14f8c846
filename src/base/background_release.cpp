#include "base/background_release.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "base/thread.h"

namespace vantel {
namespace {

class releaser {
 public:
  void add(std::unique_ptr<release_detail::held> value) {
    std::lock_guard lock(mu_);
    queue_.push_back(std::move(value));
    ++handed_;
    if (!started_) {
      started_ = true;
      // Detached: the releaser is never destroyed, and the process's exit need not wait for
      // memory it is about to give back anyway.
      startThread("release worker", [this] { run(); }).detach();
    }
    work_.notify_one();
  }

  bool wait(Duration limit) {
    std::unique_lock lock(mu_);
    const std::uint64_t target = handed_;
    return freed_cv_.wait_for(lock, limit, [&] { return freed_ >= target; });
  }

 private:
  void run() {
    std::unique_lock lock(mu_);
    for (;;) {
      work_.wait(lock, [&] { return !queue_.empty(); });
      std::unique_ptr<release_detail::held> value = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      value.reset();
      if (empty()) giveBack();
      lock.lock();
      ++freed_;
      freed_cv_.notify_all();
    }
  }

  bool empty() {
    std::lock_guard lock(mu_);
    return queue_.empty();
  }

  // The pages the freed values held go back to the system once the queue is drained: the
  // allocator keeps freed memory of every thread's heap otherwise, and a result replaced ten
  // times would leave the process as large as its largest results together.
  static void giveBack() {
#if defined(__GLIBC__)
    (void)malloc_trim(0);
#endif
  }

  std::mutex mu_;
  std::condition_variable work_, freed_cv_;
  std::deque<std::unique_ptr<release_detail::held>> queue_;
  std::uint64_t handed_ = 0, freed_ = 0;
  bool started_ = false;
};

releaser& theReleaser() {
  // Never destroyed, so its thread stays valid during static destruction.
  static auto* r = new releaser;
  return *r;
}

}  // namespace

void release_detail::hand(std::unique_ptr<held> value) {
  if (value) theReleaser().add(std::move(value));
}

bool WaitForReleases(Duration limit) { return theReleaser().wait(limit); }

}  // namespace vantel
