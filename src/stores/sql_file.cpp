/*
 * Opens and saves the user's .sql files, reporting each outcome as a sentence instead of an error
 * code. sqlFile checks the extension and what is at the path, then hands over to Open, Create or
 * Replace. Its lstat result travels along to Open and Replace, which compare it with what they
 * find later, so a file swapped in between is noticed. Both saving paths write through
 * WriteFlushClose and remove their own file on failure.
 */
#include "stores/sql_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "base/text.h"
#include "base/unique_fd.h"

namespace vantel::store {
namespace {

constexpr std::string_view kBOM = "\xEF\xBB\xBF";

// The name's extension: the text from the last period after the last slash or backslash.
bool HasSQLExtension(std::string_view path) {
  size_t slash = path.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string_view ext = name.substr(dot);
  if (ext.size() != 4) return false;
  for (size_t i = 1; i < 4; ++i) {
    // Setting bit 0x20 lowers an ASCII letter, so 'S' (0x53) becomes 's' (0x73). The x in "xsql"
    // only fills index 0, the period's place.
    char c = static_cast<char>(ext[i] | 0x20);
    if (c != "xsql"[i]) return false;
  }
  return true;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Writes all of `text`, flushes and closes; every step is attempted. True without failure.
bool WriteFlushClose(UniqueFd fd, std::string_view text) {
  bool ok = true;
  while (!text.empty()) {
    ssize_t n = ::write(fd.get(), text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as failure; retrying it could loop forever.
    if (n <= 0) {
      ok = false;
      break;
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
  if (::fsync(fd.get()) != 0) ok = false;
  // release() gives up ownership so that the result of close can be checked and the descriptor is
  // not closed twice.
  if (::close(fd.release()) != 0) ok = false;
  return ok;
}

std::string Replace(const std::string& path, std::string_view text, const struct stat& before) {
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
  // The temporary file sits beside the target because rename cannot cross file systems. For
  // "q.sql" the template is "./.vantel-XXXXXX.sql"; the 4 passed to mkstemps is the length of
  // ".sql".
  std::string temp = dir + (dir.ends_with('/') ? "" : "/") + ".vantel-XXXXXX.sql";
  UniqueFd fd(::mkstemps(temp.data(), 4));
  if (!fd.valid()) return "Cannot create a temporary file in this directory.";
  ::fchmod(fd.get(), 0600);
  bool ok = WriteFlushClose(std::move(fd), text);
  if (ok) {
    struct stat again {};
    // Renames only if the path still names the same regular file, by device and inode, that
    // sqlFile examined.
    ok = ::lstat(path.c_str(), &again) == 0 && S_ISREG(again.st_mode) && SameFile(before, again);
  }
  if (ok) ok = ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return "SQL file could not be replaced. The draft is unchanged.";
  }
  return {};
}

std::string Create(const std::string& path, std::string_view text) {
  // O_EXCL makes this fail if something appeared at the path since the lstat, so the unlink below
  // only follows a file created here.
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.valid()) return "Cannot create SQL file. Check the path and permissions.";
  ::fchmod(fd.get(), 0600);
  if (!WriteFlushClose(std::move(fd), text)) {
    ::unlink(path.c_str());
    return "SQL file could not be written.";
  }
  return {};
}

sqlFileResult Open(const std::string& path, bool exists, const struct stat& before) {
  if (!exists || static_cast<std::uint64_t>(before.st_size) > kSQLFileMaxBytes) {
    return {{}, "Cannot open file: it must exist and be at most 32 MiB."};
  }
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) return {{}, "Cannot open SQL file. Check permissions."};
  struct stat opened {};
  if (::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode) || !SameFile(before, opened)) {
    return {{}, "File changed while opening. Try again."};
  }
  const std::string bad = "SQL must be valid UTF-8 without NUL, at most 32 MiB.";
  std::string text;
  // One byte over the limit: filling all 33,554,433 shows that the file grew past 32 MiB after its
  // size was checked.
  text.resize(static_cast<size_t>(kSQLFileMaxBytes) + 1);
  size_t got = 0;
  while (got < text.size()) {
    ssize_t n = ::read(fd.get(), text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {{}, bad};
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  text.resize(got);
  if (got > kSQLFileMaxBytes || !ValidUTF8(text) || text.find('\0') != std::string::npos) {
    return {{}, bad};
  }
  // Removed after the size check, so a byte-order mark counts towards the 32 MiB.
  if (text.starts_with(kBOM)) text.erase(0, kBOM.size());
  return {std::move(text), {}};
}

}  // namespace

sqlFileResult sqlFile(std::string_view pathText, std::string_view text, bool save, bool replace) {
  if (!HasSQLExtension(pathText)) return {{}, "Choose a filename ending in .sql."};
  std::string path(pathText);
  struct stat st {};
  bool exists = ::lstat(path.c_str(), &st) == 0;
  // Only ENOENT means the path is free; other failures, such as a folder that cannot be searched,
  // say nothing about whether a file is there.
  if (!exists && errno != ENOENT) {
    return {{}, "Cannot access this file. Check the path and permissions."};
  }
  if (exists && !S_ISREG(st.st_mode)) {
    return {{}, "Only regular files are supported, not symlinks or devices."};
  }
  if (!save) return Open(path, exists, st);
  if (exists) {
    if (!replace) return {{}, "File exists. Check Allow replacing, or choose another path."};
    return {{}, Replace(path, text, st)};
  }
  return {{}, Create(path, text)};
}

}  // namespace vantel::store
