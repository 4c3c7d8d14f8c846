// Worker holds given up by their task in the same moment the UI thread grants them. Run in the
// app tests and, with the channel and context tests, in the race tests under ThreadSanitizer.
#include "app/loop/worker_hold.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace vantel::app {
namespace {

// A hold given up by its task in the same moment the UI thread grants it: whichever wins, a
// granted hold ends released, and the worker is never kept by a task that left.
TEST(WorkerHold, AbandonedAsItIsGrantedFreesTheWorkerAtOnce) {
  for (int i = 0; i < 2000; ++i) {
    auto h = std::make_shared<workerHold>();
    h->gateway = true;
    std::atomic<bool> go{false};
    std::thread task([&] {
      while (!go.load()) {
      }
      h->abandon();
    });
    go = true;
    const bool granted = h->grant();
    task.join();
    if (granted) {
      EXPECT_TRUE(h->done->IsClosed()) << i;
    } else {
      EXPECT_FALSE(h->done->IsClosed()) << i;
      EXPECT_FALSE(h->granted->IsClosed()) << i;
    }
    h->release();
    h->release();  // only the first release counts
    EXPECT_TRUE(h->done->IsClosed());
  }
}

// The task waits for the grant or its context's end, which come in the same moment; whichever
// the wait sees first, a granted hold ends released and one that was not stays unused.
TEST(WorkerHold, WaitEndingAsTheGrantComesFreesTheWorker) {
  for (int i = 0; i < 500; ++i) {
    auto h = std::make_shared<workerHold>();
    CancelableContext life = WithCancel(Context::Background());
    std::thread task([&] {
      CancelableContext wait = WithCancel(life.ctx);
      AfterCancelHandle granted = AfterCancel(h->granted->ctx(), wait.cancel);
      wait.ctx.Wait();
      if (h->granted->IsClosed() && !life.ctx.IsDone()) {
        h->release();
      } else {
        h->abandon();
      }
    });
    std::thread leave([&] { life.cancel(); });
    const bool granted = h->grant();
    leave.join();
    task.join();
    EXPECT_EQ(h->done->IsClosed(), granted) << i;
  }
}

}  // namespace
}  // namespace vantel::app
