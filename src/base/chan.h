// Chan<T>: a bounded, closable queue between threads, in the manner of a buffered Go channel.
// Share one between producer and consumer (std::shared_ptr<Chan<T>>); every method is
// thread-safe. Blocking calls take a Context and give up with its error when it ends; a context
// that has ended wins over a ready value or free room, so a cancelled producer or consumer
// stops at its next call.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "base/assert.h"
#include "base/context.h"
#include "base/error.h"

namespace vantel {

// Sending to a closed channel, or receiving from a closed and drained one.
inline constexpr ErrorKind kChanClosed{"channel closed"};
// TrySend found no room.
inline constexpr ErrorKind kChanFull{"channel full"};
// TryRecv found nothing to take.
inline constexpr ErrorKind kChanEmpty{"channel empty"};

template <typename T>
class Chan {
 public:
  // Holds up to `capacity` values (at least 1).
  explicit Chan(std::size_t capacity) : capacity_(capacity) {
    VANTEL_ASSERT(capacity >= 1, "a channel holds at least one value");
  }
  Chan(const Chan&) = delete;
  Chan& operator=(const Chan&) = delete;

  [[nodiscard]] std::size_t capacity() const { return capacity_; }
  [[nodiscard]] std::size_t size() const {
    std::lock_guard lock(mu_);
    return items_.size();
  }
  [[nodiscard]] bool closed() const {
    std::lock_guard lock(mu_);
    return closed_;
  }

  // Queues the value when there is room; kChanFull or kChanClosed otherwise. The value is moved
  // from only when it was queued.
  Status TrySend(T&& value) { return TrySendImpl(std::move(value)); }
  Status TrySend(const T& value) { return TrySendImpl(value); }

  // Waits for room, then queues the value. Fails with ctx's error when ctx ends first and with
  // kChanClosed when the channel is closed before the value got in (moved from only on success).
  Status Send(const Context& ctx, T&& value) { return SendImpl(ctx, std::move(value)); }
  Status Send(const Context& ctx, const T& value) { return SendImpl(ctx, value); }

  // The oldest value; kChanEmpty when there is none, kChanClosed when closed and drained.
  [[nodiscard]] Result<T> TryRecv() {
    std::lock_guard lock(mu_);
    if (items_.empty()) return Fail(closed_ ? kChanClosed : kChanEmpty);
    return TakeLocked();
  }

  // Waits for a value. Fails with ctx's error when ctx ends first, and with kChanClosed once the
  // channel is closed and every value sent before has been received.
  [[nodiscard]] Result<T> Recv(const Context& ctx) {
    if (ctx.IsDone()) return Fail(ctx.Err().error());
    for (bool spun = false;; spun = true) {
      {
        std::lock_guard lock(mu_);
        if (!items_.empty()) return TakeLocked();
        if (closed_) return Fail(kChanClosed);
      }
      if (spun || !SpinUntil([this] { return count_.load(std::memory_order_acquire) > 0; }, ctx))
        break;
    }
    AfterCancelHandle wake = WakeOnCancel(ctx);  // outlives the lock below
    std::unique_lock lock(mu_);
    for (;;) {
      if (ctx.IsDone()) return Fail(ctx.Err().error());
      if (!items_.empty()) return TakeLocked();
      if (closed_) return Fail(kChanClosed);
      not_empty_.wait(lock);
    }
  }

  // Refuses further sends and wakes every waiting sender and receiver. Values already queued
  // can still be received. Closing twice does nothing.
  void Close() {
    {
      std::lock_guard lock(mu_);
      closed_ = true;
    }
    not_empty_.notify_all();
    not_full_.notify_all();
  }

 private:
  template <typename U>
  Status TrySendImpl(U&& value) {
    {
      std::lock_guard lock(mu_);
      if (closed_) return Fail(kChanClosed);
      if (items_.size() >= capacity_) return Fail(kChanFull);
      items_.push_back(std::forward<U>(value));
      count_.store(items_.size(), std::memory_order_release);
    }
    not_empty_.notify_one();
    return Ok();
  }

  template <typename U>
  Status SendImpl(const Context& ctx, U&& value) {
    if (ctx.IsDone()) return ctx.Err();
    Status quick = TrySendImpl(std::forward<U>(value));
    if (quick || !quick.error().Is(kChanFull)) return quick;
    if (SpinUntil([this] { return count_.load(std::memory_order_acquire) < capacity_; }, ctx)) {
      quick = TrySendImpl(std::forward<U>(value));
      if (quick || !quick.error().Is(kChanFull)) return quick;
    }
    AfterCancelHandle wake = WakeOnCancel(ctx);  // outlives the lock below
    {
      std::unique_lock lock(mu_);
      for (;;) {
        if (ctx.IsDone()) return ctx.Err();
        if (closed_) return Fail(kChanClosed);
        if (items_.size() < capacity_) break;
        not_full_.wait(lock);
      }
      items_.push_back(std::forward<U>(value));
      count_.store(items_.size(), std::memory_order_release);
    }
    not_empty_.notify_one();
    return Ok();
  }

  // Before sleeping, a waiter spins briefly for the other side: a producer and a consumer that
  // run hand in hand then hand values over without a thread wake-up, which costs tens of
  // microseconds on a loaded machine. True when `ready` held within the spin.
  template <typename Ready>
  static bool SpinUntil(Ready ready, const Context& ctx) {
    constexpr int kPauses = 64, kYields = 128;
    for (int i = 0; i < kPauses + kYields; ++i) {
      if (ready()) return true;
      if (i < kPauses) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
      } else {
        if (ctx.IsDone()) return false;
        std::this_thread::yield();
      }
    }
    return ready();
  }

  T TakeLocked() {
    T value = std::move(items_.front());
    items_.pop_front();
    count_.store(items_.size(), std::memory_order_release);
    not_full_.notify_one();
    return value;
  }

  // Wakes this channel's waiters when ctx ends. Taking mu_ before notifying means a waiter that
  // saw ctx still running is already inside wait() when the notice comes.
  AfterCancelHandle WakeOnCancel(const Context& ctx) {
    return AfterCancel(ctx, [this] {
      { std::lock_guard lock(mu_); }
      not_empty_.notify_all();
      not_full_.notify_all();
    });
  }

  const std::size_t capacity_;
  mutable std::mutex mu_;
  std::condition_variable not_full_;
  std::condition_variable not_empty_;
  std::deque<T> items_;
  std::atomic<std::size_t> count_{0};  // items_.size(), readable without the lock for spinning
  bool closed_ = false;
};

}  // namespace vantel
