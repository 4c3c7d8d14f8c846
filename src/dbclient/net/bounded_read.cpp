/*
 * Opens the file first and checks its type on the open descriptor, so the file tested is the file
 * read, then appends chunks until the cap or the end of the file.
 */
#include "dbclient/net/bounded_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/unique_fd.h"

namespace vantel::db {

Status readBounded(const std::string& path, std::size_t cap, std::string& out) {
  out.clear();
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd.valid()) return Fail("open " + path + ": " + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return Fail("stat " + path + ": " + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return Fail("open " + path + ": not a regular file");
  char buf[65536];
  while (out.size() < cap) {
    // The last chunk shrinks to the room left: with a cap of 100000, full reads ask for 65536 and
    // then 34464 bytes.
    const std::size_t want = std::min(sizeof buf, cap - out.size());
    const ssize_t n = ::read(fd.get(), buf, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail("read " + path + ": " + std::strerror(errno));
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return Ok();
}

}  // namespace vantel::db
