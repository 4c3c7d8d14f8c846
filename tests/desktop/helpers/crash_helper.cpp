// Starts the crash log in the configuration folder given as the first argument, prints "true"
// or "false" (whether a previous report was moved), then ends as the second argument says:
// "exit" (cleanly), "segv", "abort", "throw" (an uncaught exception), "fpe" or "overflow" (a
// worker thread named "deep worker" that recurses until its stack runs out).

#include <sys/mman.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "base/thread.h"
#include "desktop/logs/crash_log.h"

// Leaves the fatal signals to the program's own handlers under the sanitizers.
extern "C" const char* __asan_default_options() {
  return "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0";
}

namespace {

// A store into a page that allows no access: a real fault, not a raised signal.
[[gnu::noinline]] void crashBySegv() {
  void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) std::abort();
  *static_cast<volatile int*>(page) = 1;
}

// Each call keeps a frame of its own alive (the array is used after the call), so the
// recursion cannot be turned into a loop.
[[gnu::noinline]] int recurse(int depth) {
  if (depth < 0) return 0;  // never: the stack ends first
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  return recurse(depth + 1) + frame[0];
}

void crashByOverflow() {
  std::thread worker = vantel::startThread("deep worker", [] { (void)recurse(0); });
  worker.join();
}

[[gnu::noinline]] void crashByThrow() { throw std::runtime_error("helper gave up"); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: crash_helper FOLDER exit|segv|abort|throw|fpe|overflow\n");
    return 2;
  }
  bool moved = vantel::desktop::startCrashLog(argv[1]);
  std::printf("%s\n", moved ? "true" : "false");
  std::fflush(stdout);
  std::string how = argv[2];
  if (how == "segv") crashBySegv();
  if (how == "abort") std::abort();
  if (how == "throw") crashByThrow();
  if (how == "fpe") std::raise(SIGFPE);
  if (how == "overflow") crashByOverflow();
  return 0;
}
