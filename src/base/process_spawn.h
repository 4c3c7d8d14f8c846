// Internal to the process code: starting a child with posix_spawn, and owned descriptors.
#pragma once

#include <sys/types.h>

#include <utility>

#include "base/error.h"
#include "base/process.h"

namespace vantel::detail {

// An owned file descriptor, closed on destruction; -1 is none.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept {
    if (this != &o) Reset(std::exchange(o.fd_, -1));
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Reset(); }

  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] bool valid() const { return fd_ >= 0; }
  void Reset(int fd = -1);

 private:
  int fd_ = -1;
};

// The parent's side of a new child. The descriptors are close-on-exec and non-blocking.
struct SpawnedChild {
  pid_t pid = -1;
  UniqueFd pidfd;   // readable once the child has exited
  UniqueFd stdin_;  // none when the child's stdin is /dev/null
  UniqueFd stdout_;
  UniqueFd stderr_;
};

enum class StdinMode { kNull, kPipe };

// Starts spec's program in a new session with exactly spec.env, its working directory, pipes on
// 1 and 2 (and on 0 for kPipe), every other descriptor closed and signals reset.
[[nodiscard]] Result<SpawnedChild> SpawnChild(const ProcessSpec& spec, StdinMode stdin_mode);

// The message of errno value err as a lower-case phrase ("no such file or directory").
[[nodiscard]] std::string ErrnoText(int err);

}  // namespace vantel::detail
