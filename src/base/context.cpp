#include "base/context.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace vantel {
namespace detail {

// One node of the tree. A parent knows its children only weakly, so a child that every handle
// has dropped goes away without being cancelled; a child keeps its parent alive.
struct ContextNode {
  ContextNode(std::shared_ptr<Clock> c, bool can_cancel)
      : clock(std::move(c)), cancellable(can_cancel) {}
  ContextNode(const ContextNode&) = delete;
  ContextNode& operator=(const ContextNode&) = delete;

  ~ContextNode() {
    if (timer != 0) clock->StopTimer(timer);
    if (parent && id_in_parent != 0) parent->RemoveChild(id_in_parent);
  }

  // Ends this node with `error` (unless it has ended already), runs its hooks, then ends its
  // children with the same error. `detach` also drops the node from its parent's list, which is
  // what a cancel function or a deadline does; a parent ending its children keeps the list.
  void Cancel(const Error& error, bool detach) {
    std::map<std::uint64_t, std::weak_ptr<ContextNode>> kids;
    Clock::TimerId stop_timer = 0;
    {
      std::lock_guard lock(mu);
      if (done.load(std::memory_order_relaxed)) return;
      err = error;
      done.store(true, std::memory_order_release);
      kids.swap(children);
      stop_timer = std::exchange(timer, 0);
    }
    cv.notify_all();
    if (stop_timer != 0) clock->StopTimer(stop_timer);
    if (detach && parent && id_in_parent != 0) parent->RemoveChild(id_in_parent);
    RunHooks();
    for (auto& [id, weak] : kids) {
      if (auto kid = weak.lock()) kid->Cancel(error, false);
    }
  }

  // Only the thread that ended the node gets here; hooks added later run at once in AddHook.
  void RunHooks() {
    std::unique_lock lock(mu);
    while (!hooks.empty()) {
      auto first = hooks.begin();
      std::function<void()> fn = std::move(first->second);
      running_hook = first->first;
      running_thread = std::this_thread::get_id();
      hooks.erase(first);
      lock.unlock();
      fn();
      fn = nullptr;
      lock.lock();
      running_hook = 0;
      cv.notify_all();
    }
  }

  // Registers a hook and returns its id, or runs it now and returns 0 when the node has ended.
  std::uint64_t AddHook(std::function<void()> fn) {
    {
      std::lock_guard lock(mu);
      if (!done.load(std::memory_order_relaxed)) {
        std::uint64_t id = next_id++;
        hooks.emplace(id, std::move(fn));
        return id;
      }
    }
    fn();
    return 0;
  }

  bool StopHook(std::uint64_t id) {
    std::unique_lock lock(mu);
    if (hooks.erase(id) != 0) return true;
    if (running_hook == id && running_thread != std::this_thread::get_id()) {
      cv.wait(lock, [&] { return running_hook != id; });
    }
    return false;
  }

  void RemoveChild(std::uint64_t id) {
    std::lock_guard lock(mu);
    children.erase(id);
  }

  const std::shared_ptr<Clock> clock;
  const bool cancellable;  // false for roots, which never end
  // Set while the node is being made, before any other thread can see it.
  std::shared_ptr<ContextNode> parent;  // only when the parent can end
  std::uint64_t id_in_parent = 0;
  std::optional<SteadyTime> deadline;

  std::atomic<bool> done{false};
  std::mutex mu;
  std::condition_variable cv;  // done, and a hook finished
  std::optional<Error> err;
  std::uint64_t next_id = 1;
  std::map<std::uint64_t, std::weak_ptr<ContextNode>> children;
  std::map<std::uint64_t, std::function<void()>> hooks;
  std::uint64_t running_hook = 0;
  std::thread::id running_thread;
  Clock::TimerId timer = 0;
};

struct ContextAccess {
  static const std::shared_ptr<ContextNode>& Node(const Context& ctx) { return ctx.node_; }
  static Context Make(std::shared_ptr<ContextNode> node) { return Context(std::move(node)); }
  static AfterCancelHandle Handle(std::shared_ptr<ContextNode> node, std::uint64_t id) {
    return AfterCancelHandle(std::move(node), id);
  }
};

namespace {

// now + d, held at the end of time instead of overflowing.
SteadyTime Later(SteadyTime now, Duration d) {
  if (d > Duration::zero() && now > SteadyTime::max() - d) return SteadyTime::max();
  return now + d;
}

std::shared_ptr<ContextNode> NewRoot(std::shared_ptr<Clock> clock) {
  return std::make_shared<ContextNode>(std::move(clock), false);
}

const std::shared_ptr<ContextNode>& BackgroundNode() {
  static const auto* node = new std::shared_ptr<ContextNode>(NewRoot(RealClock()));
  return *node;
}

// Links a new node under `parent`; false (and the parent's error in `parent_err`) when the
// parent has ended already.
bool Attach(const std::shared_ptr<ContextNode>& parent, const std::shared_ptr<ContextNode>& node,
            Error& parent_err) {
  if (!parent->cancellable) return true;
  std::lock_guard lock(parent->mu);
  if (parent->done.load(std::memory_order_relaxed)) {
    parent_err = *parent->err;
    return false;
  }
  node->parent = parent;
  node->id_in_parent = parent->next_id++;
  parent->children.emplace(node->id_in_parent, node);
  return true;
}

void StartDeadline(const std::shared_ptr<ContextNode>& node, SteadyTime when) {
  if (when <= node->clock->Steady()) {
    node->Cancel(Error::Of(kDeadlineExceeded), true);
    return;
  }
  std::weak_ptr<ContextNode> weak = node;
  Clock::TimerId id = node->clock->StartTimer(when, [weak] {
    if (auto n = weak.lock()) n->Cancel(Error::Of(kDeadlineExceeded), true);
  });
  bool ended;
  {
    std::lock_guard lock(node->mu);
    ended = node->done.load(std::memory_order_relaxed);
    if (!ended) node->timer = id;
  }
  if (ended) node->clock->StopTimer(id);
}

CancelableContext MakeChild(const Context& parent_ctx, std::optional<SteadyTime> deadline) {
  const auto& parent = ContextAccess::Node(parent_ctx);
  auto node = std::make_shared<ContextNode>(parent->clock, true);
  bool own_deadline = deadline.has_value();
  if (parent->deadline && (!deadline || *parent->deadline <= *deadline)) {
    node->deadline = parent->deadline;  // the parent's timer ends us first
    own_deadline = false;
  } else {
    node->deadline = deadline;
  }
  Error parent_err;
  if (!Attach(parent, node, parent_err)) {
    node->Cancel(parent_err, false);
  } else if (own_deadline) {
    StartDeadline(node, *deadline);
  }
  std::weak_ptr<ContextNode> weak = node;
  CancelFunc cancel = [weak] {
    if (auto n = weak.lock()) n->Cancel(Error::Of(kCanceled), true);
  };
  return CancelableContext{ContextAccess::Make(std::move(node)), std::move(cancel)};
}

}  // namespace
}  // namespace detail

using detail::ContextAccess;

Context::Context() : node_(detail::BackgroundNode()) {}

Context Context::Background() { return Context(); }

Context Context::Background(std::shared_ptr<Clock> clock) {
  return Context(detail::NewRoot(std::move(clock)));
}

bool Context::IsDone() const { return node_->done.load(std::memory_order_acquire); }

void Context::Wait() const {
  std::unique_lock lock(node_->mu);
  node_->cv.wait(lock, [&] { return node_->done.load(std::memory_order_relaxed); });
}

bool Context::WaitFor(Duration d) const {
  return WaitUntil(detail::Later(node_->clock->Steady(), d));
}

bool Context::WaitUntil(SteadyTime t) const {
  if (IsDone()) return true;
  if (node_->clock == RealClock()) {
    std::unique_lock lock(node_->mu);
    return node_->cv.wait_until(lock, t,
                                [&] { return node_->done.load(std::memory_order_relaxed); });
  }
  // Another clock's time only moves through its timers: let a deadline child do the waiting.
  auto [child, cancel] = WithDeadline(*this, t);
  child.Wait();
  cancel();
  return IsDone();
}

Status Context::Err() const {
  if (!IsDone()) return Ok();
  std::lock_guard lock(node_->mu);
  return Fail(*node_->err);
}

std::optional<SteadyTime> Context::Deadline() const { return node_->deadline; }

const std::shared_ptr<Clock>& Context::clock() const { return node_->clock; }

CancelableContext WithCancel(const Context& parent) {
  return detail::MakeChild(parent, std::nullopt);
}

CancelableContext WithDeadline(const Context& parent, SteadyTime deadline) {
  return detail::MakeChild(parent, deadline);
}

CancelableContext WithTimeout(const Context& parent, Duration timeout) {
  return detail::MakeChild(parent, detail::Later(parent.clock()->Steady(), timeout));
}

CauseCancelableContext WithCancelCause(const Context& parent) {
  CancelableContext child = detail::MakeChild(parent, std::nullopt);
  std::weak_ptr<detail::ContextNode> weak = ContextAccess::Node(child.ctx);
  CancelCauseFunc cancel = [weak](Error cause) {
    if (auto n = weak.lock()) n->Cancel(cause, true);
  };
  return CauseCancelableContext{std::move(child.ctx), std::move(cancel)};
}

Status SleepFor(const Context& ctx, Duration d) {
  if (ctx.WaitFor(d)) return ctx.Err();
  return Ok();
}

AfterCancelHandle::AfterCancelHandle(AfterCancelHandle&& other) noexcept
    : node_(std::move(other.node_)), id_(std::exchange(other.id_, 0)) {}

AfterCancelHandle& AfterCancelHandle::operator=(AfterCancelHandle&& other) noexcept {
  if (this != &other) {
    Stop();
    node_ = std::move(other.node_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

AfterCancelHandle::~AfterCancelHandle() { Stop(); }

bool AfterCancelHandle::Stop() {
  if (!node_) return false;
  bool stopped = node_->StopHook(id_);
  node_.reset();
  id_ = 0;
  return stopped;
}

AfterCancelHandle AfterCancel(const Context& ctx, std::function<void()> fn) {
  const auto& node = ContextAccess::Node(ctx);
  if (!node->cancellable) return {};  // a root never ends
  std::uint64_t id = node->AddHook(std::move(fn));
  if (id == 0) return {};
  return ContextAccess::Handle(node, id);
}

}  // namespace vantel
