/*
 * Reads a history file whole and appends lines to it, accepting only regular files. Both paths
 * inspect the name with lstat, open it without following links, then inspect the open descriptor,
 * because the name may point to something else by then. A missing file is an empty result for the
 * reader and is created by the append.
 */
#include "base/unique_fd.h"
#include "stores/history_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "stores/history_store.h"

namespace vantel::store {

namespace {
// The function-local static is built on first use, so setting the hook does not depend on the
// initialization order of other files.
std::function<void(const std::filesystem::path&)>& AppendHook() {
  static std::function<void(const std::filesystem::path&)> hook;
  return hook;
}
}  // namespace

void testing::setHistoryAppendHook(std::function<void(const std::filesystem::path&)> hook) {
  AppendHook() = std::move(hook);
}

}  // namespace vantel::store

namespace vantel::store::detail {

namespace fs = std::filesystem;

namespace {

Error SystemError(std::string_view op, const fs::path& path, int err) {
  return Error(fmt::format("{} {}: {}", op, path.string(), std::strerror(err)));
}

// The buffer starts one byte larger than the file: for 100 bytes the first read can fill 100 of
// 101, and the next returns 0 and ends the loop without growing. The extra byte also gives an
// empty file a buffer that doubling can enlarge. A full buffer therefore means the file outgrew
// the size seen at open.
Result<std::string> ReadAll(int fd, const fs::path& path, std::uint64_t size) {
  std::string data;
  data.resize_and_overwrite(size + 1, [](char*, std::size_t n) { return n; });
  std::size_t have = 0;
  for (;;) {
    if (have == data.size()) {
      if (have > kHistoryFileReadMax) return Fail(kUnsafeHistoryFile);  // grew while read
      data.resize_and_overwrite(have * 2, [](char*, std::size_t n) { return n; });
    }
    ssize_t n = ::read(fd, data.data() + have, data.size() - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(SystemError("read", path, errno));
    }
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  data.resize(have);
  return data;
}

Status WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(Error(std::strerror(errno)));
    }
    // write may take only part of the bytes; the loop goes on with the rest. The error carries no
    // path, which the caller adds.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return Ok();
}

}  // namespace

Result<std::optional<std::string>> readHistoryFile(const fs::path& path) {
  struct stat seen;
  if (::lstat(path.c_str(), &seen) != 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    return Fail(SystemError("lstat", path, errno));
  }
  if (!S_ISREG(seen.st_mode) || static_cast<std::uint64_t>(seen.st_size) > kHistoryFileReadMax) {
    return Fail(kUnsafeHistoryFile);
  }
  // O_NONBLOCK keeps the open from waiting if a FIFO has taken the file's place; fstat then
  // rejects it. A link as the last path component gives ELOOP.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ELOOP) return Fail(kUnsafeHistoryFile);
    return Fail(SystemError("open", path, errno));
  }
  struct stat opened;
  if (::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
      static_cast<std::uint64_t>(opened.st_size) > kHistoryFileReadMax) {
    return Fail(kUnsafeHistoryFile);
  }
  VANTEL_TRY(std::string data, ReadAll(fd.get(), path, static_cast<std::uint64_t>(opened.st_size)));
  return std::optional<std::string>(std::move(data));
}

Result<bool> historyFileExists(const fs::path& path) {
  struct stat st;
  // A dangling link counts as existing, since lstat looks at the link itself.
  if (::lstat(path.c_str(), &st) == 0) return true;
  if (errno == ENOENT) return false;
  return Fail(SystemError("lstat", path, errno));
}

Status appendHistoryFile(const fs::path& path, std::string_view line) {
  struct stat seen;
  if (::lstat(path.c_str(), &seen) == 0) {
    if (!S_ISREG(seen.st_mode)) return Fail(kUnsafeHistoryFile);
  } else if (errno != ENOENT) {
    return Fail(SystemError("lstat", path, errno));
  }
  if (AppendHook()) AppendHook()(path);
  // O_NOFOLLOW and the check of the opened file close the gap between the inspection above and
  // the open: whatever was swapped in meanwhile is refused, not written through.
  UniqueFd fd(::open(path.c_str(),
               O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
               0600));
  if (fd.get() < 0) {
    // ENXIO is what a write-only, non-blocking open of a FIFO without a reader gives, so it is
    // reported as an unsafe file like a link.
    if (errno == ELOOP || errno == ENXIO) return Fail(kUnsafeHistoryFile);
    return Fail(SystemError("open", path, errno));
  }
  struct stat opened;
  if (::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) {
    return Fail(kUnsafeHistoryFile);
  }
  Status written = WriteAll(fd.get(), line);
  // errno is taken at once, before the formatting below can change it, and release() prevents a
  // second close by the descriptor's owner.
  const int closeErr = ::close(fd.release()) != 0 ? errno : 0;
  if (written && closeErr == 0) return Ok();
  std::string text;
  if (!written) text = fmt::format("write {}: {}", path.string(), written.error().message());
  if (closeErr != 0) {
    if (!text.empty()) text += '\n';
    text += fmt::format("close {}: {}", path.string(), std::strerror(closeErr));
  }
  return Fail(Error(std::move(text)));
}

}  // namespace vantel::store::detail
