// Starting the program's threads. Every thread the program starts goes through `startThread`,
// so each one has a name (shown by debuggers and in crash reports) and an alternate signal
// stack of its own: a stack overflow on any thread then still reaches the fatal-error report,
// whose handler needs a stack to run on.
#pragma once

#include <string>
#include <thread>
#include <utility>

namespace vantel {

// Names the calling thread (the system keeps the first 15 bytes) and gives it an alternate
// signal stack that lives until the thread ends. Called first thing by `startThread`; a
// thread started otherwise (the main thread, a library's) may call it itself. A second call on
// one thread only renames it.
void prepareThread(const char* name);

// Gives the calling thread an alternate signal stack of its own unless it has one; it lives
// until the thread ends. The main thread calls it when the fatal-error report is installed.
void installAltSignalStack();

// A thread that prepares itself under `name` (a string literal: it must outlive the start)
// and then runs `work`.
template <class F>
[[nodiscard]] std::thread startThread(const char* name, F&& work) {
  return std::thread([name, work = std::forward<F>(work)]() mutable {
    prepareThread(name);
    work();
  });
}

}  // namespace vantel
