// The fatal-error report (internal to src/desktop/logs): signal handlers for SIGSEGV, SIGBUS,
// SIGFPE, SIGILL and SIGABRT and a std::terminate handler write the cause and the failing
// thread's backtrace to a file and to standard error, then let the process die of the signal.
// The stacks of other threads cannot be reached from a handler and are not part of the report.
#pragma once

namespace vantel::desktop::logs {

// Installs the handlers (once; later calls only change the file) and takes ownership of `fd`,
// which stays open until the process ends. Everything a handler does is async-signal-safe.
void installFatalReport(int fd);

}  // namespace vantel::desktop::logs
