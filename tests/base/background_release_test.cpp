/*
 * Checks that ReleaseInBackground empties the caller's object at once and destroys what it held
 * later, on another thread and in the order handed over. Each marker writes its id and thread to a
 * shared freedLog as it dies, and the tests pass WaitForReleases before they read the finished
 * log.
 */
#include "base/background_release.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vantel {
namespace {

using namespace std::chrono_literals;

// Records its own destruction: which value, on which thread.
struct freedLog {
  std::mutex mu;
  std::vector<int> order;
  std::vector<std::thread::id> threads;
};

struct marker {
  freedLog* log = nullptr;
  int id = -1;
  std::shared_future<void> gate;  // when valid, the destructor waits for it
  marker() = default;
  marker(freedLog* l, int i) : log(l), id(i) {}
  // A move clears the source's log pointer, so a value that changes hands several times is
  // recorded once, by its last holder.
  marker(marker&& o) noexcept
      : log(std::exchange(o.log, nullptr)), id(std::exchange(o.id, -1)), gate(std::move(o.gate)) {}
  marker& operator=(marker&& o) noexcept {
    log = std::exchange(o.log, nullptr);
    id = std::exchange(o.id, -1);
    gate = std::move(o.gate);
    return *this;
  }
  ~marker() {
    if (!log) return;
    // Waited for before the mutex is taken, so a test can still lock the log while this destructor
    // is held up.
    if (gate.valid()) gate.wait();
    std::lock_guard lock(log->mu);
    log->order.push_back(id);
    log->threads.push_back(std::this_thread::get_id());
  }
};

TEST(BackgroundRelease, ValuesAreFreedInOrderOffTheCallingThread) {
  freedLog log;
  for (int i = 0; i < 50; ++i) {
    std::vector<marker> rows;
    rows.emplace_back(&log, i);
    ReleaseInBackground(rows);
    EXPECT_TRUE(rows.empty());
  }
  ASSERT_TRUE(WaitForReleases(60s));
  std::lock_guard lock(log.mu);
  ASSERT_EQ(log.order.size(), 50u);
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(log.order[static_cast<size_t>(i)], i);
    EXPECT_NE(log.threads[static_cast<size_t>(i)], std::this_thread::get_id());
  }
}

TEST(BackgroundRelease, TheCallerDoesNotWaitForASlowFree) {
  freedLog log;
  std::promise<void> open;
  marker slow(&log, 1);
  slow.gate = open.get_future().share();
  ReleaseInBackground(slow);  // returns although the free cannot finish yet
  std::vector<std::string> after{std::string(1000, 'x')};
  ReleaseInBackground(after);
  EXPECT_FALSE(WaitForReleases(20ms));
  {
    std::lock_guard lock(log.mu);
    EXPECT_TRUE(log.order.empty());
  }
  open.set_value();
  // The log lives on this stack, so the held marker must be gone before the test returns. The
  // strings released after it record nothing, which leaves 1 as the only entry.
  ASSERT_TRUE(WaitForReleases(60s));
  std::lock_guard lock(log.mu);
  EXPECT_EQ(log.order, std::vector<int>{1});
}

}  // namespace
}  // namespace vantel
