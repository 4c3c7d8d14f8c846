// A streamed response body read line by line as its chunks arrive (server-sent events and JSON
// lines), for the HTTP model providers. Feed it from the HTTP client's on_chunk.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vantel::agent {

// The body reached its limit: what was read before it counts, the rest is not read.
inline constexpr ErrorKind kStreamCut{"stream cut at its limit"};
// A line went past the line limit.
inline constexpr ErrorKind kLineTooLong{"a line of the stream is over 8 MiB"};

inline constexpr size_t kStreamLineBytes = size_t{8} << 20;
inline constexpr size_t kStreamBodyBytes = size_t{32} << 20;
inline constexpr size_t kStreamLineStart = size_t{64} << 10;  // the line buffer's first size

class streamLines {
 public:
  // Receives each line without its line feed and a carriage return before it; an error from it
  // ends the stream and is what feed returns.
  using LineFunc = std::function<Status(std::string_view line)>;

  explicit streamLines(LineFunc onLine, size_t maxLine = kStreamLineBytes,
                       size_t maxBody = kStreamBodyBytes);

  // Takes the next piece of body. Fails with kStreamCut once the body passed its limit (the
  // lines complete before it were delivered), with kLineTooLong, or with the callback's error.
  [[nodiscard]] Status feed(std::string_view chunk);
  // Delivers a last line that had no line feed; call once the body ended without an error.
  [[nodiscard]] Status finish();

 private:
  [[nodiscard]] Status deliver(std::string_view line);

  LineFunc onLine_;
  size_t maxLine_;
  size_t maxBody_;
  size_t read_ = 0;
  std::string pending_;  // the start of a line whose end has not arrived
};

}  // namespace vantel::agent
