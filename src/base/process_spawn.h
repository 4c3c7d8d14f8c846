// Internal to the process code: starting a child with posix_spawn, and owned descriptors.
#pragma once

#include <sys/types.h>

#include <utility>

#include "base/error.h"
#include "base/process.h"
#include "base/unique_fd.h"

namespace vantel::detail {

using vantel::UniqueFd;

// The parent's side of a new child. The descriptors are close-on-exec and non-blocking.
struct SpawnedChild {
  pid_t pid = -1;
  UniqueFd pidfd;   // readable once the child has exited
  UniqueFd stdin_;  // none when the child's stdin is /dev/null
  UniqueFd stdout_;
  UniqueFd stderr_;
};

// kNull: stdin on /dev/null, pipes on 1 and 2; kPipe: pipes on all three; kDetached: all three
// on /dev/null and no pipe at all.
enum class StdinMode { kNull, kPipe, kDetached };

// Starts spec's program in a new session with exactly spec.env, its working directory, the
// streams stdin_mode asks for, every other descriptor closed and signals reset.
[[nodiscard]] Result<SpawnedChild> SpawnChild(const ProcessSpec& spec, StdinMode stdin_mode);

// The message of errno value err as a lower-case phrase ("no such file or directory").
[[nodiscard]] std::string ErrnoText(int err);

}  // namespace vantel::detail
