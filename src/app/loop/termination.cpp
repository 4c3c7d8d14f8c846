#include "app/loop/termination.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <mutex>
#include "app/loop/wake.h"
#include "base/thread.h"

namespace vantel::app {
namespace {

std::atomic<bool> g_terminated{false};

}  // namespace

void watchTermination() {
  static std::once_flag once;
  std::call_once(once, [] {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    // Blocked everywhere, the signal waits for the watcher alone: no handler runs inside a
    // thread that holds a lock, and the window layer never turns it into a close request.
    if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return;
    startThread("termination", [set] {
      for (;;) {
        int got = 0;
        if (sigwait(&set, &got) != 0 || got != SIGTERM) continue;
        g_terminated.store(true, std::memory_order_release);
        wakeUI();
      }
    }).detach();
  });
}

bool terminationRequested() { return g_terminated.load(std::memory_order_acquire); }

}  // namespace vantel::app
