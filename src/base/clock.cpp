#include "base/clock.h"
#include "base/thread.h"

#include <thread>
#include <utility>
#include <vector>

namespace vantel {
namespace {

// The real clock's timers run on one thread that sleeps until the earliest one is due.
class SystemClock final : public Clock {
 public:
  SystemTime Now() const override { return std::chrono::system_clock::now(); }
  SteadyTime Steady() const override { return std::chrono::steady_clock::now(); }
  void SleepFor(Duration d) override { std::this_thread::sleep_for(d); }

  TimerId StartTimer(SteadyTime when, std::function<void()> fn) override {
    std::lock_guard lock(mu_);
    if (!started_) {
      // Detached: the clock is never destroyed, so the thread may run until the process ends.
      startThread("clock timers", [this] { Run(); }).detach();
      started_ = true;
    }
    TimerId id = next_id_++;
    auto it = queue_.emplace(when, Timer{id, std::move(fn)});
    by_id_.emplace(id, it);
    // The thread is woken only for a timer due before the time it sleeps until: a script's
    // statement deadlines, one a statement and each later than the last, cost no thread switch.
    if (when < asleepUntil_) changed_.notify_one();
    return id;
  }

  bool StopTimer(TimerId id) override {
    std::lock_guard lock(mu_);
    auto found = by_id_.find(id);
    if (found == by_id_.end()) return false;
    queue_.erase(found->second);
    by_id_.erase(found);
    return true;
  }

 private:
  struct Timer {
    TimerId id;
    std::function<void()> fn;
  };
  using Queue = std::multimap<SteadyTime, Timer>;

  void Run() {
    std::unique_lock lock(mu_);
    for (;;) {
      if (queue_.empty()) {
        sleepUntil(lock, SteadyTime::max());
        continue;
      }
      auto first = queue_.begin();
      const SteadyTime due = first->first;  // a copy: the entry may go while we wait
      if (due > std::chrono::steady_clock::now()) {
        // A stopped timer still ends this sleep; the loop then sleeps until the next one.
        sleepUntil(lock, due);
        continue;
      }
      std::function<void()> fn = std::move(first->second.fn);
      by_id_.erase(first->second.id);
      queue_.erase(first);
      // Callbacks may start or stop timers of their own.
      lock.unlock();
      fn();
      fn = nullptr;
      lock.lock();
    }
  }

  void sleepUntil(std::unique_lock<std::mutex>& lock, SteadyTime until) {
    asleepUntil_ = until;
    if (until == SteadyTime::max()) {
      changed_.wait(lock);
    } else {
      changed_.wait_until(lock, until);
    }
    asleepUntil_ = SteadyTime::min();
  }

  std::mutex mu_;
  std::condition_variable changed_;
  // When the thread wakes by itself; min() while it is awake (it reads the queue before it
  // sleeps again).
  SteadyTime asleepUntil_ = SteadyTime::min();
  bool started_ = false;
  TimerId next_id_ = 1;
  Queue queue_;
  std::map<TimerId, Queue::iterator> by_id_;
};

}  // namespace

const std::shared_ptr<Clock>& RealClock() {
  // Never destroyed, so timers and their thread stay valid during static destruction.
  static const auto* clock = new std::shared_ptr<Clock>(std::make_shared<SystemClock>());
  return *clock;
}

FakeClock::FakeClock()
    : FakeClock(SystemTime(std::chrono::sys_days(std::chrono::year(2024) / 1 / 1))) {}

FakeClock::FakeClock(SystemTime start) : wall_(start), steady_(std::chrono::hours(1)) {}

SystemTime FakeClock::Now() const {
  std::lock_guard lock(mu_);
  return wall_;
}

SteadyTime FakeClock::Steady() const {
  std::lock_guard lock(mu_);
  return steady_;
}

void FakeClock::SleepFor(Duration d) {
  std::unique_lock lock(mu_);
  SteadyTime until = steady_ + d;
  advanced_.wait(lock, [&] { return steady_ >= until; });
}

Clock::TimerId FakeClock::StartTimer(SteadyTime when, std::function<void()> fn) {
  std::unique_lock lock(mu_);
  TimerId id = next_id_++;
  if (when <= steady_) {
    lock.unlock();
    fn();
    return id;
  }
  timers_.emplace(when, Timer{id, std::move(fn)});
  return id;
}

bool FakeClock::StopTimer(TimerId id) {
  std::lock_guard lock(mu_);
  for (auto it = timers_.begin(); it != timers_.end(); ++it) {
    if (it->second.id == id) {
      timers_.erase(it);
      return true;
    }
  }
  return false;
}

void FakeClock::Advance(Duration d) {
  if (d < Duration::zero()) d = Duration::zero();
  std::unique_lock lock(mu_);
  SteadyTime target = steady_ + d;
  // Fire due timers one at a time with the time set to each timer's own moment, so a callback
  // that reads the clock sees the time it was due at.
  while (!timers_.empty() && timers_.begin()->first <= target) {
    auto first = timers_.begin();
    wall_ += first->first - steady_;
    steady_ = first->first;
    std::function<void()> fn = std::move(first->second.fn);
    timers_.erase(first);
    advanced_.notify_all();
    lock.unlock();
    fn();
    fn = nullptr;
    lock.lock();
  }
  if (target > steady_) {  // another thread's Advance may have gone further meanwhile
    wall_ += target - steady_;
    steady_ = target;
  }
  advanced_.notify_all();
}

std::size_t FakeClock::PendingTimers() const {
  std::lock_guard lock(mu_);
  return timers_.size();
}

}  // namespace vantel
