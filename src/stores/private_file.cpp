#include "stores/private_file.h"
#include "base/unique_fd.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <thread>

#include <fmt/format.h>

#include "base/assert.h"
#include "base/text.h"
#include "stores/private_file_hooks.h"
#include "stores/store_errors.h"

namespace vantel::store {

namespace testing {
namespace {
const privateFileHooks* gHooks = nullptr;
int gWritesSeen = 0;     // writes since the hooks were installed
bool gInjecting = true;  // whether the current write is past `skipWrites`
}  // namespace
void setPrivateFileHooks(const privateFileHooks* hooks) {
  gHooks = hooks;
  gWritesSeen = 0;
  gInjecting = true;
}
}  // namespace testing

namespace {

using testing::gHooks;
using testing::gInjecting;
using testing::gWritesSeen;
namespace fs = std::filesystem;

Error SystemError(std::string_view op, const fs::path& path, int err) {
  return Error(fmt::format("{} {}: {}", op, path.string(), std::strerror(err)));
}

// An errno that a test asks the named step to fail with, else 0.
int Injected(int testing::privateFileHooks::*step) {
  return gHooks && gInjecting ? gHooks->*step : 0;
}

// Flushes a folder's entries (a rename or a new name in it) to the disk.
Status SyncFolder(const fs::path& dir) {
  int err = Injected(&testing::privateFileHooks::folderSyncError);
  if (err == 0) {
    UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0 || ::fsync(fd.get()) != 0) err = errno;
  }
  if (err != 0) return Fail(SystemError("sync folder", dir, err));
  return Ok();
}

// mkdir -p with mode 0700 for every folder it creates; each new folder is flushed into its
// parent, so the folder (and what is later renamed into it) survives a power cut.
Status MakeFolders(const fs::path& dir) {
  fs::path partial;
  for (const auto& part : dir) {
    const fs::path parent = partial.empty() ? fs::path(".") : partial;
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) == 0) {
      VANTEL_TRY_STATUS(SyncFolder(parent));
      continue;
    }
    if (errno == EEXIST) continue;
    // A read-only or foreign parent may refuse mkdir with another error though it exists.
    int err = errno;
    struct stat st;
    if (::stat(partial.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      return Fail(SystemError("mkdir", partial, err));
    }
  }
  return Ok();
}

Result<std::string> ReadAtMost(int fd, std::uint64_t limit, std::uint64_t sizeHint) {
  std::string data;
  std::uint64_t want = std::min(sizeHint, limit) + 1;
  std::size_t have = 0;
  for (;;) {
    // Grown without zero-filling: every byte kept is overwritten by read() first.
    if (data.size() < want) data.resize_and_overwrite(want, [](char*, std::size_t n) { return n; });
    ssize_t n = ::read(fd, data.data() + have, data.size() - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(kCannotReadConfig);
    }
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
    if (have > limit) return Fail(kCannotReadConfig);
    if (have == data.size()) want = std::min<std::uint64_t>(data.size() * 2, limit + 1);
  }
  data.resize(have);
  return data;
}

Status WriteAll(int fd, std::string_view contents) {
  if (int err = Injected(&testing::privateFileHooks::writeError)) {
    return Fail(Error(std::strerror(err)));
  }
  while (!contents.empty()) {
    ssize_t n = ::write(fd, contents.data(), contents.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(Error(std::strerror(errno)));
    }
    contents.remove_prefix(static_cast<std::size_t>(n));
  }
  if (int err = Injected(&testing::privateFileHooks::flushError)) {
    return Fail(Error(std::strerror(err)));
  }
  if (::fsync(fd) != 0) return Fail(Error(std::strerror(errno)));
  return Ok();
}

// Creates ".workspace-" + random digits in `dir`, exclusively, with mode 0600.
Result<std::pair<int, fs::path>> CreateTemp(const fs::path& dir) {
  std::random_device rd;
  for (int attempt = 0; attempt < 10000; ++attempt) {
    fs::path name = dir / fmt::format(".workspace-{}{}", rd(), rd());
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::fchmod(fd, 0600);  // a strict umask must not leave the file unreadable to its owner
      return std::pair{fd, name};
    }
    if (errno != EEXIST) return Fail(SystemError("open", name, errno));
  }
  return Fail(Error(fmt::format("open {}: too many temporary files", dir.string())));
}

}  // namespace

Result<fs::path> configDirectory() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') return fs::path(xdg) / "vantel";
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] == '\0') {
    return Fail("neither $XDG_CONFIG_HOME nor $HOME is defined");
  }
  return fs::path(home) / ".config" / "vantel";
}

// The folder that holds `file`; "." for a bare file name.
static fs::path Folder(const fs::path& file) {
  fs::path dir = file.parent_path();
  return dir.empty() ? fs::path(".") : dir;
}

Status workspaceStore::privateDirectory() const {
  fs::path dir = Folder(path);
  VANTEL_TRY_STATUS(MakeFolders(dir));
  // Opened without following links, so the checks and the mode change act on one entry.
  UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st;
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return Fail(kUnsafeWorkspaceDirectory);
  }
  if (::fchmod(fd.get(), 0700) != 0) return Fail(SystemError("chmod", dir, errno));
  return Ok();
}

Result<std::optional<std::string>> workspaceStore::read(std::uint64_t limit) const {
  VANTEL_ASSERT(limit < std::numeric_limits<std::uint64_t>::max(), "read needs a real limit");
  VANTEL_TRY_STATUS(privateDirectory());
  struct stat seen;
  if (::lstat(path.c_str(), &seen) != 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    return Fail(kUnsafeConfigFile);
  }
  if (!S_ISREG(seen.st_mode) || static_cast<std::uint64_t>(seen.st_size) > limit) {
    return Fail(kUnsafeConfigFile);
  }
  if (gHooks && gHooks->afterInspect) gHooks->afterInspect(path);
  // O_NOFOLLOW refuses a link swapped in; O_NONBLOCK keeps a swapped-in pipe from blocking
  // the open; the identity check below then refuses whatever was swapped in.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ELOOP) return Fail(kConfigFileChanged);
    return Fail(SystemError("open", path, errno));
  }
  struct stat opened;
  if (::fstat(fd.get(), &opened) != 0 || opened.st_dev != seen.st_dev ||
      opened.st_ino != seen.st_ino || !S_ISREG(opened.st_mode)) {
    return Fail(kConfigFileChanged);
  }
  if (::fchmod(fd.get(), 0600) != 0) return Fail(SystemError("chmod", path, errno));
  VANTEL_TRY(std::string data,
             ReadAtMost(fd.get(), limit, static_cast<std::uint64_t>(opened.st_size)));
  if (!ValidUTF8(data)) return Fail(kCannotReadConfig);
  return std::optional<std::string>(std::move(data));
}

Status workspaceStore::write(std::string_view contents) const {
  if (gHooks) {
    const int seen = ++gWritesSeen;
    gInjecting = seen > gHooks->skipWrites &&
                 (gHooks->failWrites == 0 || seen <= gHooks->skipWrites + gHooks->failWrites);
  }
  VANTEL_TRY_STATUS(privateDirectory());
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return Fail(kUnsafeWorkspaceFile);
  } else if (errno != ENOENT) {
    return Fail(SystemError("lstat", path, errno));
  }
  VANTEL_TRY(auto temp, CreateTemp(Folder(path)));
  UniqueFd fd(temp.first);
  const fs::path& tempPath = temp.second;
  struct Cleanup {
    const fs::path* name;
    ~Cleanup() {
      if (name) ::unlink(name->c_str());
    }
  } cleanup{&tempPath};

  Status written = WriteAll(fd.get(), contents);
  int closeErr = ::close(fd.release()) != 0 ? errno : 0;
  if (int err = Injected(&testing::privateFileHooks::closeError)) closeErr = err;
  if (!written || closeErr != 0) {
    std::string text;
    if (!written) text = written.error().message();
    if (closeErr != 0) {
      if (!text.empty()) text += '\n';
      text += std::strerror(closeErr);
    }
    return Fail(Error::Wrap("write workspace", Error::Of(kWriteWorkspace, std::move(text))));
  }
  int renameErr = Injected(&testing::privateFileHooks::renameError);
  if (renameErr == 0 && ::rename(tempPath.c_str(), path.c_str()) != 0) renameErr = errno;
  if (renameErr != 0) {
    return Fail(Error(fmt::format("rename {} {}: {}", tempPath.string(), path.string(),
                                  std::strerror(renameErr))));
  }
  cleanup.name = nullptr;
  return SyncFolder(Folder(path));
}

std::optional<fileVersion> versionOf(const fs::path& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return fileVersion{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                     static_cast<std::int64_t>(st.st_size),
                     static_cast<std::int64_t>(st.st_mtim.tv_sec),
                     static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

Result<storeLock> storeLock::acquire(const fs::path& file, std::chrono::milliseconds timeout) {
  VANTEL_TRY_STATUS(workspaceStore{file}.privateDirectory());
  fs::path name = file;
  name += ".lock";
  UniqueFd fd(::open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600));
  if (fd.get() < 0) return Fail(SystemError("open", name, errno));
  struct stat st;
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return Fail(kUnsafeWorkspaceFile);
  // flock has no timed wait: poll, briefly at first (a save holds the lock for milliseconds),
  // then at a steady pace until the time runs out.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  auto pause = std::chrono::microseconds(200);
  for (;;) {
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) return storeLock(std::move(fd));
    if (errno != EWOULDBLOCK && errno != EINTR) return Fail(SystemError("lock", name, errno));
    if (std::chrono::steady_clock::now() >= deadline) return Fail(kStoreBusy);
    std::this_thread::sleep_for(pause);
    pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(20));
  }
}

Status workspaceStore::update(std::uint64_t limit, const changeFn& change,
                              std::chrono::milliseconds timeout) const {
  VANTEL_TRY(storeLock held, storeLock::acquire(path, timeout));
  VANTEL_TRY(std::optional<std::string> current, read(limit));
  VANTEL_TRY(std::string next, change(current));
  return write(next);
}

}  // namespace vantel::store
