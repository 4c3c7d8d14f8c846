/*
 * Turns a ProcessSpec into a running child. SpawnChild checks the spec and resolves the program
 * before it makes any pipe, so a refused spec opens no stream. It then fills posix_spawn's
 * attributes and file actions, starts the child and hands the parent's descriptors back in a
 * SpawnedChild. Pipes and spawn objects belong to scope objects, so an early return releases them;
 * a child that cannot be watched is killed and reaped before the error is returned.
 */
#include "base/process_spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include "base/assert.h"
#include "base/process_errors.h"
#include "base/text.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace vantel {
namespace {

bool IsExecutableFile(const std::string& path) {
  // stat follows links, so a link to a program passes. Folders usually carry execute bits too,
  // hence the regular-file test; access then asks about this process's own user.
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  return S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0 && access(path.c_str(), X_OK) == 0;
}

// The view points into env's strings, so env must outlive it. The first match wins. The "=" test
// keeps "PATHEXT=x" from matching PATH, and "PATH=" yields an empty value rather than nullopt.
std::optional<std::string_view> EnvValue(const std::vector<std::string>& env,
                                         std::string_view name) {
  for (const std::string& item : env) {
    std::string_view v(item);
    if (v.size() > name.size() && v.substr(0, name.size()) == name && v[name.size()] == '=') {
      return v.substr(name.size() + 1);
    }
  }
  return std::nullopt;
}

Result<std::string> ResolveProgram(const ProcessSpec& spec) {
  const std::string& name = spec.argv[0];
  // LookPath ignores its second argument for a name with a "/". A set search_path wins over env's
  // PATH even when it is empty, and then nothing is found.
  if (name.find('/') != std::string::npos) return LookPath(name, "");
  if (spec.search_path) return LookPath(name, *spec.search_path);
  if (auto path = EnvValue(spec.env, "PATH")) return LookPath(name, *path);
  return Fail(
      Error::Of(kProgramNotFound,
                fmt::format("cannot find program {}: no PATH to look it up on", Quote(name))));
}

// Pipes whose parent ends are non-blocking; both ends close-on-exec (dup2 in the child clears
// the flag on the copies it makes).
struct Pipe {
  detail::UniqueFd read;
  detail::UniqueFd write;
};

Result<Pipe> MakePipe(bool parent_reads) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    return Fail(
        Error::Of(kPipeFailed, fmt::format("cannot make a pipe: {}", detail::ErrnoText(errno))));
  }
  Pipe p{detail::UniqueFd(fds[0]), detail::UniqueFd(fds[1])};
  // Only the parent's end becomes non-blocking. The two ends have separate status flags, so the
  // child still gets the ordinary blocking stream that programs expect.
  int parent = parent_reads ? fds[0] : fds[1];
  fcntl(parent, F_SETFL, fcntl(parent, F_GETFL) | O_NONBLOCK);
  return p;
}

// posix_spawn's attribute and file-action objects, destroyed with the scope.
struct SpawnSetup {
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  SpawnSetup() {
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

void SetAttributes(SpawnSetup& s) {
  // A new session gives the child its own process group (pgid == pid) and no terminal, so a
  // signal to -pid reaches it and everything it starts. Signals start from the defaults: this
  // process may ignore SIGPIPE or block signals, and a child must not inherit that.
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&s.attr, &none);
  posix_spawnattr_setsigdefault(&s.attr, &all);
  posix_spawnattr_setflags(&s.attr,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

// The pointers borrow from items, which must stay alive and unchanged until posix_spawn returns.
// The closing null pointer marks the end of the array.
std::vector<char*> CStrings(const std::vector<std::string>& items) {
  std::vector<char*> out;
  out.reserve(items.size() + 1);
  for (const std::string& s : items) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

// posix_spawn reports a bare error number that does not tell a bad folder from a bad program, so
// the folder is checked here by name.
Status CheckDir(const std::string& dir) {
  if (dir.empty()) return Ok();
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0) {
    return Fail(
        fmt::format("cannot use working folder {}: {}", Quote(dir), detail::ErrnoText(errno)));
  }
  if (!S_ISDIR(st.st_mode))
    return Fail(fmt::format("working folder {} is not a folder", Quote(dir)));
  return Ok();
}

// A NUL byte would silently cut an item short in the child; refuse instead.
Status CheckNoNul(const ProcessSpec& spec) {
  for (std::size_t i = 0; i < spec.argv.size(); ++i) {
    if (spec.argv[i].find('\0') != std::string::npos) {
      return Fail(
          fmt::format("cannot start {}: argument {} holds a NUL byte", Quote(spec.argv[0]), i));
    }
  }
  for (const std::string& item : spec.env) {
    if (item.find('\0') != std::string::npos) {
      return Fail(fmt::format("cannot start {}: an environment item holds a NUL byte",
                              Quote(spec.argv[0])));
    }
  }
  return Ok();
}

}  // namespace

Result<std::string> LookPath(std::string_view name, std::string_view path_env) {
  std::string wanted(name);
  if (wanted.empty())
    return Fail(Error::Of(kProgramNotFound, "cannot find a program without a name"));
  if (wanted.find('/') != std::string::npos) {
    if (IsExecutableFile(wanted)) return wanted;
    return Fail(
        Error::Of(kProgramNotFound, fmt::format("{} is not an executable file", Quote(wanted))));
  }
  // With "/usr/bin::bin:/opt/" and "ls" this tries "/usr/bin/ls", skips the empty and the relative
  // folder, then tries "/opt/ls". Without a colon, substr takes the whole rest as the last folder.
  while (true) {
    size_t colon = path_env.find(':');
    std::string_view dir = path_env.substr(0, colon);
    if (!dir.empty() && dir.front() == '/') {
      std::string candidate(dir);
      if (candidate.back() != '/') candidate += '/';
      candidate += wanted;
      if (IsExecutableFile(candidate)) return candidate;
    }
    if (colon == std::string_view::npos) break;
    path_env.remove_prefix(colon + 1);
  }
  return Fail(
      Error::Of(kProgramNotFound, fmt::format("cannot find program {} on PATH", Quote(wanted))));
}

namespace detail {

std::string ErrnoText(int err) {
  std::string text = std::strerror(err);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

Result<SpawnedChild> SpawnChild(const ProcessSpec& spec, StdinMode stdin_mode) {
  VANTEL_ASSERT(!spec.argv.empty(), "a process needs argv[0]");
  VANTEL_TRY_STATUS(CheckNoNul(spec));
  VANTEL_TRY(std::string program, ResolveProgram(spec));
  VANTEL_TRY_STATUS(CheckDir(spec.dir));

  std::optional<Pipe> in;
  if (stdin_mode == StdinMode::kPipe) {
    VANTEL_TRY(Pipe p, MakePipe(false));
    in = std::move(p);
  }
  std::optional<Pipe> out;
  std::optional<Pipe> err;
  if (stdin_mode != StdinMode::kDetached) {
    VANTEL_TRY(Pipe o, MakePipe(true));
    VANTEL_TRY(Pipe e, MakePipe(true));
    out = std::move(o);
    err = std::move(e);
  }

  SpawnSetup s;
  SetAttributes(s);
  // The child performs the actions in the order they are added, so the pipe ends must be copied to
  // 0, 1 and 2 before closefrom closes the originals.
  if (in) {
    posix_spawn_file_actions_adddup2(&s.actions, in->read.get(), 0);
  } else {
    posix_spawn_file_actions_addopen(&s.actions, 0, "/dev/null", O_RDONLY, 0);
  }
  // out and err are set together or not at all, so testing out covers both.
  if (out) {
    posix_spawn_file_actions_adddup2(&s.actions, out->write.get(), 1);
    posix_spawn_file_actions_adddup2(&s.actions, err->write.get(), 2);
  } else {
    posix_spawn_file_actions_addopen(&s.actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&s.actions, 2, "/dev/null", O_WRONLY, 0);
  }
  // Descriptors other libraries opened without O_CLOEXEC must not leak into the child either.
  posix_spawn_file_actions_addclosefrom_np(&s.actions, 3);
  if (!spec.dir.empty()) posix_spawn_file_actions_addchdir_np(&s.actions, spec.dir.c_str());

  std::vector<char*> argv = CStrings(spec.argv);
  std::vector<char*> envp = CStrings(spec.env);
  pid_t pid = -1;
  // The resolved path is what runs, while the child sees argv[0] as the caller wrote it. The error
  // comes back as the return value, not in errno.
  int rc = posix_spawn(&pid, program.c_str(), &s.actions, &s.attr, argv.data(), envp.data());
  if (rc != 0) return Fail(fmt::format("cannot start {}: {}", Quote(program), ErrnoText(rc)));

  SpawnedChild child;
  child.pid = pid;
  // Through syscall(2): glibc 2.36's <sys/pidfd.h> lacks the C linkage block C++ needs.
  child.pidfd = UniqueFd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
  if (!child.pidfd.valid()) {
    // Saved first, because kill and waitpid may overwrite errno. The wait repeats after an
    // interrupting signal so that no zombie stays behind.
    int e = errno;
    kill(-pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return Fail(fmt::format("cannot watch the child process: {}", ErrnoText(e)));
  }
  // Only the parent's ends move out. The child's ends close here on return; a write end of stdout
  // left open in this process would keep the reader from ever seeing end of stream.
  if (in) child.stdin_ = std::move(in->write);
  if (out) {
    child.stdout_ = std::move(out->read);
    child.stderr_ = std::move(err->read);
  }
  return child;
}

}  // namespace detail
}  // namespace vantel
