#include "base/thread.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace vantel {
namespace {

// Room for the fatal-error handler: formatting, backtrace() and the dynamic loader's first
// lookups on the way.
constexpr std::size_t kAltStackBytes = 64 * 1024;

// The calling thread's alternate stack; released (after switching it off) when the thread ends.
struct altStack {
  void* memory = nullptr;
  ~altStack() {
    if (memory == nullptr) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    (void)::sigaltstack(&off, nullptr);
    std::free(memory);
  }
};
thread_local altStack tAltStack;

}  // namespace

void installAltSignalStack() {
  if (tAltStack.memory != nullptr) return;
  stack_t current{};
  // One already there (a library's, or the sanitizer's) is left in place.
  if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
  std::size_t size = kAltStackBytes;
#ifdef _SC_SIGSTKSZ
  const long minimum = ::sysconf(_SC_SIGSTKSZ);
  if (minimum > 0) size = std::max(size, static_cast<std::size_t>(minimum));
#endif
  void* memory = std::malloc(size);
  if (memory == nullptr) return;
  stack_t alt{};
  alt.ss_sp = memory;
  alt.ss_size = size;
  if (::sigaltstack(&alt, nullptr) != 0) {
    std::free(memory);
    return;
  }
  tAltStack.memory = memory;
}

void prepareThread(const char* name) {
  if (name != nullptr && name[0] != '\0') {
    char shortName[16];
    std::strncpy(shortName, name, sizeof shortName - 1);
    shortName[sizeof shortName - 1] = '\0';
    (void)::pthread_setname_np(::pthread_self(), shortName);
  }
  installAltSignalStack();
}

}  // namespace vantel
