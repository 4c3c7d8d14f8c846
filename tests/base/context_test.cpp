/*
 * Pins down how a context ends: through its cancel function, its deadline or its parent, with the
 * first error kept and handed on to descendants. Most deadline tests use a FakeClock, where time
 * moves only through Advance and PendingTimers shows whether timers are cleaned up; a few run on
 * the real clock. The later tests cover AfterCancel, whose hook runs at most once when the context
 * ends and whose handle can stop it beforehand.
 */
#include "base/context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace vantel {
namespace {

using namespace std::chrono_literals;

TEST(ContextTest, BackgroundNeverEnds) {
  Context bg = Context::Background();
  EXPECT_FALSE(bg.IsDone());
  EXPECT_TRUE(bg.Err().has_value());
  EXPECT_FALSE(bg.Deadline().has_value());
  EXPECT_FALSE(bg.WaitFor(1ms));
}

TEST(ContextTest, CancelReachesEveryDescendant) {
  auto [root, cancel_root] = WithCancel(Context::Background());
  // Three levels under root, two children at each level, some with a cancel function of their
  // own that is never called.
  std::vector<Context> all;
  std::vector<CancelFunc> keep;
  std::vector<Context> level{root};
  for (int depth = 0; depth < 3; ++depth) {
    std::vector<Context> next;
    for (const Context& parent : level) {
      for (int i = 0; i < 2; ++i) {
        auto [child, cancel] = (i == 0) ? WithCancel(parent) : WithTimeout(parent, 1h);
        keep.push_back(cancel);
        next.push_back(child);
        all.push_back(child);
      }
    }
    level = next;
  }
  // Two children per parent over three levels: 2 + 4 + 8 = 14.
  ASSERT_EQ(all.size(), 14u);
  for (const Context& c : all) EXPECT_FALSE(c.IsDone());

  cancel_root();
  EXPECT_TRUE(root.IsDone());
  for (const Context& c : all) {
    // Checked without waiting: the whole tree has to be ended by the time cancel_root returns.
    ASSERT_TRUE(c.IsDone());
    ASSERT_FALSE(c.Err().has_value());
    EXPECT_TRUE(c.Err().error().Is(kCanceled));
    EXPECT_EQ(c.Err().error().message(), "context canceled");
  }
}

TEST(ContextTest, CancellingAChildLeavesParentAndSiblings) {
  auto [parent, cancel_parent] = WithCancel(Context::Background());
  auto [a, cancel_a] = WithCancel(parent);
  auto [b, cancel_b] = WithCancel(parent);
  auto [a_kid, cancel_a_kid] = WithCancel(a);
  cancel_a();
  cancel_a();  // a second call does nothing
  EXPECT_TRUE(a.IsDone());
  EXPECT_TRUE(a_kid.IsDone());
  EXPECT_FALSE(parent.IsDone());
  EXPECT_FALSE(b.IsDone());
  cancel_parent();
  EXPECT_TRUE(b.IsDone());
}

TEST(ContextTest, ChildOfEndedParentStartsEnded) {
  auto [parent, cancel] = WithCancel(Context::Background());
  cancel();
  // The parent's error is there from the start, so the hour never comes into play.
  auto [child, child_cancel] = WithTimeout(parent, 1h);
  EXPECT_TRUE(child.IsDone());
  EXPECT_TRUE(child.Err().error().Is(kCanceled));
}

TEST(ContextTest, CancelWithCauseGivesThatErrorToDescendants) {
  constexpr ErrorKind kOwn{"own cause"};
  auto [parent, cancel_parent] = WithCancel(Context::Background());
  auto [ctx, cancel] = WithCancelCause(parent);
  auto [kid, cancel_kid] = WithCancel(ctx);
  cancel(Error::Of(kDeadlineExceeded, "the turn ran out of time"));
  cancel(Error::Of(kOwn));  // the first cause stays
  for (const Context& c : {ctx, kid}) {
    ASSERT_TRUE(c.IsDone());
    EXPECT_TRUE(c.Err().error().Is(kDeadlineExceeded));
    EXPECT_EQ(c.Err().error().message(), "the turn ran out of time");
  }
  EXPECT_FALSE(parent.IsDone());

  // Ended by its parent, the child carries the parent's error.
  auto [other, cancel_other] = WithCancelCause(parent);
  cancel_parent();
  EXPECT_TRUE(other.Err().error().Is(kCanceled));
  // Too late to matter: the parent's end has already set the error, and a cause given afterwards
  // is dropped.
  cancel_other(Error::Of(kOwn));
  EXPECT_FALSE(other.Err().error().Is(kOwn));
}

TEST(ContextTest, DeadlineFiresUnderFakeClock) {
  auto clock = std::make_shared<FakeClock>();
  Context root = Context::Background(clock);
  auto [ctx, cancel] = WithTimeout(root, 10s);
  auto [kid, kid_cancel] = WithCancel(ctx);
  auto [later, later_cancel] = WithTimeout(kid, 1h);  // the earlier deadline above still applies
  EXPECT_EQ(*ctx.Deadline(), clock->Steady() + 10s);
  // The effective deadline is the earliest on the way up. The hour asked for here is cut to the
  // 10s of ctx, inherited through kid, which has no deadline of its own.
  EXPECT_EQ(*later.Deadline(), *ctx.Deadline());

  clock->Advance(9s);
  EXPECT_FALSE(ctx.IsDone());
  // A zero wait is a plain poll; it must return although nobody moves the fake clock.
  EXPECT_FALSE(ctx.WaitFor(0s));
  // Reaches exactly 10s, and a deadline counts as passed at that instant. The contexts are checked
  // right after, so Advance must have fired the timer before it returns.
  clock->Advance(1s);
  for (const Context* c : {&ctx, &kid, &later}) {
    ASSERT_TRUE(c->IsDone());
    EXPECT_TRUE(c->Err().error().Is(kDeadlineExceeded));
    EXPECT_EQ(c->Err().error().message(), "context deadline exceeded");
  }
  cancel();  // after the deadline, the error stays
  EXPECT_TRUE(ctx.Err().error().Is(kDeadlineExceeded));
  // The one-hour timeout must leave no timer behind either, although its context ended through its
  // parent.
  EXPECT_EQ(clock->PendingTimers(), 0u);
}

TEST(ContextTest, PastDeadlineEndsAtOnce) {
  auto clock = std::make_shared<FakeClock>();
  // The deadline is already behind the clock, so the context has to end without any Advance.
  auto [ctx, cancel] = WithDeadline(Context::Background(clock), clock->Steady() - 1s);
  EXPECT_TRUE(ctx.Err().error().Is(kDeadlineExceeded));
}

TEST(ContextTest, EndlessTimeoutDoesNotOverflow) {
  // The current time plus the largest duration would overflow, so the deadline has to stop at the
  // largest time point.
  auto [ctx, cancel] = WithTimeout(Context::Background(), Duration::max());
  EXPECT_EQ(*ctx.Deadline(), SteadyTime::max());
  EXPECT_FALSE(ctx.WaitFor(1ms));
  cancel();
  // The same largest duration as a wait. It returns at once because the context has ended, and
  // true means ended rather than timed out.
  EXPECT_TRUE(ctx.WaitFor(Duration::max()));
}

TEST(ContextTest, CancelBeforeDeadlineStopsTimer) {
  auto clock = std::make_shared<FakeClock>();
  auto [ctx, cancel] = WithTimeout(Context::Background(clock), 5s);
  EXPECT_EQ(clock->PendingTimers(), 1u);
  cancel();
  EXPECT_EQ(clock->PendingTimers(), 0u);
  // Moves well past the 5s deadline to show that the stopped timer cannot replace kCanceled with a
  // deadline error.
  clock->Advance(10s);
  EXPECT_TRUE(ctx.Err().error().Is(kCanceled));
}

TEST(ContextTest, DroppedContextStopsItsTimer) {
  auto clock = std::make_shared<FakeClock>();
  {
    auto [ctx, cancel] = WithTimeout(Context::Background(clock), 5s);
    EXPECT_EQ(clock->PendingTimers(), 1u);
  }
  // Both the context and its cancel function are gone here, and neither was used to end it;
  // dropping them must be enough to release the timer.
  EXPECT_EQ(clock->PendingTimers(), 0u);
}

TEST(ContextTest, DeadlineFiresUnderRealClock) {
  auto start = std::chrono::steady_clock::now();
  auto [ctx, cancel] = WithTimeout(Context::Background(), 5ms);
  ctx.Wait();
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(ctx.Err().error().Is(kDeadlineExceeded));
  // The lower bound is exact, since a deadline must not fire early. The upper one is loose to
  // allow for a busy machine.
  EXPECT_GE(waited, 5ms);
  EXPECT_LE(waited, 2s);
}

// The timer thread sleeps until its first timer: one due earlier wakes it, and one stopped
// before it was due leaves the next ones to fire in order.
TEST(ContextTest, RealClockFiresEarlierAndLaterDeadlinesInOrder) {
  auto [hour, stopHour] = WithTimeout(Context::Background(), 1h);
  auto [soon, stopSoon] = WithTimeout(Context::Background(), 5ms);
  soon.Wait();
  EXPECT_TRUE(soon.Err().error().Is(kDeadlineExceeded));
  { auto [dropped, stopDropped] = WithTimeout(Context::Background(), 2ms); }
  auto [later, stopLater] = WithTimeout(Context::Background(), 10ms);
  later.Wait();
  EXPECT_TRUE(later.Err().error().Is(kDeadlineExceeded));
  // The timer thread has been woken for shorter deadlines by now, and must have fired only those
  // that were due.
  EXPECT_FALSE(hour.IsDone());
}

TEST(ContextTest, WaitForWakesOnCancelFromAnotherThread) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  std::thread t([c = cancel] {
    std::this_thread::sleep_for(1ms);
    c();
  });
  // The minute is only a ceiling. True says that the cancel ended the wait, about a millisecond
  // in.
  EXPECT_TRUE(ctx.WaitFor(60s));
  t.join();
}

TEST(ContextTest, WaitForOnFakeClockFollowsFakeTime) {
  auto clock = std::make_shared<FakeClock>();
  Context root = Context::Background(clock);
  std::atomic<bool> returned{false};
  // Starts as true so that the false expected at the end can only come from WaitFor.
  std::atomic<bool> result{true};
  std::thread t([&] {
    result = root.WaitFor(3s);
    returned = true;
  });
  // The waiting thread registers a timer; move time once it is there.
  while (clock->PendingTimers() == 0) std::this_thread::yield();
  EXPECT_FALSE(returned.load());
  clock->Advance(3s);
  t.join();
  // A background context never ends, so the wait can only run out, which is reported as false.
  EXPECT_FALSE(result.load());
}

TEST(ContextTest, SleepForReturnsContextError) {
  auto clock = std::make_shared<FakeClock>();
  auto [ctx, cancel] = WithCancel(Context::Background(clock));
  cancel();
  // Nobody advances this clock, so the call would hang for good if it slept without heeding the
  // ended context.
  Status slept = SleepFor(ctx, 1h);
  ASSERT_FALSE(slept.has_value());
  EXPECT_TRUE(slept.error().Is(kCanceled));
  EXPECT_TRUE(SleepFor(Context::Background(), 1ms).has_value());
}

TEST(ContextTest, AfterCancelRunsExactlyOnce) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  std::atomic<int> runs{0};
  AfterCancelHandle hook = AfterCancel(ctx, [&] { ++runs; });
  std::vector<std::thread> cancellers;
  // Four threads race to cancel the same context, and a fifth call follows after the joins; the
  // hook must still run once.
  for (int i = 0; i < 4; ++i) cancellers.emplace_back([c = cancel] { c(); });
  for (auto& t : cancellers) t.join();
  cancel();
  EXPECT_EQ(runs.load(), 1);
  EXPECT_FALSE(hook.Stop());  // it ran
  EXPECT_EQ(runs.load(), 1);
}

TEST(ContextTest, AfterCancelRunsOnDeadlineAndThroughParent) {
  auto clock = std::make_shared<FakeClock>();
  auto [parent, cancel_parent] = WithCancel(Context::Background(clock));
  auto [timed, cancel_timed] = WithTimeout(parent, 1s);
  auto [child, cancel_child] = WithCancel(parent);
  int timed_runs = 0, child_runs = 0;
  AfterCancelHandle a = AfterCancel(timed, [&] { ++timed_runs; });
  AfterCancelHandle b = AfterCancel(child, [&] { ++child_runs; });
  clock->Advance(1s);
  // Only timed has a deadline, so the sibling under the same parent stays alive. The count is read
  // right after Advance, so the hook must have finished by then.
  EXPECT_EQ(timed_runs, 1);
  EXPECT_EQ(child_runs, 0);
  cancel_parent();
  EXPECT_EQ(child_runs, 1);
  // Time and cancel functions are tried again on contexts that have already ended, and must not
  // run a hook twice.
  clock->Advance(1h);
  cancel_timed();
  cancel_child();
  EXPECT_EQ(timed_runs, 1);
  EXPECT_EQ(child_runs, 1);
}

TEST(ContextTest, StoppedHookNeverRuns) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  int runs = 0;
  AfterCancelHandle hook = AfterCancel(ctx, [&] { ++runs; });
  // True means that this call kept the hook from running. The second call finds nothing left to
  // stop and returns false.
  EXPECT_TRUE(hook.Stop());
  EXPECT_FALSE(hook.Stop());
  {
    AfterCancelHandle dropped = AfterCancel(ctx, [&] { ++runs; });
  }  // the destructor stops it
  cancel();
  EXPECT_EQ(runs, 0);
}

TEST(ContextTest, HookOnEndedContextRunsAtOnce) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  cancel();
  int runs = 0;
  AfterCancelHandle hook = AfterCancel(ctx, [&] { ++runs; });
  // The context had ended before the hook was registered, so AfterCancel itself must run it before
  // returning the handle.
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(hook.Stop());
}

TEST(ContextTest, HookOnBackgroundNeverRuns) {
  int runs = 0;
  AfterCancelHandle hook = AfterCancel(Context::Background(), [&] { ++runs; });
  // False here too, although the hook never ran: on a context that cannot end there was nothing to
  // stop.
  EXPECT_FALSE(hook.Stop());
  EXPECT_EQ(runs, 0);
}

TEST(ContextTest, StopWaitsForRunningHook) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  std::atomic<bool> entered{false};
  std::atomic<bool> release{false};
  std::atomic<bool> finished{false};
  AfterCancelHandle hook = AfterCancel(ctx, [&] {
    entered = true;
    while (!release) std::this_thread::yield();
    finished = true;
  });
  std::thread canceller([c = cancel] { c(); });
  while (!entered) std::this_thread::yield();
  // The release needs a thread of its own, because this one is about to block in Stop while the
  // hook still spins.
  std::thread releaser([&] {
    std::this_thread::sleep_for(2ms);
    release = true;
  });
  EXPECT_FALSE(hook.Stop());
  EXPECT_TRUE(finished.load());  // Stop came back only after the hook was done
  canceller.join();
  releaser.join();
}

TEST(ContextTest, HookMayStopItself) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  // Declared before it is assigned so that the hook can refer to its own handle.
  AfterCancelHandle hook;
  bool stop_result = true;
  // Stop normally waits for a running hook, which would deadlock when called from inside it. Here
  // it must return false at once; stop_result starts as true, so the change also proves that the
  // hook ran.
  hook = AfterCancel(ctx, [&] { stop_result = hook.Stop(); });
  cancel();
  EXPECT_FALSE(stop_result);
}

TEST(ContextTest, ConcurrentChildrenAndCancel) {
  auto [root, cancel_root] = WithCancel(Context::Background());
  std::vector<std::thread> makers;
  std::atomic<int> seen_done{0};
  for (int i = 0; i < 4; ++i) {
    makers.emplace_back([&, r = root] {
      for (int j = 0; j < 200; ++j) {
        auto [c, cancel] = WithTimeout(r, 1h);
        // Cancels 67 of the 200 contexts in each thread, at least 268 in all, so the final count
        // is above zero however late cancel_root comes.
        if (j % 3 == 0) cancel();
        if (c.IsDone()) ++seen_done;
      }
      auto [last, cancel] = WithCancel(r);
      last.Wait();  // ends only through the root
    });
  }
  // May run while the threads are still adding and dropping children of root. Whatever the order,
  // the joins below return only if each thread's last child is ended too.
  cancel_root();
  for (auto& t : makers) t.join();
  EXPECT_GT(seen_done.load(), 0);
}

}  // namespace
}  // namespace vantel
