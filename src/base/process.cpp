#include "base/process.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "base/assert.h"
#include "base/limit_text.h"
#include "base/limited_buffer.h"
#include "base/no_sigpipe.h"
#include "base/process_spawn.h"

namespace vantel {

using detail::ErrnoText;
using detail::UniqueFd;

namespace {

constexpr std::size_t kChunk = 64 * 1024;
// Reads per wake-up of a poll loop, so that a child that writes without pause cannot keep the
// loop from noticing a cancel.
constexpr int kReadsPerWake = 16;

// An eventfd that turns readable when ctx ends, so a poll loop wakes on cancel. The callback
// is unregistered (and waited for) before the descriptor closes.
class CancelWaker {
 public:
  explicit CancelWaker(const Context& ctx) : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    int fd = fd_.get();
    handle_ = AfterCancel(ctx, [fd] {
      std::uint64_t one = 1;
      if (fd >= 0) (void)!write(fd, &one, sizeof one);
    });
  }
  ~CancelWaker() { handle_.Stop(); }
  CancelWaker(const CancelWaker&) = delete;
  CancelWaker& operator=(const CancelWaker&) = delete;

  [[nodiscard]] int fd() const { return fd_.get(); }
  // Without an eventfd the loop falls back to polling the context this often.
  [[nodiscard]] int poll_timeout_ms() const { return fd_.valid() ? -1 : 20; }

 private:
  UniqueFd fd_;
  AfterCancelHandle handle_;
};

// write(2) that reports a closed reader as EPIPE without raising SIGPIPE in this process.
ssize_t WriteNoSigpipe(int fd, const char* data, std::size_t len) {
  ScopedNoSigpipe quiet;
  return write(fd, data, len);
}

ProcessExit ExitFromStatus(int status) {
  ProcessExit exit;
  if (WIFEXITED(status)) exit.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) exit.signal = WTERMSIG(status);
  return exit;
}

}  // namespace

std::string ProcessExit::Describe() const {
  if (signal != 0) return fmt::format("killed by signal {} ({})", signal, strsignal(signal));
  return fmt::format("exit status {}", code);
}

struct Process::State {
  pid_t pid = -1;
  UniqueFd pidfd;
  UniqueFd in;
  UniqueFd out;
  UniqueFd err;
  std::chrono::milliseconds term_grace{0};
  std::size_t err_limit = 0;

  mutable std::mutex mu;  // guards what follows, and reads of err
  bool reaped = false;
  ProcessExit exit;
  std::string err_buf;
  bool err_cut = false;
  std::atomic<bool> err_eof{false};

  std::string out_buf;  // stdout read but not yet handed out (Read side only)
  bool out_eof = false;

  // Reads whatever stderr holds now, keeping up to err_limit.
  void DrainErr() {
    std::lock_guard lock(mu);
    char buf[kChunk];
    for (int i = 0; i < kReadsPerWake && !err_eof.load(); ++i) {
      ssize_t n = read(err.get(), buf, sizeof buf);
      if (n > 0) {
        if (AppendBounded(err_buf, err_limit, {buf, static_cast<std::size_t>(n)})) err_cut = true;
      } else if (n == 0) {
        err_eof.store(true);
      } else if (errno != EINTR) {
        if (errno != EAGAIN) err_eof.store(true);
        return;
      }
    }
  }

  // The group's id is the leader's pid, and it stays reserved while the leader is unreaped, so
  // a signal sent before the reap can never reach a stranger's group.
  void SignalGroup(int sig) {
    std::lock_guard lock(mu);
    if (!reaped) kill(-pid, sig);
  }

  // Call once the leader has exited (or been sent SIGKILL): waitpid then returns promptly.
  void Reap() {
    std::lock_guard lock(mu);
    if (reaped) return;
    int status = 0;
    pid_t r;
    do {
      r = waitpid(pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    if (r == pid) exit = ExitFromStatus(status);
    reaped = true;  // ECHILD: someone reaped it for us (SIGCHLD ignored); the exit is unknown
  }

  // Polls fd for events, draining stderr meanwhile, until it is ready (or hung up) or ctx ends.
  Status WaitReady(const Context& ctx, int fd, short events) {
    CancelWaker waker(ctx);
    for (;;) {
      if (ctx.IsDone()) return ctx.Err();
      pollfd fds[3] = {
          {fd, events, 0}, {waker.fd(), POLLIN, 0}, {err_eof.load() ? -1 : err.get(), POLLIN, 0}};
      int n = poll(fds, 3, waker.poll_timeout_ms());
      if (n < 0 && errno != EINTR) return Fail(fmt::format("cannot poll: {}", ErrnoText(errno)));
      if (n <= 0) continue;
      if (fds[2].revents != 0) DrainErr();
      if (fds[0].revents != 0) return Ok();
    }
  }

  // Ends the child for a cancel: SIGTERM and the grace when set, then SIGKILL to the whole group
  // whatever happened (members may ignore SIGTERM even when the leader did not), then the reap.
  void Terminate() {
    if (term_grace.count() > 0) {
      SignalGroup(SIGTERM);
      auto until = std::chrono::steady_clock::now() + term_grace;
      for (auto now = std::chrono::steady_clock::now(); now < until;
           now = std::chrono::steady_clock::now()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
        pollfd fds[2] = {{pidfd.get(), POLLIN, 0}, {err_eof.load() ? -1 : err.get(), POLLIN, 0}};
        int n = poll(fds, 2, static_cast<int>(left) + 1);
        if (n > 0 && fds[1].revents != 0) DrainErr();
        if (n > 0 && fds[0].revents != 0) break;
      }
    }
    SignalGroup(SIGKILL);
    Reap();
  }

  // Reads one chunk of stdout into out_buf, or marks its end.
  Status FillOut(const Context& ctx, std::size_t max) {
    std::string buf(max < kChunk ? max : kChunk, '\0');
    for (;;) {
      ssize_t n = read(out.get(), buf.data(), buf.size());
      if (n > 0) {
        out_buf.append(buf.data(), static_cast<std::size_t>(n));
        return Ok();
      }
      if (n == 0) {
        out_eof = true;
        return Ok();
      }
      if (errno == EINTR) continue;
      if (errno != EAGAIN) {
        return Fail(fmt::format("cannot read the program's output: {}", ErrnoText(errno)));
      }
      VANTEL_TRY_STATUS(WaitReady(ctx, out.get(), POLLIN));
    }
  }
};

std::unique_ptr<Process::State> Process::MakeState(detail::SpawnedChild child,
                                                   const ProcessSpec& spec) {
  auto s = std::make_unique<Process::State>();
  s->pid = child.pid;
  s->pidfd = std::move(child.pidfd);
  s->in = std::move(child.stdin_);
  s->out = std::move(child.stdout_);
  s->err = std::move(child.stderr_);
  s->term_grace = spec.term_grace;
  s->err_limit = spec.stderr_limit;
  return s;
}

Process::Process(std::unique_ptr<State> state) : s_(std::move(state)) {}
Process::Process(Process&&) noexcept = default;
Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    Process dead(std::move(*this));  // kills and reaps what this held
    s_ = std::move(other.s_);
  }
  return *this;
}

Process::~Process() {
  if (!s_) return;
  s_->SignalGroup(SIGKILL);
  s_->Reap();
}

Result<Process> Process::Start(const ProcessSpec& spec) {
  VANTEL_TRY(detail::SpawnedChild child, detail::SpawnChild(spec, detail::StdinMode::kPipe));
  return Process(MakeState(std::move(child), spec));
}

pid_t Process::pid() const { return s_->pid; }

Status Process::Write(const Context& ctx, std::string_view bytes) {
  while (!bytes.empty()) {
    if (!s_->in.valid()) return Fail("cannot write to the program: its input is closed");
    ssize_t n = WriteNoSigpipe(s_->in.get(), bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      VANTEL_TRY_STATUS(s_->WaitReady(ctx, s_->in.get(), POLLOUT));
      continue;
    }
    if (n < 0 && errno == EPIPE) return Fail("cannot write to the program: it closed its input");
    return Fail(fmt::format("cannot write to the program: {}", ErrnoText(errno)));
  }
  return Ok();
}

void Process::CloseStdin() { s_->in.Reset(); }

Result<std::string> Process::Read(const Context& ctx, std::size_t max) {
  VANTEL_ASSERT(max > 0, "Read needs room for at least one byte");
  if (s_->out_buf.empty() && !s_->out_eof) VANTEL_TRY_STATUS(s_->FillOut(ctx, max));
  std::size_t take = s_->out_buf.size() < max ? s_->out_buf.size() : max;
  std::string chunk = s_->out_buf.substr(0, take);
  s_->out_buf.erase(0, take);
  return chunk;
}

Result<std::optional<std::string>> Process::ReadLine(const Context& ctx, std::size_t max_line) {
  std::size_t scanned = 0;
  for (;;) {
    std::size_t nl = s_->out_buf.find('\n', scanned);
    if (nl != std::string::npos && nl <= max_line) {
      std::string line = s_->out_buf.substr(0, nl);
      s_->out_buf.erase(0, nl + 1);
      return line;
    }
    if (s_->out_buf.size() > max_line) {
      return Fail(fmt::format("a line of the program's output is longer than {}",
                              detail::LimitText(max_line)));
    }
    if (s_->out_eof) {
      if (s_->out_buf.empty()) return std::optional<std::string>();
      return std::optional<std::string>(std::exchange(s_->out_buf, {}));
    }
    scanned = s_->out_buf.size();
    VANTEL_TRY_STATUS(s_->FillOut(ctx, kChunk));
  }
}

Result<ProcessExit> Process::Wait(const Context& ctx) {
  {
    std::lock_guard lock(s_->mu);
    if (s_->reaped) return s_->exit;
  }
  Status ready = s_->WaitReady(ctx, s_->pidfd.get(), POLLIN);
  if (!ready) {
    s_->Terminate();
    return Fail(std::move(ready).error());
  }
  s_->Reap();
  s_->DrainErr();
  std::lock_guard lock(s_->mu);
  return s_->exit;
}

void Process::Kill() { s_->SignalGroup(SIGKILL); }

void Process::Terminate() { s_->SignalGroup(SIGTERM); }

std::string Process::err() const {
  std::lock_guard lock(s_->mu);
  return s_->err_buf;
}

bool Process::err_cut() const {
  std::lock_guard lock(s_->mu);
  return s_->err_cut;
}

namespace {

// Writes what the pipe takes of input; closes stdin once all is written or the child closed it.
void FeedInput(UniqueFd& in, std::string_view& input) {
  while (!input.empty()) {
    ssize_t n = WriteNoSigpipe(in.get(), input.data(), input.size());
    if (n > 0) {
      input.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      return;
    } else {
      break;  // EPIPE: the child stopped reading, which is its business
    }
  }
  in.Reset();
}

// Reads what fd holds now into out up to limit, dropping the rest; true at end of stream.
bool ReadBounded(int fd, std::string& out, std::size_t limit, bool& cut) {
  char buf[kChunk];
  for (int i = 0; i < kReadsPerWake; ++i) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      if (AppendBounded(out, limit, {buf, static_cast<std::size_t>(n)})) cut = true;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return !(n < 0 && errno == EAGAIN);
    }
  }
  return false;
}

}  // namespace

Result<ProcessOutput> Run(const Context& ctx, const ProcessSpec& spec) {
  auto mode = spec.stdin_data.empty() ? detail::StdinMode::kNull : detail::StdinMode::kPipe;
  VANTEL_TRY(detail::SpawnedChild child, detail::SpawnChild(spec, mode));
  Process process(Process::MakeState(std::move(child), spec));
  Process::State& s = *process.s_;
  ProcessOutput result;
  std::string_view input = spec.stdin_data;
  bool out_eof = false;
  CancelWaker waker(ctx);
  for (;;) {
    if (ctx.IsDone()) {
      s.Terminate();
      return Fail(ctx.Err().error());
    }
    // The exit is only waited for once both streams ended, so that the reap (which frees the
    // group id) comes after everything that could still hold them has gone.
    bool streams_done = out_eof && s.err_eof.load();
    pollfd fds[5] = {{s.in.valid() ? s.in.get() : -1, POLLOUT, 0},
                     {out_eof ? -1 : s.out.get(), POLLIN, 0},
                     {s.err_eof.load() ? -1 : s.err.get(), POLLIN, 0},
                     {streams_done ? s.pidfd.get() : -1, POLLIN, 0},
                     {waker.fd(), POLLIN, 0}};
    int n = poll(fds, 5, waker.poll_timeout_ms());
    if (n < 0 && errno != EINTR) {
      s.Terminate();
      return Fail(fmt::format("cannot poll: {}", ErrnoText(errno)));
    }
    if (n <= 0) continue;
    if (fds[0].revents != 0) FeedInput(s.in, input);
    if (fds[1].revents != 0)
      out_eof = ReadBounded(s.out.get(), result.out, spec.stdout_limit, result.out_cut);
    if (fds[2].revents != 0) s.DrainErr();
    if (fds[3].revents != 0) break;
  }
  s.Reap();
  std::lock_guard lock(s.mu);
  result.exit = s.exit;
  result.err = std::move(s.err_buf);
  result.err_cut = s.err_cut;
  return result;
}

struct DetachedProcess::State {
  pid_t pid = -1;
  UniqueFd pidfd;
  std::mutex mu;  // guards reaped and exit against a Kill from another thread
  bool reaped = false;
  ProcessExit exit;
};

DetachedProcess::DetachedProcess(std::unique_ptr<State> state) : s_(std::move(state)) {}
DetachedProcess::DetachedProcess(DetachedProcess&&) noexcept = default;
DetachedProcess& DetachedProcess::operator=(DetachedProcess&&) noexcept = default;
DetachedProcess::~DetachedProcess() = default;

Result<DetachedProcess> DetachedProcess::Start(const ProcessSpec& spec) {
  VANTEL_TRY(detail::SpawnedChild child, detail::SpawnChild(spec, detail::StdinMode::kDetached));
  auto s = std::make_unique<State>();
  s->pid = child.pid;
  s->pidfd = std::move(child.pidfd);
  return DetachedProcess(std::move(s));
}

pid_t DetachedProcess::pid() const { return s_->pid; }

Result<ProcessExit> DetachedProcess::Wait(const Context& ctx) {
  {
    std::lock_guard lock(s_->mu);
    if (s_->reaped) return s_->exit;
  }
  CancelWaker waker(ctx);
  for (;;) {
    if (ctx.IsDone()) return Fail(ctx.Err().error());
    pollfd fds[2] = {{s_->pidfd.get(), POLLIN, 0}, {waker.fd(), POLLIN, 0}};
    int n = poll(fds, 2, waker.poll_timeout_ms());
    if (n < 0 && errno != EINTR) return Fail(fmt::format("cannot poll: {}", ErrnoText(errno)));
    if (n > 0 && fds[0].revents != 0) break;
  }
  std::lock_guard lock(s_->mu);
  int status = 0;
  pid_t r;
  do {
    r = waitpid(s_->pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  if (r == s_->pid) s_->exit = ExitFromStatus(status);
  s_->reaped = true;
  return s_->exit;
}

// The group id stays reserved while the leader is unreaped, so the signal cannot reach a
// stranger's group.
void DetachedProcess::Kill() {
  std::lock_guard lock(s_->mu);
  if (!s_->reaped) kill(-s_->pid, SIGKILL);
}

}  // namespace vantel
