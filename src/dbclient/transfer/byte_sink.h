// Byte sinks that exports and archives write into: the interface, a string, a file descriptor,
// and a buffer in front of another sink.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"

namespace vantel::db {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Takes `bytes`; returns how many it accepted and, when fewer than all, why.
  virtual std::pair<size_t, Status> Write(std::string_view bytes) = 0;
};

// Writes every byte or fails; the Status form of ByteSink::Write.
[[nodiscard]] Status WriteAll(ByteSink& sink, std::string_view bytes);

// Keeps every byte in memory.
class StringSink final : public ByteSink {
 public:
  std::pair<size_t, Status> Write(std::string_view bytes) override {
    text.append(bytes);
    return {bytes.size(), Ok()};
  }
  std::string text;
};

// Writes to an open file descriptor it does not own, retrying short writes and EINTR.
class FdSink final : public ByteSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  std::pair<size_t, Status> Write(std::string_view bytes) override;

 private:
  int fd_;
};

// Gathers small writes into chunks of `size` bytes for `out`; Flush hands on the rest. After
// a failure of `out` every later call returns that failure.
class BufferedSink final : public ByteSink {
 public:
  BufferedSink(ByteSink& out, size_t size) : out_(out), size_(size) { buffer_.reserve(size); }
  std::pair<size_t, Status> Write(std::string_view bytes) override;
  [[nodiscard]] Status Flush();

 private:
  [[nodiscard]] Status flushBuffer();

  ByteSink& out_;
  size_t size_;
  std::string buffer_;
  Status failed_;
};

}  // namespace vantel::db
