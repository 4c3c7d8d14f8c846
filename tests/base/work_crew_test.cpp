// The kept crew: every item of every job is done once, by the caller and the kept threads, and
// the job returns only after the last one; threads added after earlier jobs join the next.
#include "base/work_crew.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

namespace vantel {
namespace {

TEST(WorkCrew, EveryItemOfEveryJobRunsOnceBeforeTheJobReturns) {
  WorkCrew crew("crew-test");
  // Helpers grow and shrink from job to job; more helpers than items are never all used.
  const int32_t helpers[] = {0, 2, 1, 4, 7, 3, 15, 5};
  for (int32_t job = 0; job < 400; ++job) {
    const int32_t count = 1 + job % 9;
    std::vector<int> done(static_cast<size_t>(count), 0);
    crew.Run(count, helpers[job % 8], [&](int32_t k) { ++done[static_cast<size_t>(k)]; });
    for (int32_t k = 0; k < count; ++k)
      ASSERT_EQ(done[static_cast<size_t>(k)], 1) << job << " " << k;
  }
  EXPECT_LE(crew.threads(), 8);  // never more than one job's items less the caller's
}

TEST(WorkCrew, SlowItemsAreSharedAndWaitedFor) {
  WorkCrew crew("crew-test");
  std::mutex lock;
  std::set<std::thread::id> ran;
  std::atomic<int> finished{0};
  crew.Run(8, 7, [&](int32_t) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    {
      std::lock_guard<std::mutex> held(lock);
      ran.insert(std::this_thread::get_id());
    }
    ++finished;
  });
  EXPECT_EQ(finished.load(), 8);
  EXPECT_GT(ran.size(), 1u);  // eight 20 ms items were not all left to the caller
  EXPECT_EQ(crew.threads(), 7);
}

TEST(WorkCrew, NoHelpersRunsEverythingOnTheCaller) {
  WorkCrew crew("crew-test");
  std::set<std::thread::id> ran;
  crew.Run(5, 0, [&](int32_t) { ran.insert(std::this_thread::get_id()); });
  EXPECT_EQ(ran, std::set<std::thread::id>{std::this_thread::get_id()});
  EXPECT_EQ(crew.threads(), 0);
}

}  // namespace
}  // namespace vantel
