// Context: a tree of cancellation and deadlines, passed to every operation that may block.
// Cancelling a context cancels all contexts derived from it; a deadline cancels it when the
// clock reaches it. A Context is a cheap shared handle (copy it freely); every method is
// thread-safe. The Go package context is the model: Background, WithCancel, WithDeadline,
// WithTimeout, Done/Err, AfterFunc.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "base/clock.h"
#include "base/error.h"

namespace vantel {

// The two ways a context ends; Err() returns an error of one of these kinds.
inline constexpr ErrorKind kCanceled{"context canceled"};
inline constexpr ErrorKind kDeadlineExceeded{"context deadline exceeded"};

namespace detail {
struct ContextNode;
struct ContextAccess;
}  // namespace detail

class Context {
 public:
  // The same as Background().
  Context();

  // A root context that is never cancelled and has no deadline, on the real clock.
  [[nodiscard]] static Context Background();
  // A root context on `clock`: deadlines of contexts derived from it run on that clock.
  [[nodiscard]] static Context Background(std::shared_ptr<Clock> clock);

  // True once the context is cancelled or its deadline has passed. Never goes back to false.
  [[nodiscard]] bool IsDone() const;
  // Blocks until the context is done.
  void Wait() const;
  // Blocks until the context is done or `d` has passed on the context's clock; true when done.
  bool WaitFor(Duration d) const;
  // Blocks until the context is done or the context's clock reaches `t`; true when done.
  bool WaitUntil(SteadyTime t) const;

  // Ok while the context runs; afterwards an error of kind kCanceled or kDeadlineExceeded, the
  // same one every time.
  [[nodiscard]] Status Err() const;

  // The earliest deadline of this context and its ancestors, in the clock's steady time.
  [[nodiscard]] std::optional<SteadyTime> Deadline() const;
  [[nodiscard]] const std::shared_ptr<Clock>& clock() const;

 private:
  explicit Context(std::shared_ptr<detail::ContextNode> node) : node_(std::move(node)) {}
  friend struct detail::ContextAccess;

  std::shared_ptr<detail::ContextNode> node_;
};

// Cancels its context (with kCanceled) and so every context derived from it. Calling it again,
// or after the context ended, does nothing. Copyable; safe from any thread.
using CancelFunc = std::function<void()>;

// A derived context and the function that cancels it: `auto [ctx, cancel] = WithCancel(parent);`
struct CancelableContext {
  Context ctx;
  CancelFunc cancel;
};

// A child that ends when `parent` ends or when cancel is called.
[[nodiscard]] CancelableContext WithCancel(const Context& parent);
// A child that also ends, with kDeadlineExceeded, when the parent's clock reaches `deadline`
// (at once when it has already). A parent's earlier deadline still applies.
[[nodiscard]] CancelableContext WithDeadline(const Context& parent, SteadyTime deadline);
// WithDeadline(parent, now + timeout) on the parent's clock.
[[nodiscard]] CancelableContext WithTimeout(const Context& parent, Duration timeout);

// Cancels its context with the error given, which Err() then returns (of this context and of
// those derived from it). The first call wins; later calls, and calls after the context ended,
// do nothing. Copyable; safe from any thread.
using CancelCauseFunc = std::function<void(Error cause)>;

struct CauseCancelableContext {
  Context ctx;
  CancelCauseFunc cancel;
};

// A child that ends when `parent` ends (with the parent's error) or when cancel is called with
// a cause.
[[nodiscard]] CauseCancelableContext WithCancelCause(const Context& parent);

// Sleeps for `d` on the context's clock; returns the context's error when it ends first.
Status SleepFor(const Context& ctx, Duration d);

// A registration made by AfterCancel. Destroying the handle stops it (see Stop), so keep it for
// as long as the callback may run: typically for the life of one statement.
class [[nodiscard]] AfterCancelHandle {
 public:
  AfterCancelHandle() = default;
  AfterCancelHandle(AfterCancelHandle&& other) noexcept;
  AfterCancelHandle& operator=(AfterCancelHandle&& other) noexcept;
  AfterCancelHandle(const AfterCancelHandle&) = delete;
  AfterCancelHandle& operator=(const AfterCancelHandle&) = delete;
  ~AfterCancelHandle();

  // Unregisters the callback. True when it had not run and now never will. When it is running
  // on another thread, waits for it to finish and returns false (so after Stop, whatever the
  // callback touches may be freed), so do not call it while holding a lock the callback takes.
  // Called from inside the callback, returns false at once.
  bool Stop();

 private:
  friend struct detail::ContextAccess;
  AfterCancelHandle(std::shared_ptr<detail::ContextNode> node, std::uint64_t id)
      : node_(std::move(node)), id_(id) {}

  std::shared_ptr<detail::ContextNode> node_;
  std::uint64_t id_ = 0;
};

// Runs `fn` once when `ctx` ends (cancel or deadline), on the thread that ends it: the caller of
// a cancel function, or the clock's timer thread. When `ctx` has already ended, runs it now on
// this thread. `fn` must be quick and must not wait on the context's canceller (it is meant for
// sqlite3_interrupt, a cancel request, a notify).
AfterCancelHandle AfterCancel(const Context& ctx, std::function<void()> fn);

}  // namespace vantel
