/*
 * Exercises Chan, a bounded queue between threads, through TrySend and TryRecv, which answer at
 * once, and Send and Recv, which wait under a context. Values still queued at Close can be
 * received before kChanClosed is reported, and a waiting call ends on close, cancellation or
 * deadline. The short sleeps only make it likely that a thread is already waiting; the expected
 * results hold whichever side gets there first.
 */
#include "base/chan.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vantel {
namespace {

using namespace std::chrono_literals;

TEST(ChanTest, TrySendAndTryRecvInOrder) {
  Chan<std::string> ch(2);
  EXPECT_TRUE(ch.TryRecv().error().Is(kChanEmpty));
  EXPECT_TRUE(ch.TrySend("a").has_value());
  EXPECT_TRUE(ch.TrySend("b").has_value());
  std::string kept = "c";
  // std::move is only a cast here. The string must stay intact until the channel knows it has
  // room, so a caller can retry with the same value.
  EXPECT_TRUE(ch.TrySend(std::move(kept)).error().Is(kChanFull));
  EXPECT_EQ(kept, "c");  // not moved from when refused
  EXPECT_EQ(ch.size(), 2u);
  EXPECT_EQ(*ch.TryRecv(), "a");
  EXPECT_EQ(*ch.TryRecv(), "b");
}

TEST(ChanTest, CloseDrainsThenReportsClosed) {
  Chan<int> ch(3);
  ASSERT_TRUE(ch.TrySend(1).has_value());
  ASSERT_TRUE(ch.TrySend(2).has_value());
  ch.Close();
  ch.Close();
  EXPECT_TRUE(ch.closed());
  // Two of the three slots are in use, so this refusal comes from the close and not from a lack of
  // room.
  EXPECT_TRUE(ch.TrySend(3).error().Is(kChanClosed));
  EXPECT_TRUE(ch.Send(Context::Background(), 3).error().Is(kChanClosed));
  EXPECT_EQ(*ch.Recv(Context::Background()), 1);
  EXPECT_EQ(*ch.TryRecv(), 2);
  EXPECT_TRUE(ch.Recv(Context::Background()).error().Is(kChanClosed));
  EXPECT_TRUE(ch.TryRecv().error().Is(kChanClosed));
}

TEST(ChanTest, SendOnFullChannelReturnsWhenCancelled) {
  Chan<std::unique_ptr<int>> ch(1);
  ASSERT_TRUE(ch.TrySend(std::make_unique<int>(1)).has_value());
  auto [ctx, cancel] = WithCancel(Context::Background());
  auto value = std::make_unique<int>(2);
  std::thread canceller([c = cancel] {
    std::this_thread::sleep_for(2ms);
    c();
  });
  // The only slot is taken and nobody receives, so this call can end only through the cancel.
  Status sent = ch.Send(ctx, std::move(value));
  canceller.join();
  ASSERT_FALSE(sent.has_value());
  EXPECT_TRUE(sent.error().Is(kCanceled));
  ASSERT_NE(value, nullptr);  // still ours
  EXPECT_EQ(ch.size(), 1u);
}

TEST(ChanTest, SendOnFullChannelReturnsAtFakeDeadline) {
  auto clock = std::make_shared<FakeClock>();
  Chan<int> ch(1);
  ASSERT_TRUE(ch.TrySend(1).has_value());
  auto [ctx, cancel] = WithTimeout(Context::Background(clock), 1s);
  std::thread t([&clock] {
    std::this_thread::sleep_for(1ms);
    // If this runs before Send starts to wait, the context has already ended and Send reports the
    // same error.
    clock->Advance(1s);
  });
  Status sent = ch.Send(ctx, 2);
  t.join();
  EXPECT_TRUE(sent.error().Is(kDeadlineExceeded));
}

TEST(ChanTest, EndedContextWinsOverRoomAndValues) {
  Chan<int> ch(2);
  ASSERT_TRUE(ch.TrySend(1).has_value());
  auto [ctx, cancel] = WithCancel(Context::Background());
  cancel();
  // One slot is free and one value is queued, so both calls could succeed. The ended context is
  // looked at first, and the size of 1 afterwards shows that neither call touched the queue.
  EXPECT_TRUE(ch.Send(ctx, 2).error().Is(kCanceled));
  EXPECT_TRUE(ch.Recv(ctx).error().Is(kCanceled));
  EXPECT_EQ(ch.size(), 1u);
}

TEST(ChanTest, CloseWakesEveryWaitingReceiver) {
  Chan<int> ch(1);
  constexpr int kReceivers = 6;
  std::atomic<int> waiting{0};
  std::atomic<int> closed_seen{0};
  std::vector<std::thread> receivers;
  for (int i = 0; i < kReceivers; ++i) {
    receivers.emplace_back([&] {
      ++waiting;
      // With the channel empty and no sender, one Close has to wake all six receivers; waking a
      // single one would leave the joins below hanging.
      Result<int> got = ch.Recv(Context::Background());
      if (!got && got.error().Is(kChanClosed)) ++closed_seen;
    });
  }
  while (waiting < kReceivers) std::this_thread::yield();
  std::this_thread::sleep_for(2ms);  // let them reach the wait (correct either way)
  ch.Close();
  for (auto& t : receivers) t.join();
  EXPECT_EQ(closed_seen.load(), kReceivers);
}

TEST(ChanTest, CloseWakesWaitingSenders) {
  Chan<int> ch(1);
  ASSERT_TRUE(ch.TrySend(0).has_value());
  std::atomic<int> closed_seen{0};
  std::vector<std::thread> senders;
  for (int i = 0; i < 3; ++i) {
    senders.emplace_back([&, i] {
      if (ch.Send(Context::Background(), i).error().Is(kChanClosed)) ++closed_seen;
    });
  }
  std::this_thread::sleep_for(2ms);
  ch.Close();
  for (auto& t : senders) t.join();
  EXPECT_EQ(closed_seen.load(), 3);
}

TEST(ChanTest, RecvReturnsWhenCancelled) {
  Chan<int> ch(1);
  auto [ctx, cancel] = WithCancel(Context::Background());
  std::thread canceller([c = cancel] {
    std::this_thread::sleep_for(2ms);
    c();
  });
  Result<int> got = ch.Recv(ctx);
  canceller.join();
  EXPECT_TRUE(got.error().Is(kCanceled));
}

TEST(ChanTest, ProducersAndConsumersPassEveryValueOnce) {
  // A capacity of one makes both sides block often, which puts the wakeups under load.
  Chan<int> ch(1);
  constexpr int kProducers = 3, kConsumers = 3, kEach = 1000;
  std::vector<std::atomic<int>> seen(kProducers * kEach);
  std::vector<std::thread> threads;
  for (int p = 0; p < kProducers; ++p) {
    threads.emplace_back([&, p] {
      // Gives each value its own slot in seen: producer 2 at step 5 sends 2005, out of 3000.
      for (int i = 0; i < kEach; ++i) ASSERT_TRUE(ch.Send(Context::Background(), p * kEach + i));
    });
  }
  std::vector<std::thread> consumers;
  for (int c = 0; c < kConsumers; ++c) {
    consumers.emplace_back([&] {
      for (;;) {
        Result<int> v = ch.Recv(Context::Background());
        if (!v) return;
        ++seen[*v];
      }
    });
  }
  for (auto& t : threads) t.join();
  // Closed only after the producers are done, since a Send on a closed channel fails. The
  // consumers drain what is left and then stop at kChanClosed.
  ch.Close();
  for (auto& t : consumers) t.join();
  for (auto& s : seen) ASSERT_EQ(s.load(), 1);
}

}  // namespace
}  // namespace vantel
