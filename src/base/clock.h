// Time as an injectable service: wall time, monotonic time, sleeping and one-shot timers.
// Code that waits or stamps times takes a Clock so tests can swap in a FakeClock and move time
// by hand. Clocks are shared (std::shared_ptr) and thread-safe.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace vantel {

using SystemTime = std::chrono::system_clock::time_point;
using SteadyTime = std::chrono::steady_clock::time_point;
using Duration = std::chrono::steady_clock::duration;

class Clock {
 public:
  using TimerId = std::uint64_t;  // 0 is never a valid timer

  virtual ~Clock() = default;

  // Wall-clock time, for stamps shown to people or written to files.
  [[nodiscard]] virtual SystemTime Now() const = 0;
  // Monotonic time, for deadlines and durations.
  [[nodiscard]] virtual SteadyTime Steady() const = 0;

  // Blocks the calling thread until Steady() has moved on by `d`.
  virtual void SleepFor(Duration d) = 0;

  // Runs `fn` once, as soon as Steady() reaches `when` (at once when it already has). The real
  // clock runs it on its own timer thread, a fake clock inside Advance (or inside StartTimer when
  // `when` has passed). `fn` must be quick and must not block: it delays every other timer.
  [[nodiscard]] virtual TimerId StartTimer(SteadyTime when, std::function<void()> fn) = 0;
  // Removes a timer that has not fired yet; true when it was removed. A timer that is firing at
  // that moment is not waited for.
  virtual bool StopTimer(TimerId id) = 0;
};

// The process-wide real clock (system and steady clocks, a lazily started timer thread). It lives
// until the process ends.
[[nodiscard]] const std::shared_ptr<Clock>& RealClock();

// A clock that only moves when told to. Advance fires the timers that come due, in order of their
// times, on the calling thread.
class FakeClock final : public Clock {
 public:
  // Starts at 2024-01-01T00:00:00Z wall time unless told otherwise.
  FakeClock();
  explicit FakeClock(SystemTime start);

  [[nodiscard]] SystemTime Now() const override;
  [[nodiscard]] SteadyTime Steady() const override;
  void SleepFor(Duration d) override;  // returns once another thread has advanced the clock by d
  [[nodiscard]] TimerId StartTimer(SteadyTime when, std::function<void()> fn) override;
  bool StopTimer(TimerId id) override;

  // Moves both times forward by `d` (not below zero), firing every timer due by the new time.
  void Advance(Duration d);
  // Timers not yet fired.
  [[nodiscard]] std::size_t PendingTimers() const;

 private:
  struct Timer {
    TimerId id;
    std::function<void()> fn;
  };
  mutable std::mutex mu_;
  std::condition_variable advanced_;
  SystemTime wall_;
  SteadyTime steady_;
  TimerId next_id_ = 1;
  std::multimap<SteadyTime, Timer> timers_;
};

}  // namespace vantel
