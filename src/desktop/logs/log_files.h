// File access shared by the audit, diagnostics and crash logs (internal to src/desktop/logs).
//
// - Every log file is opened without following a symbolic link, and only a regular file is
//   used: a link, folder, pipe or device in its place makes the open fail and is left as it is.
// - Folders are created with mode 0700, files with mode 0600.
// - Errors read like "open <path>: <reason>".
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace vantel::desktop::logs {

// A file descriptor closed when the object goes.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.release();
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] bool valid() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  void reset();
  // Closes the descriptor now and reports the close's failure ("close <path>: ...").
  [[nodiscard]] Status close(const std::filesystem::path& path);

 private:
  int fd_ = -1;
};

// "<op> <path>: <strerror(err)>".
[[nodiscard]] Error fileError(std::string_view op, const std::filesystem::path& path, int err);

// The errors' texts one per line, in order (one error stays as it is).
[[nodiscard]] Error joinErrors(std::vector<Error> errors);

// Creates `dir` and its missing parents with mode 0700. A path that exists as a folder is fine;
// an empty path (the working folder) needs nothing.
[[nodiscard]] Status makeFolders(const std::filesystem::path& dir);

// How to open a log file. All of them refuse links and non-regular files.
enum class OpenMode {
  kRead,            // read-only
  kAppend,          // write-only, appending, created with mode 0600
  kTruncate,        // write-only, appending, created with mode 0600 and emptied
  kCreateExclusive  // write-only, created with mode 0600, failing with EEXIST when it exists
};

// Opens `path`. The failure's errno is kept in *err when err is given (ENOENT for a missing
// file, EEXIST for kCreateExclusive, ELOOP for a link, EINVAL for another non-regular file).
[[nodiscard]] Result<Fd> openLogFile(const std::filesystem::path& path, OpenMode mode,
                                     int* err = nullptr);

// Writes all of `bytes` (one write call unless the system takes less).
[[nodiscard]] Status writeAll(int fd, std::string_view bytes, const std::filesystem::path& path);

// Where bytes come from and go to, so converters run on files and on test doubles alike.
class ByteReader {
 public:
  virtual ~ByteReader() = default;
  // Up to n bytes into buf; 0 at the end of the input.
  [[nodiscard]] virtual Result<std::size_t> Read(char* buf, std::size_t n) = 0;
};
class ByteWriter {
 public:
  virtual ~ByteWriter() = default;
  [[nodiscard]] virtual Status Write(std::string_view bytes) = 0;
};

// A reader and a writer over an open descriptor that they do not own.
class FdReader final : public ByteReader {
 public:
  FdReader(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  [[nodiscard]] Result<std::size_t> Read(char* buf, std::size_t n) override;

 private:
  int fd_;
  std::filesystem::path path_;
};
class FdWriter final : public ByteWriter {
 public:
  FdWriter(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  [[nodiscard]] Status Write(std::string_view bytes) override;

 private:
  int fd_;
  std::filesystem::path path_;
};

// Collects writes and hands them on in blocks of about `size` bytes.
class BufferedWriter {
 public:
  BufferedWriter(ByteWriter& out, std::size_t size) : out_(out), size_(size) { buf_.reserve(size); }
  // Adds bytes. A failure of the writer underneath sticks: later writes are dropped and Flush
  // returns it.
  void Write(std::string_view bytes);
  void Put(char c);
  // Hands on what is buffered; the first failure of any write so far.
  [[nodiscard]] Status Flush();

 private:
  ByteWriter& out_;
  std::size_t size_;
  std::string buf_;
  std::optional<Error> failed_;
};

// Reads lines that end at a line feed; a carriage return before the line feed is dropped. The
// buffer starts at `initial` bytes and grows up to a line of `max_line` bytes (the line feed not
// counted); a longer line is an error of kLineTooLong.
inline constexpr ErrorKind kLineTooLong{"line too long"};
class LineReader {
 public:
  LineReader(ByteReader& in, std::size_t initial, std::size_t max_line);
  // The next line, valid until the next call; nothing at the end of the input.
  [[nodiscard]] Result<std::optional<std::string_view>> Next();

 private:
  ByteReader& in_;
  std::size_t max_line_;
  std::string buf_;
  std::size_t start_ = 0, end_ = 0;
  bool eof_ = false;
};

}  // namespace vantel::desktop::logs
