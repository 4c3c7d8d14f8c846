#include "desktop/logs/fatal_report.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <typeinfo>

#include "base/thread.h"

namespace vantel::desktop::logs {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kMaxFrames = 128;

std::atomic<int> gFd{-1};
std::atomic<bool> gReporting{false};
std::atomic<bool> gInstalled{false};
void* gFrames[kMaxFrames];  // static: the failing stack may have no room left

// The async-signal-safe building blocks: write(2) of fixed texts and numbers.
void put(int fd, const char* text, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, text, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    text += w;
    n -= static_cast<std::size_t>(w);
  }
}
void put(int fd, const char* text) { put(fd, text, std::strlen(text)); }
void putNumber(int fd, std::uintmax_t v, unsigned base) {
  char digits[32];
  if (base == 10 && static_cast<std::intmax_t>(v) < 0) {
    put(fd, "-", 1);
    v = static_cast<std::uintmax_t>(-static_cast<std::intmax_t>(v));
  }
  int n = 0;
  do {
    digits[n++] = "0123456789abcdef"[v % base];
    v /= base;
  } while (v != 0 && n < 32);
  char out[34];
  int len = 0;
  if (base == 16) {
    out[len++] = '0';
    out[len++] = 'x';
  }
  while (n > 0) out[len++] = digits[--n];
  put(fd, out, static_cast<std::size_t>(len));
}

const char* signalName(int sig) {
  switch (sig) {
    case SIGSEGV:
      return "SIGSEGV (segmentation violation)";
    case SIGBUS:
      return "SIGBUS (bus error)";
    case SIGFPE:
      return "SIGFPE (floating-point exception)";
    case SIGILL:
      return "SIGILL (illegal instruction)";
    case SIGABRT:
      return "SIGABRT (abort)";
    default:
      return "unknown signal";
  }
}

// The thread line and the failing thread's backtrace, to one descriptor.
void putStack(int fd, int frames) {
  put(fd, "\nthread ");
  putNumber(fd, static_cast<std::uintmax_t>(::syscall(SYS_gettid)), 10);
  // The name the thread was started under (prctl is a plain system call, safe in a handler).
  char name[17] = {};
  if (::prctl(PR_GET_NAME, name, 0, 0, 0) == 0 && name[0] != '\0') {
    put(fd, " \"");
    put(fd, name);
    put(fd, "\"");
  }
  put(fd, " (failing thread):\n");
  ::backtrace_symbols_fd(gFrames, frames, fd);
  put(fd, "(the stacks of other threads are not available)\n");
}

// True for the first fatal report of the process; a second failing thread waits for the first
// to end the process.
bool claimReport() {
  if (!gReporting.exchange(true)) return true;
  for (;;) ::pause();
}

void onSignal(int sig, siginfo_t* info, void*) {
  if (claimReport()) {
    int frames = ::backtrace(gFrames, kMaxFrames);
    const int fds[] = {gFd.load(), STDERR_FILENO};
    for (int fd : fds) {
      if (fd < 0) continue;
      put(fd, "fatal error: signal ");
      put(fd, signalName(sig));
      put(fd, " code=");
      putNumber(fd, static_cast<std::uintmax_t>(static_cast<std::intmax_t>(info->si_code)), 10);
      if (sig != SIGABRT) {
        put(fd, " addr=");
        putNumber(fd, reinterpret_cast<std::uintptr_t>(info->si_addr), 16);
      }
      putStack(fd, frames);
    }
  }
  // Die of the same signal with its default action, so the exit status tells what happened.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  ::sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  ::raise(sig);
}

// The text of the exception being handled, if any ("std::runtime_error: boom").
std::string exceptionText() {
  std::exception_ptr current = std::current_exception();
  if (!current) return "terminate called without an active exception";
  std::string type = "unknown type";
  if (const std::type_info* t = abi::__cxa_current_exception_type()) {
    int status = 0;
    char* name = abi::__cxa_demangle(t->name(), nullptr, nullptr, &status);
    type = status == 0 && name != nullptr ? name : t->name();
    std::free(name);
  }
  try {
    std::rethrow_exception(current);
  } catch (const std::exception& e) {
    return "uncaught exception " + type + ": " + e.what();
  } catch (...) {
    return "uncaught exception " + type;
  }
}

[[noreturn]] void onTerminate() {
  if (claimReport()) {
    std::string text = "fatal error: " + exceptionText();
    int frames = ::backtrace(gFrames, kMaxFrames);
    const int fds[] = {gFd.load(), STDERR_FILENO};
    for (int fd : fds) {
      if (fd < 0) continue;
      put(fd, text.data(), text.size());
      putStack(fd, frames);
    }
  }
  // The report is written: abort without a second one from the SIGABRT handler.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  ::sigemptyset(&dfl.sa_mask);
  ::sigaction(SIGABRT, &dfl, nullptr);
  std::abort();
}

}  // namespace

void installFatalReport(int fd) {
  int old = gFd.exchange(fd);
  if (old >= 0) ::close(old);
  if (gInstalled.exchange(true)) return;
  // backtrace loads its unwinder on first use; do that now, outside any handler.
  (void)::backtrace(gFrames, kMaxFrames);
  installAltSignalStack();
  struct sigaction sa {};
  sa.sa_sigaction = onSignal;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  ::sigemptyset(&sa.sa_mask);
  for (int sig : kSignals) ::sigaction(sig, &sa, nullptr);
  std::set_terminate(onTerminate);
}

}  // namespace vantel::desktop::logs
