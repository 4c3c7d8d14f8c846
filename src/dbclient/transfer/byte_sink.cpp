/*
 * Moves bytes to their destination either directly through a descriptor or gathered into
 * fixed-size chunks, reporting how many were taken along with the status.
 */
#include "dbclient/transfer/byte_sink.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vantel::db {

Status WriteAll(ByteSink& sink, std::string_view bytes) {
  auto [n, status] = sink.Write(bytes);
  if (!status) return status;
  if (n != bytes.size()) return Fail("short write");
  return Ok();
}

std::pair<size_t, Status> FdSink::Write(std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return {done, Fail(std::string("write: ") + std::strerror(errno))};
    }
    done += static_cast<size_t>(n);
  }
  return {done, Ok()};
}

Status BufferedSink::flushBuffer() {
  if (buffer_.empty()) return Ok();
  Status s = WriteAll(out_, buffer_);
  buffer_.clear();
  // Kept so that later writes and flushes fail too, instead of leaving a gap in the output.
  if (!s) failed_ = s;
  return s;
}

std::pair<size_t, Status> BufferedSink::Write(std::string_view bytes) {
  if (!failed_) return {0, failed_};
  if (buffer_.size() + bytes.size() <= size_) {
    buffer_.append(bytes);
    return {bytes.size(), Ok()};
  }
  size_t done = 0;
  // Fill the buffer to its size, hand it on, and repeat: the sink sees chunks of `size_`.
  while (bytes.size() - done > size_ - buffer_.size()) {
    const size_t take = size_ - buffer_.size();
    buffer_.append(bytes.substr(done, take));
    done += take;
    if (Status s = flushBuffer(); !s) return {done, s};
  }
  buffer_.append(bytes.substr(done));
  return {bytes.size(), Ok()};
}

Status BufferedSink::Flush() {
  if (!failed_) return failed_;
  return flushBuffer();
}

}  // namespace vantel::db
