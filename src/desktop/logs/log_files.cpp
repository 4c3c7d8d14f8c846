/*
 * Opens, reads and writes log files through raw descriptors and turns system errors into Error
 * values that name the operation and path. openLogFile hands out an owning Fd; the readers and
 * writers borrow its number, so the Fd must outlive them. LineReader and BufferedWriter sit on the
 * abstract byte interfaces and do the buffering, while FdReader and writeAll deal with interrupted
 * calls and partial writes.
 */
#include "desktop/logs/log_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "base/limit_text.h"

#include "base/limit_text.h"

namespace vantel::desktop::logs {

namespace fs = std::filesystem;

void Fd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

Status Fd::close(const fs::path& path) {
  if (fd_ < 0) return Ok();
  // Ownership is given up before the result is known, so the destructor cannot close the number
  // again. Linux frees the descriptor even when close is interrupted, and a retry could hit a file
  // another thread has just opened; EINTR therefore counts as closed.
  int rc = ::close(release());
  if (rc != 0 && errno != EINTR) return Fail(fileError("close", path, errno));
  return Ok();
}

Error fileError(std::string_view op, const fs::path& path, int err) {
  return Error(fmt::format("{} {}: {}", op, path.string(), std::strerror(err)));
}

Error joinErrors(std::vector<Error> errors) {
  // A single error is passed on whole; joined errors keep just their texts.
  if (errors.size() == 1) return std::move(errors.front());
  std::string text;
  for (const Error& e : errors) {
    if (!text.empty()) text += '\n';
    text += e.message();
  }
  return Error(std::move(text));
}

Status makeFolders(const fs::path& dir) {
  if (dir.empty()) return Ok();  // a bare file name lives in the working folder
  // For "/a/b" this tries "/", "/a" and "/a/b" in turn. EEXIST is also what mkdir gives for a
  // plain file, which is why the full path is checked again after the loop.
  fs::path partial;
  for (const auto& part : dir) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) == 0 || errno == EEXIST) continue;
    // A read-only parent may refuse mkdir with another error though the folder exists.
    int err = errno;
    struct stat st;
    if (::stat(partial.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      return Fail(fileError("mkdir", partial, err));
    }
  }
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0) return Fail(fileError("mkdir", dir, errno));
  if (!S_ISDIR(st.st_mode)) return Fail(fileError("mkdir", dir, ENOTDIR));
  return Ok();
}

static int openFlags(OpenMode mode) {
  // O_NONBLOCK keeps a pipe in the file's place from blocking the open; it is refused below.
  constexpr int kCommon = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  switch (mode) {
    case OpenMode::kRead:
      return kCommon | O_RDONLY;
    case OpenMode::kAppend:
    case OpenMode::kTruncate:
      return kCommon | O_WRONLY | O_APPEND | O_CREAT;
    case OpenMode::kCreateExclusive:
      return kCommon | O_WRONLY | O_CREAT | O_EXCL;
  }
  return kCommon | O_RDONLY;
}

// The type is checked on the open descriptor rather than on the path, so the file checked is the
// file used even if the path changes meanwhile. EINVAL stands for "not a regular file" here. Each
// early return closes the descriptor through fd.
Result<Fd> openLogFile(const fs::path& path, OpenMode mode, int* err) {
  auto failed = [&](int e) {
    if (err != nullptr) *err = e;
    if (e == ELOOP) return Fail(Error(fmt::format("open {}: is a symbolic link", path.string())));
    if (e == EINVAL) return Fail(Error(fmt::format("open {}: not a regular file", path.string())));
    return Fail(fileError("open", path, e));
  };
  Fd fd(::open(path.c_str(), openFlags(mode), 0600));
  if (!fd.valid()) return failed(errno);
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return failed(errno);
  if (!S_ISREG(st.st_mode)) return failed(EINVAL);
  // Emptied only once it is known to be a regular file, so nothing else is ever truncated.
  if (mode == OpenMode::kTruncate && ::ftruncate(fd.get(), 0) != 0) {
    int e = errno;
    if (err != nullptr) *err = e;
    return Fail(fileError("truncate", path, e));
  }
  // Non-blocking mode was needed just for the open; callers get an ordinary blocking descriptor.
  int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags >= 0) (void)::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

Status writeAll(int fd, std::string_view bytes, const fs::path& path) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(fileError("write", path, errno));
    }
    // After a partial write the rest goes out in the next round: if 60 of 100 bytes were taken, 40
    // remain.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return Ok();
}

Result<std::size_t> FdReader::Read(char* buf, std::size_t n) {
  for (;;) {
    ssize_t got = ::read(fd_, buf, n);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return Fail(fileError("read", path_, errno));
  }
}

Status FdWriter::Write(std::string_view bytes) { return writeAll(fd_, bytes, path_); }

void BufferedWriter::Write(std::string_view bytes) {
  if (failed_) return;
  if (buf_.size() + bytes.size() <= size_) {
    buf_.append(bytes);
    return;
  }
  // Older bytes go out first to keep the order. With a size of 8 and 5 bytes buffered, a write of
  // 4 flushes the 5 and buffers the 4, while a write of 9 flushes and then goes straight through.
  if (auto flushed = Flush(); !flushed) return;
  if (bytes.size() >= size_) {
    if (auto s = out_.Write(bytes); !s) failed_ = s.error();
    return;
  }
  buf_.append(bytes);
}

void BufferedWriter::Put(char c) {
  if (buf_.size() >= size_) {
    if (auto flushed = Flush(); !flushed) return;
  }
  if (!failed_) buf_.push_back(c);
}

Status BufferedWriter::Flush() {
  if (failed_) return Fail(*failed_);
  if (buf_.empty()) return Ok();
  auto s = out_.Write(buf_);
  // Cleared even after a failure: part of the block may already be written, so it is not sent
  // twice.
  buf_.clear();
  if (!s) {
    failed_ = s.error();
    return s;
  }
  return Ok();
}

LineReader::LineReader(ByteReader& in, std::size_t initial, std::size_t max_line)
    : in_(in), max_line_(max_line) {
  // The extra byte is for the line feed. initial must be above zero, because the buffer grows by
  // doubling and a read into no room returns 0, which Next takes for the end of the input.
  buf_.resize(std::min(initial, max_line + 1));
}

// The unread bytes lie in buf_ from start_ up to end_. Each round looks for a line feed, then
// makes room and reads more; scanned marks what was already searched, so a long line is not
// searched again from its start.
Result<std::optional<std::string_view>> LineReader::Next() {
  std::size_t scanned = start_;
  for (;;) {
    const void* nl = std::memchr(buf_.data() + scanned, '\n', end_ - scanned);
    if (nl != nullptr) {
      std::size_t at = static_cast<const char*>(nl) - buf_.data();
      std::string_view line(buf_.data() + start_, at - start_);
      start_ = at + 1;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      return line;
    }
    scanned = end_;
    if (eof_) {
      // A last line without a line feed is still delivered; with nothing left over, the input is
      // finished.
      if (start_ == end_) return std::nullopt;
      std::string_view line(buf_.data() + start_, end_ - start_);
      start_ = end_;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      return line;
    }
    if (start_ > 0) {  // keep the partial line at the front
      // This move and the resize below are what invalidate the view returned by the previous call.
      std::memmove(buf_.data(), buf_.data() + start_, end_ - start_);
      end_ -= start_;
      scanned -= start_;
      start_ = 0;
    }
    if (end_ == buf_.size()) {
      // Room for the longest line and its line feed, and no more.
      if (buf_.size() > max_line_) {
        return Fail(Error::Of(kLineTooLong, "line longer than " + detail::LimitText(max_line_)));
      }
      // With 8,192 bytes at first and a limit of 65,536, the buffer doubles up to 65,536 and then
      // gains one byte. If it is full at 65,537 with no line feed, the line is too long.
      buf_.resize(std::min(buf_.size() * 2, max_line_ + 1));
    }
    VANTEL_TRY(std::size_t got, in_.Read(buf_.data() + end_, buf_.size() - end_));
    if (got == 0) eof_ = true;
    end_ += got;
  }
}

}  // namespace vantel::desktop::logs
