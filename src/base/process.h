// Child processes: a program started from an argv array (never a shell string) with an explicit
// environment, its standard streams on pipes, each output read with a bound, and the child's
// whole process group killed when the caller's context ends.
//
// - argv[0] is a path (it holds a "/") or a program name looked up on a PATH (see LookPath).
// - The child sees exactly ProcessSpec::env and no variable of this process.
// - The child leads a new session and so a process group of its own; a cancel or Kill sends
//   SIGKILL to that whole group, grandchildren included (SIGTERM first when term_grace is set;
//   a child that ignores SIGTERM is still killed when the grace ends).
// - Only the three standard streams reach the child: every other descriptor is closed in it,
//   and its signal mask and dispositions are reset to the defaults.
// - Every child is reaped: by Run, by Process::Wait, or by ~Process (which kills it first).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"

namespace vantel {

namespace detail {
struct SpawnedChild;
}  // namespace detail

// No executable file of the name was found (or the path named is not one).
inline constexpr ErrorKind kProgramNotFound{"program not found"};

// The path of the executable `name` names, like Go's exec.LookPath: a name holding a "/" is
// checked as it stands; otherwise each absolute folder of `path_env` (a PATH value, folders
// separated by ":") is tried in order. Empty and relative folders are skipped so that the
// current folder is never searched by accident.
[[nodiscard]] Result<std::string> LookPath(std::string_view name, std::string_view path_env);

// What to start and how. Plain data; copy freely.
struct ProcessSpec {
  std::vector<std::string> argv;  // program and arguments, passed unchanged; argv[0] required
  std::vector<std::string> env;   // "NAME=value" items: the child's whole environment
  // The PATH that a bare argv[0] is looked up on; unset: the "PATH=" item of env (none: the
  // look-up fails).
  std::optional<std::string> search_path;
  std::string dir;         // the child's working directory; empty: this process's
  std::string stdin_data;  // Run only: the bytes the child reads on stdin (empty: /dev/null)
  std::size_t stdout_limit = std::size_t{1} << 20;   // Run only: bytes of stdout kept
  std::size_t stderr_limit = std::size_t{64} << 10;  // bytes of stderr kept
  // On cancel: SIGTERM to the group, up to this long for the child to exit, then SIGKILL to the
  // group in any case. Zero: SIGKILL at once.
  std::chrono::milliseconds term_grace{0};
};

// How a child ended.
struct ProcessExit {
  int code = -1;   // its exit status, or -1 when a signal ended it
  int signal = 0;  // the signal that ended it, or 0
  [[nodiscard]] bool success() const { return code == 0; }
  // "exit status 3" or "killed by signal 9 (Killed)".
  [[nodiscard]] std::string Describe() const;
};

// The outcome of Run. A cut stream kept its first *_limit bytes; the rest was read and dropped
// so that the child never blocked on a full pipe.
struct ProcessOutput {
  ProcessExit exit;
  std::string out;
  std::string err;
  bool out_cut = false;
  bool err_cut = false;
};

// Starts spec, writes spec.stdin_data to its stdin and closes it, collects stdout and stderr up
// to their limits and waits for the child to exit and both streams to end. A non-zero exit is a
// result, not an error. When ctx ends first, the process group is killed and reaped and ctx's
// error is returned.
[[nodiscard]] Result<ProcessOutput> Run(const Context& ctx, const ProcessSpec& spec);

// A running child whose stdin the caller writes and whose stdout it reads as the bytes come
// (line protocols, framed protocols). Stderr is drained in the background of every blocking
// call and kept up to spec.stderr_limit.
//
// Threads: Write/CloseStdin from one thread at a time, Read/ReadLine from one thread at a time,
// Wait from one thread; those three groups may run concurrently. Kill and pid from any thread.
// Wait does not read stdout: keep reading it (or Kill) when the child may write more than a
// pipe holds.
class Process {
 public:
  // Starts spec (stdin_data and stdout_limit are not used). The process runs until it exits;
  // destroying the object kills its group and reaps it unless Wait already returned.
  [[nodiscard]] static Result<Process> Start(const ProcessSpec& spec);

  Process(Process&&) noexcept;
  Process& operator=(Process&&) noexcept;
  ~Process();

  [[nodiscard]] pid_t pid() const;

  // Writes all of bytes to the child's stdin. Fails when the child closed its end, after
  // CloseStdin, or with ctx's error when ctx ends first (some bytes may have been written).
  [[nodiscard]] Status Write(const Context& ctx, std::string_view bytes);
  // Closes the child's stdin so that it reads end of input. Calling it again does nothing.
  void CloseStdin();

  // The next bytes of stdout, at most max, as soon as any are there; an empty string once
  // stdout has ended. ctx's error when ctx ends first.
  [[nodiscard]] Result<std::string> Read(const Context& ctx, std::size_t max = 64 * 1024);
  // The next line of stdout without its "\n" (a last line without one is returned as it is);
  // nothing once stdout has ended. A line longer than max_line bytes is an error.
  [[nodiscard]] Result<std::optional<std::string>> ReadLine(const Context& ctx,
                                                            std::size_t max_line = 1 << 20);

  // Waits for the child to exit and reaps it. When ctx ends first, kills the group (with the
  // term grace), reaps it and returns ctx's error. After it returned, the exit stays known.
  [[nodiscard]] Result<ProcessExit> Wait(const Context& ctx);

  // Sends SIGKILL to the child's process group unless the child was already reaped.
  void Kill();
  // Sends SIGTERM to the child's process group unless the child was already reaped: a request
  // to end, which the child may ignore.
  void Terminate();

  // Stderr kept so far (all of it once Wait returned), and whether some was dropped.
  [[nodiscard]] std::string err() const;
  [[nodiscard]] bool err_cut() const;

 private:
  struct State;
  explicit Process(std::unique_ptr<State> state);
  static std::unique_ptr<State> MakeState(detail::SpawnedChild child, const ProcessSpec& spec);
  friend Result<ProcessOutput> Run(const Context& ctx, const ProcessSpec& spec);

  std::unique_ptr<State> s_;
};

// A child started to live on its own: its three standard streams on /dev/null, no other
// descriptor of this process, its own session. Unlike Process, nothing kills it when the object
// goes (a child that was never waited for stays unreaped until this process ends); Wait and
// Kill serve a caller that watches it for a while.
//
// Threads: Wait from one thread; Kill and pid from any thread.
class DetachedProcess {
 public:
  // Starts spec (only argv, env, search_path and dir are used).
  [[nodiscard]] static Result<DetachedProcess> Start(const ProcessSpec& spec);

  DetachedProcess(DetachedProcess&&) noexcept;
  DetachedProcess& operator=(DetachedProcess&&) noexcept;
  ~DetachedProcess();

  [[nodiscard]] pid_t pid() const;

  // Waits for the child to exit and reaps it. When ctx ends first, returns ctx's error and
  // leaves the child running. After it returned, the exit stays known.
  [[nodiscard]] Result<ProcessExit> Wait(const Context& ctx);

  // Sends SIGKILL to the child's process group unless the child was already reaped.
  void Kill();

 private:
  struct State;
  explicit DetachedProcess(std::unique_ptr<State> state);
  std::unique_ptr<State> s_;
};

}  // namespace vantel
